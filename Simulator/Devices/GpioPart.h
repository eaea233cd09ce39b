/** @file
  The board GPIO as a part of the board description: the reset state of the
  pads (mode, locks, owner), whether the communities refuse lock messages,
  and the board GPIO table the module programs in place of its built-in one.
**/
#ifndef SIMULATOR_DEVICES_GPIO_PART_H_
#define SIMULATOR_DEVICES_GPIO_PART_H_

#include "GpioCommunity.h"

#include <Part/BoardPart.h>

#include <optional>
#include <vector>

namespace sim {

/** [gpio], [[gpio.pads]], [[gpio.board_table]] **/
struct GPIO_DESCRIPTION {
  /**
    Shortcut for a board GPIO table whose one row is a pad number out of range
    (GPP_C 23), so the GPIO step fails and the identity comes from the
    Platform Data region.
  **/
  BOOLEAN                                      GpioProgramFails  = FALSE;
  /** Pads whose reset state differs from GpioDefaultPadState. **/
  std::vector<GPIO_PAD_STATE>                  GpioPads;
  /** The communities refuse GPIO lock/unlock messages. **/
  BOOLEAN                                      GpioUnlockRefused = FALSE;
  /** Rows the module programs in place of its built-in table. **/
  std::optional<std::vector<GPIO_TABLE_ROW>>   GpioBoardTable;
  /**
    [gpio] name_buffer_hob_bytes: another module built the GPIO name buffer
    HOB before this one, with that many data bytes (zero); none when unset.
  **/
  std::optional<UINT32>                        GpioNameBufferHobBytes;
};

/** The board table that GpioProgramFails stands for. **/
std::vector<GPIO_TABLE_ROW> GpioFailingTable ();

/** Attaches both GPIO communities, supplies the board table; reports the SMBus pads and the table's pads. **/
extern const BOARD_PART_TYPE<GPIO_DESCRIPTION> gGpioPart;

} // namespace sim

#endif // SIMULATOR_DEVICES_GPIO_PART_H_
