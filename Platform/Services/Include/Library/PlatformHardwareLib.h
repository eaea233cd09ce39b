/** @file
  The hardware primitives that a backend binds: the bare-metal backend with
  processor instructions, the host backend with a simulated board.

  Nothing above this layer knows which backend it runs on. Callers use the
  checked library classes (IoLib, PciLib, BaseLib) instead of these.
**/
#ifndef PLATFORM_SERVICES_PLATFORM_HARDWARE_LIB_H_
#define PLATFORM_SERVICES_PLATFORM_HARDWARE_LIB_H_

#include <Base.h>

/** Width in bytes: 1, 2 or 4. **/
UINT32 EFIAPI PlatformIoRead (IN UINT16 Port, IN UINT8 Width);
VOID   EFIAPI PlatformIoWrite (IN UINT16 Port, IN UINT8 Width, IN UINT32 Value);
/** Width in bytes: 1, 2, 4 or 8. **/
UINT64 EFIAPI PlatformMmioRead (IN UINTN Address, IN UINT8 Width);
VOID   EFIAPI PlatformMmioWrite (IN UINTN Address, IN UINT8 Width, IN UINT64 Value);
VOID   EFIAPI PlatformCpuid (IN UINT32 Leaf, OUT UINT32 Registers[4]);
/** MMX register Index (0-7), followed by EMMS. **/
UINT64 EFIAPI PlatformReadMm (IN UINT8 Index);
VOID   EFIAPI PlatformWriteMm (IN UINT8 Index, IN UINT64 Value);
UINTN  EFIAPI PlatformReadIdtBase (VOID);
VOID   EFIAPI PlatformBreakpoint (VOID);
VOID   EFIAPI PlatformCpuPause (VOID);
/**
  Store Size bytes into a module global. On execute-in-place flash the store
  does not take; every reader copes with the built-in value.
**/
VOID   EFIAPI PlatformModuleGlobalWrite (OUT VOID *Global, IN CONST VOID *Value, IN UINTN Size);
/**
  One turn of a dead loop that waits for a debugger: returns TRUE once the
  debugger has released the processor (it sets *Release on real hardware).
**/
BOOLEAN EFIAPI PlatformDeadLoopPoll (IN OUT volatile UINTN *Release);

/**
  A board table that the platform supplies in place of the one built into
  the image, by name (for example "BoardGpioTable"). On the board itself the
  image's tables are the board's, so the bare-metal backend supplies none; a
  simulated board supplies the tables of its description.

  @param[in]  Name  Table name.
  @param[out] Size  Bytes of the supplied table.
  @return The table, or NULL: use the built-in one.
**/
CONST VOID *EFIAPI PlatformBoardTableGet (IN CONST CHAR8 *Name, OUT UINTN *Size);

#endif // PLATFORM_SERVICES_PLATFORM_HARDWARE_LIB_H_
