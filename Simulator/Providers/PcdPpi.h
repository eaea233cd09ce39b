/** @file
  The PCD PPI of the PCD module: 8-bit tokens of the default token space,
  read and written by token number. The board's database holds token 29.
**/
#ifndef SIMULATOR_PROVIDERS_PCD_PPI_H_
#define SIMULATOR_PROVIDERS_PCD_PPI_H_

#include <Part/BoardPart.h>

#include <utility>
#include <vector>

namespace sim {

/** Token of the kernel DMA protection settings the IIO overlay reads and writes. **/
constexpr UINT8 PCD_TOKEN_DMA_PROTECTION = 29;

/** [pcd] **/
struct PCD_DESCRIPTION {
  BOOLEAN                               PcdPpi     = TRUE;
  BOOLEAN                               PiPcdPpi   = FALSE;   // the PI PCD PPI as well (no tokens)
  std::vector<std::pair<UINT8, UINT8>>  PcdTokens8 = { { PCD_TOKEN_DMA_PROTECTION, 0x00 } };   // token, value at start
};

extern const BOARD_PART_TYPE<PCD_DESCRIPTION> gPcdPpi;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_PCD_PPI_H_
