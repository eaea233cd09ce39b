/** @file
  A small machine for the firmware-level fuzz targets: the module's
  libraries run on it as they are, with no simulated board under them.

  It answers what those libraries ask of the hardware on their way: the
  UARTs' line status is always "transmitter empty" (no console time), the
  standard CMOS bank holds a valid status byte and the debug level, the
  power-management timer moves on by a fixed step on every read, and every
  other port reads all ones, as a floating bus. It records the text sent to
  COM1 and the assertions (post code D2h on port CB0h, then a breakpoint).
  The PEI Foundation model supplies the services: pool, HOBs, PPIs and
  firmware volumes. Each Start() is a fresh power-on.
**/
#ifndef FUZZ_FIRMWARE_MACHINE_H_
#define FUZZ_FIRMWARE_MACHINE_H_

#include <Host/HostPlatform.h>
#include <Library/SerialConsole/SerialConsole.h>
#include <PeiCore/PeiFoundation.h>

#include <array>
#include <string>
#include <vector>

namespace fuzz {

class FIRMWARE_MACHINE : public HOST_PLATFORM {
public:
  static constexpr UINT16 COM1_THR        = 0x3F8;
  static constexpr UINT16 COM1_LCR        = 0x3FB;
  static constexpr UINT16 COM1_LSR        = 0x3FD;
  static constexpr UINT16 COM2_LSR        = 0x2FD;
  static constexpr UINT8  LCR_DLAB        = 0x80;
  static constexpr UINT8  LSR_IDLE        = 0x60;   // holding register and transmitter empty
  static constexpr UINT16 CMOS_INDEX      = 0x70;
  static constexpr UINT16 CMOS_DATA       = 0x71;
  static constexpr UINT8  CMOS_INDEX_MASK = 0x7F;   // bit 7 of the index port masks NMI
  static constexpr UINT8  CMOS_DEBUG_LEVEL = 0x7A;  // 7Ah-7Dh, least significant first
  static constexpr UINT16 PM_TIMER        = 0x508;
  static constexpr UINT32 PM_TIMER_STEP   = 0x100;  // ticks per read: about 72 us
  static constexpr UINT32 PM_TIMER_MASK   = 0xFFFFFF;
  static constexpr UINT16 POST_CODE       = 0xCB0;
  static constexpr UINT8  POST_CODE_ASSERT = 0xD2;
  /** Errors and information: every message of the identification and the setup walk. **/
  static constexpr UINT32 DEBUG_LEVEL     = 0x80000040;

  FIRMWARE_MACHINE (
    UINTN  PoolBytes,
    UINTN  HobBytes
    )
    : mPool ((PoolBytes + 7) / 8),
      mHobs ((HobBytes + 7) / 8)
  {
  }

  /**
    Power on: module globals back to their built-in values, empty console,
    no assertion, the CMOS debug level, a new PEI Foundation, and the serial
    console's constructor run as the module entry runs it. Volumes are added
    to Foundation() afterwards.
  **/
  bool
  Start ()
  {
    HostModuleGlobalsReset ();
    Console.clear ();
    Assertions  = 0;
    Breakpoints = 0;
    mMm.fill (0);
    mCmos.fill (0);
    for (UINTN Index = 0; Index < 4; Index++) {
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
    mIdt[0] = reinterpret_cast<UINTN>(mFoundation.Services ());
    HostPlatformBind (this);
    SerialPortInitialize ();
    return true;
  }

  peicore::PEI_FOUNDATION &Foundation () { return mFoundation; }

  std::string  Console;
  UINTN        Assertions  = 0;
  UINTN        Breakpoints = 0;

  UINT32
  IoRead (
    UINT16  Port,
    UINT8   Width
    ) override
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
        mTimer = (mTimer + PM_TIMER_STEP) & PM_TIMER_MASK;
        Value  = mTimer;
        break;
      default:
        break;
    }
    return Width < 4 ? (Value & ((1u << (Width * 8)) - 1)) : Value;
  }

  VOID
  IoWrite (
    UINT16  Port,
    UINT8   Width,
    UINT32  Value
    ) override
  {
    switch (Port) {
      case COM1_LCR:
        mLcr = static_cast<UINT8>(Value);
        break;
      case COM1_THR:
        if ((mLcr & LCR_DLAB) == 0) {
          Console.push_back (static_cast<char>(Value));
        }
        break;
      case CMOS_INDEX:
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

  UINT64  MmioRead (UINTN Address, UINT8 Width) override { return Width < 8 ? ((1ull << (Width * 8)) - 1) : ~0ull; }
  VOID    MmioWrite (UINTN Address, UINT8 Width, UINT64 Value) override {}
  VOID    Cpuid (UINT32 Leaf, UINT32 Registers[4]) override { Registers[0] = Registers[1] = Registers[2] = Registers[3] = 0; }
  UINT64  ReadMm (UINT8 Index) override { return mMm[Index & 7]; }
  VOID    WriteMm (UINT8 Index, UINT64 Value) override { mMm[Index & 7] = Value; }
  UINTN   ReadIdtBase () override { return reinterpret_cast<UINTN>(&mIdt[1]); }
  VOID    Breakpoint () override { Breakpoints++; }
  VOID    CpuPause () override {}
  BOOLEAN ModuleGlobalsWritable () override { return TRUE; }
  BOOLEAN DeadLoopPoll () override { return TRUE; }

private:
  std::vector<UINT64>      mPool;
  std::vector<UINT64>      mHobs;
  peicore::PEI_FOUNDATION  mFoundation;
  std::array<UINTN, 2>     mIdt{};   // the slot below the IDT base holds the services pointer
  std::array<UINT64, 8>    mMm{};
  std::array<UINT8, 128>   mCmos{};
  UINT8                    mCmosIndex = 0;
  UINT8                    mLcr       = 0;
  UINT32                   mTimer     = 0;
};

} // namespace fuzz

#endif // FUZZ_FIRMWARE_MACHINE_H_
