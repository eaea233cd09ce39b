/** @file
  A boot compared with what its board should make the module do (see
  Expectations.h).
**/
#include "Expectations.h"

#include "Report.h"

#include <Providers/SpiFlashPpi.h>

#include <cstdio>

namespace report {

namespace {

/** Record offset of the setup byte (byte 8 of "SocketCommonRcConfig"). **/
constexpr size_t RECORD_SETUP_BYTE = 0xDD;

std::string
ByteText (
  UINT8  Value
  )
{
  char Text[8];
  std::snprintf (Text, sizeof Text, "0x%02X", Value);
  return Text;
}

std::string
StatusText (
  UINT32  Status
  )
{
  char Text[16];
  std::snprintf (Text, sizeof Text, "0x%08X", Status);
  return std::string (Text) + " " + StatusName (Status);
}

/** The check of one record byte; a boot without a record (or one too short) meets none. **/
EXPECTATION_CHECK
RecordByteCheck (
  const sim::BOOT_RESULT  &Result,
  std::string             Key,
  std::string             What,
  size_t                  Offset,
  UINT8                   Expected
  )
{
  EXPECTATION_CHECK Check{ std::move (Key), std::move (What), ByteText (Expected), "", false };
  if (!Result.Record.has_value ()) {
    Check.Got = "none (no record)";
  } else if (Result.Record->size () <= Offset) {
    Check.Got = "none (the record ends before it)";
  } else {
    Check.Got = ByteText ((*Result.Record)[Offset]);
    Check.Met = (*Result.Record)[Offset] == Expected;
  }
  return Check;
}

} // namespace

std::vector<EXPECTATION_CHECK>
CheckExpectations (
  const sim::BOARD_EXPECTATIONS  &Expect,
  const sim::BOOT_RESULT         &Result,
  const std::string              &Path
  )
{
  std::vector<EXPECTATION_CHECK> Checks;
  if (Expect.BoardId.has_value ()) {
    Checks.push_back (RecordByteCheck (Result, "board_id", "board id", sim::PDR_TYPE_OFFSET, *Expect.BoardId));
  }
  if (Expect.IdentificationPath.has_value ()) {
    Checks.push_back ({ "identification_path", "identification path", "\"" + *Expect.IdentificationPath + "\"",
                        "\"" + Path + "\"", Path == *Expect.IdentificationPath });
  }
  if (Expect.SetupByte.has_value ()) {
    Checks.push_back (RecordByteCheck (Result, "setup_byte", "setup byte", RECORD_SETUP_BYTE, *Expect.SetupByte));
  }
  if (Expect.Assertions.has_value ()) {
    Checks.push_back ({ "assertions", "assertions", std::to_string (*Expect.Assertions),
                        std::to_string (Result.Assertions), Result.Assertions == *Expect.Assertions });
  }
  if (Expect.Status.has_value ()) {
    Checks.push_back ({ "status", "status", StatusText (*Expect.Status), StatusText (Result.Status),
                        Result.Status == *Expect.Status });
  }
  for (const auto &[Offset, Value] : Expect.RecordBytes) {
    char Where[16];
    std::snprintf (Where, sizeof Where, "0x%02zX", Offset);
    Checks.push_back (RecordByteCheck (Result, std::string ("record.") + Where, std::string ("record byte ") + Where,
                                      Offset, Value));
  }
  return Checks;
}

bool
AllMet (
  const std::vector<EXPECTATION_CHECK>  &Checks
  )
{
  for (const EXPECTATION_CHECK &Check : Checks) {
    if (!Check.Met) {
      return false;
    }
  }
  return true;
}

std::string
ExpectationsSummary (
  const std::vector<EXPECTATION_CHECK>  &Checks
  )
{
  size_t      Met = 0;
  std::string Misses;
  for (const EXPECTATION_CHECK &Check : Checks) {
    if (Check.Met) {
      Met++;
      continue;
    }
    Misses += (Misses.empty () ? "" : "; ") + Check.What + " " + Check.Got + ", expected " + Check.Expected;
  }

  std::string Text = std::to_string (Met) + " met";
  if (!Misses.empty ()) {
    Text += ", " + std::to_string (Checks.size () - Met) + " not: " + Misses;
  }
  return Text;
}

nlohmann::ordered_json
ExpectationsJson (
  const std::vector<EXPECTATION_CHECK>  &Checks
  )
{
  size_t                 Met  = 0;
  nlohmann::ordered_json List = nlohmann::ordered_json::array ();
  for (const EXPECTATION_CHECK &Check : Checks) {
    Met += Check.Met ? 1 : 0;
    List.push_back ({ { "key", Check.Key }, { "what", Check.What }, { "expected", Check.Expected },
                      { "got", Check.Got }, { "met", Check.Met } });
  }
  return { { "met", Met }, { "not_met", Checks.size () - Met }, { "checks", List } };
}

sim::BOARD_EXPECTATIONS
BuiltinExpectations (
  const sim::BUILTIN_BOARD  &Board
  )
{
  sim::BOARD_EXPECTATIONS Expect;
  Expect.BoardId   = Board.ExpectedBoardId;
  Expect.SetupByte = Board.ExpectedSetupByte;
  return Expect;
}

sim::BOARD_EXPECTATIONS
ExpectationsOf (
  const std::string             &BoardArgument,
  const sim::BOARD_DESCRIPTION  &Board,
  bool                          *Builtin
  )
{
  if (Builtin != nullptr) {
    *Builtin = false;
  }
  if (!Board.Expect.Empty ()) {
    return Board.Expect;
  }
  // A built-in board is named without a '/' and without ".toml" (as --board takes it).
  bool Named = BoardArgument.find ('/') == std::string::npos &&
               (BoardArgument.size () < 5 || BoardArgument.compare (BoardArgument.size () - 5, 5, ".toml") != 0);
  if (const sim::BUILTIN_BOARD *Row = Named ? sim::FindBuiltinBoard (BoardArgument) : nullptr) {
    if (Builtin != nullptr) {
      *Builtin = true;
    }
    return BuiltinExpectations (*Row);
  }
  return {};
}

std::string
ReportedIdentificationPath (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result,
  bool                          *SecondBoot
  )
{
  *SecondBoot      = false;
  std::string Path = IdentificationPath (Result);
  //
  // With the console silenced by the debug level the module's own words
  // about the way it went are missing. The board debug PPI gets a copy of
  // every error and info message whatever the level: when the board has
  // none, the same board boots once more with one, and its copy tells.
  //
  if (Path == UNKNOWN_PATH && Result.Record.has_value () && Board.BoardDebugPpi == FALSE) {
    sim::BOARD_DESCRIPTION Listening = Board;
    Listening.BoardDebugPpi          = TRUE;
    std::string Again                = IdentificationPath (sim::RunBoot (Listening));
    if (Again != UNKNOWN_PATH) {
      *SecondBoot = true;
      return Again;
    }
  }
  return Path;
}

} // namespace report
