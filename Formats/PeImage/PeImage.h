/** @file
  PE32 images and FFS files for a PI firmware volume, made from the
  freestanding i686 build's ELF images.

  ElfToPe32 turns an i686 ELF executable linked with --emit-relocs into a
  PE32 image at the same addresses: the image base is the ELF's first
  loaded byte minus the PE headers, every section's file offset equals its
  address relative to the base (so the image also runs where it lies, in
  place), every section's raw data covers its whole size (.bss included, as
  zeros), and each absolute 32-bit relocation (R_386_32) becomes a
  HIGHLOW base relocation. PC-relative relocations need nothing: the image
  moves as one piece.

  BuildFfsFile wraps an image in an FFS file: optional PEI dependency
  expression, the image section (PE32) aligned as the file's data
  alignment promises, an optional user-interface name.

  Both report a bad input with a message and never trust the input's
  offsets or sizes.
**/
#ifndef FORMATS_PE_IMAGE_PE_IMAGE_H_
#define FORMATS_PE_IMAGE_PE_IMAGE_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace peimage {

/** Section and file alignment of the images written (the same, so the image runs in place). **/
constexpr uint32_t PE_ALIGNMENT = 0x40;

enum class PE_SUBSYSTEM : uint16_t {
  EfiApplication       = 10,
  EfiBootServiceDriver = 11,
};

struct PE_OPTIONS {
  PE_SUBSYSTEM    Subsystem = PE_SUBSYSTEM::EfiBootServiceDriver;
};

/** What the conversion did, for the build's report. **/
struct PE_REPORT {
  uint32_t                    ImageBase       = 0;
  uint32_t                    EntryPoint      = 0;      // RVA
  uint32_t                    SizeOfImage     = 0;
  uint32_t                    Relocations     = 0;      // HIGHLOW entries
  std::vector<std::string>    Sections;                 // "name rva size"
};

/**
  Convert an ELF executable to a PE32 image.

  @param[in]  Elf      The ELF file's bytes.
  @param[in]  Options  Subsystem.
  @param[out] Pe       The PE32 image.
  @param[out] Report   What was written.
  @param[out] Error    Why the input was refused.

  @retval true   Pe holds the image.
  @retval false  Error says why (not i686, not linked with --emit-relocs,
                 a relocation type that a base relocation cannot express,
                 sections the PE layout cannot hold, truncated input).
**/
bool
ElfToPe32 (
  const std::vector<uint8_t>  &Elf,
  const PE_OPTIONS            &Options,
  std::vector<uint8_t>        *Pe,
  PE_REPORT                   *Report,
  std::string                 *Error
  );

using GUID_BYTES = std::array<uint8_t, 16>;

/**
  Parse "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" into the in-memory byte
  order of EFI_GUID (first three fields little-endian).
**/
bool
ParseGuid (
  const std::string  &Text,
  GUID_BYTES         *Guid
  );

/**
  Check that Image is a PE32 image for an i386 processor, the only kind an
  FFS file of this tool carries: the MZ header, the PE signature its
  e_lfanew points to, machine 14Ch and the PE32 optional header (10Bh).

  @param[out] Error  What the bytes are instead (an ELF file, a PE32+
                     image, no MZ header, a header cut short).
**/
bool
CheckPe32Image (
  const std::vector<uint8_t>  &Image,
  std::string                 *Error
  );

struct FFS_OPTIONS {
  GUID_BYTES                 Name{};
  uint8_t                    Type = 0x06;           // EFI_FV_FILETYPE_PEIM
  std::vector<GUID_BYTES>    DepexPush;             // PUSH each, AND them, END; empty: no depex section
  std::string                UiName;                // empty: no user-interface section
  uint8_t                    ImageSectionType = 0x10;   // EFI_SECTION_PE32
  uint32_t                   ImageAlignment = PE_ALIGNMENT;
};

/**
  Build an FFS file around an image.

  @param[in]  Image    The image section's contents (a PE32 image).
  @param[in]  Options  File name, type, depex, user-interface name, alignment.
  @param[out] File     The FFS file, State byte as in a volume of erase polarity 1.
  @param[out] Error    Why it cannot be built.
**/
bool
BuildFfsFile (
  const std::vector<uint8_t>  &Image,
  const FFS_OPTIONS           &Options,
  std::vector<uint8_t>        *File,
  std::string                 *Error
  );

} // namespace peimage

#endif // FORMATS_PE_IMAGE_PE_IMAGE_H_
