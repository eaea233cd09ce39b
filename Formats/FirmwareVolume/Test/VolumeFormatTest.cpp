/** @file
  The firmware volume and FFS layouts held by the image tools' own tests,
  with every input written here byte for byte from the layouts (volume
  header, FFS file header and checksums, section headers, the PEI apriori
  file), not with the library's builders: where a file's data lands for its
  alignment, the alignment codes, the data checksum of a file in the tree,
  the extended section size, the room a new apriori file takes and how an
  apriori file's list grows.
**/
#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashAdd.h>

#include "VolumeTestBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using volume_test::BYTES;
using volume_test::Le;
using volume_test::PutLe;

//
// From the layouts.
//
constexpr size_t  VOLUME_HEADER_BYTES = 0x48;    // 56-byte header, one block map entry and its terminator
constexpr size_t  FFS_HEADER_BYTES    = 24;
constexpr uint8_t STATE_STORED        = 0xF8;    // construction, header valid, data valid set (erase polarity 1)
constexpr uint8_t FIXED_CHECKSUM      = 0xAA;
constexpr uint8_t ATTRIB_CHECKSUM     = 0x40;
constexpr uint8_t TYPE_RAW            = 0x01;
constexpr uint8_t TYPE_FREEFORM       = 0x02;
constexpr uint8_t TYPE_PEIM           = 0x06;
constexpr uint8_t TYPE_PAD            = 0xF0;
constexpr uint8_t SECTION_PE32        = 0x10;
constexpr uint8_t SECTION_RAW         = 0x19;

// {8C8CE578-8A3D-4F1C-9935-896185C32DD3}, the FFSv2 file system
constexpr uint8_t FFS2[16]    = { 0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                  0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3 };
// {1B45CC0A-156A-428A-AF62-49864DA0E6E6}, the PEI apriori file
constexpr uint8_t APRIORI[16] = { 0x0A, 0xCC, 0x45, 0x1B, 0x6A, 0x15, 0x8A, 0x42,
                                  0xAF, 0x62, 0x49, 0x86, 0x4D, 0xA0, 0xE6, 0xE6 };

/** A file name: 16 bytes, the first one N. **/
BYTES
Name (
  uint8_t  N
  )
{
  BYTES Guid (16, 0x5C);
  Guid[0] = N;
  return Guid;
}

/** A section: 24-bit size (header included) and type, then Body. **/
BYTES
Section (
  uint8_t       Type,
  const BYTES   &Body
  )
{
  BYTES Out (4, 0);
  PutLe (&Out, 0, 4 + Body.size (), 3);
  Out[3] = Type;
  Out.insert (Out.end (), Body.begin (), Body.end ());
  return Out;
}

/** Sections one after the other, each on a 4-byte boundary. **/
BYTES
Sections (
  const std::vector<BYTES>  &List
  )
{
  BYTES Out;
  for (const BYTES &One : List) {
    Out.resize ((Out.size () + 3) & ~size_t (3), 0);
    Out.insert (Out.end (), One.begin (), One.end ());
  }
  return Out;
}

/**
  An FFS file as stored: the header checksum makes the header sum to 0 with
  the file checksum and the state counted 0; the file checksum makes the
  data sum to 0 with it when the checksum attribute is set, else it is AAh.
**/
BYTES
FfsFile (
  const BYTES   &FileName,
  uint8_t       Type,
  uint8_t       Attributes,
  const BYTES   &Data
  )
{
  BYTES File (FFS_HEADER_BYTES, 0);
  std::memcpy (File.data (), FileName.data (), 16);
  File[18] = Type;
  File[19] = Attributes;
  PutLe (&File, 20, FFS_HEADER_BYTES + Data.size (), 3);
  uint8_t Sum = 0;
  for (uint8_t Byte : File) {
    Sum = static_cast<uint8_t>(Sum + Byte);
  }
  File[16] = static_cast<uint8_t>(0x100 - Sum);
  if ((Attributes & ATTRIB_CHECKSUM) != 0) {
    uint8_t DataSum = 0;
    for (uint8_t Byte : Data) {
      DataSum = static_cast<uint8_t>(DataSum + Byte);
    }
    File[17] = static_cast<uint8_t>(0x100 - DataSum);
  } else {
    File[17] = FIXED_CHECKSUM;
  }
  File[23] = STATE_STORED;
  File.insert (File.end (), Data.begin (), Data.end ());
  return File;
}

/** A PEIM with one PE32 section of Bytes bytes. **/
BYTES
Peim (
  uint8_t  N,
  uint8_t  Attributes = 0,
  size_t   Bytes = 0x20
  )
{
  return FfsFile (Name (N), TYPE_PEIM, Attributes, Section (SECTION_PE32, BYTES (Bytes, 0x90)));
}

/** An FFSv2 volume of Length bytes, erase polarity 1, holding Files from its first file offset on, 8-byte aligned. **/
BYTES
Volume (
  size_t                    Length,
  const std::vector<BYTES>  &Files
  )
{
  BYTES Out (Length, 0xFF);
  std::fill (Out.begin (), Out.begin () + VOLUME_HEADER_BYTES, 0);
  std::memcpy (Out.data () + 16, FFS2, 16);
  PutLe (&Out, 32, Length, 8);
  std::memcpy (Out.data () + 40, "_FVH", 4);
  PutLe (&Out, 44, 0x0004FEFF, 4);          // read, write, ... and erase polarity 1 (bit 11)
  PutLe (&Out, 48, VOLUME_HEADER_BYTES, 2);
  Out[55] = 2;                              // revision
  PutLe (&Out, 56, 1, 4);                   // one block of the whole length
  PutLe (&Out, 60, Length, 4);
  volume_test::Reseal (&Out, 0);
  size_t At = VOLUME_HEADER_BYTES;
  for (const BYTES &File : Files) {
    At = (At + 7) & ~size_t (7);
    std::copy (File.begin (), File.end (), Out.begin () + static_cast<std::ptrdiff_t>(At));
    At += File.size ();
  }
  return Out;
}

/** The file nodes of the tree named FileName. **/
std::vector<flash::TREE_NODE>
FilesNamed (
  const flash::FFS_TREE  &Tree,
  const BYTES            &FileName
  )
{
  std::vector<flash::TREE_NODE> Found;
  for (const flash::TREE_NODE &Node : Tree.Nodes) {
    if (Node.Kind == flash::NODE_KIND::File && std::memcmp (Node.Name.Bytes.data (), FileName.data (), 16) == 0) {
      Found.push_back (Node);
    }
  }
  return Found;
}

/** A raw file that ends the used space of a volume at FreeStart (from the first file at 48h). **/
BYTES
FillerTo (
  size_t  FreeStart
  )
{
  return FfsFile (Name (0xF1), TYPE_RAW, 0, BYTES (FreeStart - VOLUME_HEADER_BYTES - FFS_HEADER_BYTES, 0x3C));
}

TEST (VolumeFormat, AlignmentCodesAreTheFfsDataAlignments)
{
  // Attribute bits 5:3 give the code, bit 1 selects the upper table.
  const uint32_t Low[8]  = { 1, 16, 128, 512, 1024, 4096, 32768, 65536 };
  const uint32_t High[8] = { 128u << 10, 256u << 10, 512u << 10, 1u << 20, 2u << 20, 4u << 20, 8u << 20, 16u << 20 };
  for (uint8_t Code = 0; Code < 8; Code++) {
    SCOPED_TRACE (Code);
    EXPECT_EQ (flash::FfsDataAlignment (static_cast<uint8_t>(Code << 3)), Low[Code]);
    EXPECT_EQ (flash::FfsDataAlignment (static_cast<uint8_t>((Code << 3) | 0x02)), High[Code]);
    // The other attribute bits do not change it.
    EXPECT_EQ (flash::FfsDataAlignment (static_cast<uint8_t>((Code << 3) | 0x40 | 0x04 | 0x01)), Low[Code]);
  }
}

TEST (VolumeFormat, AnAlignedFileHasItsDataAlignedNotItsHeader)
{
  struct CASE {
    uint8_t   Attributes;
    size_t    Alignment;
    size_t    FreeStart;
    size_t    FileOffset;     // written out: the data at the first boundary after room for a pad file
  } Cases[] = {
    // Free space on a 128-byte boundary: a header there would put the data
    // 24 bytes past it; a 68h-byte pad file moves the header to E8h and the data to 100h.
    { 0x10, 128, 0x80, 0xE8 },
    // The data lands on 128 without a pad file when the header ends on it.
    { 0x10, 128, 0x68, 0x68 },
    // Code 1, 16 bytes: the header at 98h puts the data at B0h (80h + 18h is 8 past a boundary).
    { 0x08, 16, 0x80, 0x98 },
    { 0x08, 16, 0x88, 0x88 },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.FreeStart);
    SCOPED_TRACE (Case.Alignment);
    BYTES Image = Volume (0x1000, { FillerTo (Case.FreeStart) });
    BYTES File  = Peim (0x42, Case.Attributes);
    flash::ADD_OPTIONS Options;
    Options.Volume = "#0";
    flash::ADD_RESULT Result;
    std::string       Error;
    ASSERT_TRUE (flash::AddFfsFile (Image, File, Options, &Result, &Error)) << Error;
    EXPECT_EQ (Result.Offset, Case.FileOffset);
    EXPECT_EQ ((Result.Offset + FFS_HEADER_BYTES) % Case.Alignment, 0u);
    EXPECT_TRUE (std::equal (File.begin () + 24, File.end (), Result.Image.begin () + static_cast<std::ptrdiff_t>(Result.Offset + 24)));
    if (Case.FileOffset != Case.FreeStart) {
      // A pad file fills the gap: its header at the free space, its size the gap.
      EXPECT_EQ (Result.Image[Case.FreeStart + 18], TYPE_PAD);
      EXPECT_EQ (Le (Result.Image, Case.FreeStart + 20, 3), Case.FileOffset - Case.FreeStart);
    }
    std::vector<flash::TREE_NODE> Found = FilesNamed (flash::ParseFfsTree (Result.Image), Name (0x42));
    ASSERT_EQ (Found.size (), 1u);
    EXPECT_EQ (Found[0].Offset, Case.FileOffset);
    EXPECT_EQ (Found[0].Alignment, Case.Alignment);
  }
}

TEST (VolumeFormat, TheTreeChecksTheDataChecksumOfEveryDataByte)
{
  BYTES Data = Sections ({ Section (SECTION_RAW, BYTES{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }) });
  BYTES Good = FfsFile (Name (0x51), TYPE_FREEFORM, ATTRIB_CHECKSUM, Data);
  struct CASE {
    const char   *What;
    size_t       Byte;            // of the file to change (0: none)
    bool         DataChecksumOk;
  } Cases[] = {
    { "sound",                 0,                  true },
    { "first data byte",       24,                 false },
    { "last data byte",        Good.size () - 1,   false },
    { "the checksum itself",   17,                 false },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    BYTES File = Good;
    if (Case.Byte != 0) {
      File[Case.Byte] ^= 0x01;   // the header sum leaves out the file checksum: the header stays sound
    }
    std::vector<flash::TREE_NODE> Found = FilesNamed (flash::ParseFfsTree (Volume (0x400, { File })), Name (0x51));
    ASSERT_EQ (Found.size (), 1u);
    EXPECT_TRUE (Found[0].HeaderChecksumOk);
    EXPECT_EQ (Found[0].DataChecksumOk, Case.DataChecksumOk);
  }

  // Without the checksum attribute the file checksum is AAh, and nothing else.
  BYTES Plain = FfsFile (Name (0x52), TYPE_FREEFORM, 0, Data);
  EXPECT_TRUE (FilesNamed (flash::ParseFfsTree (Volume (0x400, { Plain })), Name (0x52))[0].DataChecksumOk);
  Plain[17] = 0xAB;
  EXPECT_FALSE (FilesNamed (flash::ParseFfsTree (Volume (0x400, { Plain })), Name (0x52))[0].DataChecksumOk);
}

TEST (VolumeFormat, ASectionOfExactlyFFFFFFhBytesTakesTheExtendedSize)
{
  // 24-bit size FFFFFFh means "see the 32-bit size after the type".
  BYTES Extended = { 0xFF, 0xFF, 0xFF, SECTION_RAW, 0xFF, 0xFF, 0xFF, 0x00 };
  uint64_t Size = 0;
  size_t   Header = 0;
  ASSERT_TRUE (flash::SectionSizes (Extended.data (), Extended.size (), &Size, &Header));
  EXPECT_EQ (Size, 0xFFFFFFu);
  EXPECT_EQ (Header, 8u);
  BYTES Short = { 0xFE, 0xFF, 0xFF, SECTION_RAW };
  ASSERT_TRUE (flash::SectionSizes (Short.data (), Short.size (), &Size, &Header));
  EXPECT_EQ (Size, 0xFFFFFEu);
  EXPECT_EQ (Header, 4u);
  EXPECT_FALSE (flash::SectionSizes (Extended.data (), 4, &Size, &Header));   // the 32-bit size cut off

  // A section built with a 4-byte header that would be exactly FFFFFFh
  // bytes cannot say so in 24 bits: it takes the 8-byte header.
  BYTES Built = flash::MakeSection (SECTION_RAW, BYTES (0xFFFFFF - 4, 0));
  ASSERT_GE (Built.size (), 8u);
  EXPECT_EQ (Le (Built, 0, 3), 0xFFFFFFu);
  EXPECT_EQ (Built[3], SECTION_RAW);
  EXPECT_EQ (Le (Built, 4, 4), 0xFFFFFFu - 4 + 8);
  EXPECT_EQ (Built.size (), 0xFFFFFFu - 4 + 8);
  Built = flash::MakeSection (SECTION_RAW, BYTES (0xFFFFFF - 5, 0));
  EXPECT_EQ (Le (Built, 0, 3), 0xFFFFFEu);
  EXPECT_EQ (Built.size (), 0xFFFFFEu);
}

/** An apriori file (freeform) with the given sections. **/
BYTES
AprioriFile (
  const std::vector<BYTES>  &List
  )
{
  return FfsFile (BYTES (APRIORI, APRIORI + 16), TYPE_FREEFORM, 0, Sections (List));
}

TEST (VolumeFormat, AprioriListGrowsInItsFirstRawSectionOnly)
{
  BYTES First  = Name (0x61);
  BYTES Second = Name (0x62);
  BYTES Image  = Volume (0x1000, { Peim (0x61), AprioriFile ({ Section (SECTION_RAW, First),
                                                               Section (SECTION_RAW, Second) }) });
  flash::ADD_OPTIONS Options;
  Options.Volume  = "#0";
  Options.Apriori = true;
  flash::ADD_RESULT Result;
  std::string       Error;
  ASSERT_TRUE (flash::AddFfsFile (Image, Peim (0x63), Options, &Result, &Error)) << Error;
  std::vector<flash::TREE_NODE> Found = FilesNamed (flash::ParseFfsTree (Result.Image), BYTES (APRIORI, APRIORI + 16));
  ASSERT_EQ (Found.size (), 1u);
  EXPECT_TRUE (Found[0].HeaderChecksumOk && Found[0].DataChecksumOk);
  // Header, then the first raw section: 4 + two GUIDs; then the second as it was.
  BYTES Expected = Sections ({ Section (SECTION_RAW, [&] { BYTES L = First; BYTES N = Name (0x63);
                                                           L.insert (L.end (), N.begin (), N.end ()); return L; } ()),
                               Section (SECTION_RAW, Second) });
  ASSERT_EQ (Found[0].Size, FFS_HEADER_BYTES + Expected.size ());
  EXPECT_TRUE (std::equal (Expected.begin (), Expected.end (),
                           Result.Image.begin () + static_cast<std::ptrdiff_t>(Found[0].Offset + FFS_HEADER_BYTES)));
}

TEST (VolumeFormat, ADamagedAprioriFileIsRefusedAndNotRewritten)
{
  struct CASE {
    const char   *What;
    BYTES        Data;            // the apriori file's data
    const char   *Message;
  } Cases[] = {
    { "a list of 20 bytes", Sections ({ Section (SECTION_RAW, BYTES (20, 0x11)) }), "not a whole number of GUIDs" },
    { "a section past the file", [] { BYTES S = Section (SECTION_RAW, BYTES (16, 0x11)); PutLe (&S, 0, 0x40, 3);
                                      return S; } (), "damaged" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    BYTES Image = Volume (0x1000, { Peim (0x71), FfsFile (BYTES (APRIORI, APRIORI + 16), TYPE_FREEFORM, 0, Case.Data) });
    flash::ADD_OPTIONS Options;
    Options.Volume  = "#0";
    Options.Apriori = true;
    flash::ADD_RESULT Result;
    std::string       Error;
    EXPECT_FALSE (flash::AddFfsFile (Image, Peim (0x72), Options, &Result, &Error));
    EXPECT_NE (Error.find (Case.Message), std::string::npos) << Error;
    EXPECT_NE (Error.find ("apriori"), std::string::npos) << Error;
  }
}

TEST (VolumeFormat, ANewAprioriFileIsCountedInTheRoomANewFileNeeds)
{
  // The PEIM is 24 + 4 + 20h = 3Ch bytes; a new apriori file after it, on
  // the next 8-byte boundary, is 24 + 4 + 16 = 2Ch bytes. Free space from
  // 80h: the file ends at BCh, the apriori file starts at C0h and ends at ECh.
  const size_t FreeStart = 0x80;
  const size_t Need      = 0x40 + 0x2C;
  struct CASE {
    size_t  VolumeLength;
    bool    Fits;
  } Cases[] = {
    { FreeStart + Need, true },
    { FreeStart + Need - 4, false },    // room for the file, not for both
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.VolumeLength);
    // The tight volume first, then one with room: a chosen volume must be
    // the second when the first has no room for both files.
    BYTES Image = Volume (Case.VolumeLength, { FillerTo (FreeStart) });
    Image.resize (0x1000, 0xFF);
    BYTES Roomy = Volume (0x1000, {});
    Image.insert (Image.end (), Roomy.begin (), Roomy.end ());

    flash::ADD_OPTIONS Options;
    Options.Apriori = true;
    flash::ADD_RESULT Result;
    std::string       Error;
    Options.Volume = "#0";
    EXPECT_EQ (flash::AddFfsFile (Image, Peim (0x81), Options, &Result, &Error), Case.Fits) << Error;
    if (!Case.Fits) {
      EXPECT_NE (Error.find ("and a new PEI apriori file) does not fit"), std::string::npos) << Error;
    }
    Options.Volume = "";
    ASSERT_TRUE (flash::AddFfsFile (Image, Peim (0x81), Options, &Result, &Error)) << Error;
    EXPECT_EQ (Result.Target.substr (0, 2), Case.Fits ? "#0" : "#1") << Result.Target;
    // Without the apriori entry the file alone fits the first either way.
    Options.Apriori = false;
    ASSERT_TRUE (flash::AddFfsFile (Image, Peim (0x81), Options, &Result, &Error)) << Error;
    EXPECT_EQ (Result.Target.substr (0, 2), "#0") << Result.Target;
  }
}

} // namespace
