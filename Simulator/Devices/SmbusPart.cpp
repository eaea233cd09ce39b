/** @file
  The PCH SMBus host controller as a board part: [smbus]; the devices the
  board wiring puts on the bus; the transaction count after the boot.
**/
#include "SmbusPart.h"
#include "SmbusController.h"

#include <Part/TomlReader.h>

namespace sim {

namespace {

// Turns the [smbus] section into an SMBUS_DESCRIPTION and wraps the controller in a board part.
// ReadToml fills the description; Attach later builds the controller from it and the wiring, and
// Collect copies the count through the pointer Attach saved, so Attach has to run first.
bool
ReadToml (
  BOARD_TOML         &Toml,
  SMBUS_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Smbus = Toml.Section ("smbus");
  // Without the section the description keeps its defaults, such as I/O base 0xEFA0.
  if (Smbus == nullptr) {
    return true;
  }

  Smbus->Unsigned ("function", &Board.SmbusPciFunction, 7);
  Smbus->Bool ("present", &Board.SmbusPresent);
  // The value alone cannot tell an explicit "present = true" from the default TRUE, so the flag
  // records that the key was given.
  if (Smbus->Has ("present")) {
    Board.SmbusPresentSet = TRUE;
  }
  Smbus->Unsigned ("io_base", &Board.SmbusIoBase);
  UINT64 BarRaw = 0;
  // The range limit keeps the cast to 32 bits lossless; the flag is needed because 0 is also the
  // field's default.
  if (Smbus->ReadUnsigned ("bar_raw", 0, 0xFFFFFFFF, &BarRaw)) {
    Board.SmbusBarRaw    = static_cast<UINT32>(BarRaw);
    Board.SmbusBarRawSet = TRUE;
  }

  Smbus->Bool ("controller_stuck_busy", &Board.SmbusFaults.ControllerStuckBusy);
  Smbus->Bool ("controller_stuck_in_use", &Board.SmbusFaults.ControllerStuckInUse);
  Smbus->Bool ("clock_held_low", &Board.SmbusFaults.ClockHeldLow);
  Smbus->Bool ("clock_low_forever", &Board.SmbusFaults.ClockLowForever);
  Smbus->Bool ("data_held_low", &Board.SmbusFaults.DataHeldLow);
  Smbus->Bool ("never_completes", &Board.SmbusFaults.NeverCompletes);
  return true;
}

class SMBUS : public BOARD_PART {
public:
  SMBUS (const SMBUS_DESCRIPTION &Description, const SMBUS_WIRING &Wiring) : mDescription (Description), mWiring (Wiring) {}

  VOID
  Attach (
    BOOT_CONTEXT  &Boot
    ) override
  {
    mController = AttachSmbus (Boot.Board, mDescription, mWiring);
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // A machine without the function has no controller and reports 0.
    Boot.Result.SmbusTransactions = mController != nullptr ? mController->TransactionCount () : 0;
  }

private:
  // Held by reference, so the description must outlive this part; the wiring is a copy.
  const SMBUS_DESCRIPTION  &mDescription;
  SMBUS_WIRING             mWiring;
  // Owned by the board, so it is not freed here.
  SMBUS_CONTROLLER         *mController = nullptr;
};

} // namespace

const BOARD_PART_TYPE<SMBUS_DESCRIPTION> gSmbusPart = { "smbus", ReadToml, nullptr };

std::unique_ptr<BOARD_PART>
CreateSmbusPart (
  const SMBUS_DESCRIPTION  &Description,
  const SMBUS_WIRING       &Wiring
  )
{
  return std::make_unique<SMBUS>(Description, Wiring);
}

} // namespace sim
