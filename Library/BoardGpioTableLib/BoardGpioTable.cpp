/** @file
  Board GPIO table of this board: the two pads of the first management
  SMBus, GPP_C 12 (ME_SMB0_CLK) and 13 (ME_SMB0_DATA), switched to native
  function 3 so that the board FRU EEPROM can be read. Every other setting
  of the pads stays as the hardware has it.
**/
#include <Library/BoardGpioTableLib/BoardGpioTableLib.h>

#include <Library/PlatformHardwareLib.h>

namespace {

constexpr UINT32 GPIO_GROUP_GPP_C      = 2;
/** Pad function field: native function 3 (the change bit and mode 3). **/
constexpr UINT32 GPIO_CFG_NATIVE_FUNCTION3 = 0x00000007;

//
//  GpioPad                              Word0                      Word1
//
constexpr GPIO_INIT_ENTRY mBoardGpioTable[] = {
  { GPIO_PAD_DEF (GPIO_GROUP_GPP_C, 12), { GPIO_CFG_NATIVE_FUNCTION3, 0 } },   // ME_SMB0_CLK
  { GPIO_PAD_DEF (GPIO_GROUP_GPP_C, 13), { GPIO_CFG_NATIVE_FUNCTION3, 0 } },   // ME_SMB0_DATA
};

} // namespace

/**
  The board GPIO table: the one built into the image, unless the platform
  supplies the board's table itself (a simulated board boots the module with
  the table of its description). A supplied table that is not whole rows, or
  not aligned for them, is not used.
**/
VOID
EFIAPI
BoardGpioTableGet (
  OUT CONST GPIO_INIT_ENTRY  **Table,
  OUT UINTN                  *Count
  )
{
  UINTN      Size = 0;
  CONST VOID *Supplied = PlatformBoardTableGet (BOARD_GPIO_TABLE_NAME, &Size);

  if (Supplied != NULL && Size % sizeof (GPIO_INIT_ENTRY) == 0 &&
      ((UINTN)Supplied % alignof (GPIO_INIT_ENTRY)) == 0) {
    *Table = (CONST GPIO_INIT_ENTRY *)Supplied;
    *Count = Size / sizeof (GPIO_INIT_ENTRY);
    return;
  }
  *Table = mBoardGpioTable;
  *Count = sizeof (mBoardGpioTable) / sizeof (mBoardGpioTable[0]);
}
