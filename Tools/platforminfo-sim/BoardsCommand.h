/** @file
  platforminfo-sim boards [--check] [--json].
**/
#ifndef TOOLS_PLATFORMINFO_SIM_BOARDS_COMMAND_H_
#define TOOLS_PLATFORMINFO_SIM_BOARDS_COMMAND_H_

namespace cli {

/**
  The built-in boards with the board id each must give, as a table or as
  JSON. With Check every board is booted (progress on standard error) and
  its board id compared; the result is 1 when any differs.
**/
int BoardsCommand (bool Check, bool Json);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_BOARDS_COMMAND_H_
