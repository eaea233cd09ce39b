/** @file
  Base library: bounded string routines, unaligned access and the processor
  primitives (CPUID, MMX registers, IDT base, breakpoint, pause).
**/
#ifndef PLATFORM_SERVICES_BASE_LIB_H_
#define PLATFORM_SERVICES_BASE_LIB_H_

#include <Base.h>

//
// Longest string the bounded routines accept (PcdMaximumAsciiStringLength,
// PcdMaximumUnicodeStringLength).
//
constexpr UINTN PcdMaximumAsciiStringLength   = 1000000;
constexpr UINTN PcdMaximumUnicodeStringLength = 1000000;

UINTN         EFIAPI AsciiStrLen (IN CONST CHAR8 *String);
UINTN         EFIAPI AsciiStrSize (IN CONST CHAR8 *String);
UINTN         EFIAPI AsciiStrnLenS (IN CONST CHAR8 *String, IN UINTN MaxSize);
INTN          EFIAPI AsciiStrCmp (IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString);
INTN          EFIAPI AsciiStrnCmp (IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString, IN UINTN Length);
/**
  Copy Source into Destination, which holds DestMax characters including the
  terminating NUL. A source that does not fit is refused: nothing is copied,
  Destination[0] becomes NUL and RETURN_BUFFER_TOO_SMALL is returned.
**/
RETURN_STATUS EFIAPI AsciiStrCpyS (OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source);

UINTN         EFIAPI StrLen (IN CONST CHAR16 *String);
UINTN         EFIAPI StrSize (IN CONST CHAR16 *String);
UINTN         EFIAPI StrnLenS (IN CONST CHAR16 *String, IN UINTN MaxSize);
INTN          EFIAPI StrCmp (IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString);
INTN          EFIAPI StrnCmp (IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString, IN UINTN Length);
RETURN_STATUS EFIAPI StrCpyS (OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source);

UINT16 EFIAPI ReadUnaligned16 (IN CONST VOID *Buffer);
UINT32 EFIAPI ReadUnaligned32 (IN CONST VOID *Buffer);
UINT64 EFIAPI ReadUnaligned64 (IN CONST VOID *Buffer);
UINT16 EFIAPI WriteUnaligned16 (OUT VOID *Buffer, IN UINT16 Value);
UINT32 EFIAPI WriteUnaligned32 (OUT VOID *Buffer, IN UINT32 Value);
UINT64 EFIAPI WriteUnaligned64 (OUT VOID *Buffer, IN UINT64 Value);

//
// Processor primitives. Every MMX access is followed by EMMS.
//
UINT32 EFIAPI AsmCpuid (IN UINT32 Index, OUT UINT32 *Eax OPTIONAL, OUT UINT32 *Ebx OPTIONAL,
                        OUT UINT32 *Ecx OPTIONAL, OUT UINT32 *Edx OPTIONAL);
UINT64 EFIAPI AsmReadMm0 (VOID);
VOID   EFIAPI AsmWriteMm0 (IN UINT64 Value);
UINT64 EFIAPI AsmReadMm7 (VOID);
VOID   EFIAPI AsmWriteMm7 (IN UINT64 Value);
/** Base address of the interrupt descriptor table (SIDT). **/
UINTN  EFIAPI AsmReadIdtBase (VOID);
/** INT3. Returns once the breakpoint exception handler returns. **/
VOID   EFIAPI CpuBreakpoint (VOID);
VOID   EFIAPI CpuPause (VOID);

#endif // PLATFORM_SERVICES_BASE_LIB_H_
