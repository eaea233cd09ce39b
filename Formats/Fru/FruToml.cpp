/** @file
  FRU image tool: a description from TOML, read with the checked table reader of
  Formats/Toml ([board], [product] and [chassis]; dates; Latin-1 texts).
**/
#include "FruLayout.h"

#include <Formats/Toml/TomlTable.h>
#include <Formats/Toml/TomlText.h>

#include <optional>

namespace fru {

using namespace layout;

namespace {

using platforminfo_toml::TOML_TABLE;

/**
  A text the 8-bit field can store: descriptions are UTF-8, the field holds
  Latin-1 bytes, so every character must be U+0000..U+00FF.
**/
bool
CheckLatin1 (
  TOML_TABLE         &Reader,
  const toml::node   &Node,
  const std::string  &Name
  )
{
  std::string Latin1Text;
  std::string Problem;
  if (!Utf8ToLatin1 (Node.as_string ()->get (), &Latin1Text, &Problem)) {
    return Reader.Fail (Node.source (), Name + ": " + Problem);
  }
  return true;
}

/** A text field: a string that fits Latin-1. **/
void
Text (
  TOML_TABLE   &Reader,
  const char   *Key,
  std::string  *Out
  )
{
  if (Reader.String (Key, Out)) {
    CheckLatin1 (Reader, *Reader.Table ().get (Key), Reader.KeyName (Key));
  }
}

/** Custom fields: an array of strings that fit Latin-1. **/
void
TextList (
  TOML_TABLE                *Reader,
  const char                *Key,
  std::vector<std::string>  *Out
  )
{
  if (!Reader->StringArray (Key, Out)) {
    return;
  }
  const toml::array &Array = *Reader->Table ().get (Key)->as_array ();
  for (size_t Index = 0; Index < Array.size (); Index++) {
    if (!CheckLatin1 (*Reader, Array[Index], Reader->KeyName (Key) + "[" + std::to_string (Index) + "]")) {
      return;
    }
  }
}

void
Notice (
  std::vector<std::string>  *Notices,
  const toml::node          &Node,
  const std::string         &Text
  )
{
  if (Notices != nullptr) {
    Notices->push_back (platforminfo_toml::TomlWhere (Node.source ()) + Text);
  }
}

/** "manufactured" (a TOML date or date-time) or "manufactured_minutes". **/
void
Manufactured (
  TOML_TABLE                &Reader,
  uint32_t                  *Minutes,
  std::vector<std::string>  *Notices
  )
{
  const toml::node  *Node       = Reader.Get ("manufactured");
  const std::string Name        = Reader.KeyName ("manufactured");
  uint64_t          Value       = 0;
  const bool        HaveMinutes = Reader.ReadUnsigned ("manufactured_minutes", 0, FRU_MINUTES_MAX, &Value);
  if (Node != nullptr && HaveMinutes) {
    Reader.Fail (Node->source (), Name + " and " + Reader.KeyName ("manufactured_minutes") +
                 " are alternatives; give one");
    return;
  }
  if (HaveMinutes) {
    *Minutes = static_cast<uint32_t>(Value);
    return;
  }
  if (Node == nullptr) {
    return;
  }
  toml::date                       Date;
  toml::time                       Time{};
  std::optional<toml::time_offset> Offset;
  if (const auto *DateTime = Node->as_date_time ()) {
    Date   = DateTime->get ().date;
    Time   = DateTime->get ().time;
    Offset = DateTime->get ().offset;
  } else if (const auto *DateOnly = Node->as_date ()) {
    Date = DateOnly->get ();
  } else {
    Reader.Fail (Node->source (), Name + " must be a TOML date or date-time (2021-03-15T08:00:00), not " +
                 platforminfo_toml::TomlTypeName (*Node));
    return;
  }
  //
  // The field counts whole minutes of UTC: seconds are rounded to the
  // nearest minute and an offset is taken off, each with a notice.
  //
  int64_t Total = (DaysFromCivil (Date.year, Date.month, Date.day) - DaysFromCivil (FRU_EPOCH_YEAR, 1, 1)) *
                  MINUTES_PER_DAY + Time.hour * 60 + Time.minute;
  if (Time.second != 0 || Time.nanosecond != 0) {
    bool Up = Time.second >= 30;
    Total += Up ? 1 : 0;
    Notice (Notices, *Node, Name + ": the field counts whole minutes; " + std::to_string (Time.second) +
            " seconds rounded " + (Up ? "up" : "down"));
  }
  if (Offset.has_value () && Offset->minutes != 0) {
    Total -= Offset->minutes;
    if (Total >= 0 && Total <= FRU_MINUTES_MAX) {
      Notice (Notices, *Node, Name + ": converted to UTC " + DateText (static_cast<uint32_t>(Total)) +
              " (the field holds UTC)");
    }
  }
  if (Total < 0 || Total > FRU_MINUTES_MAX) {
    Reader.Fail (Node->source (), Name + " lies outside " + DateText (0) + " .. " + DateText (FRU_MINUTES_MAX) +
                 ", the range of 3 bytes of minutes");
    return;
  }
  if (Total == 0) {
    Reader.Fail (Node->source (), Name + " = " + DateText (0) + " encodes as 0, which means 'unspecified'; leave "
                 "the key out for no date, or give another minute");
    return;
  }
  *Minutes = static_cast<uint32_t>(Total);
}

bool
ParseBoard (
  TOML_TABLE                &Reader,
  BOARD_AREA                *Area,
  std::vector<std::string>  *Notices
  )
{
  Reader.Unsigned ("language", &Area->Language);
  Manufactured (Reader, &Area->ManufacturedMinutes, Notices);
  Text (Reader, "manufacturer", &Area->Manufacturer);
  Text (Reader, "product_name", &Area->ProductName);
  Text (Reader, "serial_number", &Area->SerialNumber);
  Text (Reader, "part_number", &Area->PartNumber);
  Text (Reader, "fru_file_id", &Area->FruFileId);
  TextList (&Reader, "custom", &Area->Custom);
  return Reader.CheckUnknown ();
}

bool
ParseProduct (
  TOML_TABLE    &Reader,
  PRODUCT_AREA  *Area
  )
{
  Reader.Unsigned ("language", &Area->Language);
  Text (Reader, "manufacturer", &Area->Manufacturer);
  Text (Reader, "product_name", &Area->ProductName);
  Text (Reader, "part_number", &Area->PartNumber);
  Text (Reader, "version", &Area->Version);
  Text (Reader, "serial_number", &Area->SerialNumber);
  Text (Reader, "asset_tag", &Area->AssetTag);
  Text (Reader, "fru_file_id", &Area->FruFileId);
  TextList (&Reader, "custom", &Area->Custom);
  return Reader.CheckUnknown ();
}

bool
ParseChassis (
  TOML_TABLE    &Reader,
  CHASSIS_AREA  *Area
  )
{
  Reader.Unsigned ("type", &Area->Type);
  Text (Reader, "part_number", &Area->PartNumber);
  Text (Reader, "serial_number", &Area->SerialNumber);
  TextList (&Reader, "custom", &Area->Custom);
  return Reader.CheckUnknown ();
}


} // namespace

bool
ReadFruAreas (
  TOML_TABLE                &Top,
  FRU_DESCRIPTION           *Out,
  std::vector<std::string>  *Notices
  )
{
  FRU_DESCRIPTION Description;
  if (auto Board = Top.SubTable ("board")) {
    if (!ParseBoard (*Board, &Description.Board.emplace (), Notices)) {
      return false;
    }
  }
  if (auto Product = Top.SubTable ("product")) {
    if (!ParseProduct (*Product, &Description.Product.emplace ())) {
      return false;
    }
  }
  if (auto Chassis = Top.SubTable ("chassis")) {
    if (!ParseChassis (*Chassis, &Description.Chassis.emplace ())) {
      return false;
    }
  }
  *Out = std::move (Description);
  return true;
}

bool
ParseFruTable (
  const toml::table         &Table,
  FRU_DESCRIPTION           *Out,
  std::string               *Error,
  std::vector<std::string>  *Notices
  )
{
  std::string Message;
  TOML_TABLE  Top (Table, "", &Message);
  if (!ReadFruAreas (Top, Out, Notices) || !Top.CheckUnknown ()) {
    return Fail (Error, Message);
  }
  return true;
}

bool
ParseFruToml (
  const std::string         &Text,
  FRU_DESCRIPTION           *Out,
  std::string               *Error,
  std::vector<std::string>  *Notices
  )
{
  toml::table Table;
  try {
    Table = toml::parse (Text);
  } catch (const toml::parse_error &Problem) {
    return Fail (Error, platforminfo_toml::TomlWhere (Problem.source ()) + std::string (Problem.description ()));
  }
  return ParseFruTable (Table, Out, Error, Notices);
}

} // namespace fru
