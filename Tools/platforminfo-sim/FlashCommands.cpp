/** @file
  platforminfo-sim flash show and flash add (see FlashCommands.h).
**/
#include "FlashCommands.h"

#include "CliFiles.h"
#include "CommandLine.h"
#include "HtmlReport.h"

#include <Providers/FlashVolumes.h>
#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashAdd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace cli {

namespace {

/** Listing lines `flash show` prints unless --limit says otherwise. **/
constexpr size_t FLASH_SHOW_DEFAULT_LIMIT = 5000;

/** True when Output names the file Input names (through links and relative paths). **/
bool
SameFile (
  const std::string  &Input,
  const std::string  &Output
  )
{
  namespace fs = std::filesystem;
  if (Input == "-" || Output == "-") {
    return false;
  }
  std::error_code Error;
  if (fs::exists (Output, Error) && fs::equivalent (Input, Output, Error)) {
    return true;
  }
  fs::path In  = fs::weakly_canonical (Input, Error);
  fs::path Out = fs::weakly_canonical (Output, Error);
  return !In.empty () && In == Out;
}

/** flash show IMAGE [--limit N] [--json] [--html FILE]. **/
int
FlashShowCommand (
  const std::string  &Path,
  size_t             Limit,
  bool               Json,
  const std::string  &Html
  )
{
  std::vector<UINT8> Image;
  std::string        Error;
  if (!ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Image, &Error)) {
    return Fail (Error);
  }
  flash::FFS_TREE Tree = flash::ParseFfsTree (Image);
  if (!Html.empty ()) {
    std::string Page = report::FlashHtml (InputName (Path), Tree);
    if (!WriteOutput (Html, std::vector<UINT8>(Page.begin (), Page.end ()), &Error)) {
      return Fail ("--html: " + Error);
    }
  }
  if (Json) {
    std::string Text = flash::ShowFfsTreeJson (Tree);
    std::fwrite (Text.data (), 1, Text.size (), stdout);
    return 0;
  }
  std::string     Text = flash::ShowFfsTree (Tree, Limit);
  if (!flash::LzmaAvailable ()) {
    Text += "note: this build has no liblzma: LZMA sections are listed, not looked into\n";
  }
  std::fwrite (Text.data (), 1, Text.size (), stdout);
  return 0;
}

/** flash add IMAGE FILE.ffs -o OUT [--volume V] [--apriori]. **/
int
FlashAddCommand (
  const std::string  &ImagePath,
  const std::string  &FilePath,
  const std::string  &Output,
  const std::string  &Volume,
  bool               Apriori
  )
{
  if (SameFile (ImagePath, Output)) {
    return Fail ("-o " + Output + " is the input image; the input is never changed: write to another file");
  }

  std::vector<UINT8> Image, File;
  std::string        Error;
  if (!CheckOutputIsNoInput (Output, { FilePath }, &Error)) {
    return Fail (Error);
  }
  if (!ReadInput (ImagePath, sim::MAX_FLASH_IMAGE_BYTES, &Image, &Error) ||
      !ReadInput (FilePath, sim::MAX_FLASH_IMAGE_BYTES, &File, &Error)) {
    return Fail (Error);
  }

  flash::ADD_OPTIONS Options;
  Options.Volume  = Volume;
  Options.Apriori = Apriori;
  flash::ADD_RESULT Result;
  auto              Start = std::chrono::steady_clock::now ();
  if (!flash::AddFfsFile (Image, File, Options, &Result, &Error)) {
    return Fail (InputName (FilePath) + " not added to " + InputName (ImagePath) + ": " + Error);
  }
  double Seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - Start).count ();
  if (!WriteOutput (Output, Result.Image, &Error)) {
    return Fail (Error);
  }

  //
  // With the image on standard output, the report goes to standard error.
  //
  std::FILE   *Report = Output == "-" ? stderr : stdout;
  flash::GUID Name;
  std::memcpy (Name.Bytes.data (), File.data (), Name.Bytes.size ());
  std::string Text = "Added " + setup::GuidText (Name) + " (" + std::to_string (File.size ()) + " bytes, " +
                     flash::FfsTypeName (File[18]) + ") to volume " + Result.Target +
                     (Result.Reason.empty () ? std::string (" (as asked)") : " (chosen: " + Result.Reason + ")") +
                     (Apriori ? ", listed in its PEI apriori file" : "") + "\n";
  for (const std::string &Step : Result.Steps) {
    Text += "  " + Step + "\n";
  }
  char Tail[160];
  std::snprintf (Tail, sizeof Tail, "wrote %zu bytes to %s (%.2f s)\n", Result.Image.size (), Output.c_str (),
                 Seconds);
  Text += Tail;
  std::fwrite (Text.data (), 1, Text.size (), Report);
  return 0;
}

} // namespace

/** What the options of the flash commands hold. **/
struct FLASH_ARGS {
  std::string    ImageFile;        // flash show, flash add
  size_t         Limit = FLASH_SHOW_DEFAULT_LIMIT;
  bool           Json  = false;
  std::string    Html;             // flash show --html
  std::string    Ffs;              // flash add
  std::string    Output;
  std::string    Volume;
  bool           Apriori = false;
};

void
RegisterFlashCommands (
  CLI::App  &App,
  int       &Status
  )
{
  auto Args = std::make_shared<FLASH_ARGS> ();
  CLI::App *Flash = App.add_subcommand ("flash", "List a firmware image's volumes, files and sections (compressed "
                                                 "ones decoded); add an FFS file to one of its volumes");
  Flash->require_subcommand (1);
  CLI::App    *FlashShow = Flash->add_subcommand ("show", "List every volume, file and section, looking inside LZMA "
                                                          "sections and the volumes they hold");
  FlashShow->add_option ("IMAGE", Args->ImageFile, "Flash image (.fd, .rom, .bin) or one firmware volume; - reads "
                                                       "standard input")
    ->required ();
  FlashShow->add_option ("--limit", Args->Limit,
                         "Volumes, files and sections listed at most (default " +
                         std::to_string (FLASH_SHOW_DEFAULT_LIMIT) + "; the rest are counted); 0 lists all")
    ->type_name ("N");
  FlashShow->add_flag ("--json", Args->Json,
                       "Print one JSON object: every volume, file and section (see docs/cli.md)");
  FlashShow->add_option ("--html", Args->Html,
                         "Also write a self-contained HTML page with a proportional map of the image (volumes, files, "
                         "compressed sections, free space, the module and the setup defaults file)")
    ->type_name ("FILE");
  FlashShow->footer ("Examples:\n"
                     "  platforminfo-sim flash show OVMF32_CODE_4M.secboot.fd\n"
                     "  platforminfo-sim flash show board.rom --html board-map.html");
  CLI::App    *FlashAdd = Flash->add_subcommand (
    "add", "Put an FFS file into a volume's free space, also inside a compressed section: every enclosing size and "
           "checksum is rewritten and the section recompressed with its own settings. The input is not changed");
  FlashAdd->add_option ("IMAGE", Args->ImageFile, "Flash image or firmware volume")->required ();
  FlashAdd->add_option ("FILE.ffs", Args->Ffs, "The FFS file to add (header, sections), as firmware build tools "
                                              "write it")
    ->required ();
  FlashAdd->add_option ("-o,--output", Args->Output, "Image to write (not IMAGE itself); - writes standard output")
    ->type_name ("OUT")
    ->required ();
  FlashAdd->add_option ("--volume", Args->Volume,
                        "Target volume: #N of 'flash show', its name GUID, or the GUID of the volume-image file "
                        "holding it. Default: the first volume holding PEIMs (for a PEIM) or files of the file's "
                        "type, with room; else the first volume with room")
    ->type_name ("#N|GUID");
  FlashAdd->add_flag ("--apriori", Args->Apriori,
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
  FlashShow->callback ([Args, &Status]() { Status = FlashShowCommand (Args->ImageFile, Args->Limit, Args->Json, Args->Html); });
  FlashAdd->callback ([Args, &Status]() {
    Status = FlashAddCommand (Args->ImageFile, Args->Ffs, Args->Output, Args->Volume, Args->Apriori);
  });
}

} // namespace cli
