/** @file
  PCH SMBus host controller (bus 0, device 31, function 4 on the server
  board; the platform settings PcdSmbusPciDevice and PcdSmbusPciFunction
  name it): discovery of the I/O base and byte-data reads through the host
  register file.

  A read clears a hung bus, acquires the controller through its in-use
  semaphore, runs the transaction and releases the controller again. No error
  is retried here; the callers retry.
**/
#include "BaseSmbusLib.h"

#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/ModuleGlobal.h>
#include <Library/PciLib.h>
#include <Library/TimerLib.h>
#include <PlatformSettings.h>

namespace {

//
// Where the controller is and how its base register reads.
//
constexpr UINTN  SMBUS_PCI_BUS          = 0;
constexpr UINTN  R_SMBUS_CFG_BASE       = 0x20;
constexpr UINT16 B_SMBUS_CFG_BASE_MASK  = 0xFFE0;
constexpr UINT16 SMBUS_CFG_BASE_NONE    = 0x0000;   // never assigned
constexpr UINT16 SMBUS_CFG_BASE_ABSENT  = 0xFFFF;   // the function does not answer

//
// Host register file, offsets from the I/O base.
//
constexpr UINT16 R_SMBUS_HSTS           = 0x00;
constexpr UINT16 R_SMBUS_HCTL           = 0x02;
constexpr UINT16 R_SMBUS_HCMD           = 0x03;
constexpr UINT16 R_SMBUS_TSA            = 0x04;
constexpr UINT16 R_SMBUS_HD0            = 0x05;
constexpr UINT16 R_SMBUS_HD1            = 0x06;
constexpr UINT16 R_SMBUS_AUXS           = 0x0C;
constexpr UINT16 R_SMBUS_AUXC           = 0x0D;
constexpr UINT16 R_SMBUS_SMBC           = 0x0F;   // pin control

constexpr UINT8 B_SMBUS_HBSY            = BIT0;
constexpr UINT8 B_SMBUS_INTR            = BIT1;
constexpr UINT8 B_SMBUS_DERR            = BIT2;
constexpr UINT8 B_SMBUS_BERR            = BIT3;
constexpr UINT8 B_SMBUS_FAIL            = BIT4;
constexpr UINT8 B_SMBUS_IUS             = BIT6;
constexpr UINT8 B_SMBUS_BYTE_DONE_STS   = BIT7;
/** Any of these ends a transaction. **/
constexpr UINT8 B_SMBUS_COMPLETION      = B_SMBUS_INTR | B_SMBUS_DERR | B_SMBUS_BERR | B_SMBUS_FAIL |
                                          B_SMBUS_BYTE_DONE_STS;
constexpr UINT8 B_SMBUS_ERRORS          = B_SMBUS_DERR | B_SMBUS_BERR | B_SMBUS_FAIL;
/** Writing 1 to every status bit clears them all and releases in use. **/
constexpr UINT8 B_SMBUS_HSTS_ALL        = 0xFF;

constexpr UINT8 B_SMBUS_KILL            = BIT1;
constexpr UINT8 B_SMBUS_START           = BIT6;
constexpr UINT8 V_SMBUS_SMB_CMD_BYTE_DATA = 0x08;   // protocol code 010b in bits 4:2

constexpr UINT8 B_SMBUS_CRCE            = BIT0;
constexpr UINT8 B_SMBUS_AAC             = BIT0;     // automatically append CRC (PEC)

constexpr UINT8 B_SMBUS_CLK_CUR_STS     = BIT0;
constexpr UINT8 B_SMBUS_DATA_CUR_STS    = BIT1;
constexpr UINT8 B_SMBUS_CLK_CTL         = BIT2;     // 0 drives SMBCLK low

//
// Address word fields.
//
constexpr UINTN  SMBUS_ADDRESS_LENGTH_SHIFT = 16;
constexpr UINTN  SMBUS_ADDRESS_LENGTH_MASK  = 0x3F;
constexpr UINTN  SMBUS_ADDRESS_VALID_BITS   = 0x00800000 - 2;   // bits 22:1
constexpr UINTN  SMBUS_ADDRESS_READ         = BIT0;
constexpr UINTN  SMBUS_ADDRESS_COMMAND_SHIFT = 8;
constexpr UINTN  SMBUS_ADDRESS_PEC          = BIT22;
constexpr UINTN  SMBUS_ADDRESS_SLAVE_MASK   = 0xFF;
constexpr UINT16 SMBUS_DATA_BYTE_MASK       = 0xFF;
constexpr UINTN  SMBUS_DATA_HIGH_SHIFT      = 8;      // host data 1 is the high byte

//
// Bounds of every wait on the controller.
//
constexpr UINTN SMBUS_BUS_IDLE_POLLS        = 100;      // hung-bus check
constexpr UINTN SMBUS_ACQUIRE_POLLS         = 100;
constexpr UINTN SMBUS_POLL_INTERVAL_US      = 10;
/** SMBus clock-low time-out: no transaction takes longer on a working bus. **/
constexpr UINTN SMBUS_COMPLETION_TIMEOUT_US = 35000;
constexpr UINTN SMBUS_COMPLETION_POLLS      = SMBUS_COMPLETION_TIMEOUT_US / SMBUS_POLL_INTERVAL_US;
constexpr UINTN SMBUS_KILL_CLOCK_PULSES     = 30;
constexpr UINTN SMBUS_KILL_CLOCK_LOW_US     = 50;
constexpr UINTN SMBUS_KILL_CLOCK_SETTLE_US  = 50;
constexpr UINTN SMBUS_KILL_CLOCK_POLL_US    = 100;
/**
  Longest time the kill sequence of one transaction spends waiting for SMBCLK
  to read high after its pulses, over all 30 pulses together: one SMBus
  clock-low time-out, the longest a device may hold the clock low in one
  message. A clock that is still low once that time has run out will not
  come free, and further pulses cannot help: pulsing stops there. The same
  bound holds whether the kill frees a hung bus before a transaction or ends
  one that never completed.
**/
constexpr UINTN SMBUS_KILL_CLOCK_BUDGET_US  = SMBUS_COMPLETION_TIMEOUT_US;

//
// Assertion sites.
//
constexpr CONST CHAR8 SMBUS_LIB_FILE[]      = "BaseSmbusLib";
constexpr UINTN SMBUS_LIB_LINE_NO_BASE      = 81;
constexpr UINTN SMBUS_LIB_LINE_LENGTH       = 608;
constexpr UINTN SMBUS_LIB_LINE_ADDRESS      = 609;

/** The controller's I/O base; the store may be lost when running from flash. **/
constinit MODULE_GLOBAL<UINT16> mSmbusIoBase (0);

/**
  Read the controller's base register and store the base it names.

  @return The I/O base, or 0 when the register names none.
**/
UINT16
SmbusDiscoverIoBase (
  VOID
  )
{
  UINT32 Register = PciExpressRead32 (PCI_EXPRESS_LIB_ADDRESS (SMBUS_PCI_BUS, FixedPcdGet8 (PcdSmbusPciDevice),
                                                               FixedPcdGet8 (PcdSmbusPciFunction),
                                                               R_SMBUS_CFG_BASE));
  UINT16 Low      = (UINT16)Register;
  if (Low == SMBUS_CFG_BASE_NONE || Low == SMBUS_CFG_BASE_ABSENT) {
    return 0;
  }
  // Only the I/O-space indicator bits set: the base itself is 0, which is no base.
  UINT16 Base = (UINT16)(Low & B_SMBUS_CFG_BASE_MASK);
  if (Base != 0) {
    mSmbusIoBase.Set (Base);
  }
  return Base;
}

/**
  Read-modify-write of one controller register: the bits of Mask take Value,
  the others keep what the register reads.

  @param[in] Port   I/O port of the register.
  @param[in] Value  New value of the masked bits.
  @param[in] Mask   Bits to change.
**/
VOID
SmbusRegisterUpdate (
  IN UINTN  Port,
  IN UINT8  Value,
  IN UINT8  Mask
  )
{
  IoAndThenOr8 (Port, (UINT8)~Mask, (UINT8)(Value & Mask));
}

/**
  Free a hung bus: kill the host transaction and clock the bus by hand until
  any device stuck in the middle of a byte has let go. The waits for SMBCLK
  after the pulses share one bound, SMBUS_KILL_CLOCK_BUDGET_US; once it has
  run out, pulsing stops.

  @param[in] IoBase  I/O base of the controller.

  @retval EFI_SUCCESS  The controller reports the kill (failed bit).
  @retval EFI_TIMEOUT  It does not.
**/
EFI_STATUS
SmbusKillSequence (
  IN UINT16  IoBase
  )
{
  UINTN Waited = 0;
  SmbusRegisterUpdate (IoBase + R_SMBUS_HCTL, B_SMBUS_KILL, B_SMBUS_KILL);
  for (UINTN Pulse = 0; Pulse < SMBUS_KILL_CLOCK_PULSES; Pulse++) {
    SmbusRegisterUpdate (IoBase + R_SMBUS_SMBC, 0, B_SMBUS_CLK_CTL);
    MicroSecondDelay (SMBUS_KILL_CLOCK_LOW_US);
    SmbusRegisterUpdate (IoBase + R_SMBUS_SMBC, B_SMBUS_CLK_CTL, B_SMBUS_CLK_CTL);
    BOOLEAN Released = TRUE;
    while ((IoRead8 (IoBase + R_SMBUS_SMBC) & B_SMBUS_CLK_CUR_STS) == 0) {
      if (Waited >= SMBUS_KILL_CLOCK_BUDGET_US) {
        Released = FALSE;
        break;
      }
      MicroSecondDelay (SMBUS_KILL_CLOCK_POLL_US);
      Waited += SMBUS_KILL_CLOCK_POLL_US;
    }
    MicroSecondDelay (SMBUS_KILL_CLOCK_SETTLE_US);
    if (!Released) {
      break;
    }
  }

  UINT8 Status = IoRead8 (IoBase + R_SMBUS_HSTS);
  if ((Status & B_SMBUS_IUS) == 0) {
    // That status read claimed the controller; give it back so that the
    // acquire that follows does not find it taken by this very code.
    IoWrite8 (IoBase + R_SMBUS_HSTS, B_SMBUS_IUS);
  }
  if ((Status & B_SMBUS_FAIL) != 0) {
    return EFI_SUCCESS;
  }
  DEBUG ((DEBUG_ERROR, "No FAILED bit set after Kill bit set!\n"));
  return EFI_TIMEOUT;
}

/**
  Claim the controller through its in-use semaphore.

  @retval EFI_SUCCESS  The controller is ours; stale status bits are cleared.
  @retval EFI_TIMEOUT  Another owner holds it, or it stays busy.
**/
EFI_STATUS
SmbusAcquire (
  IN UINT16  IoBase
  )
{
  UINT8   Status      = 0;
  UINTN   Waits       = 0;
  BOOLEAN ClaimedHere = FALSE;
  while (Waits < SMBUS_ACQUIRE_POLLS) {
    // A read while in use is clear claims the controller.
    Status = IoRead8 (IoBase + R_SMBUS_HSTS);
    if ((Status & B_SMBUS_IUS) == 0) {
      ClaimedHere = TRUE;
    }
    if ((Status & (B_SMBUS_IUS | B_SMBUS_HBSY)) == 0) {
      break;
    }
    MicroSecondDelay (SMBUS_POLL_INTERVAL_US);
    Waits++;
  }
  if (Waits != 0) {
    DEBUG ((DEBUG_INFO, "InternalSmBusAcquire Counter end value : %d  Status: 0x%x \n", (UINT32)Waits, (UINT32)Status));
  }
  if ((Status & B_SMBUS_IUS) != 0) {
    //
    // When one of our own reads claimed the semaphore (the controller was
    // only busy), the in-use bit seen since is ours: give it back, or no
    // later transaction could ever acquire the controller. Writing 1s
    // clears in use and the stale status bits.
    //
    if (ClaimedHere) {
      IoWrite8 (IoBase + R_SMBUS_HSTS, B_SMBUS_HSTS_ALL);
    }
    return EFI_TIMEOUT;
  }
  if ((Status & B_SMBUS_HBSY) != 0) {
    IoWrite8 (IoBase + R_SMBUS_HSTS, B_SMBUS_HSTS_ALL);
    return EFI_TIMEOUT;
  }
  IoWrite8 (IoBase + R_SMBUS_HSTS, Status);
  return EFI_SUCCESS;
}

/**
  Run one host transaction.

  @param[in]  Protocol      Protocol code of host control bits 4:2.
  @param[in]  SmBusAddress  Address word: slave address and read bit, command, PEC.
  @param[in]  Data          Data word for host data 0 and 1.
  @param[out] Status        Result of the transaction.

  @return Host data 1 and 0 after the transaction; Data when it never started.
**/
UINT16
SmbusTransaction (
  IN  UINT8          Protocol,
  IN  UINTN          SmBusAddress,
  IN  UINT16         Data,
  OUT RETURN_STATUS  *Status
  )
{
  UINT16 IoBase = InternalGetSmbusIoBase ();
  if (IoBase == 0) {
    // No controller to talk to: touch no port at all.
    *Status = EFI_DEVICE_ERROR;
    return Data;
  }

  //
  // A device stuck in the middle of a byte holds SMBDAT low with SMBCLK high.
  //
  if ((IoRead8 (IoBase + R_SMBUS_SMBC) & B_SMBUS_CLK_CUR_STS) != 0) {
    UINTN Polls = 0;
    while (Polls < SMBUS_BUS_IDLE_POLLS) {
      UINT8 Pins = IoRead8 (IoBase + R_SMBUS_SMBC);
      if ((Pins & B_SMBUS_CLK_CUR_STS) == 0 || (Pins & B_SMBUS_DATA_CUR_STS) != 0) {
        break;
      }
      MicroSecondDelay (SMBUS_POLL_INTERVAL_US);
      Polls++;
    }
    if (Polls == SMBUS_BUS_IDLE_POLLS) {
      DEBUG ((DEBUG_ERROR, "Incomplete transaction counter expired!\n"));
      SmbusKillSequence (IoBase);
    }
  }

  RETURN_STATUS Result = SmbusAcquire (IoBase);
  if (RETURN_ERROR (Result)) {
    *Status = Result;
    return Data;
  }

  IoWrite8 (IoBase + R_SMBUS_HCMD, (UINT8)(SmBusAddress >> SMBUS_ADDRESS_COMMAND_SHIFT));
  IoWrite8 (IoBase + R_SMBUS_HD0, (UINT8)(Data & SMBUS_DATA_BYTE_MASK));
  IoWrite8 (IoBase + R_SMBUS_HD1, (UINT8)(Data >> SMBUS_DATA_HIGH_SHIFT));
  IoWrite8 (IoBase + R_SMBUS_AUXC, (SmBusAddress & SMBUS_ADDRESS_PEC) != 0 ? B_SMBUS_AAC : 0);
  IoWrite8 (IoBase + R_SMBUS_TSA, (UINT8)(SmBusAddress & SMBUS_ADDRESS_SLAVE_MASK));
  IoWrite8 (IoBase + R_SMBUS_HCTL, (UINT8)(Protocol + B_SMBUS_START));

  //
  // Wait for the end of the transaction, at most as long as a device may
  // hold the clock low.
  //
  UINT8   HostStatus = 0;
  BOOLEAN Completed  = FALSE;
  for (UINTN Poll = 0; Poll < SMBUS_COMPLETION_POLLS; Poll++) {
    HostStatus = IoRead8 (IoBase + R_SMBUS_HSTS);
    if ((HostStatus & B_SMBUS_COMPLETION) != 0) {
      Completed = TRUE;
      break;
    }
    MicroSecondDelay (SMBUS_POLL_INTERVAL_US);
  }

  if (!Completed) {
    // Still running after the clock-low time-out: a device holds the bus or
    // the controller hangs. Killing it (and clocking the bus, which frees a
    // device that holds SMBCLK) leaves the bus usable for the next caller; a
    // clock that stays low is not waited for longer than another time-out.
    if ((IoRead8 (IoBase + R_SMBUS_HSTS) & B_SMBUS_HBSY) != 0) {
      SmbusKillSequence (IoBase);
    }
    Result = EFI_TIMEOUT;
  } else if ((HostStatus & B_SMBUS_ERRORS) != 0) {
    IoWrite8 (IoBase + R_SMBUS_HSTS, B_SMBUS_ERRORS);
    Result = ((IoRead8 (IoBase + R_SMBUS_AUXS) & B_SMBUS_CRCE) != 0) ? EFI_CRC_ERROR : EFI_DEVICE_ERROR;
  } else {
    Result = EFI_SUCCESS;
  }

  UINT16 Value = (UINT16)(IoRead8 (IoBase + R_SMBUS_HD1) << SMBUS_DATA_HIGH_SHIFT);
  Value        = (UINT16)(Value | IoRead8 (IoBase + R_SMBUS_HD0));

  // Writing 1 to every status bit releases the controller; clear CRC too.
  IoWrite8 (IoBase + R_SMBUS_HSTS, B_SMBUS_HSTS_ALL);
  IoWrite8 (IoBase + R_SMBUS_AUXS, B_SMBUS_CRCE);

  *Status = Result;
  return Value;
}

} // namespace

/**
  Constructor step: record the controller's I/O base from D31:F4 register 20h.
  When the register names no base the stored base keeps its built-in value.

  @retval RETURN_SUCCESS  Always.
**/
RETURN_STATUS
EFIAPI
SmbusLibConstructor (
  VOID
  )
{
  SmbusDiscoverIoBase ();
  return RETURN_SUCCESS;
}

/**
  The controller's I/O base: the stored one, else the one the base register
  names now. Running from flash the store is lost, so the register is read
  again on every call.

  @return The I/O base, or 0 (with an assertion) when none can be found.
**/
UINT16
EFIAPI
InternalGetSmbusIoBase (
  VOID
  )
{
  UINT16 Base = mSmbusIoBase.Get ();
  if (Base != 0) {
    return Base;
  }
  Base = SmbusDiscoverIoBase ();
  if (Base != 0) {
    return Base;
  }
  ASSERT_TEXT_AT (SMBUS_LIB_FILE, SMBUS_LIB_LINE_NO_BASE, FALSE, ASSERT_FALSE_TEXT);
  return 0;
}

/**
  Read one data byte from an SMBus slave (byte-data protocol).

  @param[in]  SmBusAddress  Address word: slave address bits 7:1, command bits
                            15:8, length bits 21:16 (must be 0), PEC bit 22.
  @param[out] Status        Optional: EFI_SUCCESS, EFI_INVALID_PARAMETER,
                            EFI_TIMEOUT, EFI_DEVICE_ERROR or EFI_CRC_ERROR.

  @return The byte read (0 when the address word is refused).
**/
UINT8
EFIAPI
SmBusReadDataByte (
  IN  UINTN          SmBusAddress,
  OUT RETURN_STATUS  *Status OPTIONAL
  )
{
  BOOLEAN LengthValid  = ((SmBusAddress >> SMBUS_ADDRESS_LENGTH_SHIFT) & SMBUS_ADDRESS_LENGTH_MASK) == 0;
  BOOLEAN AddressValid = (SmBusAddress & ~SMBUS_ADDRESS_VALID_BITS) == 0;
  ASSERT_TEXT_AT (SMBUS_LIB_FILE, SMBUS_LIB_LINE_LENGTH, LengthValid, "(((SmBusAddress) >> 16) & 0x3f) == 0");
  ASSERT_TEXT_AT (SMBUS_LIB_FILE, SMBUS_LIB_LINE_ADDRESS, AddressValid, "((SmBusAddress) & ~(0x00800000 - 2)) == 0");
  if (!LengthValid || !AddressValid) {
    if (Status != NULL) {
      *Status = RETURN_INVALID_PARAMETER;
    }
    return 0;
  }

  RETURN_STATUS Result;
  UINT16        Value = SmbusTransaction (V_SMBUS_SMB_CMD_BYTE_DATA, SmBusAddress | SMBUS_ADDRESS_READ, 0, &Result);
  if (Status != NULL) {
    *Status = Result;
  }
  return (UINT8)Value;
}
