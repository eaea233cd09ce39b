/** @file
  platforminfo-sim flash show, add, replace, remove and extract (see
  FlashCommands.h).
**/
#include "FlashCommands.h"

#include "CliFiles.h"
#include "CommandLine.h"
#include "HtmlReport.h"
#include "FileKind.h"

#include <Providers/FlashVolumes.h>
#include <Tools/Common/AtomicFile.h>
#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashAdd.h>

#include <cerrno>
#include <memory>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

/** True when Output names the file Input names (the same path, a symbolic link or a hard link). **/
bool
SameFile (
  const std::string  &Input,
  const std::string  &Output
  )
{
  std::string Which;
  return tools::OutputIsAnInput (Output, { Input }, &Which);
}

/** The kind of an image given to a flash command; false with the reason when it is no firmware image. **/
bool
CheckImageKind (
  const std::string         &Path,
  const std::vector<UINT8>  &Bytes,
  std::string               *Error
  )
{
  FILE_LOOK Look = LookAtFile (Bytes, std::filesystem::path (Path).parent_path ().string ());
  if (Look.Kind == FILE_KIND::FirmwareVolume || Look.Kind == FILE_KIND::FlashImage ||
      flash::ReadFlashDescriptor (Bytes.data (), Bytes.size ()).Found) {
    return true;
  }
  std::string Where = WhereItGoes (Look);
  *Error = InputName (Path) + " is " + Look.Text + ", not a firmware image: it holds no firmware volume header "
           "(\"_FVH\" at offset 40 of an 8-byte boundary)" + (Where.empty () ? std::string () : "; " + Where);
  return false;
}

/** The image and the files (or GUIDs) of an edit command, read and checked. **/
bool
ReadEdit (
  const FLASH_EDIT_ARGS         &Args,
  flash::EDIT_KIND              Kind,
  std::vector<UINT8>            *Image,
  std::vector<flash::FILE_EDIT> *Edits,
  flash::ADD_OPTIONS            *Options,
  std::string                   *Error
  )
{
  std::vector<std::string> Inputs = { Args.Image };
  if (Kind != flash::EDIT_KIND::Remove) {
    Inputs.insert (Inputs.end (), Args.Files.begin (), Args.Files.end ());
  }
  for (const std::string &Input : Inputs) {
    if (SameFile (Input, Args.Output)) {
      *Error = "-o " + Args.Output + (Input == Args.Image ? std::string (" is the input image")
                                                          : " is the input file " + Input) +
               "; the input is never changed: write to another file";
      return false;
    }
  }
  if (!ReadInput (Args.Image, sim::MAX_FLASH_IMAGE_BYTES, Image, Error) || !CheckImageKind (Args.Image, *Image, Error)) {
    return false;
  }
  for (const std::string &Given : Args.Files) {
    flash::FILE_EDIT Edit;
    Edit.Kind = Kind;
    if (Kind == flash::EDIT_KIND::Remove) {
      if (!setup::ParseGuid (Given, &Edit.Name)) {
        *Error = "'" + Given + "' is not a file GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX; 'flash show' lists them)";
        return false;
      }
    } else if (!ReadInput (Given, sim::MAX_FLASH_IMAGE_BYTES, &Edit.File, Error)) {
      return false;
    }
    Edits->push_back (std::move (Edit));
  }
  Options->Volume          = Args.Volume;
  Options->Apriori         = Args.Apriori;
  Options->FastCompression = Args.Fast;
  if (!Args.Base.empty ()) {
    char               *End  = nullptr;
    errno = 0;
    unsigned long long Base  = std::strtoull (Args.Base.c_str (), &End, 0);
    if (End == Args.Base.c_str () || *End != 0 || errno != 0 || Base >= (1ull << 32) || Args.Base[0] == '-') {
      *Error = "--base '" + Args.Base + "' is not an address below 4 GiB (0xFF800000, say)";
      return false;
    }
    Options->HaveBase = true;
    Options->Base     = Base;
  }
  return true;
}

/** The edit made, the steps, the output written: the report of add, replace and remove. **/
int
RunEdit (
  const FLASH_EDIT_ARGS  &Args,
  flash::EDIT_KIND       Kind
  )
{
  const char *Verb = Kind == flash::EDIT_KIND::Add ? "added to" : Kind == flash::EDIT_KIND::Replace ? "replaced in"
                                                                                                      : "removed from";
  std::vector<UINT8>            Image;
  std::vector<flash::FILE_EDIT> Edits;
  flash::ADD_OPTIONS            Options;
  std::string                   Error;
  if (!ReadEdit (Args, Kind, &Image, &Edits, &Options, &Error)) {
    return Fail (Error);
  }
  if (Kind == flash::EDIT_KIND::Replace && Args.Apriori) {
    return Fail ("--apriori: a replaced file keeps its place in the apriori file");
  }

  flash::ADD_RESULT Result;
  auto              Start = std::chrono::steady_clock::now ();
  if (!flash::EditFfsFiles (Image, Edits, Options, &Result, &Error)) {
    std::string What = Kind == flash::EDIT_KIND::Remove ? (Args.Files.size () == 1 ? "file " + Args.Files[0]
                                                                                    : std::string ("files"))
                                                        : (Args.Files.size () == 1 ? InputName (Args.Files[0])
                                                                                   : std::string ("files"));
    return Fail (What + " not " + Verb + " " + InputName (Args.Image) + ": " + Error);
  }
  double Seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - Start).count ();
  if (!WriteOutput (Args.Output, Result.Image, &Error)) {
    return Fail (Error);
  }

  //
  // With the image on standard output, the report goes to standard error.
  //
  std::FILE   *Report = Args.Output == "-" ? stderr : stdout;
  std::string Text;
  for (size_t Index = 0; Index < Edits.size (); Index++) {
    const flash::FILE_EDIT &Edit = Edits[Index];
    const flash::EDIT_DONE &Done = Result.Done[Index];
    flash::GUID            Name  = Edit.Name;
    if (Kind != flash::EDIT_KIND::Remove) {
      std::memcpy (Name.Bytes.data (), Edit.File.data (), Name.Bytes.size ());
    }
    if (Kind == flash::EDIT_KIND::Remove) {
      Text += "Removed " + setup::GuidText (Name) + " from volume " + Done.Target + "\n";
      continue;
    }
    Text += std::string (Kind == flash::EDIT_KIND::Add ? "Added " : "Replaced ") + setup::GuidText (Name) + " (" +
            std::to_string (Edit.File.size ()) + " bytes, " + flash::FfsTypeName (Edit.File[18]) + ") " +
            (Kind == flash::EDIT_KIND::Add ? "to" : "in") + " volume " + Done.Target +
            (Kind != flash::EDIT_KIND::Add ? std::string ()
                                           : Done.Reason.empty () ? std::string (" (as asked)")
                                                                  : " (chosen: " + Done.Reason + ")") +
            (Args.Apriori ? ", listed in its PEI apriori file" : "") + "\n";
  }
  for (const std::string &Step : Result.Steps) {
    Text += "  " + Step + "\n";
  }
  char Tail[160];
  std::snprintf (Tail, sizeof Tail, "wrote %zu bytes to %s (%.2f s)\n", Result.Image.size (), Args.Output.c_str (),
                 Seconds);
  Text += Tail;
  std::fwrite (Text.data (), 1, Text.size (), Report);
  return 0;
}

} // namespace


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
  if (!ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Image, &Error) || !CheckImageKind (Path, Image, &Error)) {
    return Fail (Error);
  }
  flash::FFS_TREE Tree = flash::ParseFfsTree (std::move (Image));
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
  flash::ShowFfsTree (Tree, Limit, [](const std::string &Text) { std::fwrite (Text.data (), 1, Text.size (), stdout); });
  if (!flash::LzmaAvailable ()) {
    std::fputs ("note: this build has no liblzma: LZMA sections are listed, not looked into\n", stdout);
  }
  return 0;
}

int
FlashAddCommand (
  const FLASH_EDIT_ARGS  &Args
  )
{
  return RunEdit (Args, flash::EDIT_KIND::Add);
}

int
FlashReplaceCommand (
  const FLASH_EDIT_ARGS  &Args
  )
{
  return RunEdit (Args, flash::EDIT_KIND::Replace);
}

int
FlashRemoveCommand (
  const FLASH_EDIT_ARGS  &Args
  )
{
  return RunEdit (Args, flash::EDIT_KIND::Remove);
}

int
FlashExtractCommand (
  const std::string  &ImagePath,
  const std::string  &Guid,
  const std::string  &Output,
  const std::string  &Section,
  const std::string  &Volume
  )
{
  if (SameFile (ImagePath, Output)) {
    return Fail ("-o " + Output + " is the input image; the input is never changed: write to another file");
  }
  flash::EXTRACT_REQUEST Request;
  Request.File   = Guid;
  Request.Volume = Volume;
  if (!Section.empty ()) {
    Request.SectionType = flash::ParseSectionType (Section);
    if (Request.SectionType < 0) {
      return Fail ("--section '" + Section + "' is no section type (a number such as 0x10, or a name: PE32, TE, "
                   "RAW, USER_INTERFACE, PEI_DEPEX, FIRMWARE_VOLUME_IMAGE, GUID_DEFINED, ...)");
    }
    if (Guid.empty ()) {
      return Fail ("--section takes the section of a file: name the file's GUID");
    }
  }
  std::vector<UINT8> Image, Out;
  std::string        Error, What;
  if (!ReadInput (ImagePath, sim::MAX_FLASH_IMAGE_BYTES, &Image, &Error) ||
      !CheckImageKind (ImagePath, Image, &Error)) {
    return Fail (Error);
  }
  if (!flash::ExtractFromImage (Image, Request, &Out, &What, &Error)) {
    return Fail ("nothing extracted from " + InputName (ImagePath) + ": " + Error);
  }
  if (!WriteOutput (Output, Out, &Error)) {
    return Fail (Error);
  }
  std::FILE *Report = Output == "-" ? stderr : stdout;
  std::fprintf (Report, "Extracted %s: wrote %zu bytes to %s\n", What.c_str (), Out.size (), Output.c_str ());
  return 0;
}

namespace {

/** What the options of the flash commands hold. **/
struct FLASH_ARGS {
  std::string      ImageFile;        // every command
  size_t           Limit = FLASH_SHOW_DEFAULT_LIMIT;
  bool             Json  = false;
  std::string      Html;             // flash show --html
  FLASH_EDIT_ARGS  Edit;             // add, replace, remove
  std::string      Guid;             // extract
  std::string      Output;
  std::string      Section;
  std::string      Volume;
};

/** IMAGE, FILE..., -o, --volume of an editing command. **/
void
EditOptions (
  CLI::App                     *Command,
  FLASH_EDIT_ARGS              &Edit,
  const char                   *Files,
  const std::string            &FilesHelp
  )
{
  Command->add_option ("IMAGE", Edit.Image, "Flash image, full SPI image or firmware volume")->required ();
  Command->add_option (Files, Edit.Files, FilesHelp)->required ();
  Command->add_option ("-o,--output", Edit.Output, "Image to write (not an input); - writes standard output")
    ->type_name ("OUT")
    ->required ();
  Command->add_flag ("--fast", Edit.Fast,
                     "Recompress LZMA sections at liblzma's level 2 instead of 6: about three times faster, the "
                     "stream some 8% longer (level 6 where that does not fit). For images booted in tests");
}

} // namespace

void
RegisterFlashCommands (
  CLI::App  &App,
  int       &Status
  )
{
  auto Args = std::make_shared<FLASH_ARGS> ();
  CLI::App *Flash = App.add_subcommand ("flash", "List a firmware image's regions, volumes, files and sections "
                                                 "(compressed ones decoded); add, replace, remove or extract FFS "
                                                 "files");
  Flash->require_subcommand (1);
  CLI::App    *FlashShow = Flash->add_subcommand ("show", "List the flash descriptor's regions and every volume, file "
                                                          "and section, looking inside LZMA sections and the volumes "
                                                          "they hold");
  FlashShow->add_option ("IMAGE", Args->ImageFile, "Flash image (.fd, .rom, .bin), full SPI image or one firmware "
                                                       "volume; - reads standard input")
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

  const std::string VolumeHelp = "Target volume: #N of 'flash show', its name GUID, or the GUID of the volume-image "
                                 "file holding it";
  const std::string BaseHelp   = "Address of IMAGE's first byte in the 4 GiB space, for rebasing a PEIM that runs in "
                                 "place (default: a flash image ends at FFFFFFFFh, a full SPI image's BIOS region "
                                 "does; a lone volume's address is not known)";
  CLI::App *FlashAdd = Flash->add_subcommand (
    "add", "Put FFS files into a volume's free space, also inside a compressed section: every enclosing size and "
           "checksum is rewritten and the section recompressed once for all the files. A PEIM in a volume that runs "
           "in place is rebased to its address. The input is not changed");
  EditOptions (FlashAdd, Args->Edit, "FILE.ffs", "The FFS files to add (header, sections), as firmware build tools "
                                                 "write them, in this order");
  FlashAdd->add_option ("--volume", Args->Edit.Volume,
                        VolumeHelp + ". Default: the first volume holding PEIMs (for a PEIM) or files of the file's "
                                     "type, with room; else the first volume with room")
    ->type_name ("#N|GUID");
  FlashAdd->add_flag ("--apriori", Args->Edit.Apriori,
                      "Also list the files in the volume's PEI apriori file {1B45CC0A-156A-428A-AF62-49864DA0E6E6} "
                      "(made when there is none), so the PEI Foundation dispatches them first");
  FlashAdd->add_option ("--base", Args->Edit.Base, BaseHelp)->type_name ("ADDRESS");
  FlashAdd->footer ("Examples:\n"
                    "  platforminfo-sim flash add code.fd PlatformInfo.ffs -o code-new.fd\n"
                    "  platforminfo-sim flash add code.fd Early.ffs PlatformInfo.ffs --volume 6938079B-B503-4E3D-9D24-B28337A25806 -o code-new.fd");

  CLI::App *FlashReplace = Flash->add_subcommand (
    "replace", "Put rebuilt FFS files in the place of the files of the same name: a larger one grows into the free "
               "space or a pad file after it, a smaller one leaves a pad file; nothing else moves. Enclosing "
               "sections are rebuilt as by 'flash add'. The input is not changed");
  EditOptions (FlashReplace, Args->Edit, "FILE.ffs", "The rebuilt FFS files");
  FlashReplace->add_option ("--volume", Args->Edit.Volume, VolumeHelp + ": where to look when the name is in "
                                                                        "several volumes")
    ->type_name ("#N|GUID");
  FlashReplace->add_option ("--base", Args->Edit.Base, BaseHelp)->type_name ("ADDRESS");
  FlashReplace->footer ("Example:\n"
                        "  platforminfo-sim flash replace code-new.fd PlatformInfo.ffs -o code-rebuilt.fd");

  CLI::App *FlashRemove = Flash->add_subcommand (
    "remove", "Take FFS files out by name: the last file's space becomes free space, another's a pad file of its "
              "size; its PEI apriori entry goes too. The input is not changed");
  EditOptions (FlashRemove, Args->Edit, "GUID", "Names of the files to remove ('flash show' lists them)");
  FlashRemove->add_option ("--volume", Args->Edit.Volume, VolumeHelp + ": where to look when the name is in "
                                                                       "several volumes")
    ->type_name ("#N|GUID");
  FlashRemove->footer ("Example:\n"
                       "  platforminfo-sim flash remove code-new.fd 520A70E3-92D2-4A8D-A415-8F58903081DA -o code.fd");

  CLI::App *FlashExtract = Flash->add_subcommand (
    "extract", "Write one FFS file as stored, one of its sections' body (--section), or a whole volume (--volume "
               "alone; decoded when it lies in a compressed section)");
  FlashExtract->add_option ("IMAGE", Args->ImageFile, "Flash image, full SPI image or firmware volume")->required ();
  FlashExtract->add_option ("GUID", Args->Guid, "Name of the file ('flash show' lists them)");
  FlashExtract->add_option ("-o,--output", Args->Output, "File to write; - writes standard output")
    ->type_name ("OUT")
    ->required ();
  FlashExtract->add_option ("--section", Args->Section, "The body of the file's first section of this type (nested "
                                                        "ones included): 0x10, PE32, TE, RAW, UI, PEI_DEPEX, ...")
    ->type_name ("TYPE");
  FlashExtract->add_option ("--volume", Args->Volume, "#N of 'flash show' or the volume's name GUID: the whole "
                                                      "volume, or where to look for the file")
    ->type_name ("#N|GUID");
  FlashExtract->footer ("Examples:\n"
                        "  platforminfo-sim flash extract code.fd 520A70E3-92D2-4A8D-A415-8F58903081DA -o PlatformInfo.ffs\n"
                        "  platforminfo-sim flash extract code.fd 520A70E3-92D2-4A8D-A415-8F58903081DA --section PE32 -o PlatformInfo.efi\n"
                        "  platforminfo-sim flash extract code.fd --volume 2 -o pei.fv");

  Flash->footer ("Examples:\n"
                 "  platforminfo-sim flash show OVMF32_CODE_4M.secboot.fd\n"
                 "  platforminfo-sim flash add code.fd PlatformInfo.ffs -o code-new.fd\n"
                 "  platforminfo-sim flash replace code-new.fd PlatformInfo.ffs -o code-rebuilt.fd\n"
                 "Exit status: 0 done; 2 bad input, or the edit cannot be made (reason on standard error, nothing "
                 "written).");
  FlashShow->callback ([Args, &Status]() {
    Status = FlashShowCommand (Args->ImageFile, Args->Limit, Args->Json, Args->Html);
  });
  FlashAdd->callback ([Args, &Status]() { Status = FlashAddCommand (Args->Edit); });
  FlashReplace->callback ([Args, &Status]() { Status = FlashReplaceCommand (Args->Edit); });
  FlashRemove->callback ([Args, &Status]() { Status = FlashRemoveCommand (Args->Edit); });
  FlashExtract->callback ([Args, &Status]() {
    Status = FlashExtractCommand (Args->ImageFile, Args->Guid, Args->Output, Args->Section, Args->Volume);
  });
}

} // namespace cli
