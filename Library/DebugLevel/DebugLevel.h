/** @file
  Debug error level kept in CMOS 7Ah-7Dh and cached in MM0; the DebugLib
  instance of this module (print, assertion, board debug PPI copy).
**/
#ifndef LIBRARY_DEBUG_LEVEL_H_
#define LIBRARY_DEBUG_LEVEL_H_

#include <Library/DebugLib.h>
#include <Ppi/BoardDebug.h>

/** Module-global override of the level; 0 means "use CMOS". **/
VOID EFIAPI DebugLevelOverrideSet (IN UINT32 Level);

/**
  The board debug PPI (instance 0), or NULL when it is not installed or the
  PEI Services table pointer is not set up yet.
**/
CONST BOARD_DEBUG_PPI *EFIAPI BoardDebugPpiLocate (VOID);

#endif
