/** @file
  The legacy and PCH device set of the board, attached from a description.

  I/O:   CMOS 70h-73h, post-code ports 80h/84h/E8h/CB0h, ACPI PM timer
         508h, COM1 3F8h, COM2 2F8h, Super I/O 4Eh/4Fh
  PCI:   host bridge B0:D0:F0, LPC/eSPI bridge B0:D31:F0, P2SB B0:D31:F1
  MMIO:  PCR window FD000000h-FDFFFFFFh

  UART decode. A UART is reached at its port only when both the LPC bridge
  forwards the port to LPC and the Super I/O logical device behind it is
  active at that base:

    LPC COM range enabled at port | LDN active | LDN base = port | decoded
    ------------------------------+------------+-----------------+--------
    no                            | any        | any             | no
    yes                           | no         | any             | no
    yes                           | yes        | no              | no
    yes                           | yes        | yes             | yes

  "LPC COM range enabled at port": register 82h COMA_EN (bit 0) with the COM
  A field of 80h (bits 2:0) selecting the port, or COMB_EN (bit 1) with the
  COM B field (bits 6:4). COM1 is logical device 3 at 3F8h, COM2 logical
  device 2 at 2F8h. A UART that is not decoded reads FFh and drops writes.
  The Super I/O configuration pair itself is decoded while 82h bit 13 is
  set.
**/
#ifndef SIMULATOR_DEVICES_PCH_DEVICES_H_
#define SIMULATOR_DEVICES_PCH_DEVICES_H_

#include "Cmos.h"
#include "PchPci.h"
#include "PcrSpace.h"
#include "PmTimer.h"
#include "PostCodePorts.h"
#include "SuperIo.h"
#include "Uart16550.h"

#include <Board/BoardDescription.h>
#include <Core/Board.h>

namespace sim {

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

struct PCH_DEVICE_SET {
  CMOS             *Cmos;
  POST_CODE_PORTS  *PostCodes;
  PM_TIMER         *PmTimer;
  UART_16550       *Com1, *Com2;
  SUPER_IO         *SuperIo;
  HOST_BRIDGE      *HostBridge;
  LPC_BRIDGE       *Lpc;
  P2SB             *P2sb;
  PCR_SPACE        *Pcr;
};

constexpr UINT16 COM1_BASE = 0x3F8;
constexpr UINT16 COM2_BASE = 0x2F8;
constexpr UINT8  COM1_IRQ  = 4;
constexpr UINT8  COM2_IRQ  = 3;

/** LPC decode that opens COM A at 3F8h, COM B at 2F8h and the 4Eh/4Fh pair (with LPT/FDD/KBC bits). **/
constexpr UINT16 LPC_SERIAL_DECODE_RANGES  = 0x1010;
constexpr UINT16 LPC_SERIAL_DECODE_ENABLES = 0x340B;

/**
  Create the devices the description asks for, owned by Board, and map
  them. CMOS: debug level at 7Ah-7Dh, status bit 7, extra bytes. UARTs and
  Super I/O: the "already active" and "already 115200" presets.
**/
PCH_DEVICE_SET AttachPchDevices (BOARD &Board, const BOARD_DESCRIPTION &Description,
                                 const MACHINE_SHAPE &Shape = MACHINE_SHAPE{});

} // namespace sim

#endif // SIMULATOR_DEVICES_PCH_DEVICES_H_
