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

constexpr int EXIT_MISMATCH  = 1;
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

bool
EndsWith (
  const std::string  &Text,
  const std::string  &Suffix
  )
{
  return Text.size () >= Suffix.size () && Text.compare (Text.size () - Suffix.size (), Suffix.size (), Suffix) == 0;
}

/**
  --board: a file when it exists or ends in .toml, else a built-in name.
**/
bool
ResolveBoard (
  const std::string       &Argument,
  sim::BOARD_DESCRIPTION  *Board,
  std::string             *Error
  )
{
  std::error_code Code;
  if (std::filesystem::exists (Argument, Code) || EndsWith (Argument, ".toml")) {
    return sim::LoadBoardDescription (Argument, Board, Error);
  }

  const sim::BUILTIN_BOARD *Builtin = sim::FindBuiltinBoard (Argument);
  if (Builtin == nullptr) {
    *Error = "unknown board '" + Argument + "' (not a file; built-in boards: " + sim::BuiltinBoardNames () +
             "; 'platforminfo-sim boards' lists them)";
    return false;
  }

  *Board = Builtin->Make ();
  return true;
}

/** A FRU description (TOML) built into an image. **/
bool
BuildFruFromToml (
  const std::string   &Path,
  std::vector<UINT8>  *Image,
  std::string         *Error
  )
{
  std::vector<UINT8> Text;
  if (!sim::ReadBinaryFile (Path, MAX_TOML_BYTES, &Text, Error)) {
    return false;
  }

  fru::FRU_DESCRIPTION Description;
  std::string          Message;
  if (!fru::ParseFruToml (std::string (Text.begin (), Text.end ()), &Description, &Message) ||
      !fru::BuildFruImage (Description, Image, &Message)) {
    *Error = Path + ": " + Message;
    return false;
  }

  return true;
}

struct BOOT_ARGS {
  std::string    Board = "default";
  std::string    Fru;
  std::string    Pdr;
  bool           GpioFails  = false;
  bool           Json       = false;
  bool           Trace      = false;
  size_t         TraceLimit = DEFAULT_TRACE_LIMIT;
};

int
BootCommand (
  const BOOT_ARGS  &Args
  )
{
  sim::BOARD_DESCRIPTION Board;
  std::string            Error;
  if (!ResolveBoard (Args.Board, &Board, &Error)) {
    return Fail (Error);
  }

  if (!Args.Fru.empty ()) {
    std::vector<UINT8> Image;
    bool               Ok = EndsWith (Args.Fru, ".toml") ? BuildFruFromToml (Args.Fru, &Image, &Error)
                                                          : sim::ReadBinaryFile (Args.Fru, sim::FRU_EEPROM_SIZE,
                                                                                 &Image, &Error);
    if (!Ok || !sim::FitFruImage (&Image, &Error)) {
      return Fail ("--fru: " + Error);
    }

    Board.FruImage = std::move (Image);
  }

  if (!Args.Pdr.empty ()) {
    std::vector<UINT8> Image;
    if (!sim::ReadBinaryFile (Args.Pdr, MAX_PDR_BYTES, &Image, &Error)) {
      return Fail ("--pdr: " + Error);
    }

    if (Image.size () < sim::PDR_IMAGE_SIZE) {
      return Fail ("--pdr: '" + Args.Pdr + "' holds " + std::to_string (Image.size ()) +
                   " bytes; the region image is " + std::to_string (sim::PDR_IMAGE_SIZE));
    }

    Board.PdrImage = std::move (Image);
  }

  if (Args.GpioFails) {
    Board.GpioProgramFails = TRUE;
  }

  sim::BOOT_OPTIONS Options;
  Options.KeepTrace = Args.Trace ? TRUE : FALSE;
  sim::BOOT_RESULT Result = sim::RunBoot (Board, Options);

  report::REPORT_OPTIONS ReportOptions;
  ReportOptions.Trace      = Args.Trace;
  ReportOptions.TraceLimit = Args.TraceLimit;
  std::string Text = Args.Json ? report::JsonReport (Board, Result, ReportOptions)
                               : report::HumanReport (Board, Result, ReportOptions);
  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return 0;
}

int
BoardsCommand (
  bool  Check
  )
{
  const auto &Boards = sim::BuiltinBoards ();
  if (!Check) {
    std::printf ("%-22s %-8s %s\n", "NAME", "BOARD ID", "SUMMARY");
    for (const sim::BUILTIN_BOARD &Board : Boards) {
      std::printf ("%-22s 0x%02X     %s\n", Board.Name.c_str (), Board.ExpectedBoardId, Board.Summary.c_str ());
    }

    return 0;
  }

  //
  // Boot each board; progress goes to stderr so that stdout stays a table.
  //
  size_t Mismatches = 0;
  std::printf ("%-22s %-8s %-8s %s\n", "NAME", "EXPECTED", "GOT", "RESULT");
  for (size_t Index = 0; Index < Boards.size (); Index++) {
    const sim::BUILTIN_BOARD &Board = Boards[Index];
    std::fprintf (stderr, "[%zu/%zu] booting %s\n", Index + 1, Boards.size (), Board.Name.c_str ());
    sim::BOOT_RESULT Result = sim::RunBoot (Board.Make ());
    std::string      Got    = "none";
    bool             Ok     = false;
    if (Result.Record.has_value () && Result.Record->size () > sim::PDR_TYPE_OFFSET) {
      UINT8 Id = (*Result.Record)[sim::PDR_TYPE_OFFSET];
      char  Text[8];
      std::snprintf (Text, sizeof Text, "0x%02X", Id);
      Got = Text;
      Ok  = Id == Board.ExpectedBoardId;
    }

    Mismatches += Ok ? 0 : 1;
    std::printf ("%-22s 0x%02X     %-8s %s\n", Board.Name.c_str (), Board.ExpectedBoardId, Got.c_str (),
                 Ok ? "ok" : "MISMATCH");
  }

  std::printf ("%zu of %zu boards give their expected board id\n", Boards.size () - Mismatches, Boards.size ());
  return Mismatches == 0 ? 0 : EXIT_MISMATCH;
}

int
FruBuildCommand (
  const std::string  &Description,
  const std::string  &Output
  )
{
  std::vector<UINT8> Image;
  std::string        Error;
  if (!BuildFruFromToml (Description, &Image, &Error)) {
    return Fail (Error);
  }

  std::ofstream File (Output, std::ios::binary | std::ios::trunc);
  File.write (reinterpret_cast<const char *>(Image.data ()), static_cast<std::streamsize>(Image.size ()));
  File.close ();
  if (!File) {
    return Fail ("cannot write '" + Output + "'");
  }

  std::printf ("wrote %zu bytes to %s\n", Image.size (), Output.c_str ());
  return 0;
}

int
FruShowCommand (
  const std::string  &Path
  )
{
  std::vector<UINT8> Image;
  std::string        Error;
  if (!sim::ReadBinaryFile (Path, MAX_TOML_BYTES, &Image, &Error)) {
    return Fail (Error);
  }

  std::string Text = fru::ShowFruImage (Image);
  std::fwrite (Text.data (), 1, Text.size (), stdout);
  if (!Text.empty () && Text.back () != '\n') {
    std::fputc ('\n', stdout);
  }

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

  std::ofstream Out (Output, std::ios::binary | std::ios::trunc);
  Out.write (reinterpret_cast<const char *>(Bytes.data ()), static_cast<std::streamsize>(Bytes.size ()));
  Out.close ();
  if (!Out) {
    return Fail ("cannot write '" + Output + "'");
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
                    "FRU EEPROM contents replacing the board's: a raw dump (at most 256 bytes, as 'ipmitool fru "
                    "read' writes it) or a FRU description ending in .toml");
  Boot->add_option ("--pdr", BootArgs.Pdr,
                    "Platform Data region image (raw, at least 272 bytes) replacing the board's; the module reads "
                    "it only when the GPIO step fails (see --gpio-fails)")
    ->type_name ("FILE");
  Boot->add_flag ("--gpio-fails", BootArgs.GpioFails,
                  "Give the module a board GPIO table with a pad number out of range (GPP_C 23), so the GPIO "
                  "step fails and the identity comes from the Platform Data region");
  Boot->add_flag ("--json", BootArgs.Json, "Print one JSON object instead of the text report (see docs/cli.md)");
  Boot->add_flag ("--trace", BootArgs.Trace, "Also print the register trace: every I/O, MMIO and PCI access");
  Boot->add_option ("--trace-limit", BootArgs.TraceLimit, "Trace entries printed at most; 0 prints all")
    ->type_name ("N")
    ->capture_default_str ()
    ->check (CLI::NonNegativeNumber);
  Boot->footer ("Examples:\n"
                "  platforminfo-sim boot                          boot the default board\n"
                "  platforminfo-sim boot --board no-fru --json    a board without FRU, as JSON\n"
                "  platforminfo-sim boot --board boards/pdr.toml  a board from a description file\n"
                "  platforminfo-sim boot --fru my-fru.bin         the default board with your FRU dump");

  bool     Check  = false;
  CLI::App *Boards = App.add_subcommand ("boards", "List the built-in boards with the board id each must give");
  Boards->add_flag ("--check", Check, "Boot every built-in board and compare its board id with the expected one");

  CLI::App *Fru = App.add_subcommand ("fru", "Build or show FRU EEPROM images");
  Fru->require_subcommand (1);
  std::string FruDescription;
  std::string FruOutput;
  CLI::App    *FruBuild = Fru->add_subcommand ("build", "Build a FRU image from a TOML description");
  FruBuild->add_option ("DESC.toml", FruDescription, "FRU description (TOML; keys in Tools/FruImage/README.md)")
    ->required ();
  FruBuild->add_option ("-o,--output", FruOutput, "Image file to write")->type_name ("FILE")->required ();
  std::string FruImageFile;
  CLI::App    *FruShow = Fru->add_subcommand ("show", "Decode a FRU image and print its areas and fields");
  FruShow->add_option ("FILE", FruImageFile, "FRU image (raw binary)")->required ();
  Fru->footer ("Example:\n"
               "  platforminfo-sim fru build boards/frost-creek-fru.toml -o fru.bin\n"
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

  CLI11_PARSE (App, argc, argv);

  if (Boot->parsed ()) {
    return BootCommand (BootArgs);
  }

  if (Boards->parsed ()) {
    return BoardsCommand (Check);
  }

  if (FruBuild->parsed ()) {
    return FruBuildCommand (FruDescription, FruOutput);
  }

  if (FruShow->parsed ()) {
    return FruShowCommand (FruImageFile);
  }

  if (SetupBuild->parsed ()) {
    return SetupBuildCommand (SetupDescription, SetupOutput);
  }

  if (SetupShow->parsed ()) {
    return SetupShowCommand (SetupFile, SetupJson);
  }

  return 0;
}
