/** @file
  Setup defaults file tool: the TOML description ([file], [[section]],
  [[section.record]]) read with the checked table reader of Formats/Toml:
  key, type and range checks that name the line and column.
**/
#include "SetupImage.h"

#include <Formats/Toml/TomlConfig.h>
#include <Formats/Toml/TomlTable.h>
#include <Formats/Toml/TomlText.h>

#include <limits>

namespace setup {

namespace {

using platforminfo_toml::TomlTypeName;
using platforminfo_toml::TomlWhere;

/** Largest record data a description may ask for: what a file's 24-bit size can hold. **/
constexpr uint64_t MAX_DATA_BYTES = FFS_MAX_SIZE;

using platforminfo_toml::TOML_TABLE;

/** Optional raw field: stored when Key is present and in range. **/
template <typename T>
void
Optional (
  TOML_TABLE        &Reader,
  const char        *Key,
  std::optional<T>  *Out,
  uint64_t          Max = std::numeric_limits<T>::max ()
  )
{
  uint64_t Value = 0;
  if (Reader.ReadUnsigned (Key, 0, Max, &Value)) {
    *Out = static_cast<T>(Value);
  }
}

/** True when Key is present, in [0, Max] and stored. **/
template <typename T>
bool
Unsigned (
  TOML_TABLE  &Reader,
  const char  *Key,
  T           *Out,
  uint64_t    Max = std::numeric_limits<T>::max ()
  )
{
  uint64_t Value = 0;
  if (!Reader.ReadUnsigned (Key, 0, Max, &Value)) {
    return false;
  }
  *Out = static_cast<T>(Value);
  return true;
}

/** True when Key is present and a GUID string. **/
bool
Guid (
  TOML_TABLE  &Reader,
  const char  *Key,
  GUID        *Out
  )
{
  std::string Text;
  if (!Reader.String (Key, &Text)) {
    return false;
  }
  if (!ParseGuid (Text, Out)) {
    return Reader.Fail (Reader.Table ().get (Key)->source (), Reader.KeyName (Key) + " = \"" + Text +
                        "\" is not a GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
  }
  return true;
}

/** fill = 0x5A or fill = [0x01, 0x02]: the pattern repeated to Size bytes. **/
bool
FillPattern (
  TOML_TABLE            &Reader,
  const toml::node      &Node,
  const std::string     &Name,
  std::vector<uint8_t>  *Pattern
  )
{
  uint64_t Value = 0;
  if (Node.is_integer ()) {
    if (!Reader.UnsignedNode (Node, Name, 0, 0xFF, &Value)) {
      return false;
    }
    Pattern->push_back (static_cast<uint8_t>(Value));
    return true;
  }
  const toml::array *Array = Node.as_array ();
  if (Array == nullptr || Array->empty ()) {
    return Reader.Fail (Node.source (), Name + " must be a byte or a non-empty array of bytes, not " + TomlTypeName (Node));
  }
  for (size_t Index = 0; Index < Array->size (); Index++) {
    if (!Reader.UnsignedNode ((*Array)[Index], Name + "[" + std::to_string (Index) + "]", 0, 0xFF, &Value)) {
      return false;
    }
    Pattern->push_back (static_cast<uint8_t>(Value));
  }
  return true;
}

bool
NoDataMarks (
  TOML_TABLE         &Reader,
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

bool
ParseRecord (
  TOML_TABLE    &Reader,
  SETUP_RECORD  *Record
  )
{
  const toml::table &Table = Reader.Table ();
  const std::string &Name  = Reader.Name ();
  std::string       Variable;
  bool        HasVariable = Reader.String ("variable", &Variable);
  bool        HasGuid     = Guid (Reader, "guid", &Record->VendorGuid);
  bool        HasName     = Reader.String ("name", &Record->Name);
  const toml::node *Data  = Reader.Get ("data");
  const toml::node *Fill  = Reader.Get ("fill");
  const toml::node *BytesNode = Reader.Has ("bytes") ? Reader.Table ().get ("bytes") : nullptr;
  uint32_t    Size        = 0;
  bool        HasSize     = Unsigned (Reader, "size", &Size, MAX_DATA_BYTES);
  Unsigned (Reader, "state", &Record->State);
  Unsigned (Reader, "attributes", &Record->Attributes);
  const toml::node *Marks = Reader.Get ("no_data");
  Optional (Reader, "name_size", &Record->NameSize);
  Optional (Reader, "data_size", &Record->DataSize);
  Unsigned (Reader, "start_id", &Record->StartId);
  if (!Reader.CheckUnknown ()) {
    return false;
  }

  int Index = -1;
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
    Index = FindSetupVariable (Record->VendorGuid);
  }

  if (Marks != nullptr && !NoDataMarks (Reader, *Marks, Reader.KeyName ("no_data"), &Record->Marks)) {
    return false;
  }
  if (Record->Marks != 0) {
    if (HasName || Data != nullptr || Fill != nullptr || HasSize || BytesNode != nullptr) {
      return Reader.Fail (Marks->source (), Name + ": a record with no_data marks is its header alone; it takes no "
                          "name, data, fill, bytes or size");
    }
    return true;
  }

  if (!HasName && Index >= 0) {
    Record->Name = SetupVariables ()[static_cast<size_t>(Index)].Name;
  }

  //
  // The bytes: 'data' alone is the whole record. Otherwise the record is
  // 'size' bytes (the table size by default) of the 'fill' pattern or of
  // the variable's built-in contents, 'data' replaces its first bytes and
  // 'bytes' single bytes at their offsets, so one byte can change without
  // typing the rest.
  //
  std::vector<uint8_t> Given;
  if (Data != nullptr && !Reader.HexBytesNode (*Data, Reader.KeyName ("data"), &Given)) {
    return false;
  }
  if (Data != nullptr && Fill == nullptr && !HasSize && BytesNode == nullptr) {
    Record->Data = std::move (Given);
    return true;
  }
  if (!HasSize) {
    if (Index < 0) {
      return Reader.Fail (Table.source (), Name + ": a GUID outside the setup variable table needs 'data', or "
                          "'fill' with 'size'");
    }
    Size = SetupVariables ()[static_cast<size_t>(Index)].Size;
  }
  if (Given.size () > Size) {
    return Reader.Fail (Data->source (), Reader.KeyName ("data") + " holds " + std::to_string (Given.size ()) +
                        " bytes, more than the record's " + std::to_string (Size) + " (its 'size', or the table "
                        "size of the variable)");
  }
  if (Fill != nullptr) {
    std::vector<uint8_t> Pattern;
    if (!FillPattern (Reader, *Fill, Reader.KeyName ("fill"), &Pattern)) {
      return false;
    }
    Record->Data.resize (Size);
    for (size_t Offset = 0; Offset < Size; Offset++) {
      Record->Data[Offset] = Pattern[Offset % Pattern.size ()];
    }
  } else if (Index < 0) {
    return Reader.Fail (Table.source (), Name + ": a GUID outside the setup variable table needs 'data', or "
                        "'fill' with 'size'");
  } else {
    Record->Data = DefaultVariableData (static_cast<size_t>(Index), Size);
  }
  std::copy (Given.begin (), Given.end (), Record->Data.begin ());

  std::vector<std::pair<uint16_t, uint8_t>> Bytes;
  Reader.ByteMap ("bytes", 0xFFFF, &Bytes);
  if (!Reader.Ok ()) {
    return false;
  }
  for (const auto &[Offset, Value] : Bytes) {
    if (Offset >= Record->Data.size ()) {
      return Reader.Fail (BytesNode->source (), Reader.KeyName ("bytes") + ": offset " + std::to_string (Offset) +
                          " is past the record's " + std::to_string (Record->Data.size ()) + " bytes");
    }
    Record->Data[Offset] = Value;
  }
  return true;
}

bool
ParseSection (
  TOML_TABLE     &Reader,
  SETUP_SECTION  *Section
  )
{
  Unsigned (Reader, "type", &Section->Type);
  if (const toml::node *Info = Reader.Get ("default_info")) {
    const toml::array *List = Info->as_array ();
    if (List == nullptr) {
      return Reader.Fail (Info->source (), Reader.KeyName ("default_info") +
                          " must be an array of [DefaultId, BoardId] pairs, not " + TomlTypeName (*Info));
    }
    Section->DefaultInfo.clear ();
    for (size_t Index = 0; Index < List->size (); Index++) {
      const std::string Entry = Reader.KeyName ("default_info") + "[" + std::to_string (Index) + "]";
      const toml::array *Pair = (*List)[Index].as_array ();
      if (Pair == nullptr || Pair->size () != 2) {
        return Reader.Fail ((*List)[Index].source (), Entry + " must be a pair [DefaultId, BoardId]");
      }
      uint64_t DefaultId = 0;
      uint64_t BoardId   = 0;
      if (!Reader.UnsignedNode ((*Pair)[0], Entry + " DefaultId", 0, 0xFFFF, &DefaultId) ||
          !Reader.UnsignedNode ((*Pair)[1], Entry + " BoardId", 0, 0xFFFF, &BoardId)) {
        return false;
      }
      Section->DefaultInfo.push_back ({ static_cast<uint16_t>(DefaultId), static_cast<uint16_t>(BoardId) });
    }
  }
  Guid (Reader, "store_signature", &Section->StoreSignature);
  Unsigned (Reader, "store_format", &Section->StoreFormat);
  Unsigned (Reader, "store_state", &Section->StoreState);
  Optional (Reader, "store_size", &Section->StoreSize);
  if (const toml::node *End = Reader.Get ("end")) {
    uint64_t Value = 0;
    if (End->is_boolean ()) {
      Section->End = End->as_boolean ()->get () ? std::optional<uint16_t>(RECORD_LIST_END) : std::nullopt;
    } else if (!End->is_integer ()) {
      return Reader.Fail (End->source (), Reader.KeyName ("end") + " must be the end word (an integer) or true/false, "
                          "not " + TomlTypeName (*End));
    } else if (!Reader.UnsignedNode (*End, Reader.KeyName ("end"), 0, 0xFFFF, &Value)) {
      return false;
    } else if (Value == RECORD_START_ID) {
      return Reader.Fail (End->source (), Reader.KeyName ("end") + " = 0x55AA would start a record");
    } else {
      Section->End = static_cast<uint16_t>(Value);
    }
  }
  Optional (Reader, "length", &Section->Length, FFS_MAX_SIZE);
  Optional (Reader, "header_size", &Section->HeaderSize);
  auto Records = Reader.TableArray ("record");
  if (!Reader.CheckUnknown ()) {
    return false;
  }
  for (auto &RecordReader : Records) {
    SETUP_RECORD Record;
    if (!ParseRecord (*RecordReader, &Record)) {
      return false;
    }
    Section->Records.push_back (std::move (Record));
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
  SETUP_FILE  File;
  std::string Message;
  TOML_TABLE  Top (Root, "", &Message);
  if (auto Reader = Top.SubTable ("file")) {
    Guid (*Reader, "name", &File.Name);
    Unsigned (*Reader, "type", &File.Type);
    Unsigned (*Reader, "attributes", &File.Attributes);
    Unsigned (*Reader, "state", &File.State);
    Optional (*Reader, "size", &File.Size, FFS_MAX_SIZE);
    if (!Reader->CheckUnknown ()) {
      *Error = Message;
      return false;
    }
  }
  auto Sections = Top.TableArray ("section");
  if (!Top.CheckUnknown ()) {
    *Error = Message;
    return false;
  }
  for (auto &SectionReader : Sections) {
    SETUP_SECTION Section;
    if (!ParseSection (*SectionReader, &Section)) {
      *Error = Message;
      return false;
    }
    File.Sections.push_back (std::move (Section));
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
