/** @file
  platforminfo-sim: boots the PlatformInfo module on a simulated board and
  reports what it left behind; lists the built-in boards; builds and shows
  FRU EEPROM images and setup defaults files; reads setup variables after
  the attribute overlays; lists firmware images and adds FFS files to them.

  Exit status: 0 when the command did its job (for `boot` and `setup apply`:
  the boot ran, whatever the module returned); 1 when `boards --check` found
  a board whose id or setup byte differs from the expected one; 2 for bad input (a description that does
  not parse or names an unknown key, a missing file, an unknown board name);
  CLI11's own codes (100 and up) for command-line mistakes.
**/
#include "CliFiles.h"
#include "BoardsCommand.h"
#include "FlashCommands.h"
#include "FruCommands.h"
#include "Report.h"

#include <Board/BoardToml.h>
#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>
#include <Board/SetupApply.h>
#include <Board/TomlReader.h>
#include <Core/DecodeCache.h>
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/Fru/FruImage.h>
#include <Formats/SetupDefaults/SetupImage.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

/** Bound of a setup defaults file given with --setup-defaults or read by `setup show`. **/
constexpr size_t MAX_SETUP_FILE_BYTES = 16u << 20;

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
  if (!Args.SetupDefaults.empty ()) {
    std::vector<UINT8> File;
    if (!sim::ReadBinaryFile (Args.SetupDefaults, MAX_SETUP_FILE_BYTES, &File, Error)) {
      *Error = "--setup-defaults: " + *Error;
      return false;
    }

    Board.SetupDefaultsFile   = std::move (File);
    Board.SetupDefaultsSource = Args.SetupDefaults;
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

  if (!Args.Flash.empty ()) {
    std::vector<UINT8> Image;
    if (!sim::ReadBinaryFile (Args.Flash, sim::MAX_FLASH_IMAGE_BYTES, &Image, Error)) {
      *Error = "--flash: " + *Error;
      return false;
    }

    Board.FlashImage     = std::move (Image);
    Board.FlashImageName = Args.Flash;
    sim::DropBuiltinSetupDefaults (Board);
  }

  if (Args.GpioFails) {
    Board.GpioProgramFails = TRUE;
  }

  if (!Args.Pdr.empty () && !Board.GpioProgramFails) {
    cli::Notice ("--pdr: the module reads the Platform Data region only when the board GPIO step fails, and on "
                 "this board it does not; add --gpio-fails to take that path");
  }

  return ApplySetupOptions (Args, Board, Error);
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
  if (!Args.Fru.empty ()) {
    ReportOptions.Overrides.push_back ({ "fru_source", "FRU EEPROM", Args.Fru });
  }
  if (!Args.Pdr.empty ()) {
    ReportOptions.Overrides.push_back ({ "pdr_source", "Platform Data region", Args.Pdr });
  }
  if (!Args.SetupDefaults.empty ()) {
    ReportOptions.Overrides.push_back ({ "setup_defaults_source", "setup defaults file", Args.SetupDefaults });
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
  if (!sim::ReadBinaryFile (Description, MAX_TOML_BYTES, &Text, &Error)) {
    return Fail (Error);
  }

  setup::SETUP_FILE    File;
  std::vector<uint8_t> Bytes;
  if (!setup::ParseSetupToml (std::string (Text.begin (), Text.end ()), &File, &Error) ||
      !setup::BuildSetupFile (File, &Bytes, &Error)) {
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
  // A defaults file, or a flash image holding one: the bound of a flash image.
  if (!sim::ReadBinaryFile (Path, sim::MAX_FLASH_IMAGE_BYTES, &Bytes, &Error)) {
    return Fail (Error);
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

/** The options of `boot` that describe the board; `setup apply` takes them too. **/
VOID
AddBoardOptions (
  CLI::App   *Command,
  BOOT_ARGS  &Args
  )
{
  Command->add_option ("-b,--board", Args.Board,
                       "Board to boot: a description file (TOML; see docs/board-description.md) or a built-in board "
                       "name (see 'platforminfo-sim boards')")
    ->type_name ("FILE|NAME")
    ->capture_default_str ();
  Command->add_option ("--fru", Args.Fru,
                       "FRU EEPROM contents replacing the board's: a raw dump (as 'ipmitool fru read' writes it; of a "
                       "larger device the first 256 bytes are used) or a FRU description ending in .toml; - reads "
                       "standard input")
    ->type_name ("FILE");
  Command->add_option ("--pdr", Args.Pdr,
                       "Platform Data region image (raw, at least 272 bytes) replacing the board's; the module reads "
                       "it only when the GPIO step fails (see --gpio-fails); - reads standard input")
    ->type_name ("FILE");
  Command->add_option ("--flash", Args.Flash,
                       "Flash image (.bin, .fd, .rom) or one firmware volume: every sound volume in it is handed to "
                       "the PEI Foundation in image order; damaged and overlapping volumes are reported and left out")
    ->type_name ("FILE");
  Command->add_flag ("--gpio-fails", Args.GpioFails,
                     "Give the module a board GPIO table with a pad number out of range (GPP_C 23), so the GPIO "
                     "step fails and the identity comes from the Platform Data region");
  Command->add_option ("--setup-defaults", Args.SetupDefaults,
                       "Setup defaults file (raw FREEFORM FFS file, as 'setup build' writes it) replacing the board's")
    ->type_name ("FILE");
  Command->add_option ("--attribute", Args.Attributes,
                       "Add a text attribute to the board's attribute store, or replace the one of that name "
                       "(repeatable): NodeInterleave=Disabled")
    ->type_name ("NAME=TEXT");
  Command->add_option ("--attribute-bytes", Args.AttributeBytes,
                       "Add a raw-byte attribute, or replace the one of that name (repeatable): NvdimmErrInj=02")
    ->type_name ("NAME=HEX");
  Command->add_flag ("--no-attribute-ppi", Args.NoAttributePpi,
                     "Install neither the attribute read PPI nor the attribute direct PPI");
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
  AddBoardOptions (Boot, BootArgs);
  Boot->add_flag ("--json", BootArgs.Json, "Print one JSON object instead of the text report (see docs/cli.md)");
  Boot->add_flag ("--raw-console", BootArgs.RawConsole,
                  "Print the console lines as written; otherwise a run of identical lines is shown once with its "
                  "count");
  Boot->add_flag ("--trace", BootArgs.Trace, "Also print the register trace: every I/O, MMIO and PCI access");
  Boot->add_flag ("--no-shortcuts", BootArgs.NoShortcuts,
                  "Work out every decode and call the device model on every read: slower, the same boot (a check "
                  "of the simulator)");
  Boot->add_option ("--trace-limit", BootArgs.TraceLimit, "Trace entries printed at most; 0 prints all")
    ->type_name ("N")
    ->capture_default_str ()
    ->check (CLI::Validator (
      [](std::string &Value) {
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
          return "'" + Value + "' is larger than the largest count, " +
                 std::to_string (std::numeric_limits<size_t>::max ());
        }
        return std::string ();
      },
      "N"));
  Boot->footer ("Examples:\n"
                "  platforminfo-sim boot                          boot the default board\n"
                "  platforminfo-sim boot --board no-fru --json    a board without FRU, as JSON\n"
                "  platforminfo-sim boot --board boards/pdr.toml  a board from a description file\n"
                "  platforminfo-sim boot --fru my-fru.bin         the default board with your FRU dump\n"
                "  platforminfo-sim boot --attribute MemOpMode=MirrorMode --attribute-bytes NvdimmErrInj=02\n"
                "                                                 the default board with two attributes changed\n"
                "  platforminfo-sim boot --flash board.rom        the volumes of a flash image");

  bool     Check  = false;
  CLI::App *Boards = App.add_subcommand ("boards", "List the built-in boards with the board id and setup byte each must "
                                                   "give");
  Boards->add_flag ("--check", Check,
                    "Boot every built-in board and compare its board id and setup byte with the expected ones");
  bool BoardsJson = false;
  Boards->add_flag ("--json", BoardsJson, "Print one JSON object: the boards, and with --check each board's expected "
                                          "and actual board id and setup byte");

  CLI::App *Fru = App.add_subcommand ("fru", "Build or show FRU EEPROM images");
  Fru->require_subcommand (1);
  std::string FruDescription;
  std::string FruOutput;
  CLI::App    *FruBuild = Fru->add_subcommand ("build", "Build a FRU image from a TOML description");
  FruBuild->add_option ("DESC.toml", FruDescription, "FRU description (TOML; keys in Formats/Fru/README.md)")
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

  CLI::App *Setup = App.add_subcommand ("setup", "Build or show setup defaults firmware files; apply a board's "
                                                 "attribute overlays to its setup variables");
  Setup->require_subcommand (1);
  std::string SetupDescription;
  std::string SetupOutput;
  CLI::App    *SetupBuild = Setup->add_subcommand ("build", "Build a setup defaults file (FREEFORM FFS file) from a TOML "
                                                            "description");
  SetupBuild->add_option ("DESC.toml", SetupDescription,
                          "Defaults file description (TOML; keys in Formats/SetupDefaults/README.md)")
    ->required ();
  SetupBuild->add_option ("-o,--output", SetupOutput, "File to write")->type_name ("FILE")->required ();
  bool SetupVolume = false;
  SetupBuild->add_flag ("--fv", SetupVolume,
                        "Write a firmware volume holding the file (FFS2, erase polarity 1, 4 KiB multiple, free space "
                        "FFh) instead of the bare file");
  std::string SetupFile;
  bool        SetupJson = false;
  CLI::App    *SetupShow = Setup->add_subcommand ("show", "Walk a setup defaults file as the module does: sections, "
                                                          "default-info, records, HOBs and where the walk ends");
  SetupShow->add_option ("FILE", SetupFile,
                         "Setup defaults file (raw FFS file), or a flash image or firmware volume holding one")
    ->required ();
  SetupShow->add_flag ("--json", SetupJson, "Print one JSON object instead of text");
  BOOT_ARGS                ApplyArgs;
  std::vector<std::string> ApplyVariables;
  CLI::App                 *SetupApply = Setup->add_subcommand (
    "apply", "Boot a board, then read each setup variable with the module's ReadSetupField and print its status and "
             "its HOB data after the attribute overlays");
  SetupApply->add_option ("--variable", ApplyVariables,
                          "Setup variable to read (repeatable; default: all ten, in table order)")
    ->type_name ("NAME");
  AddBoardOptions (SetupApply, ApplyArgs);
  SetupApply->add_flag ("--json", ApplyArgs.Json,
                        "Print one JSON object: variable name -> {\"status\", \"guid\", \"data\"}");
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
  std::string FlashImageFile;
  size_t      FlashLimit = cli::FLASH_SHOW_DEFAULT_LIMIT;
  CLI::App    *FlashShow = Flash->add_subcommand ("show", "List every volume, file and section, looking inside LZMA "
                                                          "sections and the volumes they hold");
  FlashShow->add_option ("IMAGE", FlashImageFile, "Flash image (.fd, .rom, .bin) or one firmware volume; - reads "
                                                  "standard input")
    ->required ();
  FlashShow->add_option ("--limit", FlashLimit, "Volumes, files and sections listed at most (the rest are counted); "
                                                "0 lists all")
    ->type_name ("N")
    ->capture_default_str ();
  std::string FlashFfs;
  std::string FlashOutput;
  std::string FlashVolume;
  bool        FlashApriori = false;
  CLI::App    *FlashAdd = Flash->add_subcommand (
    "add", "Put an FFS file into a volume's free space, also inside a compressed section: every enclosing size and "
           "checksum is rewritten and the section recompressed with its own settings. The input is not changed");
  FlashAdd->add_option ("IMAGE", FlashImageFile, "Flash image or firmware volume")->required ();
  FlashAdd->add_option ("FILE.ffs", FlashFfs, "The FFS file to add (header, sections), as firmware build tools "
                                              "write it")
    ->required ();
  FlashAdd->add_option ("-o,--output", FlashOutput, "Image to write (not IMAGE itself); - writes standard output")
    ->type_name ("OUT")
    ->required ();
  FlashAdd->add_option ("--volume", FlashVolume,
                        "Target volume: #N of 'flash show', its name GUID, or the GUID of the volume-image file "
                        "holding it. Default: the first volume holding PEIMs (for a PEIM) or files of the file's "
                        "type, with room; else the first volume with room")
    ->type_name ("#N|GUID");
  FlashAdd->add_flag ("--apriori", FlashApriori,
                      "Also list the file in the volume's PEI apriori file {1B45CC0A-156A-428A-AF62-49864DA0E6E6} "
                      "(made when there is none), so the PEI Foundation dispatches it first");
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
              "found a wrong board id or setup byte; 2 bad input (description, file or board name); 100 and up: command-line mistakes.");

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
    return SetupBuildCommand (SetupDescription, SetupOutput, SetupVolume);
  }

  if (SetupShow->parsed ()) {
    return SetupShowCommand (SetupFile, SetupJson);
  }

  if (FlashShow->parsed ()) {
    return cli::FlashShowCommand (FlashImageFile, FlashLimit);
  }

  if (FlashAdd->parsed ()) {
    return cli::FlashAddCommand (FlashImageFile, FlashFfs, FlashOutput, FlashVolume, FlashApriori);
  }

  if (SetupApply->parsed ()) {
    return SetupApplyCommand (ApplyArgs, ApplyVariables);
  }

  return 0;
}
