/** @file
  Board descriptions in TOML: the top-level keys and the starting point;
  every table belongs to a board part, which reads it beside its model or
  provider.
**/
#include "BoardToml.h"

#include <Devices/GpioPart.h>
#include "BuiltinBoards.h"
#include "TomlReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sim {

namespace {

/** Bound of a board description file. **/
constexpr size_t MAX_DESCRIPTION_BYTES = 1u << 20;

bool
ParseRoot (
  const toml::table  &Root,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Board,
  std::string        *Error
  )
{
  BOARD_TOML Toml (Root, BaseDir, Error);
  TOML_TABLE &Top = Toml.Top ();

  //
  // The starting point first: every other key changes it.
  //
  std::string Base;
  if (Top.String ("base", &Base)) {
    const BUILTIN_BOARD *Builtin = FindBuiltinBoard (Base);
    if (Builtin == nullptr) {
      return Top.Fail (Root.get ("base")->source (), "base = \"" + Base + "\" is not a built-in board (known: " +
                       BuiltinBoardNames () + ")");
    }

    *Board = Builtin->Make ();
  }

  Top.String ("name", &Board->Name);
  Top.String ("description", &Board->Description);

  for (const BOARD_PART_TYPE *Part : BoardParts ()) {
    if (Part->ReadToml != nullptr && (!Part->ReadToml (Toml, *Board) || !Toml.Ok ())) {
      return false;
    }
  }

  return Toml.CheckUnknown ();
}

} // namespace

bool
ReadBinaryFile (
  const std::string   &Path,
  size_t              MaxBytes,
  std::vector<UINT8>  *Out,
  std::string         *Error
  )
{
  //
  // Pipes, process substitutions and devices are read like files; the
  // bound below holds for them too.
  //
  std::error_code Code;
  if (!std::filesystem::exists (Path, Code)) {
    *Error = "cannot read '" + Path + "': no such file";
    return false;
  }

  if (std::filesystem::is_directory (Path, Code)) {
    *Error = "cannot read '" + Path + "': it is a directory";
    return false;
  }

  errno = 0;
  std::ifstream File (Path, std::ios::binary);
  if (!File) {
    *Error = "cannot open '" + Path + "'" + (errno != 0 ? std::string (": ") + std::strerror (errno) : std::string ());
    return false;
  }

  std::vector<UINT8> Data;
  char               Chunk[4096];
  while (File.read (Chunk, sizeof Chunk) || File.gcount () > 0) {
    Data.insert (Data.end (), Chunk, Chunk + File.gcount ());
    if (Data.size () > MaxBytes) {
      *Error = "'" + Path + "' is larger than " + std::to_string (MaxBytes) + " bytes";
      return false;
    }
  }

  if (File.bad ()) {
    *Error = "error reading '" + Path + "'";
    return false;
  }

  *Out = std::move (Data);
  return true;
}

bool
ParseBoardDescription (
  const std::string  &Text,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Out,
  std::string        *Error
  )
{
  toml::table Root;
  try {
    Root = toml::parse (Text);
  } catch (const toml::parse_error &Failure) {
    *Error = TomlWhere (Failure.source ()) + std::string (Failure.description ());
    return false;
  }

  BOARD_DESCRIPTION Board;
  std::string       Message;
  if (!ParseRoot (Root, BaseDir, &Board, &Message)) {
    *Error = Message;
    return false;
  }
  if (!CheckGpioSwitchesCanAct (Board, "[gpio]", &Message)) {
    *Error = Message;
    return false;
  }

  *Out = std::move (Board);
  return true;
}

bool
LoadBoardDescription (
  const std::string  &Path,
  BOARD_DESCRIPTION  *Out,
  std::string        *Error
  )
{
  std::vector<UINT8> Text;
  if (!ReadBinaryFile (Path, MAX_DESCRIPTION_BYTES, &Text, Error)) {
    return false;
  }

  std::string Message;
  std::string BaseDir = std::filesystem::path (Path).parent_path ().string ();
  if (!ParseBoardDescription (std::string (Text.begin (), Text.end ()), BaseDir, Out, &Message)) {
    *Error = Path + ": " + Message;
    return false;
  }

  if (Out->Name == BOARD_DESCRIPTION{}.Name) {
    //
    // A file that names no board is known by its file name.
    //
    Out->Name = std::filesystem::path (Path).stem ().string ();
  }

  return true;
}

} // namespace sim
