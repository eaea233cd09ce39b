/** @file
  [expect]: what a board description says the module should make of the
  board (see BoardExpectations.h).
**/
#include "BoardExpectations.h"

#include <Formats/Toml/ClosestName.h>
#include <Part/TomlReader.h>

#include <algorithm>

namespace sim {

namespace {

/** Bytes of the platform information record. **/
constexpr uint64_t RECORD_BYTES = 272;

// Fills a local BOARD_EXPECTATIONS and stores it only after the last check, so a section that is
// refused leaves Board.Expect empty rather than half read.
bool
ReadToml (
  BOARD_TOML          &Toml,
  EXPECT_DESCRIPTION  &Board
  )
{
  // A base board's expectations are its own, not those of a board made from it.
  Board.Expect = {};

  // The section is optional; without it the expectations stay empty and the read succeeds.
  TOML_TABLE *Expect = Toml.Section ("expect");
  if (Expect == nullptr) {
    return true;
  }

  BOARD_EXPECTATIONS Read;
  UINT8              Byte = 0;
  // Each key is tested with Has first, so an absent key leaves its optional unset. Otherwise a
  // board that says nothing would appear to expect the value 0.
  if (Expect->Has ("board_id")) {
    Expect->Unsigned ("board_id", &Byte);
    Read.BoardId = Byte;
  }
  if (Expect->Has ("setup_byte")) {
    Expect->Unsigned ("setup_byte", &Byte);
    Read.SetupByte = Byte;
  }
  if (Expect->Has ("assertions")) {
    UINT64 Count = 0;
    Expect->Unsigned ("assertions", &Count);
    Read.Assertions = Count;
  }
  if (Expect->Has ("status")) {
    UINT32 Status = 0;
    Expect->Unsigned ("status", &Status);
    Read.Status = Status;
  }

  std::string Path;
  if (Expect->String ("identification_path", &Path)) {
    std::vector<std::string> Paths (std::begin (IDENTIFICATION_PATHS), std::end (IDENTIFICATION_PATHS));
    // The path must match a known one exactly, including case; a misspelt one is an error that
    // lists the known paths in quotes.
    if (std::find (Paths.begin (), Paths.end (), Path) == Paths.end ()) {
      std::string Known;
      for (const std::string &Name : Paths) {
        Known += (Known.empty () ? "\"" : ", \"") + Name + "\"";
      }
      return Expect->Fail (Expect->Get ("identification_path")->source (),
                           "expect.identification_path = \"" + Path + "\" is not a way the module identifies a "
                           "board" + platforminfo_toml::DidYouMean (Path, Paths) + " (known: " + Known + ")");
    }
    Read.IdentificationPath = Path;
  }

  std::vector<std::pair<uint16_t, uint8_t>> Bytes;
  // The record has 272 bytes, so the highest offset is 271.
  Expect->ByteMap ("record", RECORD_BYTES - 1, &Bytes);
  for (const auto &[Offset, Value] : Bytes) {
    Read.RecordBytes.emplace_back (Offset, Value);
  }
  // Keeps the order by offset that RecordBytes promises, whatever order the description lists the
  // bytes in.
  std::sort (Read.RecordBytes.begin (), Read.RecordBytes.end ());

  if (!Expect->CheckUnknown ()) {
    return false;
  }
  Board.Expect = std::move (Read);
  return true;
}

} // namespace

// ReadToml is local to this file and is reached through this object.
const BOARD_PART_TYPE<EXPECT_DESCRIPTION> gExpectPart = { "expect", ReadToml, nullptr };

} // namespace sim
