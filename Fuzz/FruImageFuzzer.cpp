/** @file
  Fuzz target: the FRU image tool on any bytes (an EEPROM dump from a board).

  The text view shows any image without reading past it. An image that
  decodes is a description the builder accepts, and the image built from it
  decodes to the same description: decode, build, decode gives what the
  first decode gave.
**/
#include "FuzzSupport.h"

#include <Formats/Fru/FruImage.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::vector<uint8_t> Image (Data, Data + Size);
  std::string          Text = fru::ShowFruImage (Image);
  FUZZ_CHECK (!Text.empty (), "empty text view");

  fru::FRU_DESCRIPTION Description;
  std::string          Error;
  if (!fru::DecodeFruImage (Image, &Description, &Error)) {
    FUZZ_CHECK (!Error.empty (), "refused without a reason");
    return 0;
  }
  std::vector<uint8_t> Rebuilt;
  FUZZ_CHECK (fru::BuildFruImage (Description, &Rebuilt, &Error), "decoded image does not build: " + Error);
  FUZZ_CHECK (Rebuilt.size () <= fru::FRU_EEPROM_BYTES, "rebuilt image of " + std::to_string (Rebuilt.size ()) + " bytes");
  fru::FRU_DESCRIPTION Again;
  FUZZ_CHECK (fru::DecodeFruImage (Rebuilt, &Again, &Error), "rebuilt image does not decode: " + Error);
  FUZZ_CHECK (Again == Description, "decode, build, decode changed the description");
  return 0;
}
