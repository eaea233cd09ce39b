/** @file
  platforminfo-sim fru build, fru show and fru check.
**/
#include "FruCommands.h"

#include "CliFiles.h"
#include "CommandLine.h"
#include "FileKind.h"

#include <Board/BoardDescription.h>
#include <Board/FileInputs.h>
#include <Formats/Fru/FruImage.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace cli {

namespace {

constexpr int EXIT_DAMAGED   = 1;

/**
  The image of a `fru show` or `fru check` argument: a dump as it is (an
  empty one with a warning), or the image a FRU description builds. The
  files of other options are refused with what they look like.
**/
bool
ReadImage (
  const std::string     &Path,
  std::vector<uint8_t>  *Image,
  std::string           *Error
  )
{
  // Read as far as a flash image goes, so that one given here is named rather than cut.
  std::vector<UINT8> Bytes;
  if (!ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Bytes, Error)) {
    return false;
  }

  FILE_LOOK Look = LookAtFile (Bytes, Path == "-" ? std::string ()
                                                 : std::filesystem::path (Path).parent_path ().string ());
  switch (Look.Kind) {
    case FILE_KIND::FruImage:
    case FILE_KIND::Other:
      break;
    case FILE_KIND::FruDescription: {
      std::vector<UINT8> Built;
      if (!BuildFruFromText (Path, std::string (Bytes.begin (), Bytes.end ()), &Built, Error)) {
        return false;
      }
      Notice (InputName (Path) + " is a FRU description: the image built from it is shown");
      Bytes = std::move (Built);
      break;
    }
    case FILE_KIND::Empty:
      // Decoded all the same: the verdict names it (an erased EEPROM reads FFh, not nothing).
      Warn (InputName (Path) + " is empty");
      break;
    default:
      *Error = InputName (Path) + " is " + Look.Text + ", not a FRU image" +
               (WhereItGoes (Look).empty () ? std::string () : "; " + WhereItGoes (Look));
      return false;
  }

  if (Bytes.size () > sim::MAX_FRU_DUMP_BYTES) {
    *Error = InputName (Path) + " is larger than " + std::to_string (sim::MAX_FRU_DUMP_BYTES) + " bytes";
    return false;
  }
  Image->assign (Bytes.begin (), Bytes.end ());
  return true;
}

std::string
JsonView (
  const fru::FRU_IMAGE_VIEW  &View,
  size_t                     Size
  )
{
  nlohmann::ordered_json Json;
  Json["size"]     = Size;
  Json["verdict"]  = fru::FruVerdict (View);
  Json["sound"]    = View.Problems.empty ();
  Json["blank"]    = View.Blank;
  Json["problems"] = View.Problems;
  if (View.ChassisType.has_value ()) {
    Json["chassis_type"]      = *View.ChassisType;
    Json["chassis_type_name"] = fru::ChassisTypeName (*View.ChassisType);
  }
  if (View.BoardMinutes.has_value ()) {
    Json["board_manufactured_minutes"] = *View.BoardMinutes;
    // Zero minutes means an unspecified date in the FRU format, so the date is written as null;
    // the raw count stands beside it.
    Json["board_manufactured"]         = *View.BoardMinutes == 0 ? nlohmann::ordered_json ()
                                                                 : nlohmann::ordered_json (fru::FruDateText (*View.BoardMinutes));
  }
  nlohmann::ordered_json Fields = nlohmann::ordered_json::array ();
  for (const fru::FRU_FIELD &Field : View.Fields) {
    Fields.push_back ({ { "area", Field.Area }, { "name", Field.Name }, { "type", Field.Type }, { "text", Field.Text } });
  }
  Json["fields"] = std::move (Fields);
  // Field text need not be valid UTF-8. The replace handler substitutes the bad bytes, where the
  // default one would throw.
  return Json.dump (2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

/** fru build DESC.toml -o FILE (`-`: standard output). **/
int
FruBuildCommand (
  const std::string  &Description,
  const std::string  &Output
  )
{
  std::vector<UINT8> Image;
  std::string        Error;
  bool               HasArea = false;
  if (!CheckOutputIsNoInput (Output, { Description }, &Error)) {
    return Fail (Error);
  }
  if (!BuildFruFromToml (Description, &Image, &Error, &HasArea)) {
    return Fail (Error);
  }

  if (!HasArea) {
    return Fail (Description + ": the description has no [board], [product] or [chassis] table; the image would hold "
                 "nothing but a common header");
  }

  if (!WriteOutput (Output, Image, &Error)) {
    return Fail (Error);
  }

  // With the image on standard output the count goes to standard error.
  std::fprintf (Output == "-" ? stderr : stdout, "wrote %zu bytes to %s\n", Image.size (),
                Output == "-" ? "standard output" : Output.c_str ());
  return 0;
}

/** fru show FILE [--format text|ipmitool|json]. **/
int
FruShowCommand (
  const std::string  &Path,
  const std::string  &Format
  )
{
  std::vector<uint8_t> Image;
  std::string          Error;
  if (!ReadImage (Path, &Image, &Error)) {
    return Fail (Error);
  }

  fru::FRU_IMAGE_VIEW View = fru::ViewFruImage (Image);
  std::string         Text;
  if (Format == "ipmitool") {
    Text = fru::IpmitoolFruText (View);
    // Standard output carries the ipmitool listing alone; the verdict and problems go to standard
    // error, so a program reading the listing does not meet extra lines.
    if (!View.Problems.empty ()) {
      std::fprintf (stderr, "platforminfo-sim: %s: %s\n", InputName (Path).c_str (), fru::FruVerdict (View).c_str ());
      for (const std::string &Problem : View.Problems) {
        std::fprintf (stderr, "  - %s\n", Problem.c_str ());
      }
    }
  } else if (Format == "json") {
    Text = JsonView (View, Image.size ());
  } else {
    Text = View.Text;
  }

  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return View.Problems.empty () ? 0 : EXIT_DAMAGED;
}

/** fru check FILE: only the verdict. **/
int
FruCheckCommand (
  const std::string  &Path
  )
{
  std::vector<uint8_t> Image;
  std::string          Error;
  if (!ReadImage (Path, &Image, &Error)) {
    return Fail (Error);
  }

  fru::FRU_IMAGE_VIEW View = fru::ViewFruImage (Image);
  std::string         Name = Path == "-" ? std::string ("-") : Path;
  std::printf ("%s: %s\n", Name.c_str (), fru::FruVerdict (View).c_str ());
  // A blank image gets its verdict line only; the exit status below still depends on Problems.
  if (!View.Blank) {
    for (const std::string &Problem : View.Problems) {
      std::printf ("  - %s\n", Problem.c_str ());
    }
  }
  return View.Problems.empty () ? 0 : EXIT_DAMAGED;
}

} // namespace

/** What the options of the fru commands hold. **/
struct FRU_ARGS {
  std::string    Description;      // fru build
  std::string    Output;
  std::string    ImageFile;        // fru show, fru check
  std::string    Format = "text";
};

void
RegisterFruCommands (
  CLI::App  &App,
  int       &Status
  )
{
  auto Args = std::make_shared<FRU_ARGS> ();
  CLI::App *Fru = App.add_subcommand ("fru", "Build or show FRU EEPROM images");
  Fru->require_subcommand (1);
  CLI::App *FruBuild = Fru->add_subcommand ("build", "Build a FRU image from a TOML description");
  FruBuild->add_option ("DESC.toml", Args->Description, "FRU description (TOML; keys in Formats/Fru/README.md)")
    ->required ();
  FruBuild->add_option ("-o,--output", Args->Output, "Image file to write; - writes standard output")
    ->type_name ("FILE")
    ->required ();
  FruBuild->footer ("Example:\n"
                    "  platforminfo-sim fru build boards/fru/frost-creek.toml -o fru.bin");
  CLI::App *FruShow = Fru->add_subcommand ("show", "Decode a FRU image and print its areas and fields; exits 1 "
                                                   "when the image is damaged or blank");
  FruShow->add_option ("FILE", Args->ImageFile,
                       "FRU image (raw binary), or a FRU description (built, then shown); - reads standard input")
    ->required ();
  FruShow->add_option ("--format", Args->Format,
                       "text (default): every area and field with checksums; ipmitool: the flat 'Board Product : "
                       "...' listing; json: for scripts")
    ->type_name ("FORMAT")
    ->check (OneOf ({ "text", "ipmitool", "json" }));
  FruShow->add_flag_callback ("--json", [Args]() { Args->Format = "json"; }, "The same as --format json");
  FruShow->footer ("Examples:\n"
                   "  platforminfo-sim fru show fru.bin\n"
                   "  platforminfo-sim fru show --format ipmitool fru.bin");
  CLI::App *FruCheck = Fru->add_subcommand ("check", "Print only the verdict on a FRU image (sound, damaged with "
                                                     "its problems, or blank); exits 1 unless sound");
  FruCheck->add_option ("FILE", Args->ImageFile,
                        "FRU image (raw binary), or a FRU description (built, then checked); - reads standard input")
    ->required ();
  FruCheck->footer ("Example:\n"
                    "  ssh bmc cat /tmp/fru0.bin | platforminfo-sim fru check -");
  Fru->footer ("Examples:\n"
               "  platforminfo-sim fru build boards/fru/frost-creek.toml -o fru.bin\n"
               "  platforminfo-sim fru show fru.bin");
  FruBuild->callback ([Args, &Status]() { Status = FruBuildCommand (Args->Description, Args->Output); });
  FruShow->callback ([Args, &Status]() { Status = FruShowCommand (Args->ImageFile, Args->Format); });
  FruCheck->callback ([Args, &Status]() { Status = FruCheckCommand (Args->ImageFile); });
}

} // namespace cli
