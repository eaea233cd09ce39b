/** @file
  Reading setup variables through the module's ReadSetupField on a booted
  board: what each variable's HOB holds after the attribute overlays.
**/
#ifndef SIMULATOR_BOARD_SETUP_APPLY_H_
#define SIMULATOR_BOARD_SETUP_APPLY_H_

#include "Boot.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SETUP_APPLY_RESULT {
  std::string                         Variable;   // table name
  EFI_GUID                            Guid{};
  UINT32                              Status = 0; // 32-bit view of ReadSetupField's status
  std::optional<std::vector<UINT8>>   Data;       // the variable's HOB data after the boot; none: no HOB
};

/**
  Boot the board and, once the module entry has returned, call the module's
  ReadSetupField for each variable in turn (offset 0, one byte), so that its
  overlays run on the variable's HOB.

  @param[in]  Board      The board.
  @param[in]  Variables  Setup variable table names, in the order to read them;
                         every name must be one of the table (see
                         IsSetupVariableName).
  @param[out] Boot       The boot's result (optional).

  @return One result per name, in order.
**/
std::vector<SETUP_APPLY_RESULT> ApplySetupVariables (const BOARD_DESCRIPTION &Board,
                                                     const std::vector<std::string> &Variables,
                                                     BOOT_RESULT *Boot = nullptr);

/** The ten setup variable names, in table order. **/
std::vector<std::string> SetupVariableNames ();

bool IsSetupVariableName (const std::string &Name);

} // namespace sim

#endif // SIMULATOR_BOARD_SETUP_APPLY_H_
