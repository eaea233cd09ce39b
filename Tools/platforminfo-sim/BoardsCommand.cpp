/** @file
  platforminfo-sim boards [--check] [--json].
**/
#include "BoardsCommand.h"

#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <optional>

namespace cli {

namespace {

constexpr int EXIT_MISMATCH = 1;

/** Record offset of the setup byte (byte 8 of "SocketCommonRcConfig"). **/
constexpr size_t RECORD_SETUP_BYTE = 0xDD;

/** Record byte at Offset, or none when the record is missing or too short. **/
std::optional<UINT8>
RecordByte (
  const sim::BOOT_RESULT  &Result,
  size_t                  Offset
  )
{
  if (!Result.Record.has_value () || Result.Record->size () <= Offset) {
    return std::nullopt;
  }

  return (*Result.Record)[Offset];
}

/** "0x1A", or "none". **/
std::string
ByteText (
  const std::optional<UINT8>  &Value
  )
{
  if (!Value.has_value ()) {
    return "none";
  }

  char Text[8];
  std::snprintf (Text, sizeof Text, "0x%02X", *Value);
  return Text;
}

nlohmann::ordered_json
ByteJson (
  const std::optional<UINT8>  &Value
  )
{
  return Value.has_value () ? nlohmann::ordered_json (*Value) : nlohmann::ordered_json ();
}

/**
  The built-in boards with the board id each must give, as a table or as
  JSON. With Check every board is booted (progress on standard error) and
  its board id compared; the result is 1 when any differs.
**/
int
BoardsCommand (
  bool  Check,
  bool  Json
  )
{
  const auto             &Boards = sim::BuiltinBoards ();
  nlohmann::ordered_json List    = nlohmann::ordered_json::array ();
  if (!Check) {
    if (!Json) {
      std::printf ("%-26s %-8s %-6s %s\n", "NAME", "BOARD ID", "SETUP", "SUMMARY");
    }
    for (const sim::BUILTIN_BOARD &Board : Boards) {
      if (Json) {
        List.push_back ({ { "name", Board.Name }, { "expected_board_id", Board.ExpectedBoardId },
                          { "expected_setup_byte", Board.ExpectedSetupByte }, { "summary", Board.Summary } });
      } else {
        std::printf ("%-26s 0x%02X     0x%02X   %s\n", Board.Name.c_str (), Board.ExpectedBoardId,
                     Board.ExpectedSetupByte, Board.Summary.c_str ());
      }
    }

    if (Json) {
      std::printf ("%s\n", nlohmann::ordered_json ({ { "boards", List } }).dump (2).c_str ());
    }
    return 0;
  }

  //
  // Boot each board; progress goes to stderr so that stdout stays a table.
  // A board passes when both its board id (record 0x68) and its setup byte
  // (record 0xDD) are the expected ones.
  //
  size_t Mismatches = 0;
  if (!Json) {
    std::printf ("%-26s %-8s %-8s %-8s %-8s %s\n", "NAME", "EXPECTED", "GOT", "SETUP", "GOT", "RESULT");
  }
  for (size_t Index = 0; Index < Boards.size (); Index++) {
    const sim::BUILTIN_BOARD &Board = Boards[Index];
    std::fprintf (stderr, "[%zu/%zu] booting %s\n", Index + 1, Boards.size (), Board.Name.c_str ());
    sim::BOOT_RESULT     Result    = sim::RunBoot (Board.Make ());
    std::optional<UINT8> Id        = RecordByte (Result, sim::PDR_TYPE_OFFSET);
    std::optional<UINT8> SetupByte = RecordByte (Result, RECORD_SETUP_BYTE);
    bool                 Ok        = Id == Board.ExpectedBoardId && SetupByte == Board.ExpectedSetupByte;

    Mismatches += Ok ? 0 : 1;
    if (Json) {
      List.push_back ({ { "name", Board.Name }, { "expected_board_id", Board.ExpectedBoardId },
                        { "board_id", ByteJson (Id) }, { "expected_setup_byte", Board.ExpectedSetupByte },
                        { "setup_byte", ByteJson (SetupByte) }, { "ok", Ok } });
    } else {
      std::printf ("%-26s 0x%02X     %-8s 0x%02X     %-8s %s\n", Board.Name.c_str (), Board.ExpectedBoardId,
                   ByteText (Id).c_str (), Board.ExpectedSetupByte, ByteText (SetupByte).c_str (),
                   Ok ? "ok" : "MISMATCH");
    }
  }

  if (Json) {
    nlohmann::ordered_json Report = { { "boards", List }, { "mismatches", Mismatches } };
    std::printf ("%s\n", Report.dump (2).c_str ());
  } else {
    std::printf ("%zu of %zu boards give their expected board id and setup byte\n", Boards.size () - Mismatches,
                 Boards.size ());
  }
  return Mismatches == 0 ? 0 : EXIT_MISMATCH;
}

} // namespace

/** What the options of `boards` hold. **/
struct BOARDS_ARGS {
  bool    Check = false;
  bool    Json  = false;
};

void
RegisterBoardsCommand (
  CLI::App  &App,
  int       &Status
  )
{
  auto Args = std::make_shared<BOARDS_ARGS> ();
  CLI::App *Boards = App.add_subcommand ("boards", "List the built-in boards with the board id and setup byte each must "
                                                   "give");
  Boards->add_flag ("--check", Args->Check,
                    "Boot every built-in board and compare its board id and setup byte with the expected ones");
  Boards->add_flag ("--json", Args->Json, "Print one JSON object: the boards, and with --check each board's "
                                               "expected and actual board id and setup byte");
  Boards->footer ("Examples:\n"
                  "  platforminfo-sim boards                  the list\n"
                  "  platforminfo-sim boards --check          boot each one and compare (progress on stderr)");
  Boards->callback ([Args, &Status]() { Status = BoardsCommand (Args->Check, Args->Json); });
}

} // namespace cli
