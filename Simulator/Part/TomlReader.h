/** @file
  The TOML helpers every part of a board description uses: a checked reader
  for one table (errors with line, column, key and reason; unsigned numbers
  with ranges; booleans; strings; byte maps; the unknown-key check) and the
  description as a whole (its sections, file names relative to its folder).
**/
#ifndef SIMULATOR_BOARD_TOML_READER_H_
#define SIMULATOR_BOARD_TOML_READER_H_

#include <Base.h>

#include <Formats/Toml/TomlConfig.h>
#include <Formats/Toml/TomlText.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim {

using platforminfo_toml::TomlHex;
using platforminfo_toml::TomlTypeName;
using platforminfo_toml::TomlWhere;

/** Value in the base its TOML integer was written in (0x.., 0o.., 0b.. or decimal). **/
std::string TomlInBase (int64_t Value, toml::value_flags Flags);

/**
  Bytes written as hex pairs ("01 a5ff"; white space between bytes is free).
  False on an odd digit count or a character that is not a hex digit.
**/
bool ParseHexBytes (const std::string &Text, std::vector<UINT8> *Out);

/** A status in its 32-bit form (0x80000007) as the host's EFI_STATUS. **/
EFI_STATUS NativeStatus (UINT32 Status);

/**
  Reads the keys of one table, remembers which keys are known and reports the
  first problem. Every accessor is a no-op after the first error.
**/
class TOML_TABLE {
public:
  /** TableName: "pch" for [pch]; "" for the top level. **/
  TOML_TABLE (const toml::table &Table, std::string TableName, std::string *Error)
    : mTable (Table), mName (std::move (TableName)), mError (Error) {}

  bool               Ok () const { return mOk; }
  const toml::table  &Table () const { return mTable; }

  /** Whether the table holds Key; Key becomes a known key either way. **/
  bool Has (const char *Key);

  /** Unsigned integer in [Min, Max], stored when present and valid. **/
  template <typename T>
  VOID
  Unsigned (
    const char  *Key,
    T           *Out,
    UINT64      Max = std::numeric_limits<T>::max (),
    UINT64      Min = 0
    )
  {
    UINT64 Value;
    if (ReadUnsigned (Key, Min, Max, &Value)) {
      *Out = static_cast<T>(Value);
    }
  }

  /** True when Key is present and an integer in [Min, Max]. **/
  bool ReadUnsigned (const char *Key, UINT64 Min, UINT64 Max, UINT64 *Value);

  VOID Bool (const char *Key, BOOLEAN *Out);

  /** True when Key is present and a string. **/
  bool String (const char *Key, std::string *Out);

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
  bool HexBytes (const char *Key, std::vector<UINT8> *Out);

  /** A sub-table of index = value bytes, keys written "0x18" or "24". **/
  VOID ByteMap (const char *Key, UINT64 MaxIndex, std::vector<std::pair<UINT8, UINT8>> *Out);

  /** After the accessors: any key nobody asked for is an error. **/
  bool CheckUnknown ();

  /** Report Message at Source (the first problem only); returns false. **/
  bool Fail (const toml::source_region &Source, const std::string &Message);

  /** "pch.device_id". **/
  std::string KeyName (const char *Key) const;

private:
  const toml::table         &mTable;
  std::string               mName;
  std::string               *mError;
  std::vector<const char *> mKnown;
  bool                      mOk = true;
};

/**
  A board description being read: the top-level table and the tables the
  parts ask for. A table several parts read (such as [pei]) is one reader
  shared by them; its unknown-key check runs after every part has read it.
**/
class BOARD_TOML {
public:
  BOARD_TOML (const toml::table &Root, std::string BaseDir, std::string *Error);

  TOML_TABLE &Top () { return mTop; }

  /**
    The reader of [Name]; nullptr when the description has no such table, or
    when the key is not a table (an error, see Ok).
  **/
  TOML_TABLE *Section (const char *Name);

  /** A file name of the description: relative names are taken from its folder. **/
  std::string Resolve (const std::string &Name) const;

  /**
    Read the file that Key of Reader names (Name, as Reader read it), at most
    MaxBytes; a problem is reported at Key ("pdr.file: ...").

    @retval true   *Out holds the file.
    @retval false  The file is missing, unreadable or too large.
  **/
  bool ReadFile (TOML_TABLE &Reader, const char *Key, const std::string &Name, size_t MaxBytes,
                 std::vector<UINT8> *Out) const;

  /** No problem reported so far. **/
  bool Ok () const;

  /** The unknown-key check of every table asked for, then of the top level. **/
  bool CheckUnknown ();

private:
  struct SECTION {
    const char                   *Name;
    std::unique_ptr<TOML_TABLE>  Reader;   // null: not in the description
  };

  const toml::table     &mRoot;
  std::string           mBaseDir;
  std::string           *mError;
  TOML_TABLE            mTop;
  std::vector<SECTION>  mSections;
};

} // namespace sim

#endif // SIMULATOR_BOARD_TOML_READER_H_
