/** @file
  platforminfo-sim boards [--check] [--json].
**/
#ifndef TOOLS_PLATFORMINFO_SIM_BOARDS_COMMAND_H_
#define TOOLS_PLATFORMINFO_SIM_BOARDS_COMMAND_H_

#include <CLI/CLI.hpp>

namespace cli {

/** `boards` with its options under App; its callback leaves the exit status in Status. **/
void RegisterBoardsCommand (CLI::App &App, int &Status);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_BOARDS_COMMAND_H_
