/** @file
  platforminfo-sim flash show and flash add: the tree of a firmware image,
  compressed sections included, and an FFS file put into one of its volumes.

  Exit status 0 when done, 2 for bad input or a file that cannot be added
  (the reason on standard error; nothing is written then).
**/
#ifndef TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_
#define TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_

#include <CLI/CLI.hpp>

namespace cli {

/** `flash` and its commands with their options under App; a callback leaves the exit status in Status. **/
void RegisterFlashCommands (CLI::App &App, int &Status);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_
