/** @file
  The stub's own output on COM1 and the way out of the machine.

  The stub writes after the module is done (or, in probe mode, instead of
  it), so it drives the UART at 3F8h directly: wait for the transmit
  holding register to be empty, write the byte. The machine leaves through
  the isa-debug-exit port, which ends the emulator with status
  2 * value + 1; a triple fault or a hang never produces that status.
**/
#include "QemuBoot.h"

#include <Library/PlatformHardwareLib.h>
#include <Library/PrintLib.h>

namespace {

constexpr UINT16 COM1_THR          = 0x3F8;
constexpr UINT16 COM1_LSR          = 0x3FD;
constexpr UINT32 B_LSR_THRE        = 0x20;
/** Line status reads before a byte is sent anyway: the emulated UART is never busy for long. **/
constexpr UINT32 LSR_POLL_LIMIT    = 100000;
constexpr UINT16 DEBUG_EXIT_PORT   = 0xF4;
constexpr UINTN  PRINT_BUFFER_SIZE = 1024;

VOID
PutByte (
  IN CHAR8  Byte
  )
{
  for (UINT32 Poll = 0; Poll < LSR_POLL_LIMIT; Poll++) {
    if ((PlatformIoRead (COM1_LSR, 1) & B_LSR_THRE) != 0) {
      break;
    }
  }

  PlatformIoWrite (COM1_THR, 1, (UINT8)Byte);
}

} // namespace

/**
  Print a PrintLib format on COM1.

  @param[in] Format  Format string.
**/
VOID
QemuBootPrint (
  IN CONST CHAR8  *Format,
  ...
  )
{
  CHAR8    Buffer[PRINT_BUFFER_SIZE];
  VA_LIST  Marker;
  UINTN    Length;

  VA_START (Marker, Format);
  Length = AsciiVSPrint (Buffer, sizeof (Buffer), Format, Marker);
  VA_END (Marker);
  for (UINTN Index = 0; Index < Length; Index++) {
    PutByte (Buffer[Index]);
  }
}

/**
  Leave the emulator through the debug exit port.

  @param[in] Value  QEMU_BOOT_EXIT_SUCCESS or QEMU_BOOT_EXIT_FAILURE.
**/
VOID
QemuBootExit (
  IN UINT32  Value
  )
{
  PlatformIoWrite (DEBUG_EXIT_PORT, 4, Value);
  //
  // Without the exit device the machine stops here; the runner's time
  // limit ends it as a failure.
  //
  for (;;) {
    __asm__ __volatile__ ("cli\n\thlt");
  }
}

extern "C" VOID
QemuBootFatal (
  IN CONST CHAR8  *Text,
  IN UINT32       Value
  )
{
  QemuBootPrint ("\n@@ qemu-boot fatal: %a 0x%X\n", Text, Value);
  QemuBootExit (QEMU_BOOT_EXIT_FAILURE);
}
