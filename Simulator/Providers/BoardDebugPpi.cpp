/** @file
  The board debug PPI: keeps the module's messages in order and traces its
  checkpoints. The messages are reported in a section of their own.
**/
#include "BoardDebugPpi.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <Providers/ProvidedPpi.h>

#include <Ppi/BoardDebug.h>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace sim {

namespace {

// The [pei] option decides only whether the PPI is installed. Its static callbacks get no context
// argument, so they reach the live part through mActive, which the constructor sets. Messages
// gather in mMessages until Collect copies them out, while checkpoints go straight to the board's
// trace and so need Install to have set mBoard first.
bool
ReadToml (
  BOARD_TOML         &Toml,
  BOARD_DEBUG_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Pei = Toml.Section ("pei")) {
    Pei->Bool ("board_debug_ppi", &Board.BoardDebugPpi);
  }

  return true;
}

class BOARD_DEBUG : public BOARD_PART {
public:
  explicit BOARD_DEBUG (const BOARD_DEBUG_DESCRIPTION &Description) : mDescription (Description) { mActive = this; }
  ~BOARD_DEBUG () override { mActive = nullptr; }

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    mBoard = &Boot.Board;
    if (mDescription.BoardDebugPpi) {
      CheckFoundationCall (Boot, mPpi.Install (*Boot.Foundation), "install the board debug PPI");
    }
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Runs whether or not the PPI was installed; without messages the section is still added, with
    // an empty list.
    Boot.Result.BoardDebugMessages = mMessages;
    Boot.Result.Parts.push_back (MakeReportPart ("Board debug PPI messages", mMessages, "board_debug_messages",
                                                 nlohmann::ordered_json (mMessages)));
  }

private:
  static VOID EFIAPI
  Message (
    CONST CHAR8  *Text,
    UINTN        Length
    )
  {
    // The length is passed on, so Text needs no terminating NUL.
    mActive->mMessages.emplace_back (Text, Length);
  }

  static VOID EFIAPI
  Checkpoint (
    UINT16  IoPort,
    UINT32  Code
    )
  {
    // The longest text is 38 characters plus the NUL: four hex digits of port and eight of code.
    char Text[64];
    std::snprintf (Text, sizeof Text, "checkpoint port 0x%X code 0x%08X", IoPort, Code);
    mActive->mBoard->TraceEvent (Text);
  }

  static inline BOARD_DEBUG  *mActive = nullptr;

  const BOARD_DEBUG_DESCRIPTION    &mDescription;
  BOARD                            *mBoard = nullptr;
  std::vector<std::string>         mMessages;
  PROVIDED_PPI<BOARD_DEBUG_PPI>    mPpi{ gBoardDebugPpiGuid, { Message, nullptr, Checkpoint } };
};

} // namespace

const BOARD_PART_TYPE<BOARD_DEBUG_DESCRIPTION> gBoardDebugPpi = { "board-debug-ppi", ReadToml, CreatePart<BOARD_DEBUG> };

} // namespace sim
