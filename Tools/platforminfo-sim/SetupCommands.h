/** @file
  platforminfo-sim setup build, setup show and setup apply: a setup defaults
  file from its description, the walk of one as the module makes it, and a
  board's setup variables after the attribute overlays.

  Exit status 0 when done (for `setup apply`: the boot ran, whatever the
  module returned); 2 for bad input.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_SETUP_COMMANDS_H_
#define TOOLS_PLATFORMINFO_SIM_SETUP_COMMANDS_H_

#include <CLI/CLI.hpp>

namespace cli {

/** `setup` and its commands with their options under App; a callback leaves the exit status in Status. **/
void RegisterSetupCommands (CLI::App &App, int &Status);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_SETUP_COMMANDS_H_
