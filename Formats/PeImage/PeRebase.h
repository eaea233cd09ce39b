/** @file
  Reading the headers of a PE32 or PE32+ image and moving it to another
  base address by its base relocations, as firmware volume tools do for a
  PEIM that runs in place from flash: every HIGHLOW (and DIR64, HIGH, LOW)
  location gets the difference of the two bases added and ImageBase is set
  to the new base.

  Nothing is read outside the bytes given; a relocation block or entry
  that points outside the image is refused before anything is changed.
**/
#ifndef FORMATS_PE_IMAGE_PE_REBASE_H_
#define FORMATS_PE_IMAGE_PE_REBASE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace peimage {

struct PE_HEADERS {
  bool      Plus = false;             // PE32+ (optional header magic 20Bh)
  uint16_t  Machine = 0;
  uint64_t  ImageBase = 0;
  uint32_t  EntryPoint = 0;           // RVA
  uint32_t  SizeOfImage = 0;
  uint32_t  SectionAlignment = 0;
  uint32_t  FileAlignment = 0;
  uint32_t  RelocationRva = 0;        // base relocation directory, 0 when none
  uint32_t  RelocationSize = 0;
  bool      RelocationsStripped = false;   // IMAGE_FILE_RELOCS_STRIPPED
  /** Every section's data lies at its RVA in the file: the image runs where its bytes lie. **/
  bool      RunsInPlace = false;
};

/**
  The headers of the image of Size bytes at Image.

  @return false with the reason when it is no PE32 or PE32+ image or its
          headers reach past Size.
**/
bool ReadPeHeaders (const uint8_t *Image, size_t Size, PE_HEADERS *Headers, std::string *Error);

/**
  Moves the image to NewBase: applies its base relocations with the
  difference of NewBase and its ImageBase and sets ImageBase.

  @param[in,out] Image    The image; unchanged when false is returned.
  @param[in]     Size     Its bytes.
  @param[in]     NewBase  The address it will run at.
  @param[out]    Applied  Relocation entries applied (ABSOLUTE padding not counted).

  @return false with the reason: not a PE image, relocations stripped or
          missing while the base changes, an entry type this cannot apply,
          an entry outside the image, an image that does not run in place.
**/
bool RebasePeImage (uint8_t *Image, size_t Size, uint64_t NewBase, uint32_t *Applied, std::string *Error);

} // namespace peimage

#endif // FORMATS_PE_IMAGE_PE_REBASE_H_
