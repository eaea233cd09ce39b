/** @file
  The legacy and PCH device set as a part of the board description: the
  LPC/eSPI bridge identity and strap, the CMOS contents, the state the Super
  I/O UARTs were left in. PchDevices.h attaches the devices.
**/
#ifndef SIMULATOR_DEVICES_PCH_DEVICES_PART_H_
#define SIMULATOR_DEVICES_PCH_DEVICES_PART_H_

#include <Board/BoardPart.h>

#include <utility>
#include <vector>

namespace sim {

/** [pch] **/
struct PCH_DESCRIPTION {
  UINT16    PchDeviceId   = 0x18DC;
  UINT8     PchRevisionId = 0x11;
  BOOLEAN   EspiMode      = FALSE;     // LPC/eSPI bridge strap: eSPI when set
};

/** [cmos] **/
struct CMOS_DESCRIPTION {
  UINT32    DebugLevel     = 0x80000042;  // CMOS 7Ah-7Dh
  BOOLEAN   CmosStatusBit7 = FALSE;       // CMOS 0Eh bit 7 set: level invalid (0)
  std::vector<std::pair<UINT8, UINT8>> CmosStandard;  // extra standard-bank bytes
  std::vector<std::pair<UINT8, UINT8>> CmosExtended;  // extra extended-bank bytes
};

/** [superio] **/
struct SUPER_IO_DESCRIPTION {
  BOOLEAN   SuperIoUartsActive = FALSE;   // firmware before us already activated the UARTs
  BOOLEAN   UartsPreset115200  = FALSE;   // UARTs already at 115200 8N1
};

/** Attaches the device set; collects the console text, the CMOS writes and the post codes. **/
extern const BOARD_PART_TYPE gPchDevicesPart;

} // namespace sim

#endif // SIMULATOR_DEVICES_PCH_DEVICES_PART_H_
