/** @file
  The options that describe the board a command boots (`boot` and `setup
  apply` take them alike): --board, then the options that replace a part of
  it (FRU, Platform Data region, flash, setup defaults, attributes).
**/
#ifndef TOOLS_PLATFORMINFO_SIM_BOARD_OPTIONS_H_
#define TOOLS_PLATFORMINFO_SIM_BOARD_OPTIONS_H_

#include "Report.h"

#include <Board/BoardDescription.h>

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace cli {

struct BOARD_ARGS {
  std::string               Board = "default";
  std::string               Fru;
  std::string               Pdr;
  std::string               Flash;
  std::string               SetupDefaults;
  std::vector<std::string>  Attributes;        // NAME=TEXT
  std::vector<std::string>  AttributeBytes;    // NAME=HEX
  bool                      NoAttributePpi = false;
  bool                      GpioFails      = false;
};

/** The options of Command that describe the board, into Args. **/
VOID AddBoardOptions (CLI::App *Command, BOARD_ARGS &Args);

/** The board the options describe: --board, then each option that replaces a part of it. **/
bool PrepareBoard (const BOARD_ARGS &Args, sim::BOARD_DESCRIPTION &Board, std::string *Error);

/** The parts of the board the options replaced, for the report's Override lines and *_source keys. **/
std::vector<report::REPORT_OVERRIDE> BoardOverrides (const BOARD_ARGS &Args);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_BOARD_OPTIONS_H_
