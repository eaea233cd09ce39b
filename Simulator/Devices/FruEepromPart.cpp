/** @file
  The board FRU EEPROM as a board part: [fru] with its image source (raw
  dump, FRU description file or inline area tables) and its faults.
**/
#include "FruEepromPart.h"

#include <Part/BinaryFile.h>
#include <Part/TomlReader.h>
#include <Formats/Fru/FruImage.h>

#include <algorithm>
#include <vector>

namespace sim {

namespace {

/** Bound of a FRU description file named by [fru] toml. **/
constexpr size_t MAX_FRU_TOML_BYTES = 1u << 20;
/** [fru] file is read as far as a flash image goes, so that one given there is named rather than cut. **/
constexpr size_t MAX_FRU_FILE_BYTES = 64u << 20;

bool
ReadToml (
  BOARD_TOML         &Toml,
  FRU_EEPROM_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Reader = Toml.Section ("fru");
  if (Reader == nullptr) {
    return true;
  }

  const toml::table &Table = Reader->Table ();

  //
  // The device keys are ours; whatever else the table holds is an inline FRU
  // description for the image builder.
  //
  static const char *const DeviceKeys[] = { "present", "file", "toml", "nak", "fail_first", "crc_error", "address" };
  toml::table Inline = Table;
  for (const char *Key : DeviceKeys) {
    Inline.erase (Key);
  }

  BOOLEAN      Present = TRUE;
  std::string  File;
  std::string  TomlFile;
  Reader->Bool ("present", &Present);
  bool HasFile = Reader->String ("file", &File);
  bool HasToml = Reader->String ("toml", &TomlFile);
  Reader->Bool ("nak", &Board.FruFaults.Nak);
  Reader->Unsigned ("fail_first", &Board.FruFaults.FailFirst, 1000000);
  Reader->Bool ("crc_error", &Board.FruFaults.CrcError);
  UINT64 Address = 0;
  if (Reader->ReadUnsigned ("address", 0, 0xFE, &Address)) {
    if ((Address & 1) != 0) {
      return Reader->Fail (Table.get ("address")->source (),
                           Reader->KeyName ("address") + " is an 8-bit SMBus address (the 7-bit address shifted left): bit 0 must be 0");
    }
    Board.FruSmbusAddress = static_cast<UINT8>(Address);
  }
  if (!Reader->Ok ()) {
    return false;
  }

  //
  // Inline fields are the FRU description's area tables; any other key left
  // over is a mistake in [fru] itself.
  //
  static const char *const AreaTables[] = { "board", "product", "chassis" };
  for (auto &&[Key, Value] : Inline) {
    bool Area = false;
    for (const char *Name : AreaTables) {
      Area = Area || Key.str () == Name;
    }

    if (!Area) {
      return Reader->Fail (Table.get (Key.str ())->source (), "unknown key '" + std::string (Key.str ()) +
                           "' in [fru] (known: present, file, toml, nak, fail_first, crc_error, "
                           "[fru.board], [fru.product], [fru.chassis])");
    }
  }

  for (const char *Name : AreaTables) {
    Reader->Has (Name);
  }

  const bool HasInline = !Inline.empty ();
  const int  Sources   = (HasFile ? 1 : 0) + (HasToml ? 1 : 0) + (HasInline ? 1 : 0);
  //
  // A conflict points at the key that conflicts: the second image source,
  // or the source given with present = false.
  //
  std::vector<const toml::node *> SourceKeys;
  for (auto &&[Key, Value] : Table) {
    if (Key.str () == "file" || Key.str () == "toml" || Inline.contains (Key.str ())) {
      SourceKeys.push_back (&Value);
    }
  }

  std::sort (SourceKeys.begin (), SourceKeys.end (), [](const toml::node *Left, const toml::node *Right) {
    return Left->source ().begin.line < Right->source ().begin.line ||
           (Left->source ().begin.line == Right->source ().begin.line &&
            Left->source ().begin.column < Right->source ().begin.column);
  });
  if (Sources > 1) {
    return Reader->Fail (SourceKeys.size () > 1 ? SourceKeys[1]->source () : Table.source (),
                         "[fru] takes one image source: 'file', 'toml' or inline fields, not several");
  }

  if (!Present) {
    if (Sources != 0) {
      return Reader->Fail (SourceKeys.empty () ? Table.source () : SourceKeys[0]->source (),
                           "[fru] present = false cannot take an image as well");
    }

    Board.FruImage.reset ();
    return true;
  }

  std::vector<UINT8> Image;
  if (HasFile) {
    // The same kind check and size rules as --fru: a larger device's dump
    // gives its first 256 bytes; a damaged image is warned about.
    if (!Toml.ReadFileFor (*Reader, "file", File, FILE_USE::FruImage, MAX_FRU_FILE_BYTES, &Image)) {
      return false;
    }
  } else if (HasToml || HasInline) {
    fru::FRU_DESCRIPTION Description;
    std::string          FruError;
    if (HasToml) {
      std::vector<UINT8> Text;
      if (!Toml.ReadFile (*Reader, "toml", TomlFile, MAX_FRU_TOML_BYTES, &Text)) {
        return false;
      }

      if (!fru::ParseFruToml (std::string (Text.begin (), Text.end ()), &Description, &FruError)) {
        return Reader->Fail (Table.get ("toml")->source (), "fru.toml " + TomlFile + ": " + FruError);
      }
    } else if (!fru::ReadFruAreas (*Reader, &Description)) {
      return false;   // reported by the [fru] reader, at the key, as fru.board.language
    }

    if (!fru::BuildFruImage (Description, &Image, &FruError)) {
      return Reader->Fail (Table.source (), "[fru]: " + FruError);
    }
  } else {
    //
    // Only device keys: the board keeps the image it had (from `base`). A
    // device asked for without any image is a blank, erased EEPROM.
    //
    if (Table.contains ("present") && !Board.FruImage.has_value ()) {
      Board.FruImage = std::vector<UINT8>(FRU_EEPROM_SIZE, 0xFF);
    }

    return true;
  }

  std::string FitError;
  if (!FitFruImage (&Image, &FitError)) {
    return Reader->Fail (Table.source (), "[fru]: " + FitError);
  }

  Board.FruImage = std::move (Image);
  return true;
}

} // namespace

bool
FitFruImage (
  std::vector<UINT8>  *Image,
  std::string         *Error
  )
{
  if (Image->size () > FRU_EEPROM_SIZE) {
    *Error = "FRU image is " + std::to_string (Image->size ()) + " bytes; the EEPROM holds " +
             std::to_string (FRU_EEPROM_SIZE);
    return false;
  }

  Image->resize (FRU_EEPROM_SIZE, 0xFF);
  return true;
}

const BOARD_PART_TYPE<FRU_EEPROM_DESCRIPTION> gFruEepromPart = { "fru-eeprom", ReadToml, nullptr };

} // namespace sim
