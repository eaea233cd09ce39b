/** @file
  PCH SMBus host controller model (bus 0, device 31, function 4).

  Configuration space: vendor and device id, the I/O base register at 20h
  (base | 1, or a raw value a board description forces). I/O space: the
  32-byte host register file at that base. Transactions take their time on
  the wire at 100 kHz in virtual time: host busy stays set until the board's
  clock has passed the end of the transaction; the model looks at the clock
  on every register access. Slave devices attach by 8-bit address.

  Faults (stuck busy, stuck in use, hung clock or data line, transactions
  that never complete) come from the [smbus] description; NAKs and CRC
  errors are those of each slave device (AttachSlave).
**/
#ifndef SIMULATOR_DEVICES_SMBUS_CONTROLLER_H_
#define SIMULATOR_DEVICES_SMBUS_CONTROLLER_H_

#include "SmbusPart.h"

#include <Core/Board.h>
#include <Core/Device.h>

#include <functional>
#include <map>
#include <string>

namespace sim {

/** A device on the SMBus, reached by the host controller. **/
class SMBUS_SLAVE {
public:
  virtual ~SMBUS_SLAVE () = default;
  /**
    Byte-data read: the host sends Command, the device answers one byte.
    @retval TRUE   The device acknowledged; *Data holds its answer.
    @retval FALSE  The device did not acknowledge (NAK).
  **/
  virtual BOOLEAN ReadByteData (UINT8 Command, UINT8 *Data) = 0;
  /**
    Byte-data write: the host sends Command and Data.
    @retval TRUE   The device acknowledged both.
    @retval FALSE  It did not (a device that takes no writes).
  **/
  virtual BOOLEAN WriteByteData (UINT8 Command, UINT8 Data) { return FALSE; }
};

//
// Host register file, offsets from the I/O base.
//
constexpr UINT16 SMBUS_IO_LENGTH   = 0x20;
constexpr UINT16 SMBUS_R_HSTS      = 0x00;   // host status
constexpr UINT16 SMBUS_R_HCTL      = 0x02;   // host control
constexpr UINT16 SMBUS_R_HCMD      = 0x03;   // host command
constexpr UINT16 SMBUS_R_TSA       = 0x04;   // transmit slave address
constexpr UINT16 SMBUS_R_HD0       = 0x05;   // host data 0
constexpr UINT16 SMBUS_R_HD1       = 0x06;   // host data 1
constexpr UINT16 SMBUS_R_AUXS      = 0x0C;   // auxiliary status
constexpr UINT16 SMBUS_R_AUXC      = 0x0D;   // auxiliary control
constexpr UINT16 SMBUS_R_PINCTL    = 0x0F;   // pin control

constexpr UINT8 SMBUS_HSTS_HBSY    = 0x01;   // host busy (read only)
constexpr UINT8 SMBUS_HSTS_INTR    = 0x02;   // transaction done
constexpr UINT8 SMBUS_HSTS_DERR    = 0x04;   // device error (NAK, CRC, bad protocol)
constexpr UINT8 SMBUS_HSTS_BERR    = 0x08;   // bus error (collision)
constexpr UINT8 SMBUS_HSTS_FAILED  = 0x10;   // transaction killed
constexpr UINT8 SMBUS_HSTS_SMBALERT = 0x20;
constexpr UINT8 SMBUS_HSTS_INUSE   = 0x40;   // semaphore: a read while clear claims it
constexpr UINT8 SMBUS_HSTS_BYTE_DONE = 0x80;
/** Bits a write of 1 clears. **/
constexpr UINT8 SMBUS_HSTS_W1C     = SMBUS_HSTS_INTR | SMBUS_HSTS_DERR | SMBUS_HSTS_BERR | SMBUS_HSTS_FAILED |
                                     SMBUS_HSTS_SMBALERT | SMBUS_HSTS_BYTE_DONE;

constexpr UINT8 SMBUS_HCTL_KILL    = 0x02;
constexpr UINT8 SMBUS_HCTL_PROTOCOL_MASK = 0x1C;
constexpr UINT8 SMBUS_HCTL_START   = 0x40;
constexpr UINT8 SMBUS_PROTOCOL_QUICK      = 0x00;
constexpr UINT8 SMBUS_PROTOCOL_BYTE       = 0x04;
constexpr UINT8 SMBUS_PROTOCOL_BYTE_DATA  = 0x08;

constexpr UINT8 SMBUS_TSA_READ     = 0x01;
constexpr UINT8 SMBUS_AUXS_CRCE    = 0x01;
constexpr UINT8 SMBUS_AUXC_PEC     = 0x01;

constexpr UINT8 SMBUS_PINCTL_CLOCK_LEVEL   = 0x01;   // read only: SMBCLK as the pin sees it
constexpr UINT8 SMBUS_PINCTL_DATA_LEVEL    = 0x02;   // read only: SMBDAT as the pin sees it
constexpr UINT8 SMBUS_PINCTL_CLOCK_CONTROL = 0x04;   // 0 drives SMBCLK low

//
// Configuration space.
//
constexpr UINT8  SMBUS_PCI_DEVICE       = 31;
constexpr UINT8  SMBUS_PCI_FUNCTION     = 4;
constexpr UINT16 SMBUS_PCI_VENDOR_ID    = 0x1E5A;   // the SoC maker's id in this simulator
constexpr UINT16 SMBUS_PCI_DEVICE_ID    = 0x18DF;
constexpr UINT16 SMBUS_PCI_R_BASE       = 0x20;
constexpr UINT32 SMBUS_PCI_BASE_IO_SPACE = 0x00000001;   // bit 0: an I/O base
constexpr UINT16 SMBUS_PCI_BASE_MASK    = 0xFFE0;

//
// Wire timing at 100 kHz: one bit is 10 us; every byte is 8 bits plus the
// acknowledge bit; START, repeated START and STOP cost one bit time each.
//
constexpr UINT64 SMBUS_BIT_TIME_NS      = 10000;
constexpr UINT64 SMBUS_BITS_PER_BYTE    = 9;
/** Clock pulses after which a slave stuck mid-byte lets SMBDAT go. **/
constexpr UINT32 SMBUS_DATA_RELEASE_CLOCKS = 9;

/** Wire time of a byte-data read: S, address, command, Sr, address, data (, PEC), P. **/
constexpr UINT64
SmbusByteDataReadNs (
  BOOLEAN  Pec
  )
{
  return (4 + (Pec ? 1 : 0)) * SMBUS_BITS_PER_BYTE * SMBUS_BIT_TIME_NS + 3 * SMBUS_BIT_TIME_NS;
}

/** Wire time of a byte-data write: S, address, command, data (, PEC), P. **/
constexpr UINT64
SmbusByteDataWriteNs (
  BOOLEAN  Pec
  )
{
  return (3 + (Pec ? 1 : 0)) * SMBUS_BITS_PER_BYTE * SMBUS_BIT_TIME_NS + 2 * SMBUS_BIT_TIME_NS;
}

/** Wire time until a missing acknowledge of the address ends a transaction: S, address, P. **/
constexpr UINT64 SMBUS_ADDRESS_NAK_NS = SMBUS_BITS_PER_BYTE * SMBUS_BIT_TIME_NS + 2 * SMBUS_BIT_TIME_NS;

/** Configuration space of B0:D31:F4. **/
class SMBUS_CONFIG_SPACE : public PCI_FUNCTION {
public:
  SMBUS_CONFIG_SPACE (UINT32 BaseRegister, UINT8 Revision) : mBaseRegister (BaseRegister), mRevision (Revision) {}

  UINT32      ConfigRead (UINT16 Register, UINT8 Width) override;
  VOID        ConfigWrite (UINT16 Register, UINT8 Width, UINT32 Value) override;
  std::string RegisterName (UINT16 Register) const override;

private:
  UINT8  ConfigByte (UINT16 Register) const;

  UINT32 mBaseRegister;
  UINT8  mRevision;
  UINT16 mCommand = 0x0001;   // I/O space enabled
};

/** The host controller's I/O register file and the bus behind it. **/
class SMBUS_CONTROLLER : public IO_DEVICE {
public:
  /** Revision: the function's revision id, which is the PCH's (PCH_DESCRIPTION). **/
  SMBUS_CONTROLLER (BOARD &Board, const SMBUS_DESCRIPTION &Description, UINT8 Revision);

  /** Attach a slave at an 8-bit address (bit 0 clear), with the faults it shows. **/
  VOID AttachSlave (UINT8 Address, SMBUS_SLAVE *Slave, const SMBUS_SLAVE_FAULTS &Faults = {});

  /** Transactions started (start bit written while idle). **/
  UINT64 TransactionCount () const { return mTransactions; }
  /** Kill sequences seen (host control writes with the kill bit). **/
  UINT64 KillCount () const { return mKills; }
  /** Whether the in-use semaphore is claimed (read without claiming it). **/
  BOOLEAN InUse () const { return mInUse; }
  /** The I/O base the register file decodes at (0: not decoded). **/
  UINT16 IoBase () const { return mIoBase; }
  /**
    Gate of the bus signals: while it returns FALSE (the SMBus pads are not
    in their native function) no slave sees a transaction; it ends like an
    address that nobody acknowledges. No gate: the bus is always connected.
  **/
  VOID   SetPinGate (std::function<BOOLEAN ()> Gate) { mPinGate = std::move (Gate); }

  //
  // IO_DEVICE.
  //
  UINT32      IoRead (UINT16 Offset, UINT8 Width) override;
  VOID        IoWrite (UINT16 Offset, UINT8 Width, UINT32 Value) override;
  std::string RegisterName (UINT16 Offset) const override;

  SMBUS_CONFIG_SPACE &ConfigSpace () { return mConfig; }

private:
  struct SLAVE_SLOT {
    SMBUS_SLAVE           *Slave;
    SMBUS_SLAVE_FAULTS    Faults;
    UINT32                Refused;   // transactions NAKed so far under FailFirst
  };

  UINT8   ReadRegister (UINT16 Offset);
  VOID    WriteRegister (UINT16 Offset, UINT8 Value);
  VOID    Update ();
  VOID    Start (UINT8 Control);
  VOID    Kill ();
  VOID    PinControlWrite (UINT8 Value);
  BOOLEAN ClockLow () const;

  BOARD                        &mBoard;
  SMBUS_FAULTS                  mFaults;
  SMBUS_CONFIG_SPACE            mConfig;
  std::map<UINT8, SLAVE_SLOT>   mSlaves;
  UINT16                        mIoBase;
  std::function<BOOLEAN ()>     mPinGate;

  UINT8     mStatus  = 0;          // W1C bits and byte done
  BOOLEAN   mInUse   = FALSE;
  BOOLEAN   mBusy    = FALSE;
  UINT64    mDoneAtNs = 0;
  UINT8     mPendingStatus = 0;    // status bits the running transaction ends with
  BOOLEAN   mPendingCrc = FALSE;
  UINT8     mPendingData = 0;
  BOOLEAN   mPendingForever = FALSE;

  UINT8     mControl = 0;          // without the start bit
  UINT8     mHostCommand = 0;
  UINT8     mSlaveAddress = 0;
  UINT8     mData0 = 0;
  UINT8     mData1 = 0;
  UINT8     mAuxStatus = 0;
  UINT8     mAuxControl = 0;
  UINT8     mPinControl = SMBUS_PINCTL_CLOCK_CONTROL;

  BOOLEAN   mClockHeld = FALSE;    // a device holds SMBCLK low
  BOOLEAN   mDataHeld  = FALSE;    // a device holds SMBDAT low
  UINT32    mDataClocks = 0;       // clock pulses seen while SMBDAT is held

  UINT64    mTransactions = 0;
  UINT64    mKills = 0;
};

/**
  Put the SMBus host controller on the board: map B0:D31:F4 (revision id
  Revision, the PCH's) and, when the description gives a usable base, the I/O
  register file. The board owns the controller; slave devices attach to it
  (AttachSlave): the board assembly puts the FRU EEPROM there.
**/
SMBUS_CONTROLLER *AttachSmbus (BOARD &Board, const SMBUS_DESCRIPTION &Description, UINT8 Revision);

/**
  The controller as the board wires it (SMBUS_WIRING): nothing (nullptr) on
  a machine without B0:D31:F4; else AttachSmbus with the wiring's revision
  id and every slave device of the wiring on the bus, in order.
**/
SMBUS_CONTROLLER *AttachSmbus (BOARD &Board, const SMBUS_DESCRIPTION &Description, const SMBUS_WIRING &Wiring);

} // namespace sim

#endif // SIMULATOR_DEVICES_SMBUS_CONTROLLER_H_
