/** @file
  platforminfo-sim flash show and flash add (see FlashCommands.h).
**/
#include "FlashCommands.h"

#include "CliFiles.h"

#include <Providers/FlashVolumes.h>
#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashAdd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace cli {

namespace {

constexpr int EXIT_BAD_INPUT = 2;

int
Fail (
  const std::string  &Message
  )
{
  std::fprintf (stderr, "platforminfo-sim: error: %s\n", Message.c_str ());
  return EXIT_BAD_INPUT;
}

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

} // namespace

int
FlashShowCommand (
  const std::string  &Path,
  size_t             Limit,
  bool               Json
  )
{
  std::vector<UINT8> Image;
  std::string        Error;
  if (!ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Image, &Error)) {
    return Fail (Error);
  }
  flash::FFS_TREE Tree = flash::ParseFfsTree (Image);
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

} // namespace cli
