/** @file
  Sideband message access through the sideband bridge's message registers,
  reached in the PCI configuration space of bus 0, device 31, function 1.

  Each wait for the busy bit has two bounds: a count of reads and a time
  measured on the ACPI power-management timer. A message completes within
  microseconds; a bridge that stays busy would otherwise hold the boot for
  minutes (each configuration read takes about a microsecond) before the
  time-out is reported. The count bound still ends the wait when the timer
  does not run.
**/
#include <Library/PeiDxeSmmPchSbiAccessLib/PchSbiAccessLib.h>

#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PciLib.h>
#include <Library/TimerLib.h>

namespace {

constexpr CONST CHAR8 *SBI_LIB_FILE      = "Library/PeiDxeSmmPchSbiAccessLib/PeiDxeSmmPchSbiAccessLib";
constexpr UINTN       SBI_LIB_LINE_HIDDEN = 96;

/** Sideband bridge: bus 0, device 31, function 1. **/
constexpr UINTN  SBI_BRIDGE = PCI_EXPRESS_LIB_ADDRESS (0, 31, 1, 0);

constexpr UINT16 R_P2SB_VID      = 0x00;
constexpr UINT16 R_P2SB_SBIADDR  = 0xD0;
constexpr UINT16 R_P2SB_SBIDATA  = 0xD4;
constexpr UINT16 R_P2SB_SBISTAT  = 0xD8;
constexpr UINT16 R_P2SB_SBIRID   = 0xDA;
constexpr UINT16 R_P2SB_SBIEXTADDR = 0xDC;

constexpr UINT16 B_P2SB_SBISTAT_INITRDY   = BIT0;
constexpr UINT16 B_P2SB_SBISTAT_RESPONSE  = BIT2 | BIT1;
constexpr UINT8  N_P2SB_SBISTAT_RESPONSE  = 1;
constexpr UINT16 B_P2SB_SBISTAT_KEEP      = 0x007F;   // status bits kept, posted bit 7 clear
constexpr UINT8  N_P2SB_SBISTAT_OPCODE    = 8;
constexpr UINT16 V_P2SB_SBIRID_ALL_BYTES  = 0xF000;   // byte enables Fh, BAR 0, function 0
constexpr UINT16 V_P2SB_VID_ABSENT        = 0xFFFF;

/** Reads of the busy bit before a wait gives up. **/
constexpr UINT32 SBI_BUSY_POLL_LIMIT = 0x0FFFFFFF;
/** Time a wait gives the bridge once it has seen the busy bit set: 10 ms. **/
constexpr UINT32 SBI_BUSY_TIMEOUT_US    = 10000;
constexpr UINT32 SBI_BUSY_TIMEOUT_TICKS = (UINT32)((UINT64)SBI_BUSY_TIMEOUT_US * ACPI_PM_TIMER_HZ / 1000000);

constexpr UINT8  SBI_RESPONSE_SUCCESSFUL   = 0;
constexpr UINT8  SBI_RESPONSE_POWERED_DOWN = 2;

BOOLEAN
SbiIsAccepted (
  IN UINT8  Opcode
  )
{
  switch (Opcode) {
    case MemoryRead:
    case MemoryWrite:
    case PciConfigRead:
    case PciConfigWrite:
    case PrivateControlRead:
    case PrivateControlWrite:
    case GpioLockUnlock:
      return TRUE;
    default:
      return FALSE;
  }
}

/** @return The 24-bit count of the ACPI power-management timer. **/
UINT32
SbiReadPmTimer (
  VOID
  )
{
  return IoRead32 (R_ACPI_PM_TIMER) & ACPI_PM_TIMER_MASK;
}

/**
  Wait until the bridge's busy bit reads 0, with no delay between reads.
  A bridge that is free on the first read costs one read and no timer read.

  @retval TRUE   The busy bit reads 0.
  @retval FALSE  Still set after SBI_BUSY_POLL_LIMIT reads or SBI_BUSY_TIMEOUT_US.
**/
BOOLEAN
SbiWaitNotBusy (
  VOID
  )
{
  UINT32  Start;

  Start = 0;
  for (UINT32 Poll = 0; Poll < SBI_BUSY_POLL_LIMIT; Poll++) {
    if ((PciExpressRead16 (SBI_BRIDGE + R_P2SB_SBISTAT) & B_P2SB_SBISTAT_INITRDY) == 0) {
      return TRUE;
    }
    if (Poll == 0) {
      Start = SbiReadPmTimer ();
    } else if (((SbiReadPmTimer () - Start) & ACPI_PM_TIMER_MASK) >= SBI_BUSY_TIMEOUT_TICKS) {
      //
      // The time-out is far below one period of the 24-bit counter
      // (4.7 s), so the masked difference is the time passed.
      //
      return FALSE;
    }
  }
  return FALSE;
}

} // namespace

/**
  Send one sideband message and wait for its response.

  @param[in]  Pid       Destination port id.
  @param[in]  Offset    Register offset at the destination (bits 47:0 used).
  @param[in]  Opcode    Sideband opcode.
  @param[in]  Data      Data word sent with the message.
  @param[out] Response  Response code; 4 from the moment the bridge is free
                        until the response arrives, untouched when it never is.

  @retval EFI_SUCCESS            The target answered successfully.
  @retval EFI_INVALID_PARAMETER  Opcode not accepted; nothing was accessed.
  @retval EFI_DEVICE_ERROR       Bridge hidden (nothing written), or response 1 or 3.
  @retval EFI_TIMEOUT            The bridge stayed busy before or after the message.
  @retval EFI_NO_RESPONSE        The target is powered down (response 2).
**/
EFI_STATUS
EFIAPI
SbiMessageExecute (
  IN UINT8   Pid,
  IN UINT64  Offset,
  IN UINT8   Opcode,
  IN UINT32  Data,
  OUT UINT8  *Response
  )
{
  if (!SbiIsAccepted (Opcode)) {
    return EFI_INVALID_PARAMETER;
  }
  if (PciExpressRead16 (SBI_BRIDGE + R_P2SB_VID) == V_P2SB_VID_ABSENT) {
    DebugAssert (SBI_LIB_FILE, SBI_LIB_LINE_HIDDEN, ASSERT_FALSE_TEXT);
    return EFI_DEVICE_ERROR;
  }
  if (!SbiWaitNotBusy ()) {
    return EFI_TIMEOUT;
  }
  *Response = SBI_RESPONSE_NONE;

  PciExpressWrite32 (SBI_BRIDGE + R_P2SB_SBIADDR, ((UINT32)Pid << 24) | (UINT32)(Offset & 0xFFFF));
  PciExpressWrite32 (SBI_BRIDGE + R_P2SB_SBIEXTADDR, (UINT32)(Offset >> 16));
  UINT16 Control = PciExpressRead16 (SBI_BRIDGE + R_P2SB_SBISTAT);
  PciExpressWrite16 (SBI_BRIDGE + R_P2SB_SBISTAT,
                     (UINT16)((Control & B_P2SB_SBISTAT_KEEP) | ((UINT16)Opcode << N_P2SB_SBISTAT_OPCODE)));
  PciExpressWrite16 (SBI_BRIDGE + R_P2SB_SBIRID, V_P2SB_SBIRID_ALL_BYTES);
  PciExpressWrite32 (SBI_BRIDGE + R_P2SB_SBIDATA, Data);
  //
  // Setting the busy bit sends the message; the bridge clears it when the
  // target's response has arrived.
  //
  Control = PciExpressRead16 (SBI_BRIDGE + R_P2SB_SBISTAT);
  PciExpressWrite16 (SBI_BRIDGE + R_P2SB_SBISTAT, (UINT16)(Control | B_P2SB_SBISTAT_INITRDY));
  if (!SbiWaitNotBusy ()) {
    return EFI_TIMEOUT;
  }

  *Response = (UINT8)((PciExpressRead16 (SBI_BRIDGE + R_P2SB_SBISTAT) & B_P2SB_SBISTAT_RESPONSE) >>
                      N_P2SB_SBISTAT_RESPONSE);
  if (*Response == SBI_RESPONSE_SUCCESSFUL) {
    return EFI_SUCCESS;
  }
  if (*Response == SBI_RESPONSE_POWERED_DOWN) {
    return EFI_NO_RESPONSE;
  }
  return EFI_DEVICE_ERROR;
}
