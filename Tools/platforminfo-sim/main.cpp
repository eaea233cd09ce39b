/** @file
  platforminfo-sim: boots the PlatformInfo module on a simulated board and
  reports what it left behind; lists the built-in boards; builds and shows
  FRU EEPROM images and setup defaults files.

  Exit status: 0 when the command did its job (for `boot`: the boot ran,
  whatever the module returned); 1 when `boards --check` found a board whose
  id differs from the expected one; 2 for bad input (a description that does
  not parse or names an unknown key, a missing file, an unknown board name);
  CLI11's own codes (100 and up) for command-line mistakes.
**/
#include "CliFiles.h"
#include "BoardsCommand.h"
#include "FruCommands.h"
#include "Report.h"

#include <Board/BoardToml.h>
#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>
#include <Tools/FruImage/FruImage.h>
#include <Tools/SetupImage/SetupImage.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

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
    CLI::App    *Next = nullptr;
    std::string Names;
    for (CLI::App *Command : Commands) {
      Names += (Names.empty () ? "" : ", ") + Command->get_name ();
      if (Command->get_name () == argv[Index]) {
        Next = Command;
      }
    }
    if (Next == nullptr) {
      std::fprintf (stderr, "platforminfo-sim: error: unknown command '%s' for %s (commands: %s; see %s --help)\n",
                    argv[Index], Path.c_str (), Names.c_str (), Path.c_str ());
      return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
    Level = Next;
    Path += " " + Next->get_name ();
  }
  return -1;
}

struct BOOT_ARGS {
  std::string    Board = "default";
  std::string    Fru;
  std::string    Pdr;
  bool           GpioFails  = false;
  bool           Json       = false;
  bool           Trace      = false;
  bool           RawConsole = false;
  size_t         TraceLimit = DEFAULT_TRACE_LIMIT;
};

int
BootCommand (
  const BOOT_ARGS  &Args
  )
{
  sim::BOARD_DESCRIPTION Board;
  std::string            Error;
  if (!cli::ResolveBoard (Args.Board, &Board, &Error)) {
    return Fail (Error);
  }

  if (!Args.Fru.empty ()) {
    std::vector<UINT8> Image;
    if (!cli::LoadFruImage (Args.Fru, &Image, &Error)) {
      return Fail ("--fru: " + Error);
    }

    Board.FruImage = std::move (Image);
  }

  if (!Args.Pdr.empty ()) {
    std::vector<UINT8> Image;
    if (!cli::ReadInput (Args.Pdr, MAX_PDR_BYTES, &Image, &Error)) {
      return Fail ("--pdr: " + Error);
    }

    if (Image.size () < sim::PDR_IMAGE_SIZE) {
      return Fail ("--pdr: " + cli::InputName (Args.Pdr) + " holds " + std::to_string (Image.size ()) +
                   " bytes; the region image is " + std::to_string (sim::PDR_IMAGE_SIZE));
    }

    Board.PdrImage = std::move (Image);
  }

  if (Args.GpioFails) {
    Board.GpioProgramFails = TRUE;
  }

  if (!Args.Pdr.empty () && !Board.GpioProgramFails) {
    cli::Notice ("--pdr: the module reads the Platform Data region only when the board GPIO step fails, and on "
                 "this board it does not; add --gpio-fails to take that path");
  }

  sim::BOOT_OPTIONS Options;
  Options.KeepTrace = Args.Trace ? TRUE : FALSE;
  sim::BOOT_RESULT Result = sim::RunBoot (Board, Options);

  report::REPORT_OPTIONS ReportOptions;
  ReportOptions.Trace      = Args.Trace;
  ReportOptions.TraceLimit = Args.TraceLimit;
  ReportOptions.RawConsole = Args.RawConsole;
  if (!Args.Fru.empty ()) {
    ReportOptions.Overrides.push_back ({ "fru_source", "FRU EEPROM", Args.Fru });
  }
  if (!Args.Pdr.empty ()) {
    ReportOptions.Overrides.push_back ({ "pdr_source", "Platform Data region", Args.Pdr });
  }
  std::string Text = Args.Json ? report::JsonReport (Board, Result, ReportOptions)
                               : report::HumanReport (Board, Result, ReportOptions);
  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return 0;
}

/** Bound of a setup defaults file read by `setup show` (a FREEFORM file's 24-bit size, with room to spare). **/
constexpr size_t MAX_SETUP_FILE_BYTES = 16u << 20;

int
SetupBuildCommand (
  const std::string  &Description,
  const std::string  &Output
  )
{
  std::vector<UINT8> Text;
  std::string        Error;
  if (!sim::ReadBinaryFile (Description, MAX_TOML_BYTES, &Text, &Error)) {
    return Fail (Error);
  }

  setup::SETUP_FILE    File;
  std::vector<uint8_t> Bytes;
  if (!setup::ParseSetupToml (std::string (Text.begin (), Text.end ()), &File, &Error) ||
      !setup::BuildSetupFile (File, &Bytes, &Error)) {
    return Fail (Description + ": " + Error);
  }

  if (!cli::WriteOutput (Output, Bytes, &Error)) {
    return Fail (Error);
  }

  std::printf ("wrote %zu bytes to %s\n", Bytes.size (), Output.c_str ());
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
  if (!sim::ReadBinaryFile (Path, MAX_SETUP_FILE_BYTES, &Bytes, &Error)) {
    return Fail (Error);
  }

  std::string Text = Json ? setup::ShowSetupFileJson (Bytes) : setup::ShowSetupFile (Bytes);
  std::fwrite (Text.data (), 1, Text.size (), stdout);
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

  BOOT_ARGS  BootArgs;
  CLI::App   *Boot = App.add_subcommand ("boot", "Boot the module on a board and report the outcome");
  Boot->add_option ("-b,--board", BootArgs.Board,
                    "Board to boot: a description file (TOML; see docs/board-description.md) or a built-in board "
                    "name (see 'platforminfo-sim boards')")
    ->type_name ("FILE|NAME")
    ->capture_default_str ();
  Boot->add_option ("--fru", BootArgs.Fru,
                    "FRU EEPROM contents replacing the board's: a raw dump (as 'ipmitool fru read' writes it; of a "
                    "larger device the first 256 bytes are used) or a FRU description ending in .toml; - reads "
                    "standard input")
    ->type_name ("FILE");
  Boot->add_option ("--pdr", BootArgs.Pdr,
                    "Platform Data region image (raw, at least 272 bytes) replacing the board's; the module reads "
                    "it only when the GPIO step fails (see --gpio-fails); - reads standard input")
    ->type_name ("FILE");
  Boot->add_flag ("--gpio-fails", BootArgs.GpioFails,
                  "Give the module a board GPIO table with a pad number out of range (GPP_C 23), so the GPIO "
                  "step fails and the identity comes from the Platform Data region");
  Boot->add_flag ("--json", BootArgs.Json, "Print one JSON object instead of the text report (see docs/cli.md)");
  Boot->add_flag ("--raw-console", BootArgs.RawConsole,
                  "Print the console lines as written; otherwise a run of identical lines is shown once with its "
                  "count");
  Boot->add_flag ("--trace", BootArgs.Trace, "Also print the register trace: every I/O, MMIO and PCI access");
  Boot->add_option ("--trace-limit", BootArgs.TraceLimit, "Trace entries printed at most; 0 prints all")
    ->type_name ("N")
    ->capture_default_str ()
    ->check (CLI::Validator (
      [](std::string &Value) {
        return !Value.empty () && Value.find_first_not_of ("0123456789") == std::string::npos
               ? std::string ()
               : "a whole number (0 or more) is expected, not '" + Value + "'";
      },
      "N"));
  Boot->footer ("Examples:\n"
                "  platforminfo-sim boot                          boot the default board\n"
                "  platforminfo-sim boot --board no-fru --json    a board without FRU, as JSON\n"
                "  platforminfo-sim boot --board boards/pdr.toml  a board from a description file\n"
                "  platforminfo-sim boot --fru my-fru.bin         the default board with your FRU dump");

  bool     Check  = false;
  CLI::App *Boards = App.add_subcommand ("boards", "List the built-in boards with the board id each must give");
  Boards->add_flag ("--check", Check, "Boot every built-in board and compare its board id with the expected one");
  bool BoardsJson = false;
  Boards->add_flag ("--json", BoardsJson, "Print one JSON object: the boards, and with --check each board's expected "
                                          "and actual board id");

  CLI::App *Fru = App.add_subcommand ("fru", "Build or show FRU EEPROM images");
  Fru->require_subcommand (1);
  std::string FruDescription;
  std::string FruOutput;
  CLI::App    *FruBuild = Fru->add_subcommand ("build", "Build a FRU image from a TOML description");
  FruBuild->add_option ("DESC.toml", FruDescription, "FRU description (TOML; keys in Tools/FruImage/README.md)")
    ->required ();
  FruBuild->add_option ("-o,--output", FruOutput, "Image file to write; - writes standard output")
    ->type_name ("FILE")
    ->required ();
  std::string FruImageFile;
  std::string FruFormat = "text";
  CLI::App    *FruShow = Fru->add_subcommand ("show", "Decode a FRU image and print its areas and fields; exits 1 "
                                                      "when the image is damaged or blank");
  FruShow->add_option ("FILE", FruImageFile, "FRU image (raw binary); - reads standard input")->required ();
  FruShow->add_option ("--format", FruFormat,
                       "text: every area and field with checksums; ipmitool: the flat 'Board Product : ...' "
                       "listing; json: for scripts")
    ->check (CLI::IsMember ({ "text", "ipmitool", "json" }))
    ->capture_default_str ();
  FruShow->add_flag_callback ("--json", [&FruFormat]() { FruFormat = "json"; }, "The same as --format json");
  CLI::App *FruCheck = Fru->add_subcommand ("check", "Print only the verdict on a FRU image (sound, damaged with "
                                                     "its problems, or blank); exits 1 unless sound");
  FruCheck->add_option ("FILE", FruImageFile, "FRU image (raw binary); - reads standard input")->required ();
  Fru->footer ("Example:\n"
               "  platforminfo-sim fru build boards/fru/frost-creek.toml -o fru.bin\n"
               "  platforminfo-sim fru show fru.bin");

  CLI::App *Setup = App.add_subcommand ("setup", "Build or show setup defaults firmware files");
  Setup->require_subcommand (1);
  std::string SetupDescription;
  std::string SetupOutput;
  CLI::App    *SetupBuild = Setup->add_subcommand ("build", "Build a setup defaults file (FREEFORM FFS file) from a TOML "
                                                            "description");
  SetupBuild->add_option ("DESC.toml", SetupDescription,
                          "Defaults file description (TOML; keys in Tools/SetupImage/README.md)")
    ->required ();
  SetupBuild->add_option ("-o,--output", SetupOutput, "File to write")->type_name ("FILE")->required ();
  std::string SetupFile;
  bool        SetupJson = false;
  CLI::App    *SetupShow = Setup->add_subcommand ("show", "Walk a setup defaults file as the module does: sections, "
                                                          "default-info, records, HOBs and where the walk ends");
  SetupShow->add_option ("FILE", SetupFile, "Setup defaults file (raw FFS file)")->required ();
  SetupShow->add_flag ("--json", SetupJson, "Print one JSON object instead of text");
  Setup->footer ("Example:\n"
                 "  platforminfo-sim setup build Tools/SetupImage/examples/plain.toml -o setup.ffs\n"
                 "  platforminfo-sim setup show setup.ffs");

  App.footer ("Examples:\n"
              "  platforminfo-sim boot                      boot the default board, text report\n"
              "  platforminfo-sim boot --board pdr --json   identity from the Platform Data region, JSON\n"
              "  platforminfo-sim boards                    list the built-in boards\n"
              "  platforminfo-sim boot --help               every option of a command\n"
              "Board description files: docs/board-description.md; the CLI: docs/cli.md.\n"
              "Exit status: 0 done (for boot: the boot ran, whatever the module returned); 1 'boards --check'\n"
              "found a wrong board id; 2 bad input (description, file or board name); 100 and up: command-line mistakes.");

  App.set_version_flag ("--version", "platforminfo-sim " PLATFORMINFO_SIM_VERSION);
  if (int Status = UnknownCommand (App, argc, argv); Status >= 0) {
    return Status;
  }

  CLI11_PARSE (App, argc, argv);

  if (Boot->parsed ()) {
    return BootCommand (BootArgs);
  }

  if (Boards->parsed ()) {
    return cli::BoardsCommand (Check, BoardsJson);
  }

  if (FruBuild->parsed ()) {
    return cli::FruBuildCommand (FruDescription, FruOutput);
  }

  if (FruShow->parsed ()) {
    return cli::FruShowCommand (FruImageFile, FruFormat);
  }

  if (FruCheck->parsed ()) {
    return cli::FruCheckCommand (FruImageFile);
  }

  if (SetupBuild->parsed ()) {
    return SetupBuildCommand (SetupDescription, SetupOutput);
  }

  if (SetupShow->parsed ()) {
    return SetupShowCommand (SetupFile, SetupJson);
  }

  return 0;
}
