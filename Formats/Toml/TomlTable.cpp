/** @file
  The checked reader of one TOML table.
**/
#include "TomlTable.h"
#include "ClosestName.h"

#include <algorithm>

namespace platforminfo_toml {

namespace {

// Accepts both letter cases. Digit is written only when the result is true, so callers must test
// the result before using it.
bool
HexDigit (
  char  C,
  int   *Digit
  )
{
  if (C >= '0' && C <= '9') {
    *Digit = C - '0';
  } else if (C >= 'a' && C <= 'f') {
    *Digit = C - 'a' + 10;
  } else if (C >= 'A' && C <= 'F') {
    *Digit = C - 'A' + 10;
  } else {
    return false;
  }
  return true;
}

// These four characters are the only separators, whatever the locale; another one, such as a form
// feed, is reported as not a hex digit.
bool
IsBlank (
  char  C
  )
{
  return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

/**
  What is wrong with Text as hex bytes ("character 5 is not a hex digit"),
  or "" when nothing is; the bytes go to Out.
**/
std::string
HexBytesProblem (
  const std::string     &Text,
  std::vector<uint8_t>  *Out
  )
{
  // Bytes are collected here and moved to Out at the end, so a problem leaves the caller's vector
  // as it was.
  std::vector<uint8_t> Bytes;
  // The first digit of a byte while its second is awaited, or -1 between bytes.
  int                  High = -1;
  for (size_t Index = 0; Index < Text.size (); Index++) {
    const char C = Text[Index];
    int        Digit;
    if (IsBlank (C)) {
      // A blank is allowed between bytes only. "0 1" stops at index 1, reported as character 2
      // because positions in messages count from 1.
      if (High >= 0) {
        return "character " + std::to_string (Index + 1) + " splits a byte's two digits";
      }
      continue;
    }
    if (!HexDigit (C, &Digit)) {
      return "character " + std::to_string (Index + 1) + " is not a hex digit";
    }

    if (High < 0) {
      High = Digit;
    } else {
      // For "a5", High is 10 and Digit 5: (10 << 4) | 5 = 0xA5.
      Bytes.push_back (static_cast<uint8_t>((High << 4) | Digit));
      High = -1;
    }
  }

  if (High >= 0) {
    return "an odd number of hex digits";
  }

  *Out = std::move (Bytes);
  return "";
}

/** A byte-map index: decimal, or hex with 0x; at most 10 characters. **/
bool
ParseIndex (
  const std::string  &Text,
  uint64_t           *Value,
  bool               *IsHex
  )
{
  // The length limit also rules out overflow: ten characters are at most 9999999999 or 0xFFFFFFFF,
  // far below 64 bits.
  if (Text.empty () || Text.size () > 10) {
    return false;
  }

  *IsHex = Text.size () > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  uint64_t Result = 0;
  // A bare "0x" is too short to count as hex, so it is read as decimal and refused at the 'x'.
  for (size_t Index = *IsHex ? 2 : 0; Index < Text.size (); Index++) {
    int Digit;
    // HexDigit accepts a to f as well, so a decimal index needs the extra test: "1a" is not a
    // number.
    if (!HexDigit (Text[Index], &Digit) || (!*IsHex && Digit > 9)) {
      return false;
    }

    Result = Result * (*IsHex ? 16 : 10) + static_cast<uint64_t>(Digit);
  }

  *Value = Result;
  return true;
}

/** "gpio.pads" of "gpio.pads" and "section.record" of "section[0].record": the name of an array's header. **/
std::string
HeaderName (
  const std::string  &Name
  )
{
  // A header in TOML carries no index, so "slot[0].pins" has to be shown as "slot.pins".
  std::string Header;
  bool        InIndex = false;
  for (char C : Name) {
    if (C == '[') {
      InIndex = true;
    } else if (C == ']') {
      InIndex = false;
    } else if (!InIndex) {
      Header += C;
    }
  }
  return Header;
}

/** "Name = Value is out of range (Min to Max)", the three in the base Value was written in. **/
std::string
OutOfRange (
  const std::string  &Name,
  int64_t            Value,
  toml::value_flags  Flags,
  uint64_t           Min,
  uint64_t           Max
  )
{
  // Bounds are unsigned but TomlInBase takes a signed value; without the separate branch the
  // largest 64-bit bound would be printed as a negative number.
  auto InBase = [Flags](uint64_t Bound) {
    // Bounds above INT64_MAX are written in hex or decimal only by the callers' types (at most 64 bits).
    if (Bound > static_cast<uint64_t>(std::numeric_limits<int64_t>::max ())) {
      return (Flags & toml::value_flags::format_as_hexadecimal) == toml::value_flags::format_as_hexadecimal
               ? TomlHex (Bound)
               : std::to_string (Bound);
    }
    return TomlInBase (static_cast<int64_t>(Bound), Flags);
  };
  return Name + " = " + TomlInBase (Value, Flags) + " is out of range (" + InBase (Min) + " to " + InBase (Max) + ")";
}

} // namespace

// Returns true for empty text, with no bytes. Out is replaced on success and left alone on
// failure.
bool
ParseHexBytes (
  const std::string     &Text,
  std::vector<uint8_t>  *Out
  )
{
  return HexBytesProblem (Text, Out).empty ();
}

std::string
TomlInBase (
  int64_t            Value,
  toml::value_flags  Flags
  )
{
  unsigned    Base   = 10;
  const char *Prefix = "";
  // In toml++ the hexadecimal flag is the octal and binary bits together. So each test compares
  // with the whole mask, and hexadecimal must come first; otherwise a hex value would pass as
  // octal.
  if ((Flags & toml::value_flags::format_as_hexadecimal) == toml::value_flags::format_as_hexadecimal) {
    Base   = 16;
    Prefix = "0x";
  } else if ((Flags & toml::value_flags::format_as_octal) == toml::value_flags::format_as_octal) {
    Base   = 8;
    Prefix = "0o";
  } else if ((Flags & toml::value_flags::format_as_binary) == toml::value_flags::format_as_binary) {
    Base   = 2;
    Prefix = "0b";
  }

  if (Base == 10) {
    return std::to_string (Value);
  }

  // Negating in unsigned arithmetic keeps the smallest int64_t valid, whose magnitude does not fit
  // the signed type.
  uint64_t    Magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  std::string Digits;
  // The body runs at least once, so 0 gives the digit "0" and not an empty number.
  do {
    Digits.insert (Digits.begin (), "0123456789ABCDEF"[Magnitude % Base]);
    Magnitude /= Base;
  } while (Magnitude != 0);

  return (Value < 0 ? "-" : "") + std::string (Prefix) + Digits;
}

// Asking also records the key as known, so a key that is merely tested for is not reported by
// CheckUnknown.
bool
TOML_TABLE::Has (
  const char  *Key
  )
{
  mKnown.push_back (Key);
  return mTable.contains (Key);
}

// Records the key before looking at mOk, so the known list does not depend on earlier mistakes.
// The result is null both for a missing key and after a mistake, which is how the readers below
// come to leave their outputs unchanged.
const toml::node *
TOML_TABLE::Get (
  const char  *Key
  )
{
  mKnown.push_back (Key);
  return mOk ? mTable.get (Key) : nullptr;
}

// Returns the false of Fail, so a reader can report and return in one statement.
bool
TOML_TABLE::WrongType (
  const toml::node   &Node,
  const std::string  &Name,
  const std::string  &What
  )
{
  return Fail (Node.source (), Name + " must be " + What + ", not " + TomlTypeName (Node));
}

bool
TOML_TABLE::UnsignedNode (
  const toml::node   &Node,
  const std::string  &Name,
  uint64_t           Min,
  uint64_t           Max,
  uint64_t           *Value
  )
{
  // Repeated here because ReadByteMap passes a node it already holds, which has not been through
  // Get.
  if (!mOk) {
    return false;
  }

  if (!Node.is_integer ()) {
    return WrongType (Node, Name, "an integer");
  }

  int64_t Raw = Node.as_integer ()->get ();
  // The sign is tested first: cast to unsigned, -1 would become the largest 64-bit value and pass
  // when Max is that large.
  if (Raw < 0 || static_cast<uint64_t>(Raw) < Min || static_cast<uint64_t>(Raw) > Max) {
    return Fail (Node.source (), OutOfRange (Name, Raw, Node.as_integer ()->flags (), Min, Max));
  }

  *Value = static_cast<uint64_t>(Raw);
  return true;
}

// False means absent or wrong alike; in both cases Value is not written, so a default set by the
// caller survives.
bool
TOML_TABLE::ReadUnsigned (
  const char  *Key,
  uint64_t    Min,
  uint64_t    Max,
  uint64_t    *Value
  )
{
  const toml::node *Node = Get (Key);
  return Node != nullptr && UnsignedNode (*Node, KeyName (Key), Min, Max, Value);
}

void
TOML_TABLE::Bool (
  const char  *Key,
  bool        *Out
  )
{
  const toml::node *Node = Get (Key);
  if (Node == nullptr) {
    return;
  }

  if (!Node->is_boolean ()) {
    WrongType (*Node, KeyName (Key), "true or false");
    return;
  }

  *Out = Node->as_boolean ()->get ();
}

bool
TOML_TABLE::String (
  const char   *Key,
  std::string  *Out
  )
{
  const toml::node *Node = Get (Key);
  if (Node == nullptr) {
    return false;
  }

  if (!Node->is_string ()) {
    return WrongType (*Node, KeyName (Key), "a string");
  }

  *Out = Node->as_string ()->get ();
  return true;
}

// Appends to Out without clearing it. On a wrong element the strings before it stay there, so the
// contents count only when the result is true.
bool
TOML_TABLE::StringArray (
  const char                *Key,
  std::vector<std::string>  *Out
  )
{
  const toml::node *Node = Get (Key);
  if (Node == nullptr) {
    return false;
  }

  if (!Node->is_array ()) {
    return WrongType (*Node, KeyName (Key), "an array of strings");
  }

  size_t Index = 0;
  for (const toml::node &Element : *Node->as_array ()) {
    if (!Element.is_string ()) {
      return WrongType (Element, KeyName (Key) + "[" + std::to_string (Index) + "]", "a string");
    }
    Out->push_back (Element.as_string ()->get ());
    Index++;
  }

  return true;
}

// Null means the key is absent, is not a table, or follows a mistake. The new reader carries the
// full dotted name and writes to the same error string as this one.
std::unique_ptr<TOML_TABLE>
TOML_TABLE::SubTable (
  const char  *Key
  )
{
  const toml::node *Node = Get (Key);
  if (Node == nullptr) {
    return nullptr;
  }

  if (!Node->is_table ()) {
    // A table of the top level is written [Key]; one further down is a dotted key or an inline table.
    WrongType (*Node, mName.empty () ? "'" + KeyName (Key) + "'" : KeyName (Key),
               mName.empty () ? "a table ([" + KeyName (Key) + "])" : "a table");
    return nullptr;
  }

  return std::make_unique<TOML_TABLE>(*Node->as_table (), KeyName (Key), mError);
}

std::vector<std::unique_ptr<TOML_TABLE>>
TOML_TABLE::TableArray (
  const char  *Key
  )
{
  std::vector<std::unique_ptr<TOML_TABLE>> Tables;
  const toml::node                         *Node = Get (Key);
  if (Node == nullptr) {
    return Tables;
  }

  // An empty array is let through as no tables, because toml++ does not class it as an array of
  // tables. For the others this test guarantees that as_table below is not null.
  if (!Node->is_array () || (!Node->as_array ()->empty () && !Node->as_array ()->is_array_of_tables ())) {
    WrongType (*Node, KeyName (Key), "an array of tables ([[" + HeaderName (KeyName (Key)) + "]] or [{...}])");
    return Tables;
  }

  size_t Index = 0;
  for (const toml::node &Element : *Node->as_array ()) {
    Tables.push_back (std::make_unique<TOML_TABLE>(*Element.as_table (), KeyName (Key) + "[" +
                                                   std::to_string (Index++) + "]", mError));
  }

  return Tables;
}

bool
TOML_TABLE::HexBytes (
  const char            *Key,
  std::vector<uint8_t>  *Out
  )
{
  const toml::node *Node = Get (Key);
  return Node != nullptr && HexBytesNode (*Node, KeyName (Key), Out);
}

// Takes a node already in hand and the name to show for it, so it tests mOk itself, which HexBytes
// gets from Get.
bool
TOML_TABLE::HexBytesNode (
  const toml::node      &Node,
  const std::string     &Name,
  std::vector<uint8_t>  *Out
  )
{
  if (!mOk) {
    return false;
  }

  if (!Node.is_string ()) {
    return WrongType (Node, Name, "a string of hex bytes");
  }

  const std::string &Text    = Node.as_string ()->get ();
  const std::string Problem = HexBytesProblem (Text, Out);
  if (!Problem.empty ()) {
    return Fail (Node.source (), Name + " = \"" + Text + "\" is not a string of hex bytes (for example \"01 a5\"): " +
                 Problem);
  }

  return true;
}

// Pairs are appended in the key order of the table, which compares names as text. Entries before a
// mistake stay in Out.
template <typename INDEX>
void
TOML_TABLE::ReadByteMap (
  const char                              *Key,
  uint64_t                                MaxIndex,
  std::vector<std::pair<INDEX, uint8_t>>  *Out
  )
{
  const toml::node *Node = Get (Key);
  if (Node == nullptr) {
    return;
  }

  if (!Node->is_table ()) {
    WrongType (*Node, KeyName (Key), "a table of index = value pairs, for example { 0x40 = 0x12 }");
    return;
  }

  for (auto &&[Index, Value] : *Node->as_table ()) {
    const std::string Text (Index.str ());
    uint64_t          Number = 0;
    bool              IsHex  = false;
    if (!ParseIndex (Text, &Number, &IsHex)) {
      Fail (Index.source (), KeyName (Key) + ": index '" + Text + "' is not a number (written 0x18 or 24)");
      return;
    }

    // Must come before the cast to INDEX below, which would otherwise cut a large index down to a
    // wrong one.
    if (Number > MaxIndex) {
      const toml::value_flags Base = IsHex ? toml::value_flags::format_as_hexadecimal : toml::value_flags::none;
      Fail (Index.source (), KeyName (Key) + ": index '" + Text + "' is out of range (" + TomlInBase (0, Base) + " to " +
            TomlInBase (static_cast<int64_t>(MaxIndex), Base) + ")");
      return;
    }

    uint64_t Byte = 0;
    // The name keeps the index as written, giving "dev.regs.0x10" or "dev.regs.16".
    if (!UnsignedNode (Value, KeyName (Key) + "." + Text, 0, 0xFF, &Byte)) {
      return;
    }

    // Indexes are not compared with each other: "0x18" and "24" are different keys and give two
    // pairs with index 24.
    Out->emplace_back (static_cast<INDEX>(Number), static_cast<uint8_t>(Byte));
  }
}

void
TOML_TABLE::ByteMap (
  const char                                *Key,
  uint64_t                                  MaxIndex,
  std::vector<std::pair<uint8_t, uint8_t>>  *Out
  )
{
  // Capping the limit at the largest uint8_t keeps the narrowing of the index lossless, even if
  // the caller passes more.
  ReadByteMap (Key, std::min<uint64_t> (MaxIndex, 0xFF), Out);
}

void
TOML_TABLE::ByteMap (
  const char                                 *Key,
  uint64_t                                   MaxIndex,
  std::vector<std::pair<uint16_t, uint8_t>>  *Out
  )
{
  // The same cap for 16-bit indexes.
  ReadByteMap (Key, std::min<uint64_t> (MaxIndex, 0xFFFF), Out);
}

// Call it after all reads of this table, since any key not yet asked for counts as unknown. It
// looks at this table's own keys; a nested table needs a call on its own reader.
bool
TOML_TABLE::CheckUnknown ()
{
  if (!mOk) {
    return false;
  }

  auto Unknown = TomlFirstUnknownKey (mTable, mKnown);
  if (Unknown == mTable.cend ()) {
    return true;
  }

  const toml::key  &Key   = Unknown->first;
  const toml::node &Value = Unknown->second;
  const std::string Name (Key.str ());
  // Only a table at the top level is called a table, in the form of its header; further down it is
  // a key "in" the named parent.
  std::string       What  = Value.is_table () && mName.empty () ? "unknown table [" + Name + "]"
                                                                 : "unknown key '" + Name + "'" +
                                                                     (mName.empty () ? "" : " in [" + mName + "]");
  // The position is that of the key, not of its value, so the column points at the misspelt word.
  return Fail (Key.source (), What + DidYouMean (Name, std::vector<std::string>(mKnown.begin (), mKnown.end ())) +
               " (known: " + TomlKnownList (mKnown) + ")");
}

// Keeps the first mistake and drops later ones. The constant false lets callers return the call
// directly.
bool
TOML_TABLE::Fail (
  const toml::source_region  &Source,
  const std::string          &Message
  )
{
  if (mOk) {
    *mError = TomlWhere (Source) + Message;
    mOk     = false;
  }

  return false;
}

// At the top level the name is empty, so the key stands alone without a leading dot.
std::string
TOML_TABLE::KeyName (
  const char  *Key
  ) const
{
  return mName.empty () ? std::string (Key) : mName + "." + Key;
}

} // namespace platforminfo_toml
