/** @file
  ELF to PE32 conversion and FFS file building (PeImage.h).
**/
#include "PeImage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace peimage {

namespace {

//
// ELF32, little-endian, i386.
//
constexpr uint32_t ELF_HEADER_SIZE        = 52;
constexpr uint32_t ELF_SECTION_SIZE       = 40;
constexpr uint32_t ELF_REL_SIZE           = 8;
constexpr uint8_t  ELFCLASS32             = 1;
constexpr uint8_t  ELFDATA2LSB            = 1;
constexpr uint16_t ET_EXEC                = 2;
constexpr uint16_t EM_386                 = 3;
constexpr uint32_t SHT_PROGBITS           = 1;
constexpr uint32_t SHT_RELA               = 4;
constexpr uint32_t SHT_NOBITS             = 8;
constexpr uint32_t SHT_REL                = 9;
constexpr uint32_t SHF_WRITE              = 0x1;
constexpr uint32_t SHF_ALLOC              = 0x2;
constexpr uint32_t SHF_EXECINSTR          = 0x4;
constexpr uint8_t  R_386_NONE             = 0;
constexpr uint8_t  R_386_32               = 1;
constexpr uint8_t  R_386_PC32             = 2;
constexpr uint8_t  R_386_PLT32            = 4;

//
// PE32.
//
constexpr uint32_t DOS_HEADER_SIZE        = 0x40;
constexpr uint32_t DOS_LFANEW_OFFSET      = 0x3C;
constexpr uint32_t COFF_HEADER_SIZE       = 20;
constexpr uint32_t OPTIONAL_HEADER_SIZE   = 224;      // PE32 with 16 data directories
constexpr uint32_t SECTION_HEADER_SIZE    = 40;
constexpr uint16_t IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr uint16_t IMAGE_FILE_CHARACTERISTICS = 0x0002 | 0x0004 | 0x0008 | 0x0100 | 0x0200;  // executable, stripped, 32-bit
constexpr uint16_t PE32_MAGIC             = 0x010B;
constexpr uint32_t DATA_DIRECTORIES       = 16;
constexpr uint32_t DIRECTORY_BASERELOC    = 5;
constexpr uint32_t SCN_CODE               = 0x60000020;   // code, execute, read
constexpr uint32_t SCN_RDATA              = 0x40000040;   // initialized data, read
constexpr uint32_t SCN_DATA               = 0xC0000040;   // initialized data, read, write
constexpr uint32_t SCN_RELOC              = 0x42000040;   // initialized data, discardable, read
// Type 0 entries are ignored by a loader, so they serve as filler when a block has an odd number
// of entries.
constexpr uint16_t REL_BASED_ABSOLUTE     = 0;
constexpr uint16_t REL_BASED_HIGHLOW      = 3;
constexpr uint32_t PAGE_SIZE              = 0x1000;

//
// FFS.
//
constexpr uint32_t FFS_HEADER_SIZE        = 24;
constexpr uint32_t SECTION_HEADER_BYTES   = 4;
constexpr uint32_t MAX_24BIT_SIZE         = 0xFFFFFF;
constexpr uint8_t  EFI_SECTION_USER_INTERFACE = 0x15;
constexpr uint8_t  EFI_SECTION_RAW        = 0x19;
constexpr uint8_t  EFI_SECTION_PEI_DEPEX  = 0x1B;
constexpr uint8_t  DEPEX_PUSH             = 0x02;
constexpr uint8_t  DEPEX_AND              = 0x03;
constexpr uint8_t  DEPEX_END              = 0x08;
constexpr uint8_t  FFS_FIXED_CHECKSUM     = 0xAA;
/** Construction, header valid and data valid, as bits cleared in a volume whose erased state is all ones. **/
constexpr uint8_t  FFS_STATE_VALID_POLARITY1 = 0xF8;
// The position in this table is the code stored in the file's attributes, so the order matters as
// much as the values: 128 sits at index 2 and is announced as code 2.
constexpr uint32_t FFS_DATA_ALIGNMENTS[]  = { 1, 16, 128, 512, 1024, 4096, 32768, 65536 };
constexpr uint8_t  FFS_ATTRIB_ALIGNMENT_SHIFT = 3;

// Reads a little-endian value without checking bounds, so the caller must already know that Offset
// + 3 lies inside Bytes.
uint32_t
Get32 (
  const std::vector<uint8_t>  &Bytes,
  size_t                      Offset
  )
{
  // The casts come before the shifts because a byte promotes to signed int, and a top byte of 80h
  // or more shifted by 24 would land in the sign bit.
  return (uint32_t)Bytes[Offset] | ((uint32_t)Bytes[Offset + 1] << 8) | ((uint32_t)Bytes[Offset + 2] << 16) |
         ((uint32_t)Bytes[Offset + 3] << 24);
}

uint16_t
Get16 (
  const std::vector<uint8_t>  &Bytes,
  size_t                      Offset
  )
{
  return (uint16_t)(Bytes[Offset] | (Bytes[Offset + 1] << 8));
}

void
Put16 (
  std::vector<uint8_t>  &Bytes,
  size_t                Offset,
  uint16_t              Value
  )
{
  Bytes[Offset]     = (uint8_t)Value;
  Bytes[Offset + 1] = (uint8_t)(Value >> 8);
}

void
Put32 (
  std::vector<uint8_t>  &Bytes,
  size_t                Offset,
  uint32_t              Value
  )
{
  for (int Index = 0; Index < 4; Index++) {
    Bytes[Offset + Index] = (uint8_t)(Value >> (8 * Index));
  }
}

// Stores the low three bytes only. Bits above 24 are dropped without notice, so callers compare
// against MAX_24BIT_SIZE.
void
Put24 (
  std::vector<uint8_t>  &Bytes,
  size_t                Offset,
  uint32_t              Value
  )
{
  for (int Index = 0; Index < 3; Index++) {
    Bytes[Offset + Index] = (uint8_t)(Value >> (8 * Index));
  }
}

uint64_t
AlignUp (
  uint64_t  Value,
  uint64_t  Alignment
  )
{
  // Division rather than masking, so Alignment need not be a power of two, but it must not be
  // zero. 28h aligned to 40h gives 40h, and a value already aligned is unchanged.
  return (Value + Alignment - 1) / Alignment * Alignment;
}

std::string
Hex (
  uint64_t  Value
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "%llXh", (unsigned long long)Value);
  return Text;
}

// The fields of an ELF section header that the conversion uses. Offset and Size locate the
// contents in the file, except for SHT_NOBITS, where Size counts memory only.
struct ELF_SECTION {
  std::string    Name;
  uint32_t       Type;
  uint32_t       Flags;
  uint32_t       Address;
  uint32_t       Offset;
  uint32_t       Size;
  // For a SHT_REL section this is the index of the section its entries patch.
  uint32_t       Info;
};

/** One PE section: consecutive loaded ELF sections of the same kind. **/
struct PE_SECTION {
  std::string    Name;
  uint32_t       Characteristics;
  uint32_t       Start;          // virtual address (ELF)
  // Exclusive: the address just past the last byte. It grows as further ELF sections join the
  // group.
  uint32_t       End;
};

bool
ReadElfSections (
  const std::vector<uint8_t>  &Elf,
  std::vector<ELF_SECTION>    *Sections,
  std::string                 *Error
  )
{
  if (Elf.size () >= 2 && Elf[0] == 'M' && Elf[1] == 'Z') {
    *Error = "a PE image (MZ header), not an ELF file: elf-to-peim ffs takes it";
    return false;
  }
  if (Elf.size () < ELF_HEADER_SIZE || Elf[0] != 0x7F || Elf[1] != 'E' || Elf[2] != 'L' || Elf[3] != 'F') {
    *Error = "not an ELF file";
    return false;
  }
  if (Elf[4] != ELFCLASS32 || Elf[5] != ELFDATA2LSB || Get16 (Elf, 18) != EM_386) {
    *Error = "not a 32-bit little-endian i386 ELF file";
    return false;
  }
  if (Get16 (Elf, 16) != ET_EXEC) {
    *Error = "not a linked executable (ELF type " + std::to_string (Get16 (Elf, 16)) + ")";
    return false;
  }

  uint64_t SectionOffset = Get32 (Elf, 32);
  uint32_t EntrySize     = Get16 (Elf, 46);
  uint32_t Count         = Get16 (Elf, 48);
  uint32_t NameIndex     = Get16 (Elf, 50);
  if (EntrySize != ELF_SECTION_SIZE || Count == 0 || SectionOffset + (uint64_t)Count * EntrySize > Elf.size () ||
      NameIndex >= Count) {
    *Error = "section header table outside the file or malformed";
    return false;
  }

  std::vector<ELF_SECTION> Raw;
  for (uint32_t Index = 0; Index < Count; Index++) {
    size_t      At = SectionOffset + (size_t)Index * EntrySize;
    ELF_SECTION Section{ "", Get32 (Elf, At + 4), Get32 (Elf, At + 8), Get32 (Elf, At + 12), Get32 (Elf, At + 16),
                         Get32 (Elf, At + 20), Get32 (Elf, At + 28) };
    if (Section.Type != SHT_NOBITS && (uint64_t)Section.Offset + Section.Size > Elf.size ()) {
      *Error = "section " + std::to_string (Index) + " lies outside the file";
      return false;
    }
    Section.Name = std::to_string (Get32 (Elf, At));    // resolved below
    Raw.push_back (Section);
  }

  const ELF_SECTION &Names = Raw[NameIndex];
  for (ELF_SECTION &Section : Raw) {
    uint64_t Offset = std::stoull (Section.Name);
    std::string Name;
    if (Offset >= Names.Size) {
      *Error = "section name outside the name table";
      return false;
    }
    for (uint64_t At = Names.Offset + Offset; At < (uint64_t)Names.Offset + Names.Size && Elf[At] != 0; At++) {
      Name += (char)Elf[At];
    }
    Section.Name = Name;
  }

  *Sections = std::move (Raw);
  return true;
}

// Fills one 40-byte entry of the section table. Fields not written here keep the zeros of the
// freshly allocated image, which also pads names shorter than 8 bytes.
void
PutSectionHeader (
  std::vector<uint8_t>  &Pe,
  size_t                At,
  const std::string     &Name,
  uint32_t              VirtualSize,
  uint32_t              Rva,
  uint32_t              RawSize,
  uint32_t              Characteristics
  )
{
  for (size_t Index = 0; Index < 8 && Index < Name.size (); Index++) {
    Pe[At + Index] = (uint8_t)Name[Index];
  }
  Put32 (Pe, At + 8, VirtualSize);
  Put32 (Pe, At + 12, Rva);
  Put32 (Pe, At + 16, RawSize);
  Put32 (Pe, At + 20, Rva);       // file offset = RVA
  Put32 (Pe, At + 36, Characteristics);
}

/** Base relocation blocks, one per 4 KiB page, each padded to a multiple of 4 bytes. **/
std::vector<uint8_t>
BuildBaseRelocations (
  std::vector<uint32_t>  Rvas
  )
{
  // Sorting brings the addresses of one page together for the loop below. Duplicates must go
  // because a loader adds the load delta once per entry, so a repeated entry would shift the same
  // pointer twice.
  std::sort (Rvas.begin (), Rvas.end ());
  Rvas.erase (std::unique (Rvas.begin (), Rvas.end ()), Rvas.end ());

  std::vector<uint8_t> Blocks;
  size_t               Index = 0;
  while (Index < Rvas.size ()) {
    // The block header holds the page and each entry only the low 12 bits. RVA 1FFCh, for
    // instance, splits into page 1000h and entry 3FFCh, where the leading 3 is the HIGHLOW type.
    uint32_t              Page = Rvas[Index] & ~(PAGE_SIZE - 1);
    std::vector<uint16_t> Entries;
    while (Index < Rvas.size () && (Rvas[Index] & ~(PAGE_SIZE - 1)) == Page) {
      Entries.push_back ((uint16_t)((REL_BASED_HIGHLOW << 12) | (Rvas[Index] & (PAGE_SIZE - 1))));
      Index++;
    }
    // Entries are 2 bytes and the block header 8, so an even count keeps the next block on a
    // 4-byte boundary. Three entries become four and the block takes 16 bytes.
    if (Entries.size () % 2 != 0) {
      Entries.push_back (REL_BASED_ABSOLUTE << 12);
    }
    size_t At = Blocks.size ();
    Blocks.resize (At + 8 + 2 * Entries.size ());
    Put32 (Blocks, At, Page);
    // The block size counts its own header and the filler entry, as a loader adds it to reach the
    // next block.
    Put32 (Blocks, At + 4, (uint32_t)(8 + 2 * Entries.size ()));
    for (size_t Entry = 0; Entry < Entries.size (); Entry++) {
      Put16 (Blocks, At + 8 + 2 * Entry, Entries[Entry]);
    }
  }
  return Blocks;
}

} // namespace

bool
ElfToPe32 (
  const std::vector<uint8_t>  &Elf,
  const PE_OPTIONS            &Options,
  std::vector<uint8_t>        *Pe,
  PE_REPORT                   *Report,
  std::string                 *Error
  )
{
  std::vector<ELF_SECTION> Sections;
  if (!ReadElfSections (Elf, &Sections, Error)) {
    return false;
  }

  //
  // The loaded sections in address order, grouped by kind.
  //
  std::vector<const ELF_SECTION *> Loaded;
  for (const ELF_SECTION &Section : Sections) {
    if ((Section.Flags & SHF_ALLOC) != 0 && Section.Size != 0) {
      if (Section.Type != SHT_PROGBITS && Section.Type != SHT_NOBITS) {
        *Error = "loaded section " + Section.Name + " of type " + std::to_string (Section.Type) +
                 " has no place in a PE image";
        return false;
      }
      Loaded.push_back (&Section);
    }
  }
  if (Loaded.empty ()) {
    *Error = "no loaded section";
    return false;
  }
  std::sort (Loaded.begin (), Loaded.end (),
             [] (const ELF_SECTION *Left, const ELF_SECTION *Right) { return Left->Address < Right->Address; });

  std::vector<PE_SECTION> Groups;
  for (const ELF_SECTION *Section : Loaded) {
    std::string Name            = ".rdata";
    uint32_t    Characteristics = SCN_RDATA;
    if ((Section->Flags & SHF_EXECINSTR) != 0) {
      Name            = ".text";
      Characteristics = SCN_CODE;
    } else if ((Section->Flags & SHF_WRITE) != 0) {
      Name            = ".data";
      Characteristics = SCN_DATA;
    }
    uint64_t End = (uint64_t)Section->Address + Section->Size;
    if (End > 0xFFFFFFFFull) {
      *Error = "section " + Section->Name + " ends above 4 GiB";
      return false;
    }
    if (!Groups.empty () && Section->Address < Groups.back ().End) {
      *Error = "section " + Section->Name + " overlaps the one before it";
      return false;
    }
    if (!Groups.empty () && Groups.back ().Characteristics == Characteristics) {
      Groups.back ().End = (uint32_t)End;
      continue;
    }
    if (Section->Address % PE_ALIGNMENT != 0) {
      *Error = "section " + Section->Name + " at " + Hex (Section->Address) + " starts a PE section but is not " +
               Hex (PE_ALIGNMENT) + "-aligned (link with a script that aligns each output section)";
      return false;
    }
    Groups.push_back (PE_SECTION{ Name, Characteristics, Section->Address, (uint32_t)End });
  }

  uint32_t ImageBase   = Groups.front ().Start & ~(PAGE_SIZE - 1);
  uint32_t HeaderSize  = Groups.front ().Start - ImageBase;
  uint32_t PeHeader    = DOS_HEADER_SIZE;
  uint32_t Optional    = PeHeader + 4 + COFF_HEADER_SIZE;
  uint32_t SectionHdrs = Optional + OPTIONAL_HEADER_SIZE;
  uint32_t HeadersUsed = SectionHdrs + SECTION_HEADER_SIZE * (uint32_t)(Groups.size () + 1);
  if (HeadersUsed > HeaderSize) {
    *Error = "the PE headers need " + Hex (HeadersUsed) + " bytes below the first section at " +
             Hex (Groups.front ().Start) + ", which leaves " + Hex (HeaderSize);
    return false;
  }

  uint32_t Entry = Get32 (Elf, 24);
  bool     EntryInCode = false;
  for (const PE_SECTION &Group : Groups) {
    EntryInCode = EntryInCode || (Group.Characteristics == SCN_CODE && Entry >= Group.Start && Entry < Group.End);
  }
  if (!EntryInCode) {
    *Error = "entry point " + Hex (Entry) + " is not in a code section";
    return false;
  }

  //
  // Absolute 32-bit relocations of loaded sections become base relocations.
  //
  std::vector<uint32_t> Rvas;
  bool                  HaveRelocationSections = false;
  for (const ELF_SECTION &Section : Sections) {
    if (Section.Type == SHT_RELA) {
      *Error = "relocation section " + Section.Name + " with addends: not an i386 link";
      return false;
    }
    if (Section.Type != SHT_REL) {
      continue;
    }
    if (Section.Info >= Sections.size ()) {
      // Its relocations cannot be applied, and dropping them would leave
      // absolute addresses that the loader never moves.
      *Error = "relocation section " + Section.Name + " applies to section " + std::to_string (Section.Info) +
               ", which the file does not have (" + std::to_string (Sections.size ()) + " sections)";
      return false;
    }
    if ((Sections[Section.Info].Flags & SHF_ALLOC) == 0) {
      continue;   // relocations of a section that is not loaded (debug information)
    }
    HaveRelocationSections = true;
    const ELF_SECTION &Target = Sections[Section.Info];
    for (uint64_t At = Section.Offset; At + ELF_REL_SIZE <= (uint64_t)Section.Offset + Section.Size;
         At += ELF_REL_SIZE) {
      uint32_t Offset = Get32 (Elf, At);
      uint8_t  Type   = (uint8_t)Get32 (Elf, At + 4);
      if (Type == R_386_NONE || Type == R_386_PC32 || Type == R_386_PLT32) {
        continue;
      }
      if (Type != R_386_32) {
        *Error = "relocation type " + std::to_string (Type) + " at " + Hex (Offset) + " in " + Target.Name +
                 " cannot be expressed as a base relocation (build without PIC)";
        return false;
      }
      if (Target.Type != SHT_PROGBITS || Offset < Target.Address || (uint64_t)Offset + 4 > (uint64_t)Target.Address + Target.Size) {
        *Error = "relocation at " + Hex (Offset) + " lies outside the data of " + Target.Name;
        return false;
      }
      Rvas.push_back (Offset - ImageBase);
    }
  }
  if (!HaveRelocationSections) {
    *Error = "no relocation sections: link the image with --emit-relocs";
    return false;
  }
  std::vector<uint8_t> Relocations = BuildBaseRelocations (Rvas);
  if (Relocations.empty ()) {
    //
    // An image without absolute addresses still carries a .reloc section,
    // so that loaders treat it as relocatable: one empty block.
    //
    Relocations.assign (8, 0);
    Put32 (Relocations, 4, 8);
  }

  uint32_t RelocRva  = (uint32_t)AlignUp (Groups.back ().End - ImageBase, PE_ALIGNMENT);
  uint32_t RelocRaw  = (uint32_t)AlignUp (Relocations.size (), PE_ALIGNMENT);
  uint64_t ImageSize = (uint64_t)RelocRva + RelocRaw;
  if ((uint64_t)ImageBase + ImageSize > 0x100000000ull) {
    *Error = "the image with its relocations would end above 4 GiB";
    return false;
  }

  std::vector<uint8_t> Out (ImageSize, 0);
  Out[0] = 'M';
  Out[1] = 'Z';
  Put32 (Out, DOS_LFANEW_OFFSET, PeHeader);
  Out[PeHeader]     = 'P';
  Out[PeHeader + 1] = 'E';
  uint32_t Coff = PeHeader + 4;
  Put16 (Out, Coff, IMAGE_FILE_MACHINE_I386);
  Put16 (Out, Coff + 2, (uint16_t)(Groups.size () + 1));
  Put16 (Out, Coff + 16, OPTIONAL_HEADER_SIZE);
  Put16 (Out, Coff + 18, IMAGE_FILE_CHARACTERISTICS);

  uint32_t CodeSize = 0, DataSize = 0, BaseOfCode = 0, BaseOfData = 0;
  for (size_t Index = 0; Index < Groups.size (); Index++) {
    const PE_SECTION &Group = Groups[Index];
    uint32_t          Rva   = Group.Start - ImageBase;
    uint32_t          Size  = Group.End - Group.Start;
    uint32_t          Raw   = (uint32_t)AlignUp (Size, PE_ALIGNMENT);
    if (Index + 1 < Groups.size () && Group.Start + Raw > Groups[Index + 1].Start) {
      *Error = "section " + Group.Name + " at " + Hex (Group.Start) + " leaves no room for its alignment before " +
               Hex (Groups[Index + 1].Start);
      return false;
    }
    PutSectionHeader (Out, SectionHdrs + SECTION_HEADER_SIZE * Index, Group.Name, Size, Rva, Raw,
                      Group.Characteristics);
    if (Group.Characteristics == SCN_CODE) {
      CodeSize  += Raw;
      BaseOfCode = BaseOfCode != 0 ? BaseOfCode : Rva;
    } else {
      DataSize  += Raw;
      BaseOfData = BaseOfData != 0 ? BaseOfData : Rva;
    }
    Report->Sections.push_back (Group.Name + " " + Hex (Rva) + " " + Hex (Size));
  }
  PutSectionHeader (Out, SectionHdrs + SECTION_HEADER_SIZE * Groups.size (), ".reloc",
                    (uint32_t)Relocations.size (), RelocRva, RelocRaw, SCN_RELOC);
  DataSize += RelocRaw;
  Report->Sections.push_back (".reloc " + Hex (RelocRva) + " " + Hex (Relocations.size ()));

  //
  // Section contents at file offset = RVA; .bss and gaps stay zero.
  //
  for (const ELF_SECTION *Section : Loaded) {
    if (Section->Type == SHT_PROGBITS) {
      std::copy (Elf.begin () + Section->Offset, Elf.begin () + Section->Offset + Section->Size,
                 Out.begin () + (Section->Address - ImageBase));
    }
  }
  std::copy (Relocations.begin (), Relocations.end (), Out.begin () + RelocRva);

  Put16 (Out, Optional, PE32_MAGIC);
  Put32 (Out, Optional + 4, CodeSize);
  Put32 (Out, Optional + 8, DataSize);
  Put32 (Out, Optional + 16, Entry - ImageBase);
  Put32 (Out, Optional + 20, BaseOfCode);
  Put32 (Out, Optional + 24, BaseOfData);
  Put32 (Out, Optional + 28, ImageBase);
  Put32 (Out, Optional + 32, PE_ALIGNMENT);
  Put32 (Out, Optional + 36, PE_ALIGNMENT);
  Put32 (Out, Optional + 56, (uint32_t)ImageSize);
  Put32 (Out, Optional + 60, HeaderSize);
  Put16 (Out, Optional + 68, (uint16_t)Options.Subsystem);
  Put32 (Out, Optional + 92, DATA_DIRECTORIES);
  Put32 (Out, Optional + 96 + 8 * DIRECTORY_BASERELOC, RelocRva);
  Put32 (Out, Optional + 96 + 8 * DIRECTORY_BASERELOC + 4, (uint32_t)Relocations.size ());

  Report->ImageBase   = ImageBase;
  Report->EntryPoint  = Entry - ImageBase;
  Report->SizeOfImage = (uint32_t)ImageSize;
  std::sort (Rvas.begin (), Rvas.end ());
  Report->Relocations = (uint32_t)(std::unique (Rvas.begin (), Rvas.end ()) - Rvas.begin ());
  *Pe = std::move (Out);
  return true;
}

// Checks the whole text before converting any of it, so Guid is untouched when the result is
// false. Upper and lower case digits are both accepted.
bool
ParseGuid (
  const std::string  &Text,
  GUID_BYTES         *Guid
  )
{
  static constexpr int Dashes[] = { 8, 13, 18, 23 };
  if (Text.size () != 36) {
    return false;
  }
  std::string Digits;
  for (size_t Index = 0; Index < Text.size (); Index++) {
    bool Dash = std::find (std::begin (Dashes), std::end (Dashes), (int)Index) != std::end (Dashes);
    // Fails in both directions: a dash missing from its position and a dash anywhere else.
    if (Dash != (Text[Index] == '-')) {
      return false;
    }
    if (!Dash) {
      if (!std::isxdigit ((unsigned char)Text[Index])) {
        return false;
      }
      Digits += Text[Index];
    }
  }
  uint8_t Bytes[16];
  for (int Index = 0; Index < 16; Index++) {
    Bytes[Index] = (uint8_t)std::stoul (Digits.substr (2 * Index, 2), nullptr, 16);
  }
  //
  // Data1 (4 bytes), Data2 and Data3 (2 bytes each) are stored little-endian.
  //
  static constexpr int Order[16] = { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
  for (int Index = 0; Index < 16; Index++) {
    (*Guid)[Index] = Bytes[Order[Index]];
  }
  return true;
}

namespace {

// Appends a 4-byte section header, 24-bit size and type, and then the contents. The size includes
// the header but no padding, so the caller has to call PadTo4 before appending another section
// unless the length is already a multiple of 4.
void
AppendSection (
  std::vector<uint8_t>        &Data,
  uint8_t                     Type,
  const std::vector<uint8_t>  &Content
  )
{
  size_t At = Data.size ();
  Data.resize (At + SECTION_HEADER_BYTES);
  Put24 (Data, At, (uint32_t)(SECTION_HEADER_BYTES + Content.size ()));
  Data[At + 3] = Type;
  Data.insert (Data.end (), Content.begin (), Content.end ());
}

void
PadTo4 (
  std::vector<uint8_t>  &Data
  )
{
  Data.resize (AlignUp (Data.size (), 4), 0);
}

} // namespace

bool
CheckPe32Image (
  const std::vector<uint8_t>  &Image,
  std::string                 *Error
  )
{
  constexpr size_t   DOS_HEADER_BYTES   = 0x40;
  constexpr size_t   E_LFANEW           = 0x3C;
  constexpr size_t   COFF_HEADER_BYTES  = 24;    // signature and file header
  constexpr uint16_t MACHINE_I386       = 0x014C;
  constexpr uint16_t PE32_MAGIC         = 0x010B;
  constexpr uint16_t PE32_PLUS_MAGIC    = 0x020B;

  if (Image.size () >= 4 && Image[0] == 0x7F && Image[1] == 'E' && Image[2] == 'L' && Image[3] == 'F') {
    *Error = "an ELF file, not a PE32 image: convert it with elf-to-peim pe first";
    return false;
  }
  if (Image.size () < DOS_HEADER_BYTES || Image[0] != 'M' || Image[1] != 'Z') {
    *Error = "not a PE32 image (no MZ header at byte 0)";
    return false;
  }
  uint32_t PeOffset = Get32 (Image, E_LFANEW);
  if ((uint64_t)PeOffset + COFF_HEADER_BYTES + 2 > Image.size ()) {
    *Error = "not a PE32 image: its PE header at " + Hex (PeOffset) + " lies outside the " +
             std::to_string (Image.size ()) + " bytes";
    return false;
  }
  if (Image[PeOffset] != 'P' || Image[PeOffset + 1] != 'E' || Image[PeOffset + 2] != 0 || Image[PeOffset + 3] != 0) {
    *Error = "not a PE32 image: no PE signature at " + Hex (PeOffset);
    return false;
  }
  uint16_t Magic = Get16 (Image, PeOffset + COFF_HEADER_BYTES);
  if (Magic == PE32_PLUS_MAGIC) {
    *Error = "a PE32+ (64-bit) image, not a PE32 image";
    return false;
  }
  if (Magic != PE32_MAGIC) {
    *Error = "not a PE32 image: optional header magic " + Hex (Magic);
    return false;
  }
  uint16_t Machine = Get16 (Image, PeOffset + 4);
  if (Machine != MACHINE_I386) {
    *Error = "a PE32 image for machine " + Hex (Machine) + ", not for i386 (14Ch)";
    return false;
  }
  return true;
}

// Collects the sections in Data first and puts the file header in front last, because the header
// needs the total size and its checksum covers that size. File is assigned only on success.
bool
BuildFfsFile (
  const std::vector<uint8_t>  &Image,
  const FFS_OPTIONS           &Options,
  std::vector<uint8_t>        *File,
  std::string                 *Error
  )
{
  uint8_t AlignmentCode = 0xFF;
  // Picks the smallest alignment the attributes can express that is not below the one asked for. A
  // request of 64 has no code of its own and is rounded up to 128, code 2, which still satisfies
  // it.
  for (uint8_t Code = 0; Code < std::size (FFS_DATA_ALIGNMENTS); Code++) {
    if (FFS_DATA_ALIGNMENTS[Code] >= Options.ImageAlignment) {
      AlignmentCode = Code;
      break;
    }
  }
  // The search alone is not enough: 0 would match the first entry and 48 would match 128. Values
  // of 1 and 2 are refused because the padding logic below counts on multiples of 4.
  if (Options.ImageAlignment == 0 || (Options.ImageAlignment & (Options.ImageAlignment - 1)) != 0 ||
      AlignmentCode == 0xFF || Options.ImageAlignment < 4) {
    *Error = "image alignment " + std::to_string (Options.ImageAlignment) +
             " is not a power of two from 4 to 64 KiB";
    return false;
  }
  if (Image.size () + SECTION_HEADER_BYTES > MAX_24BIT_SIZE) {
    *Error = "the image is too large for a section with a 24-bit size";
    return false;
  }

  //
  // Offsets below count from the first byte after the file header, which
  // the volume places at the data alignment the attributes announce.
  //
  std::vector<uint8_t> Data;
  if (!Options.DepexPush.empty ()) {
    std::vector<uint8_t> Depex;
    // The expression is in postfix order, so an AND follows each GUID after the first: PUSH A,
    // PUSH B, AND, PUSH C, AND, END. That makes 18 bytes per GUID in total, 36 for two.
    for (size_t Index = 0; Index < Options.DepexPush.size (); Index++) {
      Depex.push_back (DEPEX_PUSH);
      Depex.insert (Depex.end (), Options.DepexPush[Index].begin (), Options.DepexPush[Index].end ());
      if (Index != 0) {
        Depex.push_back (DEPEX_AND);
      }
    }
    Depex.push_back (DEPEX_END);
    AppendSection (Data, EFI_SECTION_PEI_DEPEX, Depex);
    PadTo4 (Data);
  }

  //
  // A raw pad section puts the image's first byte on its alignment. The
  // sections so far end on a 4-byte boundary and the alignment is a
  // multiple of 4, so the gap is 0 or room for at least a section header.
  //
  uint64_t ImageAt = AlignUp (Data.size () + SECTION_HEADER_BYTES, Options.ImageAlignment);
  if (ImageAt != Data.size () + SECTION_HEADER_BYTES) {
    // Two headers are subtracted, the pad section's own and the image section's. With no depex and
    // an alignment of 64 the pad contents are 56 bytes, the pad section ends at 60, and after its
    // header the image begins at 64.
    AppendSection (Data, EFI_SECTION_RAW,
                   std::vector<uint8_t>(ImageAt - 2 * SECTION_HEADER_BYTES - Data.size (), 0));
  }
  AppendSection (Data, Options.ImageSectionType, Image);
  PadTo4 (Data);

  if (!Options.UiName.empty ()) {
    std::vector<uint8_t> Name;
    // Each character is widened to a 16-bit unit by adding a zero high byte, which is correct only
    // for ASCII, hence the check.
    for (char Character : Options.UiName) {
      if ((unsigned char)Character >= 0x80) {
        *Error = "the user-interface name must be ASCII";
        return false;
      }
      Name.push_back ((uint8_t)Character);
      Name.push_back (0);
    }
    // The 16-bit terminator. The section is the last one, so it is not padded and the file size
    // ends with it.
    Name.push_back (0);
    Name.push_back (0);
    AppendSection (Data, EFI_SECTION_USER_INTERFACE, Name);
  }

  // The size recorded in the file header includes the header's own 24 bytes.
  uint64_t Size = FFS_HEADER_SIZE + Data.size ();
  if (Size > MAX_24BIT_SIZE) {
    *Error = "the file is too large for a 24-bit size";
    return false;
  }

  std::vector<uint8_t> Out (FFS_HEADER_SIZE, 0);
  std::copy (Options.Name.begin (), Options.Name.end (), Out.begin ());
  Out[18] = Options.Type;
  Out[19] = (uint8_t)(AlignmentCode << FFS_ATTRIB_ALIGNMENT_SHIFT);
  Put24 (Out, 20, (uint32_t)Size);
  //
  // The header checksum makes the header sum to zero with the file
  // checksum and the state taken as zero.
  //
  uint8_t Sum = 0;
  for (uint8_t Byte : Out) {
    Sum = (uint8_t)(Sum + Byte);
  }
  // The two's complement of the sum: a sum of 30h gives D0h, and together they wrap to zero. A sum
  // of 0 gives 100h, which the cast turns into 0.
  Out[16] = (uint8_t)(0x100 - Sum);
  Out[17] = FFS_FIXED_CHECKSUM;
  Out[23] = FFS_STATE_VALID_POLARITY1;
  Out.insert (Out.end (), Data.begin (), Data.end ());
  *File = std::move (Out);
  return true;
}

} // namespace peimage
