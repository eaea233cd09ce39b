/** @file
  The small machine of the firmware-level fuzz targets (FirmwareMachine.h).
**/
#include "FirmwareMachine.h"

#include <Library/BaseSmbusLib/BaseSmbusLib.h>

namespace fuzz {

namespace {

constexpr UINT16 COM1_THR         = 0x3F8;
constexpr UINT16 COM1_LCR         = 0x3FB;
constexpr UINT16 COM1_LSR         = 0x3FD;
constexpr UINT16 COM2_LSR         = 0x2FD;
constexpr UINT8  LCR_DLAB         = 0x80;
constexpr UINT8  LSR_IDLE         = 0x60;    // holding register and transmitter empty
constexpr UINT16 CMOS_INDEX       = 0x70;
constexpr UINT16 CMOS_DATA        = 0x71;
constexpr UINT8  CMOS_INDEX_MASK  = 0x7F;    // bit 7 of the index port masks NMI
constexpr UINT8  CMOS_DEBUG_LEVEL = 0x7A;    // 7Ah-7Dh, least significant first
constexpr UINT16 PM_TIMER         = 0x508;
constexpr UINT32 PM_TIMER_STEP    = 0x100;   // ticks per read: about 72 us
constexpr UINT32 PM_TIMER_MASK    = 0xFFFFFF;
constexpr UINT16 POST_CODE        = 0xCB0;
constexpr UINT8  POST_CODE_ASSERT = 0xD2;
constexpr UINTN  FRU_SLAVE_7BIT   = 0x7F;

} // namespace

// Both sizes are rounded up to whole 8-byte words, which keeps the buffers aligned for UINT64: 100
// bytes become 13 words, and Start() then reports 104.
FIRMWARE_MACHINE::FIRMWARE_MACHINE (
  UINTN  PoolBytes,
  UINTN  HobBytes
  )
  : mPool ((PoolBytes + 7) / 8),
    mHobs ((HobBytes + 7) / 8)
{
  Console.reserve (64 * 1024);
}

bool
FIRMWARE_MACHINE::Start ()
{
  // Eeprom is left as it stands, so its contents, fault settings and read count carry over unless
  // the caller sets them.
  HostModuleGlobalsReset ();
  Console.clear ();
  Assertions  = 0;
  Breakpoints = 0;
  mMm.fill (0);
  mCmos.fill (0);
  for (UINTN Index = 0; Index < 4; Index++) {
    // Stores 80000040h as 40h, 00h, 00h, 80h in 7Ah to 7Dh.
    mCmos[CMOS_DEBUG_LEVEL + Index] = static_cast<UINT8>(DEBUG_LEVEL >> (8 * Index));
  }
  mLcr = 0;
  peicore::PEI_FOUNDATION_CONFIG Config;
  Config.HobMemory      = reinterpret_cast<UINT8 *>(mHobs.data ());
  Config.HobMemorySize  = mHobs.size () * 8;
  Config.PoolMemory     = reinterpret_cast<UINT8 *>(mPool.data ());
  Config.PoolMemorySize = mPool.size () * 8;
  if (mFoundation.Initialize (Config) != EFI_SUCCESS) {
    return false;
  }
  // ReadIdtBase() returns the address of mIdt[1], so a lookup one slot below the base finds this
  // pointer. It must be rewritten after each Initialize.
  mIdt[0] = reinterpret_cast<UINTN>(mFoundation.Services ());
  // Binding comes before the serial set-up, whose port accesses have to reach this machine.
  HostPlatformBind (this);
  SerialPortInitialize ();
  return true;
}

UINT8
FIRMWARE_MACHINE::SmbusReadDataByte (
  UINTN          SmBusAddress,
  RETURN_STATUS  *Status
  )
{
  // Numbers start at 0 and count refused reads too. A retry gets the next number, so it succeeds
  // unless that number is also in Failing.
  const UINT32  Read   = Eeprom.Reads++;
  RETURN_STATUS Result = RETURN_SUCCESS;
  // Bits 1-7 of the address word are the slave and bits 8-15 the offset: 12FEh reads byte 12h of
  // slave 7Fh.
  if (((SmBusAddress >> 1) & 0x7F) != FRU_SLAVE_7BIT) {
    Eeprom.OtherSlave = true;
    Result            = RETURN_DEVICE_ERROR;
  } else if (Eeprom.Absent) {
    Result = RETURN_DEVICE_ERROR;
  } else {
    // FailingCount must not exceed MAX_FAILING, as the loop trusts it.
    for (size_t Index = 0; Index < Eeprom.FailingCount; Index++) {
      if (Eeprom.Failing[Index] == Read) {
        Result = RETURN_DEVICE_ERROR;
      }
    }
  }
  if (Status != NULL) {
    *Status = Result;
  }
  return RETURN_ERROR (Result) ? 0xFF : Eeprom.Bytes[(SmBusAddress >> 8) & 0xFF];
}

UINT32
FIRMWARE_MACHINE::IoRead (
  UINT16  Port,
  UINT8   Width
  )
{
  UINT32 Value = 0xFFFFFFFFu;
  switch (Port) {
    case COM1_LSR:
    case COM2_LSR:
      Value = LSR_IDLE;
      break;
    case CMOS_DATA:
      Value = mCmos[mCmosIndex];
      break;
    case PM_TIMER:
      // Moving on at each read lets a polling delay end without real time passing; the count wraps
      // at 24 bits, from FFFF00h to 0.
      mTimer = (mTimer + PM_TIMER_STEP) & PM_TIMER_MASK;
      Value  = mTimer;
      break;
    default:
      break;
  }
  // Cuts the value to the access width, FFh for one byte. Width 4 bypasses the mask because
  // shifting a 32-bit value by 32 is undefined.
  return Width < 4 ? (Value & ((1u << (Width * 8)) - 1)) : Value;
}

VOID
FIRMWARE_MACHINE::IoWrite (
  UINT16  Port,
  UINT8   Width,
  UINT32  Value
  )
{
  switch (Port) {
    case COM1_LCR:
      mLcr = static_cast<UINT8>(Value);
      break;
    case COM1_THR:
      // With DLAB set this port is the low divisor byte, so baud rate set-up stays out of the
      // console text.
      if ((mLcr & LCR_DLAB) == 0) {
        Console.push_back (static_cast<char>(Value));
      }
      break;
    case CMOS_INDEX:
      // The mask also keeps the index inside the 128-byte bank: FAh selects 7Ah.
      mCmosIndex = static_cast<UINT8>(Value) & CMOS_INDEX_MASK;
      break;
    case CMOS_DATA:
      mCmos[mCmosIndex] = static_cast<UINT8>(Value);
      break;
    case POST_CODE:
      if (static_cast<UINT8>(Value) == POST_CODE_ASSERT) {
        Assertions++;
      }
      break;
    default:
      break;
  }
}

UINT64  FIRMWARE_MACHINE::MmioRead (UINTN Address, UINT8 Width) { return Width < 8 ? ((1ull << (Width * 8)) - 1) : ~0ull; }
VOID    FIRMWARE_MACHINE::MmioWrite (UINTN Address, UINT8 Width, UINT64 Value) {}
VOID    FIRMWARE_MACHINE::Cpuid (UINT32 Leaf, UINT32 Registers[4]) { Registers[0] = Registers[1] = Registers[2] = Registers[3] = 0; }
UINT64  FIRMWARE_MACHINE::ReadMm (UINT8 Index) { return mMm[Index & 7]; }
VOID    FIRMWARE_MACHINE::WriteMm (UINT8 Index, UINT64 Value) { mMm[Index & 7] = Value; }
UINTN   FIRMWARE_MACHINE::ReadIdtBase () { return reinterpret_cast<UINTN>(&mIdt[1]); }
// Only counts and returns, so the run carries on after an assertion.
VOID    FIRMWARE_MACHINE::Breakpoint () { Breakpoints++; }
VOID    FIRMWARE_MACHINE::CpuPause () {}
BOOLEAN FIRMWARE_MACHINE::ModuleGlobalsWritable () { return TRUE; }
BOOLEAN FIRMWARE_MACHINE::DeadLoopPoll () { return TRUE; }

} // namespace fuzz
