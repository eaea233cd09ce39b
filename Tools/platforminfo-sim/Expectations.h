/** @file
  A boot compared with what its board should make the module do (the
  `[expect]` table of a description, or a built-in board's board id and
  setup byte).
**/
#ifndef TOOLS_PLATFORMINFO_SIM_EXPECTATIONS_H_
#define TOOLS_PLATFORMINFO_SIM_EXPECTATIONS_H_

#include <Board/BoardDescription.h>
#include <Board/BoardExpectations.h>
#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace report {

/** One expectation and what the boot gave. **/
struct EXPECTATION_CHECK {
  std::string    Key;        // "board_id", "setup_byte", "record[0x70]", ... (the [expect] key)
  std::string    What;       // "board id", "setup byte", "record byte 0x70", ...
  std::string    Expected;   // "0x42"
  std::string    Got;        // "0x01", "none (no record)"
  bool           Met;
};

/**
  Each expectation in a fixed order (board id, identification path, setup
  byte, assertions, status, then the record bytes as given), compared with
  the boot. Path is the identification path the report gives.
**/
std::vector<EXPECTATION_CHECK> CheckExpectations (const sim::BOARD_EXPECTATIONS &Expect,
                                                  const sim::BOOT_RESULT &Result, const std::string &Path);

/** TRUE when every check is met (also when there are none). **/
bool AllMet (const std::vector<EXPECTATION_CHECK> &Checks);

/**
  "5 met" or "5 met, 1 not: setup byte 0x01, expected 0x42; ..." (every
  expectation not met, in check order).
**/
std::string ExpectationsSummary (const std::vector<EXPECTATION_CHECK> &Checks);

/** {"met": n, "not_met": n, "checks": [{"key", "what", "expected", "got", "met"}]}. **/
nlohmann::ordered_json ExpectationsJson (const std::vector<EXPECTATION_CHECK> &Checks);

/** A built-in board's expectations: the board id and setup byte its row gives. **/
sim::BOARD_EXPECTATIONS BuiltinExpectations (const sim::BUILTIN_BOARD &Board);

/**
  What the board named by BoardArgument (the value of --board, or a file of
  `boards --check`) should make the module do: its description's [expect]
  table, or a built-in board's board id and setup byte (*Builtin is then
  TRUE; Builtin may be null).
**/
sim::BOARD_EXPECTATIONS ExpectationsOf (const std::string &BoardArgument, const sim::BOARD_DESCRIPTION &Board,
                                        bool *Builtin = nullptr);

/**
  The identification path of a boot as the report gives it: from the
  module's messages; when the debug level silenced them and the board has
  no board debug PPI, from a second boot of the same board with one
  (*SecondBoot is then TRUE). UNKNOWN_PATH when neither tells.
**/
std::string ReportedIdentificationPath (const sim::BOARD_DESCRIPTION &Board, const sim::BOOT_RESULT &Result,
                                        bool *SecondBoot);

} // namespace report

#endif // TOOLS_PLATFORMINFO_SIM_EXPECTATIONS_H_
