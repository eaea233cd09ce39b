/** @file
  Probe mode of the boot stub: measure what the emulated machine offers
  where the module and its board model touch it, print one line per
  measurement on COM1, and exit. The q35 board of the simulator is written
  from these lines (docs/qemu.md records them).

  Each line is "probe <what> <values>". Writes made to find out whether a
  register holds a value are undone afterwards where the register answers.
**/
#include "QemuBoot.h"

#include <Library/PlatformHardwareLib.h>

namespace {

constexpr UINTN  PCIE_BASE           = 0x80000000;
constexpr UINT8  PCI_MAX_DEVICE      = 31;
constexpr UINT8  PCI_MAX_FUNCTION    = 7;
constexpr UINT32 PCI_ABSENT          = 0xFFFFFFFF;
constexpr UINT32 PCI_MULTI_FUNCTION  = 0x00800000;   // header type bit 7, in the dword at 0Ch

constexpr UINT16 CMOS_INDEX          = 0x70;
constexpr UINT16 CMOS_DATA           = 0x71;
constexpr UINT16 CMOS_EXT_INDEX      = 0x72;
constexpr UINT16 CMOS_EXT_DATA       = 0x73;
constexpr UINT8  CMOS_NMI_DISABLE    = 0x80;

constexpr UINT16 PM_TIMER_PORT       = 0x508;
constexpr UINT32 PM_TIMER_SPIN_READS = 1000;

/** A value that no register here holds after reset. **/
constexpr UINT32 PATTERN_32          = 0x5AA5C33C;
constexpr UINT8  PATTERN_8           = 0x5A;

UINT32
EcamRead (
  UINT8   Device,
  UINT8   Function,
  UINT16  Register,
  UINT8   Width
  )
{
  UINTN Address = PCIE_BASE | ((UINTN)Device << 15) | ((UINTN)Function << 12) | Register;
  return (UINT32)PlatformMmioRead (Address, Width);
}

VOID
ProbePciBus0 (
  VOID
  )
{
  for (UINT8 Device = 0; Device <= PCI_MAX_DEVICE; Device++) {
    for (UINT8 Function = 0; Function <= PCI_MAX_FUNCTION; Function++) {
      UINT32 Id = QemuBootPciRead32 (0, Device, Function, 0x00);
      if (Id == PCI_ABSENT) {
        if (Function == 0) {
          break;
        }
        continue;
      }
      UINT32 ClassRevision = QemuBootPciRead32 (0, Device, Function, 0x08);
      UINT32 Header        = QemuBootPciRead32 (0, Device, Function, 0x0C);
      QemuBootPrint ("probe pci 00:%02x.%x id %08X class-rev %08X header %02X bar0 %08X bar4 %08X\n", Device,
                     Function, Id, ClassRevision, (Header >> 16) & 0xFF,
                     QemuBootPciRead32 (0, Device, Function, 0x10), QemuBootPciRead32 (0, Device, Function, 0x20));
      if (Function == 0 && (Header & PCI_MULTI_FUNCTION) == 0) {
        break;
      }
    }
  }
}

/** Does a configuration dword of the LPC bridge keep what is written? **/
VOID
ProbeLpcRegister (
  UINT8  Register
  )
{
  UINT32 Before = QemuBootPciRead32 (0, 31, 0, Register);
  QemuBootPciWrite32 (0, 31, 0, Register, PATTERN_32);
  UINT32 After = QemuBootPciRead32 (0, 31, 0, Register);
  QemuBootPciWrite32 (0, 31, 0, Register, Before);
  QemuBootPrint ("probe lpc-register %02Xh reset %08X wrote %08X reads %08X\n", Register, Before, PATTERN_32, After);
}

VOID
ProbeIoPort (
  UINT16  Port
  )
{
  UINT32 Byte = PlatformIoRead (Port, 1);
  UINT32 Word = PlatformIoRead (Port, 2);
  UINT32 Dword = ((Port & 3) == 0) ? PlatformIoRead (Port, 4) : 0;
  PlatformIoWrite (Port, 1, PATTERN_8);
  UINT32 Back = PlatformIoRead (Port, 1);
  QemuBootPrint ("probe io %04Xh read8 %02X read16 %04X read32 %08X after-write8-%02X %02X\n", Port, Byte, Word, Dword,
                 PATTERN_8, Back);
}

VOID
ProbeMmio (
  UINTN  Address
  )
{
  UINT32 Before = (UINT32)PlatformMmioRead (Address, 4);
  UINT32 Word   = (UINT32)PlatformMmioRead (Address, 2);
  PlatformMmioWrite (Address, 4, PATTERN_32);
  UINT32 After = (UINT32)PlatformMmioRead (Address, 4);
  QemuBootPrint ("probe mmio %08Xh read32 %08X read16 %04X after-write32-%08X %08X\n", (UINT32)Address, Before, Word,
                 PATTERN_32, After);
}

VOID
ProbeUart (
  UINT16  Base
  )
{
  UINT32 Lcr = PlatformIoRead (Base + 3, 1);
  UINT32 Lsr = PlatformIoRead (Base + 5, 1);
  UINT32 Iir = PlatformIoRead (Base + 2, 1);
  UINT32 Mcr = PlatformIoRead (Base + 4, 1);
  UINT32 Ier = PlatformIoRead (Base + 1, 1);
  PlatformIoWrite (Base + 3, 1, Lcr | 0x80);
  UINT32 Divisor = PlatformIoRead (Base, 1) | (PlatformIoRead (Base + 1, 1) << 8);
  PlatformIoWrite (Base + 3, 1, Lcr);
  UINT32 Scratch = PlatformIoRead (Base + 7, 1);
  PlatformIoWrite (Base + 7, 1, PATTERN_8);
  UINT32 ScratchBack = PlatformIoRead (Base + 7, 1);
  PlatformIoWrite (Base + 7, 1, Scratch);
  QemuBootPrint ("probe uart %04Xh lcr %02X lsr %02X iir %02X mcr %02X ier %02X divisor %04X scratch-holds %a\n",
                 Base, Lcr, Lsr, Iir, Mcr, Ier, Divisor, (ScratchBack == PATTERN_8) ? "yes" : "no");
}

} // namespace

/**
  Measure the machine, print the measurements, exit with success.
**/
VOID
QemuBootProbe (
  VOID
  )
{
  UINT32 Registers[4];

  QemuBootPrint ("probe begin\n");

  //
  // The chipset as the loader left it, then after the stub's set-up.
  //
  QemuBootPrint ("probe reset pciexbar %08X%08X pmbase %08X acpi-cntl %08X\n", QemuBootPciRead32 (0, 0, 0, 0x64),
                 QemuBootPciRead32 (0, 0, 0, 0x60), QemuBootPciRead32 (0, 31, 0, 0x40),
                 QemuBootPciRead32 (0, 31, 0, 0x44));
  QemuBootMachineSetup ();
  QemuBootPrint ("probe setup pciexbar %08X%08X pmbase %08X acpi-cntl %08X\n", QemuBootPciRead32 (0, 0, 0, 0x64),
                 QemuBootPciRead32 (0, 0, 0, 0x60), QemuBootPciRead32 (0, 31, 0, 0x40),
                 QemuBootPciRead32 (0, 31, 0, 0x44));

  ProbePciBus0 ();

  //
  // What the module reads through the PCI Express window.
  //
  QemuBootPrint ("probe ecam 00:1f.0 02h %04X 08h %02X\n", EcamRead (31, 0, 0x02, 2), EcamRead (31, 0, 0x08, 1));
  QemuBootPrint ("probe ecam 00:1f.4 20h %08X (cf8 %08X)\n", EcamRead (31, 4, 0x20, 4),
                 QemuBootPciRead32 (0, 31, 4, 0x20));
  QemuBootPrint ("probe ecam 00:1f.1 10h %08X (cf8 %08X)\n", EcamRead (31, 1, 0x10, 4),
                 QemuBootPciRead32 (0, 31, 1, 0x10));
  QemuBootPrint ("probe ecam 00:00.0 fch %02X\n", EcamRead (0, 0, 0xFC, 1));
  QemuBootPrint ("probe ecam 00:1f.0 dch %08X\n", EcamRead (31, 0, 0xDC, 4));

  //
  // LPC bridge registers the module and its board model write.
  //
  static constexpr UINT8 LpcRegisters[] = { 0x80, 0x84, 0x88, 0x8C, 0x90, 0xA0, 0xA4, 0xDC };
  for (UINT8 Register : LpcRegisters) {
    ProbeLpcRegister (Register);
  }

  //
  // CMOS: the status byte read with NMI disabled, the debug level bytes,
  // and whether the extended bank answers (and whether it only mirrors the
  // standard bank).
  //
  QemuBootPrint ("probe cmos 0eh-via-8eh %02X 7ah-7dh %02X %02X %02X %02X\n",
                 QemuBootCmosRead (CMOS_INDEX, CMOS_DATA, 0x0E | CMOS_NMI_DISABLE), QemuBootCmosRead (CMOS_INDEX, CMOS_DATA, 0x7A),
                 QemuBootCmosRead (CMOS_INDEX, CMOS_DATA, 0x7B), QemuBootCmosRead (CMOS_INDEX, CMOS_DATA, 0x7C),
                 QemuBootCmosRead (CMOS_INDEX, CMOS_DATA, 0x7D));
  UINT8 Standard18 = QemuBootCmosRead (CMOS_INDEX, CMOS_DATA, 0x18);
  UINT8 Extended18 = QemuBootCmosRead (CMOS_EXT_INDEX, CMOS_EXT_DATA, 0x18);
  QemuBootCmosWrite (CMOS_EXT_INDEX, CMOS_EXT_DATA, 0x18, PATTERN_8);
  QemuBootPrint ("probe cmos-extended 18h reads %02X after-write-%02X %02X standard-18h %02X then %02X ports 72h %02X 73h %02X\n",
                 Extended18, PATTERN_8, QemuBootCmosRead (CMOS_EXT_INDEX, CMOS_EXT_DATA, 0x18), Standard18,
                 QemuBootCmosRead (CMOS_INDEX, CMOS_DATA, 0x18), PlatformIoRead (CMOS_EXT_INDEX, 1),
                 PlatformIoRead (CMOS_EXT_DATA, 1));
  QemuBootCmosWrite (CMOS_EXT_INDEX, CMOS_EXT_DATA, 0x18, Extended18);

  //
  // Super I/O configuration pair: select logical device 3, read it back.
  //
  PlatformIoWrite (0x4E, 1, 0x07);
  PlatformIoWrite (0x4F, 1, 0x03);
  UINT32 Ldn = PlatformIoRead (0x4F, 1);
  PlatformIoWrite (0x4E, 1, 0x30);
  QemuBootPrint ("probe superio 4eh %02X ldn-after-select-3 %02X activate %02X\n", PlatformIoRead (0x4E, 1), Ldn,
                 PlatformIoRead (0x4F, 1));

  //
  // Ports nobody should decode, and the post-code ports.
  //
  static constexpr UINT16 Ports[] = { 0x0000, 0x0080, 0x0084, 0x00E8, 0x0CB0, 0x0680, 0x00E0, 0x0CA0, 0xEFA0, QEMU_BOOT_MARKER_PORT };
  for (UINT16 Port : Ports) {
    ProbeIoPort (Port);
  }

  //
  // Memory-mapped space: the private configuration window and its GPIO
  // and LPC ports, and the RAM address an all-ones sideband base plus the
  // LPC mirror offset wraps to.
  //
  static constexpr UINTN Addresses[] = { 0xFD000000, 0xFDC20BC0, 0xFDEF2770, 0xFE000000, 0x00EF2670 };
  for (UINTN Address : Addresses) {
    ProbeMmio (Address);
  }

  ProbeUart (0x3F8);
  ProbeUart (0x2F8);
  ProbeUart (0x3E8);
  ProbeUart (0x2E8);

  UINT32 Timer0 = PlatformIoRead (PM_TIMER_PORT, 4);
  for (UINT32 Read = 0; Read < PM_TIMER_SPIN_READS; Read++) {
    (VOID)PlatformIoRead (PM_TIMER_PORT, 4);
  }
  UINT32 Timer1 = PlatformIoRead (PM_TIMER_PORT, 4);
  QemuBootPrint ("probe pm-timer %08X then %08X after %d reads\n", Timer0, Timer1, PM_TIMER_SPIN_READS);

  PlatformCpuid (1, Registers);
  QemuBootPrint ("probe cpuid-1 eax %08X\n", Registers[0]);

  QemuBootPrint ("probe end\n");
  QemuBootExit (QEMU_BOOT_EXIT_SUCCESS);
}
