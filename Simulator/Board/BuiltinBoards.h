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

struct BUILTIN_BOARD {
  std::string    Name;              // what --board takes
  std::string    Summary;           // one line for the list
  UINT8          ExpectedBoardId;   // record byte 0x68 this board must publish
  BOARD_DESCRIPTION (*Make)();      // builds the description (FRU image included)
};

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
