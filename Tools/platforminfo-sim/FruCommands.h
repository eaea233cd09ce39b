/** @file
  platforminfo-sim fru build, fru show and fru check.

  `fru show` and `fru check` exit 0 for a sound image and 1 for a damaged
  or blank one (after showing what could be read); 2 for bad input.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_FRU_COMMANDS_H_
#define TOOLS_PLATFORMINFO_SIM_FRU_COMMANDS_H_

#include <CLI/CLI.hpp>

namespace cli {

/** `fru` and its commands with their options under App; a callback leaves the exit status in Status. **/
void RegisterFruCommands (CLI::App &App, int &Status);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_FRU_COMMANDS_H_
