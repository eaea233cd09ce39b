/** @file
  A linked ELF32 i386 executable written byte by byte from the ELF layout,
  for the tests of the ELF to PE32 conversion and of elf-to-peim.
**/
#ifndef FORMATS_PE_IMAGE_TEST_ELF_TEST_IMAGE_H_
#define FORMATS_PE_IMAGE_TEST_ELF_TEST_IMAGE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace elftest {

using Bytes = std::vector<uint8_t>;

inline uint32_t
Read32 (
  const Bytes  &Data,
  size_t       Offset
  )
{
  return Data[Offset] | (Data[Offset + 1] << 8) | (Data[Offset + 2] << 16) | ((uint32_t)Data[Offset + 3] << 24);
}

inline uint16_t
Read16 (
  const Bytes  &Data,
  size_t       Offset
  )
{
  return (uint16_t)(Data[Offset] | (Data[Offset + 1] << 8));
}

inline void
Write32 (
  Bytes     &Data,
  size_t    Offset,
  uint32_t  Value
  )
{
  for (int Index = 0; Index < 4; Index++) {
    Data[Offset + Index] = (uint8_t)(Value >> (8 * Index));
  }
}

inline void
Write16 (
  Bytes     &Data,
  size_t    Offset,
  uint16_t  Value
  )
{
  Data[Offset]     = (uint8_t)Value;
  Data[Offset + 1] = (uint8_t)(Value >> 8);
}

struct SECTION {
  std::string    Name;
  uint32_t       Type;       // 1 PROGBITS, 8 NOBITS, 9 REL, 3 STRTAB
  uint32_t       Flags;      // 2 ALLOC, 1 WRITE, 4 EXEC
  uint32_t       Address;
  Bytes          Data;       // NOBITS: only the size counts
  uint32_t       Size;
  uint32_t       Info;       // REL: the section it applies to
};

/** A relocation entry: r_offset, then r_info with the type in its low byte. **/
inline Bytes
Rel (
  std::vector<std::pair<uint32_t, uint8_t>>  Entries
  )
{
  Bytes Out (8 * Entries.size ());
  for (size_t Index = 0; Index < Entries.size (); Index++) {
    Write32 (Out, 8 * Index, Entries[Index].first);
    Write32 (Out, 8 * Index + 4, (1u << 8) | Entries[Index].second);
  }
  return Out;
}

/**
  A linked ELF32 i386 executable: 52-byte header, the sections' data, the
  section header table (40 bytes an entry) with a name table last.
**/
inline Bytes
MakeElf (
  std::vector<SECTION>  Sections,
  uint32_t              Entry
  )
{
  SECTION Names{ ".shstrtab", 3, 0, 0, {}, 0, 0 };
  Names.Data.push_back (0);
  std::vector<uint32_t> NameOffsets;
  Sections.push_back (Names);
  for (SECTION &Section : Sections) {
    NameOffsets.push_back ((uint32_t)Sections.back ().Data.size ());
    Sections.back ().Data.insert (Sections.back ().Data.end (), Section.Name.begin (), Section.Name.end ());
    Sections.back ().Data.push_back (0);
  }
  Sections.back ().Size = (uint32_t)Sections.back ().Data.size ();

  Bytes Elf (52, 0);
  Elf[0] = 0x7F;
  Elf[1] = 'E';
  Elf[2] = 'L';
  Elf[3] = 'F';
  Elf[4] = 1;     // 32-bit
  Elf[5] = 1;     // little-endian
  Elf[6] = 1;
  Write16 (Elf, 16, 2);    // ET_EXEC
  Write16 (Elf, 18, 3);    // EM_386
  Write32 (Elf, 20, 1);
  Write32 (Elf, 24, Entry);
  Write16 (Elf, 40, 52);
  Write16 (Elf, 46, 40);
  Write16 (Elf, 48, (uint16_t)(Sections.size () + 1));
  Write16 (Elf, 50, (uint16_t)Sections.size ());

  std::vector<uint32_t> Offsets;
  for (const SECTION &Section : Sections) {
    Offsets.push_back ((uint32_t)Elf.size ());
    if (Section.Type != 8) {
      Elf.insert (Elf.end (), Section.Data.begin (), Section.Data.end ());
    }
  }
  Write32 (Elf, 32, (uint32_t)Elf.size ());
  Elf.resize (Elf.size () + 40, 0);      // the null section
  for (size_t Index = 0; Index < Sections.size (); Index++) {
    const SECTION &Section = Sections[Index];
    size_t        At       = Elf.size ();
    Elf.resize (At + 40, 0);
    Write32 (Elf, At, NameOffsets[Index]);
    Write32 (Elf, At + 4, Section.Type);
    Write32 (Elf, At + 8, Section.Flags);
    Write32 (Elf, At + 12, Section.Address);
    Write32 (Elf, At + 16, Offsets[Index]);
    Write32 (Elf, At + 20, Section.Type == 8 ? Section.Size : (uint32_t)Section.Data.size ());
    Write32 (Elf, At + 28, Section.Info);
  }
  return Elf;
}

/**
  Code at 1200h (16 bytes), data at 1240h (8 bytes, an absolute pointer
  first) and 20h bytes of bss behind it; absolute relocations at 1204h and
  1240h, a PC-relative one at 1208h. Section indices count the null
  section: .text 1, .data 2.
**/
inline std::vector<SECTION>
SmallImage ()
{
  Bytes Code (16, 0x90);
  Bytes Data = { 0x44, 0x12, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0xDD };
  return {
    { ".text", 1, 2 | 4, 0x1200, Code, 0, 0 },
    { ".data", 1, 2 | 1, 0x1240, Data, 0, 0 },
    { ".bss", 8, 2 | 1, 0x1248, {}, 0x20, 0 },
    { ".rel.text", 9, 0, 0, Rel ({ { 0x1204, 1 }, { 0x1208, 2 } }), 0, 1 },
    { ".rel.data", 9, 0, 0, Rel ({ { 0x1240, 1 } }), 0, 2 },
  };
}

} // namespace elftest

#endif // FORMATS_PE_IMAGE_TEST_ELF_TEST_IMAGE_H_
