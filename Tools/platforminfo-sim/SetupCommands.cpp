/** @file
  platforminfo-sim setup build, setup show and setup apply (see SetupCommands.h).
**/
#include "SetupCommands.h"

#include "BoardOptions.h"
#include "CliFiles.h"
#include "CommandLine.h"
#include "FileKind.h"
#include "Report.h"

#include <Board/SetupApply.h>
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/SetupDefaults/SetupImage.h>
#include <Providers/FlashVolumes.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace cli {

namespace {

/** Bound of a setup defaults file description read by `setup build`. **/
constexpr size_t MAX_TOML_BYTES = 1u << 20;

/** The byte of "SocketCommonRcConfig" that the module reads. **/
constexpr size_t SETUP_BYTE_OFFSET = 8;

/**
  A warning for each record of a setup variable shorter than the variable's
  table size: a read of the bytes past its end fails, and for
  "SocketCommonRcConfig" below 9 bytes that is the module's own read of
  byte 8 (the setup byte then is 01h).
**/
VOID
WarnShortRecords (
  const std::string        &Description,
  const setup::SETUP_FILE  &File
  )
{
  // Section and Index count from zero over what File holds, skipped records included, so the
  // numbers in a warning are positions in File.
  for (size_t Section = 0; Section < File.Sections.size (); Section++) {
    const auto &Records = File.Sections[Section].Records;
    for (size_t Index = 0; Index < Records.size (); Index++) {
      const setup::SETUP_RECORD &Record = Records[Index];
      int                       Known   = setup::FindSetupVariable (Record.VendorGuid);
      // A negative Known means the GUID is not in the variable table, so there is no size to
      // compare with. This test also has to come before the cast below, which would turn a
      // negative index into a huge one.
      if (Record.Marks != 0 || Known < 0) {
        continue;
      }
      const setup::SETUP_VARIABLE &Variable = setup::SetupVariables ()[static_cast<size_t>(Known)];
      // A record of exactly the table size, or a longer one, passes without a warning.
      if (Record.Data.size () >= Variable.Size) {
        continue;
      }
      std::string Text = InputName (Description) + ": section[" + std::to_string (Section) + "].record[" +
                         std::to_string (Index) + "] (\"" + Variable.Name + "\") holds " +
                         std::to_string (Record.Data.size ()) + " data byte" + (Record.Data.size () == 1 ? "" : "s") +
                         ", fewer than the variable's table size of " + std::to_string (Variable.Size) +
                         ": a read past its end fails with EFI_INVALID_PARAMETER";
      // Byte 8 exists only from 9 data bytes on. A record of 8 bytes holds bytes 0 to 7, so 8 <= 8
      // adds this text; one of 9 bytes that is still below the table size gets the general warning
      // alone.
      if (std::string (Variable.Name) == "SocketCommonRcConfig" && Record.Data.size () <= SETUP_BYTE_OFFSET) {
        Text += ", and the module's read of byte 8 does (setup byte 0x01)";
      }
      // The warning does not stop the loop or the build: each short record gets its own line, and
      // the file is still made as described.
      Warn (Text);
    }
  }
}

// Goes from text to SETUP_FILE to FFS bytes, and with Volume on to a firmware volume. Every step
// that can fail returns through Fail before WriteOutput is reached, so a bad description never
// gets as far as the output.
int
SetupBuildCommand (
  const std::string  &Description,
  const std::string  &Output,
  bool               Volume
  )
{
  std::vector<UINT8> Text;
  std::string        Error;
  // The order matters: || stops at the first failure, so an output that names the description is
  // refused before anything is read. Both calls leave their reason in Error.
  if (!CheckOutputIsNoInput (Output, { Description }, &Error) ||
      !ReadInput (Description, MAX_TOML_BYTES, &Text, &Error)) {
    return Fail (Error);
  }

  setup::SETUP_FILE    File;
  std::vector<uint8_t> Bytes;
  const std::string    Source (Text.begin (), Text.end ());
  // An empty description is only warned about here. If it parses, it has no section and the check
  // further down refuses it.
  if (IsEmptyToml (Source)) {
    Warn (InputName (Description) + " is an empty setup defaults file description");
  }
  if (!setup::ParseSetupToml (Source, &File, &Error)) {
    // The kind of file is looked at only after parsing failed, to give a better message when a
    // board or FRU description was passed by mistake. Any other kind keeps the parser's own error.
    FILE_LOOK Look = LookAtFile (Text, std::filesystem::path (Description).parent_path ().string ());
    if (Look.Kind == FILE_KIND::BoardDescription || Look.Kind == FILE_KIND::FruDescription) {
      return Fail (Description + " is " + Look.Text + ", not a setup defaults file description; " +
                   WhereItGoes (Look));
    }
    return Fail (Description + ": " + Error);
  }
  // Only the number of sections counts: a [[section]] without records passes this check.
  if (File.Sections.empty ()) {
    return Fail (Description + ": the description has no [[section]]; the file would hold nothing but an FFS "
                 "header");
  }
  // Works on the parsed records, so the warnings appear even when the build that follows fails.
  WarnShortRecords (Description, File);
  if (!setup::BuildSetupFile (File, &Bytes, &Error)) {
    return Fail (Description + ": " + Error);
  }

  //
  // --fv: the file in a firmware volume of its own, byte for byte.
  //
  if (Volume) {
    // A buffer of its own, because Bytes is the input of the call that fills it.
    std::vector<uint8_t> Fv;
    if (!flash::BuildVolumeAroundFile (Bytes, 0, &Fv, &Error)) {
      return Fail (Description + ": " + Error);
    }
    // From here on Bytes is the volume, so the write and the byte count below serve both forms;
    // with --fv the count is the volume's size, not the file's.
    Bytes = std::move (Fv);
  }

  if (!WriteOutput (Output, Bytes, &Error)) {
    return Fail (Error);
  }

  // With the file on standard output the count goes to standard error, so the file stays whole.
  std::fprintf (Output == "-" ? stderr : stdout, "wrote %zu bytes to %s\n", Bytes.size (),
                Output == "-" ? "standard output" : Output.c_str ());
  return 0;
}

// Brings each accepted input down to binary bytes in Bytes, then hands them to one walker. Inputs
// that cannot hold a defaults file return before anything is printed to standard output.
int
SetupShowCommand (
  const std::string  &Path,
  bool               Json
  )
{
  std::vector<UINT8> Bytes;
  std::string        Error;
  // A defaults file, or a flash image holding one: the bound of a flash image.
  if (!ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Bytes, &Error)) {
    return Fail (Error);
  }

  // The kind is judged from the bytes; Path adds only its folder, which is empty for a bare file
  // name or "-".
  FILE_LOOK Look = LookAtFile (Bytes, std::filesystem::path (Path).parent_path ().string ());
  switch (Look.Kind) {
    case FILE_KIND::SetupDescription: {
      // The plain meaning of a description here: the file it describes.
      setup::SETUP_FILE    File;
      std::vector<uint8_t> Built;
      if (!setup::ParseSetupToml (std::string (Bytes.begin (), Bytes.end ()), &File, &Error) ||
          !setup::BuildSetupFile (File, &Built, &Error)) {
        return Fail (InputName (Path) + ": " + Error);
      }
      Notice (InputName (Path) + " is a setup defaults file description: the file built from it is shown");
      // Replaces the TOML text with the built file, so the walk below sees the same kind of input
      // as for a binary file. Nothing is written to disk.
      Bytes.assign (Built.begin (), Built.end ());
      break;
    }
    case FILE_KIND::Empty:
      return Fail (InputName (Path) + " is empty: there is no setup defaults file to walk");
    case FILE_KIND::FruImage:
    case FILE_KIND::BoardDescription:
    case FILE_KIND::FruDescription:
    case FILE_KIND::OtherToml:
    case FILE_KIND::Text:
      // WhereItGoes can be empty for some of these kinds; the test keeps a dangling "; " off the
      // end of the message.
      return Fail (InputName (Path) + " is " + Look.Text + ", not a setup defaults file, firmware volume or "
                   "flash image" + (WhereItGoes (Look).empty () ? std::string () : "; " + WhereItGoes (Look)));
    // Everything else goes to the walker, bytes of no known kind included, and what it makes of
    // them is the output. The exit status is then 0.
    default:
      break;
  }

  std::string Text = Json ? flash::ShowSetupDefaultsJson (Bytes) : flash::ShowSetupDefaults (Bytes);
  // Written by length, so nothing is appended and a zero byte would not cut the text short.
  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return 0;
}

/** Data bytes per line of the text dump of `setup apply`. **/
constexpr size_t DUMP_BYTES_PER_LINE = 16;

// Checks all names first, then prepares the board, then boots it, so a misspelt name is reported
// without the cost of a boot.
int
SetupApplyCommand (
  const BOARD_ARGS                &Args,
  const std::vector<std::string>  &Requested,
  bool                            Json
  )
{
  // No --variable means the whole table. Otherwise the request is passed on as given, in its order
  // and with any repeats.
  std::vector<std::string> Variables = Requested.empty () ? sim::SetupVariableNames () : Requested;
  for (const std::string &Name : Variables) {
    if (!sim::IsSetupVariableName (Name)) {
      std::string Known;
      for (const std::string &Each : sim::SetupVariableNames ()) {
        // The separator goes in front of every name but the first, giving "A, B, C".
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
  if (Json) {
    // JSON output leaves out the "Board:" heading, which would keep it from being one parsable
    // object.
    Text = report::SetupApplyJson (Results);
  } else {
    Text = "Board: " + Board.Name + " (" + Board.Description + ")\n";
    Text += report::SetupApplyText (Results, DUMP_BYTES_PER_LINE);
  }

  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return 0;
}

/** What the options of the setup commands hold. **/
struct SETUP_ARGS {
  // One object serves all three commands. Each command reads only its own group of fields.
  std::string               Description;       // setup build
  std::string               Output;
  bool                      Volume = false;
  std::string               File;              // setup show
  // Kept apart from ApplyJson so that the --json of each command is bound to its own field.
  bool                      ShowJson = false;
  BOARD_ARGS                BoardArgs;         // setup apply
  std::vector<std::string>  Variables;
  bool                      ApplyJson = false;
};

} // namespace

// Only declares options and callbacks. The values arrive when App parses the command line, after
// this function has returned.
void
RegisterSetupCommands (
  CLI::App  &App,
  int       &Status
  )
{
  // CLI11 keeps references to the bound fields, so they must outlive this function. The callbacks
  // hold copies of the shared pointer, which keeps the object alive as long as App holds them; a
  // local SETUP_ARGS would leave dangling references.
  auto     Args  = std::make_shared<SETUP_ARGS> ();
  CLI::App *Setup = App.add_subcommand ("setup", "Build or show setup defaults firmware files; apply a board's "
                                                 "attribute overlays to its setup variables");
  // Exactly one of build, show and apply must follow; a bare "setup" is a parse error.
  Setup->require_subcommand (1);
  CLI::App *SetupBuild = Setup->add_subcommand ("build", "Build a setup defaults file (FREEFORM FFS file) from a TOML "
                                                         "description");
  SetupBuild->add_option ("DESC.toml", Args->Description,
                          "Defaults file description (TOML; keys in Formats/SetupDefaults/README.md); - reads standard input")
    ->required ();
  // Required, so standard output is used only when asked for with "-".
  SetupBuild->add_option ("-o,--output", Args->Output, "File to write; - writes standard output")
    ->type_name ("FILE")
    ->required ();
  SetupBuild->add_flag ("--fv", Args->Volume,
                        "Write a firmware volume holding the file (FFS2, erase polarity 1, 4 KiB multiple, free space "
                        "FFh) instead of the bare file");
  SetupBuild->footer ("Examples:\n"
                      "  platforminfo-sim setup build Formats/SetupDefaults/examples/plain.toml -o setup.ffs\n"
                      "  platforminfo-sim setup build Formats/SetupDefaults/examples/plain.toml --fv -o setup.fv");
  CLI::App *SetupShow = Setup->add_subcommand ("show", "Walk a setup defaults file as the module does: sections, "
                                                       "default-info, records, HOBs and where the walk ends");
  SetupShow->add_option ("FILE", Args->File,
                         "Setup defaults file (raw FFS file), a flash image or firmware volume holding one, or a "
                         "defaults file description (built, then walked); - reads standard input")
    ->required ();
  SetupShow->add_flag ("--json", Args->ShowJson, "Print one JSON object instead of text");
  SetupShow->footer ("Examples:\n"
                     "  platforminfo-sim setup show setup.ffs\n"
                     "  platforminfo-sim setup show board.rom --json");
  CLI::App *SetupApply = Setup->add_subcommand (
    "apply", "Boot a board, then read each setup variable with the module's ReadSetupField and print its status and "
             "its HOB data after the attribute overlays");
  // Stays empty when the option is not given, which SetupApplyCommand takes as a request for all
  // variables.
  SetupApply->add_option ("--variable", Args->Variables,
                          "Setup variable to read (repeatable; default: all ten, in table order)")
    ->type_name ("NAME");
  AddBoardOptions (SetupApply, Args->BoardArgs);
  SetupApply->add_flag ("--json", Args->ApplyJson,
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

  // Args is captured by value to share ownership, Status by reference, so the caller's variable
  // must live until parsing is over. CLI11 runs the callback only for the command that was given,
  // so Status is left alone when none of these three is used.
  SetupBuild->callback ([Args, &Status]() {
    Status = SetupBuildCommand (Args->Description, Args->Output, Args->Volume);
  });
  SetupShow->callback ([Args, &Status]() { Status = SetupShowCommand (Args->File, Args->ShowJson); });
  SetupApply->callback ([Args, &Status]() {
    Status = SetupApplyCommand (Args->BoardArgs, Args->Variables, Args->ApplyJson);
  });
}

} // namespace cli
