/** @file
  One boot of the module on a simulated board; what it left behind is the
  boot result (Part/BootResult.h).
**/
#ifndef SIMULATOR_BOARD_BOOT_H_
#define SIMULATOR_BOARD_BOOT_H_

#include <Core/Board.h>
#include <Part/BootResult.h>

#include <functional>

namespace sim {

struct BOARD_DESCRIPTION;

struct BOOT_OPTIONS {
  BOOLEAN    KeepTrace = FALSE;
  /**
    Let the board answer repeated reads of a register that its model says
    holds without calling the model (BOARD::SetReadHolds). The boot is the
    same either way; off is the slow reference.
  **/
  BOOLEAN    ReadHolds = TRUE;
  /**
    Profile the boot (BOOT_RESULT::Profile): the module's step markers and
    the time of every register, from the module entry to the end of the
    later PEI events. Costs the register names of every access, as the
    trace does; the boot is the same.
  **/
  BOOLEAN    Profile = FALSE;
  /**
    Runs after the module entry returned and before permanent memory is
    installed, with the HOB list of that moment: the place where the other
    modules of a boot would run (tests use it to fill the host-state table).
  **/
  std::function<VOID (VOID *HobList)>  AfterEntry;
};

/**
  One boot: power on; attach the devices; start the PEI Foundation; install
  the providers; call the module entry; run the later PEI events; collect
  what the module left. The board parts (BoardPart.h) do their share of each
  phase in part order.
**/
BOOT_RESULT RunBoot (const BOARD_DESCRIPTION &Board, const BOOT_OPTIONS &Options = {});

} // namespace sim

#endif // SIMULATOR_BOARD_BOOT_H_
