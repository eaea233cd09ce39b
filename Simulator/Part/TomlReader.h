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

/** What a file that a description key names is for. **/
enum class FILE_USE {
  FruImage,        // [fru] file: a FRU EEPROM dump
  SetupDefaults,   // [setup] defaults_file: a setup defaults file (FFS)
  PdrImage,        // [pdr] file: a Platform Data region image
};

/** Warnings and notices for the user from reading a description (each starts with the key). **/
struct DESCRIPTION_NOTES {
  std::vector<std::string>  Warnings;
  std::vector<std::string>  Notices;
};

/**
  The kind check of a file a key names, as the program's option for the
  same file does it: the board loader installs it (it knows every kind of
  file, the descriptions included). Shown names the file in messages.

  @param[in,out] Bytes  The file; on success what the part takes (padded,
                        cut or built from a description).
  @retval false  *Error says what the file is instead and what takes it.
**/
using FILE_KIND_CHECK = bool (*) (FILE_USE Use, const std::string &Shown, const std::string &BaseDir,
                                  std::vector<UINT8> *Bytes, std::string *Error, DESCRIPTION_NOTES *Notes);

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

  /**
    ReadFile for a file of a known use, at most MaxBytes, then the kind
    check the board loader installed (SetFileCheck): the same recognition
    and messages as the program's option for that file, reported at Key; its
    warnings and notices are kept (Notes).
  **/
  bool ReadFileFor (TOML_TABLE &Reader, const char *Key, const std::string &Name, FILE_USE Use, size_t MaxBytes,
                    std::vector<UINT8> *Out);

  /** The kind check of ReadFileFor; none: files are taken as read. **/
  void SetFileCheck (FILE_KIND_CHECK Check) { mFileCheck = Check; }

  /** Warnings and notices of the files read so far. **/
  const DESCRIPTION_NOTES &Notes () const { return mNotes; }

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
  FILE_KIND_CHECK       mFileCheck = nullptr;
  DESCRIPTION_NOTES     mNotes;
};

} // namespace sim

#endif // SIMULATOR_BOARD_TOML_READER_H_
