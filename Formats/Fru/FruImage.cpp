/** @file
  FRU image tool: description parsing, image building and the text view.
**/
#include "FruImage.h"

#include <Formats/Toml/TomlTable.h>
#include <Formats/Toml/TomlText.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <sstream>

namespace fru {

namespace {

//
// Image layout.
//
constexpr uint8_t FRU_FORMAT_VERSION     = 0x01;
constexpr size_t  FRU_HEADER_SIZE        = 8;
constexpr size_t  FRU_UNIT               = 8;          // offsets and lengths count 8-byte units
constexpr size_t  FRU_UNITS_MAX          = 0xFF;
constexpr size_t  HDR_VERSION            = 0;
constexpr size_t  HDR_INTERNAL_USE       = 1;
constexpr size_t  HDR_CHASSIS            = 2;
constexpr size_t  HDR_BOARD              = 3;
constexpr size_t  HDR_PRODUCT            = 4;
constexpr size_t  HDR_MULTIRECORD        = 5;
constexpr size_t  HDR_CHECKSUM           = 7;
constexpr size_t  AREA_VERSION           = 0;
constexpr size_t  AREA_LENGTH            = 1;
constexpr size_t  BOARD_LANGUAGE         = 2;
constexpr size_t  BOARD_DATE             = 3;          // 3 bytes, least significant first
constexpr size_t  BOARD_FIRST_FIELD      = 6;
constexpr size_t  PRODUCT_LANGUAGE       = 2;
constexpr size_t  PRODUCT_FIRST_FIELD    = 3;
constexpr size_t  CHASSIS_TYPE           = 2;
constexpr size_t  CHASSIS_FIRST_FIELD    = 3;

//
// Type/length byte.
//
constexpr unsigned FIELD_TYPE_SHIFT      = 6;
constexpr uint8_t  FIELD_TYPE_BINARY     = 0;
constexpr uint8_t  FIELD_TYPE_BCD_PLUS   = 1;
constexpr uint8_t  FIELD_TYPE_ASCII6     = 2;
constexpr uint8_t  FIELD_TYPE_ASCII8     = 3;
constexpr uint8_t  FIELD_LENGTH_MASK     = 0x3F;
constexpr uint8_t  FIELD_END_OF_FIELDS   = 0xC1;
constexpr uint8_t  FIELD_FIRST_PRINTABLE = 0x20;

constexpr int      FRU_EPOCH_YEAR        = 1996;
constexpr int64_t  MINUTES_PER_DAY       = 24 * 60;

bool
Fail (
  std::string  *Error,
  std::string  Text
  )
{
  if (Error != nullptr) {
    *Error = std::move (Text);
  }
  return false;
}

/** Days from 1970-01-01 of a proleptic Gregorian date. **/
int64_t
DaysFromCivil (
  int64_t   Year,
  unsigned  Month,
  unsigned  Day
  )
{
  Year -= Month <= 2 ? 1 : 0;
  const int64_t  Era = (Year >= 0 ? Year : Year - 399) / 400;
  const unsigned Yoe = static_cast<unsigned>(Year - Era * 400);
  const unsigned Doy = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + static_cast<int64_t>(Doe) - 719468;
}

/** Date of a day count from 1970-01-01. **/
void
CivilFromDays (
  int64_t   Days,
  int64_t   *Year,
  unsigned  *Month,
  unsigned  *Day
  )
{
  Days += 719468;
  const int64_t  Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const unsigned Doe = static_cast<unsigned>(Days - Era * 146097);
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp  = (5 * Doy + 2) / 153;
  *Day   = Doy - (153 * Mp + 2) / 5 + 1;
  *Month = Mp < 10 ? Mp + 3 : Mp - 9;
  *Year  = static_cast<int64_t>(Yoe) + Era * 400 + (*Month <= 2 ? 1 : 0);
}

uint8_t
ZeroChecksum (
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < Count; Index++) {
    Sum = static_cast<uint8_t>(Sum + Bytes[Index]);
  }
  return static_cast<uint8_t>(0x100 - Sum);
}

/** "YYYY-MM-DD HH:MM" of minutes since 1996-01-01 00:00. **/
std::string
DateText (
  uint32_t  Minutes
  )
{
  int64_t  Year;
  unsigned Month;
  unsigned Day;
  CivilFromDays (DaysFromCivil (FRU_EPOCH_YEAR, 1, 1) + Minutes / MINUTES_PER_DAY, &Year, &Month, &Day);
  unsigned Of = static_cast<unsigned>(Minutes % MINUTES_PER_DAY);
  char     Text[32];
  std::snprintf (Text, sizeof Text, "%04lld-%02u-%02u %02u:%02u", static_cast<long long>(Year), Month, Day, Of / 60,
                 Of % 60);
  return Text;
}

/**
  Latin-1 bytes of UTF-8 text. False, with the character named, when a
  character lies beyond U+00FF or the text is not UTF-8.
**/
bool
Utf8ToLatin1 (
  const std::string  &Utf8,
  std::string        *Latin1,
  std::string        *Problem
  )
{
  std::string Out;
  for (size_t Index = 0; Index < Utf8.size ();) {
    uint8_t  Lead = static_cast<uint8_t>(Utf8[Index]);
    size_t   More = Lead < 0x80 ? 0 : (Lead & 0xE0) == 0xC0 ? 1 : (Lead & 0xF0) == 0xE0 ? 2 : (Lead & 0xF8) == 0xF0 ? 3 : 4;
    if (More == 4 || Index + More >= Utf8.size ()) {
      return Fail (Problem, "is not valid UTF-8 at byte " + std::to_string (Index));
    }
    uint32_t Code = More == 0 ? Lead : Lead & (0x3F >> More);
    for (size_t Next = 1; Next <= More; Next++) {
      uint8_t Continuation = static_cast<uint8_t>(Utf8[Index + Next]);
      if ((Continuation & 0xC0) != 0x80) {
        return Fail (Problem, "is not valid UTF-8 at byte " + std::to_string (Index));
      }
      Code = (Code << 6) | (Continuation & 0x3F);
    }
    if (Code > 0xFF) {
      char Name[16];
      std::snprintf (Name, sizeof Name, "U+%04X", static_cast<unsigned>(Code));
      return Fail (Problem, "character " + std::string (Name) + " '" + Utf8.substr (Index, More + 1) +
                   "' does not fit an 8-bit (Latin-1) text field");
    }
    Out += static_cast<char>(Code);
    Index += More + 1;
  }
  *Latin1 = std::move (Out);
  return true;
}

/** UTF-8 of Latin-1 bytes. **/
std::string
Latin1ToUtf8 (
  const std::string  &Latin1
  )
{
  std::string Out;
  for (unsigned char Character : Latin1) {
    if (Character < 0x80) {
      Out += static_cast<char>(Character);
    } else {
      Out += static_cast<char>(0xC0 | (Character >> 6));
      Out += static_cast<char>(0x80 | (Character & 0x3F));
    }
  }
  return Out;
}

/** English (0 or 25): the only languages whose 8-bit field type is 8-bit text. **/
bool
IsEnglish (
  uint8_t  Language
  )
{
  return Language == FRU_LANGUAGE_ENGLISH || Language == FRU_LANGUAGE_ENGLISH_CODE;
}

/** UTF-8 of 16-bit Unicode, least significant byte first (an odd last byte is shown as U+FFFD). **/
std::string
Utf16ToUtf8 (
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  std::string Out;
  for (size_t Index = 0; Index < Count; Index += 2) {
    uint32_t Code = Index + 1 < Count ? static_cast<uint32_t>(Bytes[Index] | (Bytes[Index + 1] << 8)) : 0xFFFD;
    if (Code < 0x80) {
      Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
      Out += static_cast<char>(0xC0 | (Code >> 6));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      Out += static_cast<char>(0xE0 | (Code >> 12));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }
  return Out;
}

// ------------------------------------------------------------------ parsing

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

// ----------------------------------------------------------------- building

class AREA_BUILDER {
public:
  AREA_BUILDER (std::string Name, std::string *Error) : mName (std::move (Name)), mError (Error)
  {
    mBytes.push_back (FRU_FORMAT_VERSION);
    mBytes.push_back (0);   // length, once known
  }

  void Byte (uint8_t Value) { mBytes.push_back (Value); }

  /**
    Language code of the area. Only English (0 or 25) keeps the 8-bit field
    type as 8-bit text; any other language makes readers take it as 16-bit
    Unicode, which this tool does not write, so such an area holds no text.
  **/
  void Language (uint8_t Code) { mLanguage = Code; Byte (Code); }

  /** One 8-bit text field of UTF-8 text, stored as Latin-1. **/
  bool
  Field (
    const std::string  &FieldName,
    const std::string  &Utf8
    )
  {
    std::string Where = mName + " " + FieldName;
    std::string Text;
    std::string Problem;
    if (!Utf8ToLatin1 (Utf8, &Text, &Problem)) {
      return Fail (mError, Where + ": " + Problem);
    }
    if (!Text.empty () && mLanguage != FRU_LANGUAGE_ENGLISH && mLanguage != FRU_LANGUAGE_ENGLISH_CODE) {
      return Fail (mError, Where + ": language " + std::to_string (mLanguage) + " is not English (0 or 25); "
                   "readers take 8-bit fields of such an area as 16-bit Unicode, which this tool does not write");
    }
    if (Text.size () > FRU_FIELD_MAX_LENGTH) {
      return Fail (mError, Where + " is " + std::to_string (Text.size ()) + " characters long; a field holds at most " +
                   std::to_string (FRU_FIELD_MAX_LENGTH));
    }
    if (Text.size () == 1) {
      // Type 11b with length 1 is the end-of-fields marker C1h.
      return Fail (mError, Where + " has one character; 8-bit ASCII fields need 0 or at least 2 (C1h ends the fields)");
    }
    for (unsigned char Character : Text) {
      if (Character < FIELD_FIRST_PRINTABLE) {
        return Fail (mError, Where + " contains a control character");
      }
    }
    mBytes.push_back (static_cast<uint8_t>((FIELD_TYPE_ASCII8 << FIELD_TYPE_SHIFT) | Text.size ()));
    mBytes.insert (mBytes.end (), Text.begin (), Text.end ());
    return true;
  }

  bool
  Custom (
    const std::vector<std::string>  &Texts
    )
  {
    for (size_t Index = 0; Index < Texts.size (); Index++) {
      if (!Field ("custom field " + std::to_string (Index + 1), Texts[Index])) {
        return false;
      }
    }
    return true;
  }

  /** End of fields, zero padding to 8 bytes, length and checksum. **/
  bool
  Finish (
    std::vector<uint8_t>  *Area
    )
  {
    mBytes.push_back (FIELD_END_OF_FIELDS);
    while ((mBytes.size () + 1) % FRU_UNIT != 0) {
      mBytes.push_back (0);
    }
    size_t Units = (mBytes.size () + 1) / FRU_UNIT;
    if (Units > FRU_UNITS_MAX) {
      return Fail (mError, mName + " info area would be " + std::to_string (Units * FRU_UNIT) + " bytes; at most " +
                   std::to_string (FRU_UNITS_MAX * FRU_UNIT) + " fit its length byte");
    }
    mBytes[AREA_LENGTH] = static_cast<uint8_t>(Units);
    mBytes.push_back (ZeroChecksum (mBytes.data (), mBytes.size ()));
    *Area = std::move (mBytes);
    return true;
  }

private:
  std::string           mName;
  std::string           *mError;
  std::vector<uint8_t>  mBytes;
  uint8_t               mLanguage = FRU_LANGUAGE_ENGLISH;
};

bool
BuildBoard (
  const BOARD_AREA      &Board,
  std::vector<uint8_t>  *Area,
  std::string           *Error
  )
{
  if (Board.ManufacturedMinutes > FRU_MINUTES_MAX) {
    return Fail (Error, "board manufacturing time does not fit 3 bytes of minutes");
  }
  AREA_BUILDER Builder ("board", Error);
  Builder.Language (Board.Language);
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes));
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes >> 8));
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes >> 16));
  return Builder.Field ("manufacturer", Board.Manufacturer) &&
         Builder.Field ("product name", Board.ProductName) &&
         Builder.Field ("serial number", Board.SerialNumber) &&
         Builder.Field ("part number", Board.PartNumber) &&
         Builder.Field ("FRU file id", Board.FruFileId) &&
         Builder.Custom (Board.Custom) &&
         Builder.Finish (Area);
}

bool
BuildProduct (
  const PRODUCT_AREA    &Product,
  std::vector<uint8_t>  *Area,
  std::string           *Error
  )
{
  AREA_BUILDER Builder ("product", Error);
  Builder.Language (Product.Language);
  return Builder.Field ("manufacturer", Product.Manufacturer) &&
         Builder.Field ("product name", Product.ProductName) &&
         Builder.Field ("part number", Product.PartNumber) &&
         Builder.Field ("version", Product.Version) &&
         Builder.Field ("serial number", Product.SerialNumber) &&
         Builder.Field ("asset tag", Product.AssetTag) &&
         Builder.Field ("FRU file id", Product.FruFileId) &&
         Builder.Custom (Product.Custom) &&
         Builder.Finish (Area);
}

bool
BuildChassis (
  const CHASSIS_AREA    &Chassis,
  std::vector<uint8_t>  *Area,
  std::string           *Error
  )
{
  AREA_BUILDER Builder ("chassis", Error);
  Builder.Byte (Chassis.Type);
  return Builder.Field ("part number", Chassis.PartNumber) &&
         Builder.Field ("serial number", Chassis.SerialNumber) &&
         Builder.Custom (Chassis.Custom) &&
         Builder.Finish (Area);
}

// ------------------------------------------------------------------ showing

std::string
Hex2 (
  unsigned  Value
  )
{
  char Text[8];
  std::snprintf (Text, sizeof Text, "%02X", Value & 0xFF);
  return Text;
}

std::string
Label (
  const std::string  &Name
  )
{
  std::string Text = "  " + Name;
  while (Text.size () < 22) {
    Text += ' ';
  }
  return Text + ": ";
}

/** Quoted text with `"` and `\` escaped and bytes outside printable ASCII as \xNN. **/
std::string
QuotedText (
  const std::string  &Bytes
  )
{
  std::string Text = "\"";
  for (unsigned char Character : Bytes) {
    if (Character == '"' || Character == '\\') {
      Text += '\\';
      Text += static_cast<char>(Character);
    } else if (Character < FIELD_FIRST_PRINTABLE || Character >= 0x7F) {
      Text += "\\x" + Hex2 (Character);
    } else {
      Text += static_cast<char>(Character);
    }
  }
  return Text + "\"";
}

std::string
HexList (
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  std::string Text;
  for (size_t Index = 0; Index < Count; Index++) {
    if (Index != 0) {
      Text += ' ';
    }
    Text += Hex2 (Bytes[Index]);
  }
  return Text;
}

/** Decoded field: its type name and its text (8-bit text as the bytes stand). **/
void
DecodeField (
  uint8_t        Type,
  const uint8_t  *Bytes,
  size_t         Count,
  std::string    *TypeName,
  std::string    *Text
  )
{
  Text->clear ();
  switch (Type) {
    case FIELD_TYPE_ASCII8:
      *TypeName = "8-bit";
      Text->assign (reinterpret_cast<const char *>(Bytes), Count);
      return;
    case FIELD_TYPE_BCD_PLUS: {
      static constexpr char DIGITS[] = "0123456789 -.???";
      *TypeName = "BCD plus";
      for (size_t Index = 0; Index < Count; Index++) {
        *Text += DIGITS[Bytes[Index] >> 4];
        *Text += DIGITS[Bytes[Index] & 0x0F];
      }
      return;
    }
    case FIELD_TYPE_ASCII6: {
      // Four 6-bit characters (offset from space) in every 3 bytes, low bits first.
      uint32_t Bits = 0;
      unsigned Held = 0;
      *TypeName = "6-bit ASCII";
      for (size_t Index = 0; Index < Count; Index++) {
        Bits |= static_cast<uint32_t>(Bytes[Index]) << Held;
        Held += 8;
        while (Held >= 6) {
          *Text += static_cast<char>((Bits & 0x3F) + FIELD_FIRST_PRINTABLE);
          Bits >>= 6;
          Held  -= 6;
        }
      }
      return;
    }
    case FIELD_TYPE_BINARY:
    default:
      *TypeName = "binary";
      *Text     = HexList (Bytes, Count);
      return;
  }
}

std::string
MinutesText (
  uint32_t  Minutes
  )
{
  if (Minutes == 0) {
    return "unspecified";
  }
  return DateText (Minutes) + " (" + std::to_string (Minutes) + " minutes)";
}

/** "Mon Mar 15 08:00:00 2021 UTC" of minutes since 1996-01-01 00:00. **/
std::string
IpmitoolDate (
  uint32_t  Minutes
  )
{
  static const char *const DAYS[]   = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
  static const char *const MONTHS[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
  int64_t  Days = DaysFromCivil (FRU_EPOCH_YEAR, 1, 1) + Minutes / MINUTES_PER_DAY;
  int64_t  Year;
  unsigned Month;
  unsigned Day;
  CivilFromDays (Days, &Year, &Month, &Day);
  unsigned Of = static_cast<unsigned>(Minutes % MINUTES_PER_DAY);
  char     Text[48];
  // 1970-01-01 was a Thursday.
  std::snprintf (Text, sizeof Text, "%s %s %2u %02u:%02u:00 %lld UTC", DAYS[(Days % 7 + 11) % 7], MONTHS[Month - 1], Day,
                 Of / 60, Of % 60, static_cast<long long>(Year));
  return Text;
}

/** What a walk of an image collects. **/
struct WALK {
  const std::vector<uint8_t>  &Image;
  std::ostringstream          Out;
  FRU_IMAGE_VIEW              View;

  void Problem (const std::string &Text) { View.Problems.push_back (Text); }

  /** Hex dump lines of Count bytes at Start, 16 a line. **/
  void
  Dump (
    size_t  Start,
    size_t  Count
    )
  {
    for (size_t Line = 0; Line < Count; Line += 16) {
      Out << "      " << HexList (Image.data () + Start + Line, std::min<size_t>(16, Count - Line)) << "\n";
    }
  }
};

/** One info area the header points to: its fixed bytes and its fields. **/
/**
  The module takes the board product name, serial number and part number
  (fields 2 to 4) by their length bytes alone: it ignores the type bits, the
  language and the end-of-fields marker (C1h reads as a 1-byte field). Where
  that reading differs from the standard's (a C1h before field 4, a field of
  another type, a language that is not English), the view shows what the
  module will take.
**/
void
ShowModuleBoardFields (
  WALK           &Walk,
  const uint8_t  *Area,
  size_t         Present,
  size_t         First,
  bool           English
  )
{
  static constexpr const char *NAMES[] = { "product name", "serial number", "part number" };
  std::string Taken[3];
  bool        Differs = !English;
  bool        Ended   = false;
  size_t      Cursor  = First;
  for (size_t Field = 1; Field <= 4; Field++) {
    if (Cursor >= Present) {
      break;
    }
    uint8_t TypeLength = Area[Cursor];
    Ended   = Ended || TypeLength == FIELD_END_OF_FIELDS;
    Differs = Differs || Ended || (TypeLength >> FIELD_TYPE_SHIFT) != FIELD_TYPE_ASCII8;
    size_t Count = std::min<size_t>(TypeLength & FIELD_LENGTH_MASK, Present - Cursor - 1);
    if (Field >= 2) {
      Taken[Field - 2].assign (reinterpret_cast<const char *>(Area + Cursor + 1), Count);
    }
    Cursor += 1 + (TypeLength & FIELD_LENGTH_MASK);
  }
  if (!Differs) {
    return;
  }
  Walk.Out << "  the module reads fields 2-4 by their lengths alone (type, language and C1h ignored):";
  for (size_t Index = 0; Index < 3; Index++) {
    Walk.Out << (Index == 0 ? " " : ", ") << NAMES[Index] << " " << QuotedText (Latin1ToUtf8 (Taken[Index]));
  }
  Walk.Out << "\n";
}

void
ShowArea (
  WALK                                &Walk,
  const char                          *Name,
  size_t                              Units,
  std::initializer_list<const char *> FieldNames
  )
{
  const std::vector<uint8_t> &Image = Walk.Image;
  std::ostringstream         &Out   = Walk.Out;
  std::string                Kind   = Name;
  std::string                Lower  = Kind;
  Lower[0]          = static_cast<char>(Lower[0] - 'A' + 'a');
  std::string Where = Lower + " info area at byte " + std::to_string (Units * FRU_UNIT);

  size_t Start = Units * FRU_UNIT;
  Out << Name << " info area at byte " << Start;
  if (Start + AREA_LENGTH >= Image.size ()) {
    Out << ": outside the image\n";
    Walk.Problem (Where + " lies outside the " + std::to_string (Image.size ()) + "-byte image");
    return;
  }
  size_t Length  = Image[Start + AREA_LENGTH] * FRU_UNIT;
  size_t Present = std::min (Length, Image.size () - Start);
  const uint8_t *Area = Image.data () + Start;
  Out << ": format version " << static_cast<unsigned>(Area[AREA_VERSION]) << ", " << Length << " bytes";
  if (Area[AREA_VERSION] != FRU_FORMAT_VERSION) {
    Walk.Problem (Where + " has format version " + std::to_string (Area[AREA_VERSION]) + " (expected 1)");
  }
  if (Length == 0) {
    Out << ": invalid, an area holds at least its header and checksum\n";
    Walk.Problem (Where + " has length 0 (invalid)");
    return;
  }
  if (Present < Length) {
    Out << ", runs past the end of the image (" << Present << " bytes present): the image is truncated\n";
    Walk.Problem ("the image is truncated: it ends at byte " + std::to_string (Image.size ()) + ", inside the " +
                  Where + " (" + std::to_string (Length) + " bytes)");
  } else {
    bool Ok = ZeroChecksum (Area, Length) == 0;
    Out << ", checksum " << (Ok ? "OK" : "BAD") << "\n";
    if (!Ok) {
      Walk.Problem (Where + " checksum is wrong");
    }
  }

  size_t Cursor;
  // Language of a board or product area; the chassis area has none (English).
  bool   English = true;
  if (Kind == "Board") {
    Cursor = BOARD_FIRST_FIELD;
    English = Present < BOARD_FIRST_FIELD || IsEnglish (Area[BOARD_LANGUAGE]);
    if (Present >= BOARD_FIRST_FIELD) {
      Out << Label ("language") << static_cast<unsigned>(Area[BOARD_LANGUAGE]) << "\n";
      uint32_t Minutes = Area[BOARD_DATE] | (Area[BOARD_DATE + 1] << 8) | (Area[BOARD_DATE + 2] << 16);
      Out << Label ("manufactured") << MinutesText (Minutes) << "\n";
      Walk.View.BoardMinutes = Minutes;
    }
  } else if (Kind == "Product") {
    Cursor = PRODUCT_FIRST_FIELD;
    English = Present < PRODUCT_FIRST_FIELD || IsEnglish (Area[PRODUCT_LANGUAGE]);
    if (Present >= PRODUCT_FIRST_FIELD) {
      Out << Label ("language") << static_cast<unsigned>(Area[PRODUCT_LANGUAGE]) << "\n";
    }
  } else {
    Cursor = CHASSIS_FIRST_FIELD;
    if (Present >= CHASSIS_FIRST_FIELD) {
      Out << Label ("chassis type") << "0x" << Hex2 (Area[CHASSIS_TYPE]) << " (" << ChassisTypeName (Area[CHASSIS_TYPE])
          << ")\n";
      Walk.View.ChassisType = Area[CHASSIS_TYPE];
    }
  }

  if (Kind == "Board") {
    ShowModuleBoardFields (Walk, Area, Present, Cursor, English);
  }

  size_t Number = 0;
  auto   Names  = FieldNames.begin ();
  for (;;) {
    if (Cursor >= Present) {
      if (Present < Length) {
        Out << "  (the image ends here)\n";
      } else {
        Out << "  (fields end without the end-of-fields marker C1h)\n";
        Walk.Problem (Where + ": fields end without the end-of-fields marker C1h");
      }
      return;
    }
    uint8_t TypeLength = Area[Cursor];
    if (TypeLength == FIELD_END_OF_FIELDS) {
      return;
    }
    Number++;
    std::string FieldName = Names != FieldNames.end () ? std::string (*Names++)
                                                       : "custom " + std::to_string (Number - FieldNames.size ());
    size_t Count = TypeLength & FIELD_LENGTH_MASK;
    if (Cursor + 1 + Count > Present) {
      if (Present < Length && Cursor + 1 + Count <= Length) {
        // The field fits its area; the dump stops short of it.
        Out << Label (FieldName) << "(cut off: the image ends inside this field)\n";
      } else {
        Out << Label (FieldName) << "(" << Count << " bytes run past the end of the area)\n";
        Walk.Problem (Where + ": " + FieldName + " (" + std::to_string (Count) + " bytes) runs past the end of the area");
      }
      return;
    }
    FRU_FIELD Field;
    Field.Area = Lower;
    Field.Name = FieldName;
    DecodeField (static_cast<uint8_t>(TypeLength >> FIELD_TYPE_SHIFT), Area + Cursor + 1, Count, &Field.Type,
                 &Field.Text);
    Out << Label (FieldName);
    if (Field.Type == "binary") {
      Out << "binary " << Field.Text << "\n";
    } else if (Field.Type == "8-bit" && !English && Count > 0) {
      //
      // In an area whose language is not English the 8-bit type means
      // 16-bit Unicode; the module compares the bytes as 8-bit text.
      //
      const uint8_t Language = Area[Kind == "Board" ? BOARD_LANGUAGE : PRODUCT_LANGUAGE];
      Out << "16-bit Unicode by the standard (language " << static_cast<unsigned> (Language) << " is not English): "
          << QuotedText (Utf16ToUtf8 (Area + Cursor + 1, Count)) << "; the module reads the bytes as 8-bit text: "
          << QuotedText (Field.Text) << "\n";
      Walk.Problem (Where + ": " + FieldName + " has the 8-bit type in an area of language " +
                    std::to_string (Language) + ": the standard reads it as 16-bit Unicode, the module as 8-bit text");
    } else {
      Out << (Field.Type == "8-bit" ? "" : Field.Type + " ") << QuotedText (Field.Text) << "\n";
    }
    if (Field.Type == "8-bit") {
      Field.Text = Latin1ToUtf8 (Field.Text);
    }
    Walk.View.Fields.push_back (std::move (Field));
    Cursor += 1 + Count;
  }
}

/**
  Byte where the area at Start ends when its length is not recorded: the
  next area the header names, else the end of the image.
**/
size_t
ImplicitAreaEnd (
  const std::vector<uint8_t>  &Image,
  size_t                      Start
  )
{
  size_t End = Image.size ();
  for (size_t Slot = HDR_INTERNAL_USE; Slot <= HDR_MULTIRECORD; Slot++) {
    size_t Other = Image[Slot] * FRU_UNIT;
    if (Other > Start && Other < End) {
      End = Other;
    }
  }
  return End;
}

/** The internal use area: format version and its bytes up to the next area. **/
void
ShowInternalUse (
  WALK    &Walk,
  size_t  Units
  )
{
  size_t Start = Units * FRU_UNIT;
  Walk.Out << "Internal use area at byte " << Start;
  if (Start >= Walk.Image.size ()) {
    Walk.Out << ": outside the image\n";
    Walk.Problem ("internal use area at byte " + std::to_string (Start) + " lies outside the " +
                  std::to_string (Walk.Image.size ()) + "-byte image");
    return;
  }
  size_t End = ImplicitAreaEnd (Walk.Image, Start);
  Walk.Out << ": format version " << static_cast<unsigned>(Walk.Image[Start]) << ", " << End - Start - 1
           << " data bytes up to byte " << End << "\n";
  Walk.Dump (Start + 1, End - Start - 1);
}

constexpr size_t  MULTIRECORD_HEADER_SIZE   = 5;
constexpr size_t  MR_TYPE                   = 0;
constexpr size_t  MR_FORMAT                 = 1;
constexpr size_t  MR_LENGTH                 = 2;
constexpr size_t  MR_RECORD_CHECKSUM        = 3;
constexpr uint8_t MR_END_OF_LIST            = 0x80;
constexpr uint8_t MR_FORMAT_MASK            = 0x0F;
constexpr uint8_t MR_FORMAT_VERSION         = 0x02;
constexpr uint8_t MR_OEM_FIRST              = 0xC0;

std::string
RecordTypeName (
  uint8_t  Type
  )
{
  static const char *const NAMES[] = {
    "power supply information", "DC output", "DC load", "management access", "base compatibility",
    "extended compatibility",
  };
  if (Type < sizeof NAMES / sizeof NAMES[0]) {
    return NAMES[Type];
  }
  return Type >= MR_OEM_FIRST ? "OEM" : "reserved";
}

/**
  The multirecord area: records of a 5-byte header (type, end-of-list and
  format, length, record checksum, header checksum) and their data, until
  the end-of-list record or the end of the image.
**/
void
ShowMultirecord (
  WALK    &Walk,
  size_t  Units
  )
{
  const std::vector<uint8_t> &Image  = Walk.Image;
  size_t                     Cursor = Units * FRU_UNIT;
  Walk.Out << "Multirecord area at byte " << Cursor << "\n";
  for (size_t Number = 0;; Number++) {
    if (Cursor + MULTIRECORD_HEADER_SIZE > Image.size ()) {
      Walk.Out << "  (the image ends before an end-of-list record)\n";
      Walk.Problem ("the image is truncated: it ends at byte " + std::to_string (Image.size ()) +
                    ", inside the multirecord area before its end-of-list record");
      return;
    }
    const uint8_t *Header   = Image.data () + Cursor;
    bool           HeaderOk = ZeroChecksum (Header, MULTIRECORD_HEADER_SIZE) == 0;
    size_t         Length   = Header[MR_LENGTH];
    bool           Last     = (Header[MR_FORMAT] & MR_END_OF_LIST) != 0;
    unsigned       Format   = Header[MR_FORMAT] & MR_FORMAT_MASK;
    std::string    Where    = "multirecord record " + std::to_string (Number) + " at byte " + std::to_string (Cursor);
    Walk.Out << "  record " << Number << " at byte " << Cursor << ": type 0x" << Hex2 (Header[MR_TYPE]) << " ("
             << RecordTypeName (Header[MR_TYPE]) << "), format " << Format << ", " << Length << " data bytes"
             << (Last ? ", end of list" : "") << ", header checksum " << (HeaderOk ? "OK" : "BAD");
    if (!HeaderOk) {
      Walk.Out << "\n  (a record header with a bad checksum gives no trustworthy length; the walk stops)\n";
      Walk.Problem (Where + ": header checksum is wrong");
      return;
    }
    if (Format != MR_FORMAT_VERSION) {
      Walk.Problem (Where + " has format " + std::to_string (Format) + " (expected 2)");
    }
    size_t Data = Cursor + MULTIRECORD_HEADER_SIZE;
    if (Data + Length > Image.size ()) {
      Walk.Out << ", data runs past the end of the image: the image is truncated\n";
      Walk.Problem ("the image is truncated: it ends at byte " + std::to_string (Image.size ()) + ", inside the data of " +
                    Where);
      return;
    }
    uint8_t Sum = Header[MR_RECORD_CHECKSUM];
    for (size_t Index = 0; Index < Length; Index++) {
      Sum = static_cast<uint8_t>(Sum + Image[Data + Index]);
    }
    Walk.Out << ", record checksum " << (Sum == 0 ? "OK" : "BAD") << "\n";
    if (Sum != 0) {
      Walk.Problem (Where + ": record checksum is wrong");
    }
    Walk.Dump (Data, Length);
    Cursor = Data + Length;
    if (Last) {
      return;
    }
  }
}

/**
  The fields of one area, checked: fixed bytes present, inside the image,
  zero checksum, 8-bit ASCII fields closed by C1h.
**/
bool
DecodeArea (
  const std::vector<uint8_t>  &Image,
  const char                  *Name,
  size_t                      Units,
  size_t                      FirstField,
  std::vector<std::string>    *Fields,
  const uint8_t               **Area,
  std::string                 *Error,
  size_t                      LanguageOffset = 0
  )
{
  std::string Where = std::string (Name) + " info area";
  size_t      Start = Units * FRU_UNIT;
  if (Start + AREA_LENGTH >= Image.size ()) {
    return Fail (Error, Where + " at byte " + std::to_string (Start) + " lies outside the image");
  }
  size_t Length = Image[Start + AREA_LENGTH] * FRU_UNIT;
  if (Length < FirstField + 2 || Start + Length > Image.size ()) {
    return Fail (Error, Where + " of " + std::to_string (Length) + " bytes does not fit the image");
  }
  const uint8_t *Bytes = Image.data () + Start;
  if (ZeroChecksum (Bytes, Length) != 0) {
    return Fail (Error, Where + " checksum is wrong");
  }
  if (Bytes[AREA_VERSION] != FRU_FORMAT_VERSION) {
    return Fail (Error, Where + " has format version " + std::to_string (Bytes[AREA_VERSION]));
  }
  size_t End    = Length - 1;   // the checksum byte is no field
  size_t Cursor = FirstField;
  for (;;) {
    if (Cursor >= End) {
      return Fail (Error, Where + " fields end without C1h");
    }
    uint8_t TypeLength = Bytes[Cursor];
    if (TypeLength == FIELD_END_OF_FIELDS) {
      break;
    }
    size_t Count = TypeLength & FIELD_LENGTH_MASK;
    if ((TypeLength >> FIELD_TYPE_SHIFT) != FIELD_TYPE_ASCII8) {
      return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " is not 8-bit ASCII");
    }
    if (Cursor + 1 + Count > End) {
      return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " runs past the area");
    }
    if (Count > 0 && LanguageOffset != 0 && !IsEnglish (Bytes[LanguageOffset])) {
      // 16-bit Unicode by the standard: BuildFruImage writes 8-bit text only.
      return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " is 16-bit Unicode (language " +
                   std::to_string (Bytes[LanguageOffset]) + " is not English), which a description does not hold");
    }
    for (size_t Index = 0; Index < Count; Index++) {
      if (Bytes[Cursor + 1 + Index] < FIELD_FIRST_PRINTABLE) {
        // BuildFruImage refuses such text, so no description can hold it.
        return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " contains a control character");
      }
    }
    Fields->push_back (Latin1ToUtf8 (std::string (reinterpret_cast<const char *>(Bytes + Cursor + 1), Count)));
    Cursor += 1 + Count;
  }
  *Area = Bytes;
  return true;
}

/** Field Index of Fields, or "" when the area has fewer. **/
std::string
Take (
  const std::vector<std::string>  &Fields,
  size_t                          Index
  )
{
  return Index < Fields.size () ? Fields[Index] : std::string ();
}

std::vector<std::string>
Rest (
  const std::vector<std::string>  &Fields,
  size_t                          From
  )
{
  return From < Fields.size () ? std::vector<std::string>(Fields.begin () + static_cast<std::ptrdiff_t>(From), Fields.end ())
                               : std::vector<std::string>();
}

} // namespace

bool
DecodeFruImage (
  const std::vector<uint8_t>  &Image,
  FRU_DESCRIPTION             *Out,
  std::string                 *Error
  )
{
  if (Image.size () < FRU_HEADER_SIZE) {
    return Fail (Error, "image of " + std::to_string (Image.size ()) + " bytes has no common header");
  }
  if (ZeroChecksum (Image.data (), FRU_HEADER_SIZE) != 0) {
    return Fail (Error, "common header checksum is wrong");
  }
  if (Image[HDR_VERSION] != FRU_FORMAT_VERSION) {
    return Fail (Error, "common header has format version " + std::to_string (Image[HDR_VERSION]));
  }
  if (Image[HDR_INTERNAL_USE] != 0 || Image[HDR_MULTIRECORD] != 0) {
    return Fail (Error, "internal use and multirecord areas cannot be described");
  }

  FRU_DESCRIPTION          Description;
  std::vector<std::string> Fields;
  const uint8_t            *Area = nullptr;
  if (Image[HDR_CHASSIS] != 0) {
    if (!DecodeArea (Image, "chassis", Image[HDR_CHASSIS], CHASSIS_FIRST_FIELD, &Fields, &Area, Error)) {
      return false;
    }
    CHASSIS_AREA Chassis;
    Chassis.Type         = Area[CHASSIS_TYPE];
    Chassis.PartNumber   = Take (Fields, 0);
    Chassis.SerialNumber = Take (Fields, 1);
    Chassis.Custom       = Rest (Fields, 2);
    Description.Chassis  = Chassis;
  }
  if (Image[HDR_BOARD] != 0) {
    Fields.clear ();
    if (!DecodeArea (Image, "board", Image[HDR_BOARD], BOARD_FIRST_FIELD, &Fields, &Area, Error, BOARD_LANGUAGE)) {
      return false;
    }
    BOARD_AREA Board;
    Board.Language            = Area[BOARD_LANGUAGE];
    Board.ManufacturedMinutes = Area[BOARD_DATE] | (Area[BOARD_DATE + 1] << 8) | (Area[BOARD_DATE + 2] << 16);
    Board.Manufacturer        = Take (Fields, 0);
    Board.ProductName         = Take (Fields, 1);
    Board.SerialNumber        = Take (Fields, 2);
    Board.PartNumber          = Take (Fields, 3);
    Board.FruFileId           = Take (Fields, 4);
    Board.Custom              = Rest (Fields, 5);
    Description.Board         = Board;
  }
  if (Image[HDR_PRODUCT] != 0) {
    Fields.clear ();
    if (!DecodeArea (Image, "product", Image[HDR_PRODUCT], PRODUCT_FIRST_FIELD, &Fields, &Area, Error,
                     PRODUCT_LANGUAGE)) {
      return false;
    }
    PRODUCT_AREA Product;
    Product.Language     = Area[PRODUCT_LANGUAGE];
    Product.Manufacturer = Take (Fields, 0);
    Product.ProductName  = Take (Fields, 1);
    Product.PartNumber   = Take (Fields, 2);
    Product.Version      = Take (Fields, 3);
    Product.SerialNumber = Take (Fields, 4);
    Product.AssetTag     = Take (Fields, 5);
    Product.FruFileId    = Take (Fields, 6);
    Product.Custom       = Rest (Fields, 7);
    Description.Product  = Product;
  }
  *Out = std::move (Description);
  return true;
}

bool
FruMinutesFromDate (
  int       Year,
  int       Month,
  int       Day,
  int       Hour,
  int       Minute,
  uint32_t  *Minutes
  )
{
  if (Month < 1 || Month > 12 || Day < 1 || Day > 31 || Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59) {
    return false;
  }
  int64_t Days  = DaysFromCivil (Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) -
                  DaysFromCivil (FRU_EPOCH_YEAR, 1, 1);
  int64_t Total = Days * MINUTES_PER_DAY + Hour * 60 + Minute;
  if (Total < 0 || Total > FRU_MINUTES_MAX) {
    return false;
  }
  *Minutes = static_cast<uint32_t>(Total);
  return true;
}

namespace {

/** [board], [product] and [chassis] of Top; every other key is refused. **/
bool
ParseTable (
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
  if (!Top.CheckUnknown ()) {
    return false;
  }
  *Out = std::move (Description);
  return true;
}

} // namespace

bool
ParseFruTable (
  const toml::table         &Table,
  FRU_DESCRIPTION           *Out,
  std::string               *Error,
  std::vector<std::string>  *Notices,
  toml::source_region       *Where
  )
{
  std::string Message;
  TOML_TABLE  Top (Table, "", &Message, Where);
  if (!ParseTable (Top, Out, Notices)) {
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

bool
BuildFruImage (
  const FRU_DESCRIPTION  &Description,
  std::vector<uint8_t>   *Image,
  std::string            *Error
  )
{
  std::vector<uint8_t> Chassis;
  std::vector<uint8_t> Board;
  std::vector<uint8_t> Product;
  if (Description.Chassis.has_value () && !BuildChassis (*Description.Chassis, &Chassis, Error)) {
    return false;
  }
  if (Description.Board.has_value () && !BuildBoard (*Description.Board, &Board, Error)) {
    return false;
  }
  if (Description.Product.has_value () && !BuildProduct (*Description.Product, &Product, Error)) {
    return false;
  }

  std::vector<uint8_t> Bytes (FRU_HEADER_SIZE, 0);
  Bytes[HDR_VERSION] = FRU_FORMAT_VERSION;
  // Areas follow the header in the order chassis, board, product.
  struct { const std::vector<uint8_t> *Area; size_t Slot; } Order[] = {
    { &Chassis, HDR_CHASSIS },
    { &Board,   HDR_BOARD   },
    { &Product, HDR_PRODUCT },
  };
  for (const auto &Entry : Order) {
    if (Entry.Area->empty ()) {
      continue;
    }
    size_t Units = Bytes.size () / FRU_UNIT;
    if (Units > FRU_UNITS_MAX) {
      return Fail (Error, "areas reach beyond the offsets a common header can express");
    }
    Bytes[Entry.Slot] = static_cast<uint8_t>(Units);
    Bytes.insert (Bytes.end (), Entry.Area->begin (), Entry.Area->end ());
  }
  Bytes[HDR_CHECKSUM] = ZeroChecksum (Bytes.data (), HDR_CHECKSUM);
  if (Bytes.size () > FRU_EEPROM_BYTES) {
    return Fail (Error, "image of " + std::to_string (Bytes.size ()) + " bytes does not fit the " +
                 std::to_string (FRU_EEPROM_BYTES) + "-byte board EEPROM");
  }
  *Image = std::move (Bytes);
  return true;
}

FRU_IMAGE_VIEW
ViewFruImage (
  const std::vector<uint8_t>  &Image
  )
{
  WALK Walk{ Image, {}, {} };
  std::ostringstream &Out = Walk.Out;
  Out << "FRU image: " << Image.size () << " bytes\n";
  if (!Image.empty () && std::all_of (Image.begin (), Image.end (), [](uint8_t Byte) { return Byte == 0xFF; })) {
    Out << "Blank (erased) EEPROM: every byte reads FFh\n";
    Walk.View.Blank = true;
    Walk.Problem ("blank (erased) EEPROM: all " + std::to_string (Image.size ()) + " bytes read FFh");
  } else if (Image.size () < FRU_HEADER_SIZE) {
    Out << "Common header: missing (the image is shorter than 8 bytes)\n";
    Walk.Problem (Image.empty () ? std::string ("the image is empty")
                                 : "the image is truncated: " + std::to_string (Image.size ()) +
                                   " bytes, shorter than the 8-byte common header");
  } else {
    bool HeaderOk = ZeroChecksum (Image.data (), FRU_HEADER_SIZE) == 0;
    Out << "Common header: format version " << static_cast<unsigned>(Image[HDR_VERSION]) << ", checksum "
        << (HeaderOk ? "OK" : "BAD") << "\n";
    if (!HeaderOk) {
      Walk.Problem ("common header checksum is wrong");
    }
    if (Image[HDR_VERSION] != FRU_FORMAT_VERSION) {
      Walk.Problem ("common header has format version " + std::to_string (Image[HDR_VERSION]) + " (expected 1)");
    }
    struct { const char *Name; size_t Slot; } Slots[] = {
      { "internal use area", HDR_INTERNAL_USE },
      { "chassis info area", HDR_CHASSIS      },
      { "board info area",   HDR_BOARD        },
      { "product info area", HDR_PRODUCT      },
      { "multirecord area",  HDR_MULTIRECORD  },
    };
    for (const auto &Slot : Slots) {
      unsigned Units = Image[Slot.Slot];
      Out << Label (Slot.Name);
      if (Units == 0) {
        Out << "none\n";
      } else {
        Out << "offset " << Units << " (byte " << Units * FRU_UNIT << ")\n";
      }
    }
    if (Image[HDR_INTERNAL_USE] != 0) {
      ShowInternalUse (Walk, Image[HDR_INTERNAL_USE]);
    }
    if (Image[HDR_CHASSIS] != 0) {
      ShowArea (Walk, "Chassis", Image[HDR_CHASSIS], { "part number", "serial number" });
    }
    if (Image[HDR_BOARD] != 0) {
      ShowArea (Walk, "Board", Image[HDR_BOARD],
                { "manufacturer", "product name", "serial number", "part number", "FRU file id" });
    }
    if (Image[HDR_PRODUCT] != 0) {
      ShowArea (Walk, "Product", Image[HDR_PRODUCT],
                { "manufacturer", "product name", "part number", "version", "serial number", "asset tag",
                  "FRU file id" });
    }
    if (Image[HDR_MULTIRECORD] != 0) {
      ShowMultirecord (Walk, Image[HDR_MULTIRECORD]);
    }
  }
  Out << "Verdict: " << FruVerdict (Walk.View) << "\n";
  for (const std::string &Problem : Walk.View.Problems) {
    Out << "  - " << Problem << "\n";
  }
  Walk.View.Text = Out.str ();
  return std::move (Walk.View);
}

std::string
FruVerdict (
  const FRU_IMAGE_VIEW  &View
  )
{
  if (View.Blank) {
    return "blank (erased) EEPROM";
  }
  if (View.Problems.empty ()) {
    return "sound";
  }
  return "damaged (" + std::to_string (View.Problems.size ()) + (View.Problems.size () == 1 ? " problem)" : " problems)");
}

std::string
ShowFruImage (
  const std::vector<uint8_t>  &Image
  )
{
  return ViewFruImage (Image).Text;
}

std::string
ChassisTypeName (
  uint8_t  Type
  )
{
  static const char *const NAMES[] = {
    "Unspecified", "Other", "Unknown", "Desktop", "Low Profile Desktop", "Pizza Box", "Mini Tower", "Tower",
    "Portable", "LapTop", "Notebook", "Hand Held", "Docking Station", "All in One", "Sub Notebook", "Space-saving",
    "Lunch Box", "Main Server Chassis", "Expansion Chassis", "SubChassis", "Bus Expansion Chassis",
    "Peripheral Chassis", "RAID Chassis", "Rack Mount Chassis", "Sealed-case PC", "Multi-system Chassis",
    "Compact PCI", "Advanced TCA", "Blade", "Blade Enclosure", "Tablet", "Convertible", "Detachable", "IoT Gateway",
    "Embedded PC", "Mini PC", "Stick PC",
  };
  if (Type < sizeof NAMES / sizeof NAMES[0]) {
    return NAMES[Type];
  }
  return "Unknown (0x" + Hex2 (Type) + ")";
}

std::string
FruDateText (
  uint32_t  Minutes
  )
{
  return DateText (Minutes);
}

std::string
IpmitoolFruText (
  const FRU_IMAGE_VIEW  &View
  )
{
  struct LABEL { const char *Area; const char *Field; const char *Label; };
  static constexpr LABEL LABELS[] = {
    { "chassis", "part number",   "Chassis Part Number"  },
    { "chassis", "serial number", "Chassis Serial"       },
    { "board",   "manufacturer",  "Board Mfg"            },
    { "board",   "product name",  "Board Product"        },
    { "board",   "serial number", "Board Serial"         },
    { "board",   "part number",   "Board Part Number"    },
    { "board",   "FRU file id",   "Board FRU ID"         },
    { "product", "manufacturer",  "Product Manufacturer" },
    { "product", "product name",  "Product Name"         },
    { "product", "part number",   "Product Part Number"  },
    { "product", "version",       "Product Version"      },
    { "product", "serial number", "Product Serial"       },
    { "product", "asset tag",     "Product Asset Tag"    },
    { "product", "FRU file id",   "Product FRU ID"       },
  };
  std::ostringstream Out;
  auto Line = [&Out](const std::string &Label, const std::string &Value) {
    std::string Text = " " + Label;
    while (Text.size () < 23) {
      Text += ' ';
    }
    Out << Text << ": " << Value << "\n";
  };
  // Texts are printed as they are, with control characters escaped so that a
  // field cannot move the cursor or end a line.
  auto Clean = [](const std::string &Text) {
    std::string Safe;
    for (unsigned char Character : Text) {
      if (Character < FIELD_FIRST_PRINTABLE || Character == 0x7F) {
        Safe += "\\x" + Hex2 (Character);
      } else {
        Safe += static_cast<char>(Character);
      }
    }
    return Safe;
  };
  for (const char *Area : { "chassis", "board", "product" }) {
    if (std::string (Area) == "chassis" && View.ChassisType.has_value ()) {
      Line ("Chassis Type", ChassisTypeName (*View.ChassisType));
    }
    if (std::string (Area) == "board" && View.BoardMinutes.value_or (0) != 0) {
      Line ("Board Mfg Date", IpmitoolDate (*View.BoardMinutes));
    }
    for (const FRU_FIELD &Field : View.Fields) {
      if (Field.Area != Area || Field.Text.empty ()) {
        continue;
      }
      std::string Label = Field.Area == "chassis" ? "Chassis Extra" : Field.Area == "board" ? "Board Extra"
                                                                                            : "Product Extra";
      for (const LABEL &Row : LABELS) {
        if (Field.Area == Row.Area && Field.Name == Row.Field) {
          Label = Row.Label;
        }
      }
      Line (Label, Clean (Field.Text));
    }
  }
  return Out.str ();
}

} // namespace fru
