/** @file
  Fuzz target: the setup defaults file description (the TOML that
  `setup build` takes).

  Any text parses or is refused with a reason; a description that builds
  gives a file whose header the decoder finds and whose walk stays inside
  it.
**/
#include "FuzzSupport.h"

#include <Formats/SetupDefaults/SetupImage.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::string       Text (reinterpret_cast<const char *>(Data), Size);
  setup::SETUP_FILE Description;
  std::string       Error;
  if (!setup::ParseSetupToml (Text, &Description, &Error)) {
    FUZZ_CHECK (!Error.empty (), "refused without a reason");
    return 0;
  }
  std::vector<uint8_t> File;
  if (!setup::BuildSetupFile (Description, &File, &Error)) {
    FUZZ_CHECK (!Error.empty (), "build refused without a reason");
    return 0;
  }
  setup::SETUP_FILE_VIEW View = setup::DecodeSetupFile (File);
  FUZZ_CHECK (View.HasHeader == (File.size () >= 24), "built file without its header");
  FUZZ_CHECK (View.FileEnd <= File.size (), "walk past the built file");
  return 0;
}
