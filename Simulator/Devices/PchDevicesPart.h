/** @file
  The legacy and PCH device set as a part of the board description: the
  LPC/eSPI bridge identity and strap, the CMOS contents, the state the Super
  I/O UARTs were left in. PchDevices.h attaches the devices.
**/
#ifndef SIMULATOR_DEVICES_PCH_DEVICES_PART_H_
#define SIMULATOR_DEVICES_PCH_DEVICES_PART_H_

#include <Part/BoardPart.h>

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
  //
  // [uart]: faults of COM1 (index 0) and COM2 (index 1).
  //
  BOOLEAN   UartStuck[2]       = { FALSE, FALSE };   // the transmitter never drains
  /** Interrupt identification bits 7:6 with the FIFOs on (3: working FIFOs; 2: an early 16550's). **/
  UINT8     UartFifoStatus[2]  = { 3, 3 };
};

/**
  What a machine has of the PCH device set, and how its chipset answers
  where nothing is. The defaults are the server board; Q35_MACHINE_SHAPE is
  the emulated q35 machine as measured on it (docs/qemu.md).
**/
struct MACHINE_SHAPE {
  BOOLEAN    SuperIo          = TRUE;    // Super I/O at 4Eh/4Fh (FALSE: the pair reads FFh)
  BOOLEAN    UartsBehindLpc   = TRUE;    // FALSE: COM1/COM2 decoded always, no LPC or Super I/O set-up needed
  BOOLEAN    SidebandBridge   = TRUE;    // B0:D31:F1 (FALSE: absent, all ones)
  BOOLEAN    PcrWindow        = TRUE;    // FD000000h-FDFFFFFFh decoded (FALSE: unclaimed memory)
  BOOLEAN    CmosExtendedBank = TRUE;    // 72h/73h answer (FALSE: read FFh, data not kept)
  BOOLEAN    SmbusFunction    = TRUE;    // B0:D31:F4 (FALSE: absent, so no SMBus controller at all)
  BOOLEAN    LpcPlainStorage  = FALSE;   // TRUE: LPC bridge 80h-93h, A0h-A7h and DCh keep every bit written
  UINT64     UnassignedMmio   = ~0ULL;   // what an unclaimed memory read returns
  UINT8      Com1Lcr          = 0x00;    // UART line and modem control left by earlier firmware
  UINT8      Com2Lcr          = 0x00;
  UINT8      UartMcr          = 0x00;
  UINT32     LpcIoDecode      = 0;       // LPC bridge 80h as earlier firmware left it
  UINT32     LpcControlA0     = 0;       // LPC bridge A0h as earlier firmware left it
};

/**
  The emulated q35 machine after its firmware ran: no Super I/O, the UARTs
  at 3F8h/2F8h always decoded (COM1 at 9600 8N1, COM2 line control 0, both
  with OUT2 set), no function at 00:1f.1 or 00:1f.4, no PCR window, no
  extended CMOS bank, LPC bridge registers as plain storage, unclaimed
  memory reads 0.
**/
inline constexpr MACHINE_SHAPE Q35_MACHINE_SHAPE = {
  .SuperIo          = FALSE,
  .UartsBehindLpc   = FALSE,
  .SidebandBridge   = FALSE,
  .PcrWindow        = FALSE,
  .CmosExtendedBank = FALSE,
  .SmbusFunction    = FALSE,
  .LpcPlainStorage  = TRUE,
  .UnassignedMmio   = 0,
  .Com1Lcr          = 0x03,
  .Com2Lcr          = 0x00,
  .UartMcr          = 0x08,
  .LpcIoDecode      = 0x00030000,
  .LpcControlA0     = 0x00000010,
};

/** [machine] kind = "server" (the default) or "q35" **/
struct MACHINE_DESCRIPTION {
  MACHINE_SHAPE    Machine;
};

/**
  The slice of the PCH device set: [pch], [machine], [cmos], [superio] and
  [uart]. The machine shape also says what else the board has (the SMBus
  function, the sideband bridge the GPIO communities sit behind); the board
  wiring hands that on.
**/
struct PCH_DEVICES_DESCRIPTION :
  PCH_DESCRIPTION,
  MACHINE_DESCRIPTION,
  CMOS_DESCRIPTION,
  SUPER_IO_DESCRIPTION
{
};

/** Attaches the device set; collects the console text, the CMOS writes and the post codes. **/
extern const BOARD_PART_TYPE<PCH_DEVICES_DESCRIPTION> gPchDevicesPart;

} // namespace sim

#endif // SIMULATOR_DEVICES_PCH_DEVICES_PART_H_
