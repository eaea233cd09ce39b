/** @file
  Serial console on the two UARTs of the board Super I/O: COM1 at 3F8h and
  COM2 at 2F8h, both at 115200 baud 8N1, every byte sent to both.

  The UARTs sit on LPC behind the PCH's LPC bridge, so the initialization
  first opens the LPC I/O decode (bridge register and its private
  configuration mirrors), then activates the two Super I/O logical devices
  unless earlier firmware already did, then programs each UART unless it
  already runs at 115200 8N1.

  Every wait on a line status register is bounded: a UART that never
  drains gives up the write instead of hanging the boot.
**/
#include "SerialConsole.h"

#include <Library/IoLib.h>
#include <Library/PciLib.h>

namespace {

//
// Sideband register base of the P2SB (bus 0, device 31, function 1,
// register 10h) and the LPC decode mirrors in its private configuration
// space (port EFh).
//
constexpr UINT32 P2SB_SBREG_BAR_CF8     = PCI_CF8_LIB_ADDRESS (0, 31, 1, 0x10);
constexpr UINT32 P2SB_SBREG_BAR_MASK    = 0xFFFFFF00;
constexpr UINT32 PCR_LPC_IOD_MIRROR     = 0x00EF2770;   // port EFh, offset 2770h
constexpr UINT32 PCR_LPC_IOE_MIRROR     = 0x00EF2774;   // port EFh, offset 2774h
constexpr UINT32 PCR_LPC_IOD_VALUE      = 0x00001010;   // COM A 3F8h, COM B 2F8h, FDD
constexpr UINT32 PCR_LPC_IOE_VALUE      = 0x0000000B;   // COM A, COM B, FDD
constexpr UINT32 PCR_REGISTER_MASK      = 0xFFFFFFFF;

//
// LPC bridge (bus 0, device 31, function 0) register 80h: I/O decode
// ranges in bits 15:0 and decode enables in bits 31:16.
//
constexpr UINT32 LPC_IOD_IOE_CF8        = PCI_CF8_LIB_ADDRESS (0, 31, 0, 0x80);
constexpr UINT32 LPC_IOD_IOE_VALUE      = 0x340B1010;

//
// A sideband base that reads back as all ones (or zero) means the bridge is
// hidden or absent: the mirrors are then not written, since the address
// formed from it would land in ordinary memory.
//
constexpr UINT32 SBREG_BAR_ABSENT       = 0xFFFFFF00;

//
// Super I/O configuration pair and registers.
//
constexpr UINT16 SIO_INDEX_PORT         = 0x4E;
constexpr UINT16 SIO_DATA_PORT          = 0x4F;
constexpr UINT8  SIO_REG_LDN            = 0x07;
constexpr UINT8  SIO_REG_ACTIVATE       = 0x30;
constexpr UINT8  SIO_LDN_ACTIVE         = 0x01;
constexpr UINT8  SIO_LDN_COM1           = 0x03;
constexpr UINT8  SIO_LDN_COM2           = 0x02;

typedef struct {
  UINT8    Index;
  UINT8    Value;
} SIO_CONFIG_PAIR;

/** Logical device 3 at 3F8h IRQ 4, logical device 2 at 2F8h IRQ 3, both activated. **/
constexpr SIO_CONFIG_PAIR mSioConfigTable[] = {
  { 0x07, 0x03 },
  { 0x60, 0x03 },
  { 0x61, 0xF8 },
  { 0x70, 0x04 },
  { 0x30, 0x01 },
  { 0x07, 0x02 },
  { 0x60, 0x02 },
  { 0x61, 0xF8 },
  { 0x70, 0x03 },
  { 0x30, 0x01 },
};

//
// UARTs and their registers.
//
constexpr UINT16 COM1_BASE              = 0x3F8;
constexpr UINT16 COM2_BASE              = 0x2F8;
constexpr UINT16 mUartBases[]           = { COM1_BASE, COM2_BASE };

constexpr UINT16 R_UART_THR             = 0;   // transmit holding / divisor low
constexpr UINT16 R_UART_DLL             = 0;
constexpr UINT16 R_UART_IER             = 1;   // interrupt enable / divisor high
constexpr UINT16 R_UART_DLM             = 1;
constexpr UINT16 R_UART_FCR             = 2;   // FIFO control (write)
constexpr UINT16 R_UART_IIR             = 2;   // interrupt identification (read)
constexpr UINT16 R_UART_LCR             = 3;
constexpr UINT16 R_UART_MCR             = 4;
constexpr UINT16 R_UART_LSR             = 5;

constexpr UINT8  B_UART_LCR_DLAB        = 0x80;
constexpr UINT8  B_UART_LCR_FORMAT      = 0x3F;   // word length, stop bits, parity, break
constexpr UINT8  V_UART_LCR_8N1         = 0x03;
constexpr UINT16 V_UART_DIVISOR_115200  = 1;
constexpr UINT8  V_UART_FCR_OFF         = 0x00;
constexpr UINT8  V_UART_FCR_FIFO_ENABLE = 0x01;
constexpr UINT8  V_UART_FCR_RESET_ALL   = 0x07;   // FIFOs on, receive and transmit FIFOs cleared
constexpr UINT8  V_UART_IER_OFF         = 0x00;
constexpr UINT8  V_UART_MCR_OFF         = 0x00;
constexpr UINT8  B_UART_IIR_FIFO_MASK   = 0xC0;   // bits 7:6: FIFOs enabled
constexpr UINT8  B_UART_LSR_THRE        = 0x20;   // holding register empty
constexpr UINT8  B_UART_LSR_TEMT        = 0x40;   // transmitter empty
constexpr UINT8  B_UART_LSR_IDLE        = B_UART_LSR_THRE | B_UART_LSR_TEMT;
constexpr UINTN  UART_FIFO_CHUNK        = 16;

//
// Bus 0 device 0 function 0 register FCh: a board byte that, when it holds
// 4, asks for a FIFO reset before sending and requires the FIFOs on.
//
constexpr UINTN  HOST_BRIDGE_BOARD_BYTE = PCI_EXPRESS_LIB_ADDRESS (0, 0, 0, 0xFC);
constexpr UINT8  BOARD_BYTE_FIFO_RESET  = 4;

/**
  Upper bound of line status reads in one wait. Sixteen characters at
  115200 baud take about 1.4 ms; this bound allows well over ten times
  that even with fast port reads, so only a dead transmitter reaches it.
**/
constexpr UINT32 UART_LSR_POLL_LIMIT    = 100000;

/**
  Wait until the line status register of the UART at Base has all the bits
  of Bits set.

  @param[in] Base  UART I/O base.
  @param[in] Bits  Line status bits that must all read 1.

  @retval TRUE   The bits were set within UART_LSR_POLL_LIMIT reads.
  @retval FALSE  The bound ran out.
**/
BOOLEAN
UartWaitLineStatus (
  IN UINT16  Base,
  IN UINT8   Bits
  )
{
  for (UINT32 Poll = 0; Poll < UART_LSR_POLL_LIMIT; Poll++) {
    if ((IoRead8 (Base + R_UART_LSR) & Bits) == Bits) {
      return TRUE;
    }
  }

  return FALSE;
}

/**
  Write Value to a register reached through the sideband base, after
  reading it, as a masked read-modify-write.

  @param[in] Address  Memory address of the register.
  @param[in] Value    Value for the bits of Mask.
  @param[in] Mask     Bits to change.
**/
VOID
PcrMaskedWrite32 (
  IN UINTN   Address,
  IN UINT32  Value,
  IN UINT32  Mask
  )
{
  UINT32 Old = MmioRead32 (Address);
  MmioWrite32 (Address, (Old & ~Mask) | (Value & Mask));
}

/**
  Select a Super I/O logical device and read its activate register.

  @param[in] Ldn  Logical device number.

  @return The activate register.
**/
UINT8
SioLdnActivateRead (
  IN UINT8  Ldn
  )
{
  IoWrite8 (SIO_INDEX_PORT, SIO_REG_LDN);
  IoWrite8 (SIO_DATA_PORT, Ldn);
  IoWrite8 (SIO_INDEX_PORT, SIO_REG_ACTIVATE);
  return IoRead8 (SIO_DATA_PORT);
}

/**
  Make the UARTs reachable: open the LPC I/O decode for COM A, COM B and
  the Super I/O pair, then activate both logical devices unless either is
  already active.
**/
VOID
SerialPlatformPrepare (
  VOID
  )
{
  UINT32 SbregBase;
  UINT8  Com1Active;
  UINT8  Com2Active;

  SbregBase = PciCf8Read32 (P2SB_SBREG_BAR_CF8) & P2SB_SBREG_BAR_MASK;
  if ((SbregBase != SBREG_BAR_ABSENT) && (SbregBase != 0)) {
    PcrMaskedWrite32 (SbregBase + PCR_LPC_IOD_MIRROR, PCR_LPC_IOD_VALUE, PCR_REGISTER_MASK);
    PcrMaskedWrite32 (SbregBase + PCR_LPC_IOE_MIRROR, PCR_LPC_IOE_VALUE, PCR_REGISTER_MASK);
  }

  PciCf8Write32 (LPC_IOD_IOE_CF8, LPC_IOD_IOE_VALUE);

  Com1Active = SioLdnActivateRead (SIO_LDN_COM1);
  Com2Active = SioLdnActivateRead (SIO_LDN_COM2);
  if ((Com1Active == SIO_LDN_ACTIVE) || (Com2Active == SIO_LDN_ACTIVE)) {
    return;
  }

  for (UINTN Index = 0; Index < ARRAY_SIZE (mSioConfigTable); Index++) {
    IoWrite8 (SIO_INDEX_PORT, mSioConfigTable[Index].Index);
    IoWrite8 (SIO_DATA_PORT, mSioConfigTable[Index].Value);
  }
}

/**
  Program one UART to 115200 8N1 with the FIFOs on, unless it already runs
  at 115200 8N1.

  @param[in] Base  UART I/O base.
**/
VOID
UartInitialize (
  IN UINT16  Base
  )
{
  UINT8  Lcr;
  UINT16 Divisor;

  Lcr = IoRead8 (Base + R_UART_LCR);
  IoWrite8 (Base + R_UART_LCR, (UINT8)(Lcr | B_UART_LCR_DLAB));
  Divisor  = IoRead8 (Base + R_UART_DLL);
  Divisor |= (UINT16)(IoRead8 (Base + R_UART_DLM) << 8);
  IoWrite8 (Base + R_UART_LCR, (UINT8)(Lcr & ~B_UART_LCR_DLAB));

  if (((Lcr & B_UART_LCR_FORMAT) == V_UART_LCR_8N1) && (Divisor == V_UART_DIVISOR_115200)) {
    return;
  }

  //
  // Let a character still on the wire finish before the line changes. A
  // transmitter that never drains is programmed anyway once the bound runs
  // out: reprogramming may free it, and there is nothing else to wait for.
  //
  UartWaitLineStatus (Base, B_UART_LSR_IDLE);

  IoWrite8 (Base + R_UART_LCR, B_UART_LCR_DLAB);
  IoWrite8 (Base + R_UART_DLM, (UINT8)(V_UART_DIVISOR_115200 >> 8));
  IoWrite8 (Base + R_UART_DLL, (UINT8)(V_UART_DIVISOR_115200 & 0xFF));
  IoWrite8 (Base + R_UART_LCR, V_UART_LCR_8N1);
  IoWrite8 (Base + R_UART_FCR, V_UART_FCR_OFF);
  IoWrite8 (Base + R_UART_FCR, V_UART_FCR_FIFO_ENABLE);
  IoWrite8 (Base + R_UART_IER, V_UART_IER_OFF);
  IoWrite8 (Base + R_UART_MCR, V_UART_MCR_OFF);
}

} // namespace

/**
  Open the LPC decode, set up the Super I/O and both UARTs.

  @retval RETURN_SUCCESS  Always.
**/
RETURN_STATUS
EFIAPI
SerialPortInitialize (
  VOID
  )
{
  SerialPlatformPrepare ();
  for (UINTN Index = 0; Index < ARRAY_SIZE (mUartBases); Index++) {
    UartInitialize (mUartBases[Index]);
  }

  return RETURN_SUCCESS;
}

/**
  Send NumberOfBytes bytes of Buffer to COM1 and COM2, in chunks of at most
  16 bytes, each chunk once both transmitters are empty.

  A count of 0 only waits until both UARTs have sent everything.

  @param[in] Buffer         Bytes to send.
  @param[in] NumberOfBytes  How many.

  @return NumberOfBytes; 0 for a NULL buffer, a count of 0, UARTs without
          FIFOs, or a transmitter that did not drain within the bound.
**/
UINTN
EFIAPI
SerialPortWrite (
  IN CONST UINT8  *Buffer,
  IN UINTN        NumberOfBytes
  )
{
  BOOLEAN  FifoReset;
  UINTN    Remaining;
  UINTN    Chunk;
  UINT8    Iir;

  if (Buffer == NULL) {
    return 0;
  }

  if (NumberOfBytes == 0) {
    UartWaitLineStatus (COM1_BASE, B_UART_LSR_IDLE);
    UartWaitLineStatus (COM2_BASE, B_UART_LSR_IDLE);
    return 0;
  }

  FifoReset = (PciExpressRead8 (HOST_BRIDGE_BOARD_BYTE) == BOARD_BYTE_FIFO_RESET);
  if (FifoReset) {
    IoWrite8 (COM1_BASE + R_UART_FCR, V_UART_FCR_RESET_ALL);
  }

  Remaining = NumberOfBytes;
  while (Remaining > 0) {
    Iir = IoRead8 (COM1_BASE + R_UART_IIR);
    if ((Iir & B_UART_IIR_FIFO_MASK) == 0) {
      return 0;
    }

    if (FifoReset && ((Iir & B_UART_IIR_FIFO_MASK) != B_UART_IIR_FIFO_MASK)) {
      return 0;
    }

    if (!UartWaitLineStatus (COM1_BASE, B_UART_LSR_TEMT) ||
        !UartWaitLineStatus (COM2_BASE, B_UART_LSR_TEMT))
    {
      return 0;
    }

    Chunk = Remaining < UART_FIFO_CHUNK ? Remaining : UART_FIFO_CHUNK;
    for (UINTN Index = 0; Index < Chunk; Index++) {
      IoWrite8 (COM1_BASE + R_UART_THR, *Buffer);
      IoWrite8 (COM2_BASE + R_UART_THR, *Buffer);
      Buffer++;
    }

    Remaining -= Chunk;
  }

  return NumberOfBytes;
}
