/** @file
  The board's GPIO table: which pads the module programs, and how. Board
  data, kept apart from the code that applies it (PeiDxeSmmGpioLib).
**/
#ifndef LIBRARY_BOARD_GPIO_TABLE_LIB_H_
#define LIBRARY_BOARD_GPIO_TABLE_LIB_H_

#include <Library/PeiDxeSmmGpioLib/GpioLib.h>

/** Name under which a platform may supply a board GPIO table of its own. **/
inline constexpr CONST CHAR8 *BOARD_GPIO_TABLE_NAME = "BoardGpioTable";

/**
  The board GPIO table.

  @param[out] Table  First row.
  @param[out] Count  Rows.
**/
VOID EFIAPI BoardGpioTableGet (OUT CONST GPIO_INIT_ENTRY **Table, OUT UINTN *Count);

#endif
