/** @file
  platforminfo-sim boot: boots the module on a board and prints the report
  (text, or JSON with --json; some sections with --show; the register trace
  with --trace). Exit status 0 when the boot ran, whatever the module
  returned; 2 for bad input and for a board that cannot be booted at all.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_BOOT_COMMAND_H_
#define TOOLS_PLATFORMINFO_SIM_BOOT_COMMAND_H_

#include <CLI/CLI.hpp>

namespace cli {

/** `boot` with its options under App; its callback leaves the exit status in Status. **/
void RegisterBootCommand (CLI::App &App, int &Status);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_BOOT_COMMAND_H_
