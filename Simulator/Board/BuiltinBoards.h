/** @file
  The built-in boards of the simulator: the default board, one board per row
  of the two board identification tables, and boards for the fallback and
  special paths. `platforminfo-sim boards` lists them.
**/
#ifndef SIMULATOR_BOARD_BUILTIN_BOARDS_H_
#define SIMULATOR_BOARD_BUILTIN_BOARDS_H_

#include "BoardDescription.h"

#include <string>
#include <vector>

namespace sim {

/**
  Setup byte (record 0xDD) of a board with the built-in defaults file and
  the default attributes: byte 8 of "SocketCommonRcConfig" as stored, which
  no overlay of that variable writes.
**/
inline constexpr UINT8 DEFAULT_BOARD_SETUP_BYTE = 0xA5;

/** Setup byte when the setup field cannot be read (no defaults, no attribute store, a failed read). **/
inline constexpr UINT8 SETUP_BYTE_UNREAD = 0x01;

struct BUILTIN_BOARD {
  std::string    Name;              // what --board takes
  std::string    Summary;           // one line for the list
  UINT8          ExpectedBoardId;   // record byte 0x68 this board must publish
  BOARD_DESCRIPTION (*Make)();      // builds the description (FRU image included)
  UINT8          ExpectedSetupByte = DEFAULT_BOARD_SETUP_BYTE;   // record byte 0xDD this board must publish
};

/**
  The attributes every built-in board carries, so that the overlays of
  several variables visibly act (docs/cli.md lists them and what they do).
**/
VOID AddDefaultAttributes (BOARD_DESCRIPTION &Board);

/** Every built-in board, the default board first. **/
const std::vector<BUILTIN_BOARD> &BuiltinBoards ();

/** The board of that name, or nullptr. **/
const BUILTIN_BOARD *FindBuiltinBoard (const std::string &Name);

/** "default, snr-svp, ..." for error messages. **/
std::string BuiltinBoardNames ();

/** FRU identity of the default board. **/
inline constexpr const char *DEFAULT_BOARD_PRODUCT_NAME = "FROST CREEK";
inline constexpr const char *DEFAULT_BOARD_SERIAL       = "FC2026-000123";
inline constexpr const char *DEFAULT_BOARD_PART_NUMBER  = "K81809-100";

} // namespace sim

#endif // SIMULATOR_BOARD_BUILTIN_BOARDS_H_
