/** @file
  Input and output files of platforminfo-sim.
**/
#include "CliFiles.h"
#include "FileKind.h"
#include "Suggest.h"
#include "AttributeValues.h"

#include <Board/FileInputs.h>

#include <Tools/Common/AtomicFile.h>

#include <Board/BoardToml.h>
#include <Board/BuiltinBoards.h>
#include <Devices/FruEepromPart.h>
#include <Library/SetupLib/VinqAttributeOverlay.h>
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/Fru/FruImage.h>
#include <Formats/SetupDefaults/SetupImage.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cli {

namespace {

/** Bound of a board description file. **/
constexpr size_t MAX_BOARD_DESCRIPTION_BYTES = 1u << 20;

// The length test must come first: the sizes are unsigned, so a Text shorter than Suffix would
// make the start position wrap and compare throw. For "a.toml" and ".toml" the comparison starts
// at 6 - 5 = 1. A Text equal to the suffix matches.
bool
EndsWith (
  const std::string  &Text,
  const std::string  &Suffix
  )
{
  return Text.size () >= Suffix.size () && Text.compare (Text.size () - Suffix.size (), Suffix.size (), Suffix) == 0;
}

/** A TOML text that parses as a FRU description with at least one area. **/
bool
IsFruDescription (
  const std::string  &Text
  )
{
  // Used after a text has failed as a board description, to give a more helpful error. The parsed
  // content and the parser's message are dropped, and a text that parses without naming an area
  // does not count.
  fru::FRU_DESCRIPTION Description;
  std::string          Error;
  return fru::ParseFruToml (Text, &Description, &Error) &&
         (Description.Board.has_value () || Description.Product.has_value () || Description.Chassis.has_value ());
}

/** The warnings and notices of reading a file, on standard error; Where (a description) starts each. **/
void
ShowNotes (
  const std::string             &Where,
  const sim::DESCRIPTION_NOTES  &Notes
  )
{
  std::string Prefix = Where.empty () ? std::string () : Where + ": ";
  for (const std::string &Text : Notes.Warnings) {
    std::fprintf (stderr, "platforminfo-sim: warning: %s%s\n", Prefix.c_str (), Text.c_str ());
  }
  for (const std::string &Text : Notes.Notices) {
    std::fprintf (stderr, "platforminfo-sim: notice: %s%s\n", Prefix.c_str (), Text.c_str ());
  }
}

/** The folder that file names in a description at Path are relative to. **/
std::string
BaseDirOf (
  const std::string  &Path
  )
{
  // Standard input has no folder, so "-" gives an empty string, as does a bare file name.
  // "boards/pdr.toml" gives "boards".
  return Path == "-" ? std::string () : std::filesystem::path (Path).parent_path ().string ();
}

} // namespace

void
Warn (
  const std::string  &Text
  )
{
  std::fprintf (stderr, "platforminfo-sim: warning: %s\n", Text.c_str ());
}

void
Notice (
  const std::string  &Text
  )
{
  std::fprintf (stderr, "platforminfo-sim: notice: %s\n", Text.c_str ());
}

std::string
InputName (
  const std::string  &Path
  )
{
  return Path == "-" ? std::string ("standard input") : "'" + Path + "'";
}

// Reads a whole file, or standard input for "-", up to MaxBytes inclusive. On the standard input
// path Out is assigned only after everything has been read without error, so a failure there
// leaves it as it was.
bool
ReadInput (
  const std::string   &Path,
  size_t              MaxBytes,
  std::vector<UINT8>  *Out,
  std::string         *Error
  )
{
  if (Path != "-") {
    return sim::ReadBinaryFile (Path, MaxBytes, Out, Error);
  }

  std::vector<UINT8> Data;
  UINT8              Chunk[4096];
  for (;;) {
    size_t Count = std::fread (Chunk, 1, sizeof Chunk, stdin);
    Data.insert (Data.end (), Chunk, Chunk + Count);
    // Tested after each chunk, so an endless pipe is cut off with at most one chunk (4096 bytes)
    // held beyond the limit. Input of exactly MaxBytes passes: a 1048576-byte description fills
    // 256 chunks, and the next read returns 0 and ends the loop.
    if (Data.size () > MaxBytes) {
      *Error = "standard input holds more than " + std::to_string (MaxBytes) + " bytes";
      return false;
    }
    // fread returns a short count both at the end of input and on a read error. The loop stops for
    // either, and ferror below tells them apart; without that test a broken read would pass as a
    // complete, shorter input.
    if (Count < sizeof Chunk) {
      break;
    }
  }
  if (std::ferror (stdin)) {
    *Error = std::string ("error reading standard input: ") + std::strerror (errno);
    return false;
  }
  *Out = std::move (Data);
  return true;
}

bool
WriteOutput (
  const std::string         &Path,
  const std::vector<UINT8>  &Bytes,
  std::string               *Error
  )
{
  if (Path == "-") {
    // stdout is buffered, so fwrite can succeed while the bytes are still in memory. The flush
    // makes a full disk or a closed pipe show up here, where it can still be reported as an error.
    if (std::fwrite (Bytes.data (), 1, Bytes.size (), stdout) != Bytes.size () || std::fflush (stdout) != 0) {
      *Error = std::string ("cannot write to standard output: ") + std::strerror (errno);
      return false;
    }
    return true;
  }

  return tools::WriteFileAtomically (Path, Bytes.data (), Bytes.size (), Error);
}

bool
CheckOutputIsNoInput (
  const std::string               &Output,
  const std::vector<std::string>  &Inputs,
  std::string                     *Error
  )
{
  std::string Input;
  // Input receives the matching entry of Inputs. When it is spelled differently from Output, the
  // message adds that both are the same file, since the two names alone would not show it.
  if (tools::OutputIsAnInput (Output, Inputs, &Input)) {
    *Error = "-o " + Output + " names the input " + InputName (Input) +
             (Input == Output ? std::string () : " (the same file)") +
             "; inputs are never changed: write to another file";
    return false;
  }
  return true;
}

// Turns the --board argument into a board. A built-in board comes straight from its Make function;
// a description file is read, parsed and then checked for a usable flash image and for known
// attribute names. Board may be partly filled when this returns false, because parsing writes into
// it before the later checks.
bool
ResolveBoard (
  const std::string       &Argument,
  sim::BOARD_DESCRIPTION  *Board,
  std::string             *Error
  )
{
  // The spelling alone decides, without looking at the disk: "no-fru" is a built-in name, while
  // "boards/pdr.toml", "pdr.toml" and "./pdr" are files. A file that happens to share a built-in
  // board's name therefore does not hide it.
  if (Argument.find ('/') == std::string::npos && !EndsWith (Argument, ".toml")) {
    const sim::BUILTIN_BOARD *Builtin = sim::FindBuiltinBoard (Argument);
    if (Builtin == nullptr) {
      std::error_code Code;
      // The lookup only improves the error message. The error_code overload keeps a failed lookup
      // from throwing, and the ".toml" variant is tried only when no file has the exact name.
      std::string     Hint = std::filesystem::exists (Argument, Code) ? "; for the file of that name give ./" + Argument
                                                                      : std::string ();
      if (Hint.empty () && std::filesystem::exists (Argument + ".toml", Code)) {
        Hint = "; for the description " + Argument + ".toml give that name, with its .toml";
      }
      *Error = "unknown board '" + Argument + "' (built-in boards: " + sim::BuiltinBoardNames () +
               "; 'platforminfo-sim boards' lists them" + Hint + ")";
      return false;
    }

    *Board = Builtin->Make ();
    return true;
  }

  std::vector<UINT8> Bytes;
  if (!ReadInput (Argument, MAX_BOARD_DESCRIPTION_BYTES, &Bytes, Error)) {
    return false;
  }

  std::string Text (Bytes.begin (), Bytes.end ());
  // Bytes that are not text are compared with the known file kinds first, because a TOML syntax
  // error would say little about, for example, a flash image given to the wrong option.
  if (!IsTextBytes (Bytes)) {
    // The files of other options are named; other bytes go to the TOML parser, which says where it stopped.
    FILE_LOOK Look = LookAtFile (Bytes, BaseDirOf (Argument));
    if (Look.Kind != FILE_KIND::Other) {
      *Error = "--board: " + InputName (Argument) + " is " + Look.Text + ", not a board description; " +
               WhereItGoes (Look);
      return false;
    }
  }
  if (IsEmptyToml (Text)) {
    Warn (InputName (Argument) + " is empty: it describes the board the simulator starts from without a base "
          "(no FRU EEPROM, no setup defaults file, no attributes), not the built-in board 'default'; write "
          "base = \"default\" for that one");
  }

  std::string            Message;
  std::string            BaseDir = std::filesystem::path (Argument).parent_path ().string ();
  sim::DESCRIPTION_NOTES Notes;
  // When parsing fails, the text is tried as a FRU description and then as a setup description. A
  // match replaces the parser's message with the option that takes such a file; otherwise the
  // parser's own message is kept.
  if (!sim::ParseBoardDescription (Text, BaseDir, Board, &Message, &Notes, true)) {
    if (IsFruDescription (Text)) {
      *Error = Argument + " is a FRU description (only [board], [product] and [chassis] areas), not a board "
               "description; give it to --fru or to 'platforminfo-sim fru build'";
    } else if (LookAtFile (Bytes, BaseDirOf (Argument)).Kind == FILE_KIND::SetupDescription) {
      *Error = Argument + " is a setup defaults file description, not a board description; give it to "
               "--setup-defaults or to 'platforminfo-sim setup build'";
    } else {
      *Error = Argument + ": " + Message;
    }
    return false;
  }

  ShowNotes (Argument, Notes);

  // A description whose flash image has no volume header is an error, not a warning. A board
  // without any flash image skips the test.
  if (Board->FlashImage.has_value () && !HasVolumeHeader (*Board->FlashImage)) {
    *Error = Argument + ": [flash] image " + Board->FlashImageName + " holds no firmware volume header (\"_FVH\" "
             "at offset 40 of an 8-byte boundary): the board would boot with no flash volume at all";
    return false;
  }

  // These checks warn and do not reject: an attribute the module does not read stays on the board.
  // Values are checked only for attributes given as text. The failure entries below get the name
  // check alone.
  for (const sim::ATTRIBUTE &Attribute : Board->Attributes) {
    CheckAttributeName (Argument + ": [attributes] '" + Attribute.Name + "'", Attribute.Name);
    if (Attribute.IsText) {
      CheckAttributeText (Argument + ": [attributes] '" + Attribute.Name + "'", Attribute.Name, Attribute.Value);
    }
  }
  for (const sim::ATTRIBUTE_FAILURE &Failure : Board->AttributeFailures) {
    CheckAttributeName (Argument + ": [attributes] '" + Failure.Name + "'", Failure.Name);
  }

  // The name of a default-constructed description stands for "none given", so the comparison
  // follows that default if it ever changes.
  if (Board->Name == sim::BOARD_DESCRIPTION{}.Name) {
    // A file that names no board is known by its file name.
    Board->Name = std::filesystem::path (Argument).stem ().string ();
  }
  return true;
}

bool
BuildFruFromToml (
  const std::string   &Path,
  std::vector<UINT8>  *Image,
  std::string         *Error,
  bool                *HasArea
  )
{
  std::vector<UINT8> Bytes;
  if (!ReadInput (Path, MAX_FRU_TOML_BYTES, &Bytes, Error)) {
    return false;
  }

  return BuildFruFromText (Path, std::string (Bytes.begin (), Bytes.end ()), Image, Error, HasArea);
}

bool
BuildFruFromText (
  const std::string   &Path,
  const std::string   &Text,
  std::vector<UINT8>  *Image,
  std::string         *Error,
  bool                *HasArea
  )
{
  // An empty text is let through with a warning, as it is valid TOML without areas. The same test
  // further down keeps an empty text from being reported as a board description.
  if (IsEmptyToml (Text)) {
    Warn (InputName (Path) + " is an empty FRU description: the image holds only a common header");
  }

  fru::FRU_DESCRIPTION     Description;
  std::vector<std::string> Notices;
  std::string              Message;
  // On failure the text is tried as a board description and then as a setup description, the
  // counterpart of what ResolveBoard does, so that a file given to the wrong option is named with
  // the right one.
  if (!fru::ParseFruToml (Text, &Description, &Message, &Notices)) {
    sim::BOARD_DESCRIPTION Board;
    std::string            BoardError;
    if (!IsEmptyToml (Text) &&
        sim::ParseBoardDescription (Text, std::filesystem::path (Path).parent_path ().string (), &Board, &BoardError)) {
      *Error = Path + " is a board description, not a FRU description; give it to --board";
    } else if (LookAtFile (std::vector<UINT8>(Text.begin (), Text.end ()), BaseDirOf (Path)).Kind ==
               FILE_KIND::SetupDescription) {
      *Error = Path + " is a setup defaults file description, not a FRU description; give it to --setup-defaults "
               "or to 'setup build'";
    } else {
      *Error = Path + ": " + Message;
    }
    return false;
  }

  for (const std::string &Text : Notices) {
    Notice (Path + ": " + Text);
  }

  // HasArea is optional and may be null. It is set before the image is built, so it can hold a
  // value even when the build then fails.
  if (HasArea != nullptr) {
    *HasArea = Description.Board.has_value () || Description.Product.has_value () || Description.Chassis.has_value ();
  }

  // Built locally and moved out at the end, so a failed build leaves the caller's Image untouched.
  std::vector<uint8_t> Built;
  if (!fru::BuildFruImage (Description, &Built, &Message)) {
    *Error = Path + ": " + Message;
    return false;
  }

  *Image = std::move (Built);
  return true;
}

// Accepts a binary dump or a FRU description and delivers an image fitted by FitFruImage or
// FitFruDump. A name ending in ".toml" is always built as a description; for other names, "-"
// included, the content decides.
bool
LoadFruImage (
  const std::string   &Path,
  std::vector<UINT8>  *Image,
  std::string         *Error
  )
{
  std::vector<UINT8> Bytes;
  if (EndsWith (Path, ".toml")) {
    if (!BuildFruFromToml (Path, &Bytes, Error) || !sim::FitFruImage (&Bytes, Error)) {
      return false;
    }
  } else {
    // Read as far as a flash image goes, so that one given here is named rather than cut.
    if (!ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Bytes, Error)) {
      return false;
    }

    FILE_LOOK Look = LookAtFile (Bytes, BaseDirOf (Path));
    // The kind is checked before any fitting, so a file of another kind is refused by name and not
    // adjusted as if it were a dump.
    if (!sim::CheckFruDumpKind (Look, InputName (Path), Error)) {
      return false;
    }
    if (Look.Kind == FILE_KIND::FruDescription) {
      // A FRU description that arrived without its .toml name (a pipe, a process substitution).
      Notice (InputName (Path) + " is a FRU description: the image is built from it");
      // Here the result is built straight into Image and fitted there, unlike the other paths,
      // which work on Bytes. After a false return the content of Image must not be used.
      return BuildFruFromText (Path, std::string (Bytes.begin (), Bytes.end ()), Image, Error) &&
             sim::FitFruImage (Image, Error);
    }
    sim::DESCRIPTION_NOTES Notes;
    bool                   Fitted = sim::FitFruDump (&Bytes, InputName (Path), Error, &Notes);
    // Shown before the result is tested, so the notes appear for a refused dump as well.
    ShowNotes ("", Notes);
    if (!Fitted) {
      return false;
    }
  }

  *Image = std::move (Bytes);
  return true;
}

bool
HasVolumeHeader (
  const std::vector<UINT8>  &Image
  )
{
  return !flash::ScanFlashImage (Image).Volumes.empty ();
}

// Makes the file the board's flash image. A file of another kind is refused, while an image whose
// volume headers are all unsound is taken with a warning. Board is changed only after the checks
// have passed.
bool
LoadFlashImage (
  const std::string       &Path,
  sim::BOARD_DESCRIPTION  *Board,
  std::string             *Error
  )
{
  std::vector<UINT8> Bytes;
  if (!ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Bytes, Error)) {
    return false;
  }

  FILE_LOOK Look = LookAtFile (Bytes, BaseDirOf (Path));
  if (Look.Kind != FILE_KIND::FirmwareVolume && Look.Kind != FILE_KIND::FlashImage) {
    std::string Where = WhereItGoes (Look);
    // For an FFS file that LookAtFile marks with SetupDefaultsName the general advice is replaced,
    // as it has two ways to be used: on its own, or wrapped in a volume.
    if (Look.Kind == FILE_KIND::FfsFile && Look.SetupDefaultsName) {
      Where = "give it to --setup-defaults, or put it in a volume with 'setup build --fv'";
    }
    *Error = InputName (Path) + " is " + Look.Text + ": it holds no firmware volume header (\"_FVH\" at offset "
             "40 of an 8-byte boundary), so the board would boot with no flash volume at all" +
             (Where.empty () ? std::string () : "; " + Where);
    return false;
  }

  flash::IMAGE_VIEW View   = flash::ScanFlashImage (Bytes);
  // Counts the volumes with status Handed. With two headers of which one is Handed there is no
  // warning; with none, the user is told that the flash will not be seen. This must run before
  // Bytes is moved into the board.
  size_t            Handed = 0;
  for (const flash::VOLUME_VIEW &Volume : View.Volumes) {
    Handed += Volume.Status == flash::VOLUME_STATUS::Handed ? 1 : 0;
  }
  if (Handed == 0) {
    Warn (InputName (Path) + ": none of its " + std::to_string (View.Volumes.size ()) + " volume header(s) is "
          "sound, so the PEI Foundation gets no flash volume (the report names each with its reason)");
  }

  Board->FlashImage     = std::move (Bytes);
  Board->FlashImageName = Path;
  // Called once the new image is in place, since the function gets nothing but the board to work
  // on.
  sim::DropBuiltinSetupDefaults (*Board);
  return true;
}

// Takes three forms of input: volumes, which become the board's flash; a description, from which
// the defaults file is built; and other bytes, which CheckSetupDefaultsKind accepts or refuses.
// The order of calls matters: a flash image must already be on the board for the conflict with a
// second one to be noticed.
bool
LoadSetupDefaults (
  const std::string       &Path,
  sim::BOARD_DESCRIPTION  *Board,
  std::string             *Error
  )
{
  std::vector<UINT8> Bytes;
  if (!ReadInput (Path, sim::MAX_FLASH_IMAGE_BYTES, &Bytes, Error)) {
    return false;
  }

  FILE_LOOK Look = LookAtFile (Bytes, BaseDirOf (Path));
  switch (Look.Kind) {
    case FILE_KIND::FirmwareVolume:
    case FILE_KIND::FlashImage:
      //
      // As scripts/run-qemu.sh --setup-defaults takes it: the volumes are the
      // board's flash, in place of its own defaults file, and the module
      // searches them for the defaults file.
      //
      if (Board->FlashImage.has_value ()) {
        *Error = InputName (Path) + " is " + Look.Text + ", and the board already has a flash image (" +
                 Board->FlashImageName + "); give the defaults file bare (as 'setup build' without --fv writes "
                 "it), or put both in one image for --flash";
        return false;
      }
      Notice (InputName (Path) + " is " + Look.Text + ": its volumes are handed to the PEI Foundation in place of "
              "the board's setup defaults file, as scripts/run-qemu.sh --setup-defaults does");
      Board->FlashImage     = std::move (Bytes);
      Board->FlashImageName = Path;
      // The file and its source name are cleared together, so the board does not keep a defaults
      // file beside the volumes that replace it.
      Board->SetupDefaultsFile.reset ();
      Board->SetupDefaultsSource.clear ();
      return true;

    case FILE_KIND::SetupDescription: {
      setup::SETUP_FILE    File;
      std::vector<uint8_t> Built;
      // The description is parsed and then built in one condition, so the build is skipped after a
      // parse error. Both leave their message in Error, which then gets the input's name in front.
      if (!setup::ParseSetupToml (std::string (Bytes.begin (), Bytes.end ()), &File, Error) ||
          !setup::BuildSetupFile (File, &Built, Error)) {
        *Error = InputName (Path) + ": " + *Error;
        return false;
      }
      Notice (InputName (Path) + " is a setup defaults file description: the defaults file is built from it");
      Board->SetupDefaultsFile   = std::vector<UINT8>(Built.begin (), Built.end ());
      Board->SetupDefaultsSource = Path;
      return true;
    }

    default: {
      sim::DESCRIPTION_NOTES Notes;
      // The notes are printed before Taken is tested, so a refused file still shows its warnings.
      // An accepted file leaves the switch and is stored below, byte for byte as it was read.
      bool                   Taken = sim::CheckSetupDefaultsKind (Look, Bytes.size (), InputName (Path), Error, &Notes);
      ShowNotes ("", Notes);
      if (!Taken) {
        return false;
      }
      break;
    }
  }

  Board->SetupDefaultsFile   = std::move (Bytes);
  Board->SetupDefaultsSource = Path;
  return true;
}

const std::vector<std::string> &
KnownAttributeNames (
  VOID
  )
{
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid and later calls do no work.
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> List;
    // The table has no count: the loop ends at the first index for which OverlayAttributeName
    // returns null.
    for (UINTN Index = 0; CONST CHAR16 *Name = OverlayAttributeName (Index); Index++) {
      std::string Text;
      for (CONST CHAR16 *Character = Name; *Character != 0; Character++) {
        // Names are narrowed one character at a time. Values from 0x80 up become '?', because a
        // plain cast would cut them to an unrelated byte.
        Text += static_cast<char>(*Character < 0x80 ? *Character : '?');
      }
      // A name that occurs more than once in the table is listed once, at its first position, so
      // suggestions do not repeat it.
      if (std::find (List.begin (), List.end (), Text) == List.end ()) {
        List.push_back (Text);
      }
    }
    return List;
  }();
  return Names;
}

void
CheckAttributeName (
  const std::string  &Where,
  const std::string  &Name
  )
{
  const std::vector<std::string> &Known = KnownAttributeNames ();
  // The comparison is exact, including upper and lower case; a near miss gets the warning below
  // with a suggestion from the same list.
  if (std::find (Known.begin (), Known.end (), Name) != Known.end ()) {
    return;
  }

  Warn (Where + ": the module reads no attribute of that name" + DidYouMean (Name, Known) +
        "; it is put in the attribute store all the same");
}

} // namespace cli
