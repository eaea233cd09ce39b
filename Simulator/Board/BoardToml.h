/** @file
  Board descriptions in TOML: the text form of BOARD_DESCRIPTION.

  A description sets only what differs from its starting point: the
  BOARD_DESCRIPTION defaults, or a built-in board named by the top-level key
  `base`. Every key and table is checked: an unknown key, a value of the
  wrong type or out of the field's range is an error that names the key, its
  table and the line. docs/board-description.md lists every key.

  This file reads the top-level keys; each board part (BoardParts()) reads
  its own tables with the helpers of Part/TomlReader.h.
**/
#ifndef SIMULATOR_BOARD_BOARD_TOML_H_
#define SIMULATOR_BOARD_BOARD_TOML_H_

#include "BoardDescription.h"

#include <Part/BinaryFile.h>
#include <Part/TomlReader.h>

#include <string>

namespace sim {

/**
  Parse a board description.

  @param[in]  Text     The TOML text.
  @param[in]  BaseDir  Folder that relative file names (FRU, PDR, setup
                       images) are taken from; usually the description's own
                       folder. Empty: the current directory.
  @param[out] Out      The board. Written only on success.
  @param[out] Error    On failure: one line naming the line, key and reason.

  @retval true   The description was valid; *Out holds the board.
  @retval false  Syntax error, unknown key or table, wrong type, value out of
                 range, unreadable or oversized image file.
**/
bool ParseBoardDescription (const std::string &Text, const std::string &BaseDir,
                            BOARD_DESCRIPTION *Out, std::string *Error);

/**
  ParseBoardDescription, keeping the warnings and notices of the files its
  keys name (Notes, may be NULL). CheckFileKinds FALSE takes those files as
  read, without the kind check of FileInputs.h: for telling whether a text
  is a board description at all (FileKind.h), which must not look at the
  files it names again.
**/
bool ParseBoardDescription (const std::string &Text, const std::string &BaseDir, BOARD_DESCRIPTION *Out,
                            std::string *Error, DESCRIPTION_NOTES *Notes, bool CheckFileKinds);

/**
  Read a board description file; relative names inside it are taken from the
  file's folder. Errors are prefixed with the file name; the warnings and
  notices of the files it names go to Notes (may be NULL).
**/
bool LoadBoardDescription (const std::string &Path, BOARD_DESCRIPTION *Out, std::string *Error,
                           DESCRIPTION_NOTES *Notes = nullptr);

} // namespace sim

#endif // SIMULATOR_BOARD_BOARD_TOML_H_
