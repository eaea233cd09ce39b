/** @file
  Input and output files of platforminfo-sim.
**/
#include "CliFiles.h"

#include <Board/BoardToml.h>
#include <Board/BuiltinBoards.h>
#include <Devices/FruEepromPart.h>
#include <Formats/Fru/FruImage.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cli {

namespace {

/** Bound of a board description file. **/
constexpr size_t MAX_BOARD_DESCRIPTION_BYTES = 1u << 20;

bool
EndsWith (
  const std::string  &Text,
  const std::string  &Suffix
  )
{
  return Text.size () >= Suffix.size () && Text.compare (Text.size () - Suffix.size (), Suffix.size (), Suffix) == 0;
}

/** True when Text holds nothing but blanks and comments. **/
bool
IsEmptyToml (
  const std::string  &Text
  )
{
  bool Comment = false;
  for (char Character : Text) {
    if (Character == '\n') {
      Comment = false;
    } else if (Character == '#') {
      Comment = true;
    } else if (!Comment && Character != ' ' && Character != '\t' && Character != '\r') {
      return false;
    }
  }
  return true;
}

/** A TOML text that parses as a FRU description with at least one area. **/
bool
IsFruDescription (
  const std::string  &Text
  )
{
  fru::FRU_DESCRIPTION Description;
  std::string          Error;
  return fru::ParseFruToml (Text, &Description, &Error) &&
         (Description.Board.has_value () || Description.Product.has_value () || Description.Chassis.has_value ());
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
    if (Data.size () > MaxBytes) {
      *Error = "standard input holds more than " + std::to_string (MaxBytes) + " bytes";
      return false;
    }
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
    if (std::fwrite (Bytes.data (), 1, Bytes.size (), stdout) != Bytes.size () || std::fflush (stdout) != 0) {
      *Error = std::string ("cannot write to standard output: ") + std::strerror (errno);
      return false;
    }
    return true;
  }

  std::FILE *File = std::fopen (Path.c_str (), "wb");
  if (File == nullptr) {
    *Error = "cannot write '" + Path + "': " + std::strerror (errno);
    return false;
  }
  bool Written = std::fwrite (Bytes.data (), 1, Bytes.size (), File) == Bytes.size ();
  int  Reason  = errno;
  if (std::fclose (File) != 0 && Written) {
    Written = false;
    Reason  = errno;
  }
  if (!Written) {
    *Error = "cannot write '" + Path + "': " + std::strerror (Reason);
    return false;
  }
  return true;
}

bool
ResolveBoard (
  const std::string       &Argument,
  sim::BOARD_DESCRIPTION  *Board,
  std::string             *Error
  )
{
  if (Argument.find ('/') == std::string::npos && !EndsWith (Argument, ".toml")) {
    const sim::BUILTIN_BOARD *Builtin = sim::FindBuiltinBoard (Argument);
    if (Builtin == nullptr) {
      std::error_code Code;
      std::string     Hint = std::filesystem::exists (Argument, Code) ? "; for the file of that name give ./" + Argument
                                                                      : std::string ();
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
  if (IsEmptyToml (Text)) {
    Warn (InputName (Argument) + " is empty: it describes the default board unchanged");
  }

  std::string Message;
  std::string BaseDir = std::filesystem::path (Argument).parent_path ().string ();
  if (!sim::ParseBoardDescription (Text, BaseDir, Board, &Message)) {
    if (IsFruDescription (Text)) {
      *Error = Argument + " is a FRU description (only [board], [product] and [chassis] areas), not a board "
               "description; give it to --fru or to 'platforminfo-sim fru build'";
    } else {
      *Error = Argument + ": " + Message;
    }
    return false;
  }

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

  std::string Text (Bytes.begin (), Bytes.end ());
  if (IsEmptyToml (Text)) {
    Warn (InputName (Path) + " is an empty FRU description: the image holds only a common header");
  }

  fru::FRU_DESCRIPTION     Description;
  std::vector<std::string> Notices;
  std::string              Message;
  if (!fru::ParseFruToml (Text, &Description, &Message, &Notices)) {
    sim::BOARD_DESCRIPTION Board;
    std::string            BoardError;
    if (!IsEmptyToml (Text) &&
        sim::ParseBoardDescription (Text, std::filesystem::path (Path).parent_path ().string (), &Board, &BoardError)) {
      *Error = Path + " is a board description, not a FRU description; give it to --board";
    } else {
      *Error = Path + ": " + Message;
    }
    return false;
  }

  for (const std::string &Text : Notices) {
    Notice (Path + ": " + Text);
  }

  if (HasArea != nullptr) {
    *HasArea = Description.Board.has_value () || Description.Product.has_value () || Description.Chassis.has_value ();
  }

  std::vector<uint8_t> Built;
  if (!fru::BuildFruImage (Description, &Built, &Message)) {
    *Error = Path + ": " + Message;
    return false;
  }

  *Image = std::move (Built);
  return true;
}

bool
LoadFruImage (
  const std::string   &Path,
  std::vector<UINT8>  *Image,
  std::string         *Error
  )
{
  std::vector<UINT8> Bytes;
  if (EndsWith (Path, ".toml")) {
    if (!BuildFruFromToml (Path, &Bytes, Error)) {
      return false;
    }
  } else {
    if (!ReadInput (Path, MAX_FRU_DUMP_BYTES, &Bytes, Error)) {
      return false;
    }

    if (Bytes.empty ()) {
      Warn (InputName (Path) + " is an empty FRU dump: the board EEPROM reads erased (FFh)");
    } else if (Bytes.size () > sim::FRU_EEPROM_SIZE) {
      Notice (InputName (Path) + " holds " + std::to_string (Bytes.size ()) + " bytes (a larger device's dump); the "
              "board EEPROM holds " + std::to_string (sim::FRU_EEPROM_SIZE) + ", so its first " +
              std::to_string (sim::FRU_EEPROM_SIZE) + " bytes are used");
      Bytes.resize (sim::FRU_EEPROM_SIZE);
    }
  }

  if (!sim::FitFruImage (&Bytes, Error)) {
    return false;
  }

  *Image = std::move (Bytes);
  return true;
}

} // namespace cli
