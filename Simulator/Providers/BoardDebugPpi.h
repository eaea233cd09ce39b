/** @file
  The board debug PPI of the board's debug module: it receives the module's
  debug messages and checkpoints.
**/
#ifndef SIMULATOR_PROVIDERS_BOARD_DEBUG_PPI_H_
#define SIMULATOR_PROVIDERS_BOARD_DEBUG_PPI_H_

#include <Part/BoardPart.h>

namespace sim {

/** [pei] board_debug_ppi **/
struct BOARD_DEBUG_DESCRIPTION {
  BOOLEAN   BoardDebugPpi = FALSE;
};

/** Collects the messages into BOOT_RESULT::BoardDebugMessages and reports them. **/
extern const BOARD_PART_TYPE<BOARD_DEBUG_DESCRIPTION> gBoardDebugPpi;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_BOARD_DEBUG_PPI_H_
