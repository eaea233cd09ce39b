/** @file
  Boot stub of the freestanding image on an emulated q35 machine: the
  pieces its files share (processor start, console and exit, machine
  measurement).
**/
#ifndef TOOLS_QEMU_BOOT_QEMU_BOOT_H_
#define TOOLS_QEMU_BOOT_QEMU_BOOT_H_

#include <PiPei.h>

/** Exit value written to the isa-debug-exit port on success; the machine's exit status is 2 * value + 1. **/
constexpr UINT32 QEMU_BOOT_EXIT_SUCCESS = 0x2A;
/** Exit value on a failure of the stub itself (processor exception, bad loader hand-over). **/
constexpr UINT32 QEMU_BOOT_EXIT_FAILURE = 0x15;

/** First line and last line of the machine-readable summary on COM1. **/
#define QEMU_BOOT_SUMMARY_BEGIN  "@@ qemu-boot summary\n"
#define QEMU_BOOT_SUMMARY_END    "@@ qemu-boot end\n"

/**
  Port the stub writes a marker to right before the module entry and right
  after the module's last call-back, so that a recording of the machine's
  I/O writes can be cut to what the module did. Nothing decodes it on q35.
**/
constexpr UINT16 QEMU_BOOT_MARKER_PORT  = 0x0460;
constexpr UINT32 QEMU_BOOT_MARKER_BEGIN = 0x51424F31;   // "QBO1"
constexpr UINT32 QEMU_BOOT_MARKER_END   = 0x51424F32;   // "QBO2"

//
// Start.cpp
//
VOID    QemuBootCpuSetup (VOID);
VOID    QemuBootSetPeiServicesPointer (IN CONST VOID *PeiServices);
UINT32  QemuBootBreakpointCount (VOID);

//
// Console.cpp: COM1 output of the stub, and the machine exit.
//
VOID    QemuBootPrint (IN CONST CHAR8 *Format, ...);
[[noreturn]] VOID QemuBootExit (IN UINT32 Value);
/** Print "@@ qemu-boot fatal: Text Value" and exit with the failure value. **/
extern "C" [[noreturn]] VOID QemuBootFatal (IN CONST CHAR8 *Text, IN UINT32 Value);

//
// Machine.cpp: the q35 set-up a platform's earlier firmware would do.
//
VOID    QemuBootMachineSetup (VOID);
UINT32  QemuBootPciRead32 (IN UINT8 Bus, IN UINT8 Device, IN UINT8 Function, IN UINT8 Register);
VOID    QemuBootPciWrite32 (IN UINT8 Bus, IN UINT8 Device, IN UINT8 Function, IN UINT8 Register, IN UINT32 Value);
/** A CMOS byte through an index/data port pair (70h/71h standard bank, 72h/73h extended bank). **/
UINT8   QemuBootCmosRead (IN UINT16 IndexPort, IN UINT16 DataPort, IN UINT8 Index);
VOID    QemuBootCmosWrite (IN UINT16 IndexPort, IN UINT16 DataPort, IN UINT8 Index, IN UINT8 Value);

//
// Probe.cpp: measure what the machine offers, print it, exit.
//
[[noreturn]] VOID QemuBootProbe (VOID);

#endif // TOOLS_QEMU_BOOT_QEMU_BOOT_H_
