/** @file
  The simulated board: address spaces, virtual clock, processors, trace.

  BOARD routes every hardware primitive of the host backend to the device
  model that claimed the address, charges the access to the virtual clock and
  records it in the trace. Nothing really sleeps: a busy wait on the ACPI PM
  timer advances virtual time by the cost of each timer read.
**/
#ifndef SIMULATOR_CORE_BOARD_H_
#define SIMULATOR_CORE_BOARD_H_

#include "Device.h"

#include <Host/HostPlatform.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class BOOT_PROFILE;

/** Virtual time in nanoseconds since power-on. **/
class VIRTUAL_CLOCK {
public:
  UINT64 NowNs () const { return mNowNs; }
  UINT64 NowUs () const { return mNowNs / 1000; }
  VOID   AdvanceNs (UINT64 Ns) { mNowNs += Ns; }
  VOID   Reset () { mNowNs = 0; }

private:
  UINT64 mNowNs = 0;
};

/** What each kind of access costs in virtual time. **/
struct ACCESS_COSTS {
  UINT32 IoNs    = 500;    // one LPC/legacy I/O cycle
  UINT32 MmioNs  = 100;    // one uncached memory-mapped access
  UINT32 PauseNs = 10;     // one PAUSE in a spin loop
};

enum class TRACE_SPACE : UINT8 { Io, Mmio, PciConfig, Cpu, Event };

struct TRACE_ENTRY {
  UINT64         TimeNs;
  TRACE_SPACE    Space;
  BOOLEAN        Write;
  UINT64         Address;
  UINT8          Width;
  UINT64         Value;
  std::string    Name;     // symbolic register name
};

/** One processor: CPUID signature, MMX registers, IDT base. **/
struct CPU_MODEL {
  UINT32                   CpuidLeaf1Eax = 0x000906A4;   // family 6, model 0x9A-class part, stepping 4
  std::array<UINT64, 8>    Mm{};
  UINT64                   BreakpointCount = 0;
};

class BOARD : public HOST_PLATFORM {
public:
  BOARD ();
  ~BOARD () override;
  BOARD (const BOARD &)            = delete;
  BOARD &operator= (const BOARD &) = delete;

  //
  // Address spaces. The board keeps ownership of devices given to Own().
  //
  VOID MapIo (UINT16 Base, UINT16 Length, IO_DEVICE *Device, std::string Name);
  VOID MapMmio (UINT64 Base, UINT64 Length, MMIO_DEVICE *Device, std::string Name);
  VOID MapPci (UINT8 Bus, UINT8 Device, UINT8 Function, PCI_FUNCTION *Function_, std::string Name);
  PCI_FUNCTION *PciFunctionAt (UINT8 Bus, UINT8 Device, UINT8 Function) const;
  /**
    Map Device on the ports of [Base, Base + Length) that no device claims
    yet: a device further down a bus, which sees only the cycles the devices
    in front of it leave.
  **/
  VOID MapIoBeneath (UINT16 Base, UINT16 Length, IO_DEVICE *Device, std::string Name);
  /** Device that answers Address, or nullptr (the ECAM window is not a device). **/
  MMIO_DEVICE *MmioDeviceAt (UINT64 Address) const;
  /** Device mapped at Port, or nullptr. **/
  IO_DEVICE   *IoDeviceAt (UINT16 Port) const;

  template <typename T, typename... ARGS>
  T *
  Own (ARGS &&...Args)
  {
    auto Object = std::make_unique<T>(std::forward<ARGS>(Args)...);
    T    *Raw   = Object.get ();
    mOwned.push_back (std::shared_ptr<VOID>(Object.release (), [](VOID *P) { delete static_cast<T *>(P); }));
    return Raw;
  }

  //
  // Direct access for the simulator's own use (device set-up, checks). Not
  // traced and free of virtual time.
  //
  UINT32 PeekIo (UINT16 Port, UINT8 Width);
  UINT32 PciConfigRead (UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register, UINT8 Width);
  VOID   PciConfigWrite (UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register, UINT8 Width, UINT32 Value);

  /**
    What a memory read that no device claims returns (masked to the width).
    All ones by default, as a PCI master abort gives; the emulated q35
    machine returns 0 there.
  **/
  VOID                SetUnassignedMmioValue (UINT64 Value) { mUnassignedMmio = Value; }

  VIRTUAL_CLOCK       &Clock () { return mClock; }
  ACCESS_COSTS        &Costs () { return mCosts; }

  /**
    Serve repeated port reads that a model says hold (READ_HOLD in
    Device.h) without calling the model; on by default. Off, every read
    reaches its model. A boot comes out the same either way: the same
    accesses in the same order, with the same values, times and trace.
  **/
  VOID                SetReadHolds (BOOLEAN Enable) { mReadHolds = Enable; ForgetHeldRead (); }
  BOOLEAN             ReadHolds () const { return mReadHolds; }
  /** Reads the board answered for their model so far. **/
  UINT64              HeldReads () const { return mHeldReads; }

  //
  // Trace.
  //
  VOID                              EnableTrace (BOOLEAN Enable) { mTraceEnabled = Enable; }
  const std::vector<TRACE_ENTRY>   &Trace () const { return mTrace; }
  VOID                              ClearTrace () { mTrace.clear (); mEventsPastLimit = 0; }
  /** Record a board event (for example a device fault taking effect). **/
  VOID                              TraceEvent (const std::string &Text);
  /**
    Upper bound of trace entries kept; later accesses are counted, not kept.
    Board events go on being kept past it, up to EVENTS_PAST_TRACE_LIMIT more.
  **/
  VOID                              SetTraceLimit (size_t Limit) { mTraceLimit = Limit; }
  static constexpr size_t           EVENTS_PAST_TRACE_LIMIT = 10000;
  UINT64                            TraceDropped () const { return mTraceDropped; }

  /**
    Feed Profile (BootProfile.h) from now on: the module's step markers,
    every access with its name and cost, every PAUSE and board event, with
    times counted from now. Names are made only while the trace is enabled:
    the caller enables it (with a limit of 0 when it keeps no entries).
    NULL detaches.
  **/
  VOID                              AttachProfile (BOOT_PROFILE *Profile);

  //
  // Processors. Processor 0 is the boot processor; the others are the
  // application processors of the MP services.
  //
  VOID       SetProcessorCount (UINTN Count);
  UINTN      ProcessorCount () const { return mCpus.size (); }
  CPU_MODEL &Cpu (UINTN Index) { return mCpus.at (Index); }
  VOID       SetCurrentCpu (UINTN Index) { mCurrent = Index; }
  UINTN      CurrentCpu () const { return mCurrent; }

  /** Store the PEI Services table pointer in the slot below the IDT base. **/
  VOID          SetPeiServicesPointer (const VOID *PeiServices);
  UINTN         IdtBase () const;

  //
  // Execute-in-place model and debugger.
  //
  VOID       SetModuleGlobalsWritable (BOOLEAN Writable) { mGlobalsWritable = Writable; }
  /** A dead loop is released by the debugger after this many polls. **/
  VOID       SetDeadLoopReleasePolls (UINT64 Polls) { mDeadLoopReleasePolls = Polls; }
  UINT64     DeadLoopCount () const { return mDeadLoops; }

  //
  // HOST_PLATFORM.
  //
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
  BOOLEAN ModuleGlobalsWritable () override { return mGlobalsWritable; }
  BOOLEAN DeadLoopPoll () override;
  const VOID *BoardTable (const CHAR8 *Name, UINTN *Size) override;
  BOOLEAN PerformanceRecording () override { return mProfile != nullptr; }
  VOID    PerformanceMark (BOOLEAN Begin, const EFI_GUID *ModuleId, const CHAR8 *Token, const CHAR8 *Module,
                           UINT64 TimeStamp) override;

  /**
    Supply a board table (raw bytes) in place of the one built into the
    module, by the name the module asks for ("BoardGpioTable").
  **/
  VOID    SetBoardTable (const std::string &Name, std::vector<UINT8> Bytes);

  /** PCI Express configuration window. **/
  static constexpr UINT64 PCIE_BASE   = 0x80000000;
  static constexpr UINT64 PCIE_LENGTH = 0x10000000;

private:
  struct IO_RANGE   { UINT16 Base; UINT16 Length; IO_DEVICE *Device; std::string Name; BOOLEAN HoldsReads; };
  /** The port read a model said holds, and its answer. **/
  struct HELD_READ {
    UINT32         Port    = NO_HELD_PORT;
    UINT8          Width   = 0;
    UINT32         Value   = 0;
    UINT64         UntilNs = 0;
    UINT64         *Reads  = nullptr;
    UINT64         Decode  = 0;          // DECODE_STATE generation when the model answered
    std::string    Name;                 // for the trace, kept only while tracing
  };
  static constexpr UINT32 NO_HELD_PORT = 0x10000;
  struct MMIO_RANGE { UINT64 Base; UINT64 Length; MMIO_DEVICE *Device; std::string Name; };
  struct PCI_SLOT   { UINT32 Bdf; PCI_FUNCTION *Function; std::string Name; };

  VOID              MapIoPorts (UINT16 Base, UINT16 Length, IO_DEVICE *Device, std::string Name, BOOLEAN Beneath);
  const IO_RANGE   *FindIo (UINT16 Port);
  const MMIO_RANGE *FindMmio (UINT64 Address) const;
  const PCI_SLOT   *FindPci (UINT32 Bdf) const;
  UINT32            PciRead (UINT32 Bdf, UINT16 Register, UINT8 Width, std::string *Name);
  /** A port read with the trace on: routed with its name, or the held answer. **/
  [[gnu::noinline]] UINT32 TracedIoRead (UINT16 Port, UINT8 Width);
  /** A port read the board does not answer itself (apart, so that a held read costs no more than it must). **/
  [[gnu::noinline]] UINT32 UnheldIoRead (UINT16 Port, UINT8 Width);
  /** The untraced read of the port routed straight to its device last (mFastIoPort). **/
  inline UINT32     FastIoRead (UINT16 Port, UINT8 Width);
  /** Route a port access; Name (for the trace) is filled only when not null. **/
  UINT32            RouteIoRead (UINT16 Port, UINT8 Width, std::string *Name);
  VOID              RouteIoWrite (UINT16 Port, UINT8 Width, UINT32 Value, std::string *Name);
  VOID              PciWrite (UINT32 Bdf, UINT16 Register, UINT8 Width, UINT32 Value, std::string *Name);
  /** Keep the answer of the read just routed to Range when its model says it holds. **/
  VOID              HoldRead (const IO_RANGE &Range, UINT16 Port, UINT8 Width, UINT32 Value, const std::string *Name);
  VOID              ForgetHeldRead () { mHeld.Port = NO_HELD_PORT; }
  VOID              Record (TRACE_SPACE Space, BOOLEAN Write, UINT64 Address, UINT8 Width, UINT64 Value,
                            std::string Name);

  VIRTUAL_CLOCK                 mClock;
  ACCESS_COSTS                  mCosts;
  std::vector<IO_RANGE>         mIo;
  /** Per port: 1 + index into mIo of the range that decodes it, 0 for none. **/
  std::vector<UINT16>           mIoDecode;
  /** The port FindIo looked up last and its range; MapIo forgets it. **/
  UINT32                        mLastIoPort  = 0x10000;
  const IO_RANGE               *mLastIoRange = nullptr;
  /** The port IoRead routed straight to its device last (one that holds no reads); MapIo forgets it. **/
  UINT32                        mFastIoPort  = 0x10000;
  const IO_RANGE               *mFastIoRange = nullptr;
  BOOLEAN                       mReadHolds = TRUE;
  HELD_READ                     mHeld;
  UINT64                        mHeldReads = 0;
  std::vector<MMIO_RANGE>       mMmio;
  std::vector<PCI_SLOT>         mPci;
  std::vector<std::shared_ptr<VOID>> mOwned;
  UINT32                        mCf8 = 0;
  UINT64                        mUnassignedMmio = ~0ULL;
  BOOLEAN                       mTraceEnabled = TRUE;
  size_t                        mTraceLimit = 200000;
  UINT64                        mTraceDropped = 0;
  size_t                        mEventsPastLimit = 0;
  std::vector<TRACE_ENTRY>      mTrace;
  BOOT_PROFILE                 *mProfile = nullptr;
  UINT64                        mProfileOriginNs = 0;
  std::vector<CPU_MODEL>        mCpus;
  /** Supplied board tables; 8-byte aligned storage for their rows. **/
  std::vector<std::pair<std::string, std::vector<UINT64>>> mBoardTables;
  std::vector<std::pair<std::string, UINTN>>               mBoardTableSizes;
  UINTN                         mCurrent = 0;
  std::vector<UINTN>            mIdtStorage;
  BOOLEAN                       mGlobalsWritable = TRUE;
  UINT64                        mDeadLoopReleasePolls = 1000;
  UINT64                        mDeadLoopPolls = 0;
  UINT64                        mDeadLoops = 0;
};

} // namespace sim

#endif // SIMULATOR_CORE_BOARD_H_
