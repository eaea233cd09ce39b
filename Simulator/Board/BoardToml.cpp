/** @file
  Board descriptions in TOML: the top-level keys and the starting point;
  every table belongs to a board part, which reads it beside its model or
  provider.
**/
#include "BoardToml.h"

#include "BoardParts.h"
#include "FileInputs.h"
#include "BuiltinBoards.h"

#include <Part/TomlReader.h>

#include <filesystem>

namespace sim {

namespace {

/** Bound of a board description file. **/
constexpr size_t MAX_DESCRIPTION_BYTES = 1u << 20;

// Fills *Board in place as it reads, so after a failure it may hold half a description; the caller
// passes a local one and drops it.
bool
ParseRoot (
  const toml::table  &Root,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Board,
  std::string        *Error,
  DESCRIPTION_NOTES  *Notes,
  bool               CheckFileKinds
  )
{
  BOARD_TOML Toml (Root, BaseDir, Error);
  TOML_TABLE &Top = Toml.Top ();
  // Set before any part reads its tables, because the parts load the files their keys name.
  if (CheckFileKinds) {
    Toml.SetFileCheck (CheckDescriptionFile);
  }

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

  // Read after base, since Make() replaces the whole board: a text with base = "pdr" and no name
  // stays "pdr".
  Top.String ("name", &Board->Name);
  Top.String ("description", &Board->Description);

  // Part order matters: [flash] with an image drops the built-in setup defaults, so it has to
  // follow [setup].
  for (const PART_ENTRY &Part : BoardParts ()) {
    if (!Part.ReadToml (Toml, *Board) || !Toml.Ok ()) {
      return false;
    }
  }

  if (!Toml.CheckUnknown ()) {
    return false;
  }
  if (Notes != nullptr) {
    *Notes = Toml.Notes ();
  }
  return true;
}

} // namespace

bool
ParseBoardDescription (
  const std::string  &Text,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Out,
  std::string        *Error
  )
{
  return ParseBoardDescription (Text, BaseDir, Out, Error, nullptr, true);
}

bool
ParseBoardDescription (
  const std::string  &Text,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Out,
  std::string        *Error,
  DESCRIPTION_NOTES  *Notes,
  bool               CheckFileKinds
  )
{
  toml::table Root;
  try {
    Root = toml::parse (Text);
  } catch (const toml::parse_error &Failure) {
    *Error = TomlWhere (Failure.source ()) + std::string (Failure.description ());
    return false;
  }

  // A local board keeps *Out untouched on every failure path.
  BOARD_DESCRIPTION Board;
  std::string       Message;
  if (!ParseRoot (Root, BaseDir, &Board, &Message, Notes, CheckFileKinds)) {
    *Error = Message;
    return false;
  }
  // Needs the finished board, as machine shape and GPIO settings come from different parts or from
  // base: GPIO pads added to base = "qemu-q35" are refused here.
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
  std::string        *Error,
  DESCRIPTION_NOTES  *Notes
  )
{
  std::vector<UINT8> Text;
  if (!ReadBinaryFile (Path, MAX_DESCRIPTION_BYTES, &Text, Error)) {
    return false;
  }

  std::string Message;
  // "boards/lab.toml" gives "boards"; a bare "lab.toml" gives an empty string, which means the
  // current directory.
  std::string BaseDir = std::filesystem::path (Path).parent_path ().string ();
  if (!ParseBoardDescription (std::string (Text.begin (), Text.end ()), BaseDir, Out, &Message, Notes, true)) {
    *Error = Path + ": " + Message;
    return false;
  }

  // Compares with the default name, so a name taken from a base that differs from it is kept, and
  // a text that spells out the default name counts as unnamed. "boards/lab.toml" becomes "lab".
  if (Out->Name == BOARD_DESCRIPTION{}.Name) {
    //
    // A file that names no board is known by its file name.
    //
    Out->Name = std::filesystem::path (Path).stem ().string ();
  }

  return true;
}

} // namespace sim
