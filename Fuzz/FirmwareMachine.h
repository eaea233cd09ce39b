/** @file
  A small machine for the firmware-level fuzz targets: the module's
  libraries run on it as they are, with no simulated board under them.

  It answers what those libraries ask of the hardware on their way: the
  UARTs' line status is always "transmitter empty" (no console time), the
  standard CMOS bank holds a valid status byte and the debug level, the
  power-management timer moves on by a fixed step on every read, and every
  other port reads all ones, as a floating bus. It records the text sent to
  COM1 and the assertions (post code D2h on port CB0h, then a breakpoint).
  It also holds an EEPROM behind an SMBus byte-data read (slave FEh, the
  command byte is the offset), for a target that puts that read in place of
  the SMBus library. The PEI Foundation model supplies the services: pool,
  HOBs, PPIs and firmware volumes. Each Start() is a fresh power-on.

  Like the simulated board's models, this is harness code: the fuzz build
  compiles FirmwareMachine.cpp without sanitizers and coverage.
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

/** The board FRU EEPROM as the machine answers it. **/
struct FRU_EEPROM {
  static constexpr size_t  SIZE          = 256;
  static constexpr size_t  MAX_FAILING   = 16;
  std::array<UINT8, SIZE>  Bytes{};
  bool                     Absent = false;           // every read refused
  std::array<UINT32, MAX_FAILING> Failing{};         // numbers of reads that fail once
  size_t                   FailingCount = 0;
  UINT32                   Reads        = 0;         // reads so far
  bool                     OtherSlave   = false;     // a read of another slave than FEh
};

class FIRMWARE_MACHINE : public HOST_PLATFORM {
public:
  /** Errors and information: every message of the identification and the setup walk. **/
  static constexpr UINT32 DEBUG_LEVEL = 0x80000040;

  FIRMWARE_MACHINE (UINTN PoolBytes, UINTN HobBytes);

  /**
    Power on: module globals back to their built-in values, empty console,
    no assertion, the CMOS debug level, a new PEI Foundation, and the serial
    console's constructor run as the module entry runs it. Volumes are added
    to Foundation() afterwards.
  **/
  bool Start ();

  peicore::PEI_FOUNDATION &Foundation () { return mFoundation; }

  /** SMBus byte-data read of the EEPROM (SMBus library address word). **/
  UINT8 SmbusReadDataByte (UINTN SmBusAddress, RETURN_STATUS *Status);

  std::string  Console;
  UINTN        Assertions  = 0;
  UINTN        Breakpoints = 0;
  FRU_EEPROM   Eeprom;

  UINT32  IoRead (UINT16 Port, UINT8 Width) override;
  VOID    IoWrite (UINT16 Port, UINT8 Width, UINT32 Value) override;
  UINT64  MmioRead (UINTN Address, UINT8 Width) override;
  VOID    MmioWrite (UINTN Address, UINT8 Width, UINT64 Value) override;
  VOID    Cpuid (UINT32 Leaf, UINT32 Registers[4]) override;
  UINT64  ReadMm (UINT8 Index) override;
  VOID    WriteMm (UINT8 Index, UINT64 Value) override;
  UINTN   ReadIdtBase () override;
  VOID    Breakpoint () override;
  VOID    CpuPause () override;
  BOOLEAN ModuleGlobalsWritable () override;
  BOOLEAN DeadLoopPoll () override;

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
