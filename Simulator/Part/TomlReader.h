/** @file
  The TOML helpers every part of a board description uses: the checked
  reader of one table (Formats/Toml/TomlTable.h, the one of every
  description: errors with line, column, key and reason; unsigned numbers
  with ranges; booleans; strings; byte maps; the unknown-key check) and the
  description as a whole (its sections, file names relative to its folder).
**/
#ifndef SIMULATOR_BOARD_TOML_READER_H_
#define SIMULATOR_BOARD_TOML_READER_H_

#include <Base.h>

#include <Formats/Toml/TomlConfig.h>
#include <Formats/Toml/TomlTable.h>
#include <Formats/Toml/TomlText.h>

#include <memory>
#include <string>
#include <vector>

namespace sim {

using platforminfo_toml::ParseHexBytes;
using platforminfo_toml::TOML_TABLE;
using platforminfo_toml::TomlHex;
using platforminfo_toml::TomlInBase;
using platforminfo_toml::TomlTypeName;
using platforminfo_toml::TomlWhere;

/** A status in its 32-bit form (0x80000007) as the host's EFI_STATUS. **/
EFI_STATUS NativeStatus (UINT32 Status);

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

  std::string           mBaseDir;
  TOML_TABLE            mTop;
  std::vector<SECTION>  mSections;
};

} // namespace sim

#endif // SIMULATOR_BOARD_TOML_READER_H_
