/** @file
  ELF to PE32 conversion and FFS file building, held to the numbers of the
  PE/COFF format (headers, section flags, base relocation blocks) and of
  the PI firmware file format (file header, checksums, section headers,
  dependency expression opcodes), written out here.
**/
#include <Formats/PeImage/PeImage.h>
#include "ElfTestImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace elftest;

bool
Convert (
  const Bytes                 &Elf,
  Bytes                       *Pe,
  std::string                 *Error,
  peimage::PE_SUBSYSTEM       Subsystem = peimage::PE_SUBSYSTEM::EfiBootServiceDriver
  )
{
  peimage::PE_OPTIONS Options;
  Options.Subsystem = Subsystem;
  peimage::PE_REPORT Report;
  return peimage::ElfToPe32 (Elf, Options, Pe, &Report, Error);
}

TEST (ElfToPe32, WritesThePeHeadersSectionsAndBaseRelocations)
{
  Bytes       Pe;
  std::string Error;
  ASSERT_TRUE (Convert (MakeElf (SmallImage (), 0x1200), &Pe, &Error)) << Error;

  // DOS header "MZ", e_lfanew at 3Ch, then "PE\0\0".
  ASSERT_GE (Pe.size (), 0x200u);
  EXPECT_EQ (Pe[0], 'M');
  EXPECT_EQ (Pe[1], 'Z');
  uint32_t PeAt = Read32 (Pe, 0x3C);
  EXPECT_EQ (std::memcmp (&Pe[PeAt], "PE\0\0", 4), 0);

  // COFF header: i386 (14Ch), .text .data .reloc, a 224-byte PE32 optional
  // header, executable (bit 1) and relocations kept (bit 0 clear).
  uint32_t Coff = PeAt + 4;
  EXPECT_EQ (Read16 (Pe, Coff), 0x014C);
  EXPECT_EQ (Read16 (Pe, Coff + 2), 3);
  EXPECT_EQ (Read16 (Pe, Coff + 16), 224);
  EXPECT_EQ (Read16 (Pe, Coff + 18) & 0x0003, 0x0002);

  uint32_t Opt = Coff + 20;
  EXPECT_EQ (Read16 (Pe, Opt), 0x010B);              // PE32
  EXPECT_EQ (Read32 (Pe, Opt + 16), 0x200u);         // entry RVA: 1200h - image base 1000h
  EXPECT_EQ (Read32 (Pe, Opt + 28), 0x1000u);        // image base
  EXPECT_EQ (Read32 (Pe, Opt + 32), 0x40u);          // section alignment
  EXPECT_EQ (Read32 (Pe, Opt + 36), 0x40u);          // file alignment
  EXPECT_EQ (Read32 (Pe, Opt + 56), 0x2C0u);         // size of image: .reloc at 280h, 40h of it
  EXPECT_EQ (Read32 (Pe, Opt + 60), 0x200u);         // size of headers
  EXPECT_EQ (Read16 (Pe, Opt + 68), 11);             // EFI boot service driver
  EXPECT_EQ (Read32 (Pe, Opt + 92), 16u);            // data directories
  EXPECT_EQ (Read32 (Pe, Opt + 96 + 5 * 8), 0x280u); // base relocation directory
  EXPECT_EQ (Read32 (Pe, Opt + 96 + 5 * 8 + 4), 12u);
  EXPECT_EQ (Pe.size (), 0x2C0u);

  // Section table: name, virtual size, RVA, raw size, raw offset, ...,
  // characteristics at +36. Raw data at its RVA; .data's raw size covers .bss.
  struct EXPECTED {
    const char    *Name;
    uint32_t      VirtualSize, Rva, RawSize, Characteristics;
  } Rows[] = {
    { ".text", 0x10, 0x200, 0x40, 0x60000020 },
    { ".data", 0x28, 0x240, 0x40, 0xC0000040 },
    { ".reloc", 12, 0x280, 0x40, 0x42000040 },
  };
  uint32_t Table = Opt + 224;
  for (size_t Index = 0; Index < 3; Index++) {
    uint32_t At = Table + 40 * (uint32_t)Index;
    SCOPED_TRACE (Rows[Index].Name);
    EXPECT_EQ (std::string ((const char *)&Pe[At], strnlen ((const char *)&Pe[At], 8)), Rows[Index].Name);
    EXPECT_EQ (Read32 (Pe, At + 8), Rows[Index].VirtualSize);
    EXPECT_EQ (Read32 (Pe, At + 12), Rows[Index].Rva);
    EXPECT_EQ (Read32 (Pe, At + 16), Rows[Index].RawSize);
    EXPECT_EQ (Read32 (Pe, At + 20), Rows[Index].Rva);
    EXPECT_EQ (Read32 (Pe, At + 36), Rows[Index].Characteristics);
  }

  // Contents at their RVAs, bss zero.
  EXPECT_EQ (Pe[0x200], 0x90);
  EXPECT_EQ (Read32 (Pe, 0x240), 0x1244u);
  EXPECT_EQ (Read32 (Pe, 0x244), 0xDDCCBBAAu);
  for (uint32_t At = 0x248; At < 0x268; At++) {
    EXPECT_EQ (Pe[At], 0) << At;
  }

  // One block for page 0: 8-byte header, HIGHLOW (type 3) at 204h and 240h;
  // the PC-relative relocation at 208h needs none.
  EXPECT_EQ (Read32 (Pe, 0x280), 0u);
  EXPECT_EQ (Read32 (Pe, 0x284), 12u);
  EXPECT_EQ (Read16 (Pe, 0x288), 0x3204);
  EXPECT_EQ (Read16 (Pe, 0x28A), 0x3240);
}

TEST (ElfToPe32, PadsARelocationBlockToFourBytesAndSplitsItByPage)
{
  std::vector<SECTION> Sections = SmallImage ();
  Sections[0].Data.resize (0x1000, 0x90);                        // .text 1200h-21FFh
  Sections[1].Address = 0x2200;
  Sections[2].Address = 0x2208;
  Sections[3].Data = Rel ({ { 0x1204, 1 }, { 0x1300, 1 }, { 0x1FFC, 1 }, { 0x2010, 1 } });
  Sections[4].Data = Rel ({ { 0x2200, 1 } });
  Bytes       Pe;
  std::string Error;
  ASSERT_TRUE (Convert (MakeElf (Sections, 0x1200), &Pe, &Error, peimage::PE_SUBSYSTEM::EfiApplication)) << Error;

  uint32_t Opt = Read32 (Pe, 0x3C) + 24;
  EXPECT_EQ (Read16 (Pe, Opt + 68), 10);                         // EFI application
  uint32_t Reloc = Read32 (Pe, Opt + 96 + 40);
  ASSERT_EQ (Read32 (Pe, Opt + 96 + 44), 16u + 12u);
  // Page 0: 204h, 300h, FFCh and a type-0 pad entry, 16 bytes.
  EXPECT_EQ (Read32 (Pe, Reloc), 0x0000u);
  EXPECT_EQ (Read32 (Pe, Reloc + 4), 16u);
  EXPECT_EQ (Read16 (Pe, Reloc + 8), 0x3204);
  EXPECT_EQ (Read16 (Pe, Reloc + 10), 0x3300);
  EXPECT_EQ (Read16 (Pe, Reloc + 12), 0x3FFC);
  EXPECT_EQ (Read16 (Pe, Reloc + 14), 0x0000);
  // Page 1000h: 1010h and 1200h.
  EXPECT_EQ (Read32 (Pe, Reloc + 16), 0x1000u);
  EXPECT_EQ (Read32 (Pe, Reloc + 20), 12u);
  EXPECT_EQ (Read16 (Pe, Reloc + 24), 0x3010);
  EXPECT_EQ (Read16 (Pe, Reloc + 26), 0x3200);
}

TEST (ElfToPe32, RefusesWhatAPeImageCannotCarry)
{
  struct CASE {
    const char    *What;
    void          (*Change)(std::vector<SECTION> &);
    const char    *Message;
  } Cases[] = {
    { "unaligned section", [] (std::vector<SECTION> &S) { S[1].Address = 0x1250; S[2].Address = 0x1258; },
      "not 40h-aligned" },
    { "GOT relocation", [] (std::vector<SECTION> &S) { S[3].Data = Rel ({ { 0x1204, 3 } }); },
      "relocation type 3" },
    { "no relocations", [] (std::vector<SECTION> &S) { S.resize (3); }, "--emit-relocs" },
    { "relocation in bss", [] (std::vector<SECTION> &S) { S[4].Data = Rel ({ { 0x1250, 1 } }); }, "outside the data" },
    { "relocations of a section the file lacks", [] (std::vector<SECTION> &S) { S[4].Info = 7; },
      "relocation section .rel.data applies to section 7, which the file does not have (7 sections)" },
    { "no room for headers", [] (std::vector<SECTION> &S) {
        for (SECTION &Section : S) {
          Section.Address = Section.Address != 0 ? Section.Address - 0x200 + 0x40 : 0;
        }
        S[3].Data = Rel ({ { 0x1044, 1 } });
        S[4].Data = Rel ({ { 0x1080, 1 } });
      }, "PE headers need" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    std::vector<SECTION> Sections = SmallImage ();
    Case.Change (Sections);
    Bytes       Pe;
    std::string Error;
    uint32_t    Entry = Sections[0].Address;
    EXPECT_FALSE (Convert (MakeElf (Sections, Entry), &Pe, &Error));
    EXPECT_NE (Error.find (Case.Message), std::string::npos) << Error;
  }

  Bytes       Pe;
  std::string Error;
  EXPECT_FALSE (Convert (Bytes{ 'M', 'Z', 0, 0 }, &Pe, &Error));
  Bytes Elf = MakeElf (SmallImage (), 0x1200);
  Write16 (Elf, 18, 62);                // x86-64
  EXPECT_FALSE (Convert (Elf, &Pe, &Error));
  Elf = MakeElf (SmallImage (), 0x1200);
  Elf.resize (Elf.size () - 1);         // section table cut short
  EXPECT_FALSE (Convert (Elf, &Pe, &Error));
  EXPECT_FALSE (Convert (MakeElf (SmallImage (), 0x1240), &Pe, &Error));   // entry in data
}

TEST (CheckPe32Image, TakesAnI386Pe32ImageAndNamesWhatElseItIsGiven)
{
  Bytes       Pe;
  std::string Error;
  ASSERT_TRUE (Convert (MakeElf (SmallImage (), 0x1200), &Pe, &Error)) << Error;
  EXPECT_TRUE (peimage::CheckPe32Image (Pe, &Error)) << Error;

  // The fields, from the PE/COFF layout: e_lfanew at 3Ch, then "PE\0\0",
  // the machine at +4 and the optional header magic at +24.
  const uint32_t PeAt = Read32 (Pe, 0x3C);
  struct CASE {
    const char  *What;
    Bytes       Image;
    const char  *Message;
  } Cases[] = {
    { "an ELF file", MakeElf (SmallImage (), 0x1200), "an ELF file, not a PE32 image" },
    { "text", Bytes{ 'n', 'a', 'm', 'e', ' ', '=', ' ', '1', '\n' }, "no MZ header" },
    { "an MZ header alone", Bytes (Pe.begin (), Pe.begin () + 0x40), "lies outside" },
    { "no PE signature", [&] { Bytes B = Pe; B[PeAt + 1] = 'X'; return B; } (), "no PE signature" },
    { "PE32+", [&] { Bytes B = Pe; Write16 (B, PeAt + 24, 0x20B); return B; } (), "a PE32+ (64-bit) image" },
    { "x86-64 machine", [&] { Bytes B = Pe; Write16 (B, PeAt + 4, 0x8664); return B; } (), "not for i386 (14Ch)" },
    { "e_lfanew past the end", [&] { Bytes B = Pe; Write32 (B, 0x3C, 0xFFFFFFF0u); return B; } (), "lies outside" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    Error.clear ();
    EXPECT_FALSE (peimage::CheckPe32Image (Case.Image, &Error));
    EXPECT_NE (Error.find (Case.Message), std::string::npos) << Error;
  }
}

TEST (ParseGuid, StoresTheFirstThreeFieldsLittleEndian)
{
  peimage::GUID_BYTES Guid;
  ASSERT_TRUE (peimage::ParseGuid ("2AB86EF5-ECB5-4134-B556-3854CA1FE1B4", &Guid));
  const uint8_t Expected[16] = { 0xF5, 0x6E, 0xB8, 0x2A, 0xB5, 0xEC, 0x34, 0x41,
                                 0xB5, 0x56, 0x38, 0x54, 0xCA, 0x1F, 0xE1, 0xB4 };
  EXPECT_EQ (std::memcmp (Guid.data (), Expected, 16), 0);
  EXPECT_FALSE (peimage::ParseGuid ("2AB86EF5ECB5-4134-B556-3854CA1FE1B4-", &Guid));
  EXPECT_FALSE (peimage::ParseGuid ("2AB86EF5-ECB5-4134-B556-3854CA1FE1BG", &Guid));
}

TEST (BuildFfsFile, WritesAPeimFileWithDepexAlignedImageAndName)
{
  Bytes Image (0x123);
  for (size_t Index = 0; Index < Image.size (); Index++) {
    Image[Index] = (uint8_t)Index;
  }
  peimage::FFS_OPTIONS Options;
  ASSERT_TRUE (peimage::ParseGuid ("520A70E3-92D2-4A8D-A415-8F58903081DA", &Options.Name));
  peimage::GUID_BYTES Ppi;
  ASSERT_TRUE (peimage::ParseGuid ("2AB86EF5-ECB5-4134-B556-3854CA1FE1B4", &Ppi));
  Options.DepexPush = { Ppi };
  Options.UiName    = "PlatformInfo";
  Bytes       File;
  std::string Error;
  ASSERT_TRUE (peimage::BuildFfsFile (Image, Options, &File, &Error)) << Error;

  // File header: name, header and file checksums, type PEIM (06h), data
  // alignment 2 in bits 5:3 (128 bytes: the image's 40h fits), 24-bit size,
  // state "data valid" as written in a volume erased to ones (F8h).
  ASSERT_GE (File.size (), 24u);
  EXPECT_EQ (std::memcmp (File.data (), Options.Name.data (), 16), 0);
  EXPECT_EQ (File[18], 0x06);
  EXPECT_EQ (File[19], 0x10);
  EXPECT_EQ ((uint32_t)(File[20] | (File[21] << 8) | (File[22] << 16)), File.size ());
  EXPECT_EQ (File[17], 0xAA);           // no file checksum asked for
  EXPECT_EQ (File[23], 0xF8);
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < 24; Index++) {
    Sum = (uint8_t)(Sum + ((Index == 17 || Index == 23) ? 0 : File[Index]));
  }
  EXPECT_EQ (Sum, 0);

  // Sections from the first byte after the header, each on a 4-byte boundary.
  std::vector<std::pair<uint8_t, size_t>> Found;      // type, content offset from the data start
  size_t At = 24;
  while (At + 4 <= File.size ()) {
    uint32_t Size = File[At] | (File[At + 1] << 8) | (File[At + 2] << 16);
    ASSERT_GE (Size, 4u);
    ASSERT_LE (At + Size, File.size ());
    Found.push_back ({ File[At + 3], At + 4 - 24 });
    if (File[At + 3] == 0x1B) {
      // PUSH (02h) the PPI's GUID, END (08h).
      ASSERT_EQ (Size, 4u + 18u);
      EXPECT_EQ (File[At + 4], 0x02);
      EXPECT_EQ (std::memcmp (&File[At + 5], Ppi.data (), 16), 0);
      EXPECT_EQ (File[At + 21], 0x08);
    }
    if (File[At + 3] == 0x10) {
      ASSERT_EQ (Size, 4u + Image.size ());
      EXPECT_TRUE (std::equal (Image.begin (), Image.end (), File.begin () + At + 4));
    }
    if (File[At + 3] == 0x15) {
      const char Name[] = "PlatformInfo";
      ASSERT_EQ (Size, 4u + 2 * sizeof (Name));
      for (size_t Index = 0; Index < sizeof (Name); Index++) {
        EXPECT_EQ (File[At + 4 + 2 * Index], (uint8_t)Name[Index]);
        EXPECT_EQ (File[At + 5 + 2 * Index], 0);
      }
    }
    At = (At + Size + 3) & ~(size_t)3;
  }
  EXPECT_EQ (At, (File.size () + 3) & ~(size_t)3);

  std::vector<uint8_t> Types;
  for (const auto &Entry : Found) {
    Types.push_back (Entry.first);
    if (Entry.first == 0x10) {
      EXPECT_EQ (Entry.second % 0x40, 0u) << "the PE32 image must start on its 40h alignment";
    }
  }
  // Depex, a raw pad section, the image, the name.
  EXPECT_EQ (Types, (std::vector<uint8_t>{ 0x1B, 0x19, 0x10, 0x15 }));
}

TEST (BuildFfsFile, AndsSeveralDepexGuidsAndLeavesOutWhatIsNotAsked)
{
  peimage::FFS_OPTIONS Options;
  peimage::GUID_BYTES  A{}, B{};
  A[0] = 0x11;
  B[0] = 0x22;
  Options.DepexPush = { A, B };
  Bytes       File;
  std::string Error;
  ASSERT_TRUE (peimage::BuildFfsFile (Bytes (8, 0xCC), Options, &File, &Error)) << Error;
  // PUSH A, PUSH B, AND (03h), END.
  ASSERT_EQ (File[24 + 3], 0x1B);
  ASSERT_EQ (File[24], 4 + 36);
  EXPECT_EQ (File[28], 0x02);
  EXPECT_EQ (File[29], 0x11);
  EXPECT_EQ (File[45], 0x02);
  EXPECT_EQ (File[46], 0x22);
  EXPECT_EQ (File[62], 0x03);
  EXPECT_EQ (File[63], 0x08);

  Options.DepexPush.clear ();
  ASSERT_TRUE (peimage::BuildFfsFile (Bytes (8, 0xCC), Options, &File, &Error)) << Error;
  // No depex, no name: a pad section, then the image at data offset 40h.
  EXPECT_EQ (File[24 + 3], 0x19);
  EXPECT_EQ (File[24 + 0x3C + 3], 0x10);
  EXPECT_EQ (File.size (), 24u + 0x40 + 8);

  Options.ImageAlignment = 48;
  EXPECT_FALSE (peimage::BuildFfsFile (Bytes (8, 0xCC), Options, &File, &Error));
  Options.ImageAlignment = 0x40;
  Options.UiName         = "Pl\xC3\xA4tform";
  EXPECT_FALSE (peimage::BuildFfsFile (Bytes (8, 0xCC), Options, &File, &Error));
}

TEST (BuildFfsFile, FreeFormDataIsTheFirstRawSectionWithNoPadBeforeIt)
{
  // What elf-to-peim ffs --type freeform asks for: a reader that takes the
  // first raw section of the file (the OVMF boot's FRU writer) must get the
  // data, so no raw pad section may come before it.
  peimage::FFS_OPTIONS Options;
  Options.Type             = 0x02;
  Options.ImageSectionType = 0x19;
  Options.ImageAlignment   = 4;
  Options.UiName           = "PlatformInfoFru";
  Bytes Data (104);
  for (size_t Index = 0; Index < Data.size (); Index++) {
    Data[Index] = (uint8_t)(0xA0 ^ Index);
  }
  Bytes       File;
  std::string Error;
  ASSERT_TRUE (peimage::BuildFfsFile (Data, Options, &File, &Error)) << Error;
  EXPECT_EQ (File[18], 0x02);
  EXPECT_EQ (File[24 + 3], 0x19);
  EXPECT_EQ ((uint32_t)(File[24] | (File[25] << 8) | (File[26] << 16)), 4u + Data.size ());
  EXPECT_TRUE (std::equal (Data.begin (), Data.end (), File.begin () + 28));
  EXPECT_EQ (File[28 + Data.size () + 3], 0x15) << "the name follows the data";
}

} // namespace
