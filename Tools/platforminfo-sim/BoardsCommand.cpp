/** @file
  platforminfo-sim boards [--check] [--json].
**/
#include "BoardsCommand.h"

#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace cli {

namespace {

constexpr int EXIT_MISMATCH = 1;

} // namespace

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
      std::printf ("%-22s %-8s %s\n", "NAME", "BOARD ID", "SUMMARY");
    }
    for (const sim::BUILTIN_BOARD &Board : Boards) {
      if (Json) {
        List.push_back ({ { "name", Board.Name }, { "expected_board_id", Board.ExpectedBoardId },
                          { "summary", Board.Summary } });
      } else {
        std::printf ("%-22s 0x%02X     %s\n", Board.Name.c_str (), Board.ExpectedBoardId, Board.Summary.c_str ());
      }
    }

    if (Json) {
      std::printf ("%s\n", nlohmann::ordered_json ({ { "boards", List } }).dump (2).c_str ());
    }
    return 0;
  }

  //
  // Boot each board; progress goes to stderr so that stdout stays a table.
  //
  size_t Mismatches = 0;
  if (!Json) {
    std::printf ("%-22s %-8s %-8s %s\n", "NAME", "EXPECTED", "GOT", "RESULT");
  }
  for (size_t Index = 0; Index < Boards.size (); Index++) {
    const sim::BUILTIN_BOARD &Board = Boards[Index];
    std::fprintf (stderr, "[%zu/%zu] booting %s\n", Index + 1, Boards.size (), Board.Name.c_str ());
    sim::BOOT_RESULT     Result = sim::RunBoot (Board.Make ());
    std::optional<UINT8> Id;
    if (Result.Record.has_value () && Result.Record->size () > sim::PDR_TYPE_OFFSET) {
      Id = (*Result.Record)[sim::PDR_TYPE_OFFSET];
    }

    bool Ok = Id.has_value () && *Id == Board.ExpectedBoardId;
    Mismatches += Ok ? 0 : 1;
    if (Json) {
      List.push_back ({ { "name", Board.Name }, { "expected_board_id", Board.ExpectedBoardId },
                        { "board_id", Id.has_value () ? nlohmann::ordered_json (*Id) : nlohmann::ordered_json () },
                        { "ok", Ok } });
    } else {
      char Got[8] = "none";
      if (Id.has_value ()) {
        std::snprintf (Got, sizeof Got, "0x%02X", *Id);
      }
      std::printf ("%-22s 0x%02X     %-8s %s\n", Board.Name.c_str (), Board.ExpectedBoardId, Got, Ok ? "ok" : "MISMATCH");
    }
  }

  if (Json) {
    nlohmann::ordered_json Report = { { "boards", List }, { "mismatches", Mismatches } };
    std::printf ("%s\n", Report.dump (2).c_str ());
  } else {
    std::printf ("%zu of %zu boards give their expected board id\n", Boards.size () - Mismatches, Boards.size ());
  }
  return Mismatches == 0 ? 0 : EXIT_MISMATCH;
}

} // namespace cli
