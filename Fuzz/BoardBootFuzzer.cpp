/** @file
  Fuzz target: a board description, then a boot of that board.

  Whatever the board, a published record keeps its promises: 272 bytes, a
  NUL-terminated serial text, the board id in CMOS; on the FRU path a board
  id from the tables or the default, on the Platform Data region path a type
  from 1 to 25h or FFh.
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
  if (!sim::ParseBoardDescription (Text, "/nonexistent-fuzz-folder", &Board, &Error)) {
    return 0;
  }
  sim::BOOT_RESULT Result = sim::RunBoot (Board);
  fuzz::CheckPublishedRecord (Result);
  if (Result.Record.has_value ()) {
    UINT8 Id = (*Result.Record)[fuzz::RECORD_BOARD_ID];
    if (Board.GpioProgramFails) {
      FUZZ_CHECK ((Id >= 1 && Id <= 0x25) || Id == 0xFF, "board id " + std::to_string (Id) + " from the region");
    } else {
      FUZZ_CHECK (fuzz::IsFruBoardId (Id), "board id " + std::to_string (Id) + " on the FRU path");
    }
  }
  return 0;
}
