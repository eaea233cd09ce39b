/** @file
  FRU image tool: the text view of any bytes as a FRU image (header, areas,
  multirecord records, every problem where it is met), its verdict and the
  flat field listing.
**/
#include "FruLayout.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <sstream>

namespace fru {

using namespace layout;

namespace {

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
  // FRU dates count minutes in UTC.
  return DateText (Minutes) + " UTC (" + std::to_string (Minutes) + " minutes)";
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

} // namespace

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
