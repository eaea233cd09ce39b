/** @file
  Flash image tool tests: volumes found in image order, damaged and
  overlapping volumes left out with their reason, no read outside the image,
  the file search, the layout of built volumes, and `setup show` on images.
  That the listing shows the files the PEI Foundation model returns is held
  with the model (Simulator/PeiCore/Test/FlashImageWalkTest.cpp).
**/
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/FirmwareVolume/Test/VolumeTestBytes.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using namespace flash;
using volume_test::Le;
using volume_test::PutLe;
using volume_test::Reseal;

using BYTES = std::vector<uint8_t>;

//
// Fixed by the firmware volume and FFS formats, written out from their text.
//
constexpr size_t   SIGNATURE_OFFSET    = 40;         // "_FVH"
constexpr size_t   FV_LENGTH_OFFSET    = 32;
constexpr size_t   HEADER_LENGTH_OFFSET = 48;
constexpr size_t   CHECKSUM_OFFSET     = 50;
constexpr size_t   EXT_HEADER_OFFSET   = 52;
constexpr size_t   HEADER_LENGTH       = 72;         // fixed part, one block map entry, terminator
constexpr uint32_t ERASE_POLARITY_BIT  = 0x00000800;
constexpr uint8_t  FFS2_GUID[16] = { 0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                     0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3 };
constexpr uint8_t  STATE_COMPLETE      = 0xF8;
constexpr uint8_t  FIXED_FILE_CHECKSUM = 0xAA;
constexpr const char *SETUP_FILE_GUID  = "1AE42876-008F-4161-B2B7-1C0D15C5EF43";

flash::GUID
Guid (
  const char  *Text
  )
{
  flash::GUID Out;
  EXPECT_TRUE (setup::ParseGuid (Text, &Out)) << Text;
  return Out;
}

VOLUME_FILE
File (
  const char  *Name,
  uint8_t     Type,
  size_t      BodySize,
  uint8_t     Fill
  )
{
  return VOLUME_FILE{ Guid (Name), Type, BYTES (BodySize, Fill) };
}

BYTES
Volume (
  const std::vector<VOLUME_FILE>  &Files,
  size_t                          Length = 0
  )
{
  BYTES       Out;
  std::string Error;
  EXPECT_TRUE (BuildVolume (Files, Length, &Out, &Error)) << Error;
  return Out;
}

/** The defaults file of the built-in contents, as a volume file. **/
VOLUME_FILE
DefaultsFile ()
{
  BYTES File = setup::DefaultSetupFileBytes ();
  return VOLUME_FILE{ Guid (SETUP_FILE_GUID), 0x02, BYTES (File.begin () + 24, File.end ()) };
}

/** Pieces laid one after the other. **/
BYTES
Concat (
  const std::vector<BYTES>  &Pieces
  )
{
  BYTES Out;
  for (const BYTES &Piece : Pieces) {
    Out.insert (Out.end (), Piece.begin (), Piece.end ());
  }
  return Out;
}

/**
  A flash image as engineers hold one: a 4 KiB descriptor-like area of
  0xFF, a code volume (PEIM, RAW and a pad file), the volume with the
  defaults file, and a variable store volume of another file system.
**/
struct IMAGE {
  BYTES   Bytes;
  size_t  Code = 0x1000, Setup = 0, Store = 0;
};

IMAGE
MakeImage ()
{
  IMAGE Image;
  BYTES Code  = Volume ({ File ("11111111-0000-0000-0000-000000000001", 0x06, 300, 0x11),
                          File ("11111111-0000-0000-0000-000000000002", 0x01, 40, 0x22),
                          File ("11111111-0000-0000-0000-000000000003", 0xF0, 64, 0xFF) });
  BYTES Setup = Volume ({ File ("22222222-0000-0000-0000-000000000001", 0x02, 100, 0x33), DefaultsFile () });
  BYTES Store = Volume ({}, 0x2000);
  std::memcpy (Store.data () + 16, Guid ("55555555-0000-0000-0000-000000000001").Bytes.data (), 16);
  Reseal (&Store, 0);
  Image.Setup = Image.Code + Code.size ();
  Image.Store = Image.Setup + Setup.size ();
  Image.Bytes = Concat ({ BYTES (0x1000, 0xFF), Code, Setup, Store });
  return Image;
}

std::vector<size_t>
Offsets (
  const IMAGE_VIEW  &View,
  VOLUME_STATUS     Status
  )
{
  std::vector<size_t> Out;
  for (const VOLUME_VIEW &Volume : View.Volumes) {
    if (Volume.Status == Status) {
      Out.push_back (Volume.Offset);
    }
  }
  return Out;
}

// ------------------------------------------------------------------ scanning

TEST (FlashImageScan, FindsEveryVolumeInImageOrderAndTheDefaultsFileInTheSecond)
{
  IMAGE      Image = MakeImage ();
  IMAGE_VIEW View  = ScanFlashImage (Image.Bytes);

  ASSERT_EQ (View.Volumes.size (), 3u);
  EXPECT_EQ (Offsets (View, VOLUME_STATUS::Handed), (std::vector<size_t>{ Image.Code, Image.Setup }));
  EXPECT_EQ (Offsets (View, VOLUME_STATUS::NotFfs), (std::vector<size_t>{ Image.Store }));
  EXPECT_EQ (View.Volumes[0].FileSystemName, "FFSv2");
  EXPECT_TRUE (View.Volumes[0].ErasePolarity);
  EXPECT_EQ (View.Volumes[2].FileSystemName, "unknown");

  // The code volume: three files, the pad file not returned by a search.
  const VOLUME_VIEW &Code = View.Volumes[0];
  ASSERT_EQ (Code.Files.size (), 3u);
  EXPECT_EQ (Code.Files[0].Offset, HEADER_LENGTH);
  EXPECT_EQ (Code.Files[1].Offset, (HEADER_LENGTH + 24 + 300 + 7) / 8 * 8);
  EXPECT_EQ (Code.Files[2].Type, 0xF0);
  EXPECT_EQ (Code.WalkEndText, "free space (erased header)");

  FOUND_FILE Found = FindFile (View, 0x02, Guid (SETUP_FILE_GUID));
  EXPECT_EQ (Found.Volume, 1);
  EXPECT_EQ (Found.File, 1);
  EXPECT_EQ (Found.Offset, Image.Setup + (HEADER_LENGTH + 24 + 100 + 7) / 8 * 8);
  EXPECT_EQ (Found.Size, setup::DefaultSetupFileBytes ().size ());
  EXPECT_EQ (BYTES (Image.Bytes.begin () + static_cast<std::ptrdiff_t>(Found.Offset),
                    Image.Bytes.begin () + static_cast<std::ptrdiff_t>(Found.Offset + Found.Size)),
             setup::DefaultSetupFileBytes ());

  // Not a FREEFORM file of that name: none.
  EXPECT_EQ (FindFile (View, 0x01, Guid (SETUP_FILE_GUID)).Volume, -1);

  // A single volume cut from the image is an image of one volume.
  BYTES       Cut (Image.Bytes.begin () + static_cast<std::ptrdiff_t>(Image.Setup),
                   Image.Bytes.begin () + static_cast<std::ptrdiff_t>(Image.Store));
  IMAGE_VIEW  One = ScanFlashImage (Cut);
  ASSERT_EQ (One.Volumes.size (), 1u);
  EXPECT_EQ (FindFile (One, 0x02, Guid (SETUP_FILE_GUID)).Offset, Found.Offset - Image.Setup);
}

TEST (FlashImageScan, DamagedOverlappingAndNestedVolumesAreLeftOutWithTheirReason)
{
  struct CASE {
    const char                         *What;
    std::function<void (IMAGE &)>      Break;
    size_t                             At;        // offset of the volume that is left out (0: the setup volume)
    VOLUME_STATUS                      Status;
    const char                         *Reason;
    std::vector<size_t>                Handed;    // empty: the code and setup volumes
  };
  const IMAGE Plain = MakeImage ();
  const CASE  Cases[] = {
    { "header checksum", [] (IMAGE &I) { I.Bytes[I.Setup + CHECKSUM_OFFSET] ^= 1; }, 0,
      VOLUME_STATUS::Damaged, "header checksum wrong", { Plain.Code } },
    { "FvLength past the file", [] (IMAGE &I) { PutLe (&I.Bytes, I.Store + FV_LENGTH_OFFSET, 0x2008, 8);
                                                Reseal (&I.Bytes, I.Store); }, Plain.Store,
      VOLUME_STATUS::Damaged, "FvLength reaches past the end of the image", {} },
    { "odd header length", [] (IMAGE &I) { PutLe (&I.Bytes, I.Setup + HEADER_LENGTH_OFFSET, 71, 2);
                                           Reseal (&I.Bytes, I.Setup); }, 0,
      VOLUME_STATUS::Damaged, "HeaderLength is below 64 or odd", { Plain.Code } },
    { "FvLength below the header", [] (IMAGE &I) { PutLe (&I.Bytes, I.Setup + FV_LENGTH_OFFSET, 64, 8);
                                                   Reseal (&I.Bytes, I.Setup); }, 0,
      VOLUME_STATUS::Damaged, "FvLength is smaller than HeaderLength", { Plain.Code } },
    { "image cut inside a header", [] (IMAGE &I) { I.Bytes.resize (I.Store + 50); }, Plain.Store,
      VOLUME_STATUS::Damaged, "the image ends inside the volume header", {} },
    { "code volume covers the setup volume", [] (IMAGE &I) {
        PutLe (&I.Bytes, I.Code + FV_LENGTH_OFFSET, I.Store - I.Code, 8); Reseal (&I.Bytes, I.Code); }, 0,
      VOLUME_STATUS::Inside, "inside volume #0", { Plain.Code } },
    { "code volume reaches 8 bytes into the setup volume", [] (IMAGE &I) {
        PutLe (&I.Bytes, I.Code + FV_LENGTH_OFFSET, I.Setup - I.Code + 8, 8); Reseal (&I.Bytes, I.Code); }, 0,
      VOLUME_STATUS::Overlapping, "runs past the end of volume #0", { Plain.Code } },
  };

  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    IMAGE Image = MakeImage ();
    Case.Break (Image);
    IMAGE_VIEW View = ScanFlashImage (Image.Bytes);
    size_t     At   = Case.At == 0 ? Image.Setup : Case.At;
    bool       Seen = false;
    for (const VOLUME_VIEW &Volume : View.Volumes) {
      if (Volume.Offset == At) {
        Seen = true;
        EXPECT_EQ (Volume.Status, Case.Status);
        EXPECT_NE (Volume.Reason.find (Case.Reason), std::string::npos) << Volume.Reason;
        EXPECT_TRUE (Volume.Files.empty ()) << "a volume left out is not walked";
      }
    }
    EXPECT_TRUE (Seen);
    EXPECT_EQ (Offsets (View, VOLUME_STATUS::Handed),
               Case.Handed.empty () ? (std::vector<size_t>{ Plain.Code, Plain.Setup }) : Case.Handed);
    std::string Listing = ShowFlashImage (View);
    EXPECT_NE (Listing.find (Case.Reason), std::string::npos) << Listing;
  }

  //
  // A volume kept as the body of a file of another volume is part of that
  // volume; a signature off the 8-byte grid is no volume at all.
  //
  BYTES      Inner  = Volume ({ DefaultsFile () });
  BYTES      Outer  = Volume ({ VOLUME_FILE{ Guid ("33333333-0000-0000-0000-000000000001"), 0x0B, Inner } });
  BYTES      Shifted = Concat ({ BYTES (4, 0xFF), Inner });
  IMAGE_VIEW Nested = ScanFlashImage (Outer);
  ASSERT_EQ (Nested.Volumes.size (), 2u);
  EXPECT_EQ (Nested.Volumes[1].Status, VOLUME_STATUS::Inside);
  EXPECT_EQ (Nested.Volumes[1].Offset, HEADER_LENGTH + 24);
  EXPECT_EQ (FindFile (Nested, 0x02, Guid (SETUP_FILE_GUID)).Volume, -1);
  EXPECT_TRUE (ScanFlashImage (Shifted).Volumes.empty ());
}

/**
  Every prefix of an image, and the image with noise in its headers, is
  scanned in a buffer of exactly its size: the sanitizer build catches any
  read outside it, and no volume listed as handed reaches past the end.
**/
TEST (FlashImageScan, NeverReadsOutsideTheImage)
{
  const IMAGE Image = MakeImage ();
  for (size_t Length = 0; Length <= Image.Bytes.size (); Length += (Length < 0x1200 ? 1 : 61)) {
    BYTES      Prefix (Image.Bytes.begin (), Image.Bytes.begin () + static_cast<std::ptrdiff_t>(Length));
    IMAGE_VIEW View = ScanFlashImage (Prefix);
    for (const VOLUME_VIEW &Volume : View.Volumes) {
      if (Volume.Status == VOLUME_STATUS::Handed) {
        ASSERT_LE (Volume.Offset + Volume.Length, Length);
      }
    }
  }

  uint32_t Seed = 12345;
  for (int Round = 0; Round < 200; Round++) {
    BYTES Noisy = Image.Bytes;
    for (int Flip = 0; Flip < 8; Flip++) {
      Seed = Seed * 1103515245u + 12345u;
      size_t Base = (Seed >> 8) % 3 == 0 ? Image.Code : ((Seed >> 8) % 3 == 1 ? Image.Setup : Image.Store);
      Noisy[Base + (Seed >> 12) % 160] = static_cast<uint8_t>(Seed >> 24);
    }
    Reseal (&Noisy, Image.Setup);
    IMAGE_VIEW View = ScanFlashImage (Noisy);
    ShowFlashImage (View);
    for (const VOLUME_VIEW &Volume : View.Volumes) {
      for (const FILE_VIEW &File : Volume.Files) {
        ASSERT_LE (Volume.Offset + File.Offset + 24, Noisy.size ());
      }
    }
  }
}

// ------------------------------------------------------------------ building

TEST (FlashImageBuild, VolumeAroundTheDefaultsFileHasTheStandardForm)
{
  const BYTES File = setup::DefaultSetupFileBytes ();
  BYTES       V;
  std::string Error;
  ASSERT_TRUE (BuildVolumeAroundFile (File, 0, &V, &Error)) << Error;

  EXPECT_EQ (V.size () % 0x1000, 0u);
  EXPECT_GE (V.size (), HEADER_LENGTH + File.size ());
  EXPECT_EQ (BYTES (V.begin (), V.begin () + 16), BYTES (16, 0x00));
  EXPECT_EQ (BYTES (V.begin () + 16, V.begin () + 32), BYTES (FFS2_GUID, FFS2_GUID + 16));
  EXPECT_EQ (Le (V, FV_LENGTH_OFFSET, 8), V.size ());
  EXPECT_EQ (std::string (V.begin () + SIGNATURE_OFFSET, V.begin () + SIGNATURE_OFFSET + 4), "_FVH");
  EXPECT_NE (Le (V, 44, 4) & ERASE_POLARITY_BIT, 0u);
  EXPECT_EQ (Le (V, HEADER_LENGTH_OFFSET, 2), HEADER_LENGTH);
  EXPECT_EQ (Le (V, EXT_HEADER_OFFSET, 2), 0u);
  EXPECT_EQ (V[55], 2) << "revision";
  EXPECT_EQ (Le (V, 56, 4) * Le (V, 60, 4), V.size ()) << "the block map covers the volume";
  EXPECT_EQ (Le (V, 64, 8), 0u) << "block map terminator";
  uint16_t Sum = 0;
  for (size_t Index = 0; Index < HEADER_LENGTH; Index += 2) {
    Sum = static_cast<uint16_t>(Sum + Le (V, Index, 2));
  }
  EXPECT_EQ (Sum, 0u);

  // The file byte for byte at 72, then free space of 0xFF to the end.
  EXPECT_EQ (BYTES (V.begin () + HEADER_LENGTH, V.begin () + static_cast<std::ptrdiff_t>(HEADER_LENGTH + File.size ())),
             File);
  EXPECT_EQ (V[HEADER_LENGTH + 17], FIXED_FILE_CHECKSUM);
  EXPECT_EQ (V[HEADER_LENGTH + 23], STATE_COMPLETE);
  EXPECT_EQ (BYTES (V.begin () + static_cast<std::ptrdiff_t>(HEADER_LENGTH + File.size ()), V.end ()),
             BYTES (V.size () - HEADER_LENGTH - File.size (), 0xFF));

  // A damaged file header stays as it is; a file that does not fit is refused.
  BYTES Damaged = File;
  Damaged[23]   = 0xFE;
  ASSERT_TRUE (BuildVolumeAroundFile (Damaged, 0, &V, &Error));
  EXPECT_EQ (V[HEADER_LENGTH + 23], 0xFE);
  EXPECT_FALSE (BuildVolumeAroundFile (File, 0x1000, &V, &Error));
  EXPECT_NE (Error.find ("do not fit"), std::string::npos) << Error;
  EXPECT_FALSE (BuildVolumeAroundFile (BYTES (23, 0), 0, &V, &Error));
}

// ------------------------------------------------------------ setup show

TEST (FlashImageShow, SetupShowFindsTheDefaultsFileInAnImageAndWalksItAsABareFile)
{
  const IMAGE Image = MakeImage ();
  const BYTES Bare  = setup::DefaultSetupFileBytes ();

  std::string Text = ShowSetupDefaults (Image.Bytes);
  EXPECT_NE (Text.find ("3 volume header(s), 2 handed to the PEI Foundation"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("The module takes the setup defaults file in volume #1"), std::string::npos) << Text;
  EXPECT_NE (Text.find (setup::ShowSetupFile (Bare)), std::string::npos) << "the file is walked as a bare one";

  nlohmann::json Json      = nlohmann::json::parse (ShowSetupDefaultsJson (Image.Bytes));
  nlohmann::json BareJson  = nlohmann::json::parse (setup::ShowSetupFileJson (Bare));
  EXPECT_EQ (Json["hobs"], BareJson["hobs"]);
  EXPECT_EQ (Json["records"], BareJson["records"]);
  EXPECT_EQ (Json["defaults_file"]["volume"], 1);
  EXPECT_EQ (Json["image"]["volumes"].size (), 3u);
  EXPECT_EQ (Json["image"]["volumes"][2]["status"], "not_ffs");

  // A bare file is shown as before; an image without the file says so.
  EXPECT_EQ (ShowSetupDefaults (Bare), setup::ShowSetupFile (Bare));
  EXPECT_EQ (ShowSetupDefaultsJson (Bare), setup::ShowSetupFileJson (Bare));
  BYTES Empty = Volume ({}, 0x1000);
  EXPECT_NE (ShowSetupDefaults (Empty).find ("No setup defaults file"), std::string::npos);
  EXPECT_TRUE (nlohmann::json::parse (ShowSetupDefaultsJson (Empty))["defaults_file"].is_null ());
}

TEST (FlashImageScan, TheThirtyThirdSoundVolumeIsRefusedAndItsFileIsNotFound)
{
  // 40 sound volumes, the defaults file in the 40th: the PEI Foundation
  // holds 32 volumes, so the module finds no defaults file.
  const BYTES Empty = Volume ({}, 0x1000);
  std::vector<BYTES> Pieces (39, Empty);
  Pieces.push_back (Volume ({ DefaultsFile () }));
  const BYTES Image = Concat (Pieces);

  IMAGE_VIEW View = ScanFlashImage (Image);
  ASSERT_EQ (View.Volumes.size (), 40u);
  EXPECT_EQ (Offsets (View, VOLUME_STATUS::Handed).size (), 32u);
  EXPECT_EQ (Offsets (View, VOLUME_STATUS::Refused).size (), 8u);
  EXPECT_EQ (View.Volumes[32].Status, VOLUME_STATUS::Refused);
  EXPECT_NE (View.Volumes[32].Reason.find ("EFI_VOLUME_FULL"), std::string::npos) << View.Volumes[32].Reason;
  EXPECT_EQ (FindFile (View, 0x02, Guid (SETUP_FILE_GUID)).Volume, -1);

  std::string Text = ShowSetupDefaults (Image);
  EXPECT_NE (Text.find ("40 volume header(s), 32 handed to the PEI Foundation, 8 more sound volume(s) it never sees"),
             std::string::npos) << Text.substr (0, 300);
  EXPECT_NE (Text.find ("No setup defaults file"), std::string::npos);
  nlohmann::json Json = nlohmann::json::parse (ShowSetupDefaultsJson (Image));
  EXPECT_EQ (Json["image"]["volumes"][32]["status"], "refused");
  EXPECT_EQ (Json["image"]["volumes"][31]["status"], "handed");
  EXPECT_TRUE (Json["defaults_file"].is_null ());
}

TEST (FlashImageScan, LongListingsAreCutWithACountOfWhatWasLeftOut)
{
  // 300 sound volumes: 256 listed; the rest counted, never handed.
  const BYTES Empty = Volume ({}, 0x1000);
  IMAGE_VIEW  Many  = ScanFlashImage (Concat (std::vector<BYTES> (300, Empty)));
  EXPECT_EQ (Many.Volumes.size (), 256u);
  EXPECT_EQ (Many.HeadersFound, 300u);
  EXPECT_EQ (Many.SoundLeftOut, 44u);
  std::string Text = ShowFlashImage (Many);
  EXPECT_NE (Text.find ("... 44 more volume header(s) not listed: 44 sound volume(s) the PEI Foundation never sees"),
             std::string::npos);

  // One volume of 5,000 files: 4,096 listed, the walk still counts them all
  // and the defaults file after them is still found.
  std::vector<VOLUME_FILE> Files (5000, File ("33333333-0000-0000-0000-000000000001", 0x01, 0, 0));
  Files.push_back (DefaultsFile ());
  IMAGE_VIEW One = ScanFlashImage (Volume (Files));
  ASSERT_EQ (One.Volumes.size (), 1u);
  EXPECT_EQ (One.Volumes[0].Files.size (), 4096u);
  EXPECT_EQ (One.Volumes[0].FileCount, 5001u);
  EXPECT_EQ (One.FilesLeftOut, 905u);
  FOUND_FILE Found = FindFile (One, 0x02, Guid (SETUP_FILE_GUID));
  EXPECT_EQ (Found.Volume, 0);
  EXPECT_EQ (Found.File, 5000);
  EXPECT_NE (ShowFlashImage (One).find ("... 905 more file(s) not listed"), std::string::npos);
}

TEST (FlashImageShow, ASoundFfsFileIsADefaultsFileEvenWithAVolumeHeaderInItsData)
{
  // A defaults file whose record data holds "_FVH" at an 8-aligned offset
  // of the file (a damaged header there, and a sound one).
  BYTES Bare = setup::DefaultSetupFileBytes ();
  setup::SETUP_FILE_VIEW Walk = setup::DecodeSetupFile (Bare);
  ASSERT_FALSE (Walk.Records.empty ());
  const setup::RECORD_VIEW &Big = *std::max_element (Walk.Records.begin (), Walk.Records.end (),
    [](const auto &A, const auto &B) { return A.Data.size () < B.Data.size (); });
  ASSERT_GE (Big.Data.size (), 0x200u);
  size_t At = (Big.DataOffset + 7) / 8 * 8;
  std::memcpy (&Bare[At + SIGNATURE_OFFSET], "_FVH", 4);
  // The file checksum attribute is clear, so the data may change.
  EXPECT_EQ (ShowSetupDefaults (Bare), setup::ShowSetupFile (Bare));
  EXPECT_EQ (ShowSetupDefaultsJson (Bare), setup::ShowSetupFileJson (Bare));

  BYTES Sound = Bare;
  BYTES Inner = Volume ({}, 0x100);
  std::copy (Inner.begin (), Inner.begin () + HEADER_LENGTH, Sound.begin () + static_cast<std::ptrdiff_t>(At));
  PutLe (&Sound, At + FV_LENGTH_OFFSET, 0x100, 8);
  Reseal (&Sound, At);
  ASSERT_EQ (ScanFlashImage (Sound).Volumes.size (), 1u);
  EXPECT_EQ (ScanFlashImage (Sound).Volumes[0].Status, VOLUME_STATUS::Handed);
  EXPECT_EQ (ShowSetupDefaults (Sound), setup::ShowSetupFile (Sound));
}

} // namespace
