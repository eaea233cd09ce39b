/** @file
  FRU image tool: description parsing, image building and the text view.
**/
#include "FruImage.h"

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
// The header is exactly one unit long, so the first area behind it gets offset 1.
constexpr size_t  FRU_HEADER_SIZE        = 8;
constexpr size_t  FRU_UNIT               = 8;          // offsets and lengths count 8-byte units
// Offsets and area lengths are stored in one byte each, so neither can exceed 255 units, or 2040
// bytes.
constexpr size_t  FRU_UNITS_MAX          = 0xFF;
// Byte positions in the common header. A zero in an area's slot means there is no such area; this
// is unambiguous because offset 0 is the header itself.
constexpr size_t  HDR_VERSION            = 0;
constexpr size_t  HDR_INTERNAL_USE       = 1;
constexpr size_t  HDR_CHASSIS            = 2;
constexpr size_t  HDR_BOARD              = 3;
constexpr size_t  HDR_PRODUCT            = 4;
constexpr size_t  HDR_MULTIRECORD        = 5;
constexpr size_t  HDR_CHECKSUM           = 7;
// Version and length open each info area, so they can be read before the kind of area matters. The
// positions below count from the start of the area, not of the image.
constexpr size_t  AREA_VERSION           = 0;
constexpr size_t  AREA_LENGTH            = 1;
constexpr size_t  BOARD_LANGUAGE         = 2;
constexpr size_t  BOARD_DATE             = 3;          // 3 bytes, least significant first
// Version, length, language and 3 date bytes come first: 2 + 1 + 3 = 6. Product and chassis areas
// have a single byte of their own, so their fields start at 3.
constexpr size_t  BOARD_FIRST_FIELD      = 6;
constexpr size_t  PRODUCT_LANGUAGE       = 2;
constexpr size_t  PRODUCT_FIRST_FIELD    = 3;
constexpr size_t  CHASSIS_TYPE           = 2;
constexpr size_t  CHASSIS_FIRST_FIELD    = 3;

//
// Type/length byte.
//
constexpr unsigned FIELD_TYPE_SHIFT      = 6;
// The type sits in the top two bits of the byte and the length in the low six, so these four
// values cover all types and a field holds at most 63 bytes.
constexpr uint8_t  FIELD_TYPE_BINARY     = 0;
constexpr uint8_t  FIELD_TYPE_BCD_PLUS   = 1;
constexpr uint8_t  FIELD_TYPE_ASCII6     = 2;
constexpr uint8_t  FIELD_TYPE_ASCII8     = 3;
constexpr uint8_t  FIELD_LENGTH_MASK     = 0x3F;
// Equal to type 3 with length 1: (3 << 6) | 1 = C1h. A one-character 8-bit ASCII field therefore
// cannot be stored, and readers must test for this value before splitting the byte.
constexpr uint8_t  FIELD_END_OF_FIELDS   = 0xC1;
// Bytes below this are control characters, refused in fields by both the builder and the decoder.
// It is also the offset added to 6-bit characters.
constexpr uint8_t  FIELD_FIRST_PRINTABLE = 0x20;

// Stored manufacturing times count minutes from the start of this year.
constexpr int      FRU_EPOCH_YEAR        = 1996;
constexpr int64_t  MINUTES_PER_DAY       = 24 * 60;

// Stores the message if the caller wants one and returns false in either case, so that a check can
// report and leave in one return statement. Text is moved from, so it is taken by value.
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
  // The year is taken to start in March, so that a leap day falls at its end and needs no special
  // case. January and February belong to the year before: 1996-01-01 is handled as month 10 of
  // 1995.
  Year -= Month <= 2 ? 1 : 0;
  // An era is 400 years, or 146097 days, after which the calendar repeats. The adjustment by 399
  // makes the division round down for negative years too, which keeps Yoe in 0..399.
  const int64_t  Era = (Year >= 0 ? Year : Year - 399) / 400;
  const unsigned Yoe = static_cast<unsigned>(Year - Era * 400);
  // (153 * m + 2) / 5 is the number of days before month m counted from March. For 1996-01-01, m =
  // 10 gives 1532 / 5 = 306.
  const unsigned Doy = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1996-01-01: 4 * 146097 + 144576 -
  // 719468 = 9496.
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
  // The inverse of DaysFromCivil: shift to a count from 0000-03-01, then split off era, year and
  // day of year. Day 9496 becomes 728964, which is era 4 and day 144576 within it.
  Days += 719468;
  const int64_t  Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const unsigned Doe = static_cast<unsigned>(Days - Era * 146097);
  // The corrections take out the leap days before dividing by 365, so the last day of a leap year
  // does not spill into the next. Day 144576 gives 144480 / 365 = 395.
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  // Month counted from March, 0 to 11; values of 10 and above are January and February of the
  // following calendar year. Month has to be stored before Year, because the year correction reads
  // it back.
  const unsigned Mp  = (5 * Doy + 2) / 153;
  *Day   = Doy - (153 * Mp + 2) / 5 + 1;
  *Month = Mp < 10 ? Mp + 3 : Mp - 9;
  *Year  = static_cast<int64_t>(Yoe) + Era * 400 + (*Month <= 2 ? 1 : 0);
}

// Returns the byte that brings the sum of the range to 0 modulo 256. It serves both directions:
// over data without its checksum it gives the byte to store, and over data including it the result
// is 0 when intact. A sum of 02h yields FEh, and 02h + FEh = 100h.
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
  // Whole days go through the calendar and the remainder becomes the time of day. 1500 minutes are
  // 1 day and 60 minutes, so the text is 1996-01-02 01:00.
  CivilFromDays (DaysFromCivil (FRU_EPOCH_YEAR, 1, 1) + Minutes / MINUTES_PER_DAY, &Year, &Month, &Day);
  unsigned Of = static_cast<unsigned>(Minutes % MINUTES_PER_DAY);
  char     Text[32];
  std::snprintf (Text, sizeof Text, "%04lld-%02u-%02u %02u:%02u", static_cast<long long>(Year), Month, Day, Of / 60,
                 Of % 60);
  return Text;
}

// ------------------------------------------------------------------ parsing

/** Reads the keys of one sub-table and refuses the ones it does not know. **/
class TABLE_READER {
public:
  // Table is kept by reference and must outlive the reader. Path is the prefix in messages, as in
  // 'board.language'.
  TABLE_READER (const toml::table &Table, std::string Path, std::string *Error)
    : mTable (Table), mPath (std::move (Path)), mError (Error) {}

  // Looks for misspelt keys, which the getters below would silently treat as absent. The parse
  // functions call it first, so an unknown key is reported before a bad value.
  bool
  KnownKeys (
    std::initializer_list<const char *>  Keys
    )
  {
    for (const auto &[Key, Node] : mTable) {
      bool Known = false;
      for (const char *Allowed : Keys) {
        if (Key.str () == Allowed) {
          Known = true;
          break;
        }
      }
      if (!Known) {
        return Fail (mError, "unknown key '" + Name (std::string (Key.str ())) + "'");
      }
    }
    return true;
  }

  // An absent key is not an error: Out keeps the value it had, so the defaults of the area
  // structure stand. The other getters follow the same rule.
  bool
  Text (
    const char   *Key,
    std::string  *Out
    )
  {
    const toml::node *Node = mTable.get (Key);
    if (Node == nullptr) {
      return true;
    }
    if (!Node->is_string ()) {
      return Fail (mError, "'" + Name (Key) + "' must be a string");
    }
    *Out = Node->as_string ()->get ();
    return true;
  }

  // Appends to Out without clearing it, keeping the order of the array. An empty array is accepted
  // and adds nothing; one element that is not a string fails the whole list.
  bool
  TextList (
    const char                *Key,
    std::vector<std::string>  *Out
    )
  {
    const toml::node *Node = mTable.get (Key);
    if (Node == nullptr) {
      return true;
    }
    const toml::array *Array = Node->as_array ();
    if (Array == nullptr) {
      return Fail (mError, "'" + Name (Key) + "' must be an array of strings");
    }
    for (const auto &Element : *Array) {
      if (!Element.is_string ()) {
        return Fail (mError, "'" + Name (Key) + "' must be an array of strings");
      }
      Out->push_back (Element.as_string ()->get ());
    }
    return true;
  }

  // Out is written only when the key exists and passes the type and range checks; both limits are
  // inclusive. Present tells an absent key from one whose value equals the default, and it is set
  // before the type check.
  bool
  Integer (
    const char  *Key,
    int64_t     Minimum,
    int64_t     Maximum,
    int64_t     *Out,
    bool        *Present = nullptr
    )
  {
    const toml::node *Node = mTable.get (Key);
    if (Present != nullptr) {
      *Present = Node != nullptr;
    }
    if (Node == nullptr) {
      return true;
    }
    if (!Node->is_integer ()) {
      return Fail (mError, "'" + Name (Key) + "' must be an integer");
    }
    int64_t Value = Node->as_integer ()->get ();
    if (Value < Minimum || Value > Maximum) {
      return Fail (mError, "'" + Name (Key) + "' = " + std::to_string (Value) + " is out of range " +
                   std::to_string (Minimum) + ".." + std::to_string (Maximum));
    }
    *Out = Value;
    return true;
  }

  bool
  Byte (
    const char  *Key,
    uint8_t     *Out
    )
  {
    // Starts from the current value, so an absent key writes back what was there. The range check
    // in Integer makes the narrowing cast lossless.
    int64_t Value = *Out;
    if (!Integer (Key, 0, 0xFF, &Value)) {
      return false;
    }
    *Out = static_cast<uint8_t>(Value);
    return true;
  }

  /** "manufactured" (a TOML date or date-time) or "manufactured_minutes". **/
  bool
  Manufactured (
    uint32_t  *Minutes
    )
  {
    // HaveMinutes, not Value, decides whether the key was given, because 0 is a permitted number
    // of minutes.
    bool    HaveMinutes = false;
    int64_t Value       = 0;
    if (!Integer ("manufactured_minutes", 0, FRU_MINUTES_MAX, &Value, &HaveMinutes)) {
      return false;
    }
    const toml::node *Node = mTable.get ("manufactured");
    if (Node != nullptr && HaveMinutes) {
      return Fail (mError, "'" + Name ("manufactured") + "' and '" + Name ("manufactured_minutes") +
                   "' are alternatives; give one");
    }
    if (HaveMinutes) {
      *Minutes = static_cast<uint32_t>(Value);
      return true;
    }
    if (Node == nullptr) {
      return true;
    }
    toml::date Date;
    // Zeroed so that a plain date means 00:00 of that day.
    toml::time Time{};
    if (const auto *DateTime = Node->as_date_time ()) {
      Date = DateTime->get ().date;
      Time = DateTime->get ().time;
    } else if (const auto *DateOnly = Node->as_date ()) {
      Date = DateOnly->get ();
    } else {
      return Fail (mError, "'" + Name ("manufactured") + "' must be a TOML date or date-time (2021-03-15T08:00:00)");
    }
    // Seconds are not passed on, as the stored unit is a minute. 2021-03-15T08:00:00 becomes
    // 13255680: 9205 days of 1440 minutes plus 480.
    if (!FruMinutesFromDate (Date.year, Date.month, Date.day, Time.hour, Time.minute, Minutes)) {
      return Fail (mError, "'" + Name ("manufactured") + "' lies outside " + DateText (0) + " .. " +
                   DateText (FRU_MINUTES_MAX) + ", the range of 3 bytes of minutes");
    }
    return true;
  }

private:
  // Full key for messages, for instance 'product.version'.
  std::string Name (const std::string &Key) const { return mPath + "." + Key; }

  const toml::table  &mTable;
  std::string        mPath;
  std::string        *mError;
};

// The chain stops at the first failing step, so Error describes one problem and Area may be partly
// filled. ParseFruTable fills a local description, so a partial area does not reach its caller.
// ParseProduct and ParseChassis work the same way.
bool
ParseBoard (
  const toml::table  &Table,
  BOARD_AREA         *Area,
  std::string        *Error
  )
{
  TABLE_READER Reader (Table, "board", Error);
  return Reader.KnownKeys ({ "language", "manufactured", "manufactured_minutes", "manufacturer", "product_name",
                             "serial_number", "part_number", "fru_file_id", "custom" }) &&
         Reader.Byte ("language", &Area->Language) &&
         Reader.Manufactured (&Area->ManufacturedMinutes) &&
         Reader.Text ("manufacturer", &Area->Manufacturer) &&
         Reader.Text ("product_name", &Area->ProductName) &&
         Reader.Text ("serial_number", &Area->SerialNumber) &&
         Reader.Text ("part_number", &Area->PartNumber) &&
         Reader.Text ("fru_file_id", &Area->FruFileId) &&
         Reader.TextList ("custom", &Area->Custom);
}

bool
ParseProduct (
  const toml::table  &Table,
  PRODUCT_AREA       *Area,
  std::string        *Error
  )
{
  TABLE_READER Reader (Table, "product", Error);
  // A key has to appear both in this list and in a getter call below. With only the first it would
  // be accepted and ignored; with only the second it would be refused as unknown.
  return Reader.KnownKeys ({ "language", "manufacturer", "product_name", "part_number", "version", "serial_number",
                             "asset_tag", "fru_file_id", "custom" }) &&
         Reader.Byte ("language", &Area->Language) &&
         Reader.Text ("manufacturer", &Area->Manufacturer) &&
         Reader.Text ("product_name", &Area->ProductName) &&
         Reader.Text ("part_number", &Area->PartNumber) &&
         Reader.Text ("version", &Area->Version) &&
         Reader.Text ("serial_number", &Area->SerialNumber) &&
         Reader.Text ("asset_tag", &Area->AssetTag) &&
         Reader.Text ("fru_file_id", &Area->FruFileId) &&
         Reader.TextList ("custom", &Area->Custom);
}

bool
ParseChassis (
  const toml::table  &Table,
  CHASSIS_AREA       *Area,
  std::string        *Error
  )
{
  TABLE_READER Reader (Table, "chassis", Error);
  return Reader.KnownKeys ({ "type", "part_number", "serial_number", "custom" }) &&
         Reader.Byte ("type", &Area->Type) &&
         Reader.Text ("part_number", &Area->PartNumber) &&
         Reader.Text ("serial_number", &Area->SerialNumber) &&
         Reader.TextList ("custom", &Area->Custom);
}

// ----------------------------------------------------------------- building

class AREA_BUILDER {
public:
  AREA_BUILDER (std::string Name, std::string *Error) : mName (std::move (Name)), mError (Error)
  {
    mBytes.push_back (FRU_FORMAT_VERSION);
    mBytes.push_back (0);   // length, once known
  }

  // Appends a raw byte of the fixed part, with no type/length byte and no check.
  void Byte (uint8_t Value) { mBytes.push_back (Value); }

  /** One 8-bit ASCII field. **/
  bool
  Field (
    const std::string  &FieldName,
    const std::string  &Text
    )
  {
    std::string Where = mName + " " + FieldName;
    // The limit counts bytes, since that is what the length bits hold. A character that takes two
    // bytes in UTF-8 counts twice.
    if (Text.size () > FRU_FIELD_MAX_LENGTH) {
      return Fail (mError, Where + " is " + std::to_string (Text.size ()) + " characters long; a field holds at most " +
                   std::to_string (FRU_FIELD_MAX_LENGTH));
    }
    if (Text.size () == 1) {
      // Type 11b with length 1 is the end-of-fields marker C1h.
      return Fail (mError, Where + " has one character; 8-bit ASCII fields need 0 or at least 2 (C1h ends the fields)");
    }
    // Unsigned, so bytes from 80h up are not mistaken for negative values below the limit; they
    // are let through.
    for (unsigned char Character : Text) {
      if (Character < FIELD_FIRST_PRINTABLE) {
        return Fail (mError, Where + " contains a control character");
      }
    }
    // A three-character text gets C3h in front. An empty text still writes C0h, which keeps the
    // later fields at their positions.
    mBytes.push_back (static_cast<uint8_t>((FIELD_TYPE_ASCII8 << FIELD_TYPE_SHIFT) | Text.size ()));
    mBytes.insert (mBytes.end (), Text.begin (), Text.end ());
    return true;
  }

  bool
  Custom (
    const std::vector<std::string>  &Texts
    )
  {
    // Numbered from 1 in messages. Each text passes the checks of Field, so a one-character custom
    // field is refused too.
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
    // The + 1 leaves room for the checksum, which must be the last byte of the last unit. With 12
    // bytes so far, three zeros bring it to 15 and the checksum completes 16.
    while ((mBytes.size () + 1) % FRU_UNIT != 0) {
      mBytes.push_back (0);
    }
    size_t Units = (mBytes.size () + 1) / FRU_UNIT;
    // Checked before the cast below, which would otherwise cut 256 units down to 0.
    if (Units > FRU_UNITS_MAX) {
      return Fail (mError, mName + " info area would be " + std::to_string (Units * FRU_UNIT) + " bytes; at most " +
                   std::to_string (FRU_UNITS_MAX * FRU_UNIT) + " fit its length byte");
    }
    // The length has to be in place before the checksum is computed, because the sum covers it.
    mBytes[AREA_LENGTH] = static_cast<uint8_t>(Units);
    mBytes.push_back (ZeroChecksum (mBytes.data (), mBytes.size ()));
    *Area = std::move (mBytes);
    return true;
  }

private:
  std::string           mName;
  std::string           *mError;
  std::vector<uint8_t>  mBytes;
};

bool
BuildBoard (
  const BOARD_AREA      &Board,
  std::vector<uint8_t>  *Area,
  std::string           *Error
  )
{
  // BOARD_AREA can be filled without going through the parser, so the limit is checked again here;
  // the three casts below would drop the bits above 24.
  if (Board.ManufacturedMinutes > FRU_MINUTES_MAX) {
    return Fail (Error, "board manufacturing time does not fit 3 bytes of minutes");
  }
  AREA_BUILDER Builder ("board", Error);
  Builder.Byte (Board.Language);
  // Least significant byte first: 13255680 is CA4400h and is stored as 00 44 CA.
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes));
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes >> 8));
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes >> 16));
  // This order is the format, because fields carry no names. DecodeFruImage takes them by index
  // and ShowFruImage labels them by position, so a change here must be made in both.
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
  Builder.Byte (Product.Language);
  // Not the board's order: part number and version precede the serial number, and an asset tag
  // follows it.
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
  // Two named fields only, so the third field of a chassis area is its first custom one.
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
  // Masked to one byte, so the result has exactly two digits.
  std::snprintf (Text, sizeof Text, "%02X", Value & 0xFF);
  return Text;
}

std::string
Label (
  const std::string  &Name
  )
{
  std::string Text = "  " + Name;
  // Pads to column 22 so the values line up. A longer name is not cut; its colon just moves right.
  while (Text.size () < 22) {
    Text += ' ';
  }
  return Text + ": ";
}

std::string
QuotedText (
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  std::string Text = "\"";
  for (size_t Index = 0; Index < Count; Index++) {
    uint8_t Character = Bytes[Index];
    // Quotes and backslashes are escaped and unprintable bytes become \x and two digits, so the
    // printed text shows where it ends and which bytes it held.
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
FieldText (
  uint8_t        Type,
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  switch (Type) {
    case FIELD_TYPE_ASCII8:
      return QuotedText (Bytes, Count);
    case FIELD_TYPE_BCD_PLUS: {
      // Indexed by a 4-bit value: 10 is a space, 11 a dash, 12 a full stop, and 13 to 15 print as
      // question marks. The high half comes first, so byte 2Bh shows as "2-".
      static constexpr char DIGITS[] = "0123456789 -.???";
      std::string Text;
      for (size_t Index = 0; Index < Count; Index++) {
        Text += DIGITS[Bytes[Index] >> 4];
        Text += DIGITS[Bytes[Index] & 0x0F];
      }
      return "BCD plus \"" + Text + "\"";
    }
    case FIELD_TYPE_ASCII6: {
      // Four 6-bit characters (offset from space) in every 3 bytes, low bits first.
      std::string Text;
      uint32_t    Bits  = 0;
      unsigned    Held  = 0;
      for (size_t Index = 0; Index < Count; Index++) {
        // New bytes go in above the bits still held, and characters leave from the bottom. A1h 38h
        // 92h gives 21h, 22h, 23h, 24h, which is "ABCD" after adding 20h. Bits left over at the
        // end, fewer than six, are dropped.
        Bits |= static_cast<uint32_t>(Bytes[Index]) << Held;
        Held += 8;
        while (Held >= 6) {
          Text += static_cast<char>((Bits & 0x3F) + FIELD_FIRST_PRINTABLE);
          Bits >>= 6;
          Held  -= 6;
        }
      }
      return "6-bit ASCII \"" + Text + "\"";
    }
    // Type is two bits wide, so what remains for this branch is FIELD_TYPE_BINARY.
    default: {
      std::string Text = "binary";
      for (size_t Index = 0; Index < Count; Index++) {
        Text += " " + Hex2 (Bytes[Index]);
      }
      return Text;
    }
  }
}

std::string
MinutesText (
  uint32_t  Minutes
  )
{
  // Zero minutes stands for a date that was not given, so it is not printed as 1996-01-01 00:00.
  if (Minutes == 0) {
    return "unspecified";
  }
  return DateText (Minutes) + " (" + std::to_string (Minutes) + " minutes)";
}

/** One area the header points to: its fixed bytes and its fields. **/
void
ShowArea (
  std::ostringstream                  &Out,
  const std::vector<uint8_t>          &Image,
  const char                          *Name,
  size_t                              Units,
  std::initializer_list<const char *> FieldNames
  )
{
  // The view reports what is there instead of refusing it: a damaged area produces a note in the
  // text, and reading goes on as far as the bytes allow. DecodeArea is the strict counterpart.
  size_t Start = Units * FRU_UNIT;
  Out << Name << " info area at byte " << Start;
  // The length byte has to lie inside the image before it can be read; this covers the version
  // byte in front of it as well.
  if (Start + AREA_LENGTH >= Image.size ()) {
    Out << ": outside the image\n";
    return;
  }
  size_t Length  = Image[Start + AREA_LENGTH] * FRU_UNIT;
  // Bytes of the area that really exist. All reads below are limited by this, not by the stated
  // length. An area claiming 64 bytes with 40 left in the image has Present = 40.
  size_t Present = std::min (Length, Image.size () - Start);
  const uint8_t *Area = Image.data () + Start;
  Out << ": format version " << static_cast<unsigned>(Area[AREA_VERSION]) << ", " << Length << " bytes";
  if (Length == 0) {
    Out << ", empty\n";
    return;
  }
  // The checksum is the last byte of the stated length, so it can be judged only when the whole
  // area is present.
  if (Present < Length) {
    Out << ", runs past the end of the image (" << Present << " bytes present)\n";
  } else {
    Out << ", checksum " << (ZeroChecksum (Area, Length) == 0 ? "OK" : "BAD") << "\n";
  }

  std::string Kind = Name;
  size_t      Cursor;
  // Name selects the layout, so callers must pass exactly "Board" or "Product"; anything else is
  // read as a chassis area.
  if (Kind == "Board") {
    Cursor = BOARD_FIRST_FIELD;
    // Fixed bytes are printed only if all of them are present. Cursor is set regardless, and the
    // loop below then reports the missing end.
    if (Present >= BOARD_FIRST_FIELD) {
      Out << Label ("language") << static_cast<unsigned>(Area[BOARD_LANGUAGE]) << "\n";
      uint32_t Minutes = Area[BOARD_DATE] | (Area[BOARD_DATE + 1] << 8) | (Area[BOARD_DATE + 2] << 16);
      Out << Label ("manufactured") << MinutesText (Minutes) << "\n";
    }
  } else if (Kind == "Product") {
    Cursor = PRODUCT_FIRST_FIELD;
    if (Present >= PRODUCT_FIRST_FIELD) {
      Out << Label ("language") << static_cast<unsigned>(Area[PRODUCT_LANGUAGE]) << "\n";
    }
  } else {
    Cursor = CHASSIS_FIRST_FIELD;
    if (Present >= CHASSIS_FIRST_FIELD) {
      Out << Label ("chassis type") << "0x" << Hex2 (Area[CHASSIS_TYPE]) << "\n";
    }
  }

  size_t Number = 0;
  auto   Names  = FieldNames.begin ();
  for (;;) {
    // Tested before each read of a type/length byte, so a missing marker ends the listing instead
    // of running on.
    if (Cursor >= Present) {
      Out << "  (fields end without the end-of-fields marker C1h)\n";
      return;
    }
    uint8_t TypeLength = Area[Cursor];
    if (TypeLength == FIELD_END_OF_FIELDS) {
      return;
    }
    Number++;
    // The known names are used up in order, and later fields are numbered from 1. In a chassis
    // area with two names, the third field is 3 - 2 = custom 1.
    std::string FieldName = Names != FieldNames.end () ? std::string (*Names++)
                                                       : "custom " + std::to_string (Number - FieldNames.size ());
    size_t Count = TypeLength & FIELD_LENGTH_MASK;
    // The cursor byte plus Count must fit in what is present. A field that does not fit also ends
    // the listing, since the position of the next one cannot be relied on.
    if (Cursor + 1 + Count > Present) {
      Out << Label (FieldName) << "(" << Count << " bytes run past the end of the area)\n";
      return;
    }
    Out << Label (FieldName) << FieldText (static_cast<uint8_t>(TypeLength >> FIELD_TYPE_SHIFT), Area + Cursor + 1, Count)
        << "\n";
    Cursor += 1 + Count;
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
  std::string                 *Error
  )
{
  std::string Where = std::string (Name) + " info area";
  size_t      Start = Units * FRU_UNIT;
  if (Start + AREA_LENGTH >= Image.size ()) {
    return Fail (Error, Where + " at byte " + std::to_string (Start) + " lies outside the image");
  }
  size_t Length = Image[Start + AREA_LENGTH] * FRU_UNIT;
  // The smallest usable area has its fixed bytes, the end marker and the checksum, hence
  // FirstField + 2. It also rejects a length byte of 0.
  if (Length < FirstField + 2 || Start + Length > Image.size ()) {
    return Fail (Error, Where + " of " + std::to_string (Length) + " bytes does not fit the image");
  }
  const uint8_t *Bytes = Image.data () + Start;
  // The checksum is tested before the contents, so later messages concern an area whose bytes add
  // up.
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
    // Other encodings are refused because AREA_BUILDER writes 8-bit ASCII only. The test follows
    // the C1h check, since the marker also has type 3.
    if ((TypeLength >> FIELD_TYPE_SHIFT) != FIELD_TYPE_ASCII8) {
      return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " is not 8-bit ASCII");
    }
    if (Cursor + 1 + Count > End) {
      return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " runs past the area");
    }
    for (size_t Index = 0; Index < Count; Index++) {
      if (Bytes[Cursor + 1 + Index] < FIELD_FIRST_PRINTABLE) {
        // BuildFruImage refuses such text, so no description can hold it.
        return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " contains a control character");
      }
    }
    // Built with an explicit length because the text in the image has no terminator. Fields is
    // appended to, so the caller must pass it empty for the indexes and the field numbers in
    // messages to be right.
    Fields->emplace_back (reinterpret_cast<const char *>(Bytes + Cursor + 1), Count);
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

// The fields after the named ones. The bound is checked first, so an area with fewer fields gives
// an empty list and not an invalid range.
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
  // The size check must come first, as the checksum and the slots below read all 8 header bytes.
  // The areas are then decoded into a local description, so Out is unchanged when any step fails.
  if (Image.size () < FRU_HEADER_SIZE) {
    return Fail (Error, "image of " + std::to_string (Image.size ()) + " bytes has no common header");
  }
  if (ZeroChecksum (Image.data (), FRU_HEADER_SIZE) != 0) {
    return Fail (Error, "common header checksum is wrong");
  }
  if (Image[HDR_VERSION] != FRU_FORMAT_VERSION) {
    return Fail (Error, "common header has format version " + std::to_string (Image[HDR_VERSION]));
  }
  // FRU_DESCRIPTION has no place for these areas. Going on would lose their contents without
  // notice, so the image is refused.
  if (Image[HDR_INTERNAL_USE] != 0 || Image[HDR_MULTIRECORD] != 0) {
    return Fail (Error, "internal use and multirecord areas cannot be described");
  }

  FRU_DESCRIPTION          Description;
  std::vector<std::string> Fields;
  // Set by DecodeArea to point into Image, so it holds only while Image is unchanged. It gives
  // access to the fixed bytes, which are not in Fields.
  const uint8_t            *Area = nullptr;
  if (Image[HDR_CHASSIS] != 0) {
    if (!DecodeArea (Image, "chassis", Image[HDR_CHASSIS], CHASSIS_FIRST_FIELD, &Fields, &Area, Error)) {
      return false;
    }
    CHASSIS_AREA Chassis;
    Chassis.Type         = Area[CHASSIS_TYPE];
    // The indexes mirror the order in BuildChassis. An area that ends early leaves the remaining
    // strings empty.
    Chassis.PartNumber   = Take (Fields, 0);
    Chassis.SerialNumber = Take (Fields, 1);
    Chassis.Custom       = Rest (Fields, 2);
    Description.Chassis  = Chassis;
  }
  if (Image[HDR_BOARD] != 0) {
    // Drops the fields of the area decoded before, which would otherwise take indexes 0 and up.
    Fields.clear ();
    if (!DecodeArea (Image, "board", Image[HDR_BOARD], BOARD_FIRST_FIELD, &Fields, &Area, Error)) {
      return false;
    }
    BOARD_AREA Board;
    Board.Language            = Area[BOARD_LANGUAGE];
    // Puts the three bytes back together, least significant first: 00 44 CA gives CA4400h, or
    // 13255680 minutes.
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
    if (!DecodeArea (Image, "product", Image[HDR_PRODUCT], PRODUCT_FIRST_FIELD, &Fields, &Area, Error)) {
      return false;
    }
    PRODUCT_AREA Product;
    Product.Language     = Area[PRODUCT_LANGUAGE];
    // The order of BuildProduct, which differs from the board's from the third field on.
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
  // Runs before the casts to unsigned below, where a negative month or day would turn into a huge
  // number.
  if (Month < 1 || Month > 12 || Day < 1 || Day > 31 || Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59) {
    return false;
  }
  // Days since 1996-01-01; negative for earlier dates. For 2021-03-15 it is 18701 - 9496 = 9205.
  int64_t Days  = DaysFromCivil (Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) -
                  DaysFromCivil (FRU_EPOCH_YEAR, 1, 1);
  // Computed in 64 bits, so an out-of-range date is caught by the comparison below and does not
  // wrap round into it. Minutes is written only on success.
  int64_t Total = Days * MINUTES_PER_DAY + Hour * 60 + Minute;
  if (Total < 0 || Total > FRU_MINUTES_MAX) {
    return false;
  }
  *Minutes = static_cast<uint32_t>(Total);
  return true;
}

bool
ParseFruTable (
  const toml::table  &Table,
  FRU_DESCRIPTION    *Out,
  std::string        *Error
  )
{
  // Filled locally and moved to Out at the end, so a failure leaves the caller's description as it
  // was.
  FRU_DESCRIPTION Description;
  for (const auto &[Key, Node] : Table) {
    std::string Name (Key.str ());
    const toml::table *Sub = Node.as_table ();
    if (Name != "board" && Name != "product" && Name != "chassis") {
      return Fail (Error, "unknown key '" + Name + "' (expected [board], [product] or [chassis])");
    }
    if (Sub == nullptr) {
      return Fail (Error, "'" + Name + "' must be a table");
    }
    if (Name == "board") {
      // Created before its keys are read, so an empty [board] table still produces a board area
      // with default values, while a missing one produces none.
      Description.Board.emplace ();
      if (!ParseBoard (*Sub, &*Description.Board, Error)) {
        return false;
      }
    } else if (Name == "product") {
      Description.Product.emplace ();
      if (!ParseProduct (*Sub, &*Description.Product, Error)) {
        return false;
      }
    } else {
      Description.Chassis.emplace ();
      if (!ParseChassis (*Sub, &*Description.Chassis, Error)) {
        return false;
      }
    }
  }
  *Out = std::move (Description);
  return true;
}

bool
ParseFruToml (
  const std::string  &Text,
  FRU_DESCRIPTION    *Out,
  std::string        *Error
  )
{
  toml::table Table;
  // The library reports syntax errors by exception. They are turned into the same
  // false-and-message result as the other failures, with the position in the text.
  try {
    Table = toml::parse (Text);
  } catch (const toml::parse_error &Problem) {
    std::ostringstream Message;
    Message << "line " << Problem.source ().begin.line << ", column " << Problem.source ().begin.column << ": "
            << Problem.description ();
    return Fail (Error, Message.str ());
  }
  return ParseFruTable (Table, Out, Error);
}

bool
BuildFruImage (
  const FRU_DESCRIPTION  &Description,
  std::vector<uint8_t>   *Image,
  std::string            *Error
  )
{
  // An empty vector marks an area that is not described. This is unambiguous, because Finish
  // yields at least one full unit.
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
    // The slot of a skipped area stays 0, which readers take as absent.
    if (Entry.Area->empty ()) {
      continue;
    }
    // The division is exact, since the header and each finished area are multiples of 8 bytes.
    // With a 16-byte chassis area, the chassis gets offset 8 / 8 = 1 and the board 24 / 8 = 3.
    size_t Units = Bytes.size () / FRU_UNIT;
    if (Units > FRU_UNITS_MAX) {
      return Fail (Error, "areas reach beyond the offsets a common header can express");
    }
    Bytes[Entry.Slot] = static_cast<uint8_t>(Units);
    Bytes.insert (Bytes.end (), Entry.Area->begin (), Entry.Area->end ());
  }
  // Computed after the offsets are filled in, over the 7 bytes in front of it. A change to the
  // header after this point would invalidate it.
  Bytes[HDR_CHECKSUM] = ZeroChecksum (Bytes.data (), HDR_CHECKSUM);
  // The limits above come from the one-byte fields of the format; this one is the capacity of the
  // part the image is meant for. Image is replaced only once this has passed.
  if (Bytes.size () > FRU_EEPROM_BYTES) {
    return Fail (Error, "image of " + std::to_string (Bytes.size ()) + " bytes does not fit the " +
                 std::to_string (FRU_EEPROM_BYTES) + "-byte board EEPROM");
  }
  *Image = std::move (Bytes);
  return true;
}

std::string
ShowFruImage (
  const std::vector<uint8_t>  &Image
  )
{
  // Unlike DecodeFruImage there is no failure result: a wrong checksum or an unknown version is
  // printed and the listing goes on.
  std::ostringstream Out;
  Out << "FRU image: " << Image.size () << " bytes\n";
  if (Image.size () < FRU_HEADER_SIZE) {
    Out << "Common header: missing (the image is shorter than 8 bytes)\n";
    return Out.str ();
  }
  bool HeaderOk = ZeroChecksum (Image.data (), FRU_HEADER_SIZE) == 0;
  Out << "Common header: format version " << static_cast<unsigned>(Image[HDR_VERSION]) << ", checksum "
      << (HeaderOk ? "OK" : "BAD") << "\n";
  struct { const char *Name; size_t Slot; } Slots[] = {
    { "internal use area", HDR_INTERNAL_USE },
    { "chassis info area", HDR_CHASSIS      },
    { "board info area",   HDR_BOARD        },
    { "product info area", HDR_PRODUCT      },
    { "multirecord area",  HDR_MULTIRECORD  },
  };
  // Lists all five slots, with the byte position worked out: offset 3 is byte 24. Internal use and
  // multirecord areas appear here and are not opened below.
  for (const auto &Slot : Slots) {
    unsigned Units = Image[Slot.Slot];
    Out << Label (Slot.Name);
    if (Units == 0) {
      Out << "none\n";
    } else {
      Out << "offset " << Units << " (byte " << Units * FRU_UNIT << ")\n";
    }
  }
  if (Image[HDR_CHASSIS] != 0) {
    // The names must follow the field order of the build functions, as they are matched to the
    // fields by position.
    ShowArea (Out, Image, "Chassis", Image[HDR_CHASSIS], { "part number", "serial number" });
  }
  if (Image[HDR_BOARD] != 0) {
    ShowArea (Out, Image, "Board", Image[HDR_BOARD],
              { "manufacturer", "product name", "serial number", "part number", "FRU file id" });
  }
  if (Image[HDR_PRODUCT] != 0) {
    ShowArea (Out, Image, "Product", Image[HDR_PRODUCT],
              { "manufacturer", "product name", "part number", "version", "serial number", "asset tag",
                "FRU file id" });
  }
  return Out.str ();
}

} // namespace fru
