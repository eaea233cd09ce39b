/** @file
  The TOML helpers of board descriptions: checked table readers.
**/
#include "TomlReader.h"
#include "BinaryFile.h"

#include <cstdio>
#include <filesystem>

namespace sim {

namespace {

/** A byte-map index: decimal, or hex with 0x; at most 10 characters. **/
bool
ParseIndex (
  const std::string  &Text,
  UINT64             *Value
  )
{
  if (Text.empty () || Text.size () > 10) {
    return false;
  }

  bool        IsHex  = Text.size () > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  size_t      Start  = IsHex ? 2 : 0;
  UINT64      Result = 0;
  for (size_t Index = Start; Index < Text.size (); Index++) {
    char C = Text[Index];
    int  Digit;
    if (C >= '0' && C <= '9') {
      Digit = C - '0';
    } else if (IsHex && C >= 'a' && C <= 'f') {
      Digit = C - 'a' + 10;
    } else if (IsHex && C >= 'A' && C <= 'F') {
      Digit = C - 'A' + 10;
    } else {
      return false;
    }

    Result = Result * (IsHex ? 16 : 10) + static_cast<UINT64>(Digit);
  }

  *Value = Result;
  return true;
}

} // namespace

bool
ParseHexBytes (
  const std::string   &Text,
  std::vector<UINT8>  *Out
  )
{
  std::vector<UINT8> Bytes;
  int                High = -1;
  for (char C : Text) {
    int Digit;
    if (C == ' ' || C == '\t' || C == '\n' || C == '\r') {
      if (High >= 0) {
        return false;   // a lone digit before the gap
      }
      continue;
    } else if (C >= '0' && C <= '9') {
      Digit = C - '0';
    } else if (C >= 'a' && C <= 'f') {
      Digit = C - 'a' + 10;
    } else if (C >= 'A' && C <= 'F') {
      Digit = C - 'A' + 10;
    } else {
      return false;
    }

    if (High < 0) {
      High = Digit;
    } else {
      Bytes.push_back (static_cast<UINT8>((High << 4) | Digit));
      High = -1;
    }
  }

  if (High >= 0) {
    return false;
  }

  *Out = std::move (Bytes);
  return true;
}

EFI_STATUS
NativeStatus (
  UINT32  Status
  )
{
  EFI_STATUS Native = Status & 0x1FFFFFFFu;
  if ((Status & 0x80000000u) != 0) {
    Native |= MAX_BIT;
  }
  if ((Status & 0x20000000u) != 0) {
    Native |= static_cast<EFI_STATUS>(1) << (sizeof (EFI_STATUS) * 8 - 3);
  }

  return Native;
}

std::string
TomlInBase (
  int64_t            Value,
  toml::value_flags  Flags
  )
{
  unsigned    Base   = 10;
  const char *Prefix = "";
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

  UINT64      Magnitude = Value < 0 ? 0 - static_cast<UINT64>(Value) : static_cast<UINT64>(Value);
  std::string Digits;
  do {
    Digits.insert (Digits.begin (), "0123456789ABCDEF"[Magnitude % Base]);
    Magnitude /= Base;
  } while (Magnitude != 0);

  return (Value < 0 ? "-" : "") + std::string (Prefix) + Digits;
}

bool
TOML_TABLE::Has (
  const char  *Key
  )
{
  mKnown.push_back (Key);
  return mTable.contains (Key);
}

bool
TOML_TABLE::ReadUnsigned (
  const char  *Key,
  UINT64      Min,
  UINT64      Max,
  UINT64      *Value
  )
{
  if (!Has (Key) || !mOk) {
    return false;
  }

  const toml::node &Node = *mTable.get (Key);
  if (!Node.is_integer ()) {
    return Fail (Node.source (), KeyName (Key) + " must be an integer, not " + TomlTypeName (Node));
  }

  int64_t Raw = Node.as_integer ()->get ();
  if (Raw < 0 || static_cast<UINT64>(Raw) < Min || static_cast<UINT64>(Raw) > Max) {
    //
    // The value as it was written and the range in the same base, so that
    // 0x100 is compared with 0xFF and 256 with 255.
    //
    const toml::value_flags Flags = Node.as_integer ()->flags ();
    return Fail (Node.source (), KeyName (Key) + " = " + TomlInBase (Raw, Flags) + " is out of range (" +
                 TomlInBase (static_cast<int64_t>(Min), Flags) + " to " + TomlInBase (static_cast<int64_t>(Max), Flags) +
                 ")");
  }

  *Value = static_cast<UINT64>(Raw);
  return true;
}

VOID
TOML_TABLE::Bool (
  const char  *Key,
  BOOLEAN     *Out
  )
{
  if (!Has (Key) || !mOk) {
    return;
  }

  const toml::node &Node = *mTable.get (Key);
  if (!Node.is_boolean ()) {
    Fail (Node.source (), KeyName (Key) + " must be true or false, not " + TomlTypeName (Node));
    return;
  }

  *Out = Node.as_boolean ()->get () ? TRUE : FALSE;
}

bool
TOML_TABLE::String (
  const char   *Key,
  std::string  *Out
  )
{
  if (!Has (Key) || !mOk) {
    return false;
  }

  const toml::node &Node = *mTable.get (Key);
  if (!Node.is_string ()) {
    return Fail (Node.source (), KeyName (Key) + " must be a string, not " + TomlTypeName (Node));
  }

  *Out = Node.as_string ()->get ();
  return true;
}

std::unique_ptr<TOML_TABLE>
TOML_TABLE::SubTable (
  const char  *Key
  )
{
  if (!Has (Key) || !mOk) {
    return nullptr;
  }

  const toml::node &Node = *mTable.get (Key);
  if (!Node.is_table ()) {
    Fail (Node.source (), KeyName (Key) + " must be a table");
    return nullptr;
  }

  return std::make_unique<TOML_TABLE>(*Node.as_table (), KeyName (Key), mError);
}

std::vector<std::unique_ptr<TOML_TABLE>>
TOML_TABLE::TableArray (
  const char  *Key
  )
{
  std::vector<std::unique_ptr<TOML_TABLE>> Tables;
  if (!Has (Key) || !mOk) {
    return Tables;
  }

  const toml::node &Node = *mTable.get (Key);
  if (!Node.is_array () || (!Node.as_array ()->empty () && !Node.as_array ()->is_array_of_tables ())) {
    Fail (Node.source (), KeyName (Key) + " must be an array of tables ([[" + KeyName (Key) + "]] or [{...}])");
    return Tables;
  }

  size_t Index = 0;
  for (const toml::node &Element : *Node.as_array ()) {
    Tables.push_back (std::make_unique<TOML_TABLE>(*Element.as_table (), KeyName (Key) + "[" +
                                                   std::to_string (Index++) + "]", mError));
  }

  return Tables;
}

bool
TOML_TABLE::HexBytes (
  const char          *Key,
  std::vector<UINT8>  *Out
  )
{
  std::string Text;
  if (!String (Key, &Text)) {
    return false;
  }

  if (!ParseHexBytes (Text, Out)) {
    return Fail (mTable.get (Key)->source (), KeyName (Key) + " = \"" + Text +
                 "\" is not a string of hex bytes (for example \"01 a5\")");
  }

  return true;
}

VOID
TOML_TABLE::ByteMap (
  const char                            *Key,
  UINT64                                MaxIndex,
  std::vector<std::pair<UINT8, UINT8>>  *Out
  )
{
  if (!Has (Key) || !mOk) {
    return;
  }

  const toml::node &Node = *mTable.get (Key);
  if (!Node.is_table ()) {
    Fail (Node.source (), KeyName (Key) + " must be a table of index = value pairs, for example { 0x40 = 0x12 }");
    return;
  }

  for (auto &&[Index, Value] : *Node.as_table ()) {
    const std::string Text (Index.str ());
    UINT64            Number = 0;
    if (!ParseIndex (Text, &Number) || Number > MaxIndex) {
      Fail (Index.source (), KeyName (Key) + ": index '" + Text + "' is not a number from 0x0 to " + TomlHex (MaxIndex));
      return;
    }

    if (!Value.is_integer () || Value.as_integer ()->get () < 0 || Value.as_integer ()->get () > 0xFF) {
      Fail (Value.source (), KeyName (Key) + "." + Text + " must be a byte (0x0 to 0xFF)");
      return;
    }

    Out->emplace_back (static_cast<UINT8>(Number), static_cast<UINT8>(Value.as_integer ()->get ()));
  }
}

bool
TOML_TABLE::CheckUnknown ()
{
  if (!mOk) {
    return false;
  }

  auto Unknown = platforminfo_toml::TomlFirstUnknownKey (mTable, mKnown);
  if (Unknown == mTable.cend ()) {
    return true;
  }

  const toml::key  &Key   = Unknown->first;
  const toml::node &Value = Unknown->second;
  std::string      What  = Value.is_table () && mName.empty () ? "unknown table [" + std::string (Key.str ()) + "]"
                                                                : "unknown key '" + std::string (Key.str ()) + "'" +
                                                                    (mName.empty () ? "" : " in [" + mName + "]");
  return Fail (Key.source (), What + " (known: " + platforminfo_toml::TomlKnownList (mKnown) + ")");
}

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

std::string
TOML_TABLE::KeyName (
  const char  *Key
  ) const
{
  return mName.empty () ? std::string (Key) : mName + "." + Key;
}

BOARD_TOML::BOARD_TOML (
  const toml::table  &Root,
  std::string        BaseDir,
  std::string        *Error
  )
  : mRoot (Root), mBaseDir (std::move (BaseDir)), mError (Error), mTop (Root, "", Error)
{
}

TOML_TABLE *
BOARD_TOML::Section (
  const char  *Name
  )
{
  for (SECTION &Known : mSections) {
    if (std::string_view (Known.Name) == Name) {
      return Known.Reader.get ();
    }
  }

  SECTION New{ Name, nullptr };
  if (mTop.Has (Name) && mTop.Ok ()) {
    const toml::node &Node = *mRoot.get (Name);
    if (Node.is_table ()) {
      New.Reader = std::make_unique<TOML_TABLE>(*Node.as_table (), Name, mError);
    } else {
      mTop.Fail (Node.source (), std::string ("'") + Name + "' must be a table ([" + Name + "])");
    }
  }

  mSections.push_back (std::move (New));
  return mSections.back ().Reader.get ();
}

std::string
BOARD_TOML::Resolve (
  const std::string  &Name
  ) const
{
  std::filesystem::path Path (Name);
  if (Path.is_absolute () || mBaseDir.empty ()) {
    return Path.string ();
  }

  return (std::filesystem::path (mBaseDir) / Path).string ();
}

bool
BOARD_TOML::ReadFile (
  TOML_TABLE          &Reader,
  const char          *Key,
  const std::string   &Name,
  size_t              MaxBytes,
  std::vector<UINT8>  *Out
  ) const
{
  std::string FileError;
  if (!ReadBinaryFile (Resolve (Name), MaxBytes, Out, &FileError)) {
    return Reader.Fail (Reader.Table ().get (Key)->source (), Reader.KeyName (Key) + ": " + FileError);
  }

  return true;
}

bool
BOARD_TOML::Ok () const
{
  if (!mTop.Ok ()) {
    return false;
  }

  for (const SECTION &Known : mSections) {
    if (Known.Reader != nullptr && !Known.Reader->Ok ()) {
      return false;
    }
  }

  return true;
}

bool
BOARD_TOML::CheckUnknown ()
{
  for (SECTION &Known : mSections) {
    if (Known.Reader != nullptr && !Known.Reader->CheckUnknown ()) {
      return false;
    }
  }

  return mTop.CheckUnknown ();
}

} // namespace sim
