/** @file
  Fuzz target: the FRU description loader (the TOML that `fru build` and a
  board's [fru] table take).

  Any text parses or is refused with a reason; a description that builds
  gives an image of at most 256 bytes that decodes to the same description.
**/
#include "FuzzSupport.h"

#include <Formats/Fru/FruImage.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::string          Text (reinterpret_cast<const char *>(Data), Size);
  fru::FRU_DESCRIPTION Description;
  std::string          Error;
  if (!fru::ParseFruToml (Text, &Description, &Error)) {
    FUZZ_CHECK (!Error.empty (), "refused without a reason");
    return 0;
  }
  std::vector<uint8_t> Image;
  if (!fru::BuildFruImage (Description, &Image, &Error)) {
    FUZZ_CHECK (!Error.empty (), "build refused without a reason");
    return 0;
  }
  FUZZ_CHECK (Image.size () <= fru::FRU_EEPROM_BYTES, "image of " + std::to_string (Image.size ()) + " bytes");
  fru::FRU_DESCRIPTION Decoded;
  FUZZ_CHECK (fru::DecodeFruImage (Image, &Decoded, &Error), "built image does not decode: " + Error);
  FUZZ_CHECK (Decoded == Description, "the built image holds another description");
  return 0;
}
