/** @file
  Fuzz target: the Platform Data region image (the input; a shorter one is
  padded with erased bytes to the 272 bytes the module reads) on the default
  board whose GPIO step fails.

  The published board id is the region's type when it is 1 to 25h and FFh
  otherwise, the flavour word is the region's, and no assertion is raised.
**/
#include "FuzzSupport.h"

#include <Board/BoardToml.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::vector<UINT8> Image (Data, Data + Size);
  if (Image.size () < sim::PDR_IMAGE_SIZE) {
    Image.resize (sim::PDR_IMAGE_SIZE, 0xFF);
  }
  sim::BOARD_DESCRIPTION Board;
  Board.GpioProgramFails = TRUE;
  Board.PdrImage         = Image;
  sim::BOOT_RESULT Result = sim::RunBoot (Board);

  FUZZ_CHECK (Result.Assertions == 0, std::to_string (Result.Assertions) + " assertions on the region path");
  FUZZ_CHECK (Result.Record.has_value (), "no record published");
  fuzz::CheckPublishedRecord (Result);
  const std::vector<UINT8> &Record = *Result.Record;
  FUZZ_CHECK (Record[fuzz::RECORD_BOARD_ID] == fuzz::PdrBoardId (Image),
              "board id " + std::to_string (Record[fuzz::RECORD_BOARD_ID]) + " for region type " +
                std::to_string (Image[fuzz::RECORD_BOARD_ID]));
  FUZZ_CHECK (fuzz::Word32 (Record, fuzz::RECORD_FLAVOR) == fuzz::Word32 (Image, fuzz::RECORD_FLAVOR),
              "flavour word not the region's");
  return 0;
}
