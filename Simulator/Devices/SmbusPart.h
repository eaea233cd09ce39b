/** @file
  The PCH SMBus host controller as a part of the board description: its I/O
  base and the faults of the controller, the bus and its slave devices.
**/
#ifndef SIMULATOR_DEVICES_SMBUS_PART_H_
#define SIMULATOR_DEVICES_SMBUS_PART_H_

#include <Part/BoardPart.h>

#include <functional>
#include <vector>

namespace sim {

class BOARD;
class SMBUS_SLAVE;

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
  UINT8          SmbusPciFunction = 4;       // B0:D31:F4 on the PCH; q35's ICH9 has it at F3
  BOOLEAN        SmbusPresent     = TRUE;    // when SmbusPresentSet: whether the function is there, whatever the machine
  BOOLEAN        SmbusPresentSet  = FALSE;   // FALSE: as the machine shape says
  UINT16         SmbusIoBase    = 0xEFA0;    // SMBus BAR at D31:F4 20h (0: not assigned)
  UINT32         SmbusBarRaw    = 0;         // when SmbusBarRawSet: raw value of D31:F4 20h (0xFFFF: absent)
  BOOLEAN        SmbusBarRawSet = FALSE;
  SMBUS_FAULTS   SmbusFaults;
};

/** A device on the bus, created when the controller attaches. **/
struct SMBUS_SLAVE_WIRING {
  UINT8                                   Address;   // 8-bit address, bit 0 clear
  SMBUS_SLAVE_FAULTS                      Faults;
  std::function<SMBUS_SLAVE *(BOARD &)>   Attach;    // the device, owned by the board
};

/**
  What the controller is connected to on the board; other parts' settings,
  so the board assembly gives them (Board/BoardParts.cpp).
**/
struct SMBUS_WIRING {
  BOOLEAN                          Present    = TRUE;   // the machine has the SMBus function (FALSE: no controller)
  UINT8                            RevisionId = 0;      // the function's revision id: the PCH's
  std::vector<SMBUS_SLAVE_WIRING>  Slaves;              // in attach order
};

/**
  Reads [smbus]. Its object (CreateSmbusPart) attaches the controller and
  the devices on the bus and collects the transaction count.
**/
extern const BOARD_PART_TYPE<SMBUS_DESCRIPTION> gSmbusPart;

std::unique_ptr<BOARD_PART> CreateSmbusPart (const SMBUS_DESCRIPTION &Description, const SMBUS_WIRING &Wiring);

} // namespace sim

#endif // SIMULATOR_DEVICES_SMBUS_PART_H_
