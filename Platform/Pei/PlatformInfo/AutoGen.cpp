/** @file
  Module entry: the library constructor list in its fixed order, then
  PlatformInfoInit. Constructor failures are reported and start-up goes on.
**/
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <Fpga/Pei/FpgaBoardInit/FpgaBoardInit.h>
#include <Library/BaseSmbusLib/BaseSmbusLib.h>
#include <Library/DebugLib.h>
#include <Library/PerformanceLib.h>
#include <Library/SerialConsole/SerialConsole.h>
#include <Library/SysHostPointerLib/SysHostPointerLib.h>

namespace {

/** File name the constructor-list assertions report. **/
constexpr CONST CHAR8 *AUTOGEN_FILE = "AutoGen";

constexpr UINTN LINE_SERIAL_CONSTRUCTOR     = 573;
constexpr UINTN LINE_SYS_HOST_CONSTRUCTOR   = 579;
constexpr UINTN LINE_BOARD_INIT_CONSTRUCTOR = 585;

/**
  Run the library constructors of the module in their fixed order.
**/
VOID
ProcessLibraryConstructorList (
  VOID
  )
{
  RETURN_STATUS  Status;

  PERF_INMODULE_BEGIN ("SerialPortInitialize");
  Status = SerialPortInitialize ();
  PERF_INMODULE_END ("SerialPortInitialize");
  ASSERT_RETURN_ERROR_AT (AUTOGEN_FILE, LINE_SERIAL_CONSTRUCTOR, Status);
  DEBUG ((DEBUG_VERBOSE, "PlatformInfo constructor 1, serial console: %r\n", Status));

  PERF_INMODULE_BEGIN ("SysHostPointerLibConstructor");
  Status = SysHostPointerLibConstructor ();
  PERF_INMODULE_END ("SysHostPointerLibConstructor");
  ASSERT_RETURN_ERROR_AT (AUTOGEN_FILE, LINE_SYS_HOST_CONSTRUCTOR, Status);
  DEBUG ((DEBUG_VERBOSE, "PlatformInfo constructor 2, host-state pointer: %r\n", Status));

  //
  // SMBus I/O base discovery has no failure of its own: without a usable
  // base register the built-in value stays.
  //
  PERF_INMODULE_BEGIN ("SmbusLibConstructor");
  Status = SmbusLibConstructor ();
  PERF_INMODULE_END ("SmbusLibConstructor");
  DEBUG ((DEBUG_VERBOSE, "PlatformInfo constructor 3, SMBus I/O base: %r\n", Status));

  PERF_INMODULE_BEGIN ("FpgaBoardInitConstructor");
  Status = FpgaBoardInitConstructor ();
  PERF_INMODULE_END ("FpgaBoardInitConstructor");
  ASSERT_EFI_ERROR_AT (AUTOGEN_FILE, LINE_BOARD_INIT_CONSTRUCTOR, Status);
  DEBUG ((DEBUG_VERBOSE, "PlatformInfo constructor 4, board-init PPI: %r\n", Status));
}

} // namespace

/**
  Entry of the module, called once by the PEI Foundation.

  @param[in] FileHandle   Handle of the module's firmware file.
  @param[in] PeiServices  The PEI Services table.

  @return Whatever PlatformInfoInit returns.
**/
extern "C" EFI_STATUS EFIAPI
_ModuleEntryPoint (
  IN EFI_PEI_FILE_HANDLE     FileHandle,
  IN CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  EFI_STATUS  Status;

  PERF_INMODULE_BEGIN ("ProcessLibraryConstructorList");
  ProcessLibraryConstructorList ();
  PERF_INMODULE_END ("ProcessLibraryConstructorList");
  PERF_INMODULE_BEGIN ("PlatformInfoInit");
  Status = PlatformInfoInit (FileHandle, PeiServices);
  PERF_INMODULE_END ("PlatformInfoInit");
  return Status;
}
