/** @file
  Setup defaults file tool: the TOML description ([file], [[section]],
  [[section.record]]) with key, type and range checks that name the line
  and column.
**/
#include "SetupImage.h"

#include <Formats/Toml/TomlConfig.h>
#include <Formats/Toml/TomlText.h>

#include <cctype>
#include <cstdio>
#include <limits>

namespace setup {

namespace {

using platforminfo_toml::TomlHex;
using platforminfo_toml::TomlTypeName;
using platforminfo_toml::TomlWhere;

/** Largest record data a description may ask for: what a file's 24-bit size can hold. **/
constexpr uint64_t MAX_DATA_BYTES = FFS_MAX_SIZE;

/**
  The keys of one table: each accessor marks its key as known and checks
  type and range; the first problem is kept with its line and column, and
  every accessor is a no-op after it.
**/
class KEY_READER {
public:
  // The table is held by reference and the message by pointer, so both must outlive the reader.
  // The message is written only on failure, which lets a caller hand the same string to several
  // readers in turn.
  KEY_READER (const toml::table &Table, std::string Name, std::string *Error)
    : mTable (Table), mName (std::move (Name)), mError (Error) {}

  bool Ok () const { return mOk; }

  // Gives the dotted name used in messages: "size" in the reader named "file" is "file.size". The
  // top-level reader has an empty name and shows the bare key.
  std::string
  KeyName (
    const std::string  &Key
    ) const
  {
    return mName.empty () ? Key : mName + "." + Key;
  }

  /** The node of Key, or null when absent or after an error. **/
  const toml::node *
  Get (
    const char  *Key
    )
  {
    // The key is recorded before the error test and even when it is absent, so it counts as known
    // and appears in the "known:" list. Only the pointer is kept, so Key has to outlive the
    // reader, as a string literal does.
    mKnown.push_back (Key);
    return mOk ? mTable.get (Key) : nullptr;
  }

  // Returns false in every case, so a caller can report and leave with one return statement. A
  // second failure keeps the first message, which is the one nearest the cause.
  bool
  Fail (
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

  /** An integer node in [0, Max]. **/
  bool
  CheckUnsigned (
    const toml::node   &Node,
    const std::string  &Name,
    uint64_t           Max,
    uint64_t           *Value
    )
  {
    if (!Node.is_integer ()) {
      return Fail (Node.source (), Name + " must be an integer, not " + TomlTypeName (Node));
    }
    // TOML integers are signed 64-bit. The sign is tested before the cast, because -1 cast to
    // unsigned would pass when Max is the largest 64-bit value.
    int64_t Raw = Node.as_integer ()->get ();
    if (Raw < 0 || static_cast<uint64_t>(Raw) > Max) {
      return Fail (Node.source (), Name + " = " + std::to_string (Raw) + " is out of range (0x0 to " + TomlHex (Max) + ")");
    }
    *Value = static_cast<uint64_t>(Raw);
    return true;
  }

  // False means either absent or wrong, and *Out is untouched in both cases, so the default
  // already in the structure survives. The limit defaults to the largest value of T; an explicit
  // Max must also fit T, or the cast at the end would drop bits.
  template <typename T>
  bool
  Unsigned (
    const char  *Key,
    T           *Out,
    uint64_t    Max = std::numeric_limits<T>::max ()
    )
  {
    const toml::node *Node  = Get (Key);
    uint64_t         Value = 0;
    if (Node == nullptr || !CheckUnsigned (*Node, KeyName (Key), Max, &Value)) {
      return false;
    }
    *Out = static_cast<T>(Value);
    return true;
  }

  // Fills the optional only when the key is present and valid. This keeps "length = 0", a
  // deliberate value, distinct from no length at all.
  template <typename T>
  void
  Optional (
    const char        *Key,
    std::optional<T>  *Out,
    uint64_t          Max = std::numeric_limits<T>::max ()
    )
  {
    T Value{};
    if (Unsigned (Key, &Value, Max)) {
      *Out = Value;
    }
  }

  // An absent key returns false without an error, while a wrong type returns false with one.
  // Callers use the result as "was it given" and leave it to CheckUnknown to stop on the error.
  bool
  String (
    const char   *Key,
    std::string  *Out
    )
  {
    const toml::node *Node = Get (Key);
    if (Node == nullptr) {
      return false;
    }
    if (!Node->is_string ()) {
      return Fail (Node->source (), KeyName (Key) + " must be a string, not " + TomlTypeName (*Node));
    }
    *Out = Node->as_string ()->get ();
    return true;
  }

  bool
  Guid (
    const char  *Key,
    GUID        *Out
    )
  {
    std::string Text;
    if (!String (Key, &Text)) {
      return false;
    }
    if (!ParseGuid (Text, Out)) {
      // The second lookup cannot return null here, since String has just found the same key. It is
      // needed for the source position of the value.
      return Fail (mTable.get (Key)->source (), KeyName (Key) + " = \"" + Text +
                   "\" is not a GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
    }
    return true;
  }

  /** After the accessors: a key nobody asked for is an error. **/
  bool
  CheckUnknown ()
  {
    // This also makes CheckUnknown the common exit for earlier failures: the accessors can be
    // called in a row without testing each one. It must come after the last Get, or a valid key
    // not yet asked for would be reported as unknown.
    if (!mOk) {
      return false;
    }
    auto Unknown = platforminfo_toml::TomlFirstUnknownKey (mTable, mKnown);
    if (Unknown == mTable.cend ()) {
      return true;
    }
    const toml::key  &Key   = Unknown->first;
    const toml::node &Value = Unknown->second;
    // Only the top-level reader has an empty name. There a stray [files] reads "unknown table
    // [files]", while a stray key in a section reads "unknown key 'frobnicate' in section[0]".
    std::string What = mName.empty () && Value.is_table () ? "unknown table [" + std::string (Key.str ()) + "]"
                                                           : "unknown key '" + std::string (Key.str ()) + "'" +
                                                               (mName.empty () ? "" : " in " + mName);
    return Fail (Key.source (), What + " (known: " + platforminfo_toml::TomlKnownList (mKnown) + ")");
  }

private:
  const toml::table         &mTable;
  std::string               mName;
  std::string               *mError;
  std::vector<const char *> mKnown;
  bool                      mOk = true;
};

/** An array of tables under Key ([[key]]); null when absent. Empty arrays are allowed. **/
const toml::array *
TableArray (
  KEY_READER  &Reader,
  const char  *Key,
  const char  *Shape
  )
{
  const toml::node *Node = Reader.Get (Key);
  if (Node == nullptr) {
    return nullptr;
  }
  const toml::array *Array = Node->as_array ();
  // Every element is known to be a table once this test passes. ParseSection and ParseSetupTable
  // depend on that when they dereference as_table () without a null check.
  if (Array == nullptr || (!Array->empty () && !Array->is_array_of_tables ())) {
    Reader.Fail (Node->source (), Reader.KeyName (Key) + " must be an array of tables (" + Shape + "), not " +
                 TomlTypeName (*Node));
    return nullptr;
  }
  return Array;
}

// The node must already be known to be a string. Digits are gathered first and paired afterwards,
// so white space may stand anywhere: "01 02\n 0A0b" gives 01 02 0A 0B. An empty string is accepted
// and gives no bytes.
bool
HexData (
  KEY_READER            &Reader,
  const toml::node      &Node,
  const std::string     &Name,
  std::vector<uint8_t>  *Out
  )
{
  const std::string &Text = Node.as_string ()->get ();
  std::string       Digits;
  for (size_t Index = 0; Index < Text.size (); Index++) {
    // The cast matters because isxdigit and isspace are undefined for negative values, which a
    // plain char holds for bytes above 0x7F on many platforms.
    unsigned char Character = static_cast<unsigned char>(Text[Index]);
    if (std::isxdigit (Character)) {
      Digits += static_cast<char>(Character);
    } else if (!std::isspace (Character)) {
      // The position counts from 1 and includes white space, so in "01 0g" the bad character is
      // number 5.
      return Reader.Fail (Node.source (), Name + ": character " + std::to_string (Index + 1) +
                          " is not a hex digit (bytes are written \"00 1f a5\")");
    }
  }
  if (Digits.size () % 2 != 0) {
    return Reader.Fail (Node.source (), Name + " has an odd number of hex digits");
  }
  for (size_t Index = 0; Index < Digits.size (); Index += 2) {
    Out->push_back (static_cast<uint8_t>(std::stoul (Digits.substr (Index, 2), nullptr, 16)));
  }
  return true;
}

/** fill = 0x5A or fill = [0x01, 0x02]: the pattern repeated to Size bytes. **/
bool
FillPattern (
  KEY_READER            &Reader,
  const toml::node      &Node,
  const std::string     &Name,
  std::vector<uint8_t>  *Pattern
  )
{
  uint64_t Value = 0;
  if (Node.is_integer ()) {
    if (!Reader.CheckUnsigned (Node, Name, 0xFF, &Value)) {
      return false;
    }
    Pattern->push_back (static_cast<uint8_t>(Value));
    return true;
  }
  const toml::array *Array = Node.as_array ();
  // An empty array has to be refused here, because ParseRecord takes the offset modulo the pattern
  // size and would divide by zero.
  if (Array == nullptr || Array->empty ()) {
    return Reader.Fail (Node.source (), Name + " must be a byte or a non-empty array of bytes, not " + TomlTypeName (Node));
  }
  for (size_t Index = 0; Index < Array->size (); Index++) {
    if (!Reader.CheckUnsigned ((*Array)[Index], Name + "[" + std::to_string (Index) + "]", 0xFF, &Value)) {
      return false;
    }
    Pattern->push_back (static_cast<uint8_t>(Value));
  }
  return true;
}

// Accepts one mark name or an array of them and ORs the bits together, so naming a mark twice
// changes nothing. An empty array sets no bit, and the record then goes on as an ordinary one.
bool
NoDataMarks (
  KEY_READER         &Reader,
  const toml::node   &Node,
  const std::string  &Name,
  uint8_t            *Marks
  )
{
  struct { const char *Key; uint8_t Mark; } Known[] = {
    { "state",      MARK_STATE      },
    { "attributes", MARK_ATTRIBUTES },
    { "name_size",  MARK_NAME_SIZE  },
    { "data_size",  MARK_DATA_SIZE  },
  };
  // A non-string element and an unknown name fall through to the same error, positioned at the
  // element rather than at the whole array.
  auto One = [&](const toml::node &Element) {
    if (const auto *Text = Element.as_string ()) {
      for (const auto &Entry : Known) {
        if (Text->get () == Entry.Key) {
          *Marks |= Entry.Mark;
          return true;
        }
      }
    }
    return Reader.Fail (Element.source (), Name + " names the marks \"state\", \"attributes\", \"name_size\" and "
                        "\"data_size\" (a string or an array of them)");
  };
  if (const toml::array *Array = Node.as_array ()) {
    for (const toml::node &Element : *Array) {
      if (!One (Element)) {
        return false;
      }
    }
    return true;
  }
  return One (Node);
}

// Works in two passes: first every key is read and type-checked, then the combinations are judged.
// The Has... flags mean nothing after a type error, so the CheckUnknown call between the passes
// has to stay there.
bool
ParseRecord (
  const toml::table  &Table,
  const std::string  &Name,
  SETUP_RECORD       *Record,
  std::string        *Error
  )
{
  KEY_READER  Reader (Table, Name, Error);
  std::string Variable;
  bool        HasVariable = Reader.String ("variable", &Variable);
  bool        HasGuid     = Reader.Guid ("guid", &Record->VendorGuid);
  bool        HasName     = Reader.String ("name", &Record->Name);
  const toml::node *Data  = Reader.Get ("data");
  const toml::node *Fill  = Reader.Get ("fill");
  uint32_t    Size        = 0;
  bool        HasSize     = Reader.Unsigned ("size", &Size, MAX_DATA_BYTES);
  Reader.Unsigned ("state", &Record->State);
  Reader.Unsigned ("attributes", &Record->Attributes);
  const toml::node *Marks = Reader.Get ("no_data");
  Reader.Optional ("name_size", &Record->NameSize);
  Reader.Optional ("data_size", &Record->DataSize);
  Reader.Unsigned ("start_id", &Record->StartId);
  if (!Reader.CheckUnknown ()) {
    return false;
  }

  int Index = -1;
  // Equal flags cover both mistakes at once: neither key given and both given.
  if (HasVariable == HasGuid) {
    return Reader.Fail (Table.source (), Name + " takes one of 'variable' (a setup variable name) and 'guid'");
  }
  if (HasVariable) {
    Index = FindSetupVariableByName (Variable);
    if (Index < 0) {
      std::string List;
      for (const SETUP_VARIABLE &Known : SetupVariables ()) {
        List += (List.empty () ? "" : ", ") + std::string (Known.Name);
      }
      return Reader.Fail (Table.get ("variable")->source (), Reader.KeyName ("variable") + " = \"" + Variable +
                          "\" is not a setup variable (known: " + List + ")");
    }
    Record->VendorGuid = SetupVariables ()[static_cast<size_t>(Index)].Guid;
  } else {
    // A GUID that belongs to the table gets the same defaults as its variable name would. With the
    // GUID of PchSetup and "size = 3" the record is named PchSetup and holds 77 78 79.
    Index = FindSetupVariable (Record->VendorGuid);
  }

  if (Marks != nullptr && !NoDataMarks (Reader, *Marks, Reader.KeyName ("no_data"), &Record->Marks)) {
    return false;
  }
  // Only the keys that would add bytes after the header are refused; state, attributes, start_id
  // and the size overrides still apply. Returning here, before the default name is filled in,
  // keeps the marked record free of a name.
  if (Record->Marks != 0) {
    if (HasName || Data != nullptr || Fill != nullptr || HasSize) {
      return Reader.Fail (Marks->source (), Name + ": a record with no_data marks is its header alone; it takes no "
                          "name, data, fill or size");
    }
    return true;
  }

  // The test is on the key, not on the text, so an explicit name = "" stays empty and does not get
  // the table name.
  if (!HasName && Index >= 0) {
    Record->Name = SetupVariables ()[static_cast<size_t>(Index)].Name;
  }
  if (Data != nullptr && (Fill != nullptr || HasSize)) {
    return Reader.Fail (Data->source (), Name + ": 'data' gives the bytes; it takes no 'fill' or 'size'");
  }
  if (Data != nullptr) {
    if (!Data->is_string ()) {
      return Reader.Fail (Data->source (), Reader.KeyName ("data") + " must be a string of hex bytes, not " +
                          TomlTypeName (*Data));
    }
    return HexData (Reader, *Data, Reader.KeyName ("data"), &Record->Data);
  }
  // Without a size the table supplies it, so MemBootHealthConfig gets 19 bytes. A GUID outside the
  // table has no such size to fall back on.
  if (!HasSize) {
    if (Index < 0) {
      return Reader.Fail (Table.source (), Name + ": a GUID outside the setup variable table needs 'data', or "
                          "'fill' with 'size'");
    }
    Size = SetupVariables ()[static_cast<size_t>(Index)].Size;
  }
  if (Fill != nullptr) {
    std::vector<uint8_t> Pattern;
    if (!FillPattern (Reader, *Fill, Reader.KeyName ("fill"), &Pattern)) {
      return false;
    }
    Record->Data.resize (Size);
    // The pattern restarts from its first byte and may be cut at the end: [0xAB, 0xCD] over 19
    // bytes puts CD at offset 17 and AB at offset 18. A size of 0 leaves the data empty.
    for (size_t Offset = 0; Offset < Size; Offset++) {
      Record->Data[Offset] = Pattern[Offset % Pattern.size ()];
    }
    return true;
  }
  // Reached by a foreign GUID that has a size but no fill: the length is known, but there are no
  // built-in contents to take it from.
  if (Index < 0) {
    return Reader.Fail (Table.source (), Name + ": a GUID outside the setup variable table needs 'data', or "
                        "'fill' with 'size'");
  }
  Record->Data = DefaultVariableData (static_cast<size_t>(Index), Size);
  return true;
}

bool
ParseSection (
  const toml::table  &Table,
  const std::string  &Name,
  SETUP_SECTION      *Section,
  std::string        *Error
  )
{
  KEY_READER Reader (Table, Name, Error);
  Reader.Unsigned ("type", &Section->Type);
  if (const toml::node *Info = Reader.Get ("default_info")) {
    const toml::array *List = Info->as_array ();
    if (List == nullptr) {
      return Reader.Fail (Info->source (), Reader.KeyName ("default_info") +
                          " must be an array of [DefaultId, BoardId] pairs, not " + TomlTypeName (*Info));
    }
    // A given list replaces the default entry and does not add to it. Leaving the key out keeps
    // the (0, 0) default, while an empty list leaves the section without entries.
    Section->DefaultInfo.clear ();
    for (size_t Index = 0; Index < List->size (); Index++) {
      const std::string Entry = Reader.KeyName ("default_info") + "[" + std::to_string (Index) + "]";
      const toml::array *Pair = (*List)[Index].as_array ();
      if (Pair == nullptr || Pair->size () != 2) {
        return Reader.Fail ((*List)[Index].source (), Entry + " must be a pair [DefaultId, BoardId]");
      }
      uint64_t DefaultId = 0;
      uint64_t BoardId   = 0;
      if (!Reader.CheckUnsigned ((*Pair)[0], Entry + " DefaultId", 0xFFFF, &DefaultId) ||
          !Reader.CheckUnsigned ((*Pair)[1], Entry + " BoardId", 0xFFFF, &BoardId)) {
        return false;
      }
      Section->DefaultInfo.push_back ({ static_cast<uint16_t>(DefaultId), static_cast<uint16_t>(BoardId) });
    }
  }
  Reader.Guid ("store_signature", &Section->StoreSignature);
  Reader.Unsigned ("store_format", &Section->StoreFormat);
  Reader.Unsigned ("store_state", &Section->StoreState);
  Reader.Optional ("store_size", &Section->StoreSize);
  // The end word takes three forms: true writes the usual list end, false writes no end word, and
  // an integer is written as given. The StartId value is the one 16-bit integer refused, because a
  // walk would read it as another record.
  if (const toml::node *End = Reader.Get ("end")) {
    uint64_t Value = 0;
    if (End->is_boolean ()) {
      Section->End = End->as_boolean ()->get () ? std::optional<uint16_t>(RECORD_LIST_END) : std::nullopt;
    } else if (!End->is_integer ()) {
      return Reader.Fail (End->source (), Reader.KeyName ("end") + " must be the end word (an integer) or true/false, "
                          "not " + TomlTypeName (*End));
    } else if (!Reader.CheckUnsigned (*End, Reader.KeyName ("end"), 0xFFFF, &Value)) {
      return false;
    } else if (Value == RECORD_START_ID) {
      return Reader.Fail (End->source (), Reader.KeyName ("end") + " = 0x55AA would start a record");
    } else {
      Section->End = static_cast<uint16_t>(Value);
    }
  }
  Reader.Optional ("length", &Section->Length, FFS_MAX_SIZE);
  Reader.Optional ("header_size", &Section->HeaderSize);
  // "record" has to be asked for before CheckUnknown, or it would be reported as unknown. The
  // records themselves are parsed afterwards, so a mistake in the section's own keys is reported
  // ahead of one in its records.
  const toml::array *Records = TableArray (Reader, "record", "[[section.record]]");
  if (!Reader.CheckUnknown ()) {
    return false;
  }
  if (Records != nullptr) {
    for (size_t Index = 0; Index < Records->size (); Index++) {
      SETUP_RECORD Record;
      if (!ParseRecord (*(*Records)[Index].as_table (), Name + ".record[" + std::to_string (Index) + "]", &Record,
                        Error)) {
        return false;
      }
      Section->Records.push_back (std::move (Record));
    }
  }
  return true;
}

} // namespace

bool
ParseSetupTable (
  const toml::table  &Root,
  SETUP_FILE         *Out,
  std::string        *Error
  )
{
  // The result is collected in a local file and moved to *Out at the very end, so a failed parse
  // leaves the caller's structure as it was.
  SETUP_FILE  File;
  std::string Message;
  KEY_READER  Top (Root, "", &Message);
  // When 'file' is not a table, the failure is stored in Top. The section lookup then returns null
  // and CheckUnknown below returns false, so no return is needed in this branch.
  if (const toml::node *Node = Top.Get ("file")) {
    if (!Node->is_table ()) {
      Top.Fail (Node->source (), "'file' must be a table ([file]), not " + TomlTypeName (*Node));
    } else {
      KEY_READER Reader (*Node->as_table (), "file", &Message);
      Reader.Guid ("name", &File.Name);
      Reader.Unsigned ("type", &File.Type);
      Reader.Unsigned ("attributes", &File.Attributes);
      Reader.Unsigned ("state", &File.State);
      Reader.Optional ("size", &File.Size, FFS_MAX_SIZE);
      // This reader has its own error state, which Top does not see. Without the return here, a
      // mistake inside [file] would be lost and the parse would succeed.
      if (!Reader.CheckUnknown ()) {
        *Error = Message;
        return false;
      }
    }
  }
  const toml::array *Sections = TableArray (Top, "section", "[[section]]");
  if (!Top.CheckUnknown ()) {
    *Error = Message;
    return false;
  }
  if (Sections != nullptr) {
    for (size_t Index = 0; Index < Sections->size (); Index++) {
      SETUP_SECTION Section;
      if (!ParseSection (*(*Sections)[Index].as_table (), "section[" + std::to_string (Index) + "]", &Section,
                         &Message)) {
        *Error = Message;
        return false;
      }
      File.Sections.push_back (std::move (Section));
    }
  }
  *Out = std::move (File);
  return true;
}

bool
ParseSetupToml (
  const std::string  &Text,
  SETUP_FILE         *Out,
  std::string        *Error
  )
{
  toml::table Root;
  // Syntax errors arrive as exceptions and are turned into the same "line, column" text that the
  // key checks produce, so callers handle one kind of failure.
  try {
    Root = toml::parse (Text);
  } catch (const toml::parse_error &Problem) {
    *Error = TomlWhere (Problem.source ()) + std::string (Problem.description ());
    return false;
  }
  return ParseSetupTable (Root, Out, Error);
}

} // namespace setup
