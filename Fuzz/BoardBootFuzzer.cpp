/** @file
  Fuzz target: a board description, then a boot of that board.

  Whatever the board, a published record keeps its promises: 272 bytes, a
  NUL-terminated serial text, the board id in CMOS, and a board id the
  module can give: from the product-name or part-number tables or the
  default on the FRU path, a type from 1 to 25h or FFh on the Platform Data
  region path. The console tells the paths apart as long as the board's
  debug level lets the messages through.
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
    BOOLEAN FromRegion = (Id >= 1 && Id <= 0x25) || Id == 0xFF;
    if (Result.Com1.find ("[WARNING] Reading platform information from Pdr") != std::string::npos) {
      FUZZ_CHECK (FromRegion, "board id " + std::to_string (Id) + " from the region");
    } else if (Result.Com1.find ("Platform SerialNumber Type = ") != std::string::npos) {
      FUZZ_CHECK (fuzz::IsFruBoardId (Id), "board id " + std::to_string (Id) + " on the FRU path");
    } else {
      // A quiet console: either path may have run.
      FUZZ_CHECK (FromRegion, "board id " + std::to_string (Id) + " on neither path");
    }
  }
  return 0;
}
