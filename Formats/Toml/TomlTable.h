/** @file
  The checked reader of one TOML table that board, FRU and setup
  descriptions are read with: typed keys (unsigned numbers in a range,
  booleans, strings, arrays of strings, hex byte strings, byte maps,
  sub-tables and arrays of tables), the unknown-key check with the closest
  known key, and the first problem kept with its line and column.

  Every error has one shape:
    line 4, column 9: section[0].record[0].state = 256 is out of range (0 to 255)
    line 2, column 12: board.language = 0x100 is out of range (0x0 to 0xFF)
    line 2, column 1: unknown key 'devcie_id' in [pch] (did you mean device_id?) (known: device_id, ...)
    line 2, column 16: board.product_name must be a string, not an integer
  A number is echoed in the base it was written in, and its range too.
**/
#ifndef FORMATS_TOML_TOML_TABLE_H_
#define FORMATS_TOML_TOML_TABLE_H_

#include <Formats/Toml/TomlConfig.h>
#include <Formats/Toml/TomlText.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platforminfo_toml {

/** Value in the base its TOML integer was written in (0x.., 0o.., 0b.. or decimal). **/
std::string TomlInBase (int64_t Value, toml::value_flags Flags);

/**
  Bytes written as hex pairs ("01 a5ff"; white space between bytes is free).
  False on an odd digit count, a byte's digits split by white space or a
  character that is not a hex digit.
**/
bool ParseHexBytes (const std::string &Text, std::vector<uint8_t> *Out);

/**
  Reads the keys of one table, remembers which keys are known and reports the
  first problem. Every accessor is a no-op after the first error.
**/
class TOML_TABLE {
public:
  /**
    TableName: "pch" for [pch], "section[0]" for the first [[section]]; ""
    for the top level. The first problem goes to *Error as "line L, column C:
    message"; the readers of sub-tables and arrays of tables report there too.
  **/
  TOML_TABLE (const toml::table &Table, std::string TableName, std::string *Error)
    : mTable (Table), mName (std::move (TableName)), mError (Error) {}

  bool               Ok () const { return mOk; }
  const toml::table  &Table () const { return mTable; }
  /** "pch", "section[0].record[1]"; "" for the top level. **/
  const std::string  &Name () const { return mName; }

  /** Whether the table holds Key; Key becomes a known key either way. **/
  bool Has (const char *Key);

  /** The node of Key (a known key from now on); nullptr when absent or after an error. **/
  const toml::node *Get (const char *Key);

  /** Unsigned integer in [Min, Max], stored when present and valid. **/
  template <typename T>
  void
  Unsigned (
    const char  *Key,
    T           *Out,
    uint64_t    Max = std::numeric_limits<T>::max (),
    uint64_t    Min = 0
    )
  {
    uint64_t Value;
    if (ReadUnsigned (Key, Min, Max, &Value)) {
      *Out = static_cast<T>(Value);
    }
  }

  /** True when Key is present and an integer in [Min, Max]. **/
  bool ReadUnsigned (const char *Key, uint64_t Min, uint64_t Max, uint64_t *Value);

  /**
    Node (named Name in the error, such as "fill[2]") as an integer in
    [Min, Max]: for the numbers of arrays and other shapes built on the table.
  **/
  bool UnsignedNode (const toml::node &Node, const std::string &Name, uint64_t Min, uint64_t Max, uint64_t *Value);

  void Bool (const char *Key, bool *Out);

  /** True when Key is present and a string. **/
  bool String (const char *Key, std::string *Out);

  /** True when Key is present and an array of strings (each appended to Out). **/
  bool StringArray (const char *Key, std::vector<std::string> *Out);

  /**
    The reader of the sub-table Key ("attributes.text" for Key "text" of
    [attributes]); nullptr when absent or after an error (Key not a table).
  **/
  std::unique_ptr<TOML_TABLE> SubTable (const char *Key);

  /**
    Readers of the tables of the array Key ("namespace_map.entry[0]", ...);
    empty when absent or after an error (Key not an array of tables).
  **/
  std::vector<std::unique_ptr<TOML_TABLE>> TableArray (const char *Key);

  /** True when Key is present and a string of hex bytes (ParseHexBytes). **/
  bool HexBytes (const char *Key, std::vector<uint8_t> *Out);

  /** Node (named Name in the error) as a string of hex bytes. **/
  bool HexBytesNode (const toml::node &Node, const std::string &Name, std::vector<uint8_t> *Out);

  /** A sub-table of index = value bytes, keys written "0x18" or "24". **/
  void ByteMap (const char *Key, uint64_t MaxIndex, std::vector<std::pair<uint8_t, uint8_t>> *Out);
  /** The same with indexes past 255 (record offsets). **/
  void ByteMap (const char *Key, uint64_t MaxIndex, std::vector<std::pair<uint16_t, uint8_t>> *Out);

  /**
    After the accessors: any key nobody asked for is an error, with the
    closest known key when it looks like a slip of one.
  **/
  bool CheckUnknown ();

  /** Report Message at Source (the first problem only); returns false. **/
  bool Fail (const toml::source_region &Source, const std::string &Message);

  /** "pch.device_id". **/
  std::string KeyName (const char *Key) const;

private:
  /** "Name must be What, not a string". **/
  bool WrongType (const toml::node &Node, const std::string &Name, const std::string &What);

  template <typename INDEX>
  void ReadByteMap (const char *Key, uint64_t MaxIndex, std::vector<std::pair<INDEX, uint8_t>> *Out);

  const toml::table         &mTable;
  std::string               mName;
  std::string               *mError;
  std::vector<const char *> mKnown;
  bool                      mOk = true;
};

} // namespace platforminfo_toml

#endif // FORMATS_TOML_TOML_TABLE_H_
