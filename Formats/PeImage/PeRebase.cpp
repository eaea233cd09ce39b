/** @file
  PE header reading and rebasing by base relocations (PeRebase.h).
**/
#include "PeRebase.h"

#include <cstdio>
#include <vector>

namespace peimage {

namespace {

constexpr size_t   DOS_LFANEW_OFFSET        = 0x3C;
constexpr uint16_t DOS_SIGNATURE            = 0x5A4D;       // "MZ"
constexpr uint32_t PE_SIGNATURE             = 0x00004550;   // "PE\0\0"
constexpr size_t   COFF_HEADER_SIZE         = 20;
constexpr size_t   COFF_SECTIONS            = 2;
constexpr size_t   COFF_OPTIONAL_SIZE       = 16;
constexpr size_t   COFF_CHARACTERISTICS     = 18;
constexpr uint16_t FILE_RELOCS_STRIPPED     = 0x0001;
constexpr uint16_t PE32_MAGIC               = 0x010B;
constexpr uint16_t PE32_PLUS_MAGIC          = 0x020B;
constexpr size_t   OPT_ENTRY_POINT          = 16;
constexpr size_t   OPT_IMAGE_BASE_PE32      = 28;
constexpr size_t   OPT_IMAGE_BASE_PLUS      = 24;
constexpr size_t   OPT_SECTION_ALIGNMENT    = 32;
constexpr size_t   OPT_FILE_ALIGNMENT       = 36;
constexpr size_t   OPT_SIZE_OF_IMAGE        = 56;
constexpr size_t   OPT_DIRECTORY_COUNT_PE32 = 92;
constexpr size_t   OPT_DIRECTORY_COUNT_PLUS = 108;
constexpr uint32_t DIRECTORY_BASERELOC      = 5;
constexpr size_t   SECTION_HEADER_SIZE      = 40;
constexpr size_t   SECTION_VIRTUAL_ADDRESS  = 12;
constexpr size_t   SECTION_RAW_SIZE         = 16;
constexpr size_t   SECTION_RAW_POINTER      = 20;
constexpr size_t   RELOC_BLOCK_HEADER       = 8;

constexpr uint16_t REL_BASED_ABSOLUTE       = 0;
constexpr uint16_t REL_BASED_HIGH           = 1;
constexpr uint16_t REL_BASED_LOW            = 2;
constexpr uint16_t REL_BASED_HIGHLOW        = 3;
constexpr uint16_t REL_BASED_DIR64          = 10;

uint64_t
Le (
  const uint8_t  *Bytes,
  size_t         Width
  )
{
  uint64_t Value = 0;
  for (size_t Index = Width; Index > 0; Index--) {
    Value = (Value << 8) | Bytes[Index - 1];
  }
  return Value;
}

void
PutLe (
  uint8_t   *Bytes,
  uint64_t  Value,
  size_t    Width
  )
{
  for (size_t Index = 0; Index < Width; Index++) {
    Bytes[Index] = static_cast<uint8_t>(Value >> (8 * Index));
  }
}

std::string
Hex (
  uint64_t  Value
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

/** Offset of the optional header; 0 when the headers do not fit. **/
size_t
OptionalHeader (
  const uint8_t  *Image,
  size_t         Size,
  std::string    *Error
  )
{
  if (Size < DOS_LFANEW_OFFSET + 4 || Le (Image, 2) != DOS_SIGNATURE) {
    *Error = "no MZ header";
    return 0;
  }
  size_t Pe = static_cast<size_t>(Le (Image + DOS_LFANEW_OFFSET, 4));
  if (Pe > Size || Size - Pe < 4 + COFF_HEADER_SIZE || Le (Image + Pe, 4) != PE_SIGNATURE) {
    *Error = "no PE signature at the offset the MZ header gives (" + Hex (Pe) + ")";
    return 0;
  }
  return Pe + 4 + COFF_HEADER_SIZE;
}

} // namespace

bool
ReadPeHeaders (
  const uint8_t  *Image,
  size_t         Size,
  PE_HEADERS     *Headers,
  std::string    *Error
  )
{
  *Headers = PE_HEADERS ();
  size_t Optional = OptionalHeader (Image, Size, Error);
  if (Optional == 0) {
    return false;
  }
  const uint8_t *Coff        = Image + Optional - COFF_HEADER_SIZE;
  size_t        OptionalSize = static_cast<size_t>(Le (Coff + COFF_OPTIONAL_SIZE, 2));
  size_t        Sections     = static_cast<size_t>(Le (Coff + COFF_SECTIONS, 2));
  if (OptionalSize < 2 || OptionalSize > Size - Optional) {
    *Error = "the optional header (" + Hex (OptionalSize) + " bytes) does not fit the image";
    return false;
  }
  const uint8_t  *Opt  = Image + Optional;
  const uint16_t Magic = static_cast<uint16_t>(Le (Opt, 2));
  if (Magic != PE32_MAGIC && Magic != PE32_PLUS_MAGIC) {
    *Error = "optional header magic " + Hex (Magic) + " is neither PE32 (10Bh) nor PE32+ (20Bh)";
    return false;
  }
  Headers->Plus = Magic == PE32_PLUS_MAGIC;
  const size_t CountAt = Headers->Plus ? OPT_DIRECTORY_COUNT_PLUS : OPT_DIRECTORY_COUNT_PE32;
  if (OptionalSize < CountAt + 4) {
    *Error = "the optional header (" + Hex (OptionalSize) + " bytes) is too short for its fields";
    return false;
  }
  Headers->Machine             = static_cast<uint16_t>(Le (Coff, 2));
  Headers->RelocationsStripped = (Le (Coff + COFF_CHARACTERISTICS, 2) & FILE_RELOCS_STRIPPED) != 0;
  Headers->EntryPoint          = static_cast<uint32_t>(Le (Opt + OPT_ENTRY_POINT, 4));
  Headers->ImageBase           = Headers->Plus ? Le (Opt + OPT_IMAGE_BASE_PLUS, 8) : Le (Opt + OPT_IMAGE_BASE_PE32, 4);
  Headers->SectionAlignment    = static_cast<uint32_t>(Le (Opt + OPT_SECTION_ALIGNMENT, 4));
  Headers->FileAlignment       = static_cast<uint32_t>(Le (Opt + OPT_FILE_ALIGNMENT, 4));
  Headers->SizeOfImage         = static_cast<uint32_t>(Le (Opt + OPT_SIZE_OF_IMAGE, 4));
  const size_t Directories     = static_cast<size_t>(Le (Opt + CountAt, 4));
  const size_t Reloc           = CountAt + 4 + 8 * DIRECTORY_BASERELOC;
  if (Directories > DIRECTORY_BASERELOC && Reloc + 8 <= OptionalSize) {
    Headers->RelocationRva  = static_cast<uint32_t>(Le (Opt + Reloc, 4));
    Headers->RelocationSize = static_cast<uint32_t>(Le (Opt + Reloc + 4, 4));
  }

  const size_t Table = Optional + OptionalSize;
  if (Sections > (Size - Table) / SECTION_HEADER_SIZE) {
    *Error = std::to_string (Sections) + " section headers do not fit the image";
    return false;
  }
  Headers->RunsInPlace = true;
  for (size_t Index = 0; Index < Sections; Index++) {
    const uint8_t *Section = Image + Table + Index * SECTION_HEADER_SIZE;
    uint64_t      Raw      = Le (Section + SECTION_RAW_SIZE, 4);
    if (Raw != 0 && Le (Section + SECTION_RAW_POINTER, 4) != Le (Section + SECTION_VIRTUAL_ADDRESS, 4)) {
      Headers->RunsInPlace = false;
    }
  }
  return true;
}

bool
RebasePeImage (
  uint8_t   *Image,
  size_t    Size,
  uint64_t  NewBase,
  uint32_t  *Applied,
  std::string *Error
  )
{
  *Applied = 0;
  PE_HEADERS Headers;
  if (!ReadPeHeaders (Image, Size, &Headers, Error)) {
    return false;
  }
  if (!Headers.RunsInPlace) {
    *Error = "its sections do not lie at their addresses in the file (file alignment " +
             Hex (Headers.FileAlignment) + ", section alignment " + Hex (Headers.SectionAlignment) +
             "): it cannot run in place";
    return false;
  }
  if (!Headers.Plus && NewBase > 0xFFFFFFFFull) {
    *Error = "a PE32 image cannot be based above 4 GiB";
    return false;
  }
  const uint64_t Delta = NewBase - Headers.ImageBase;
  if (Delta == 0) {
    return true;
  }
  if (Headers.RelocationsStripped || Headers.RelocationRva == 0) {
    *Error = "it carries no base relocations";
    return false;
  }
  if (Headers.RelocationRva > Size || Headers.RelocationSize > Size - Headers.RelocationRva) {
    *Error = "its base relocations (" + Hex (Headers.RelocationSize) + " bytes at " + Hex (Headers.RelocationRva) +
             ") lie outside the image";
    return false;
  }

  //
  // Two passes: every entry is checked before any location changes.
  //
  struct FIX {
    size_t    Offset;
    uint16_t  Type;
  };
  std::vector<FIX> Fixes;
  const uint8_t    *Blocks = Image + Headers.RelocationRva;
  size_t           At      = 0;
  while (At + RELOC_BLOCK_HEADER <= Headers.RelocationSize) {
    uint64_t Page      = Le (Blocks + At, 4);
    size_t   BlockSize = static_cast<size_t>(Le (Blocks + At + 4, 4));
    if (BlockSize < RELOC_BLOCK_HEADER || BlockSize > Headers.RelocationSize - At) {
      *Error = "the base relocation block at " + Hex (Headers.RelocationRva + At) + " gives size " + Hex (BlockSize);
      return false;
    }
    for (size_t Entry = At + RELOC_BLOCK_HEADER; Entry + 2 <= At + BlockSize; Entry += 2) {
      uint16_t Word   = static_cast<uint16_t>(Le (Blocks + Entry, 2));
      uint16_t Type   = static_cast<uint16_t>(Word >> 12);
      uint64_t Where  = Page + (Word & 0x0FFF);
      size_t   Width  = Type == REL_BASED_DIR64 ? 8 : Type == REL_BASED_HIGHLOW ? 4 : 2;
      if (Type == REL_BASED_ABSOLUTE) {
        continue;
      }
      if (Type != REL_BASED_HIGHLOW && Type != REL_BASED_DIR64 && Type != REL_BASED_HIGH && Type != REL_BASED_LOW) {
        *Error = "base relocation type " + std::to_string (Type) + " at RVA " + Hex (Where) + " is not applied by this tool";
        return false;
      }
      if (Where > Size || Width > Size - Where) {
        *Error = "a base relocation at RVA " + Hex (Where) + " lies outside the image's " + Hex (Size) + " bytes";
        return false;
      }
      Fixes.push_back ({ static_cast<size_t>(Where), Type });
    }
    At += BlockSize;
  }

  for (const FIX &Fix : Fixes) {
    uint8_t *Location = Image + Fix.Offset;
    switch (Fix.Type) {
      case REL_BASED_HIGHLOW:
        PutLe (Location, Le (Location, 4) + Delta, 4);
        break;
      case REL_BASED_DIR64:
        PutLe (Location, Le (Location, 8) + Delta, 8);
        break;
      case REL_BASED_HIGH:
        PutLe (Location, Le (Location, 2) + (Delta >> 16), 2);
        break;
      default:      // LOW
        PutLe (Location, Le (Location, 2) + Delta, 2);
        break;
    }
  }
  size_t Optional = OptionalHeader (Image, Size, Error);
  if (Headers.Plus) {
    PutLe (Image + Optional + OPT_IMAGE_BASE_PLUS, NewBase, 8);
  } else {
    PutLe (Image + Optional + OPT_IMAGE_BASE_PE32, NewBase, 4);
  }
  *Applied = static_cast<uint32_t>(Fixes.size ());
  return true;
}

} // namespace peimage
