/** @file
  platforminfo-sim boards [--check [FILE|DIR|NAME ...]] [--json] [--junit FILE].
**/
#include "BoardsCommand.h"

#include "CliFiles.h"
#include "CommandLine.h"
#include "Expectations.h"

#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>
#include <Providers/SpiFlashPpi.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace cli {

namespace {

// Exit statuses of `boards --check`. When both kinds of trouble occur, CheckBoards returns
// EXIT_BAD_INPUT, so a 1 means that every board was booted.
constexpr int EXIT_MISMATCH  = 1;
constexpr int EXIT_BAD_INPUT = 2;

/** Record offset of the setup byte (byte 8 of "SocketCommonRcConfig"). **/
constexpr size_t RECORD_SETUP_BYTE = 0xDD;

/** Record byte at Offset, or none when the record is missing or too short. **/
std::optional<UINT8>
RecordByte (
  const sim::BOOT_RESULT  &Result,
  size_t                  Offset
  )
{
  // Reading the byte at Offset needs Offset + 1 bytes: for RECORD_SETUP_BYTE, DDh = 221, the
  // record must hold at least 222.
  if (!Result.Record.has_value () || Result.Record->size () <= Offset) {
    return std::nullopt;
  }

  return (*Result.Record)[Offset];
}

template <typename VALUE>
nlohmann::ordered_json
OptionalJson (
  const std::optional<VALUE>  &Value
  )
{
  // A default-constructed JSON value is null, so a missing byte still has its key in the output,
  // with null instead of a number.
  return Value.has_value () ? nlohmann::ordered_json (*Value) : nlohmann::ordered_json ();
}

/** What `boards --check` found for one board. **/
enum class OUTCOME { Ok, NotMet, NoExpectations, Error };

// One board's result, filled by CheckBoard and then read by both the printed report and the JUnit
// report, so that each board is booted once however many reports are written.
struct CHECKED_BOARD {
  std::string                            Label;     // the built-in name, or the file as given
  std::string                            File;      // "" for a built-in board
  std::string                            Name;      // the board's name ("" when it could not be read)
  // Starts as Error so that a return before the comparison counts as a failure; only a completed
  // boot changes it.
  OUTCOME                                Outcome = OUTCOME::Error;
  std::string                            Detail;    // the expectations summary, or the error
  sim::BOARD_EXPECTATIONS                Expect;
  std::vector<report::EXPECTATION_CHECK> Checks;
  // Empty when the boot left no record or one too short to hold the byte.
  std::optional<UINT8>                   BoardId;
  std::optional<UINT8>                   SetupByte;
  // Wall time of reading, booting and comparing; stays 0 when the board could not be resolved.
  double                                 Seconds = 0;
};

/** A board to check: a built-in one, or a description file. **/
struct BOARD_TO_CHECK {
  std::string    Argument;   // what ResolveBoard takes
  // Decides how the result is labelled (File and the JUnit class name); ResolveBoard is given the
  // argument alone.
  bool           Builtin;
};

/** Boot one board and compare it with its expectations. **/
CHECKED_BOARD
CheckBoard (
  const BOARD_TO_CHECK  &Item
  )
{
  CHECKED_BOARD Checked;
  Checked.Label = Item.Argument;
  Checked.File  = Item.Builtin ? "" : Item.Argument;

  // A steady clock does not jump when the system time is set, so the difference cannot be
  // negative. It starts before ResolveBoard so that loading the description is counted.
  auto                   Start = std::chrono::steady_clock::now ();
  sim::BOARD_DESCRIPTION Board;
  std::string            Error;
  if (!ResolveBoard (Item.Argument, &Board, &Error)) {
    Checked.Detail = Error;
    return Checked;
  }

  Checked.Name             = Board.Name;
  Checked.Expect           = report::ExpectationsOf (Item.Argument, Board);
  sim::BOOT_RESULT Result  = sim::RunBoot (Board);
  // Both bytes are taken before the outcome is known, so the JSON can show what a record held even
  // when the board ends up as an error.
  Checked.BoardId          = RecordByte (Result, sim::PDR_TYPE_OFFSET);
  Checked.SetupByte        = RecordByte (Result, RECORD_SETUP_BYTE);
  // A module that did not run must be ruled out first: otherwise a board without expectations
  // would be reported as merely having none, hiding the failed boot. Outcome keeps its initial
  // Error here.
  if (!Result.ModuleRan) {
    Checked.Detail = "the board cannot be booted";
    // The reasons are chained with colons: errors "A" and "B" give "the board cannot be booted: A:
    // B".
    for (const std::string &Text : Result.BootErrors) {
      Checked.Detail += ": " + Text;
    }
  } else if (Checked.Expect.Empty ()) {
    Checked.Outcome = OUTCOME::NoExpectations;
    Checked.Detail  = "no [expect] table: booted, nothing compared";
  } else {
    bool        SecondBoot = false;
    // The identification path is worked out from the board and the result together, and is handed
    // to CheckExpectations beside the result so that it can be compared too.
    std::string Path       = report::ReportedIdentificationPath (Board, Result, &SecondBoot);
    Checked.Checks         = report::CheckExpectations (Checked.Expect, Result, Path);
    Checked.Outcome        = report::AllMet (Checked.Checks) ? OUTCOME::Ok : OUTCOME::NotMet;
    Checked.Detail         = report::ExpectationsSummary (Checked.Checks);
  }
  Checked.Seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - Start).count ();
  return Checked;
}

const char *
OutcomeText (
  OUTCOME  Outcome
  )
{
  // There is no default case, so a compiler that checks switches over enums can point out an
  // outcome added later. The texts are also the "result" values of the JSON output, so changing
  // one changes what scripts read.
  switch (Outcome) {
    case OUTCOME::Ok:             return "ok";
    case OUTCOME::NotMet:         return "NOT MET";
    case OUTCOME::NoExpectations: return "none";
    case OUTCOME::Error:          return "ERROR";
  }
  return "";
}

/** Text with the five XML special characters escaped, control characters as U+FFFD-free spaces. **/
std::string
XmlText (
  const std::string  &Text
  )
{
  std::string Out;
  // One pass over the bytes, so the '&' of an escape just written is not escaped again. The
  // control character test below casts to unsigned char because plain char may be signed: UTF-8
  // bytes of 80h and above would then be negative, compare below 20h and be turned into spaces.
  for (char Char : Text) {
    switch (Char) {
      case '&':  Out += "&amp;";  break;
      case '<':  Out += "&lt;";   break;
      case '>':  Out += "&gt;";   break;
      case '"':  Out += "&quot;"; break;
      case '\'': Out += "&apos;"; break;
      default:
        // XML 1.0 allows no control characters other than tab, LF and CR.
        Out += (static_cast<unsigned char>(Char) < 0x20 && Char != '\t' && Char != '\n' && Char != '\r') ? ' ' : Char;
        break;
    }
  }
  return Out;
}

/**
  The results as a JUnit XML report: one test suite, one test case per
  board; an expectation not met is a failure, a board that could not be
  read or booted an error, a board without expectations skipped.
**/
std::string
JunitReport (
  const std::vector<CHECKED_BOARD>  &Boards
  )
{
  // The totals are attributes of the opening tags, so they are counted before any test case is
  // written.
  size_t Failures = 0;
  size_t Errors   = 0;
  size_t Skipped  = 0;
  double Seconds  = 0;
  for (const CHECKED_BOARD &Board : Boards) {
    Failures += Board.Outcome == OUTCOME::NotMet ? 1 : 0;
    Errors   += Board.Outcome == OUTCOME::Error ? 1 : 0;
    Skipped  += Board.Outcome == OUTCOME::NoExpectations ? 1 : 0;
    Seconds  += Board.Seconds;
  }

  char Counts[160];
  // snprintf cuts the text at the size of the buffer and ends it with a NUL, so long numbers
  // cannot run past Counts.
  std::snprintf (Counts, sizeof Counts, "tests=\"%zu\" failures=\"%zu\" errors=\"%zu\" skipped=\"%zu\" time=\"%.3f\"",
                 Boards.size (), Failures, Errors, Skipped, Seconds);
  std::string Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The report holds a single suite, so the outer element and the suite carry the same totals.
  Xml += std::string ("<testsuites name=\"platforminfo-sim boards --check\" ") + Counts + ">\n";
  Xml += std::string ("  <testsuite name=\"boards\" ") + Counts + ">\n";
  for (const CHECKED_BOARD &Board : Boards) {
    char Time[32];
    std::snprintf (Time, sizeof Time, "%.3f", Board.Seconds);
    Xml += "    <testcase classname=\"" + XmlText (Board.File.empty () ? "builtin" : "boards") + "\" name=\"" +
           XmlText (Board.Label) + "\" time=\"" + Time + "\"";
    switch (Board.Outcome) {
      case OUTCOME::Ok:
        Xml += "/>\n";
        // The element has just closed itself, so this goes on to the next board; a break would
        // reach the closing tag below the switch and leave the XML malformed.
        continue;
      case OUTCOME::NotMet:
        Xml += ">\n      <failure message=\"" + XmlText (Board.Detail) + "\" type=\"expectation\">";
        // Met checks are listed beside the unmet ones, so the failure text shows the whole
        // comparison.
        for (const report::EXPECTATION_CHECK &Check : Board.Checks) {
          Xml += XmlText (Check.What + ": " + Check.Got + ", expected " + Check.Expected +
                          (Check.Met ? " (met)" : " (not met)")) + "\n";
        }
        Xml += "</failure>\n";
        break;
      case OUTCOME::NoExpectations:
        Xml += ">\n      <skipped message=\"" + XmlText (Board.Detail) + "\"/>\n";
        break;
      case OUTCOME::Error:
        Xml += ">\n      <error message=\"" + XmlText (Board.Detail) + "\" type=\"board\"/>\n";
        break;
    }
    Xml += "    </testcase>\n";
  }
  Xml += "  </testsuite>\n</testsuites>\n";
  return Xml;
}

/**
  The boards the arguments name: every built-in board when there are none;
  each file as given; the *.toml files of a directory (not its
  subdirectories), in name order; a built-in board's name.
**/
bool
BoardsToCheck (
  const std::vector<std::string>  &Arguments,
  std::vector<BOARD_TO_CHECK>     *Boards,
  std::string                     *Error
  )
{
  if (Arguments.empty ()) {
    for (const sim::BUILTIN_BOARD &Board : sim::BuiltinBoards ()) {
      Boards->push_back ({ Board.Name, true });
    }
    return true;
  }

  for (const std::string &Argument : Arguments) {
    std::error_code Code;
    // The overload with an error code returns false for a path that does not exist instead of
    // throwing. Such an argument is kept as a name or file, and ResolveBoard reports it later as
    // that board's error.
    if (!std::filesystem::is_directory (Argument, Code)) {
      // An argument counts as a built-in name when it has no '/' and does not end in ".toml":
      // "default" does, "./default" and "lab.toml" do not. The length test comes first because
      // size () - 5 would wrap for a shorter text.
      bool Named = Argument.find ('/') == std::string::npos &&
                   (Argument.size () < 5 || Argument.compare (Argument.size () - 5, 5, ".toml") != 0);
      Boards->push_back ({ Argument, Named });
      continue;
    }

    std::vector<std::string> Files;
    for (const auto &Entry : std::filesystem::directory_iterator (Argument, Code)) {
      // The extension must match exactly, so "a.TOML" is passed over, and so is a directory whose
      // name ends in ".toml".
      if (Entry.path ().extension () == ".toml" && !Entry.is_directory (Code)) {
        Files.push_back ((std::filesystem::path (Argument) / Entry.path ().filename ()).string ());
      }
    }
    // A directory that cannot be opened gives an iterator already at its end and leaves the reason
    // in Code. This must be tested before the empty list, or the message would say that the
    // directory holds no descriptions.
    if (Code) {
      *Error = "boards --check: cannot read the directory '" + Argument + "': " + Code.message ();
      return false;
    }
    if (Files.empty ()) {
      *Error = "boards --check: the directory '" + Argument + "' holds no board description (*.toml)";
      return false;
    }
    // Directory iteration has no specified order; sorting keeps the report the same from run to
    // run. The comparison is by byte, so "B.toml" comes before "a.toml".
    std::sort (Files.begin (), Files.end ());
    for (const std::string &File : Files) {
      Boards->push_back ({ File, false });
    }
  }
  return true;
}

/** The list of the built-in boards with what each must give, as a table or JSON. **/
int
ListBoards (
  bool  Json
  )
{
  // Made an array explicitly, so that a list without entries prints as [] and not as null.
  nlohmann::ordered_json List = nlohmann::ordered_json::array ();
  if (!Json) {
    std::printf ("%-26s %-8s %-6s %s\n", "NAME", "BOARD ID", "SETUP", "SUMMARY");
  }
  for (const sim::BUILTIN_BOARD &Board : sim::BuiltinBoards ()) {
    if (Json) {
      // Each inner pair starts with a string, which makes the JSON library build an object from
      // the braces; ordered_json keeps the keys in the order written.
      List.push_back ({ { "name", Board.Name }, { "expected_board_id", Board.ExpectedBoardId },
                        { "expected_setup_byte", Board.ExpectedSetupByte }, { "summary", Board.Summary } });
    } else {
      // The spaces in the format stand in for column widths: four characters of "0x%02X" and five
      // spaces fill the 8-wide BOARD ID column and its gap, four and three the 6-wide SETUP
      // column.
      std::printf ("%-26s 0x%02X     0x%02X   %s\n", Board.Name.c_str (), Board.ExpectedBoardId,
                   Board.ExpectedSetupByte, Board.Summary.c_str ());
    }
  }

  if (Json) {
    std::printf ("%s\n", nlohmann::ordered_json ({ { "boards", List } }).dump (2).c_str ());
  }
  return 0;
}

/**
  Boot each board and compare it with its expectations: one line each (or
  JSON), progress on standard error, the JUnit report to JunitFile. The
  result is 2 when a board could not be read or booted, else 1 when one did
  not meet its expectations.
**/
int
CheckBoards (
  const std::vector<std::string>  &Arguments,
  bool                            Json,
  const std::string               &JunitFile
  )
{
  std::vector<BOARD_TO_CHECK> Items;
  std::string                 Error;
  // An unreadable or empty directory ends the command here, before any board is booted and with no
  // JUnit file written.
  if (!BoardsToCheck (Arguments, &Items, &Error)) {
    return Fail (Error);
  }

  std::vector<CHECKED_BOARD> Boards;
  size_t                     Width = 26;     // as wide as the list of `boards`, wider for long file names
  // All boards are booted before the first row is printed, because the column must fit the longest
  // label. Progress goes to standard error, which leaves standard output to the table or to
  // parseable JSON.
  for (size_t Index = 0; Index < Items.size (); Index++) {
    std::fprintf (stderr, "[%zu/%zu] booting %s\n", Index + 1, Items.size (), Items[Index].Argument.c_str ());
    Boards.push_back (CheckBoard (Items[Index]));
    Width = std::max (Width, Boards.back ().Label.size ());
  }

  size_t                 Met    = 0;
  size_t                 Failed = 0;
  size_t                 Errors = 0;
  nlohmann::ordered_json List   = nlohmann::ordered_json::array ();
  if (!Json) {
    std::printf ("%-*s %-8s %s\n", static_cast<int>(Width), "NAME", "RESULT", "EXPECTATIONS");
  }
  for (const CHECKED_BOARD &Board : Boards) {
    Met    += Board.Outcome == OUTCOME::Ok ? 1 : 0;
    Failed += Board.Outcome == OUTCOME::NotMet ? 1 : 0;
    Errors += Board.Outcome == OUTCOME::Error ? 1 : 0;
    if (!Json) {
      // The '*' in the format takes its width as an int, hence the cast from size_t.
      std::printf ("%-*s %-8s %s\n", static_cast<int>(Width), Board.Label.c_str (), OutcomeText (Board.Outcome),
                   Board.Detail.c_str ());
      continue;
    }

    // A board without expectations counts as ok, in line with the exit status, which it does not
    // raise; "result" still tells the two apart.
    bool Ok = Board.Outcome == OUTCOME::Ok || Board.Outcome == OUTCOME::NoExpectations;
    // A board that could not be read has no name, so its label stands in and the entry can still
    // be identified.
    List.push_back ({ { "name", Board.Name.empty () ? Board.Label : Board.Name },
                      { "file", Board.File.empty () ? nlohmann::ordered_json () : nlohmann::ordered_json (Board.File) },
                      { "expected_board_id", OptionalJson (Board.Expect.BoardId) },
                      { "board_id", OptionalJson (Board.BoardId) },
                      { "expected_setup_byte", OptionalJson (Board.Expect.SetupByte) },
                      { "setup_byte", OptionalJson (Board.SetupByte) },
                      { "ok", Ok },
                      { "result", OutcomeText (Board.Outcome) },
                      { "expectations", report::ExpectationsJson (Board.Checks) },
                      { "error", Board.Outcome == OUTCOME::Error ? nlohmann::ordered_json (Board.Detail)
                                                                 : nlohmann::ordered_json () } });
  }

  if (Json) {
    nlohmann::ordered_json Report = { { "boards", List }, { "mismatches", Failed }, { "errors", Errors } };
    std::printf ("%s\n", Report.dump (2).c_str ());
  } else {
    // Each board has exactly one outcome, so what the three counters leave over are the boards
    // without expectations: of 10 boards with 7 met, 1 failed and 1 in error, 1 remains. The
    // subtraction cannot go below zero.
    size_t Without = Boards.size () - Met - Failed - Errors;
    std::printf ("%zu of %zu boards meet their expectations", Met, Boards.size ());
    if (Failed != 0) {
      std::printf (", %zu do not", Failed);
    }
    if (Without != 0) {
      std::printf (", %zu state none", Without);
    }
    if (Errors != 0) {
      std::printf (", %zu could not be booted", Errors);
    }
    std::printf ("\n");
  }

  // The results are already printed, so a report that cannot be written loses none of them, but
  // the status of that failure then replaces the one from the boards. Unmet boards and errors do
  // not keep the file from being written.
  if (!JunitFile.empty ()) {
    std::string        Xml = JunitReport (Boards);
    std::vector<UINT8> Bytes (Xml.begin (), Xml.end ());
    if (!WriteOutput (JunitFile, Bytes, &Error)) {
      return Fail ("--junit: " + Error);
    }
  }

  // Errors come before mismatches: with one of each the status is 2.
  if (Errors != 0) {
    return EXIT_BAD_INPUT;
  }
  return Failed == 0 ? 0 : EXIT_MISMATCH;
}

} // namespace

/** What the options of `boards` hold. **/
struct BOARDS_ARGS {
  // Without it the boards are only listed, and the callback refuses Junit and Boards.
  bool                      Check = false;
  bool                      Json  = false;
  std::string               Junit;
  std::vector<std::string>  Boards;      // FILE, DIR or NAME; none: the built-in boards
};

void
RegisterBoardsCommand (
  CLI::App  &App,
  int       &Status
  )
{
  // Parsing and the callback happen after this function has returned, so the options live on the
  // heap and the callback's copy of the pointer keeps them alive. Status is captured by reference
  // and must outlive the parse in the caller.
  auto Args = std::make_shared<BOARDS_ARGS> ();
  CLI::App *Boards = App.add_subcommand ("boards", "List the built-in boards with the board id and setup byte each must "
                                                   "give; with --check, boot boards and compare each with its "
                                                   "expectations");
  Boards->add_flag ("--check", Args->Check,
                    "Boot the boards (the built-in ones, or each FILE, each description in DIR, each NAME) and "
                    "compare each with its expectations (a description's [expect] table; a built-in board's board "
                    "id and setup byte)");
  // A name without dashes makes this a positional argument, so the boards are written straight
  // after the options.
  Boards->add_option ("boards", Args->Boards, "With --check: board description files, directories of them, or "
                                               "built-in board names")
    ->type_name ("FILE|DIR|NAME");
  Boards->add_flag ("--json", Args->Json, "Print one JSON object: the boards, and with --check each board's "
                                               "expectations and what the boot gave");
  Boards->add_option ("--junit", Args->Junit, "With --check: also write the results as JUnit XML to FILE, one test "
                                               "case per board")
    ->type_name ("FILE");
  Boards->footer ("Examples:\n"
                  "  platforminfo-sim boards                          the list\n"
                  "  platforminfo-sim boards --check                  boot each one and compare (progress on stderr)\n"
                  "  platforminfo-sim boards --check lab/ --junit out.xml\n"
                  "                                                   the descriptions in lab/, with a JUnit report");
  Boards->callback ([Args, &Status]() {
    // Checking first keeps a forgotten --check from passing as a successful run that booted
    // nothing. When both a board and --junit are given, the message names the board; --json is
    // valid in either mode.
    if (!Args->Check && (!Args->Boards.empty () || !Args->Junit.empty ())) {
      Status = Fail (std::string ("boards: ") + (Args->Boards.empty () ? "--junit" : "a board to check") +
                     " needs --check (see 'platforminfo-sim boards --help')");
      return;
    }
    // The result travels through Status, as the callback itself returns nothing.
    Status = Args->Check ? CheckBoards (Args->Boards, Args->Json, Args->Junit) : ListBoards (Args->Json);
  });
}

} // namespace cli
