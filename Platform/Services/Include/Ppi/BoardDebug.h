/** @file
  Board debug PPI of the board's debug module: a copy of important messages
  (first operation) and of checkpoint codes (third operation).
**/
#ifndef PLATFORM_SERVICES_PPI_BOARD_DEBUG_H_
#define PLATFORM_SERVICES_PPI_BOARD_DEBUG_H_

#include <PiPei.h>

inline constexpr EFI_GUID gBoardDebugPpiGuid =
  { 0xa61f37e7, 0xab6c, 0x47c1, { 0x24, 0x82, 0x18, 0x9c, 0xad, 0x98, 0x7a, 0xaa } };

typedef VOID (EFIAPI *BOARD_DEBUG_MESSAGE)(IN CONST CHAR8 *Text, IN UINTN Length);
typedef VOID (EFIAPI *BOARD_DEBUG_CHECKPOINT)(IN UINT16 IoPort, IN UINT32 Code);

typedef struct {
  BOARD_DEBUG_MESSAGE       Message;
  VOID                      *Reserved;
  BOARD_DEBUG_CHECKPOINT    Checkpoint;
} BOARD_DEBUG_PPI;

#endif
