/** @file
  platforminfo-sim boot (see BootCommand.h).
**/
#include "BootCommand.h"

#include "BoardOptions.h"
#include "CliFiles.h"
#include "CommandLine.h"
#include "HtmlReport.h"
#include "Report.h"
#include "Suggest.h"
#include "Timeline.h"

#include <Board/Boot.h>
#include <Core/DecodeCache.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace cli {

namespace {

/** Trace entries printed unless --trace-limit says otherwise. **/
constexpr size_t DEFAULT_TRACE_LIMIT = 5000;

/** Exit status of a boot that did not do what the board's expectations say. **/
constexpr int EXIT_EXPECTATION_NOT_MET = 1;

// The option values of one `boot` command line. CLI11 writes into these fields while it parses,
// the callback then raises Trace or Timeline when --show asks for that section, and BootCommand
// reads the result as const. A field left at its default means the option was not given.
struct BOOT_ARGS {
  BOARD_ARGS                BoardArgs;
  bool                      Json        = false;
  bool                      Trace       = false;
  bool                      RawConsole  = false;
  bool                      NoShortcuts = false;
  size_t                    TraceLimit  = DEFAULT_TRACE_LIMIT;
  bool                      Timeline    = false;
  std::string               TraceEvents;       // Trace Event Format file; "": none
  std::string               Html;              // HTML report file; "": none
  std::vector<std::string>  Show;              // report sections; empty: all
};

// Runs one boot from start to exit status: prepare the board, boot it, compare expectations, write
// the requested files, then print the report. It returns 2 when the module did not run, 1 when an
// expectation is not met and 0 otherwise; input and output errors return what Fail gives.
int
BootCommand (
  const BOOT_ARGS  &Args
  )
{
  sim::BOARD_DESCRIPTION Board;
  std::string            Error;
  if (!PrepareBoard (Args.BoardArgs, Board, &Error)) {
    return Fail (Error);
  }

  sim::BOOT_OPTIONS Options;
  Options.KeepTrace = Args.Trace ? TRUE : FALSE;
  Options.ReadHolds = Args.NoShortcuts ? FALSE : TRUE;
  // Three outputs draw on the profile, so any one of them turns it on. The trace-events step below
  // dereferences Result.Profile without a test and relies on this line; a new output that needs
  // the profile has to be added to the condition.
  Options.Profile   = (Args.Timeline || !Args.TraceEvents.empty () || !Args.Html.empty ()) ? TRUE : FALSE;
  // The decode cache is switched by a static call and not through Options, so it has to be set
  // before RunBoot. It is set in both cases, so the run does not depend on the setting left from
  // before.
  sim::DECODE_STATE::SetCaching (Args.NoShortcuts ? FALSE : TRUE);
  sim::BOOT_RESULT Result = sim::RunBoot (Board, Options);
  if (!Result.ModuleRan) {
    // The board cannot be booted at all: that is the board's fault.
    for (const std::string &Error : Result.BootErrors) {
      std::fprintf (stderr, "%s: %s\n", Board.Name.c_str (), Error.c_str ());
    }
    return 2;
  }

  // The same options serve the HTML page, the JSON and the text, so everything they should agree
  // on must be filled in before the first output is written.
  report::REPORT_OPTIONS ReportOptions;
  ReportOptions.Trace      = Args.Trace;
  ReportOptions.TraceLimit = Args.TraceLimit;
  ReportOptions.RawConsole = Args.RawConsole;
  ReportOptions.Timeline   = Args.Timeline;
  ReportOptions.Sections   = Args.Show;
  ReportOptions.Overrides  = BoardOverrides (Args.BoardArgs);

  // Path is used for the expectations in either case, but it reaches the report options only when
  // ReportedIdentificationPath sets SecondBoot.
  bool        SecondBoot = false;
  std::string Path       = report::ReportedIdentificationPath (Board, Result, &SecondBoot);
  if (SecondBoot) {
    ReportOptions.IdentificationPath = Path;
  }

  //
  // The board's expectations hold for the board as described: with a part
  // replaced from the command line they are not compared. The report says
  // so for the expectations a description states; a built-in board's are
  // left out without a word.
  //
  bool                    Builtin = false;
  sim::BOARD_EXPECTATIONS Expect  = report::ExpectationsOf (Args.BoardArgs.Board, Board, &Builtin);
  // Overrides must already be filled in here. When Expect is empty the else branch runs even with
  // overrides, since there is nothing to hold back.
  if (!Expect.Empty () && !ReportOptions.Overrides.empty ()) {
    if (!Builtin) {
      ReportOptions.ExpectationsNotChecked = "the command line replaced part of the board";
    }
  } else {
    ReportOptions.Expectations = report::CheckExpectations (Expect, Result, Path);
  }

  if (!Args.TraceEvents.empty ()) {
    // An indent of -1 puts the JSON on one line. The replace handler swaps bytes that are not
    // valid UTF-8 for the replacement character; with the default strict handler dump would throw
    // on such a string and no file would be written.
    std::string Events = report::TraceEvents (*Result.Profile, Result.Profile->TotalNs (), Board.Name)
                           .dump (-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    if (!WriteOutput (Args.TraceEvents, std::vector<UINT8>(Events.begin (), Events.end ()), &Error)) {
      return Fail ("--trace-events: " + Error);
    }
  }
  if (!Args.Html.empty ()) {
    std::string Page = report::BootHtml (Board, Result, ReportOptions);
    if (!WriteOutput (Args.Html, std::vector<UINT8>(Page.begin (), Page.end ()), &Error)) {
      return Fail ("--html: " + Error);
    }
  }

  // A file written to standard output is the output: the report is left out.
  if (Args.TraceEvents == "-" || Args.Html == "-") {
    return 0;
  }
  std::string Text = Args.Json ? report::JsonReport (Board, Result, ReportOptions)
                               : report::HumanReport (Board, Result, ReportOptions);
  // Written by length, so a zero byte or a percent sign in the text is printed as it stands.
  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return report::AllMet (ReportOptions.Expectations) ? 0 : EXIT_EXPECTATION_NOT_MET;
}

} // namespace

void
RegisterBootCommand (
  CLI::App  &App,
  int       &Status
  )
{
  // CLI11 keeps references to these fields and fills them after this function has returned, so
  // they cannot live on the stack. The callback captures the shared pointer by value and thereby
  // keeps them alive; Status is captured by reference and must outlive the parse.
  auto     Args = std::make_shared<BOOT_ARGS> ();
  CLI::App *Boot = App.add_subcommand ("boot", "Boot the module on a board and report the outcome");
  AddBoardOptions (Boot, Args->BoardArgs);
  Boot->add_flag ("--json", Args->Json, "Print one JSON object instead of the text report (see docs/cli.md)");
  // Each --show takes one argument, so words after it are not swallowed, and that argument is
  // split at commas. Repeats add up: "--show console,record" and "--show console --show record"
  // both give the two names.
  Boot->add_option ("--show", Args->Show,
                    "Print only these sections of the report, in text and in JSON (comma-separated): " +
                    JoinNames (report::SectionNames ()))
    ->type_name ("SECTION,...")
    ->delimiter (',')
    ->expected (1)
    ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
  Boot->add_flag ("--raw-console", Args->RawConsole,
                  "Print the console lines as written; otherwise a run of identical lines is shown once with its "
                  "count");
  Boot->add_flag ("--trace", Args->Trace, "Also print the register trace: every I/O, MMIO and PCI access");
  Boot->add_flag ("--timeline", Args->Timeline,
                  "Also report where the boot's virtual time went: the module's steps (start, duration, share, nested "
                  "steps indented) and the time per device and register (JSON: \"timeline\")");
  Boot->add_option ("--trace-events", Args->TraceEvents,
                    "Write the boot as a Trace Event Format file (Perfetto, chrome://tracing): steps, device busy "
                    "time, board events, console lines; - writes it to standard output in place of the report")
    ->type_name ("FILE");
  Boot->add_option ("--html", Args->Html,
                    "Write a self-contained HTML report of the boot (timeline, record, HOBs, console, GPIO, decode, "
                    "setup changes, and with --flash the flash map); - writes it to standard output in place of the "
                    "report")
    ->type_name ("FILE");
  Boot->add_flag ("--no-shortcuts", Args->NoShortcuts,
                  "Work out every decode and call the device model on every read: slower, the same boot (a check "
                  "of the simulator)");
  Boot->add_option ("--trace-limit", Args->TraceLimit,
                    "Trace entries printed at most (default 5000); 0 prints all")
    ->type_name ("N")
    ->check (Check ([](std::string &Value) {
      // Digits alone are let through because strtoull would also take a sign or leading blanks,
      // and "-1" would come back as a huge count instead of an error.
      if (Value.empty () || Value.find_first_not_of ("0123456789") != std::string::npos) {
        return "a whole number (0 or more) is expected, not '" + Value + "'";
      }
      //
      // A count past what the program can hold is refused: taken as it
      // comes, it would wrap to 0 ("print everything").
      //
      errno = 0;
      // strtoull sets errno on overflow but does not clear it on success, hence the reset before
      // the call. With a 64-bit type, 18446744073709551616 returns the maximum with ERANGE; the
      // second test matters where size_t is narrower than unsigned long long.
      unsigned long long Parsed = std::strtoull (Value.c_str (), nullptr, 10);
      if (errno == ERANGE || Parsed > std::numeric_limits<size_t>::max ()) {
        return "'" + Value + "' is larger than the largest count, " + std::to_string (std::numeric_limits<size_t>::max ());
      }
      // An empty string tells CLI11 that the value is accepted; other text is the error message.
      return std::string ();
    }));
  Boot->footer ("Examples:\n"
                "  platforminfo-sim boot                          boot the default board\n"
                "  platforminfo-sim boot --board no-fru --json    a board without FRU, as JSON\n"
                "  platforminfo-sim boot --board boards/pdr.toml  a board from a description file\n"
                "  platforminfo-sim boot --fru my-fru.bin         the default board with your FRU dump\n"
                "  platforminfo-sim boot --attribute MemOpMode=MirrorMode --attribute-bytes NvdimmErrInj=02\n"
                "                                                 the default board with two attributes changed\n"
                "  platforminfo-sim boot --flash board.rom        the volumes of a flash image\n"
                "  platforminfo-sim boot --show console,record    only the console and the record\n"
                "  platforminfo-sim boot --board no-fru --timeline --show timeline\n"
                "                                                 where the boot's time goes\n"
                "  platforminfo-sim boot --trace-events boot.json --html boot.html\n"
                "                                                 a trace for Perfetto and a report page");

  // Runs once the options are parsed. Section names and the two output paths are checked before
  // BootCommand, so a misspelled name costs no boot.
  Boot->callback ([Args, &Status]() {
    for (const std::string &Name : Args->Show) {
      if (!report::IsSectionName (Name)) {
        Status = Fail ("--show '" + Name + "' is not a section of the report" +
                       DidYouMean (Name, report::SectionNames ()) + " (sections: " +
                       JoinNames (report::SectionNames ()) + ")");
        return;
      }
      // Naming the section implies its flag: the trace is kept, and the profile recorded, only
      // when asked for before the boot. "--show timeline" alone therefore works without
      // --timeline.
      if (Name == "trace") {
        Args->Trace = true;
      }
      if (Name == "timeline") {
        Args->Timeline = true;
      }
    }
    if (Args->TraceEvents == "-" && Args->Html == "-") {
      Status = Fail ("--trace-events and --html cannot both write to standard output (-)");
      return;
    }
    Status = BootCommand (*Args);
  });
}

} // namespace cli
