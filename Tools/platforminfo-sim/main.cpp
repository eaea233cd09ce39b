/** @file
  platforminfo-sim: boots the PlatformInfo module on a simulated board and
  reports what it left behind; lists the built-in boards; builds and shows
  FRU EEPROM images and setup defaults files; reads setup variables after
  the attribute overlays; lists firmware images and adds FFS files to them.

  Exit status: 0 when the command did its job (for `boot` and `setup apply`:
  the boot ran, whatever the module returned); 1 when `boards --check` found
  a board whose id or setup byte differs from the expected one; 2 for bad input (a description that does
  not parse or names an unknown key, a missing file, an unknown board name, a file of the wrong kind), for
  a command-line mistake and for output that cannot be written.
**/
#include "BoardsCommand.h"
#include "BootCommand.h"
#include "CommandLine.h"
#include "FlashCommands.h"
#include "FruCommands.h"
#include "SetupCommands.h"
#include "Suggest.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

/**
  A word where a command is expected that names none: "unknown command"
  with the commands there are, rather than a complaint about an unexpected
  argument. Returns the exit status, or -1 when the words name commands.
**/
int
UnknownCommand (
  CLI::App  &App,
  int       argc,
  char      **argv
  )
{
  CLI::App    *Level = &App;
  std::string Path   = "platforminfo-sim";
  for (int Index = 1; Index < argc && argv[Index][0] != '-'; Index++) {
    std::vector<CLI::App *> Commands = Level->get_subcommands ([](CLI::App *) { return true; });
    if (Commands.empty ()) {
      break;
    }
    CLI::App                 *Next = nullptr;
    std::vector<std::string> Names;
    for (CLI::App *Command : Commands) {
      Names.push_back (Command->get_name ());
      if (Command->get_name () == argv[Index]) {
        Next = Command;
      }
    }
    if (Next == nullptr) {
      std::fprintf (stderr, "platforminfo-sim: error: unknown command '%s' for %s%s (commands: %s; see '%s --help')\n",
                    argv[Index], Path.c_str (), cli::DidYouMean (argv[Index], Names).c_str (),
                    cli::JoinNames (Names).c_str (), Path.c_str ());
      return cli::EXIT_BAD_INPUT;
    }
    Level = Next;
    Path += " " + Next->get_name ();
  }
  return -1;
}

/** "--json", "-b": every name an option of Command answers to. **/
std::vector<std::string>
OptionNames (
  const CLI::App  *Command
  )
{
  // CLI11 keeps the names without dashes. They are put back so that a mistyped word, which still
  // has its dashes, is compared with text of the same form. A positional argument has neither long
  // nor short names and adds nothing.
  std::vector<std::string> Names;
  for (const CLI::Option *Option : Command->get_options ()) {
    for (const std::string &Long : Option->get_lnames ()) {
      Names.push_back ("--" + Long);
    }
    for (const std::string &Short : Option->get_snames ()) {
      Names.push_back ("-" + Short);
    }
  }
  return Names;
}

/**
  A command-line mistake the parser found, in the words and with the exit
  status of every other error: the command it concerns, a suggestion for a
  misspelt option, the verbs of a command group given without one.
**/
int
ParseFailure (
  CLI::App               &App,
  const CLI::ParseError  &Error
  )
{
  if (Error.get_exit_code () == static_cast<int>(CLI::ExitCodes::Success)) {
    return App.exit (Error);     // --help, --version: printed on standard output
  }

  CLI::App    *Level = &App;
  std::string Path   = "platforminfo-sim";
  for (bool Deeper = true; Deeper;) {
    Deeper = false;
    for (CLI::App *Command : Level->get_subcommands ([](CLI::App *) { return true; })) {
      if (Command->parsed ()) {
        Level  = Command;
        Path  += " " + Command->get_name ();
        Deeper = true;
        break;
      }
    }
  }

  std::string Message = Error.what ();
  std::vector<CLI::App *> Verbs = Level->get_subcommands ([](CLI::App *) { return true; });
  if (!Verbs.empty () && Level->get_require_subcommand_min () > 0 &&
      Level->get_subcommands ().empty ()) {
    std::vector<std::string> Names;
    for (CLI::App *Verb : Verbs) {
      Names.push_back (Verb->get_name ());
    }
    Message = Path + " needs a command: " + cli::JoinNames (Names);
  } else if (dynamic_cast<const CLI::ExtrasError *>(&Error) != nullptr) {
    Message.clear ();
    for (const std::string &Extra : Level->remaining ()) {
      std::string Word = Extra.substr (0, Extra.find ('='));
      Message += (Message.empty () ? "" : "; ") +
                 (Word.size () > 1 && Word[0] == '-'
                  ? "unknown option '" + Word + "' for " + Path + cli::DidYouMean (Word, OptionNames (Level))
                  : "unexpected argument '" + Extra + "' for " + Path);
    }
    if (Message.empty ()) {
      Message = Error.what ();
    }
  } else if (Level != &App) {
    Message = Path + ": " + Message;
  }

  std::fprintf (stderr, "platforminfo-sim: error: %s (see '%s --help')\n", Message.c_str (), Path.c_str ());
  return cli::EXIT_BAD_INPUT;
}

/**
  Standard output flushed and checked: a report that could not be written
  (a full disk, a closed pipe) is a failure, not a success.
**/
int
FinishOutput (
  int  Status
  )
{
  // A write that failed earlier left its reason in errno; a failing flush gives its own.
  int  Reason  = errno;
  bool Flushed = std::fflush (stdout) == 0;
  if (!Flushed) {
    Reason = errno;
  }
  std::cout.flush ();
  if (!Flushed || std::ferror (stdout) || !std::cout) {
    std::fprintf (stderr, "platforminfo-sim: error: cannot write to standard output: %s\n",
                  Reason != 0 ? std::strerror (Reason) : "write error");
    return cli::EXIT_BAD_INPUT;
  }
  return Status;
}

} // namespace

int
main (
  int   argc,
  char  **argv
  )
{
  CLI::App App{ "Boots the PlatformInfo PEI module on a simulated server board and reports what it left:\n"
                "the serial console, the returned status, the platform information record, HOBs, PPIs,\n"
                "CMOS writes, post codes and the virtual time the boot took.",
                "platforminfo-sim" };
  App.require_subcommand (1);

  // The command groups in the order --help lists them; the callback of the command run sets Status.
  int Status = 0;
  cli::RegisterBootCommand (App, Status);
  cli::RegisterBoardsCommand (App, Status);
  cli::RegisterFruCommands (App, Status);
  cli::RegisterSetupCommands (App, Status);
  cli::RegisterFlashCommands (App, Status);

  App.footer ("Examples:\n"
              "  platforminfo-sim boot                      boot the default board, text report\n"
              "  platforminfo-sim boot --board pdr --json   identity from the Platform Data region, JSON\n"
              "  platforminfo-sim boards                    list the built-in boards\n"
              "  platforminfo-sim boot --help               every option of a command\n"
              "Board description files: docs/board-description.md; the CLI: docs/cli.md.\n"
              "Exit status: 0 done (for boot: the boot ran, whatever the module returned); 1 'boards --check'\n"
              "found a wrong board id or setup byte, or 'fru show'/'fru check' found a damaged or blank image;\n"
              "2 bad input (description, file, board name, command line) or output that cannot be written.");

  App.set_version_flag ("--version", "platforminfo-sim " PLATFORMINFO_SIM_VERSION);
  if (int Unknown = UnknownCommand (App, argc, argv); Unknown >= 0) {
    return Unknown;
  }

  try {
    App.parse (argc, argv);
  } catch (const CLI::ParseError &Error) {
    return FinishOutput (ParseFailure (App, Error));
  }

  return FinishOutput (Status);
}
