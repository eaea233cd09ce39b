/** @file
  The legacy and PCH device set of the board, attached from a description.

  I/O:   CMOS 70h-73h, post-code ports 80h/84h/E8h/CB0h, ACPI PM timer
         508h, COM1 3F8h, COM2 2F8h, Super I/O 4Eh/4Fh (the CPLD and
         the board windows behind the LPC decode: LpcDecode.h)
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
#include "PchDevicesPart.h"
#include "PchPci.h"
#include "PcrSpace.h"
#include "PmTimer.h"
#include "PostCodePorts.h"
#include "SuperIo.h"
#include "Uart16550.h"

#include <Core/Board.h>

namespace sim {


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
  Super I/O: the "already active" and "already 115200" presets. The machine
  shape (Description.Machine) leaves out what the machine lacks.
**/
PCH_DEVICE_SET AttachPchDevices (BOARD &Board, const PCH_DEVICES_DESCRIPTION &Description);

} // namespace sim

#endif // SIMULATOR_DEVICES_PCH_DEVICES_H_
