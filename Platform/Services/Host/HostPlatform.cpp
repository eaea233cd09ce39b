/** @file
  Host backend: the hardware primitives forward to the bound simulated board.
**/
#include "HostPlatform.h"

#include <Library/PerformanceLib.h>
#include <Library/PlatformHardwareLib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Not owned: whoever binds a board must keep it alive until it is unbound. The hardware primitives
// reach it through Board (), which aborts on null, while the table lookup and the global store
// also work with no board bound.
HOST_PLATFORM *mBound = nullptr;

// Start address of a global and the bytes it held before its first journaled store.
struct GLOBAL_JOURNAL_ENTRY {
  VOID                  *Address;
  std::vector<UINT8>    Original;
};

// A function-local static is built on first use, so the journal is ready even if a static
// initialiser stores to a global.
std::vector<GLOBAL_JOURNAL_ENTRY> &
Journal ()
{
  static std::vector<GLOBAL_JOURNAL_ENTRY> Entries;
  return Entries;
}

HOST_PLATFORM &
Board ()
{
  if (mBound == nullptr) {
    std::fprintf (stderr, "host backend: hardware access with no simulated board bound\n");
    std::abort ();
  }
  return *mBound;
}

} // namespace

VOID
HostPlatformBind (
  HOST_PLATFORM  *Platform
  )
{
  mBound = Platform;
}

HOST_PLATFORM *
HostPlatformBound ()
{
  return mBound;
}

// Clearing the journal makes the next store to each global save its bytes afresh. The bound board
// stays as it is.
VOID
HostModuleGlobalsReset ()
{
  for (auto &Entry : Journal ()) {
    std::memcpy (Entry.Address, Entry.Original.data (), Entry.Original.size ());
  }
  Journal ().clear ();
}

UINT32 EFIAPI PlatformIoRead (UINT16 Port, UINT8 Width) { return Board ().IoRead (Port, Width); }
VOID   EFIAPI PlatformIoWrite (UINT16 Port, UINT8 Width, UINT32 Value) { Board ().IoWrite (Port, Width, Value); }
UINT64 EFIAPI PlatformMmioRead (UINTN Address, UINT8 Width) { return Board ().MmioRead (Address, Width); }
VOID   EFIAPI PlatformMmioWrite (UINTN Address, UINT8 Width, UINT64 Value) { Board ().MmioWrite (Address, Width, Value); }
VOID   EFIAPI PlatformCpuid (UINT32 Leaf, UINT32 Registers[4]) { Board ().Cpuid (Leaf, Registers); }
UINT64 EFIAPI PlatformReadMm (UINT8 Index) { return Board ().ReadMm (Index); }
VOID   EFIAPI PlatformWriteMm (UINT8 Index, UINT64 Value) { Board ().WriteMm (Index, Value); }
UINTN  EFIAPI PlatformReadIdtBase (VOID) { return Board ().ReadIdtBase (); }
VOID   EFIAPI PlatformBreakpoint (VOID) { Board ().Breakpoint (); }
VOID   EFIAPI PlatformCpuPause (VOID) { Board ().CpuPause (); }

// Size is zeroed first because the default BoardTable returns null without touching it.
CONST VOID *EFIAPI
PlatformBoardTableGet (
  CONST CHAR8  *Name,
  UINTN        *Size
  )
{
  *Size = 0;
  return mBound != nullptr ? mBound->BoardTable (Name, Size) : nullptr;
}

VOID EFIAPI
PlatformModuleGlobalWrite (
  VOID        *Global,
  CONST VOID  *Value,
  UINTN       Size
  )
{
  bool Known = false;
  for (auto &Entry : Journal ()) {
    if (Entry.Address == Global) {
      Known = true;
      break;
    }
  }
  // The old bytes must be saved before the copy below. Only the first store to an address is
  // recorded, so later stores cannot replace the built-in value.
  if (!Known) {
    auto *Bytes = static_cast<UINT8 *>(Global);
    Journal ().push_back ({ Global, std::vector<UINT8>(Bytes, Bytes + Size) });
  }
  // A board that models flash drops the store, and the caller gets no sign of it. With no board
  // bound the store takes effect.
  if (mBound == nullptr || mBound->ModuleGlobalsWritable ()) {
    std::memcpy (Global, Value, Size);
  }
}

BOOLEAN EFIAPI
PlatformDeadLoopPoll (
  volatile UINTN  *Release
  )
{
  if (*Release != 0) {
    return TRUE;
  }
  // The board is asked only while Release is still 0; setting it to 1 lets later polls return
  // without asking again.
  if (Board ().DeadLoopPoll ()) {
    *Release = 1;
    return TRUE;
  }
  return FALSE;
}

//
// PerformanceLib instance of the host: the markers go to the bound board.
//
BOOLEAN EFIAPI
PerformanceMeasurementEnabled (
  VOID
  )
{
  return mBound != nullptr && mBound->PerformanceRecording ();
}

namespace {

/** Hand a marker to the bound board; Missing when it records none. **/
RETURN_STATUS
PerformanceMark (
  BOOLEAN        Begin,
  CONST VOID     *Handle,
  CONST CHAR8    *Token,
  CONST CHAR8    *Module,
  UINT64         TimeStamp,
  RETURN_STATUS  Missing
  )
{
  if (!PerformanceMeasurementEnabled ()) {
    return Missing;
  }
  mBound->PerformanceMark (Begin, static_cast<const EFI_GUID *>(Handle), Token, Module, TimeStamp);
  return RETURN_SUCCESS;
}

} // namespace

RETURN_STATUS EFIAPI
StartPerformanceMeasurement (
  CONST VOID   *Handle,
  CONST CHAR8  *Token,
  CONST CHAR8  *Module,
  UINT64       TimeStamp
  )
{
  return PerformanceMark (TRUE, Handle, Token, Module, TimeStamp, RETURN_OUT_OF_RESOURCES);
}

RETURN_STATUS EFIAPI
EndPerformanceMeasurement (
  CONST VOID   *Handle,
  CONST CHAR8  *Token,
  CONST CHAR8  *Module,
  UINT64       TimeStamp
  )
{
  return PerformanceMark (FALSE, Handle, Token, Module, TimeStamp, RETURN_NOT_FOUND);
}
