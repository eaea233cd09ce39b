/** @file
  The firmware tree and `flash add`: LZMA streams through liblzma, the tree
  inside compressed volume-image files, large files and sections, a file
  added to a volume inside a compressed section with everything around it
  rebuilt (checked with the PEI Foundation model's walk and an independent
  decode), the apriori file, alignment, erase polarity 0, and the refusals.
**/
#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FirmwareVolumeWalk.h>
#include <Formats/FirmwareVolume/FlashAdd.h>
#include <Formats/FirmwareVolume/Test/VolumeTestBytes.h>
#include <Formats/PeImage/Test/PeTestImage.h>

#if PLATFORMINFO_HAVE_LZMA
#include <lzma.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace flash;
using volume_test::Le;
using volume_test::PutLe;

using BYTES = std::vector<uint8_t>;
using GUID  = setup::GUID;

//
// Fixed by the FFS, section and LZMA formats, written out from their text.
//
constexpr uint8_t  TYPE_FREEFORM        = 0x02;
constexpr uint8_t  TYPE_PEIM            = 0x06;
constexpr uint8_t  TYPE_DRIVER          = 0x07;
constexpr uint8_t  TYPE_VOLUME_IMAGE    = 0x0B;
constexpr uint8_t  TYPE_PAD             = 0xF0;
constexpr uint8_t  SEC_GUID_DEFINED     = 0x02;
constexpr uint8_t  SEC_VOLUME_IMAGE     = 0x17;
constexpr uint8_t  SEC_RAW              = 0x19;
constexpr uint8_t  SEC_PEI_DEPEX        = 0x1B;
constexpr uint8_t  ATTRIB_LARGE_FILE    = 0x01;
constexpr uint8_t  ATTRIB_ALIGN_128     = 0x10;     // data alignment field 2: 128 bytes
constexpr uint8_t  ATTRIB_CHECKSUM      = 0x40;
constexpr uint8_t  STATE_STORED_POL1    = 0xF8;
constexpr uint8_t  STATE_STORED_POL0    = 0x07;
constexpr uint8_t  FIXED_CHECKSUM       = 0xAA;
constexpr const char *LZMA_GUID         = "EE4E5898-3914-4259-9D6E-DC7BD79403CF";
constexpr const char *APRIORI_GUID      = "1B45CC0A-156A-428A-AF62-49864DA0E6E6";
constexpr const char *FFS3_GUID         = "5473C07A-3DCB-4DCA-BD6F-1E9689E7349A";
constexpr uint8_t  LZMA_PROPERTIES      = 0x5D;
constexpr uint32_t LZMA_DICTIONARY      = 16u << 20;

GUID
G (
  const char  *Text
  )
{
  GUID Guid;
  EXPECT_TRUE (setup::ParseGuid (Text, &Guid)) << Text;
  return Guid;
}

BYTES
GuidBytes (
  const char  *Text
  )
{
  GUID Guid = G (Text);
  return BYTES (Guid.Bytes.begin (), Guid.Bytes.end ());
}

/** A section: 24-bit size (header included) and type, then the body. **/
BYTES
Sec (
  uint8_t       Type,
  const BYTES   &Body
  )
{
  BYTES Section (4 + Body.size (), 0);
  PutLe (&Section, 0, 4 + Body.size (), 3);
  Section[3] = Type;
  std::copy (Body.begin (), Body.end (), Section.begin () + 4);
  return Section;
}

BYTES
Cat (
  std::initializer_list<BYTES>  Sections
  )
{
  BYTES Out;
  for (const BYTES &Section : Sections) {
    Out.resize ((Out.size () + 3) / 4 * 4, 0);
    Out.insert (Out.end (), Section.begin (), Section.end ());
  }
  return Out;
}

/** 8-bit sum of an FFS header, the file checksum (byte 17) and the state (byte 23) counted as 0. **/
uint8_t
HeaderSum (
  const BYTES  &Bytes,
  size_t       Offset,
  size_t       Size
  )
{
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < Size; Index++) {
    if (Index != 17 && Index != 23) {
      Sum = static_cast<uint8_t>(Sum + Bytes[Offset + Index]);
    }
  }
  return Sum;
}

/** An FFS file as build tools write it: 24-byte header, checksums, state of a complete file (polarity 1). **/
BYTES
Ffs (
  const char    *Name,
  uint8_t       Type,
  uint8_t       Attributes,
  const BYTES   &Body
  )
{
  // Sized once and filled in place: growing the vector by resize and insert
  // makes GCC 12's link-time optimiser warn about a copy from size 0.
  BYTES File (24 + Body.size (), 0);
  const GUID Guid = G (Name);
  std::copy (Guid.Bytes.begin (), Guid.Bytes.end (), File.begin ());
  File[18] = Type;
  File[19] = Attributes;
  PutLe (&File, 20, 24 + Body.size (), 3);
  File[23] = STATE_STORED_POL1;
  File[16] = static_cast<uint8_t>(0x100 - HeaderSum (File, 0, 24));
  uint8_t Sum = 0;
  for (uint8_t Byte : Body) {
    Sum = static_cast<uint8_t>(Sum + Byte);
  }
  File[17] = (Attributes & ATTRIB_CHECKSUM) != 0 ? static_cast<uint8_t>(0x100 - Sum) : FIXED_CHECKSUM;
  std::copy (Body.begin (), Body.end (), File.begin () + 24);
  return File;
}

/** A PEIM with a depex and a raw section of Payload bytes. **/
BYTES
Peim (
  const char  *Name,
  size_t      Payload,
  uint8_t     Attributes = 0
  )
{
  BYTES Depex = { 0x06 };     // TRUE
  Depex.push_back (0x08);     // END
  return Ffs (Name, TYPE_PEIM, Attributes, Cat ({ Sec (SEC_PEI_DEPEX, Depex), Sec (SEC_RAW, BYTES (Payload, 0x5A)) }));
}

/** The body after the 24-byte header of a file built by Ffs. **/
VOLUME_FILE
AsVolumeFile (
  const BYTES  &File
  )
{
  VOLUME_FILE Entry;
  std::memcpy (Entry.Name.Bytes.data (), File.data (), 16);
  Entry.Type = File[18];
  Entry.Body.assign (File.begin () + 24, File.end ());
  return Entry;
}

BYTES
Volume (
  std::initializer_list<BYTES>  Files,
  size_t                        Length
  )
{
  std::vector<VOLUME_FILE> Entries;
  for (const BYTES &File : Files) {
    Entries.push_back (AsVolumeFile (File));
  }
  BYTES       Out;
  std::string Error;
  EXPECT_TRUE (BuildVolume (Entries, Length, &Out, &Error)) << Error;
  return Out;
}

/** The image the tests start from: an outer volume holding a volume-image file, LZMA-compressed, of Inner. **/
BYTES
CompressedImage (
  const BYTES  &Inner,
  size_t       OuterLength = 0x8000
  )
{
  BYTES       Body;
  std::string Error;
  EXPECT_TRUE (MakeCompressedVolumeImageBody (Inner, DefaultLzmaParams (), &Body, &Error)) << Error;
  VOLUME_FILE File;
  File.Name = G ("9E21FD93-0000-4C15-8C4B-E77F1DB2D792");
  File.Type = TYPE_VOLUME_IMAGE;
  File.Body = Body;
  BYTES Outer;
  EXPECT_TRUE (BuildVolume ({ File }, OuterLength, &Outer, &Error)) << Error;
  return Outer;
}

BYTES
InnerVolume ()
{
  return Volume ({ Peim ("11111111-0000-0000-0000-000000000001", 300),
                   Peim ("11111111-0000-0000-0000-000000000002", 40) }, 0x3000);
}

struct MODEL_WALK {
  bool                Sound = false;
  bool                EndsClean = false;
  std::vector<GUID>   Complete;
  std::vector<size_t> Offsets;
};

/** What the PEI Foundation model takes from a volume: header check, then the walk to its end. **/
MODEL_WALK
ModelWalk (
  const uint8_t  *Volume,
  size_t         Size
  )
{
  MODEL_WALK Walk;
  Walk.Sound = peicore::CheckFirmwareVolumeHeader (Volume, Size) == peicore::FvHeaderOk;
  if (!Walk.Sound) {
    return Walk;
  }
  size_t  Length = static_cast<size_t>(Le (BYTES (Volume + 32, Volume + 40), 0, 8));
  uint8_t Erase  = (Volume[45] & 0x08) != 0 ? 0xFF : 0x00;        // attribute bit 11: erase polarity
  size_t  Offset = peicore::FirmwareVolumeFirstFile (Volume, Length);
  for (int Steps = 0; Steps < 10000; Steps++) {
    peicore::FFS_STEP Step = peicore::FfsWalkStep (Volume, Length, Erase, Offset);
    if (Step.Kind == peicore::FfsStepFile || Step.Kind == peicore::FfsStepHeaderNotValid) {
      if (Step.Complete) {
        GUID Name;
        std::memcpy (Name.Bytes.data (), Volume + Offset, 16);
        Walk.Complete.push_back (Name);
        Walk.Offsets.push_back (Offset);
      }
      Offset = Step.Next;
      continue;
    }
    Walk.EndsClean = Step.Kind == peicore::FfsStepEndFreeSpace || Step.Kind == peicore::FfsStepEndVolume;
    break;
  }
  return Walk;
}

#if PLATFORMINFO_HAVE_LZMA
/** An independent decode with liblzma: the whole stream, the size its header gives. **/
BYTES
Unlzma (
  const BYTES  &Stream
  )
{
  lzma_stream Strm = LZMA_STREAM_INIT;
  EXPECT_EQ (lzma_alone_decoder (&Strm, UINT64_MAX), LZMA_OK);
  BYTES Out (static_cast<size_t>(Le (Stream, 5, 8)));
  Strm.next_in   = Stream.data ();
  Strm.avail_in  = Stream.size ();
  Strm.next_out  = Out.data ();
  Strm.avail_out = Out.size ();
  lzma_ret Status = lzma_code (&Strm, LZMA_FINISH);
  EXPECT_EQ (Status, LZMA_STREAM_END);
  EXPECT_EQ (Strm.avail_out, 0u);
  lzma_end (&Strm);
  return Out;
}
#endif

#define REQUIRE_LZMA()                                                                       \
  if (!LzmaAvailable ()) {                                                                   \
    GTEST_SKIP () << "this build has no liblzma (the -m32 build): LZMA sections not tested"; \
  }

const TREE_NODE *
FindFileNode (
  const FFS_TREE  &Tree,
  const char      *Name
  )
{
  for (const TREE_NODE &Node : Tree.Nodes) {
    if (Node.Kind == NODE_KIND::File && Node.Name == G (Name)) {
      return &Node;
    }
  }
  return nullptr;
}

TEST (LzmaStream, EncodesWithTheGivenPropertiesAndTheRealSizeAndDecodesBack)
{
  REQUIRE_LZMA ();
  BYTES Data (100000);
  for (size_t Index = 0; Index < Data.size (); Index++) {
    Data[Index] = static_cast<uint8_t>((Index * 7) ^ (Index >> 5));
  }

  struct CASE {
    uint8_t   Properties;
    uint32_t  Dictionary;
  };
  // 5Dh: lc 3, lp 0, pb 2; 12h: lc 0, lp 2, pb 0; a dictionary that is not 2^n or 3 * 2^(n-1).
  for (const CASE &Case : { CASE{ 0x5D, 16u << 20 }, CASE{ 0x12, 0x50000 } }) {
    LZMA_HEADER Params;
    Params.Properties     = Case.Properties;
    Params.DictionarySize = Case.Dictionary;
    BYTES       Stream;
    std::string Error;
    ASSERT_TRUE (LzmaEncode (Data, Params, &Stream, &Error)) << Error;
    EXPECT_EQ (Stream[0], Case.Properties);
    EXPECT_EQ (Le (Stream, 1, 4), Case.Dictionary);
    EXPECT_EQ (Le (Stream, 5, 8), Data.size ());       // not FFh..FFh
#if PLATFORMINFO_HAVE_LZMA
    EXPECT_EQ (Unlzma (Stream), Data);
#endif
    BYTES       Decoded;
    LZMA_HEADER Header;
    ASSERT_TRUE (LzmaDecode (Stream.data (), Stream.size (), 1u << 20, &Decoded, &Header, &Error)) << Error;
    EXPECT_EQ (Decoded, Data);

    //
    // The same stream with an unknown size (all FFh) ends at its end
    // marker; a bound below the size, damaged data and a short stream are
    // refused.
    //
    BYTES Unknown = Stream;
    PutLe (&Unknown, 5, ~0ull, 8);
    ASSERT_TRUE (LzmaDecode (Unknown.data (), Unknown.size (), 1u << 20, &Decoded, &Header, &Error)) << Error;
    EXPECT_EQ (Decoded, Data);
    EXPECT_FALSE (LzmaDecode (Stream.data (), Stream.size (), 99999, &Decoded, &Header, &Error));
    EXPECT_NE (Error.find ("more than"), std::string::npos) << Error;
    EXPECT_FALSE (LzmaDecode (Unknown.data (), Unknown.size (), 50000, &Decoded, &Header, &Error));
    BYTES Damaged = Stream;
    for (size_t Index = 20; Index < Damaged.size (); Index += 97) {
      Damaged[Index] ^= 0x55;
    }
    EXPECT_FALSE (LzmaDecode (Damaged.data (), Damaged.size (), 1u << 20, &Decoded, &Header, &Error));
    EXPECT_FALSE (LzmaDecode (Stream.data (), 12, 1u << 20, &Decoded, &Header, &Error));
  }
}

TEST (FfsTree, CompressedVolumeImageFileHasTheStandardLayoutAndIsLookedInto)
{
  REQUIRE_LZMA ();
  const BYTES Inner = InnerVolume ();
  const BYTES Image = CompressedImage (Inner);

  //
  // The volume-image file at 48h: GUID-defined section, LZMA GUID, DataOffset
  // 24 (4 + 16 + 2 + 2), processing required; the stream's header; in the
  // decoded data a volume-image section of the volume, byte for byte.
  //
  const size_t File = 0x48, Section = File + 24;
  EXPECT_EQ (Image[File + 18], TYPE_VOLUME_IMAGE);
  EXPECT_EQ (Image[Section + 3], SEC_GUID_DEFINED);
  EXPECT_EQ (BYTES (Image.begin () + Section + 4, Image.begin () + Section + 20), GuidBytes (LZMA_GUID));
  EXPECT_EQ (Le (Image, Section + 20, 2), 24u);
  EXPECT_EQ (Le (Image, Section + 22, 2), 1u);
  EXPECT_EQ (Image[Section + 24], LZMA_PROPERTIES);
  EXPECT_EQ (Le (Image, Section + 25, 4), LZMA_DICTIONARY);
  EXPECT_EQ (Le (Image, Section + 29, 8), 4 + Inner.size ());
  EXPECT_EQ (Le (Image, File + 20, 3), 24 + Le (Image, Section, 3));
#if PLATFORMINFO_HAVE_LZMA
  BYTES Decoded = Unlzma (BYTES (Image.begin () + Section + 24, Image.begin () + Section + Le (Image, Section, 3)));
  ASSERT_EQ (Decoded.size (), 4 + Inner.size ());
  EXPECT_EQ (Le (Decoded, 0, 3), 4 + Inner.size ());
  EXPECT_EQ (Decoded[3], SEC_VOLUME_IMAGE);
  EXPECT_EQ (BYTES (Decoded.begin () + 4, Decoded.end ()), Inner);
#endif

  FFS_TREE Tree = ParseFfsTree (Image);
  std::vector<const TREE_NODE *> Volumes;
  for (const TREE_NODE &Node : Tree.Nodes) {
    if (Node.Kind == NODE_KIND::Volume) {
      Volumes.push_back (&Node);
    }
  }
  ASSERT_EQ (Volumes.size (), 2u);
  EXPECT_TRUE (Volumes[1]->Sound);
  EXPECT_EQ (Volumes[1]->Size, Inner.size ());
  EXPECT_EQ (Volumes[1]->VolumeNumber, 1);
  const TREE_NODE *Second = FindFileNode (Tree, "11111111-0000-0000-0000-000000000002");
  ASSERT_NE (Second, nullptr);
  EXPECT_TRUE (Second->Complete);
  EXPECT_EQ (Second->Size, 24u + 8 + 4 + 40);

  std::string Text = ShowFfsTree (Tree, 0);
  EXPECT_NE (Text.find ("volume #1"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("EE4E5898-3914-4259-9D6E-DC7BD79403CF (LZMA)"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("11111111-0000-0000-0000-000000000002 0x06 PEIM"), std::string::npos) << Text;
  std::string Cut = ShowFfsTree (Tree, 3);
  EXPECT_NE (Cut.find ("more volumes, files and sections not shown"), std::string::npos) << Cut;
}

TEST (FfsTree, ReadsLargeFilesAndSectionsWithExtendedSizes)
{
  //
  // An FFSv3 volume with a large file: attribute 01h, 24-bit size 0, a
  // 64-bit size at 24, the header checksum over all 32 bytes. Its first
  // section has the 24-bit size FFFFFFh and a 32-bit size after the type.
  //
  BYTES Large = GuidBytes ("22222222-0000-0000-0000-000000000001");
  Large.resize (32, 0);
  BYTES Body (8 + 100, 0x11);
  PutLe (&Body, 0, 0xFFFFFF, 3);
  Body[3] = SEC_RAW;
  PutLe (&Body, 4, 108, 4);
  BYTES Ui = Sec (0x15, { 'L', 0, 'G', 0, 0, 0 });
  Body.insert (Body.end (), Ui.begin (), Ui.end ());
  Large[18] = TYPE_FREEFORM;
  Large[19] = ATTRIB_LARGE_FILE;
  PutLe (&Large, 24, 32 + Body.size (), 8);
  Large[23] = STATE_STORED_POL1;
  Large[16] = static_cast<uint8_t>(0x100 - HeaderSum (Large, 0, 32));
  Large[17] = FIXED_CHECKSUM;
  Large.insert (Large.end (), Body.begin (), Body.end ());

  BYTES Vol = Volume ({ Peim ("22222222-0000-0000-0000-000000000000", 8) }, 0x1000);
  const size_t At = (0x48 + 24 + 8 + 4 + 8 + 7) / 8 * 8;     // after the PEIM, 8-byte aligned
  std::copy (Large.begin (), Large.end (), Vol.begin () + At);
  const BYTES Ffs3 = GuidBytes (FFS3_GUID);
  std::copy (Ffs3.begin (), Ffs3.end (), Vol.begin () + 16);
  PutLe (&Vol, 50, 0, 2);
  uint16_t Sum = 0;
  for (size_t Index = 0; Index < 72; Index += 2) {
    Sum = static_cast<uint16_t>(Sum + Le (Vol, Index, 2));
  }
  PutLe (&Vol, 50, static_cast<uint16_t>(0x10000 - Sum), 2);

  FFS_TREE         Tree = ParseFfsTree (Vol);
  const TREE_NODE  *File = FindFileNode (Tree, "22222222-0000-0000-0000-000000000001");
  ASSERT_NE (File, nullptr);
  EXPECT_EQ (File->Offset, At);
  EXPECT_EQ (File->HeaderSize, 32u);
  EXPECT_EQ (File->Size, Large.size ());
  EXPECT_TRUE (File->Complete);
  EXPECT_TRUE (File->HeaderChecksumOk);
  std::vector<const TREE_NODE *> Sections;
  for (const TREE_NODE &Node : Tree.Nodes) {
    if (Node.Kind == NODE_KIND::Section && Node.Parent == File - Tree.Nodes.data ()) {
      Sections.push_back (&Node);
    }
  }
  ASSERT_EQ (Sections.size (), 2u);
  EXPECT_EQ (Sections[0]->HeaderSize, 8u);
  EXPECT_EQ (Sections[0]->Size, 108u);
  EXPECT_EQ (Sections[1]->Offset, At + 32 + 108);
  EXPECT_EQ (Sections[1]->Text, "LG");
  EXPECT_EQ (File->UiName, "LG");
  const TREE_NODE &VolumeNode = Tree.Nodes[0];
  EXPECT_TRUE (VolumeNode.WalkEndsClean);
  EXPECT_EQ (VolumeNode.FreeOffset, (At + Large.size () + 7) / 8 * 8);
}

/**
  Hostile bytes: every cut of a compressed image, and bytes flipped in its
  headers and in the stream, parse without a read outside the bytes (the
  sanitizer build holds that) and list; what cannot be read is a problem of
  its node, not a crash.
**/
TEST (FfsTree, TruncatedAndDamagedImagesParseWithinTheirBytes)
{
  REQUIRE_LZMA ();
  const BYTES Image = CompressedImage (InnerVolume (), 0x1000);
  size_t      Problems = 0;
  for (size_t Cut = 0; Cut <= Image.size (); Cut += 13) {
    FFS_TREE Tree = ParseFfsTree (BYTES (Image.begin (), Image.begin () + static_cast<std::ptrdiff_t>(Cut)));
    EXPECT_FALSE (ShowFfsTree (Tree, 0).empty ());
  }
  for (size_t At = 0; At < 0x48 + 24 + 24 + 40; At++) {
    for (uint8_t Flip : { 0x01, 0x80, 0xFF }) {
      BYTES Damaged = Image;
      Damaged[At] ^= Flip;
      FFS_TREE Tree = ParseFfsTree (Damaged);
      for (const TREE_NODE &Node : Tree.Nodes) {
        Problems += Node.Problem.empty () ? 0 : 1;
      }
      EXPECT_FALSE (ShowFfsTree (Tree, 0).empty ());
    }
  }
  EXPECT_GT (Problems, 0u);
}

/** The checks every rebuilt image must pass, whatever was added. **/
void
ExpectSoundEverywhere (
  const BYTES  &Image
  )
{
  FFS_TREE Tree = ParseFfsTree (Image);
  for (const TREE_NODE &Node : Tree.Nodes) {
    const BYTES &Buffer = Tree.Buffers[static_cast<size_t>(Node.Buffer)];
    if (Node.Kind == NODE_KIND::Volume) {
      MODEL_WALK Walk = ModelWalk (Buffer.data () + Node.Offset, Buffer.size () - Node.Offset);
      EXPECT_TRUE (Walk.Sound) << "volume #" << Node.VolumeNumber;
      EXPECT_TRUE (Walk.EndsClean) << "volume #" << Node.VolumeNumber;
    } else if (Node.Kind == NODE_KIND::File) {
      EXPECT_EQ (HeaderSum (Buffer, Node.Offset, Node.HeaderSize), 0) << setup::GuidText (Node.Name);
      EXPECT_TRUE (Node.DataChecksumOk) << setup::GuidText (Node.Name);
    }
    EXPECT_TRUE (Node.Problem.empty ()) << Node.Problem;
  }
}

TEST (FlashAdd, IntoAVolumeInsideACompressedSectionRebuildsEverythingAroundIt)
{
  REQUIRE_LZMA ();
  const BYTES Inner = InnerVolume ();
  const BYTES Image = CompressedImage (Inner);
  const BYTES Saved = Image;

  struct CASE {
    const char  *What;
    uint8_t     Attributes;
    bool        Apriori;
    std::string Volume;
  };
  const CASE Cases[] = {
    { "chosen: the volume holding PEIMs",          0,                 false, ""                                       },
    { "data aligned to 128 bytes",                 ATTRIB_ALIGN_128,  false, "#1"                                     },
    { "named by its volume-image file, apriori",   0,                 true,  "9E21FD93-0000-4C15-8C4B-E77F1DB2D792"   },
    { "data checksum attribute",                   ATTRIB_CHECKSUM,   false, "1"                                      },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    const BYTES New = Peim ("33333333-0000-0000-0000-000000000001", 77, Case.Attributes);
    ADD_OPTIONS Options;
    Options.Volume  = Case.Volume;
    Options.Apriori = Case.Apriori;
    ADD_RESULT  Result;
    std::string Error;
    ASSERT_TRUE (AddFfsFile (Image, New, Options, &Result, &Error)) << Error;
    EXPECT_EQ (Image, Saved);
    ASSERT_EQ (Result.Image.size (), Image.size ());
    EXPECT_NE (Result.Target.find ("#1"), std::string::npos) << Result.Target;
    ExpectSoundEverywhere (Result.Image);

    //
    // The outer volume: header untouched, one file whose size covers its
    // section, the free space erased after it.
    //
    const BYTES &Out = Result.Image;
    EXPECT_TRUE (std::equal (Out.begin (), Out.begin () + 0x48, Image.begin ()));
    const size_t Section = 0x48 + 24;
    const size_t SectionSize = static_cast<size_t>(Le (Out, Section, 3));
    EXPECT_EQ (Le (Out, 0x48 + 20, 3), 24 + SectionSize);
    EXPECT_EQ (Out[0x48 + 23], STATE_STORED_POL1);
    EXPECT_EQ (Out[0x48 + 17], FIXED_CHECKSUM);
    size_t FreeStart = (0x48 + 24 + SectionSize + 7) / 8 * 8;
    EXPECT_TRUE (std::all_of (Out.begin () + static_cast<std::ptrdiff_t>(FreeStart), Out.end (),
                              [](uint8_t Byte) { return Byte == 0xFF; }));

    //
    // The stream: the section's own properties and dictionary, the real
    // size; decoded, the volume-image section of a volume as long as before,
    // sound, with the new file complete in it and the old files in place.
    //
    EXPECT_EQ (Out[Section + 24], LZMA_PROPERTIES);
    EXPECT_EQ (Le (Out, Section + 25, 4), LZMA_DICTIONARY);
    EXPECT_EQ (Le (Out, Section + 29, 8), 4 + Inner.size ());
#if PLATFORMINFO_HAVE_LZMA
    BYTES Decoded = Unlzma (BYTES (Out.begin () + Section + 24, Out.begin () + Section + SectionSize));
    ASSERT_EQ (Decoded.size (), 4 + Inner.size ());
    EXPECT_EQ (Le (Decoded, 0, 3), 4 + Inner.size ());
    EXPECT_EQ (Decoded[3], SEC_VOLUME_IMAGE);
    BYTES Rebuilt (Decoded.begin () + 4, Decoded.end ());
    EXPECT_TRUE (std::equal (Inner.begin (), Inner.begin () + 0x48 + 24 + 8 + 4 + 300, Rebuilt.begin ()));
    MODEL_WALK Walk = ModelWalk (Rebuilt.data (), Rebuilt.size ());
    ASSERT_TRUE (Walk.Sound);
    EXPECT_TRUE (Walk.EndsClean);
    auto Found = std::find (Walk.Complete.begin (), Walk.Complete.end (), G ("33333333-0000-0000-0000-000000000001"));
    ASSERT_NE (Found, Walk.Complete.end ());
    size_t At = Walk.Offsets[static_cast<size_t>(Found - Walk.Complete.begin ())];
    EXPECT_EQ (At, Result.Offset);
    if ((Case.Attributes & ATTRIB_ALIGN_128) != 0) {
      EXPECT_EQ ((At + 24) % 128, 0u) << At;
    }
    BYTES Stored (Rebuilt.begin () + static_cast<std::ptrdiff_t>(At),
                  Rebuilt.begin () + static_cast<std::ptrdiff_t>(At + New.size ()));
    EXPECT_EQ (Stored, New);
    auto Apriori = std::find (Walk.Complete.begin (), Walk.Complete.end (), G (APRIORI_GUID));
    EXPECT_EQ (Apriori != Walk.Complete.end (), Case.Apriori);
    if (Case.Apriori && Apriori != Walk.Complete.end ()) {
      size_t File = Walk.Offsets[static_cast<size_t>(Apriori - Walk.Complete.begin ())];
      EXPECT_EQ (Rebuilt[File + 18], TYPE_FREEFORM);
      EXPECT_EQ (Rebuilt[File + 24 + 3], SEC_RAW);
      EXPECT_EQ (Le (Rebuilt, File + 24, 3), 4u + 16);
      EXPECT_EQ (BYTES (Rebuilt.begin () + static_cast<std::ptrdiff_t>(File + 28),
                        Rebuilt.begin () + static_cast<std::ptrdiff_t>(File + 44)),
                 GuidBytes ("33333333-0000-0000-0000-000000000001"));
    }
#endif
  }
}

TEST (FlashAdd, IntoAVolumeImageFileWithoutCompression)
{
  //
  // A volume-image file whose one section is the firmware-volume-image
  // section itself: the inner volume keeps its length, so the file and the
  // section keep their sizes and only the inner volume's bytes change.
  //
  const BYTES Inner = InnerVolume ();
  VOLUME_FILE File;
  File.Name = G ("9E21FD93-0000-4C15-8C4B-0000000000AA");
  File.Type = TYPE_VOLUME_IMAGE;
  File.Body = Sec (SEC_VOLUME_IMAGE, Inner);
  BYTES       Outer;
  std::string Error;
  ASSERT_TRUE (BuildVolume ({ File }, 0x4000, &Outer, &Error)) << Error;

  const BYTES New = Peim ("33333333-0000-0000-0000-0000000000AA", 20);
  ADD_RESULT  Result;
  ASSERT_TRUE (AddFfsFile (Outer, New, ADD_OPTIONS (), &Result, &Error)) << Error;
  ExpectSoundEverywhere (Result.Image);
  const size_t VolumeAt = 0x48 + 24 + 4;
  EXPECT_TRUE (std::equal (Outer.begin (), Outer.begin () + VolumeAt, Result.Image.begin ()));
  EXPECT_EQ (Le (Result.Image, 0x48 + 20, 3), 24 + 4 + Inner.size ());
  MODEL_WALK Walk = ModelWalk (Result.Image.data () + VolumeAt, Inner.size ());
  ASSERT_EQ (Walk.Complete.size (), 3u);
  EXPECT_EQ (Walk.Complete[2], G ("33333333-0000-0000-0000-0000000000AA"));
  EXPECT_TRUE (std::equal (New.begin (), New.end (),
                           Result.Image.begin () + static_cast<std::ptrdiff_t>(VolumeAt + Walk.Offsets[2])));
}

TEST (FlashAdd, GrowsAnAprioriFileIntoThePadFileAfterItAndMovesNothingElse)
{
  //
  // A volume as firmware builds lay them out: the apriori file listing one
  // PEIM, a pad file, then the PEIM. The list grows by 16 bytes; the pad
  // file gives them up and the PEIM stays where it was, byte for byte.
  //
  const BYTES Listed  = Peim ("44444444-0000-0000-0000-000000000001", 64);
  const BYTES Apriori = Ffs (APRIORI_GUID, TYPE_FREEFORM, 0,
                             Sec (SEC_RAW, GuidBytes ("44444444-0000-0000-0000-000000000001")));
  BYTES PadBody (0x40 - 24, 0xFF);
  BYTES Pad = Ffs ("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", TYPE_PAD, 0, PadBody);
  BYTES Vol = Volume ({ Apriori, Pad, Listed }, 0x1000);
  MODEL_WALK Before = ModelWalk (Vol.data (), Vol.size ());
  ASSERT_EQ (Before.Complete.size (), 3u);
  const size_t PeimAt = Before.Offsets[2];

  ADD_OPTIONS Options;
  Options.Apriori = true;
  ADD_RESULT  Result;
  std::string Error;
  ASSERT_TRUE (AddFfsFile (Vol, Peim ("44444444-0000-0000-0000-000000000002", 16), Options, &Result, &Error)) << Error;
  ExpectSoundEverywhere (Result.Image);
  MODEL_WALK After = ModelWalk (Result.Image.data (), Result.Image.size ());
  ASSERT_EQ (After.Complete.size (), 4u);
  EXPECT_EQ (After.Offsets[2], PeimAt);
  EXPECT_TRUE (std::equal (Listed.begin (), Listed.end (), Result.Image.begin () + static_cast<std::ptrdiff_t>(PeimAt)));
  const BYTES &Out = Result.Image;
  EXPECT_EQ (Le (Out, 0x48 + 20, 3), 24u + 4 + 32);
  EXPECT_EQ (BYTES (Out.begin () + 0x48 + 28 + 16, Out.begin () + 0x48 + 28 + 32),
             GuidBytes ("44444444-0000-0000-0000-000000000002"));
  // The pad file now starts after the longer apriori file and ends where it did.
  size_t PadAt = (0x48 + 24 + 4 + 32 + 7) / 8 * 8;
  EXPECT_EQ (Out[PadAt + 18], TYPE_PAD);
  EXPECT_EQ (PadAt + Le (Out, PadAt + 20, 3), PeimAt);
}

TEST (FlashAdd, HonoursEraseTypeZeroVolumes)
{
  //
  // Erase polarity 0: attribute bit 11 clear, free space 00h, the state of
  // a complete file stored as 07h.
  //
  BYTES Vol = Volume ({ Peim ("55555555-0000-0000-0000-000000000001", 8) }, 0x1000);
  PutLe (&Vol, 44, Le (Vol, 44, 4) & ~0x800ull, 4);
  PutLe (&Vol, 50, 0, 2);
  uint16_t Sum = 0;
  for (size_t Index = 0; Index < 72; Index += 2) {
    Sum = static_cast<uint16_t>(Sum + Le (Vol, Index, 2));
  }
  PutLe (&Vol, 50, static_cast<uint16_t>(0x10000 - Sum), 2);
  Vol[0x48 + 23] = STATE_STORED_POL0;
  std::fill (Vol.begin () + 0x48 + 24 + 8 + 4 + 8, Vol.end (), 0x00);

  ADD_OPTIONS Options;
  ADD_RESULT  Result;
  std::string Error;
  ASSERT_TRUE (AddFfsFile (Vol, Peim ("55555555-0000-0000-0000-000000000002", 8, ATTRIB_ALIGN_128), Options, &Result,
                           &Error)) << Error;
  ExpectSoundEverywhere (Result.Image);
  MODEL_WALK Walk = ModelWalk (Result.Image.data (), Result.Image.size ());
  ASSERT_EQ (Walk.Complete.size (), 3u);          // the PEIM, the pad file for the alignment, the new file
  EXPECT_EQ (Result.Image[Walk.Offsets[2] + 23], STATE_STORED_POL0);
  EXPECT_EQ (Result.Image[Walk.Offsets[1] + 18], TYPE_PAD);
  EXPECT_EQ (Result.Image[Walk.Offsets[1] + 23], STATE_STORED_POL0);
  EXPECT_EQ ((Walk.Offsets[2] + 24) % 128, 0u);
  EXPECT_TRUE (std::all_of (Result.Image.begin () + static_cast<std::ptrdiff_t>(Walk.Offsets[1] + 24),
                            Result.Image.begin () + static_cast<std::ptrdiff_t>(Walk.Offsets[2]),
                            [](uint8_t Byte) { return Byte == 0x00; }));
}

TEST (FlashAdd, RefusesWithTheReason)
{
  REQUIRE_LZMA ();
  const BYTES Image = CompressedImage (InnerVolume ());

  //
  // A volume inside a GUID-defined section of a GUID this tool does not
  // know, data in place (processing not required): listed, not rebuilt.
  //
  BYTES Foreign (20, 0);
  BYTES Unknown = GuidBytes ("66666666-7777-8888-9999-AAAAAAAAAAAA");
  std::copy (Unknown.begin (), Unknown.end (), Foreign.begin ());
  PutLe (&Foreign, 16, 24, 2);
  PutLe (&Foreign, 18, 0, 2);
  BYTES Held = Sec (SEC_VOLUME_IMAGE, Volume ({ Peim ("77777777-0000-0000-0000-000000000001", 8) }, 0x1000));
  Foreign.insert (Foreign.end (), Held.begin (), Held.end ());
  VOLUME_FILE ForeignFile;
  ForeignFile.Name = G ("77777777-0000-0000-0000-0000000000FF");
  ForeignFile.Type = TYPE_VOLUME_IMAGE;
  ForeignFile.Body = Sec (SEC_GUID_DEFINED, Foreign);
  BYTES       ForeignImage;
  std::string Error;
  ASSERT_TRUE (BuildVolume ({ ForeignFile }, 0x4000, &ForeignImage, &Error)) << Error;

  BYTES BadHeader = Peim ("33333333-0000-0000-0000-000000000009", 8);
  BadHeader[16] ^= 1;
  BYTES BadData = Peim ("33333333-0000-0000-0000-000000000009", 8, ATTRIB_CHECKSUM);
  BadData.back () ^= 1;
  BYTES BadSize = Peim ("33333333-0000-0000-0000-000000000009", 8);
  BadSize.push_back (0);
  // A large-file header (attribute 01h, 24-bit size 0, 64-bit size at 24) on a small PEIM.
  BYTES Small     = Peim ("33333333-0000-0000-0000-000000000008", 8);
  BYTES LargePeim (Small.begin (), Small.begin () + 24);
  LargePeim.resize (32, 0);
  LargePeim.insert (LargePeim.end (), Small.begin () + 24, Small.end ());
  LargePeim[19] = ATTRIB_LARGE_FILE;
  PutLe (&LargePeim, 20, 0, 3);
  PutLe (&LargePeim, 24, LargePeim.size (), 8);
  LargePeim[16] = 0;
  LargePeim[16] = static_cast<uint8_t>(0x100 - HeaderSum (LargePeim, 0, 32));
  BYTES BadSection = Ffs ("33333333-0000-0000-0000-000000000009", TYPE_PEIM, 0, { 0x40, 0, 0, SEC_RAW, 1, 2, 3, 4 });

  struct CASE {
    const char   *What;
    const BYTES  *Image;
    BYTES        File;
    std::string  Volume;
    bool         Apriori;
    const char   *Message;
  };
  const CASE Cases[] = {
    { "does not fit",           &Image, Peim ("33333333-0000-0000-0000-000000000001", 0x3000), "#1", false, "does not fit" },
    { "no volume has room",     &Image, Peim ("33333333-0000-0000-0000-000000000001", 0x9000), "",   false, "no volume of the image has room" },
    { "GUID already there",     &Image, Peim ("11111111-0000-0000-0000-000000000002", 8),      "",   false, "is already in volume #1" },
    { "unknown section GUID",   &ForeignImage, Peim ("33333333-0000-0000-0000-000000000001", 8), "#1", false,
      "66666666-7777-8888-9999-AAAAAAAAAAAA, which this tool does not rebuild" },
    { "header checksum",        &Image, BadHeader,  "", false, "malformed: its header checksum is wrong" },
    { "file checksum",          &Image, BadData,    "", false, "malformed: its file checksum is wrong" },
    { "size and bytes differ",  &Image, BadSize,    "", false, "malformed: its header gives" },
    { "section past the file",  &Image, BadSection, "", false, "malformed: the section at data offset 0x0" },
    { "too short",              &Image, BYTES (10, 0), "", false, "fewer than an FFS file header" },
    { "no such volume",         &Image, Peim ("33333333-0000-0000-0000-000000000001", 8), "#7", false, "no volume #7" },
    { "not a volume name",      &Image, Peim ("33333333-0000-0000-0000-000000000001", 8), "pei", false,
      "neither a volume number" },
    { "large file into FFSv2",  &Image, LargePeim, "#1", false, "only an FFSv3 volume holds" },
    { "apriori for a driver",   &Image, Ffs ("33333333-0000-0000-0000-000000000001", TYPE_DRIVER, 0, Sec (SEC_RAW, BYTES (4))),
      "", true, "the PEI apriori file lists PEIMs" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    ADD_OPTIONS Options;
    Options.Volume  = Case.Volume;
    Options.Apriori = Case.Apriori;
    ADD_RESULT Result;
    EXPECT_FALSE (AddFfsFile (*Case.Image, Case.File, Options, &Result, &Error));
    EXPECT_NE (Error.find (Case.Message), std::string::npos) << Error;
    EXPECT_TRUE (Result.Image.empty ());
  }
}

TEST (FlashAdd, AFileThatMustGrowBeforeAnotherIsRefusedNotMoved)
{
  REQUIRE_LZMA ();
  //
  // The compressed volume-image file is followed by another file with no
  // pad file between: a new stream of another size would move it.
  //
  BYTES       Body;
  std::string Error;
  ASSERT_TRUE (MakeCompressedVolumeImageBody (InnerVolume (), DefaultLzmaParams (), &Body, &Error)) << Error;
  VOLUME_FILE Wrapped;
  Wrapped.Name = G ("9E21FD93-0000-4C15-8C4B-E77F1DB2D792");
  Wrapped.Type = TYPE_VOLUME_IMAGE;
  Wrapped.Body = Body;
  BYTES Outer;
  ASSERT_TRUE (BuildVolume ({ Wrapped, AsVolumeFile (Peim ("88888888-0000-0000-0000-000000000001", 8)) }, 0x8000,
                            &Outer, &Error)) << Error;
  ADD_OPTIONS Options;
  Options.Volume = "#1";
  ADD_RESULT Result;
  // Incompressible data changes the stream's length.
  BYTES Noise (3000);
  uint32_t Seed = 1;
  for (uint8_t &Byte : Noise) {
    Seed  = Seed * 1103515245u + 12345u;
    Byte  = static_cast<uint8_t>(Seed >> 16);
  }
  EXPECT_FALSE (AddFfsFile (Outer, Ffs ("33333333-0000-0000-0000-000000000001", TYPE_PEIM, 0, Sec (SEC_RAW, Noise)),
                            Options, &Result, &Error));
  EXPECT_NE (Error.find ("follows it with no pad file"), std::string::npos) << Error;
}

/** The volume inside the compressed section of an image made by CompressedImage, decoded independently. **/
BYTES
DecodedInner (
  const BYTES  &Image
  )
{
#if PLATFORMINFO_HAVE_LZMA
  const size_t Section = 0x48 + 24;
  BYTES Decoded = Unlzma (BYTES (Image.begin () + Section + 24,
                                 Image.begin () + static_cast<std::ptrdiff_t>(Section + Le (Image, Section, 3))));
  return BYTES (Decoded.begin () + 4, Decoded.end ());
#else
  (void)Image;
  return BYTES ();
#endif
}

size_t
CountSteps (
  const ADD_RESULT  &Result,
  const char        *Text
  )
{
  return static_cast<size_t>(std::count_if (Result.Steps.begin (), Result.Steps.end (), [&](const std::string &Step) {
    return Step.find (Text) != std::string::npos;
  }));
}

FILE_EDIT
Edit (
  EDIT_KIND    Kind,
  const BYTES  &File,
  const char   *Name = nullptr
  )
{
  FILE_EDIT Made;
  Made.Kind = Kind;
  Made.File = File;
  if (Name != nullptr) {
    Made.Name = G (Name);
  }
  return Made;
}

TEST (FlashEdit, SeveralFilesGoIntoACompressedVolumeInOnePassAsTheyWouldOneByOne)
{
  REQUIRE_LZMA ();
  const BYTES Image = CompressedImage (InnerVolume ());
  const BYTES A     = Peim ("33333333-0000-0000-0000-0000000000A1", 50);
  const BYTES B     = Peim ("33333333-0000-0000-0000-0000000000B2", 70, ATTRIB_ALIGN_128);
  ADD_OPTIONS Options;
  Options.Volume = "#1";

  ADD_RESULT  Once;
  std::string Error;
  ASSERT_TRUE (EditFfsFiles (Image, { Edit (EDIT_KIND::Add, A), Edit (EDIT_KIND::Add, B) }, Options, &Once, &Error))
    << Error;
  EXPECT_EQ (CountSteps (Once, "recompressed"), 1u);
  ASSERT_EQ (Once.Done.size (), 2u);
  EXPECT_NE (Once.Done[1].Target.find ("#1"), std::string::npos);
  ExpectSoundEverywhere (Once.Image);

  ADD_RESULT First, Second;
  ASSERT_TRUE (AddFfsFile (Image, A, Options, &First, &Error)) << Error;
  ASSERT_TRUE (AddFfsFile (First.Image, B, Options, &Second, &Error)) << Error;
  EXPECT_EQ (DecodedInner (Once.Image), DecodedInner (Second.Image));

  // A file given twice, or one already in the image, stops all of them.
  ADD_RESULT Refused;
  EXPECT_FALSE (EditFfsFiles (Image, { Edit (EDIT_KIND::Add, A), Edit (EDIT_KIND::Add, A) }, Options, &Refused, &Error));
  EXPECT_NE (Error.find ("given twice"), std::string::npos) << Error;
  EXPECT_FALSE (EditFfsFiles (First.Image, { Edit (EDIT_KIND::Add, B), Edit (EDIT_KIND::Add, A) }, Options, &Refused,
                              &Error));
  EXPECT_NE (Error.find ("'flash replace' puts a rebuilt file in its place"), std::string::npos) << Error;
  EXPECT_TRUE (Refused.Image.empty ());
}

/**
  Replacing a file in place: the same size, larger as the last file
  (into the free space), larger or smaller before a pad file (the pad
  file takes up the difference), smaller before another file (a pad file
  fills the gap); the other files stay where they were, byte for byte.
**/
TEST (FlashEdit, ReplaceKeepsTheFileWhereItWasAndMovesNothingElse)
{
  const char  *First  = "AAAA0000-0000-0000-0000-000000000001";
  const char  *Middle = "AAAA0000-0000-0000-0000-000000000002";
  const char  *Last   = "AAAA0000-0000-0000-0000-000000000003";
  const BYTES Pad     = Ffs ("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", TYPE_PAD, 0, BYTES (0x80 - 24, 0xFF));
  const BYTES Plain   = Volume ({ Peim (First, 40), Peim (Middle, 100), Peim (Last, 40) }, 0x1000);
  const BYTES Padded  = Volume ({ Peim (First, 40), Peim (Middle, 100), Pad, Peim (Last, 40) }, 0x1000);

  struct CASE {
    const char   *What;
    const BYTES  *Image;
    const char   *Name;
    size_t       Payload;
    const char   *Refusal;      // nullptr: done
  };
  const CASE Cases[] = {
    { "same size",                         &Plain,  Middle, 100,   nullptr },
    { "same slot, 4 bytes less",           &Plain,  Middle, 96,    nullptr },
    { "last file grows into free space",   &Plain,  Last,   400,   nullptr },
    { "grows into the pad file after it",  &Padded, Middle, 160,   nullptr },
    { "shrinks before a pad file",         &Padded, Middle, 20,    nullptr },
    { "shrinks before a file: pad in gap", &Plain,  Middle, 40,    nullptr },
    { "grows before a file",               &Plain,  Middle, 160,   "follows it with no pad file" },
    { "pad file too small",                &Padded, Middle, 300,   "follows it with no pad file" },
    { "last file past the volume",         &Plain,  Last,   0x1000, "end of the free space" },
    { "not in the image",                  &Plain,  "AAAA0000-0000-0000-0000-0000000000FF", 8, "no file named" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    const BYTES New = Peim (Case.Name, Case.Payload, ATTRIB_CHECKSUM);
    ADD_RESULT  Result;
    std::string Error;
    bool        Done = EditFfsFiles (*Case.Image, { Edit (EDIT_KIND::Replace, New) }, ADD_OPTIONS (), &Result, &Error);
    if (Case.Refusal != nullptr) {
      EXPECT_FALSE (Done);
      EXPECT_NE (Error.find (Case.Refusal), std::string::npos) << Error;
      continue;
    }
    ASSERT_TRUE (Done) << Error;
    ExpectSoundEverywhere (Result.Image);
    MODEL_WALK Before = ModelWalk (Case.Image->data (), Case.Image->size ());
    MODEL_WALK After  = ModelWalk (Result.Image.data (), Result.Image.size ());
    for (size_t Index = 0; Index < Before.Complete.size (); Index++) {
      const GUID Name = Before.Complete[Index];
      if (Name == G ("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF")) {
        continue;       // pad files give and take
      }
      auto Found = std::find (After.Complete.begin (), After.Complete.end (), Name);
      ASSERT_NE (Found, After.Complete.end ()) << setup::GuidText (Name);
      size_t At = After.Offsets[static_cast<size_t>(Found - After.Complete.begin ())];
      EXPECT_EQ (At, Before.Offsets[Index]) << setup::GuidText (Name);
      if (Name == G (Case.Name)) {
        EXPECT_TRUE (std::equal (New.begin (), New.end (), Result.Image.begin () + static_cast<std::ptrdiff_t>(At)));
      } else {
        EXPECT_TRUE (std::equal (Case.Image->begin () + static_cast<std::ptrdiff_t>(At),
                                 Case.Image->begin () + static_cast<std::ptrdiff_t>(At + Le (*Case.Image, At + 20, 3)),
                                 Result.Image.begin () + static_cast<std::ptrdiff_t>(At)));
      }
    }
  }
}

TEST (FlashEdit, ReplaceInsideACompressedVolumeRebuildsAroundIt)
{
  REQUIRE_LZMA ();
  const BYTES Image = CompressedImage (InnerVolume ());
  const BYTES New   = Peim ("11111111-0000-0000-0000-000000000002", 900);      // the last file of the inner volume
  ADD_RESULT  Result;
  std::string Error;
  ASSERT_TRUE (EditFfsFiles (Image, { Edit (EDIT_KIND::Replace, New) }, ADD_OPTIONS (), &Result, &Error)) << Error;
  ExpectSoundEverywhere (Result.Image);
#if PLATFORMINFO_HAVE_LZMA
  BYTES      Inner = DecodedInner (Result.Image);
  MODEL_WALK Walk  = ModelWalk (Inner.data (), Inner.size ());
  ASSERT_EQ (Walk.Complete.size (), 2u);
  EXPECT_EQ (Walk.Complete[1], G ("11111111-0000-0000-0000-000000000002"));
  EXPECT_TRUE (std::equal (New.begin (), New.end (), Inner.begin () + static_cast<std::ptrdiff_t>(Walk.Offsets[1])));
#endif
}

TEST (FlashEdit, RemoveLeavesFreeSpaceOrAPadFileAndTakesTheAprioriEntry)
{
  const char  *First  = "BBBB0000-0000-0000-0000-000000000001";
  const char  *Second = "BBBB0000-0000-0000-0000-000000000002";
  const char  *Third  = "BBBB0000-0000-0000-0000-000000000003";
  BYTES       List   = GuidBytes (Second);
  BYTES       More   = GuidBytes (Third);
  List.insert (List.end (), More.begin (), More.end ());
  const BYTES Apriori = Ffs (APRIORI_GUID, TYPE_FREEFORM, 0, Sec (SEC_RAW, List));
  const BYTES Pad     = Ffs ("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", TYPE_PAD, 0, BYTES (0x40 - 24, 0xFF));
  const BYTES Vol     = Volume ({ Apriori, Pad, Peim (First, 40), Peim (Second, 40), Peim (Third, 40) }, 0x1000);
  MODEL_WALK  Before  = ModelWalk (Vol.data (), Vol.size ());
  ASSERT_EQ (Before.Complete.size (), 5u);

  //
  // The last file: its bytes erased, the walk ends where it started.
  //
  ADD_RESULT  Result;
  std::string Error;
  ASSERT_TRUE (EditFfsFiles (Vol, { Edit (EDIT_KIND::Remove, {}, Third) }, ADD_OPTIONS (), &Result, &Error)) << Error;
  ExpectSoundEverywhere (Result.Image);
  MODEL_WALK After = ModelWalk (Result.Image.data (), Result.Image.size ());
  EXPECT_EQ (std::count (After.Complete.begin (), After.Complete.end (), G (Third)), 0);
  EXPECT_TRUE (std::all_of (Result.Image.begin () + static_cast<std::ptrdiff_t>(Before.Offsets[4]), Result.Image.end (),
                            [](uint8_t Byte) { return Byte == 0xFF; }));
  // The apriori list lost its entry (the pad file after it took up the 16 bytes).
  EXPECT_EQ (Le (Result.Image, 0x48 + 24, 3), 4u + 16);
  EXPECT_EQ (BYTES (Result.Image.begin () + 0x48 + 28, Result.Image.begin () + 0x48 + 44), GuidBytes (Second));
  EXPECT_EQ (After.Offsets[std::find (After.Complete.begin (), After.Complete.end (), G (First)) - After.Complete.begin ()],
             Before.Offsets[2]);

  //
  // Second is the last file now, and the last entry of the apriori file:
  // the apriori file goes too, a pad file in its place.
  //
  ADD_RESULT Again;
  ASSERT_TRUE (EditFfsFiles (Result.Image, { Edit (EDIT_KIND::Remove, {}, Second) }, ADD_OPTIONS (), &Again, &Error))
    << Error;
  ExpectSoundEverywhere (Again.Image);
  MODEL_WALK Last = ModelWalk (Again.Image.data (), Again.Image.size ());
  EXPECT_EQ (std::count (Last.Complete.begin (), Last.Complete.end (), G (Second)), 0);
  EXPECT_EQ (std::count (Last.Complete.begin (), Last.Complete.end (), G (APRIORI_GUID)), 0);
  EXPECT_EQ (Again.Image[0x48 + 18], TYPE_PAD);
  EXPECT_EQ (CountSteps (Again, "listed nothing else: removed too"), 1u);

  //
  // A file in the middle: a pad file of its size in its place, erased
  // name; the files after it stay.
  //
  ADD_RESULT Middle;
  ASSERT_TRUE (EditFfsFiles (Vol, { Edit (EDIT_KIND::Remove, {}, First) }, ADD_OPTIONS (), &Middle, &Error)) << Error;
  ExpectSoundEverywhere (Middle.Image);
  const size_t Hole = Before.Offsets[2];
  EXPECT_EQ (Middle.Image[Hole + 18], TYPE_PAD);
  EXPECT_EQ (Le (Middle.Image, Hole + 20, 3), Le (Vol, Hole + 20, 3));
  EXPECT_TRUE (std::all_of (Middle.Image.begin () + static_cast<std::ptrdiff_t>(Hole), Middle.Image.begin () +
                            static_cast<std::ptrdiff_t>(Hole + 16), [](uint8_t Byte) { return Byte == 0xFF; }));
  EXPECT_TRUE (std::equal (Vol.begin () + static_cast<std::ptrdiff_t>(Before.Offsets[3]), Vol.end (),
                           Middle.Image.begin () + static_cast<std::ptrdiff_t>(Before.Offsets[3])));

  ADD_RESULT Refused;
  EXPECT_FALSE (EditFfsFiles (Vol, { Edit (EDIT_KIND::Remove, {}, "BBBB0000-0000-0000-0000-0000000000FF") },
                              ADD_OPTIONS (), &Refused, &Error));
  EXPECT_NE (Error.find ("no file named"), std::string::npos) << Error;
}

TEST (FlashEdit, ExtractGivesTheFileASectionBodyOrAVolumeAsStored)
{
  REQUIRE_LZMA ();
  const BYTES Inner = InnerVolume ();
  const BYTES Image = CompressedImage (Inner);
  const BYTES Saved = Peim ("11111111-0000-0000-0000-000000000001", 300);

  struct CASE {
    const char  *What;
    std::string File;
    int         Section;
    std::string Volume;
    BYTES       Expected;
  };
  const CASE Cases[] = {
    { "file as stored",    "11111111-0000-0000-0000-000000000001", -1,      "",   Saved },
    { "raw section body",  "11111111-0000-0000-0000-000000000001", SEC_RAW, "",   BYTES (300, 0x5A) },
    { "depex body",        "11111111-0000-0000-0000-000000000001", SEC_PEI_DEPEX, "#1", BYTES { 0x06, 0x08 } },
    { "decoded volume",    "",                                     -1,      "#1", Inner },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    EXTRACT_REQUEST Request;
    Request.File        = Case.File;
    Request.SectionType = Case.Section;
    Request.Volume      = Case.Volume;
    BYTES       Out;
    std::string What, Error;
    ASSERT_TRUE (ExtractFromImage (Image, Request, &Out, &What, &Error)) << Error;
    EXPECT_EQ (Out, Case.Expected);
  }
  EXTRACT_REQUEST Missing;
  Missing.File        = "11111111-0000-0000-0000-000000000001";
  Missing.SectionType = 0x10;
  BYTES       Out;
  std::string What, Error;
  EXPECT_FALSE (ExtractFromImage (Image, Missing, &Out, &What, &Error));
  EXPECT_NE (Error.find ("holds no sound PE32 section"), std::string::npos) << Error;
  EXPECT_EQ (ParseSectionType ("pe32"), 0x10);
  EXPECT_EQ (ParseSectionType ("0x19"), 0x19);
  EXPECT_EQ (ParseSectionType ("UI"), 0x15);
  EXPECT_EQ (ParseSectionType ("PEI_DEPEX"), 0x1B);
  EXPECT_EQ (ParseSectionType ("bogus"), -1);
}

/**
  A PEIM put into a volume that runs in place is based where its image
  lies in the 4 GiB space: a flash image (two volumes here) ends at
  FFFFFFFFh, a lone volume at --base. One inside a compressed section is
  left as it is.
**/
TEST (FlashEdit, APeimThatRunsInPlaceIsRebasedToWhereItRuns)
{
  using pe_test::PE_IMAGE_BASE;
  using pe_test::PE_OPTIONAL;
  using pe_test::PE_TEXT;
  const BYTES Pe    = pe_test::TestPe32 ();
  const BYTES Image = Peim ("CCCC0000-0000-0000-0000-000000000001", 8);
  const BYTES PeimFile = Ffs ("CCCC0000-0000-0000-0000-0000000000EE", TYPE_PEIM, ATTRIB_CHECKSUM,
                              Cat ({ Sec (SEC_PEI_DEPEX, { 0x06, 0x08 }), Sec (0x10, Pe) }));
  BYTES Flash = Volume ({ Image }, 0x2000);
  BYTES Second = Volume ({ Peim ("CCCC0000-0000-0000-0000-000000000002", 8) }, 0x1000);
  Flash.insert (Flash.end (), Second.begin (), Second.end ());

  struct CASE {
    const char  *What;
    BYTES       Input;
    std::string Volume;
    bool        HaveBase;
    uint64_t    Base;
    uint64_t    ImageAt;        // address of the input's first byte
  };
  const CASE Cases[] = {
    { "flash image, first volume",  Flash,                                      "#0", false, 0, (1ull << 32) - 0x3000 },
    { "flash image, second volume", Flash,                                      "#1", false, 0, (1ull << 32) - 0x3000 },
    { "lone volume at --base",      Volume ({ Image }, 0x2000),                 "",   true,  0xFF800000, 0xFF800000 },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    ADD_OPTIONS Options;
    Options.Volume   = Case.Volume;
    Options.HaveBase = Case.HaveBase;
    Options.Base     = Case.Base;
    ADD_RESULT  Result;
    std::string Error;
    ASSERT_TRUE (AddFfsFile (Case.Input, PeimFile, Options, &Result, &Error)) << Error;
    ExpectSoundEverywhere (Result.Image);
    const size_t VolumeAt = Case.Volume == "#1" ? 0x2000 : 0;
    MODEL_WALK   Walk     = ModelWalk (Result.Image.data () + VolumeAt, Result.Image.size () - VolumeAt);
    ASSERT_EQ (Walk.Complete.size (), 2u);
    // Data after the 24-byte header: the depex (4 + 2, padded to 8), then the PE32 section header.
    const size_t   PeAt = VolumeAt + Walk.Offsets[1] + 24 + 8 + 4;
    const uint32_t Run  = static_cast<uint32_t>(Case.ImageAt + PeAt);
    BYTES Stored (Result.Image.begin () + static_cast<std::ptrdiff_t>(PeAt),
                  Result.Image.begin () + static_cast<std::ptrdiff_t>(PeAt + Pe.size ()));
    EXPECT_EQ (Le (Stored, PE_OPTIONAL + 28, 4), Run);
    EXPECT_EQ (Stored, pe_test::Relocated (Pe, Run));
    EXPECT_EQ (Le (Stored, PE_TEXT + 0x24, 4), Run + PE_TEXT + 0x24 * 3);
    EXPECT_EQ (CountSteps (Result, "rebased from 0xFFF00000"), 1u);
  }

  // A lone volume with no --base, and a volume in a compressed section: left as built.
  ADD_RESULT  Result;
  std::string Error;
  ASSERT_TRUE (AddFfsFile (Volume ({ Image }, 0x2000), PeimFile, ADD_OPTIONS (), &Result, &Error)) << Error;
  EXPECT_EQ (CountSteps (Result, "left at ImageBase 0xFFF00000: the address of a lone volume is not known"), 1u);
  if (LzmaAvailable ()) {
    ASSERT_TRUE (AddFfsFile (CompressedImage (InnerVolume ()), PeimFile, ADD_OPTIONS (), &Result, &Error)) << Error;
    EXPECT_EQ (CountSteps (Result, "inside a compressed section"), 1u);
#if PLATFORMINFO_HAVE_LZMA
    BYTES      Inner = DecodedInner (Result.Image);
    MODEL_WALK Walk  = ModelWalk (Inner.data (), Inner.size ());
    ASSERT_EQ (Walk.Complete.size (), 3u);
    EXPECT_TRUE (std::equal (PeimFile.begin (), PeimFile.end (),
                             Inner.begin () + static_cast<std::ptrdiff_t>(Walk.Offsets[2])));
#endif
  }

  // flash show says where it is based and whether it runs there.
  ASSERT_TRUE (AddFfsFile (Flash, PeimFile, ADD_OPTIONS (), &Result, &Error)) << Error;
  std::string Text = ShowFfsTree (ParseFfsTree (Result.Image), 0);
  EXPECT_NE (Text.find ("where it runs in place"), std::string::npos) << Text;
  // The same PEIM added to the lone first volume (not rebased), then that volume put back into the flash image.
  BYTES Unbased = Flash;
  ASSERT_TRUE (AddFfsFile (Volume ({ Image }, 0x2000), PeimFile, ADD_OPTIONS (), &Result, &Error)) << Error;
  Unbased.resize (0x2000);
  std::copy (Result.Image.begin (), Result.Image.end (), Unbased.begin ());
  Unbased.insert (Unbased.end (), Second.begin (), Second.end ());
  Text = ShowFfsTree (ParseFfsTree (Unbased), 0);
  EXPECT_NE (Text.find ("PE32 (i386) based at 0xFFF00000; runs in place at 0x"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("not where it is based"), std::string::npos) << Text;
}

TEST (FfsTree, ListsAprioriEntriesByNameAndDecodesDepex)
{
  //
  // Depex opcodes: PUSH 02h with a GUID, AND 03h, NOT 05h, TRUE 06h, END 08h.
  //
  const char *Listed = "DDDD0000-0000-0000-0000-000000000001";
  BYTES       Depex  = { 0x02 };
  BYTES       Ppi    = GuidBytes ("2AB86EF5-ECB5-4134-B556-3854CA1FE1B4");
  BYTES       Other  = GuidBytes ("DDDD0000-0000-0000-0000-0000000000FF");
  Depex.insert (Depex.end (), Ppi.begin (), Ppi.end ());
  Depex.push_back (0x02);
  Depex.insert (Depex.end (), Other.begin (), Other.end ());
  Depex.insert (Depex.end (), { 0x05, 0x03, 0x08 });
  const BYTES Ui      = Sec (0x15, { 'E', 0, 'a', 0, 'r', 0, 'l', 0, 'y', 0, 0, 0 });
  const BYTES Named   = Ffs (Listed, TYPE_PEIM, 0, Cat ({ Sec (SEC_PEI_DEPEX, Depex), Sec (SEC_RAW, BYTES (8)), Ui }));
  BYTES       List    = GuidBytes (Listed);
  BYTES       Absent  = GuidBytes ("DDDD0000-0000-0000-0000-000000000002");
  List.insert (List.end (), Absent.begin (), Absent.end ());
  const BYTES Apriori = Ffs (APRIORI_GUID, TYPE_FREEFORM, 0, Sec (SEC_RAW, List));
  const BYTES Damaged = Ffs ("DDDD0000-0000-0000-0000-000000000003", TYPE_PEIM, 0,
                             Cat ({ Sec (SEC_PEI_DEPEX, { 0x02, 0x01, 0x02 }), Sec (SEC_RAW, BYTES (4)) }));
  std::string Text = ShowFfsTree (ParseFfsTree (Volume ({ Apriori, Named, Damaged }, 0x1000)), 0);
  EXPECT_NE (Text.find ("FREEFORM (PEI apriori file"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("apriori entry 0: DDDD0000-0000-0000-0000-000000000001 \"Early\""), std::string::npos) << Text;
  EXPECT_NE (Text.find ("apriori entry 1: DDDD0000-0000-0000-0000-000000000002 not in this volume"),
             std::string::npos) << Text;
  EXPECT_NE (Text.find ("PEI_DEPEX, 0x29 bytes PUSH 2AB86EF5-ECB5-4134-B556-3854CA1FE1B4 gEfiPeiReadOnlyVariable2PpiGuid "
                        "PUSH DDDD0000-0000-0000-0000-0000000000FF NOT AND END"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("PUSH (damaged: the GUID is cut off)"), std::string::npos) << Text;
}

/**
  The fast level: a stream that decodes to the same sections; where the
  longer stream does not fit the outer volume, the default level's does.
**/
TEST (FlashEdit, FastCompressionFallsBackToTheDefaultLevelWhereItDoesNotFit)
{
  REQUIRE_LZMA ();
  //
  // Data with long-distance repeats that the default level's deeper
  // search finds and the fast level partly misses.
  //
  BYTES    Payload (0x6000);
  uint32_t Seed = 7;
  for (size_t Index = 0; Index < Payload.size (); Index++) {
    Seed = Seed * 1103515245u + 12345u;
    Payload[Index] = Index >= 0x1000 && (Seed >> 16) % 8 != 0 ? Payload[Index - 0x1000 + (Seed >> 28)]
                                                              : static_cast<uint8_t>("abcdefgh"[(Seed >> 16) % 8]);
  }
  const BYTES Inner = Volume ({ Ffs ("12121212-0000-0000-0000-000000000001", TYPE_FREEFORM, 0, Sec (SEC_RAW, Payload)) },
                              0x8000);
  const BYTES New   = Peim ("12121212-0000-0000-0000-000000000002", 40);
  auto SectionSize  = [](const BYTES &Image) { return static_cast<size_t>(Le (Image, 0x48 + 24, 3)); };

  ADD_OPTIONS Inside;
  Inside.Volume = "#1";
  ADD_OPTIONS Fast = Inside;
  Fast.FastCompression = true;
  ADD_RESULT  ByDefault, ByFast;
  std::string Error;
  const BYTES Roomy = CompressedImage (Inner, 0x10000);
  ASSERT_TRUE (AddFfsFile (Roomy, New, Inside, &ByDefault, &Error)) << Error;
  ASSERT_TRUE (AddFfsFile (Roomy, New, Fast, &ByFast, &Error)) << Error;
  EXPECT_EQ (CountSteps (ByFast, "fast level 2"), 1u);
  EXPECT_EQ (DecodedInner (ByFast.Image), DecodedInner (ByDefault.Image));
  const size_t Default = SectionSize (ByDefault.Image), Longer = SectionSize (ByFast.Image);
  ASSERT_GT (Longer, Default + 16) << "the data does not tell the two levels apart";

  //
  // An outer volume with room for the default level's file only.
  //
  const BYTES Tight = CompressedImage (Inner, (0x48 + 24 + Default + 8 + 7) / 8 * 8);
  ADD_RESULT  Fitted;
  ASSERT_TRUE (AddFfsFile (Tight, New, Fast, &Fitted, &Error)) << Error;
  EXPECT_EQ (CountSteps (Fitted, "fast level"), 0u);
  EXPECT_EQ (SectionSize (Fitted.Image), Default);
  ExpectSoundEverywhere (Fitted.Image);
}

} // namespace
