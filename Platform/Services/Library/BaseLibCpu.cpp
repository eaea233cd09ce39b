/** @file
  Base library: processor primitives (CPUID, MMX registers 0 and 7, IDT base,
  breakpoint, pause) over the hardware primitives of the bound backend.
**/
#include <Library/BaseLib.h>
#include <Library/PlatformHardwareLib.h>

namespace {

constexpr UINT8 CPUID_EAX = 0;
constexpr UINT8 CPUID_EBX = 1;
constexpr UINT8 CPUID_ECX = 2;
constexpr UINT8 CPUID_EDX = 3;

constexpr UINT8 MM_REGISTER_0 = 0;
constexpr UINT8 MM_REGISTER_7 = 7;

} // namespace

/**
  Execute CPUID for leaf Index (ECX is not set up; the leaves used here do
  not take a sub-leaf).

  @param[in]  Index  Leaf.
  @param[out] Eax    EAX result, optional.
  @param[out] Ebx    EBX result, optional.
  @param[out] Ecx    ECX result, optional.
  @param[out] Edx    EDX result, optional.

  @return Index.
**/
UINT32
EFIAPI
AsmCpuid (
  IN  UINT32  Index,
  OUT UINT32  *Eax OPTIONAL,
  OUT UINT32  *Ebx OPTIONAL,
  OUT UINT32  *Ecx OPTIONAL,
  OUT UINT32  *Edx OPTIONAL
  )
{
  UINT32  Registers[4] = { 0, 0, 0, 0 };

  PlatformCpuid (Index, Registers);
  if (Eax != NULL) {
    *Eax = Registers[CPUID_EAX];
  }

  if (Ebx != NULL) {
    *Ebx = Registers[CPUID_EBX];
  }

  if (Ecx != NULL) {
    *Ecx = Registers[CPUID_ECX];
  }

  if (Edx != NULL) {
    *Edx = Registers[CPUID_EDX];
  }

  return Index;
}

/** @return MM0, read and followed by EMMS. **/
UINT64
EFIAPI
AsmReadMm0 (
  VOID
  )
{
  return PlatformReadMm (MM_REGISTER_0);
}

/** Load MM0 with Value, followed by EMMS. **/
VOID
EFIAPI
AsmWriteMm0 (
  IN UINT64  Value
  )
{
  PlatformWriteMm (MM_REGISTER_0, Value);
}

/** @return MM7, read and followed by EMMS. **/
UINT64
EFIAPI
AsmReadMm7 (
  VOID
  )
{
  return PlatformReadMm (MM_REGISTER_7);
}

/** Load MM7 with Value, followed by EMMS. **/
VOID
EFIAPI
AsmWriteMm7 (
  IN UINT64  Value
  )
{
  PlatformWriteMm (MM_REGISTER_7, Value);
}

/** @return Base address of the interrupt descriptor table (SIDT). **/
UINTN
EFIAPI
AsmReadIdtBase (
  VOID
  )
{
  return PlatformReadIdtBase ();
}

/** Execute INT3; returns when the breakpoint handler returns. **/
VOID
EFIAPI
CpuBreakpoint (
  VOID
  )
{
  PlatformBreakpoint ();
}

/** Spin-loop hint (PAUSE). **/
VOID
EFIAPI
CpuPause (
  VOID
  )
{
  PlatformCpuPause ();
}
