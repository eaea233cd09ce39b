/** @file
  The board GPIO as a part of the board description: whether programming the
  board's pads fails (GPIO community 0 does not answer).
**/
#ifndef SIMULATOR_DEVICES_GPIO_PART_H_
#define SIMULATOR_DEVICES_GPIO_PART_H_

#include <Board/BoardPart.h>

namespace sim {

/** [gpio] **/
struct GPIO_DESCRIPTION {
  BOOLEAN   GpioProgramFails = FALSE;     // GPIO step reports an error
};

/** With GpioProgramFails, maps a port over GPIO community 0 that reads all ones. **/
extern const BOARD_PART_TYPE gGpioPart;

} // namespace sim

#endif // SIMULATOR_DEVICES_GPIO_PART_H_
