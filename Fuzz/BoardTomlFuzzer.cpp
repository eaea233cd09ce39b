/** @file
  Fuzz target: the board description loader alone. Any text is a board or
  is refused with a reason; nothing else happens. File names inside the
  text are taken from a folder that does not exist, so the run reads no
  file of the tree.
**/
#include "FuzzSupport.h"

#include <Board/BoardToml.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::string            Text (reinterpret_cast<const char *>(Data), Size);
  sim::BOARD_DESCRIPTION Board;
  std::string            Error;
  if (!sim::ParseBoardDescription (Text, fuzz::FILES_FOLDER, &Board, &Error)) {
    FUZZ_CHECK (!Error.empty (), "refused without a reason");
  }
  return 0;
}
