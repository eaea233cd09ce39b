/** @file
  Debug error level kept in CMOS 7Ah-7Dh and cached in MM0; the DebugLib
  instance of this module (print, assertion, board debug PPI copy).
**/
#ifndef LIBRARY_DEBUG_LEVEL_H_
#define LIBRARY_DEBUG_LEVEL_H_

#include <Library/DebugLib.h>

/** Module-global override of the level; 0 means "use CMOS". **/
VOID EFIAPI DebugLevelOverrideSet (IN UINT32 Level);

#endif
