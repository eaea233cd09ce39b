/** @file
  The legacy and PCH device set as a board part: [pch], [machine], [cmos]
  [superio] and [uart]; the console text, CMOS writes and post codes after the boot.
**/
#include "PchDevicesPart.h"
#include "PchDevices.h"

#include <Part/TomlReader.h>

namespace sim {

namespace {

/** CMOS banks: the standard index port keeps bit 7 for NMI masking. **/
constexpr UINT64 MAX_CMOS_STANDARD_INDEX = 0x7F;
// Extended indexes may use the whole byte, the largest value the UINT8 index in CmosExtended can
// hold.
constexpr UINT64 MAX_CMOS_EXTENDED_INDEX = 0xFF;

// A section or key that is absent leaves the description's default in place. The one failure
// returned directly from here is an unknown machine kind.
bool
ReadToml (
  BOARD_TOML         &Toml,
  PCH_DEVICES_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Pch = Toml.Section ("pch")) {
    Pch->Unsigned ("device_id", &Board.PchDeviceId);
    Pch->Unsigned ("revision_id", &Board.PchRevisionId);
    Pch->Bool ("espi", &Board.EspiMode);
  }

  if (TOML_TABLE *Cmos = Toml.Section ("cmos")) {
    Cmos->Unsigned ("debug_level", &Board.DebugLevel);
    Cmos->Bool ("status_bit7", &Board.CmosStatusBit7);
    Cmos->ByteMap ("standard", MAX_CMOS_STANDARD_INDEX, &Board.CmosStandard);
    Cmos->ByteMap ("extended", MAX_CMOS_EXTENDED_INDEX, &Board.CmosExtended);
  }

  if (TOML_TABLE *Machine = Toml.Section ("machine")) {
    std::string Kind;
    if (Machine->String ("kind", &Kind)) {
      // Either kind replaces the whole shape, so no field of an earlier shape survives. An unknown
      // name fails at the position of the key and does not fall back to the server board.
      if (Kind == "server") {
        Board.Machine = MACHINE_SHAPE{};
      } else if (Kind == "q35") {
        Board.Machine = Q35_MACHINE_SHAPE;
      } else {
        return Machine->Fail (Machine->Table ().get ("kind")->source (),
                              Machine->KeyName ("kind") + " = \"" + Kind + "\" is not a machine (known: server, q35)");
      }
    }
  }

  if (TOML_TABLE *SuperIo = Toml.Section ("superio")) {
    SuperIo->Bool ("uarts_active", &Board.SuperIoUartsActive);
    SuperIo->Bool ("uarts_115200", &Board.UartsPreset115200);
  }

  if (TOML_TABLE *Uart = Toml.Section ("uart")) {
    Uart->Bool ("com1_stuck", &Board.UartStuck[0]);
    Uart->Bool ("com2_stuck", &Board.UartStuck[1]);
    // The value ends up in the two register bits 7:6, so 3 is the largest that fits.
    Uart->Unsigned ("com1_fifo_status", &Board.UartFifoStatus[0], 3);
    Uart->Unsigned ("com2_fifo_status", &Board.UartFifoStatus[1], 3);
  }

  return true;
}

// Keeps a reference to the description, which must outlive the part. The devices in mSet belong to
// the board.
class PCH_DEVICES : public BOARD_PART {
public:
  explicit PCH_DEVICES (const PCH_DEVICES_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Attach (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // This has to come first, because it creates the UARTs. The [uart] faults are applied here
    // since AttachPchDevices does not look at them.
    mSet = AttachPchDevices (Boot.Board, mDescription);
    UART_16550 *Uarts[2] = { mSet.Com1, mSet.Com2 };
    for (size_t Index = 0; Index < 2; Index++) {
      Uarts[Index]->SetStuck (mDescription.UartStuck[Index]);
      // Moves the two-bit value to bits 7:6: 3 becomes C0h and 2 becomes 80h. The shift yields an
      // int, hence the cast.
      Uarts[Index]->SetFifoStatusBits (static_cast<UINT8>(mDescription.UartFifoStatus[Index] << 6));
    }
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Reads what the devices recorded during the boot, so it needs the set that Attach stored. The
    // console texts and CMOS writes replace what the result held, while post codes are appended in
    // log order.
    Boot.Result.Com1               = mSet.Com1->Transmitted ();
    Boot.Result.Com2               = mSet.Com2->Transmitted ();
    Boot.Result.CmosExtendedWrites = mSet.Cmos->ExtendedWrites ();
    for (const auto &Entry : mSet.PostCodes->Log ()) {
      Boot.Result.PostCodes.push_back ({ Entry.Port, Entry.Value, Entry.Width });
    }
  }

private:
  const PCH_DEVICES_DESCRIPTION  &mDescription;
  PCH_DEVICE_SET           mSet{};
};

} // namespace

// The reader fills the description, and CreatePart supplies the factory for the PCH_DEVICES part
// that uses it.
const BOARD_PART_TYPE<PCH_DEVICES_DESCRIPTION> gPchDevicesPart = { "pch-devices", ReadToml, CreatePart<PCH_DEVICES> };

} // namespace sim
