/** @file
  platforminfo-sim fru build, fru show and fru check.

  `fru show` and `fru check` exit 0 for a sound image and 1 for a damaged
  or blank one (after showing what could be read); 2 for bad input.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_FRU_COMMANDS_H_
#define TOOLS_PLATFORMINFO_SIM_FRU_COMMANDS_H_

#include <string>

namespace cli {

/** fru build DESC.toml -o FILE (`-`: standard output). **/
int FruBuildCommand (const std::string &Description, const std::string &Output);

/** fru show FILE [--format text|ipmitool|json]. **/
int FruShowCommand (const std::string &Path, const std::string &Format);

/** fru check FILE: only the verdict. **/
int FruCheckCommand (const std::string &Path);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_FRU_COMMANDS_H_
