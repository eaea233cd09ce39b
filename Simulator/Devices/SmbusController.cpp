/** @file
  PCH SMBus host controller model: register file, wire timing, faults.
**/
#include "SmbusController.h"

#include "GpioCommunity.h"

#include <cstdio>

namespace sim {

namespace {

//
// Configuration space layout of the function.
//
constexpr UINT16 PCI_R_VENDOR_ID   = 0x00;
constexpr UINT16 PCI_R_DEVICE_ID   = 0x02;
constexpr UINT16 PCI_R_COMMAND     = 0x04;
constexpr UINT16 PCI_R_REVISION_ID = 0x08;
constexpr UINT16 PCI_R_CLASS_CODE  = 0x09;   // programming interface, sub-class, base class
constexpr UINT16 PCI_R_HOST_CONFIG = 0x40;
// Stored little-endian from 09h: 00h (programming interface) at 09h, 05h at 0Ah, 0Ch at 0Bh.
constexpr UINT32 SMBUS_CLASS_CODE  = 0x0C0500;   // serial bus controller, SMBus
constexpr UINT8  SMBUS_HOSTC_HOST_ENABLE = 0x01;
constexpr UINT16 PCI_CONFIG_SIZE   = 0x1000;

std::string
HexByte (
  UINT32  Value
  )
{
  char Text[16];
  std::snprintf (Text, sizeof Text, "%02Xh", Value);
  return Text;
}

/** Value of D31:F4 20h the board description asks for. **/
UINT32
BaseRegisterOf (
  const SMBUS_DESCRIPTION  &Description
  )
{
  // The raw value goes out unmasked, so a description can present a base register that names no
  // usable base.
  if (Description.SmbusBarRawSet) {
    return Description.SmbusBarRaw;
  }
  return (Description.SmbusIoBase & SMBUS_PCI_BASE_MASK) | SMBUS_PCI_BASE_IO_SPACE;
}

/** Where the register file decodes: 0 when the base register names no usable base. **/
UINT16
IoBaseOf (
  UINT32  BaseRegister
  )
{
  // Only the low 16 bits count. FFFFh must be tested before masking, since the mask could turn it
  // into an ordinary-looking base. A result of 0 makes AttachSmbus leave the register file
  // unmapped.
  UINT16 Low = static_cast<UINT16>(BaseRegister);
  return (Low == 0xFFFF) ? 0 : static_cast<UINT16>(Low & SMBUS_PCI_BASE_MASK);
}

} // namespace

SMBUS_CONTROLLER::SMBUS_CONTROLLER (
  BOARD                    &Board,
  const SMBUS_DESCRIPTION  &Description,
  UINT8                    Revision
  ) : mBoard (Board),
      mFaults (Description.SmbusFaults),
      mConfig (BaseRegisterOf (Description), Revision),
      mIoBase (IoBaseOf (BaseRegisterOf (Description)))
{
  // The held flags are live state that PinControlWrite can release, while mFaults keeps the
  // configured faults. A clock that is low forever also starts out held.
  mClockHeld = mFaults.ClockHeldLow || mFaults.ClockLowForever;
  mDataHeld  = mFaults.DataHeldLow;
}

VOID
SMBUS_CONTROLLER::AttachSlave (
  UINT8                     Address,
  SMBUS_SLAVE               *Slave,
  const SMBUS_SLAVE_FAULTS  &Faults
  )
{
  // Dropping the read bit gives the same key that Start looks up, whichever form of the address
  // the caller passes. Attaching at an address again replaces the slot and starts its refusal
  // count at 0.
  mSlaves[static_cast<UINT8>(Address & ~SMBUS_TSA_READ)] = { Slave, Faults, 0 };
}

// The line is low when either side pulls it: a device holding it, or the host with its clock
// control bit at 0.
BOOLEAN
SMBUS_CONTROLLER::ClockLow () const
{
  return mClockHeld || (mPinControl & SMBUS_PINCTL_CLOCK_CONTROL) == 0;
}

// Completes a transaction lazily. Start works out the outcome and its due time; nothing visible
// changes until a register access calls this at or after that time. IoRead and IoWrite therefore
// call it before they touch any register.
VOID
SMBUS_CONTROLLER::Update ()
{
  if (!mBusy || mPendingForever || mBoard.Clock ().NowNs () < mDoneAtNs) {
    return;
  }
  mBusy    = FALSE;
  mStatus |= mPendingStatus;
  if (mPendingCrc) {
    mAuxStatus |= SMBUS_AUXS_CRCE;
  }
  // Host data 0 changes only on success, so a refused or corrupted read leaves the previous byte
  // there.
  if ((mPendingStatus & SMBUS_HSTS_INTR) != 0) {
    mData0 = mPendingData;
  }
}

// Decides the whole outcome at once and parks it in the mPending fields for Update to publish. The
// checks run from the wire upwards: clock, data, protocol, pads, then the device. The device is
// accessed here, at the start of the transaction, so a later kill does not undo a write it has
// accepted.
VOID
SMBUS_CONTROLLER::Start (
  UINT8  Control
  )
{
  // A start while busy returns before the counter and the pending fields are touched, so a running
  // transaction goes on undisturbed.
  if (mBusy || mFaults.ControllerStuckBusy) {
    mBoard.TraceEvent ("SMBus: start ignored, host busy");
    return;
  }
  mTransactions++;
  mBusy           = TRUE;
  mPendingForever = FALSE;
  mPendingCrc     = FALSE;
  mPendingData    = 0;
  UINT64 Now      = mBoard.Clock ().NowNs ();

  if (mFaults.NeverCompletes || ClockLow ()) {
    // SMBCLK low (or a controller that hangs): the START never gets out.
    mPendingForever = TRUE;
    mBoard.TraceEvent (mFaults.NeverCompletes ? "SMBus: transaction never completes"
                                              : "SMBus: SMBCLK held low, transaction stalls");
    return;
  }
  if (mDataHeld) {
    // The host loses arbitration on the START against the device holding SMBDAT.
    mPendingStatus = SMBUS_HSTS_BERR;
    // The failure shows after a single bit time, because no address byte is ever sent.
    mDoneAtNs      = Now + SMBUS_BIT_TIME_NS;
    mBoard.TraceEvent ("SMBus: SMBDAT held low, bus error");
    return;
  }

  UINT8   Protocol = Control & SMBUS_HCTL_PROTOCOL_MASK;
  BOOLEAN Write    = (mSlaveAddress & SMBUS_TSA_READ) == 0;
  if (Protocol != SMBUS_PROTOCOL_BYTE_DATA) {
    // Only byte-data reads and writes are modelled; anything else fails after the address.
    mPendingStatus = SMBUS_HSTS_DERR;
    mDoneAtNs      = Now + SMBUS_ADDRESS_NAK_NS;
    mBoard.TraceEvent ("SMBus: protocol " + HexByte (Protocol) + " not modelled, device error");
    return;
  }

  UINT8 Address = static_cast<UINT8>(mSlaveAddress & ~SMBUS_TSA_READ);
  auto  It      = mSlaves.find (Address);
  UINT8 Data    = 0;
  BOOLEAN Ack   = FALSE;
  if (mPinGate && !mPinGate ()) {
    //
    // The controller's clock and data signals reach the bus only through
    // pads in their native function; otherwise no device sees the address.
    //
    mBoard.TraceEvent ("SMBus: bus pads not in their native function, no device reached");
    // Treating the device as absent sends this case down the ordinary no-acknowledge path below.
    // The slot is not touched, so its refusal count does not advance.
    It = mSlaves.end ();
  }
  if (It != mSlaves.end ()) {
    SLAVE_SLOT &Slot = It->second;
    if (Slot.Faults.Nak) {
      Ack = FALSE;
    } else if (Slot.Refused < Slot.Faults.FailFirst) {
      // With FailFirst = 2, the first two transactions that get this far are refused and the third
      // reaches the device. A slot with the Nak fault never counts, as that test comes first.
      Slot.Refused++;
      Ack = FALSE;
    } else if (Write) {
      Ack = Slot.Slave->WriteByteData (mHostCommand, mData0);
    } else {
      Ack = Slot.Slave->ReadByteData (mHostCommand, &Data);
    }
  }
  if (!Ack) {
    mPendingStatus = SMBUS_HSTS_DERR;
    mDoneAtNs      = Now + SMBUS_ADDRESS_NAK_NS;
    mBoard.TraceEvent ("SMBus: no acknowledge from " + HexByte (Address));
    return;
  }

  mDoneAtNs = Now + (Write ? SmbusByteDataWriteNs ((mAuxControl & SMBUS_AUXC_PEC) != 0)
                            : SmbusByteDataReadNs ((mAuxControl & SMBUS_AUXC_PEC) != 0));
  // The iterator is valid here, since Ack can only be true if a slot was found. The device has
  // already handled the access; on a CRC error Update sets the error bits but, without the done
  // bit, drops the byte that was read.
  if (It->second.Faults.CrcError) {
    mPendingStatus = SMBUS_HSTS_DERR;
    mPendingCrc    = TRUE;
    mBoard.TraceEvent ("SMBus: CRC error from " + HexByte (Address));
  } else {
    // A write ends with done too; host data 0 keeps the byte that went out.
    mPendingStatus = SMBUS_HSTS_INTR;
    mPendingData   = Write ? mData0 : Data;
  }
}

// Clearing the busy flag discards the parked outcome, because Update does nothing while idle. This
// is also the way out of a stalled transaction. A controller stuck busy stays busy, yet the failed
// bit is set in every case, even when idle.
VOID
SMBUS_CONTROLLER::Kill ()
{
  mKills++;
  if (mBusy && !mFaults.ControllerStuckBusy) {
    mBusy = FALSE;
    mBoard.TraceEvent ("SMBus: transaction killed");
  }
  // The failed bit reports that the kill took effect.
  mStatus |= SMBUS_HSTS_FAILED;
}

VOID
SMBUS_CONTROLLER::PinControlWrite (
  UINT8  Value
  )
{
  // The edge must be worked out before mPinControl is overwritten. Only the control bit is stored;
  // the two level bits are computed on each read.
  BOOLEAN Rising = (mPinControl & SMBUS_PINCTL_CLOCK_CONTROL) == 0 && (Value & SMBUS_PINCTL_CLOCK_CONTROL) != 0;
  mPinControl    = Value & SMBUS_PINCTL_CLOCK_CONTROL;
  if (!Rising) {
    return;
  }
  // The host released SMBCLK after driving it low: one clock pulse.
  if (mClockHeld && !mFaults.ClockLowForever && (mControl & SMBUS_HCTL_KILL) != 0) {
    mClockHeld = FALSE;
    mBoard.TraceEvent ("SMBus: SMBCLK released by kill sequence");
  }
  // The increment sits last, so pulses count only while SMBCLK is free and SMBDAT is still held.
  // The pulse that frees the clock above already counts as the first data clock.
  if (!mClockHeld && mDataHeld && ++mDataClocks >= SMBUS_DATA_RELEASE_CLOCKS) {
    mDataHeld = FALSE;
    mBoard.TraceEvent ("SMBus: SMBDAT released after " + std::to_string (mDataClocks) + " clocks");
  }
}

UINT8
SMBUS_CONTROLLER::ReadRegister (
  UINT16  Offset
  )
{
  switch (Offset) {
    case SMBUS_R_HSTS: {
      // The value is taken before the claim below: the first reader sees in-use clear and owns the
      // controller, and later readers see it set until the owner writes that bit as 1. Any read
      // that covers this byte makes the claim, even one meant for a neighbouring register.
      UINT8 Value = mStatus;
      if (mBusy || mFaults.ControllerStuckBusy) {
        Value |= SMBUS_HSTS_HBSY;
      }
      if (mInUse || mFaults.ControllerStuckInUse) {
        Value |= SMBUS_HSTS_INUSE;
      }
      // Reading the status while in use is clear claims the controller.
      mInUse = TRUE;
      return Value;
    }
    case SMBUS_R_HCTL:   return mControl;
    case SMBUS_R_HCMD:   return mHostCommand;
    case SMBUS_R_TSA:    return mSlaveAddress;
    case SMBUS_R_HD0:    return mData0;
    case SMBUS_R_HD1:    return mData1;
    case SMBUS_R_AUXS:   return mAuxStatus;
    case SMBUS_R_AUXC:   return mAuxControl;
    case SMBUS_R_PINCTL: {
      UINT8 Value = mPinControl;
      if (!ClockLow ()) {
        Value |= SMBUS_PINCTL_CLOCK_LEVEL;
      }
      if (!mDataHeld) {
        Value |= SMBUS_PINCTL_DATA_LEVEL;
      }
      return Value;
    }
    default:
      return 0;
  }
}

VOID
SMBUS_CONTROLLER::WriteRegister (
  UINT16  Offset,
  UINT8   Value
  )
{
  switch (Offset) {
    case SMBUS_R_HSTS:
      // Bits written as 1 are cleared and bits written as 0 stay, so software can acknowledge one
      // status bit without losing another. Busy is not stored in mStatus; reads add it.
      mStatus &= static_cast<UINT8>(~(Value & SMBUS_HSTS_W1C));
      if ((Value & SMBUS_HSTS_INUSE) != 0 && !mFaults.ControllerStuckInUse) {
        mInUse = FALSE;
      }
      break;
    case SMBUS_R_HCTL:
      // The start bit is an action, not state: it never reads back.
      mControl = Value & static_cast<UINT8>(~SMBUS_HCTL_START);
      if ((Value & SMBUS_HCTL_KILL) != 0) {
        Kill ();
      } else if ((Value & SMBUS_HCTL_START) != 0) {
        Start (Value);
      }
      break;
    case SMBUS_R_HCMD:   mHostCommand  = Value; break;
    case SMBUS_R_TSA:    mSlaveAddress = Value; break;
    case SMBUS_R_HD0:    mData0        = Value; break;
    case SMBUS_R_HD1:    mData1        = Value; break;
    case SMBUS_R_AUXS:   mAuxStatus   &= static_cast<UINT8>(~(Value & SMBUS_AUXS_CRCE)); break;
    case SMBUS_R_AUXC:   mAuxControl   = Value & SMBUS_AUXC_PEC; break;
    case SMBUS_R_PINCTL: PinControlWrite (Value); break;
    default:
      break;
  }
}

UINT32
SMBUS_CONTROLLER::IoRead (
  UINT16  Offset,
  UINT8   Width
  )
{
  // Publishes an outcome that has fallen due, so a polling loop sees the completion on its first
  // read after the due time.
  Update ();
  UINT32 Value = 0;
  for (UINT8 Index = 0; Index < Width; Index++) {
    Value |= static_cast<UINT32>(ReadRegister (static_cast<UINT16>(Offset + Index))) << (8 * Index);
  }
  return Value;
}

VOID
SMBUS_CONTROLLER::IoWrite (
  UINT16  Offset,
  UINT8   Width,
  UINT32  Value
  )
{
  Update ();
  // Bytes are stored in ascending offset order. A start bit in one byte therefore acts on the
  // registers as they stand before the higher bytes of the same write arrive.
  for (UINT8 Index = 0; Index < Width; Index++) {
    WriteRegister (static_cast<UINT16>(Offset + Index), static_cast<UINT8>(Value >> (8 * Index)));
  }
}

std::string
SMBUS_CONTROLLER::RegisterName (
  UINT16  Offset
  ) const
{
  switch (Offset) {
    case SMBUS_R_HSTS:   return "HSTS";
    case SMBUS_R_HCTL:   return "HCTL";
    case SMBUS_R_HCMD:   return "HCMD";
    case SMBUS_R_TSA:    return "TSA";
    case SMBUS_R_HD0:    return "HD0";
    case SMBUS_R_HD1:    return "HD1";
    case SMBUS_R_AUXS:   return "AUXS";
    case SMBUS_R_AUXC:   return "AUXC";
    case SMBUS_R_PINCTL: return "PINCTL";
    default:             return "[" + HexByte (Offset) + "]";
  }
}

UINT8
SMBUS_CONFIG_SPACE::ConfigByte (
  UINT16  Register
  ) const
{
  // Picks one byte out of a little-endian field: register 03h with base 02h shifts by 8 and gives
  // the high byte of the device ID.
  auto ByteOf = [Register](UINT32 Value, UINT16 Base) {
    return static_cast<UINT8>(Value >> (8 * (Register - Base)));
  };
  // These first three tests have no lower bound and rely on running in ascending order. Register
  // 04h fails the first two and lands in the command register; moving a test up would give it
  // registers that belong to another field.
  if (Register < PCI_R_VENDOR_ID + 2)   return ByteOf (SMBUS_PCI_VENDOR_ID, PCI_R_VENDOR_ID);
  if (Register < PCI_R_DEVICE_ID + 2)   return ByteOf (SMBUS_PCI_DEVICE_ID, PCI_R_DEVICE_ID);
  if (Register < PCI_R_COMMAND + 2)     return ByteOf (mCommand, PCI_R_COMMAND);
  if (Register == PCI_R_REVISION_ID)    return mRevision;
  if (Register >= PCI_R_CLASS_CODE && Register < PCI_R_CLASS_CODE + 3) {
    return ByteOf (SMBUS_CLASS_CODE, PCI_R_CLASS_CODE);
  }
  if (Register >= SMBUS_PCI_R_BASE && Register < SMBUS_PCI_R_BASE + 4) {
    return ByteOf (mBaseRegister, SMBUS_PCI_R_BASE);
  }
  if (Register == PCI_R_HOST_CONFIG)    return SMBUS_HOSTC_HOST_ENABLE;
  return 0;
}

UINT32
SMBUS_CONFIG_SPACE::ConfigRead (
  UINT16  Register,
  UINT8   Width
  )
{
  UINT32 Value = 0;
  for (UINT8 Index = 0; Index < Width; Index++) {
    UINT16 At = static_cast<UINT16>(Register + Index);
    // Bytes beyond the 4 KiB space read as 0: a 4-byte read at FFFh returns only its lowest byte.
    if (At < PCI_CONFIG_SIZE) {
      Value |= static_cast<UINT32>(ConfigByte (At)) << (8 * Index);
    }
  }
  return Value;
}

VOID
SMBUS_CONFIG_SPACE::ConfigWrite (
  UINT16  Register,
  UINT8   Width,
  UINT32  Value
  )
{
  // Only the command register takes writes. The I/O base was assigned before
  // this module runs and stays where the board description put it.
  for (UINT8 Index = 0; Index < Width; Index++) {
    UINT16 At = static_cast<UINT16>(Register + Index);
    if (At >= PCI_R_COMMAND && At < PCI_R_COMMAND + 2) {
      UINT16 Shift = static_cast<UINT16>(8 * (At - PCI_R_COMMAND));
      // Merges one byte and keeps the other: an 8-bit write of 01h to 05h has Shift = 8 and
      // changes only bits 15:8. In a 32-bit write at 04h, the upper two bytes fall on 06h and 07h
      // and are ignored.
      mCommand     = static_cast<UINT16>((mCommand & ~(0xFF << Shift)) | (((Value >> (8 * Index)) & 0xFF) << Shift));
    }
  }
}

std::string
SMBUS_CONFIG_SPACE::RegisterName (
  UINT16  Register
  ) const
{
  switch (Register) {
    case PCI_R_VENDOR_ID:   return "VID";
    case PCI_R_DEVICE_ID:   return "DID";
    case PCI_R_COMMAND:     return "CMD";
    case PCI_R_REVISION_ID: return "RID";
    case SMBUS_PCI_R_BASE:  return "SBA";
    case PCI_R_HOST_CONFIG: return "HOSTC";
    default:                return "[" + HexByte (Register) + "]";
  }
}

// The board owns the controller, so the returned pointer is borrowed and must not be deleted.
SMBUS_CONTROLLER *
AttachSmbus (
  BOARD                    &Board,
  const SMBUS_DESCRIPTION  &Description,
  UINT8                    Revision
  )
{
  auto *Controller = Board.Own<SMBUS_CONTROLLER>(Board, Description, Revision);
  //
  // The controller's signals reach the bus through GPP_C 12 and 13; while a
  // GPIO community is on the board, only in the pads' native function 3.
  //
  BOARD *Pins = &Board;
  // The community is looked up at each transaction rather than once here, so one mapped after this
  // call still counts, as do pads reconfigured later. Without a community the gate is open.
  Controller->SetPinGate ([Pins]() -> BOOLEAN {
    auto *Community = dynamic_cast<GPIO_COMMUNITY *>(
                        Pins->MmioDeviceAt (GPIO_PCR_BASE | (static_cast<UINT64>(GPIO_SMBUS_PORT) << 16)));
    return Community == nullptr || GpioSmbusPadsNative (*Community);
  });
  // The configuration space is mapped even when there is no usable I/O base, so software can still
  // find the function and read its base register.
  Board.MapPci (0, SMBUS_PCI_DEVICE, Description.SmbusPciFunction, &Controller->ConfigSpace (), "SMBus");
  if (Controller->IoBase () != 0) {
    Board.MapIo (Controller->IoBase (), SMBUS_IO_LENGTH, Controller, "SMBus");
  }
  return Controller;
}

// Builds the controller together with its devices. The result is null when the wiring has no
// controller, and then no device is attached either, so callers must check it.
SMBUS_CONTROLLER *
AttachSmbus (
  BOARD                    &Board,
  const SMBUS_DESCRIPTION  &Description,
  const SMBUS_WIRING       &Wiring
  )
{
  if (!Wiring.Present) {
    return nullptr;
  }
  SMBUS_CONTROLLER *Controller = AttachSmbus (Board, Description, Wiring.RevisionId);
  for (const SMBUS_SLAVE_WIRING &Slave : Wiring.Slaves) {
    Controller->AttachSlave (Slave.Address, Slave.Attach (Board), Slave.Faults);
  }
  return Controller;
}

} // namespace sim
