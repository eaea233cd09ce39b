/** @file
  Fuzz target: a whole boot of the default board whose flash holds the
  input as its setup defaults file (a raw FFS file in a firmware volume of
  its own).

  Whatever the file holds, the module walks it within its bytes (the
  sanitizers watch every access), publishes a 272-byte record with a
  NUL-terminated serial text and the board id in CMOS, and identifies the
  board from its FRU as before (FROST CREEK, 14h): the defaults decide only
  the setup byte at DDh.
**/
#include "FuzzSupport.h"

#include <Board/BuiltinBoards.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  static const sim::BOARD_DESCRIPTION Default = sim::FindBuiltinBoard ("default")->Make ();
  sim::BOARD_DESCRIPTION Board = Default;
  Board.SetupDefaultsFile = std::vector<UINT8>(Data, Data + Size);
  sim::BOOT_RESULT Result = sim::RunBoot (Board);

  FUZZ_CHECK (Result.ModuleRan, "the module did not run");
  FUZZ_CHECK (Result.Record.has_value (), "no record published");
  fuzz::CheckPublishedRecord (Result);
  FUZZ_CHECK ((*Result.Record)[fuzz::RECORD_BOARD_ID] == 0x14,
              "board id " + std::to_string ((*Result.Record)[fuzz::RECORD_BOARD_ID]) + " for the FROST CREEK FRU");
  return 0;
}
