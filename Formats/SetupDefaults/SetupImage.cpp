/** @file
  Setup defaults file tool: the variable table, the built-in contents, the
  file builder and the walk of the module over a file.
**/
#include "SetupImage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

namespace setup {

namespace {

//
// FFS header offsets.
//
constexpr size_t   FFS_OFFSET_HEADER_CHECKSUM = 16;
constexpr size_t   FFS_OFFSET_FILE_CHECKSUM   = 17;
constexpr size_t   FFS_OFFSET_TYPE            = 18;
constexpr size_t   FFS_OFFSET_ATTRIBUTES      = 19;
constexpr size_t   FFS_OFFSET_SIZE            = 20;
constexpr size_t   FFS_OFFSET_STATE           = 23;
// DecodeSetupFile tests this bit to add a note. It does not switch to another size field or header
// length, so sizes still come from the 24-bit field.
constexpr uint8_t  FFS_ATTRIB_LARGE_FILE      = 0x01;

//
// Section offsets: 24-bit length, type, HeaderSize, then the default-info list.
//
constexpr size_t   SECTION_OFFSET_TYPE        = 3;
constexpr size_t   SECTION_OFFSET_HEADER_SIZE = 4;
// The list begins right after the 16-bit HeaderSize at offset 4. A section shorter than 6 bytes
// therefore has no complete HeaderSize to read.
constexpr size_t   SECTION_OFFSET_LIST        = 6;
constexpr uint32_t SECTION_MAX_LENGTH         = 0x00FFFFFF;
/** HeaderSize counts its own two bytes and the list. **/
constexpr size_t   HEADER_SIZE_FIELD_BYTES    = 2;

//
// Variable record offsets.
//
constexpr size_t   RECORD_OFFSET_STATE        = 2;
constexpr size_t   RECORD_OFFSET_ATTRIBUTES   = 4;
constexpr size_t   RECORD_OFFSET_NAME_SIZE    = 36;
constexpr size_t   RECORD_OFFSET_DATA_SIZE    = 40;
constexpr size_t   RECORD_OFFSET_VENDOR_GUID  = 44;
// An erased-looking value in State, Attributes, NameSize or DataSize marks a record as having no
// data. The builder writes these values for the marks set in a record, and the walk turns them
// back into marks.
constexpr uint8_t  NO_DATA_STATE              = 0xFF;
constexpr uint32_t NO_DATA_WORD               = 0xFFFFFFFF;

// Fills the space that PadTo adds before a section, a record or the end word. The walk steps over
// that space without reading it.
constexpr uint8_t  GAP_BYTE                   = 0xFF;
/** Record data bytes shown per record in the text view. **/
constexpr size_t   SHOWN_DATA_BYTES           = 16;

// Stores the first three fields low byte first and Data4 in the order given, which is how a GUID
// lies in the file. For example, Data1 0x1AE42876 becomes the bytes 76 28 E4 1A. GuidText and
// ParseGuid depend on this layout.
constexpr GUID
MakeGuid (
  uint32_t                 Data1,
  uint16_t                 Data2,
  uint16_t                 Data3,
  std::array<uint8_t, 8>   Data4
  )
{
  GUID Guid;
  for (size_t Index = 0; Index < 4; Index++) {
    Guid.Bytes[Index] = static_cast<uint8_t>(Data1 >> (8 * Index));
  }
  Guid.Bytes[4] = static_cast<uint8_t>(Data2);
  Guid.Bytes[5] = static_cast<uint8_t>(Data2 >> 8);
  Guid.Bytes[6] = static_cast<uint8_t>(Data3);
  Guid.Bytes[7] = static_cast<uint8_t>(Data3 >> 8);
  for (size_t Index = 0; Index < 8; Index++) {
    Guid.Bytes[8 + Index] = Data4[Index];
  }
  return Guid;
}

// Reads Count bytes, low byte first. Count must be at most 4, as the shift is done in 32 bits, and
// there is no bounds check here: the caller must first make sure that the bytes exist. The bytes
// 34 12 with Count 2 give 0x1234.
uint32_t
Le (
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  uint32_t Value = 0;
  for (size_t Index = 0; Index < Count; Index++) {
    Value |= static_cast<uint32_t>(Bytes[Index]) << (8 * Index);
  }
  return Value;
}

// Appends Count bytes, low byte first, and drops the higher bits of Value that do not fit. The
// builder uses it for fields whose value is known in time, and as a placeholder for those that
// SetLe fills in later.
void
PutLe (
  std::vector<uint8_t>  *Bytes,
  uint64_t              Value,
  size_t                Count
  )
{
  for (size_t Index = 0; Index < Count; Index++) {
    // Fields wider than the value (the 16-byte time stamp) are zero-extended.
    Bytes->push_back (Index < sizeof Value ? static_cast<uint8_t>(Value >> (8 * Index)) : 0);
  }
}

// Overwrites bytes that are already in the vector, so Offset + Count must not pass its size. This
// is how lengths are patched in once the contents after them have been laid out. Count must be at
// most 8, the width of Value.
void
SetLe (
  std::vector<uint8_t>  *Bytes,
  size_t                Offset,
  uint64_t              Value,
  size_t                Count
  )
{
  for (size_t Index = 0; Index < Count; Index++) {
    (*Bytes)[Offset + Index] = static_cast<uint8_t>(Value >> (8 * Index));
  }
}

// Pads relative to the start of the whole buffer, not of the section being built. The walk rounds
// file offsets in the same way with Align; if the two differed, records would not be found where
// they were written.
void
PadTo (
  std::vector<uint8_t>  *Bytes,
  size_t                Alignment
  )
{
  while (Bytes->size () % Alignment != 0) {
    Bytes->push_back (GAP_BYTE);
  }
}

// Rounds up to a multiple of Alignment, which must not be 0. Align (61, 4) is (61 + 3) / 4 * 4 =
// 64, and a value that is already a multiple is returned as it is.
constexpr size_t
Align (
  size_t  Value,
  size_t  Alignment
  )
{
  return (Value + Alignment - 1) / Alignment * Alignment;
}

/** 8-bit sum of the FFS header with the file checksum and the state counted as 0; a valid header sums to 0. **/
uint8_t
FfsHeaderSum (
  const uint8_t  *Header
  )
{
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < FFS_HEADER_SIZE; Index++) {
    if (Index != FFS_OFFSET_FILE_CHECKSUM && Index != FFS_OFFSET_STATE) {
      // The cast keeps the sum modulo 256, so adding the right checksum byte can bring it to
      // exactly 0.
      Sum = static_cast<uint8_t>(Sum + Header[Index]);
    }
  }
  return Sum;
}

// Returns false in all cases, so a caller can store the reason and leave in one statement. Error
// may be null when the caller does not want the text.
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

// Digits is a minimum width filled with zeros, not a limit: Hex (0x5A, 4) gives 0x005A, and Hex
// (0x12345, 4) gives all five digits. A full 64-bit value needs 19 characters with the prefix and
// the NUL, which fits the buffer.
std::string
Hex (
  uint64_t  Value,
  int       Digits = 0
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%0*llX", Digits, static_cast<unsigned long long>(Value));
  return Text;
}

/** UTF-16 code units of a UTF-8 text; malformed sequences become U+FFFD. **/
std::vector<uint16_t>
Utf16 (
  const std::string  &Text
  )
{
  std::vector<uint16_t> Units;
  size_t Index = 0;
  while (Index < Text.size ()) {
    unsigned char Lead  = static_cast<unsigned char>(Text[Index]);
    uint32_t      Code  = 0xFFFD;
    // Number of continuation bytes that the lead byte announces. The value 4 stands for a byte
    // that cannot start a sequence, such as a stray continuation byte, and sends the code to the
    // last branch below.
    size_t        Extra = Lead < 0x80 ? 0 : (Lead & 0xE0) == 0xC0 ? 1 : (Lead & 0xF0) == 0xE0 ? 2 : (Lead & 0xF8) == 0xF0 ? 3 : 4;
    if (Extra == 0) {
      Code = Lead;
    } else if (Extra <= 3 && Index + Extra < Text.size ()) {
      // Keeps the payload bits of the lead byte. The mask is 0x1F for a two-byte sequence, 0x0F
      // for three bytes and 0x07 for four.
      Code = Lead & (0x3F >> Extra);
      for (size_t More = 1; More <= Extra; More++) {
        unsigned char Next = static_cast<unsigned char>(Text[Index + More]);
        if ((Next & 0xC0) != 0x80) {
          Code  = 0xFFFD;
          // Consume just the bytes that fitted, so the offending byte is looked at again as a
          // possible new lead. For C3 41, More is 1 and Extra becomes 0: C3 yields U+FFFD and 41
          // is then read as "A".
          Extra = More - 1;
          break;
        }
        Code = (Code << 6) | (Next & 0x3F);
      }
    } else {
      // A bad lead byte, or a sequence cut off by the end of the text, uses up one byte and leaves
      // Code at U+FFFD. The loop thus moves forward on any input.
      Extra = 0;
    }
    Index += Extra + 1;
    // Codes above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper bits
    // 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
    if (Code >= 0x10000 && Code <= 0x10FFFF) {
      Code -= 0x10000;
      Units.push_back (static_cast<uint16_t>(0xD800 | (Code >> 10)));
      Units.push_back (static_cast<uint16_t>(0xDC00 | (Code & 0x3FF)));
    } else {
      // Four bytes can encode values above 0x10FFFF, which UTF-16 cannot hold, so those are
      // replaced here too.
      Units.push_back (static_cast<uint16_t>(Code > 0x10FFFF ? 0xFFFD : Code));
    }
  }
  return Units;
}

// Picks the shortest form for the code: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four. For example, 0xE9 becomes C3 A9. Code must not exceed 0x10FFFF; the largest
// value NameText can form from a surrogate pair is exactly that.
void
AppendUtf8 (
  std::string  *Text,
  uint32_t     Code
  )
{
  if (Code < 0x80) {
    *Text += static_cast<char>(Code);
  } else if (Code < 0x800) {
    *Text += static_cast<char>(0xC0 | (Code >> 6));
    *Text += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    *Text += static_cast<char>(0xE0 | (Code >> 12));
    *Text += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    *Text += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    *Text += static_cast<char>(0xF0 | (Code >> 18));
    *Text += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    *Text += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    *Text += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

/**
  UTF-8 of a little-endian UTF-16 name of Count bytes, up to its NUL.
  Control characters are written \uXXXX, lone surrogates U+FFFD.
**/
std::string
NameText (
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  std::string Text;
  // Count need not be even and the name need not end in a NUL: the loop wants two whole bytes per
  // unit, so an odd last byte is ignored and the reading stays inside Count.
  for (size_t Index = 0; Index + 1 < Count; Index += 2) {
    uint32_t Unit = Le (Bytes + Index, 2);
    if (Unit == 0) {
      break;
    }
    // A high surrogate is joined with the next unit only if that unit lies wholly within Count.
    // Otherwise it falls through to the lone-surrogate case below.
    if (Unit >= 0xD800 && Unit <= 0xDBFF && Index + 3 < Count) {
      uint32_t Low = Le (Bytes + Index + 2, 2);
      if (Low >= 0xDC00 && Low <= 0xDFFF) {
        AppendUtf8 (&Text, 0x10000 + ((Unit - 0xD800) << 10) + (Low - 0xDC00));
        // Skips the low surrogate; the loop itself steps over the high one.
        Index += 2;
        continue;
      }
    }
    if (Unit >= 0xD800 && Unit <= 0xDFFF) {
      AppendUtf8 (&Text, 0xFFFD);
    } else if (Unit < 0x20 || Unit == 0x7F || Unit == '\\' || Unit == '"') {
      char Escape[8];
      std::snprintf (Escape, sizeof Escape, Unit == '\\' || Unit == '"' ? "\\%c" : "\\u%04X", Unit);
      Text += Escape;
    } else {
      AppendUtf8 (&Text, Unit);
    }
  }
  return Text;
}

// Shows at most Limit bytes and does not say whether more were left out; the caller compares the
// sizes and adds the dots. The separator goes between bytes, not after the last.
std::string
HexBytes (
  const std::vector<uint8_t>  &Bytes,
  size_t                      Limit,
  const char                  *Separator
  )
{
  std::string Text;
  for (size_t Index = 0; Index < Bytes.size () && Index < Limit; Index++) {
    char Byte[4];
    std::snprintf (Byte, sizeof Byte, "%02x", Bytes[Index]);
    Text += (Index == 0 ? "" : Separator);
    Text += Byte;
  }
  return Text;
}

std::string
MarksText (
  uint8_t  Marks
  )
{
  std::string Text;
  // The order of this table is the order of the marks in the text. A new mark needs a row here, as
  // well as handling in BuildSetupFile and WalkRecords, or it will not be shown.
  struct { uint8_t Mark; const char *Name; } Names[] = {
    { MARK_STATE,      "State 0xFF"               },
    { MARK_ATTRIBUTES, "Attributes 0xFFFFFFFF"    },
    { MARK_NAME_SIZE,  "NameSize 0xFFFFFFFF"      },
    { MARK_DATA_SIZE,  "DataSize 0xFFFFFFFF"      },
  };
  for (const auto &Entry : Names) {
    if ((Marks & Entry.Mark) != 0) {
      Text += (Text.empty () ? "" : ", ") + std::string (Entry.Name);
    }
  }
  return Text;
}

// Takes an index as FindSetupVariable returns it, with any negative value meaning that the GUID is
// not in the table. An index past the table's end is not checked for.
std::string
VariableLabel (
  int  Variable
  )
{
  return Variable < 0 ? std::string ("(not a setup variable)")
                      : "\"" + std::string (SetupVariables ()[static_cast<size_t>(Variable)].Name) + "\"";
}

} // namespace

// DecodeSetupFile compares the file's name with this GUID, and together with the FREEFORM type it
// decides ModuleFindsFile.
const GUID gSetupDefaultsFileGuid =
  MakeGuid (0x1AE42876, 0x008F, 0x4161, { 0xB2, 0xB7, 0x1C, 0x0D, 0x15, 0xC5, 0xEF, 0x43 });
// WalkRecords looks for this GUID among the records, since a defaults record under it would put a
// HOB ahead of the one the module builds for its own record.
const GUID gPlatformInfoRecordHobGuid =
  MakeGuid (0x1E2ACC41, 0xE26A, 0x483D, { 0xAF, 0xC7, 0xA0, 0x56, 0xC3, 0x4E, 0x08, 0x7B });

// Reads the first three fields back as little-endian numbers and prints the last eight bytes in
// storage order, the reverse of MakeGuid. The text is 36 upper-case characters without braces, a
// form that ParseGuid accepts.
std::string
GuidText (
  const GUID  &Guid
  )
{
  const auto &B = Guid.Bytes;
  char Text[40];
  std::snprintf (Text, sizeof Text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Le (B.data (), 4),
                 Le (B.data () + 4, 2), Le (B.data () + 6, 2), B[8], B[9], B[10], B[11], B[12], B[13], B[14], B[15]);
  return Text;
}

// Accepts the 36-character form in either letter case, with or without one pair of braces. On
// failure it returns false and leaves *Out as it was. Spaces around the text are not trimmed and
// make it fail.
bool
ParseGuid (
  const std::string  &Text,
  GUID               *Out
  )
{
  std::string Body = Text;
  if (Body.size () == 38 && Body.front () == '{' && Body.back () == '}') {
    Body = Body.substr (1, 36);
  }
  if (Body.size () != 36 || Body[8] != '-' || Body[13] != '-' || Body[18] != '-' || Body[23] != '-') {
    return false;
  }
  // Collects the 32 hex digits without their hyphens, so the fields sit at fixed places: Data1 at
  // 0, Data2 at 8, Data3 at 12 and the eight bytes of Data4 from 16 on.
  std::string Digits;
  for (size_t Index = 0; Index < Body.size (); Index++) {
    if (Index == 8 || Index == 13 || Index == 18 || Index == 23) {
      continue;
    }
    // The cast matters because isxdigit is undefined for negative char values. Checking each digit
    // here also means that stoul below gets nothing but hex digits and has no reason to throw.
    if (!std::isxdigit (static_cast<unsigned char>(Body[Index]))) {
      return false;
    }
    Digits += Body[Index];
  }
  auto Field = [&](size_t From, size_t Count) {
    return static_cast<uint32_t>(std::stoul (Digits.substr (From, Count), nullptr, 16));
  };
  std::array<uint8_t, 8> Data4;
  for (size_t Index = 0; Index < 8; Index++) {
    Data4[Index] = static_cast<uint8_t>(Field (16 + 2 * Index, 2));
  }
  *Out = MakeGuid (Field (0, 8), static_cast<uint16_t>(Field (8, 4)), static_cast<uint16_t>(Field (12, 4)), Data4);
  return true;
}

// The order of the rows is part of the contract. Indexes into this table are kept in
// RECORD_VIEW::Variable, seed the pattern in DefaultVariableData and set the record order of the
// built-in file; moving SocketCommonRcConfig from row 1 would give its special byte to another
// variable. The table is built on the first call and the same one is returned afterwards.
const std::vector<SETUP_VARIABLE> &
SetupVariables ()
{
  static const std::vector<SETUP_VARIABLE> Table = {
    { "SocketIioConfig",             MakeGuid (0xDD84017E, 0x7F52, 0x48F9, { 0xB1, 0x6E, 0x50, 0xED, 0x9E, 0x0D, 0xBE, 0x27 }), 3111 },
    { "SocketCommonRcConfig",        MakeGuid (0x4402CA38, 0x808F, 0x4279, { 0xBC, 0xEC, 0x5B, 0xAF, 0x8D, 0x59, 0x09, 0x2F }),   60 },
    { "SocketMpLinkConfig",          MakeGuid (0x2B9B22DE, 0x2AD4, 0x4ABC, { 0x95, 0x7D, 0x5F, 0x18, 0xC5, 0x04, 0xA0, 0x5C }),  105 },
    { "SocketMemoryConfig",          MakeGuid (0x98CF19ED, 0x4109, 0x4681, { 0xB7, 0x9D, 0x91, 0x96, 0x75, 0x7C, 0x78, 0x24 }),  746 },
    { "SocketPowerManagementConfig", MakeGuid (0xA1047342, 0xBDBA, 0x4DAE, { 0xA6, 0x7A, 0x40, 0x97, 0x9B, 0x65, 0xC7, 0xF8 }),  237 },
    { "SocketProcessorCoreConfig",   MakeGuid (0x07013588, 0xC789, 0x4E12, { 0xA7, 0xC3, 0x88, 0xFA, 0xFA, 0xE7, 0x9F, 0x7C }),  249 },
    { "Setup",                       MakeGuid (0xEC87D643, 0xEBA4, 0x4BB5, { 0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9 }),  537 },
    { "PchSetup",                    MakeGuid (0x4570B7F1, 0xADE8, 0x4943, { 0x8D, 0xC3, 0x40, 0x64, 0x72, 0x84, 0x23, 0x84 }), 2933 },
    { "MemBootHealthConfig",         MakeGuid (0xACD56900, 0xDEFC, 0x4127, { 0xDE, 0x12, 0x32, 0xA0, 0xD2, 0x69, 0x46, 0x2F }),   19 },
    { "MeRcConfiguration",           MakeGuid (0x2B26358D, 0xF899, 0x41C4, { 0x9B, 0xC2, 0x82, 0xA3, 0x38, 0xB9, 0x93, 0xD8 }),   85 },
  };
  return Table;
}

// Returns the row whose GUID matches, or -1. Callers must test for a negative value before using
// the result as an index.
int
FindSetupVariable (
  const GUID  &Guid
  )
{
  const auto &Table = SetupVariables ();
  for (size_t Index = 0; Index < Table.size (); Index++) {
    if (Table[Index].Guid == Guid) {
      return static_cast<int>(Index);
    }
  }
  return -1;
}

// Compares the whole name, case included, and returns -1 when no row has it.
int
FindSetupVariableByName (
  const std::string  &Name
  )
{
  const auto &Table = SetupVariables ();
  for (size_t Index = 0; Index < Table.size (); Index++) {
    if (Name == Table[Index].Name) {
      return static_cast<int>(Index);
    }
  }
  return -1;
}

// ------------------------------------------------------- built-in contents

std::vector<uint8_t>
DefaultVariableData (
  size_t    Index,
  uint32_t  Size
  )
{
  // Must stay equal to the row of SocketCommonRcConfig in SetupVariables.
  constexpr size_t SOCKET_COMMON_RC_CONFIG = 1;
  constexpr size_t BYTE8                   = 8;
  std::vector<uint8_t> Data (Size);
  for (size_t Offset = 0; Offset < Data.size (); Offset++) {
    // A pattern that depends on both variable and offset, so data from the wrong record or place
    // shows up. Row 2 starts at 0x22 and its byte 3 is 0x25; the cast makes the values wrap after
    // 0xFF.
    Data[Offset] = static_cast<uint8_t>(0x11 * Index + Offset);
  }
  // The size test keeps the write inside the data when a caller asks for 8 bytes or fewer.
  if (Index == SOCKET_COMMON_RC_CONFIG && Data.size () > BYTE8) {
    Data[BYTE8] = SOCKET_COMMON_RC_CONFIG_BYTE8;
  }
  return Data;
}

// One section with one record per table row, in table order. Fields not set here, such as the
// section type, the default-info list and the record attributes, keep the defaults of their
// structures.
SETUP_FILE
DefaultSetupFile ()
{
  SETUP_SECTION Section;
  const auto    &Table = SetupVariables ();
  for (size_t Index = 0; Index < Table.size (); Index++) {
    SETUP_RECORD Record;
    Record.VendorGuid = Table[Index].Guid;
    Record.Name       = Table[Index].Name;
    Record.Data       = DefaultVariableData (Index, Table[Index].Size);
    Section.Records.push_back (std::move (Record));
  }
  SETUP_FILE File;
  File.Sections.push_back (std::move (Section));
  return File;
}

// The result of the build is not looked at. BuildSetupFile hands over its output in its last step,
// so a failed build would show as an empty vector.
std::vector<uint8_t>
DefaultSetupFileBytes ()
{
  std::vector<uint8_t> Bytes;
  std::string          Error;
  BuildSetupFile (DefaultSetupFile (), &Bytes, &Error);
  return Bytes;
}

// ----------------------------------------------------------------- building

bool
BuildSetupFile (
  const SETUP_FILE      &File,
  std::vector<uint8_t>  *Bytes,
  std::string           *Error
  )
{
  // The FFS header is reserved as zeros and filled in at the end, when the size is known. All work
  // is done in Out, so *Bytes keeps its old contents if any check fails. Optional fields that are
  // set replace just the number written; the layout still follows the real contents, which lets a
  // caller build files with deliberately wrong sizes.
  std::vector<uint8_t> Out (FFS_HEADER_SIZE, 0);
  for (size_t SectionIndex = 0; SectionIndex < File.Sections.size (); SectionIndex++) {
    const SETUP_SECTION &Section = File.Sections[SectionIndex];
    const std::string   Where    = "section " + std::to_string (SectionIndex);
    PadTo (&Out, SECTION_ALIGNMENT);
    const size_t Start = Out.size ();
    // Two bytes for the field itself plus four per entry: three entries give 2 + 4 * 3 = 14. The
    // 16-bit check that follows applies to this real size, even when Section.HeaderSize overrides
    // the value written.
    const size_t HeaderSize = HEADER_SIZE_FIELD_BYTES + DEFAULT_INFO_ENTRY_SIZE * Section.DefaultInfo.size ();
    if (HeaderSize > 0xFFFF) {
      return Fail (Error, Where + ": " + std::to_string (Section.DefaultInfo.size ()) +
                   " default-info entries do not fit the 16-bit HeaderSize");
    }
    PutLe (&Out, 0, 3);   // length, once known
    Out.push_back (Section.Type);
    PutLe (&Out, Section.HeaderSize.value_or (static_cast<uint16_t>(HeaderSize)), 2);
    for (const DEFAULT_INFO &Info : Section.DefaultInfo) {
      PutLe (&Out, Info.DefaultId, 2);
      PutLe (&Out, Info.BoardId, 2);
    }

    //
    // Variable store header: signature, size, format, state and 6 reserved bytes.
    //
    const size_t Store = Out.size ();
    // The store size patched in below counts from this signature, not from the section start.
    Out.insert (Out.end (), Section.StoreSignature.Bytes.begin (), Section.StoreSignature.Bytes.end ());
    PutLe (&Out, 0, 4);   // size, once known
    Out.push_back (Section.StoreFormat);
    Out.push_back (Section.StoreState);
    PutLe (&Out, 0, 6);

    for (size_t RecordIndex = 0; RecordIndex < Section.Records.size (); RecordIndex++) {
      const SETUP_RECORD &Record = Section.Records[RecordIndex];
      const std::string  Which   = Where + " record " + std::to_string (RecordIndex);
      const bool         Marked  = Record.Marks != 0;
      // The walk takes a marked record to be 60 bytes long and looks for the next one straight
      // after it. A name or data here would be read as the next record.
      if (Marked && (!Record.Name.empty () || !Record.Data.empty ())) {
        return Fail (Error, Which + ": a record with a no-data mark is its header alone; it holds no name and no data");
      }
      std::vector<uint16_t> Name;
      // An unmarked record has at least the closing NUL, so an empty name still takes two bytes. A
      // marked one leaves Name empty and writes nothing after its header.
      if (!Marked) {
        Name = Utf16 (Record.Name);
        Name.push_back (0);
      }
      // This also pads after the store header, so the first record begins where WalkRecords
      // computes it.
      PadTo (&Out, RECORD_ALIGNMENT);
      PutLe (&Out, Record.StartId, 2);
      // A mark wins over the value held in the record: the field gets all ones and Record.State is
      // ignored. The other three marks work the same way for their fields.
      Out.push_back ((Record.Marks & MARK_STATE) != 0 ? NO_DATA_STATE : Record.State);
      Out.push_back (0);
      PutLe (&Out, (Record.Marks & MARK_ATTRIBUTES) != 0 ? NO_DATA_WORD : Record.Attributes, 4);
      PutLe (&Out, 0, 8);    // monotonic count
      PutLe (&Out, 0, 16);   // time stamp
      PutLe (&Out, 0, 4);    // public-key index
      // The size is in bytes and includes the NUL: "Setup" has six units with it and gives 12.
      PutLe (&Out, (Record.Marks & MARK_NAME_SIZE) != 0 ? NO_DATA_WORD
                                                         : Record.NameSize.value_or (static_cast<uint32_t>(2 * Name.size ())),
             4);
      PutLe (&Out, (Record.Marks & MARK_DATA_SIZE) != 0 ? NO_DATA_WORD
                                                         : Record.DataSize.value_or (static_cast<uint32_t>(Record.Data.size ())),
             4);
      Out.insert (Out.end (), Record.VendorGuid.Bytes.begin (), Record.VendorGuid.Bytes.end ());
      for (uint16_t Unit : Name) {
        PutLe (&Out, Unit, 2);
      }
      Out.insert (Out.end (), Record.Data.begin (), Record.Data.end ());
      // Checked after each record, so an oversized input stops early and the message can name the
      // record at fault. The check at the end of the function covers what is added after the last
      // record.
      if (Out.size () > FFS_MAX_SIZE) {
        return Fail (Error, Which + ": the file grows past " + std::to_string (FFS_MAX_SIZE) +
                     " bytes, the most its 24-bit size can count");
      }
    }

    // Without an end word the records simply run up to the section end. With one, the walk stops
    // there because the word is not a start mark, which is why 0x55AA has to be refused.
    if (Section.End.has_value ()) {
      if (*Section.End == RECORD_START_ID) {
        return Fail (Error, Where + ": the end word cannot be 0x55AA, which starts a record");
      }
      // The walk looks for the next start word at an aligned offset, so the end word has to be put
      // there as well.
      PadTo (&Out, RECORD_ALIGNMENT);
      PutLe (&Out, *Section.End, 2);
    }

    // Measured before the next section is padded into place, so the gap between sections belongs
    // to neither. The walk rounds the length up to step over it.
    const size_t Length = Out.size () - Start;
    if (Length > SECTION_MAX_LENGTH) {
      return Fail (Error, Where + " is " + std::to_string (Length) + " bytes; its 24-bit length counts at most " +
                   std::to_string (SECTION_MAX_LENGTH));
    }
    SetLe (&Out, Start, Section.Length.value_or (static_cast<uint32_t>(Length)), 3);
    // The size field follows the signature directly. The value counted runs from the signature to
    // the last byte of the section, the end word included.
    SetLe (&Out, Store + sizeof (GUID::Bytes), Section.StoreSize.value_or (static_cast<uint32_t>(Out.size () - Store)), 4);
  }

  if (Out.size () > FFS_MAX_SIZE) {
    return Fail (Error, "the file is " + std::to_string (Out.size ()) + " bytes; its 24-bit size counts at most " +
                 std::to_string (FFS_MAX_SIZE));
  }
  std::copy (File.Name.Bytes.begin (), File.Name.Bytes.end (), Out.begin ());
  Out[FFS_OFFSET_FILE_CHECKSUM] = FFS_FIXED_FILE_CHECKSUM;   // no checksum attribute: the data is not summed
  Out[FFS_OFFSET_TYPE]          = File.Type;
  Out[FFS_OFFSET_ATTRIBUTES]    = File.Attributes;
  // The mask cuts an overriding size down to the 24 bits of the field.
  SetLe (&Out, FFS_OFFSET_SIZE, File.Size.value_or (static_cast<uint32_t>(Out.size ())) & FFS_MAX_SIZE, 3);
  Out[FFS_OFFSET_STATE]           = File.State;
  // Must come after every other summed header byte is set. The checksum byte is still 0 here, so
  // it adds nothing to its own sum. A sum of 0x3C gives 0xC4, and a sum of 0 gives 0x100, which
  // the cast turns into 0.
  Out[FFS_OFFSET_HEADER_CHECKSUM] = static_cast<uint8_t>(0x100 - FfsHeaderSum (Out.data ()));
  *Bytes = std::move (Out);
  return true;
}

// ----------------------------------------------------------------- decoding

const char *
WalkStopKey (
  WALK_STOP  Stop
  )
{
  // These keys are printed in brackets at the end of ShowSetupFile's text. There is no default
  // case, so compilers that check enum switches can point out a new WALK_STOP value that lacks a
  // key.
  switch (Stop) {
    case WALK_STOP::FileTooShort:               return "file_too_short";
    case WALK_STOP::NoChosenSection:            return "no_chosen_section";
    case WALK_STOP::ZeroSectionLength:          return "zero_section_length";
    case WALK_STOP::SectionPastFileEnd:         return "section_past_file_end";
    case WALK_STOP::HeaderSizePastSectionEnd:   return "header_size_past_section_end";
    case WALK_STOP::StorePastSectionEnd:        return "store_past_section_end";
    case WALK_STOP::RecordListEnd:              return "record_list_end";
    case WALK_STOP::SectionEnd:                 return "section_end";
    case WALK_STOP::RecordHeaderPastSectionEnd: return "record_header_past_section_end";
    case WALK_STOP::NameSizePastSectionEnd:     return "name_size_past_section_end";
    case WALK_STOP::DataSizePastSectionEnd:     return "data_size_past_section_end";
  }
  return "unknown";
}

namespace {

/** One section's header fields, bounded by End; false (with the reason) when the module's walk ends there. **/
bool
ReadSection (
  const std::vector<uint8_t>  &File,
  size_t                      Offset,
  size_t                      End,
  SECTION_VIEW                *Section,
  WALK_STOP                   *Stop,
  std::string                 *Why
  )
{
  // Offset must not lie past End, nor End past the file's size, since the reads below are checked
  // against End alone. The fields are filled in as they are read, so after a failure the view
  // still holds what was found up to that point; Stop and Why are set only on failure.
  const uint8_t *Bytes = File.data ();
  Section->Offset = Offset;
  if (Offset + SECTION_OFFSET_HEADER_SIZE > End) {
    *Stop = WALK_STOP::SectionPastFileEnd;
    *Why  = "the section header at " + Hex (Offset) + " runs past the file end " + Hex (End);
    return false;
  }
  Section->Length = Le (Bytes + Offset, 3);
  Section->Type   = Bytes[Offset + SECTION_OFFSET_TYPE];
  // Tested before the length is used. A zero length would give the walk no distance to move on by.
  if (Section->Length == 0) {
    *Stop = WALK_STOP::ZeroSectionLength;
    *Why  = "the section at " + Hex (Offset) + " has length 0: the module raises \"SectionLength != 0\" and ends the walk";
    return false;
  }
  const size_t SectionEnd = Offset + Section->Length;
  // A section ending exactly at End is accepted.
  if (SectionEnd > End) {
    *Stop = WALK_STOP::SectionPastFileEnd;
    *Why  = "the section at " + Hex (Offset) + " with length " + Hex (Section->Length) + " reaches " + Hex (SectionEnd) +
            ", past the file end " + Hex (End);
    return false;
  }
  // Lengths 1 to 5 end up here: there may be a type byte, but no whole HeaderSize. DecodeSetupFile
  // treats this like an overlong list and steps over the section.
  if (Section->Length < SECTION_OFFSET_LIST) {
    *Stop = WALK_STOP::HeaderSizePastSectionEnd;
    *Why  = "the section at " + Hex (Offset) + " with length " + Hex (Section->Length) +
            " ends before its HeaderSize field";
    return false;
  }
  // Set before the list is checked, so the text view can show a HeaderSize that turns out to be
  // too large.
  Section->HasHeaderSize = true;
  Section->HeaderSize    = static_cast<uint16_t>(Le (Bytes + Offset + SECTION_OFFSET_HEADER_SIZE, 2));
  // HeaderSize counts from its own field at offset 4, not from the section start. For a section at
  // 24 with HeaderSize 14, the list ends at 24 + 4 + 14 = 42.
  const size_t ListEnd   = Offset + SECTION_OFFSET_HEADER_SIZE + Section->HeaderSize;
  if (ListEnd > SectionEnd) {
    *Stop = WALK_STOP::HeaderSizePastSectionEnd;
    *Why  = "HeaderSize " + Hex (Section->HeaderSize) + " of the section at " + Hex (Offset) + " reaches " +
            Hex (ListEnd) + ", past the section end " + Hex (SectionEnd);
    return false;
  }
  // Bytes at the end that do not make a whole entry are ignored. A HeaderSize of 0 to 2 leaves no
  // room for an entry, so the loop does not run and the section cannot be chosen.
  for (size_t Entry = Offset + SECTION_OFFSET_LIST; Entry + DEFAULT_INFO_ENTRY_SIZE <= ListEnd;
       Entry += DEFAULT_INFO_ENTRY_SIZE) {
    DEFAULT_INFO Info;
    Info.DefaultId = static_cast<uint16_t>(Le (Bytes + Entry, 2));
    Info.BoardId   = static_cast<uint16_t>(Le (Bytes + Entry + 2, 2));
    if (Section->DefaultInfo.size () < MAX_LISTED_DEFAULT_INFO) {
      Section->DefaultInfo.push_back (Info);
    } else {
      Section->DefaultInfoLeftOut++;
    }
    // Evaluated for entries past the listing bound too, so the bound limits what is shown but not
    // which section is chosen.
    Section->Chosen = Section->Chosen || Info == DEFAULT_INFO{};
  }
  return true;
}

// Records why and where the walk ended, which ShowSetupFile prints as its closing line. It does
// not end anything by itself: the caller has to return or break after it.
void
Stopped (
  SETUP_FILE_VIEW  *View,
  WALK_STOP        Stop,
  size_t           Offset,
  std::string      Text
  )
{
  View->Stop       = Stop;
  View->StopOffset = Offset;
  View->StopText   = std::move (Text);
}

/** The record walk of the chosen section, from its first record to the first reason to stop. **/
void
WalkRecords (
  const std::vector<uint8_t>  &File,
  const SECTION_VIEW          &Section,
  SETUP_FILE_VIEW             *View
  )
{
  // Section must have passed ReadSection, which puts its end inside the file; the reads below rely
  // on that and are checked against SectionEnd alone.
  const uint8_t *Bytes      = File.data ();
  const size_t  SectionEnd  = Section.Offset + Section.Length;
  const size_t  ListEnd     = Section.Offset + SECTION_OFFSET_HEADER_SIZE + Section.HeaderSize;
  // The store header is skipped by its fixed size. Its signature, size, format and state have no
  // effect on this walk, so the records are bounded by the section length.
  size_t        Record      = Align (ListEnd + VARIABLE_STORE_HEADER_SIZE, RECORD_ALIGNMENT);
  if (Record > SectionEnd) {
    Stopped (View, WALK_STOP::StorePastSectionEnd, ListEnd,
             "the variable store header at " + Hex (ListEnd) + " puts the first record at " + Hex (Record) +
             ", past the section end " + Hex (SectionEnd));
    return;
  }

  //
  // Every record moves the walk on by at least its 60-byte header, so the
  // walk ends within the section. The first record of each GUID builds the
  // HOB: the GUIDs seen so far are kept in a set, with the record that won.
  //
  std::map<std::array<uint8_t, 16>, int> FirstOfGuid;
  size_t                                 Walked = 0;
  for (;;) {
    // Aligning the last record's end can put Record beyond the section, so the offset reported is
    // held to SectionEnd.
    if (Record + sizeof (RECORD_START_ID) > SectionEnd) {
      Stopped (View, WALK_STOP::SectionEnd, std::min (Record, SectionEnd),
               "the records reach the section end " + Hex (SectionEnd) + " (" + std::to_string (Walked) +
               " records)");
      return;
    }
    const uint32_t StartId = Le (Bytes + Record, 2);
    // Tested before asking for room for a whole header. A two-byte end word in the last bytes of a
    // section is then reported as the end of the list, not as a cut-off header.
    if (StartId != RECORD_START_ID) {
      Stopped (View, WALK_STOP::RecordListEnd, Record,
               "StartId " + Hex (StartId, 4) + " at " + Hex (Record) + " is not 0x55AA: the end of the records (" +
               std::to_string (Walked) + " records)");
      return;
    }
    if (Record + RECORD_HEADER_SIZE > SectionEnd) {
      Stopped (View, WALK_STOP::RecordHeaderPastSectionEnd, Record,
               "the record header at " + Hex (Record) + " runs past the section end " + Hex (SectionEnd));
      return;
    }

    RECORD_VIEW View1;
    View1.Offset     = Record;
    View1.State      = Bytes[Record + RECORD_OFFSET_STATE];
    View1.Attributes = Le (Bytes + Record + RECORD_OFFSET_ATTRIBUTES, 4);
    View1.NameSize   = Le (Bytes + Record + RECORD_OFFSET_NAME_SIZE, 4);
    View1.DataSize   = Le (Bytes + Record + RECORD_OFFSET_DATA_SIZE, 4);
    std::copy (Bytes + Record + RECORD_OFFSET_VENDOR_GUID, Bytes + Record + RECORD_OFFSET_VENDOR_GUID + sizeof (GUID::Bytes),
               View1.VendorGuid.Bytes.begin ());
    View1.Variable = FindSetupVariable (View1.VendorGuid);
    // One field with all bits set is enough to mark the record. More than one bit can be set, and
    // MarksText lists them all.
    View1.Marks    = static_cast<uint8_t>((View1.State == NO_DATA_STATE ? MARK_STATE : 0) |
                                          (View1.Attributes == NO_DATA_WORD ? MARK_ATTRIBUTES : 0) |
                                          (View1.NameSize == NO_DATA_WORD ? MARK_NAME_SIZE : 0) |
                                          (View1.DataSize == NO_DATA_WORD ? MARK_DATA_SIZE : 0));
    size_t DataLength   = 0;
    View1.DataOffset    = Record + RECORD_HEADER_SIZE;
    // The sizes are trusted for a length only when no mark is set. A marked record keeps
    // DataLength 0 and ends after its header, whatever its other size field says.
    if (View1.Marks == 0) {
      // Computed in 64 bits, because a NameSize near 4 GB could wrap around where size_t has 32
      // bits and then pass the check.
      const uint64_t NameEnd = static_cast<uint64_t>(View1.DataOffset) + View1.NameSize;
      if (NameEnd > SectionEnd) {
        Stopped (View, WALK_STOP::NameSizePastSectionEnd, Record,
                 "NameSize " + Hex (View1.NameSize) + " of the record at " + Hex (Record) + " (" +
                 GuidText (View1.VendorGuid) + ") reaches " + Hex (NameEnd) + ", past the section end " + Hex (SectionEnd));
        return;
      }
      const uint64_t DataEnd = NameEnd + View1.DataSize;
      if (DataEnd > SectionEnd) {
        Stopped (View, WALK_STOP::DataSizePastSectionEnd, Record,
                 "DataSize " + Hex (View1.DataSize) + " of the record at " + Hex (Record) + " (" +
                 GuidText (View1.VendorGuid) + ") reaches " + Hex (DataEnd) + ", past the section end " + Hex (SectionEnd));
        return;
      }
      // The name is decoded for display only; the record is matched to a variable by its GUID. The
      // data begins at NameEnd, even if a NUL ends the name earlier.
      View1.Name       = NameText (Bytes + View1.DataOffset, View1.NameSize);
      View1.DataOffset = static_cast<size_t>(NameEnd);
      DataLength       = View1.DataSize;
    }
    // emplace leaves an existing entry alone and returns it, so Earlier holds the number of the
    // first record with this GUID. The size checks come before, so a record that stops the walk
    // does not claim a GUID. A marked record does claim it, and later records with data under that
    // GUID are skipped.
    auto [Earlier, First] = FirstOfGuid.emplace (View1.VendorGuid.Bytes, static_cast<int>(Walked));
    if (First && View1.VendorGuid == gPlatformInfoRecordHobGuid) {
      View->Notes.push_back ("record #" + std::to_string (Walked) + " at " + Hex (Record) +
                             " is under the platform information record's GUID " + GuidText (View1.VendorGuid) +
                             ": the module builds its HOB before its own record, and a later module that takes the "
                             "first HOB of that GUID reads this one instead of the record");
    }
    View1.BuildsHob       = First;
    View1.FirstOfGuid     = First ? -1 : Earlier->second;
    Walked++;
    if (View1.BuildsHob) {
      // The space is a running total in record order, so HobsInDefaultSpace counts the HOBs up to
      // the last one whose total still fits. A marked record is counted with a data length of 0.
      View->HobSpace += GuidHobSpace (DataLength);
      View->HobsInDefaultSpace += View->HobSpace <= DEFAULT_BOARD_HOB_SPACE ? 1 : 0;
    }
    // Worked out before View1 is moved away. A record at 100 with a 12-byte name and 5 data bytes
    // ends at 100 + 60 + 12 + 5 = 177, and that is rounded up to the record alignment.
    Record = Align (View1.DataOffset + DataLength, RECORD_ALIGNMENT);
    // Beyond the bound the data is not copied, which limits memory, but the GUID and HOB counts
    // above go on. HobsLeftOut lets callers add up the full number of HOBs.
    if (View->Records.size () < MAX_LISTED_RECORDS) {
      View1.Data.assign (Bytes + View1.DataOffset, Bytes + View1.DataOffset + DataLength);
      View->Records.push_back (std::move (View1));
    } else {
      View->RecordsLeftOut++;
      View->HobsLeftOut += View1.BuildsHob ? 1 : 0;
    }
  }
}

} // namespace

SETUP_FILE_VIEW
DecodeSetupFile (
  const std::vector<uint8_t>  &File
  )
{
  // The view is filled in as far as the file can be read, and bad input is reported through Stop
  // and Notes instead of an error return. A file that the module would not take is still walked,
  // so the text view can show its contents.
  SETUP_FILE_VIEW View;
  View.Bytes = File.size ();
  if (File.size () < FFS_HEADER_SIZE) {
    Stopped (&View, WALK_STOP::FileTooShort, 0,
             "the file holds " + std::to_string (File.size ()) + " bytes, fewer than the 24-byte FFS header");
    return View;
  }
  const uint8_t *Header = File.data ();
  View.HasHeader        = true;
  std::copy (Header, Header + sizeof (GUID::Bytes), View.Name.Bytes.begin ());
  View.HeaderChecksum   = Header[FFS_OFFSET_HEADER_CHECKSUM];
  // The stored checksum is part of the sum, so a valid header comes to 0. The file checksum and
  // state bytes do not affect the result.
  View.HeaderChecksumOk = FfsHeaderSum (Header) == 0;
  View.FileChecksum     = Header[FFS_OFFSET_FILE_CHECKSUM];
  View.Type             = Header[FFS_OFFSET_TYPE];
  View.Attributes       = Header[FFS_OFFSET_ATTRIBUTES];
  View.Size             = Le (Header + FFS_OFFSET_SIZE, 3);
  View.State            = Header[FFS_OFFSET_STATE];
  View.ModuleFindsFile  = View.Name == gSetupDefaultsFileGuid && View.Type == FFS_TYPE_FREEFORM;
  if (!View.ModuleFindsFile) {
    View.Notes.push_back ("the module looks for a FREEFORM (0x02) file named " + GuidText (gSetupDefaultsFileGuid) +
                          "; it does not take this one");
  }
  if ((View.Attributes & FFS_ATTRIB_LARGE_FILE) != 0) {
    View.Notes.push_back ("the large-file attribute is set; the module still takes the size from the 24-bit field and "
                          "the first section from offset 24");
  }

  // FileEnd bounds all the section reads below. The branches that follow keep it from passing the
  // bytes really given, whatever the size field claims.
  View.FileEnd = View.Size;
  if (View.Size < FFS_HEADER_SIZE) {
    View.Notes.push_back ("the size field " + Hex (View.Size) + " is smaller than the FFS header: no sections");
    View.FileEnd = FFS_HEADER_SIZE;
    //
    // Booted as a bare defaults file, the file goes into a volume of its
    // own whole (the size field cannot say how much of it is the file), and
    // the module walks all of it: say what it then builds.
    //
    if (File.size () > FFS_HEADER_SIZE && File.size () <= FFS_MAX_SIZE) {
      std::vector<uint8_t> Whole = File;
      // The patched size equals the file size, which is above the header size here, so the inner
      // call cannot enter this branch again and the recursion is one level deep. The header
      // checksum is not renewed, which does not matter as only the HOB count is taken from the
      // result.
      SetLe (&Whole, FFS_OFFSET_SIZE, static_cast<uint32_t>(File.size ()), 3);
      const SETUP_FILE_VIEW Booted = DecodeSetupFile (Whole);
      // Starts from the HOBs of records that were not listed, then adds those of the listed ones.
      size_t Hobs = Booted.HobsLeftOut;
      for (const RECORD_VIEW &Record : Booted.Records) {
        Hobs += Record.BuildsHob ? 1 : 0;
      }
      View.Notes.push_back ("booted as a bare defaults file (--setup-defaults, [setup] defaults_file), the " +
                            std::to_string (File.size ()) + " bytes go into a volume whole as the file: the module then "
                            "walks them and builds " + std::to_string (Hobs) + " HOB(s)");
    }
  } else if (View.Size > File.size ()) {
    View.Notes.push_back ("the size field says " + std::to_string (View.Size) + " bytes; " +
                          std::to_string (File.size ()) + " are given, and the walk ends at their end");
    View.FileEnd = File.size ();
  } else if (View.Size < File.size ()) {
    View.Notes.push_back (std::to_string (File.size () - View.Size) + " bytes after the file end (the size field) are not read");
  }

  //
  // The section walk: the first section with default-info (0, 0) is chosen.
  //
  size_t Offset = FFS_HEADER_SIZE;
  size_t Walked = 0;
  // Tells a walk that stopped at a bad section, with its reason already set, from one that ran out
  // of sections without choosing any.
  bool   Ended  = false;
  while (Offset < View.FileEnd) {
    SECTION_VIEW Section;
    WALK_STOP    Stop;
    std::string  Why;
    bool         Whole = ReadSection (File, Offset, View.FileEnd, &Section, &Stop, &Why);
    //
    // Past the listing bound a section is only counted, unless the walk
    // ends or chooses there: that one is listed after the others.
    //
    if (View.Sections.size () < MAX_LISTED_SECTIONS || !Whole || Section.Chosen) {
      // A chosen section is appended even when the list is full, so it is the last element at that
      // moment. The index and the back () call below depend on this.
      View.Sections.push_back (Section);
    } else {
      View.SectionsLeftOut++;
    }
    // Counts listed and unlisted sections alike, for the message that none was chosen.
    Walked++;
    if (!Whole && Stop == WALK_STOP::HeaderSizePastSectionEnd) {
      //
      // The section's own length is sound but its default-info list is
      // not: the module steps over it and goes on with the next section.
      //
      View.Notes.push_back (Why + "; the module steps over this section");
      // ReadSection has already ruled out a zero length and one past the file end, so this step
      // moves forward.
      Offset += Align (Section.Length, SECTION_ALIGNMENT);
      continue;
    }
    if (!Whole) {
      Stopped (&View, Stop, Offset, Why);
      Ended = true;
      break;
    }
    if (Section.Chosen) {
      // The break leaves Offset at the chosen section; the listing of later sections starts from
      // there.
      View.ChosenSection = static_cast<int>(View.Sections.size () - 1);
      break;
    }
    Offset += Align (Section.Length, SECTION_ALIGNMENT);
  }
  if (Ended) {
    return View;
  }
  if (View.ChosenSection < 0) {
    // Rounding up the last length can take Offset past the file end, so the offset reported is
    // held to it.
    Stopped (&View, WALK_STOP::NoChosenSection, std::min (Offset, View.FileEnd),
             View.Sections.empty () ? std::string ("the file holds no section")
                                    : std::to_string (Walked) + " sections reach the file end " +
                                        Hex (View.FileEnd) + "; none holds default-info (0, 0)");
    return View;
  }

  //
  // Sections after the chosen one are listed as far as they read cleanly;
  // the module does not look at them.
  //
  const SECTION_VIEW Chosen = View.Sections.back ();
  // Chosen is a copy, not a reference, because adding later sections to View.Sections may move its
  // elements.
  Offset += Align (Chosen.Length, SECTION_ALIGNMENT);
  while (Offset < View.FileEnd) {
    SECTION_VIEW Later;
    WALK_STOP    Stop;
    std::string  Why;
    // A broken section here ends the listing without a note or a stop reason, since the outcome of
    // the walk depends on the chosen section alone.
    if (!ReadSection (File, Offset, View.FileEnd, &Later, &Stop, &Why)) {
      break;
    }
    Later.Examined = false;
    // A later section may hold (0, 0) as well, but the first one has won. Clearing the flag leaves
    // a single section marked as chosen in the view.
    Later.Chosen   = false;
    if (View.Sections.size () >= MAX_LISTED_SECTIONS) {
      View.SectionsLeftOut++;
      Offset += Align (Later.Length, SECTION_ALIGNMENT);
      continue;
    }
    View.Sections.push_back (Later);
    Offset += Align (Later.Length, SECTION_ALIGNMENT);
  }

  // Sets the stop reason for a file with a chosen section, and adds the records and HOB totals.
  WalkRecords (File, Chosen, &View);
  return View;
}

std::string
ShowSetupFile (
  const std::vector<uint8_t>  &File
  )
{
  // Everything printed comes from this view; the file bytes are not read again here. A change in
  // how the walk behaves belongs in the decoding functions.
  const SETUP_FILE_VIEW View = DecodeSetupFile (File);
  std::ostringstream    Out;
  Out << "Setup defaults file: " << View.Bytes << " bytes\n";
  if (View.HasHeader) {
    Out << "FFS header: name " << GuidText (View.Name)
        << (View.Name == gSetupDefaultsFileGuid ? " (setup defaults file)" : "") << ", type " << Hex (View.Type, 2)
        << (View.Type == FFS_TYPE_FREEFORM ? " (FREEFORM)" : "") << ", attributes " << Hex (View.Attributes, 2)
        << ", size " << View.Size << " (" << Hex (View.Size, 6) << "), state " << Hex (View.State, 2) << "\n"
        << "  header checksum " << Hex (View.HeaderChecksum, 2) << " " << (View.HeaderChecksumOk ? "OK" : "BAD")
        << ", file checksum " << Hex (View.FileChecksum, 2) << "\n"
        << "  the module " << (View.ModuleFindsFile ? "takes" : "does not take") << " this file\n";
  }
  for (const std::string &Note : View.Notes) {
    Out << "Note: " << Note << "\n";
  }

  for (size_t Index = 0; Index < View.Sections.size (); Index++) {
    const SECTION_VIEW &Section = View.Sections[Index];
    Out << "Section " << Index << " at " << Hex (Section.Offset) << ": length " << Section.Length << " ("
        << Hex (Section.Length) << "), type " << Hex (Section.Type, 2);
    // A section that failed before its HeaderSize was read has nothing more to show than its
    // offset, length and type.
    if (Section.HasHeaderSize) {
      Out << ", HeaderSize " << Section.HeaderSize << ", default-info";
      if (Section.DefaultInfo.empty ()) {
        Out << " none";
      }
      for (const DEFAULT_INFO &Info : Section.DefaultInfo) {
        Out << " (" << Info.DefaultId << ", " << Info.BoardId << ")";
      }
      if (Section.DefaultInfoLeftOut > 0) {
        Out << " and " << Section.DefaultInfoLeftOut << " more";
      }
    }
    Out << (Section.Chosen ? "  <- chosen" : "") << (Section.Examined ? "" : "  (after the chosen one: not read)") << "\n";
  }
  if (View.SectionsLeftOut > 0) {
    Out << "... " << View.SectionsLeftOut << " more section(s) not listed\n";
  }

  if (View.ChosenSection >= 0) {
    Out << "Records of section " << View.ChosenSection << ":\n";
    for (size_t Index = 0; Index < View.Records.size (); Index++) {
      const RECORD_VIEW &Record = View.Records[Index];
      Out << "  #" << Index << " at " << Hex (Record.Offset) << ": " << GuidText (Record.VendorGuid) << " "
          << VariableLabel (Record.Variable) << "\n";
      if (Record.Marks != 0) {
        Out << "      no data (" << MarksText (Record.Marks) << ")";
      } else {
        Out << "      name \"" << Record.Name << "\" (NameSize " << Record.NameSize << "), " << Record.DataSize
            << " data bytes at " << Hex (Record.DataOffset);
        // A size that differs from the table gets a remark and nothing else: the record still
        // counts as building its HOB. The test for a negative index has to come first, as it
        // guards the table lookup.
        if (Record.Variable >= 0 && Record.DataSize != SetupVariables ()[static_cast<size_t>(Record.Variable)].Size) {
          Out << " (the table size is " << SetupVariables ()[static_cast<size_t>(Record.Variable)].Size << ")";
        }
      }
      Out << (Record.BuildsHob ? ": builds the HOB" : ": same GUID as record #" + std::to_string (Record.FirstOfGuid) +
                                                        ", skipped")
          << "\n";
      // Marked records and records with DataSize 0 hold no data, so no byte line is printed for
      // them.
      if (!Record.Data.empty ()) {
        Out << "      " << HexBytes (Record.Data, SHOWN_DATA_BYTES, " ")
            << (Record.Data.size () > SHOWN_DATA_BYTES ? " ..." : "") << "\n";
      }
    }
  }

  if (View.RecordsLeftOut > 0) {
    Out << "  ... " << View.RecordsLeftOut << " more record(s) not listed\n";
  }
  Out << "Walk ends at " << Hex (View.StopOffset) << ": " << View.StopText << " [" << WalkStopKey (View.Stop) << "]\n";
  // The total has to include unlisted records, or it would be too low for a file with more than
  // MAX_LISTED_RECORDS of them.
  size_t Hobs = View.HobsLeftOut;
  for (const RECORD_VIEW &Record : View.Records) {
    Hobs += Record.BuildsHob ? 1 : 0;
  }
  Out << "HOBs the module builds (when none of these GUIDs has one yet): " << Hobs << "\n";
  // Shown once the HOBs need more than half of the default space, before they overflow it, because
  // that space is shared with the other HOBs of the boot.
  if (View.HobSpace > DEFAULT_BOARD_HOB_SPACE / 2) {
    Out << "  they take " << View.HobSpace << " bytes of HOB space; the default board has " << DEFAULT_BOARD_HOB_SPACE
        << " for every HOB of the boot, so at most " << View.HobsInDefaultSpace
        << " of them are built there (fewer with the HOBs before them): the module stops at the first that does not "
           "fit (EFI_OUT_OF_RESOURCES)\n";
  }
  for (size_t Index = 0; Index < View.Records.size (); Index++) {
    const RECORD_VIEW &Record = View.Records[Index];
    if (Record.BuildsHob) {
      // For a listed record the copied data has the full length, so its size is the HOB's data
      // length; a marked record shows 0 bytes.
      Out << "  " << GuidText (Record.VendorGuid) << " " << VariableLabel (Record.Variable) << ": " << Record.Data.size ()
          << " bytes (record #" << Index << ")\n";
    }
  }
  if (View.HobsLeftOut > 0) {
    Out << "  ... " << View.HobsLeftOut << " more HOB(s) of records not listed\n";
  }
  return Out.str ();
}

} // namespace setup
