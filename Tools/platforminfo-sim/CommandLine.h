/** @file
  What the commands of platforminfo-sim share: the exit status for bad
  input, the error line on standard error, and checks of option values whose
  failures read as one sentence.

  Each command group has a file of its own with a Register... function that
  declares its subcommands, their options and the callback that runs the
  command; the callback leaves the exit status in the Status it is given.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_COMMAND_LINE_H_
#define TOOLS_PLATFORMINFO_SIM_COMMAND_LINE_H_

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace cli {

/** Exit status for bad input, a command-line mistake and output that cannot be written. **/
constexpr int EXIT_BAD_INPUT = 2;

/** "platforminfo-sim: error: Message" on standard error; returns EXIT_BAD_INPUT. **/
int Fail (const std::string &Message);

/**
  A check of an option's value whose failure message reads as one sentence;
  CLI11 shows no name of it in the help (the option's type name says it).
**/
CLI::Validator Check (std::function<std::string (std::string &)> Test);

/** One of Values, with a suggestion for a slip. **/
CLI::Validator OneOf (std::vector<std::string> Values);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_COMMAND_LINE_H_
