/** @file
  What a simulated board is made of: every switch a board description file
  (TOML) can set. The defaults describe the built-in default board.
**/
#ifndef SIMULATOR_BOARD_BOARD_DESCRIPTION_H_
#define SIMULATOR_BOARD_BOARD_DESCRIPTION_H_

#include <Base.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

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

struct BOARD_DESCRIPTION {
  std::string    Name        = "default";
  std::string    Description = "Default board";

  //
  // Processor and PCH.
  //
  UINT32    CpuidSignature     = 0x000906A4;
  UINT32    ApplicationProcessors = 3;
  UINT16    PchDeviceId        = 0x18DC;
  UINT8     PchRevisionId      = 0x11;
  BOOLEAN   EspiMode           = FALSE;     // LPC/eSPI bridge strap: eSPI when set
  UINT16    SmbusIoBase        = 0xEFA0;    // SMBus BAR at D31:F4 20h (0: not assigned)
  UINT32    SmbusBarRaw        = 0;         // when non-zero: raw value of D31:F4 20h (0xFFFF: absent)
  BOOLEAN   SmbusBarRawSet     = FALSE;

  //
  // CMOS.
  //
  UINT32    DebugLevel         = 0x80000042;  // CMOS 7Ah-7Dh
  BOOLEAN   CmosStatusBit7     = FALSE;       // CMOS 0Eh bit 7 set: level invalid (0)
  std::vector<std::pair<UINT8, UINT8>> CmosStandard;  // extra standard-bank bytes
  std::vector<std::pair<UINT8, UINT8>> CmosExtended;  // extra extended-bank bytes

  //
  // Super I/O and UARTs.
  //
  BOOLEAN   SuperIoUartsActive = FALSE;     // firmware before us already activated the UARTs
  BOOLEAN   UartsPreset115200  = FALSE;     // UARTs already at 115200 8N1

  //
  // PEI Foundation.
  //
  BOOLEAN   ModuleGlobalsWritable = TRUE;   // FALSE: execute-in-place, stores lost
  BOOLEAN   PciCfgPresent      = TRUE;
  BOOLEAN   StatusCodePresent  = TRUE;
  BOOLEAN   BoardDebugPpi      = FALSE;
  BOOLEAN   ReadOnlyVariablePpi = TRUE;
  BOOLEAN   MpServicesPpi      = TRUE;       // installed after permanent memory
  BOOLEAN   MpServicesBeforeMemory = FALSE;  // installed before permanent memory
  BOOLEAN   InstallPermanentMemory = TRUE;   // after the entry returns
  UINT32    HobBudget          = 64 * 1024;  // bytes of HOB space
  UINT32    PoolBudget         = 64 * 1024;  // bytes of pool
  BOOLEAN   SysHostTablePresent = FALSE;     // another module already built the pointer table

  //
  // Board identification.
  //
  std::optional<std::vector<UINT8>> FruImage;   // 256-byte EEPROM at 0xFE; none: no device
  SMBUS_SLAVE_FAULTS  FruFaults;
  SMBUS_FAULTS        SmbusFaults;
  std::optional<std::vector<UINT8>> PdrImage;   // SPI flash region 4
  BOOLEAN   SpiPpiPresent      = TRUE;
  BOOLEAN   SpiReadFails       = FALSE;
  BOOLEAN   GpioProgramFails   = FALSE;          // GPIO step reports an error

  //
  // Setup defaults firmware file (raw FFS file), when given.
  //
  std::optional<std::vector<UINT8>> SetupDefaultsFile;
};

} // namespace sim

#endif // SIMULATOR_BOARD_BOARD_DESCRIPTION_H_
