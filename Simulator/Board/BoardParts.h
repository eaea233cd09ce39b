/** @file
  The board assembly: the list of board parts over the whole board
  description, and the wiring between parts (settings of one part that
  another's device models need). Each part sees only its own slice
  (Part/BoardPart.h); this is the one place where slices meet.
**/
#ifndef SIMULATOR_BOARD_BOARD_PARTS_H_
#define SIMULATOR_BOARD_BOARD_PARTS_H_

#include "BoardDescription.h"

#include <Part/BoardPart.h>

#include <memory>
#include <span>
#include <string>

namespace sim {

/**
  A part type in the list, over the whole board description: its slice is
  handed to the part's own functions, or its wiring is made from the other
  slices. Neither function is null.
**/
struct PART_ENTRY {
  const char                    *Name;
  /** Read the part's keys; false after a problem was reported (Fail). **/
  bool                          (*ReadToml)(BOARD_TOML &Toml, BOARD_DESCRIPTION &Board);
  /** The part's object for one boot; nullptr for a part with nothing to do at boot. **/
  std::unique_ptr<BOARD_PART>   (*Create)(const BOARD_DESCRIPTION &Board);
};

/** Every part type, in part order. **/
std::span<const PART_ENTRY> BoardParts ();

/**
  What the SMBus controller of Board is connected to: present where the
  machine has the SMBus function (B0:D31:F4, or the function the SMBus
  slice names), the PCH's revision id, the FRU EEPROM of [fru] (image and
  faults) at its address (FEh by default). Image data is referenced, so
  Board must outlive the devices attached with it.
**/
SMBUS_WIRING SmbusWiring (const BOARD_DESCRIPTION &Board);

/**
  A board whose machine has no sideband bridge (kind = "q35") has no GPIO
  communities: a GPIO fault or table of its description cannot act.

  @return false with the reason (naming Switch, the key or option that asks
          for it) when Board asks for one of them there.
**/
bool CheckGpioSwitchesCanAct (const BOARD_DESCRIPTION &Board, const std::string &Switch, std::string *Error);

} // namespace sim

#endif // SIMULATOR_BOARD_BOARD_PARTS_H_
