/** @file
  Fuzz target: the Platform Data region image (the input; a shorter one is
  padded with erased bytes to the 272 bytes the module reads) on the default
  board whose GPIO step fails.

  The published board id is the region's type when it is 1 to 25h and FFh
  otherwise, the flavour word is the region's, and no assertion is raised
  beyond those of the same board with a well-formed region (type 1Ah).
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
  std::vector<UINT8> Image (Data, Data + Size);
  if (Image.size () < sim::PDR_IMAGE_SIZE) {
    Image.resize (sim::PDR_IMAGE_SIZE, 0xFF);
  }
  static const sim::BOARD_DESCRIPTION Default = sim::FindBuiltinBoard ("default")->Make ();
  sim::BOARD_DESCRIPTION Board = Default;
  Board.GpioProgramFails       = TRUE;
  sim::BOARD_DESCRIPTION WellFormed = Board;
  WellFormed.PdrImage               = std::vector<UINT8>(sim::PDR_IMAGE_SIZE, 0);
  (*WellFormed.PdrImage)[fuzz::RECORD_BOARD_ID] = 0x1A;
  Board.PdrImage          = Image;
  sim::BOOT_RESULT Result = sim::RunBoot (Board);

  FUZZ_CHECK (Result.Assertions == fuzz::BaselineAssertions (WellFormed),
              std::to_string (Result.Assertions) + " assertions on the region path");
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
