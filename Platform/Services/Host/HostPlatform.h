/** @file
  Host backend of the hardware primitives: binds them to a simulated board.

  The simulator implements HOST_PLATFORM and binds it before it runs module
  code; the primitives of PlatformHardwareLib.h forward to the bound board.
  Host-only: never included by module code.
**/
#ifndef PLATFORM_SERVICES_HOST_PLATFORM_H_
#define PLATFORM_SERVICES_HOST_PLATFORM_H_

#include <Base.h>

class HOST_PLATFORM {
public:
  virtual ~HOST_PLATFORM () = default;

  virtual UINT32  IoRead (UINT16 Port, UINT8 Width)                  = 0;
  virtual VOID    IoWrite (UINT16 Port, UINT8 Width, UINT32 Value)   = 0;
  virtual UINT64  MmioRead (UINTN Address, UINT8 Width)              = 0;
  virtual VOID    MmioWrite (UINTN Address, UINT8 Width, UINT64 Value) = 0;
  virtual VOID    Cpuid (UINT32 Leaf, UINT32 Registers[4])           = 0;
  /** MMX register of the processor that runs now. **/
  virtual UINT64  ReadMm (UINT8 Index)                               = 0;
  virtual VOID    WriteMm (UINT8 Index, UINT64 Value)                = 0;
  virtual UINTN   ReadIdtBase ()                                     = 0;
  virtual VOID    Breakpoint ()                                      = 0;
  virtual VOID    CpuPause ()                                        = 0;
  /** FALSE models execute-in-place flash: stores to module globals are lost. **/
  virtual BOOLEAN ModuleGlobalsWritable ()                           = 0;
  /** A dead loop waits for the debugger; TRUE when it releases the processor. **/
  virtual BOOLEAN DeadLoopPoll ()                                    = 0;
  /** A board table supplied in place of the image's own (NULL: none). **/
  virtual const VOID *BoardTable (const CHAR8 *Name, UINTN *Size) { return nullptr; }
  /**
    Step markers of the module (Library/PerformanceLib.h). A board that
    records them answers TRUE and stamps each marker with its clock.
  **/
  virtual BOOLEAN PerformanceRecording () { return FALSE; }
  virtual VOID    PerformanceMark (BOOLEAN Begin, const EFI_GUID *ModuleId, const CHAR8 *Token,
                                   const CHAR8 *Module, UINT64 TimeStamp) {}
};

/** Bind the board the primitives forward to (NULL unbinds). **/
VOID HostPlatformBind (HOST_PLATFORM *Platform);
HOST_PLATFORM *HostPlatformBound ();

/**
  Put every module global that was stored to back to its built-in value, as a
  new power-on does. The host backend journals the first store to each global.
**/
VOID HostModuleGlobalsReset ();

#endif // PLATFORM_SERVICES_HOST_PLATFORM_H_
