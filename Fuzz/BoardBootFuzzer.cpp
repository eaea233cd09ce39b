/** @file
  Fuzz target: a board description, then a boot of that board.

  Whatever the board, a published record keeps its promises: 272 bytes, a
  NUL-terminated serial text, the board id in CMOS, and a board id the
  module can give: from the product-name or part-number tables or the
  default on the FRU path, a type from 1 to 25h or FFh on the Platform Data
  region path, and there the region's own type when the SPI PPI served the
  whole region. The console tells the paths apart as long as the board's
  debug level lets the messages through. No assertion text or post code
  D2h comes without its breakpoint, and an entry that published the record
  returned success.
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
    return 0;
  }
  sim::BOOT_RESULT Result = sim::RunBoot (Board);
  fuzz::CheckPublishedRecord (Result);

  //
  // An assertion prints its text, writes 0xD2 to port 0xCB0 and takes its
  // breakpoint; the host-state library's dead stop also writes 0xD2 and
  // posts "Loop" at 0xE8. A board may lose the text or the post code (a
  // closed decode window, a stuck UART), never invent one: neither count
  // passes the breakpoints.
  //
  UINT64 D2 = 0, DeadStops = 0, Texts = 0;
  for (const sim::POST_CODE &Code : Result.PostCodes) {
    D2        += (Code.Port == 0xCB0 && Code.Value == 0xD2) ? 1 : 0;
    DeadStops += (Code.Port == 0xE8 && Code.Value == 0x4C6F6F70) ? 1 : 0;
  }
  for (size_t At = Result.Com1.find ("ASSERT [PlatformInfo] "); At != std::string::npos;
       At = Result.Com1.find ("ASSERT [PlatformInfo] ", At + 1)) {
    Texts++;
  }
  FUZZ_CHECK (D2 <= Result.Assertions + DeadStops && Texts <= Result.Assertions,
              std::to_string (Result.Assertions) + " breakpoints, " + std::to_string (D2) + " post codes D2h, " +
                std::to_string (DeadStops) + " dead stops, " + std::to_string (Texts) + " assertion texts");
  if (Result.ModuleRan && Result.Record.has_value ()) {
    FUZZ_CHECK (Result.Status == 0, "record published, entry returned " + std::to_string (Result.Status));
  }

  if (Result.Record.has_value ()) {
    UINT8 Id = (*Result.Record)[fuzz::RECORD_BOARD_ID];
    BOOLEAN FromRegion = (Id >= 1 && Id <= 0x25) || Id == 0xFF;
    if (Result.Com1.find ("[WARNING] Reading platform information from Pdr") != std::string::npos) {
      FUZZ_CHECK (FromRegion, "board id " + std::to_string (Id) + " from the region");
      // A region the SPI PPI served whole gives its own type (or FFh).
      if (Result.Com1.find ("Platform Info from PDR: Type = ") != std::string::npos && Board.PdrImage.has_value () &&
          Board.PdrImage->size () >= sim::PDR_IMAGE_SIZE && Board.SpiPpiPresent && !Board.SpiReadFails) {
        FUZZ_CHECK (Id == fuzz::PdrBoardId (*Board.PdrImage),
                    "board id " + std::to_string (Id) + " for region type " +
                      std::to_string ((*Board.PdrImage)[fuzz::RECORD_BOARD_ID]));
      }
    } else if (Result.Com1.find ("Platform SerialNumber Type = ") != std::string::npos) {
      FUZZ_CHECK (fuzz::IsFruBoardId (Id), "board id " + std::to_string (Id) + " on the FRU path");
    } else {
      // A quiet console: either path may have run.
      FUZZ_CHECK (FromRegion, "board id " + std::to_string (Id) + " on neither path");
    }
  }
  return 0;
}
