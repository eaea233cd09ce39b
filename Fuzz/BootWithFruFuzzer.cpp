/** @file
  Fuzz target: a whole boot of the default board whose FRU EEPROM holds the
  input (its first 256 bytes; a shorter input is padded with erased bytes).

  Whatever the EEPROM holds, the FRU path publishes a 272-byte record with a
  NUL-terminated serial text, a board id from the product-name or
  part-number table or the default 0Eh, flavour word 0, the board id in
  CMOS, and raises no assertion beyond those of the same board with its own
  well-formed FRU image.
**/
#include "FuzzSupport.h"

#include <Board/BoardToml.h>
#include <Board/BuiltinBoards.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::vector<UINT8> Image (Data, Data + std::min (Size, sim::FRU_EEPROM_SIZE));
  Image.resize (sim::FRU_EEPROM_SIZE, 0xFF);

  static const sim::BOARD_DESCRIPTION Default = sim::FindBuiltinBoard ("default")->Make ();
  sim::BOARD_DESCRIPTION Board = Default;
  Board.FruImage               = Image;
  sim::BOOT_RESULT Result = sim::RunBoot (Board);

  FUZZ_CHECK (Result.Status == 0, "module returned " + std::to_string (Result.Status));
  FUZZ_CHECK (Result.Assertions == fuzz::BaselineAssertions (Default),
              std::to_string (Result.Assertions) + " assertions on the FRU path");
  FUZZ_CHECK (Result.Record.has_value (), "no record published");
  fuzz::CheckPublishedRecord (Result);
  const std::vector<UINT8> &Record = *Result.Record;
  FUZZ_CHECK (fuzz::IsFruBoardId (Record[fuzz::RECORD_BOARD_ID]),
              "board id " + std::to_string (Record[fuzz::RECORD_BOARD_ID]) + " on the FRU path");
  FUZZ_CHECK (fuzz::Word32 (Record, fuzz::RECORD_FLAVOR) == 0, "flavour word set on the FRU path");
  return 0;
}
