/** @file
  What a board should make the module do: the `[expect]` table of a board
  description, and the board id and setup byte of each built-in board. The
  boot is not changed by it; `boot` and `boards --check` compare the boot
  with it.
**/
#ifndef SIMULATOR_BOARD_BOARD_EXPECTATIONS_H_
#define SIMULATOR_BOARD_BOARD_EXPECTATIONS_H_

#include <Base.h>

#include <Part/BoardPart.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct BOARD_EXPECTATIONS {
  std::optional<UINT8>                    BoardId;              // record byte 0x68
  std::optional<std::string>              IdentificationPath;   // "FRU product name", ...
  std::optional<UINT8>                    SetupByte;            // record byte 0xDD
  std::optional<UINT64>                   Assertions;           // assertions raised
  std::optional<UINT32>                   Status;               // the module entry's status
  std::vector<std::pair<size_t, UINT8>>   RecordBytes;          // (record offset, byte), by offset

  bool
  Empty () const
  {
    return !BoardId.has_value () && !IdentificationPath.has_value () && !SetupByte.has_value () &&
           !Assertions.has_value () && !Status.has_value () && RecordBytes.empty ();
  }
};

/** The board description's slice: the expectations, empty when the description states none. **/
struct EXPECT_DESCRIPTION {
  BOARD_EXPECTATIONS    Expect;
};

/** The identification paths `identification_path` takes, as the reports name them. **/
inline constexpr const char *IDENTIFICATION_PATHS[] = {
  "FRU product name", "FRU part number", "default (FRU not reachable)", "default (no part number match)",
  "Platform Data region",
};

/**
  [expect]: read from the description itself, never from its base (a
  description that changes a board changes what it should give).
**/
extern const BOARD_PART_TYPE<EXPECT_DESCRIPTION> gExpectPart;

} // namespace sim

#endif // SIMULATOR_BOARD_BOARD_EXPECTATIONS_H_
