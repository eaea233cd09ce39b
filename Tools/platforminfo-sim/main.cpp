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
#include "CliFiles.h"
#include "BoardsCommand.h"
#include "FileKind.h"
#include "FlashCommands.h"
#include "FruCommands.h"
#include "Report.h"
#include "Suggest.h"

#include <Board/BoardParts.h>
#include <Board/BoardToml.h>
#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>
#include <Board/SetupApply.h>
#include <Core/DecodeCache.h>
#include <Devices/GpioPart.h>
#include <Part/TomlReader.h>
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/Fru/FruImage.h>
#include <Formats/SetupDefaults/SetupImage.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <limits>

namespace {

constexpr int EXIT_BAD_INPUT = 2;

/** Bound of a FRU description file read by `fru build` or `--fru x.toml`. **/
constexpr size_t MAX_TOML_BYTES = 1u << 20;
/** Bound of a Platform Data region file. **/
constexpr size_t MAX_PDR_BYTES  = 64u << 20;
/** Trace entries printed unless --trace-limit says otherwise. **/
constexpr size_t DEFAULT_TRACE_LIMIT = 5000;

int
Fail (
  const std::string  &Message
  )
{
  std::fprintf (stderr, "platforminfo-sim: error: %s\n", Message.c_str ());
  return EXIT_BAD_INPUT;
}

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
      return EXIT_BAD_INPUT;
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
  return EXIT_BAD_INPUT;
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
    return EXIT_BAD_INPUT;
  }
  return Status;
}


struct BOOT_ARGS {
  std::string               Board = "default";
  std::string               Fru;
  std::string               Pdr;
  std::string               Flash;
  std::string               SetupDefaults;
  std::vector<std::string>  Attributes;        // NAME=TEXT
  std::vector<std::string>  AttributeBytes;    // NAME=HEX
  bool                      NoAttributePpi = false;
  bool                      GpioFails  = false;
  bool                      Json       = false;
  bool                      Trace      = false;
  bool                      RawConsole = false;
  bool                      NoShortcuts = false;
  size_t                    TraceLimit = DEFAULT_TRACE_LIMIT;
  std::vector<std::string>  Show;              // report sections; empty: all
};

/** "NAME=VALUE" split at the first '='; false when there is none or NAME is empty. **/
bool
SplitAssignment (
  const std::string  &Text,
  std::string        *Name,
  std::string        *Value
  )
{
  size_t Equals = Text.find ('=');
  if (Equals == std::string::npos || Equals == 0) {
    return false;
  }

  *Name  = Text.substr (0, Equals);
  *Value = Text.substr (Equals + 1);
  return true;
}

/** The setup options of boot and setup apply, applied to the board in the order given. **/
bool
ApplySetupOptions (
  const BOOT_ARGS         &Args,
  sim::BOARD_DESCRIPTION  &Board,
  std::string             *Error
  )
{
  if (!Args.SetupDefaults.empty () && !cli::LoadSetupDefaults (Args.SetupDefaults, &Board, Error)) {
    *Error = "--setup-defaults: " + *Error;
    return false;
  }

  for (const std::string &Text : Args.Attributes) {
    std::string Name;
    std::string Value;
    if (!SplitAssignment (Text, &Name, &Value)) {
      *Error = "--attribute '" + Text + "': write NAME=TEXT, for example NodeInterleave=Disabled";
      return false;
    }
    // Each UTF-8 byte gives at most one UTF-16 unit; the NUL adds one.
    if ((Value.size () + 1) * 2 > sim::MAX_ATTRIBUTE_VALUE_BYTES) {
      *Error = "--attribute '" + Name + "': the value is too long for the attribute PPIs (16-bit size)";
      return false;
    }
    cli::CheckAttributeName ("--attribute '" + Name + "'", Name);
    sim::SetAttributeText (Board, Name, Value);
  }

  for (const std::string &Text : Args.AttributeBytes) {
    std::string        Name;
    std::string        Value;
    std::vector<UINT8> Bytes;
    if (!SplitAssignment (Text, &Name, &Value) || !sim::ParseHexBytes (Value, &Bytes)) {
      *Error = "--attribute-bytes '" + Text + "': write NAME=HEX, for example NvdimmErrInj=02";
      return false;
    }
    if (Bytes.size () > sim::MAX_ATTRIBUTE_VALUE_BYTES) {
      *Error = "--attribute-bytes '" + Name + "': more than 65535 bytes";
      return false;
    }
    cli::CheckAttributeName ("--attribute-bytes '" + Name + "'", Name);
    sim::SetAttributeBytes (Board, Name, std::move (Bytes));
  }

  if (Args.NoAttributePpi) {
    Board.AttributeReadPpi   = FALSE;
    Board.AttributeDirectPpi = FALSE;
  }

  return true;
}

/** The board the boot options describe: --board, then each option that replaces a part of it. **/
bool
PrepareBoard (
  const BOOT_ARGS         &Args,
  sim::BOARD_DESCRIPTION  &Board,
  std::string             *Error
  )
{
  if (!cli::ResolveBoard (Args.Board, &Board, Error)) {
    return false;
  }

  if (!Args.Fru.empty ()) {
    std::vector<UINT8> Image;
    if (!cli::LoadFruImage (Args.Fru, &Image, Error)) {
      *Error = "--fru: " + *Error;
      return false;
    }

    Board.FruImage = std::move (Image);
  }

  if (!Args.Pdr.empty ()) {
    std::vector<UINT8> Image;
    if (!cli::ReadInput (Args.Pdr, MAX_PDR_BYTES, &Image, Error)) {
      *Error = "--pdr: " + *Error;
      return false;
    }

    if (Image.size () < sim::PDR_IMAGE_SIZE) {
      *Error = "--pdr: " + cli::InputName (Args.Pdr) + " holds " + std::to_string (Image.size ()) +
               " bytes; the region image is " + std::to_string (sim::PDR_IMAGE_SIZE);
      return false;
    }

    Board.PdrImage = std::move (Image);
  }

  if (!Args.Flash.empty () && !cli::LoadFlashImage (Args.Flash, &Board, Error)) {
    *Error = "--flash: " + *Error;
    return false;
  }

  if (Args.GpioFails) {
    Board.GpioProgramFails = TRUE;
    if (!sim::CheckGpioSwitchesCanAct (Board, "--gpio-fails", Error)) {
      return false;
    }
  }

  if (!Args.Pdr.empty () && !Board.GpioProgramFails) {
    cli::Notice ("--pdr: the module reads the Platform Data region only when the board GPIO step fails, and on "
                 "this board it does not; add --gpio-fails to take that path");
  }

  return ApplySetupOptions (Args, Board, Error);
}

/** The parts of the board the options replaced, for the report's Override lines and *_source keys. **/
std::vector<report::REPORT_OVERRIDE>
Overrides (
  const BOOT_ARGS  &Args
  )
{
  std::vector<report::REPORT_OVERRIDE> List;
  if (!Args.Fru.empty ()) {
    List.push_back ({ "fru_source", "FRU EEPROM", Args.Fru, false, "" });
  }
  if (!Args.Pdr.empty ()) {
    List.push_back ({ "pdr_source", "Platform Data region", Args.Pdr, false, "" });
  }
  if (!Args.Flash.empty ()) {
    List.push_back ({ "flash_source", "flash image", Args.Flash, false, "" });
  }
  if (!Args.SetupDefaults.empty ()) {
    List.push_back ({ "setup_defaults_source", "setup defaults file", Args.SetupDefaults, false, "" });
  }
  for (const std::string &Text : Args.Attributes) {
    std::string Name  = Text.substr (0, Text.find ('='));
    std::string Value = Text.substr (Text.find ('=') + 1);
    List.push_back ({ "attribute_source", "attribute " + Name + " = \"" + Value + "\"", Text, true, "--attribute" });
  }
  for (const std::string &Text : Args.AttributeBytes) {
    std::string Name  = Text.substr (0, Text.find ('='));
    std::string Value = Text.substr (Text.find ('=') + 1);
    List.push_back ({ "attribute_bytes_source", "attribute " + Name + " = bytes " + Value, Text, true,
                      "--attribute-bytes" });
  }
  if (Args.NoAttributePpi) {
    List.push_back ({ "", "attribute PPIs: none installed", "", false, "--no-attribute-ppi" });
  }
  return List;
}

int
BootCommand (
  const BOOT_ARGS  &Args
  )
{
  sim::BOARD_DESCRIPTION Board;
  std::string            Error;
  if (!PrepareBoard (Args, Board, &Error)) {
    return Fail (Error);
  }

  sim::BOOT_OPTIONS Options;
  Options.KeepTrace = Args.Trace ? TRUE : FALSE;
  Options.ReadHolds = Args.NoShortcuts ? FALSE : TRUE;
  sim::DECODE_STATE::SetCaching (Args.NoShortcuts ? FALSE : TRUE);
  sim::BOOT_RESULT Result = sim::RunBoot (Board, Options);
  if (!Result.ModuleRan) {
    // The board cannot be booted at all: that is the board's fault.
    for (const std::string &Error : Result.BootErrors) {
      std::fprintf (stderr, "%s: %s\n", Board.Name.c_str (), Error.c_str ());
    }
    return 2;
  }

  report::REPORT_OPTIONS ReportOptions;
  ReportOptions.Trace      = Args.Trace;
  ReportOptions.TraceLimit = Args.TraceLimit;
  ReportOptions.RawConsole = Args.RawConsole;
  ReportOptions.Sections   = Args.Show;
  ReportOptions.Overrides  = Overrides (Args);

  //
  // With the console silenced by the debug level the module's own words
  // about the way it went are missing. The board debug PPI gets a copy of
  // every error and info message whatever the level: when the board has
  // none, the same board boots once more with one, and its copy tells.
  //
  if (report::IdentificationPath (Result) == report::UNKNOWN_PATH && Result.Record.has_value () &&
      Board.BoardDebugPpi == FALSE) {
    sim::BOARD_DESCRIPTION Listening = Board;
    Listening.BoardDebugPpi          = TRUE;
    sim::BOOT_RESULT Again           = sim::RunBoot (Listening);
    std::string      Path            = report::IdentificationPath (Again);
    if (Path != report::UNKNOWN_PATH) {
      ReportOptions.IdentificationPath = Path;
    }
  }

  std::string Text = Args.Json ? report::JsonReport (Board, Result, ReportOptions)
                               : report::HumanReport (Board, Result, ReportOptions);
  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return 0;
}


int
SetupBuildCommand (
  const std::string  &Description,
  const std::string  &Output,
  bool               Volume
  )
{
  std::vector<UINT8> Text;
  std::string        Error;
  if (!cli::ReadInput (Description, MAX_TOML_BYTES, &Text, &Error)) {
    return Fail (Error);
  }

  setup::SETUP_FILE    File;
  std::vector<uint8_t> Bytes;
  const std::string    Source (Text.begin (), Text.end ());
  if (cli::IsEmptyToml (Source)) {
    cli::Warn (cli::InputName (Description) + " is an empty setup defaults file description");
  }
  if (!setup::ParseSetupToml (Source, &File, &Error)) {
    cli::FILE_LOOK Look = cli::LookAtFile (Text, std::filesystem::path (Description).parent_path ().string ());
    if (Look.Kind == cli::FILE_KIND::BoardDescription || Look.Kind == cli::FILE_KIND::FruDescription) {
      return Fail (Description + " is " + Look.Text + ", not a setup defaults file description; " +
                   cli::WhereItGoes (Look));
    }
    return Fail (Description + ": " + Error);
  }
  if (File.Sections.empty ()) {
    return Fail (Description + ": the description has no [[section]]; the file would hold nothing but an FFS "
                 "header");
  }
  if (!setup::BuildSetupFile (File, &Bytes, &Error)) {
    return Fail (Description + ": " + Error);
  }

  //
  // --fv: the file in a firmware volume of its own, byte for byte.
  //
  if (Volume) {
    std::vector<uint8_t> Fv;
    if (!flash::BuildVolumeAroundFile (Bytes, 0, &Fv, &Error)) {
      return Fail (Description + ": " + Error);
    }
    Bytes = std::move (Fv);
  }

  if (!cli::WriteOutput (Output, Bytes, &Error)) {
    return Fail (Error);
  }

  // With the file on standard output the count goes to standard error, so the file stays whole.
  std::fprintf (Output == "-" ? stderr : stdout, "wrote %zu bytes to %s\n", Bytes.size (),
                Output == "-" ? "standard output" : Output.c_str ());
  return 0;
}

int
SetupShowCommand (
  const std::string  &Path,
  bool               Json
  )
{
  std::vector<UINT8> Bytes;
  std::string        Error;
  // A defaults file, or a flash image holding one: the bound of a flash image.
  if (!cli::ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Bytes, &Error)) {
    return Fail (Error);
  }

  cli::FILE_LOOK Look = cli::LookAtFile (Bytes, std::filesystem::path (Path).parent_path ().string ());
  switch (Look.Kind) {
    case cli::FILE_KIND::SetupDescription: {
      // The plain meaning of a description here: the file it describes.
      setup::SETUP_FILE    File;
      std::vector<uint8_t> Built;
      if (!setup::ParseSetupToml (std::string (Bytes.begin (), Bytes.end ()), &File, &Error) ||
          !setup::BuildSetupFile (File, &Built, &Error)) {
        return Fail (cli::InputName (Path) + ": " + Error);
      }
      cli::Notice (cli::InputName (Path) + " is a setup defaults file description: the file built from it is shown");
      Bytes.assign (Built.begin (), Built.end ());
      break;
    }
    case cli::FILE_KIND::Empty:
      return Fail (cli::InputName (Path) + " is empty: there is no setup defaults file to walk");
    case cli::FILE_KIND::FruImage:
    case cli::FILE_KIND::BoardDescription:
    case cli::FILE_KIND::FruDescription:
    case cli::FILE_KIND::OtherToml:
    case cli::FILE_KIND::Text:
      return Fail (cli::InputName (Path) + " is " + Look.Text + ", not a setup defaults file, firmware volume or "
                   "flash image" + (cli::WhereItGoes (Look).empty () ? std::string () : "; " + cli::WhereItGoes (Look)));
    default:
      break;
  }

  std::string Text = Json ? flash::ShowSetupDefaultsJson (Bytes) : flash::ShowSetupDefaults (Bytes);
  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return 0;
}

/** Data bytes per line of the text dump of `setup apply`. **/
constexpr size_t DUMP_BYTES_PER_LINE = 16;

int
SetupApplyCommand (
  const BOOT_ARGS                 &Args,
  const std::vector<std::string>  &Requested
  )
{
  std::vector<std::string> Variables = Requested.empty () ? sim::SetupVariableNames () : Requested;
  for (const std::string &Name : Variables) {
    if (!sim::IsSetupVariableName (Name)) {
      std::string Known;
      for (const std::string &Each : sim::SetupVariableNames ()) {
        Known += (Known.empty () ? "" : ", ") + Each;
      }
      return Fail ("--variable '" + Name + "' is not a setup variable (known: " + Known + ")");
    }
  }

  sim::BOARD_DESCRIPTION Board;
  std::string            Error;
  if (!PrepareBoard (Args, Board, &Error)) {
    return Fail (Error);
  }

  sim::BOOT_RESULT                     Boot;
  std::vector<sim::SETUP_APPLY_RESULT> Results = sim::ApplySetupVariables (Board, Variables, &Boot);
  std::string                          Text;
  if (Args.Json) {
    Text = report::SetupApplyJson (Results);
  } else {
    Text = "Board: " + Board.Name + " (" + Board.Description + ")\n";
    Text += report::SetupApplyText (Results, DUMP_BYTES_PER_LINE);
  }

  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return 0;
}

/**
  A check of an option's value whose failure message reads as one sentence;
  CLI11 shows no name of it in the help (the option's type name says it).
**/
CLI::Validator
Check (
  std::function<std::string (std::string &)>  Test
  )
{
  return CLI::Validator (std::move (Test), "");
}

/** One of Values, with a suggestion for a slip. **/
CLI::Validator
OneOf (
  std::vector<std::string>  Values
  )
{
  return Check ([Values](std::string &Value) {
    if (std::find (Values.begin (), Values.end (), Value) != Values.end ()) {
      return std::string ();
    }
    return "'" + Value + "' is not one of " + cli::JoinNames (Values) + cli::DidYouMean (Value, Values);
  });
}

/** The options of `boot` that describe the board; `setup apply` takes them too. **/
VOID
AddBoardOptions (
  CLI::App   *Command,
  BOOT_ARGS  &Args
  )
{
  Command->add_option ("-b,--board", Args.Board,
                       "Board to boot: a description file (TOML; see docs/board-description.md) or a built-in board "
                       "name (see 'platforminfo-sim boards'); default: default")
    ->type_name ("FILE|NAME");
  Command->add_option ("--fru", Args.Fru,
                       "FRU EEPROM contents replacing the board's: a raw dump (as 'ipmitool fru read' writes it; of a "
                       "larger device the first 256 bytes are used) or a FRU description; - reads standard input")
    ->type_name ("FILE");
  Command->add_option ("--pdr", Args.Pdr,
                       "Platform Data region image (raw, at least 272 bytes) replacing the board's; the module reads "
                       "it only when the GPIO step fails (see --gpio-fails); - reads standard input")
    ->type_name ("FILE");
  Command->add_option ("--flash", Args.Flash,
                       "Flash image (.bin, .fd, .rom) or one firmware volume: every sound volume in it is handed to "
                       "the PEI Foundation in image order; damaged and overlapping volumes are reported and left out. "
                       "A file without any volume header is refused; - reads standard input")
    ->type_name ("FILE");
  Command->add_flag ("--gpio-fails", Args.GpioFails,
                     "Give the module a board GPIO table with a pad number out of range (GPP_C 23), so the GPIO "
                     "step fails and the identity comes from the Platform Data region");
  Command->add_option ("--setup-defaults", Args.SetupDefaults,
                       "Setup defaults file replacing the board's: a raw FREEFORM FFS file (as 'setup build' writes "
                       "it), a firmware volume or flash image holding one (handed to the PEI Foundation, as "
                       "scripts/run-qemu.sh does), or a defaults file description; - reads standard input")
    ->type_name ("FILE");
  Command->add_option ("--attribute", Args.Attributes,
                       "Add a text attribute to the board's attribute store, or replace the one of that name "
                       "(repeatable): NodeInterleave=Disabled. A name the module never reads gets a warning")
    ->type_name ("NAME=TEXT");
  Command->add_option ("--attribute-bytes", Args.AttributeBytes,
                       "Add a raw-byte attribute, or replace the one of that name (repeatable): NvdimmErrInj=02")
    ->type_name ("NAME=HEX");
  Command->add_flag ("--no-attribute-ppi", Args.NoAttributePpi,
                     "Install neither the attribute read PPI nor the attribute direct PPI");
}

/** What one run of the program asked for, and the commands that hold it. **/
struct COMMAND_LINE {
  BOOT_ARGS                 BootArgs;
  bool                      Check      = false;
  bool                      BoardsJson = false;
  std::string               FruDescription;
  std::string               FruOutput;
  std::string               FruImageFile;
  std::string               FruFormat = "text";
  std::string               SetupDescription;
  std::string               SetupOutput;
  bool                      SetupVolume = false;
  std::string               SetupFile;
  bool                      SetupJson = false;
  BOOT_ARGS                 ApplyArgs;
  std::vector<std::string>  ApplyVariables;
  std::string               FlashImageFile;
  size_t                    FlashLimit = cli::FLASH_SHOW_DEFAULT_LIMIT;
  bool                      FlashJson = false;
  std::string               FlashFfs;
  std::string               FlashOutput;
  std::string               FlashVolume;
  bool                      FlashApriori = false;
};

/** Run the command the parsed line names. **/
int
RunCommand (
  CLI::App      &App,
  COMMAND_LINE  &Line
  )
{
  auto Parsed = [&App](const char *Group, const char *Verb) {
    CLI::App *Command = App.get_subcommand (Group);
    return Verb == nullptr ? Command->parsed () : Command->parsed () && Command->get_subcommand (Verb)->parsed ();
  };

  if (Parsed ("boot", nullptr)) {
    for (const std::string &Name : Line.BootArgs.Show) {
      if (!report::IsSectionName (Name)) {
        return Fail ("--show '" + Name + "' is not a section of the report" +
                     cli::DidYouMean (Name, report::SectionNames ()) + " (sections: " +
                     cli::JoinNames (report::SectionNames ()) + ")");
      }
      if (Name == "trace") {
        Line.BootArgs.Trace = true;
      }
    }
    return BootCommand (Line.BootArgs);
  }
  if (Parsed ("boards", nullptr)) {
    return cli::BoardsCommand (Line.Check, Line.BoardsJson);
  }
  if (Parsed ("fru", "build")) {
    return cli::FruBuildCommand (Line.FruDescription, Line.FruOutput);
  }
  if (Parsed ("fru", "show")) {
    return cli::FruShowCommand (Line.FruImageFile, Line.FruFormat);
  }
  if (Parsed ("fru", "check")) {
    return cli::FruCheckCommand (Line.FruImageFile);
  }
  if (Parsed ("setup", "build")) {
    return SetupBuildCommand (Line.SetupDescription, Line.SetupOutput, Line.SetupVolume);
  }
  if (Parsed ("setup", "show")) {
    return SetupShowCommand (Line.SetupFile, Line.SetupJson);
  }
  if (Parsed ("flash", "show")) {
    return cli::FlashShowCommand (Line.FlashImageFile, Line.FlashLimit, Line.FlashJson);
  }
  if (Parsed ("flash", "add")) {
    return cli::FlashAddCommand (Line.FlashImageFile, Line.FlashFfs, Line.FlashOutput, Line.FlashVolume,
                                 Line.FlashApriori);
  }
  if (Parsed ("setup", "apply")) {
    return SetupApplyCommand (Line.ApplyArgs, Line.ApplyVariables);
  }
  return 0;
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
  COMMAND_LINE Line;

  CLI::App *Boot = App.add_subcommand ("boot", "Boot the module on a board and report the outcome");
  AddBoardOptions (Boot, Line.BootArgs);
  Boot->add_flag ("--json", Line.BootArgs.Json, "Print one JSON object instead of the text report (see docs/cli.md)");
  Boot->add_option ("--show", Line.BootArgs.Show,
                    "Print only these sections of the report, in text and in JSON (comma-separated): " +
                    cli::JoinNames (report::SectionNames ()))
    ->type_name ("SECTION,...")
    ->delimiter (',')
    ->expected (1)
    ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
  Boot->add_flag ("--raw-console", Line.BootArgs.RawConsole,
                  "Print the console lines as written; otherwise a run of identical lines is shown once with its "
                  "count");
  Boot->add_flag ("--trace", Line.BootArgs.Trace, "Also print the register trace: every I/O, MMIO and PCI access");
  Boot->add_flag ("--no-shortcuts", Line.BootArgs.NoShortcuts,
                  "Work out every decode and call the device model on every read: slower, the same boot (a check "
                  "of the simulator)");
  Boot->add_option ("--trace-limit", Line.BootArgs.TraceLimit,
                    "Trace entries printed at most (default 5000); 0 prints all")
    ->type_name ("N")
    ->check (Check ([](std::string &Value) {
      if (Value.empty () || Value.find_first_not_of ("0123456789") != std::string::npos) {
        return "a whole number (0 or more) is expected, not '" + Value + "'";
      }
      //
      // A count past what the program can hold is refused: taken as it
      // comes, it would wrap to 0 ("print everything").
      //
      errno = 0;
      unsigned long long Parsed = std::strtoull (Value.c_str (), nullptr, 10);
      if (errno == ERANGE || Parsed > std::numeric_limits<size_t>::max ()) {
        return "'" + Value + "' is larger than the largest count, " + std::to_string (std::numeric_limits<size_t>::max ());
      }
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
                "  platforminfo-sim boot --show console,record    only the console and the record");

  CLI::App *Boards = App.add_subcommand ("boards", "List the built-in boards with the board id and setup byte each must "
                                                   "give");
  Boards->add_flag ("--check", Line.Check,
                    "Boot every built-in board and compare its board id and setup byte with the expected ones");
  Boards->add_flag ("--json", Line.BoardsJson, "Print one JSON object: the boards, and with --check each board's "
                                               "expected and actual board id and setup byte");
  Boards->footer ("Examples:\n"
                  "  platforminfo-sim boards                  the list\n"
                  "  platforminfo-sim boards --check          boot each one and compare (progress on stderr)");

  CLI::App *Fru = App.add_subcommand ("fru", "Build or show FRU EEPROM images");
  Fru->require_subcommand (1);
  CLI::App *FruBuild = Fru->add_subcommand ("build", "Build a FRU image from a TOML description");
  FruBuild->add_option ("DESC.toml", Line.FruDescription, "FRU description (TOML; keys in Formats/Fru/README.md)")
    ->required ();
  FruBuild->add_option ("-o,--output", Line.FruOutput, "Image file to write; - writes standard output")
    ->type_name ("FILE")
    ->required ();
  FruBuild->footer ("Example:\n"
                    "  platforminfo-sim fru build boards/fru/frost-creek.toml -o fru.bin");
  CLI::App *FruShow = Fru->add_subcommand ("show", "Decode a FRU image and print its areas and fields; exits 1 "
                                                   "when the image is damaged or blank");
  FruShow->add_option ("FILE", Line.FruImageFile,
                       "FRU image (raw binary), or a FRU description (built, then shown); - reads standard input")
    ->required ();
  FruShow->add_option ("--format", Line.FruFormat,
                       "text (default): every area and field with checksums; ipmitool: the flat 'Board Product : "
                       "...' listing; json: for scripts")
    ->type_name ("FORMAT")
    ->check (OneOf ({ "text", "ipmitool", "json" }));
  FruShow->add_flag_callback ("--json", [&Line]() { Line.FruFormat = "json"; }, "The same as --format json");
  FruShow->footer ("Examples:\n"
                   "  platforminfo-sim fru show fru.bin\n"
                   "  platforminfo-sim fru show --format ipmitool fru.bin");
  CLI::App *FruCheck = Fru->add_subcommand ("check", "Print only the verdict on a FRU image (sound, damaged with "
                                                     "its problems, or blank); exits 1 unless sound");
  FruCheck->add_option ("FILE", Line.FruImageFile,
                        "FRU image (raw binary), or a FRU description (built, then checked); - reads standard input")
    ->required ();
  FruCheck->footer ("Example:\n"
                    "  ssh bmc cat /tmp/fru0.bin | platforminfo-sim fru check -");
  Fru->footer ("Examples:\n"
               "  platforminfo-sim fru build boards/fru/frost-creek.toml -o fru.bin\n"
               "  platforminfo-sim fru show fru.bin");

  CLI::App *Setup = App.add_subcommand ("setup", "Build or show setup defaults firmware files; apply a board's "
                                                 "attribute overlays to its setup variables");
  Setup->require_subcommand (1);
  CLI::App *SetupBuild = Setup->add_subcommand ("build", "Build a setup defaults file (FREEFORM FFS file) from a TOML "
                                                         "description");
  SetupBuild->add_option ("DESC.toml", Line.SetupDescription,
                          "Defaults file description (TOML; keys in Formats/SetupDefaults/README.md); - reads standard input")
    ->required ();
  SetupBuild->add_option ("-o,--output", Line.SetupOutput, "File to write; - writes standard output")
    ->type_name ("FILE")
    ->required ();
  SetupBuild->add_flag ("--fv", Line.SetupVolume,
                        "Write a firmware volume holding the file (FFS2, erase polarity 1, 4 KiB multiple, free space "
                        "FFh) instead of the bare file");
  SetupBuild->footer ("Examples:\n"
                      "  platforminfo-sim setup build Formats/SetupDefaults/examples/plain.toml -o setup.ffs\n"
                      "  platforminfo-sim setup build Formats/SetupDefaults/examples/plain.toml --fv -o setup.fv");
  CLI::App *SetupShow = Setup->add_subcommand ("show", "Walk a setup defaults file as the module does: sections, "
                                                       "default-info, records, HOBs and where the walk ends");
  SetupShow->add_option ("FILE", Line.SetupFile,
                         "Setup defaults file (raw FFS file), a flash image or firmware volume holding one, or a "
                         "defaults file description (built, then walked); - reads standard input")
    ->required ();
  SetupShow->add_flag ("--json", Line.SetupJson, "Print one JSON object instead of text");
  SetupShow->footer ("Examples:\n"
                     "  platforminfo-sim setup show setup.ffs\n"
                     "  platforminfo-sim setup show board.rom --json");
  CLI::App *SetupApply = Setup->add_subcommand (
    "apply", "Boot a board, then read each setup variable with the module's ReadSetupField and print its status and "
             "its HOB data after the attribute overlays");
  SetupApply->add_option ("--variable", Line.ApplyVariables,
                          "Setup variable to read (repeatable; default: all ten, in table order)")
    ->type_name ("NAME");
  AddBoardOptions (SetupApply, Line.ApplyArgs);
  SetupApply->add_flag ("--json", Line.ApplyArgs.Json,
                        "Print one JSON object: variable name -> {\"status\", \"guid\", \"data\"}");
  SetupApply->footer ("Examples:\n"
                      "  platforminfo-sim setup apply --variable SocketCommonRcConfig --attribute NodeInterleave=Enabled\n"
                      "  platforminfo-sim setup apply --setup-defaults setup.ffs --json");
  Setup->footer ("Examples:\n"
                 "  platforminfo-sim setup build Formats/SetupDefaults/examples/plain.toml -o setup.ffs\n"
                 "  platforminfo-sim setup show setup.ffs\n"
                 "  platforminfo-sim setup apply --variable SocketCommonRcConfig --attribute NodeInterleave=Enabled\n"
                 "  platforminfo-sim setup apply --setup-defaults setup.ffs --json\n"
                 "  platforminfo-sim setup build Formats/SetupDefaults/examples/plain.toml --fv -o setup.fv\n"
                 "  platforminfo-sim setup show board.rom");

  CLI::App *Flash = App.add_subcommand ("flash", "List a firmware image's volumes, files and sections (compressed "
                                                 "ones decoded); add an FFS file to one of its volumes");
  Flash->require_subcommand (1);
  CLI::App    *FlashShow = Flash->add_subcommand ("show", "List every volume, file and section, looking inside LZMA "
                                                          "sections and the volumes they hold");
  FlashShow->add_option ("IMAGE", Line.FlashImageFile, "Flash image (.fd, .rom, .bin) or one firmware volume; - reads "
                                                       "standard input")
    ->required ();
  FlashShow->add_option ("--limit", Line.FlashLimit,
                         "Volumes, files and sections listed at most (default " +
                         std::to_string (cli::FLASH_SHOW_DEFAULT_LIMIT) + "; the rest are counted); 0 lists all")
    ->type_name ("N");
  FlashShow->add_flag ("--json", Line.FlashJson,
                       "Print one JSON object: every volume, file and section (see docs/cli.md)");
  FlashShow->footer ("Example:\n"
                     "  platforminfo-sim flash show OVMF32_CODE_4M.secboot.fd");
  CLI::App    *FlashAdd = Flash->add_subcommand (
    "add", "Put an FFS file into a volume's free space, also inside a compressed section: every enclosing size and "
           "checksum is rewritten and the section recompressed with its own settings. The input is not changed");
  FlashAdd->add_option ("IMAGE", Line.FlashImageFile, "Flash image or firmware volume")->required ();
  FlashAdd->add_option ("FILE.ffs", Line.FlashFfs, "The FFS file to add (header, sections), as firmware build tools "
                                              "write it")
    ->required ();
  FlashAdd->add_option ("-o,--output", Line.FlashOutput, "Image to write (not IMAGE itself); - writes standard output")
    ->type_name ("OUT")
    ->required ();
  FlashAdd->add_option ("--volume", Line.FlashVolume,
                        "Target volume: #N of 'flash show', its name GUID, or the GUID of the volume-image file "
                        "holding it. Default: the first volume holding PEIMs (for a PEIM) or files of the file's "
                        "type, with room; else the first volume with room")
    ->type_name ("#N|GUID");
  FlashAdd->add_flag ("--apriori", Line.FlashApriori,
                      "Also list the file in the volume's PEI apriori file {1B45CC0A-156A-428A-AF62-49864DA0E6E6} "
                      "(made when there is none), so the PEI Foundation dispatches it first");
  FlashAdd->footer ("Example:\n"
                    "  platforminfo-sim flash add code.fd PlatformInfo.ffs -o code-new.fd");
  Flash->footer ("Examples:\n"
                 "  platforminfo-sim flash show OVMF32_CODE_4M.secboot.fd\n"
                 "  platforminfo-sim flash add code.fd PlatformInfo.ffs -o code-new.fd\n"
                 "  platforminfo-sim flash add code.fd Early.ffs --apriori --volume 6938079B-B503-4E3D-9D24-B28337A25806 "
                 "-o code-new.fd\n"
                 "Exit status: 0 done; 2 bad input, or the file cannot be added (reason on standard error, nothing "
                 "written).");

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
  if (int Status = UnknownCommand (App, argc, argv); Status >= 0) {
    return Status;
  }

  try {
    App.parse (argc, argv);
  } catch (const CLI::ParseError &Error) {
    return FinishOutput (ParseFailure (App, Error));
  }

  return FinishOutput (RunCommand (App, Line));
}
