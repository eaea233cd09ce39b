/** @file
  The PCH SMBus host controller as a part of the board description: its I/O
  base and the faults of the controller, the bus and its slave devices.
**/
#ifndef SIMULATOR_DEVICES_SMBUS_PART_H_
#define SIMULATOR_DEVICES_SMBUS_PART_H_

#include <Board/BoardPart.h>

namespace sim {

/** SMBus faults a slave device or the host controller can show. **/
struct SMBUS_FAULTS {
  BOOLEAN    ControllerStuckBusy   = FALSE;   // host busy never clears
  BOOLEAN    ControllerStuckInUse  = FALSE;   // in-use never released
  BOOLEAN    ClockHeldLow          = FALSE;   // hung bus: SMBCLK reads 0 until killed
  BOOLEAN    ClockLowForever       = FALSE;   // the kill sequence does not free the clock either
  BOOLEAN    NeverCompletes        = FALSE;   // a started transaction never finishes
  BOOLEAN    DataHeldLow           = FALSE;   // hung bus: a device stuck mid-byte holds SMBDAT low until clocked free
};

/** One slave device on the PCH SMBus. **/
struct SMBUS_SLAVE_FAULTS {
  BOOLEAN    Nak          = FALSE;   // answers no transaction (address NAK)
  UINT32     FailFirst    = 0;       // NAKs this many transactions, then answers
  BOOLEAN    CrcError     = FALSE;   // every transaction ends with a PEC/CRC error
};

/** [smbus] **/
struct SMBUS_DESCRIPTION {
  UINT16         SmbusIoBase    = 0xEFA0;    // SMBus BAR at D31:F4 20h (0: not assigned)
  UINT32         SmbusBarRaw    = 0;         // when SmbusBarRawSet: raw value of D31:F4 20h (0xFFFF: absent)
  BOOLEAN        SmbusBarRawSet = FALSE;
  SMBUS_FAULTS   SmbusFaults;
};

/** Attaches the controller and the FRU EEPROM on it; collects the transaction count. **/
extern const BOARD_PART_TYPE gSmbusPart;

} // namespace sim

#endif // SIMULATOR_DEVICES_SMBUS_PART_H_
