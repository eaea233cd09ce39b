/** @file
  A small PE32 image written out from the PE layout for the tests, and the
  tests' own loader step that applies its base relocations (not the
  library's), so rebasing is checked from outside.
**/
#ifndef FORMATS_PE_IMAGE_TEST_PE_TEST_IMAGE_H_
#define FORMATS_PE_IMAGE_TEST_PE_TEST_IMAGE_H_

#include <Formats/FirmwareVolume/Test/VolumeTestBytes.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pe_test {

using BYTES = volume_test::BYTES;

using volume_test::Le;
using volume_test::PutLe;

//
// A PE32 image written out from the PE layout: DOS header (e_lfanew 40h),
// "PE\0\0", the COFF header (i386, 2 sections, 224-byte optional header),
// the PE32 optional header (ImageBase at +28, the base relocation
// directory at +136), two section headers, .text at 200h and .reloc at
// 300h, file offsets equal to their RVAs.
//
inline constexpr uint32_t PE_IMAGE_BASE   = 0xFFF00000;
inline constexpr size_t   PE_OPTIONAL     = 0x58;
inline constexpr size_t   PE_TEXT         = 0x200;
inline constexpr size_t   PE_RELOC        = 0x300;
inline constexpr size_t   PE_SIZE         = 0x340;
inline constexpr size_t   PE_FIXUPS[]     = { 0x10, 0x24, 0xFC };

inline BYTES
TestPe32 ()
{
  BYTES Pe (PE_SIZE, 0);
  Pe[0] = 'M';
  Pe[1] = 'Z';
  PutLe (&Pe, 0x3C, 0x40, 4);
  PutLe (&Pe, 0x40, 0x00004550, 4);
  PutLe (&Pe, 0x44, 0x014C, 2);                   // Machine i386
  PutLe (&Pe, 0x46, 2, 2);                        // NumberOfSections
  PutLe (&Pe, 0x54, 224, 2);                      // SizeOfOptionalHeader
  PutLe (&Pe, 0x56, 0x0102, 2);                   // executable, 32-bit
  PutLe (&Pe, PE_OPTIONAL, 0x010B, 2);
  PutLe (&Pe, PE_OPTIONAL + 16, PE_TEXT, 4);      // AddressOfEntryPoint
  PutLe (&Pe, PE_OPTIONAL + 28, PE_IMAGE_BASE, 4);
  PutLe (&Pe, PE_OPTIONAL + 32, 0x40, 4);         // SectionAlignment
  PutLe (&Pe, PE_OPTIONAL + 36, 0x40, 4);         // FileAlignment
  PutLe (&Pe, PE_OPTIONAL + 56, PE_SIZE, 4);      // SizeOfImage
  PutLe (&Pe, PE_OPTIONAL + 60, PE_TEXT, 4);      // SizeOfHeaders
  PutLe (&Pe, PE_OPTIONAL + 92, 16, 4);           // NumberOfRvaAndSizes
  PutLe (&Pe, PE_OPTIONAL + 96 + 8 * 5, PE_RELOC, 4);
  PutLe (&Pe, PE_OPTIONAL + 96 + 8 * 5 + 4, 16, 4);
  const size_t Sections = PE_OPTIONAL + 224;
  const char   *Names[] = { ".text", ".reloc" };
  const size_t Rvas[]   = { PE_TEXT, PE_RELOC };
  const size_t Sizes[]  = { 0x100, 0x40 };
  for (size_t Index = 0; Index < 2; Index++) {
    const size_t Header = Sections + 40 * Index;
    std::memcpy (Pe.data () + Header, Names[Index], std::strlen (Names[Index]));
    PutLe (&Pe, Header + 8, Sizes[Index], 4);
    PutLe (&Pe, Header + 12, Rvas[Index], 4);
    PutLe (&Pe, Header + 16, Sizes[Index], 4);
    PutLe (&Pe, Header + 20, Rvas[Index], 4);
  }
  // Absolute addresses in .text, and one block for its page: three HIGHLOW entries and an ABSOLUTE pad.
  for (size_t Fixup : PE_FIXUPS) {
    PutLe (&Pe, PE_TEXT + Fixup, PE_IMAGE_BASE + PE_TEXT + Fixup * 3, 4);
  }
  Pe[PE_TEXT + 0x40] = 0x90;
  PutLe (&Pe, PE_RELOC, 0, 4);
  PutLe (&Pe, PE_RELOC + 4, 16, 4);
  for (size_t Index = 0; Index < 3; Index++) {
    PutLe (&Pe, PE_RELOC + 8 + 2 * Index, (3u << 12) | (PE_TEXT + PE_FIXUPS[Index]), 2);
  }
  return Pe;
}

/** The test's own loader step: every HIGHLOW entry of the relocation directory gets Delta added. **/
inline BYTES
Relocated (
  BYTES     Pe,
  uint32_t  NewBase
  )
{
  const uint32_t Delta = NewBase - static_cast<uint32_t>(Le (Pe, PE_OPTIONAL + 28, 4));
  const size_t   Dir   = static_cast<size_t>(Le (Pe, PE_OPTIONAL + 96 + 40, 4));
  const size_t   Size  = static_cast<size_t>(Le (Pe, PE_OPTIONAL + 96 + 44, 4));
  for (size_t Block = Dir; Block < Dir + Size;) {
    const size_t Page = static_cast<size_t>(Le (Pe, Block, 4));
    const size_t Len  = static_cast<size_t>(Le (Pe, Block + 4, 4));
    for (size_t Entry = Block + 8; Entry < Block + Len; Entry += 2) {
      const uint16_t Word = static_cast<uint16_t>(Le (Pe, Entry, 2));
      if ((Word >> 12) == 3) {
        const size_t At = Page + (Word & 0xFFF);
        PutLe (&Pe, At, static_cast<uint32_t>(Le (Pe, At, 4) + Delta), 4);
      }
    }
    Block += Len;
  }
  PutLe (&Pe, PE_OPTIONAL + 28, NewBase, 4);
  return Pe;
}

} // namespace pe_test

#endif // FORMATS_PE_IMAGE_TEST_PE_TEST_IMAGE_H_
