/** @file
  What earlier firmware of a q35 machine does before the module runs, and
  no more: move the PCI Express configuration window to 80000000h and
  turn on the ACPI power-management timer at 508h. Everything else the
  module needs from the chipset it sets up or probes itself.
**/
#include "QemuBoot.h"

#include <Library/PlatformHardwareLib.h>

namespace {

constexpr UINT16 PCI_CONFIG_ADDRESS   = 0xCF8;
constexpr UINT16 PCI_CONFIG_DATA      = 0xCFC;
constexpr UINT32 PCI_CONFIG_ENABLE    = 0x80000000;

//
// Host bridge (0:0.0): PCIEXBAR, 64-bit, bit 0 enables the window, bits
// 2:1 = 00b select 256 buses (256 MiB).
//
constexpr UINT8  HOST_BRIDGE_DEVICE   = 0;
constexpr UINT8  R_PCIEXBAR_LOW       = 0x60;
constexpr UINT8  R_PCIEXBAR_HIGH      = 0x64;
constexpr UINT32 PCIEXBAR_BASE        = 0x80000000;
constexpr UINT32 B_PCIEXBAR_ENABLE    = 0x00000001;

//
// LPC bridge (0:1f.0): PMBASE (bits 15:7 the I/O base, bit 0 reads 1 as an
// I/O BAR) and ACPI_CNTL bit 7, which decodes the PM block. The PM timer is
// at PMBASE + 8.
//
constexpr UINT8  LPC_DEVICE           = 31;
constexpr UINT8  LPC_FUNCTION         = 0;
constexpr UINT8  R_PMBASE             = 0x40;
constexpr UINT32 V_PMBASE             = 0x00000501;
constexpr UINT8  R_ACPI_CNTL          = 0x44;
constexpr UINT32 B_ACPI_CNTL_ACPI_EN  = 0x00000080;

constexpr UINT32
ConfigAddress (
  UINT8  Bus,
  UINT8  Device,
  UINT8  Function,
  UINT8  Register
  )
{
  return PCI_CONFIG_ENABLE | ((UINT32)Bus << 16) | ((UINT32)Device << 11) | ((UINT32)Function << 8) |
         (Register & 0xFCu);
}

} // namespace

UINT32
QemuBootPciRead32 (
  IN UINT8  Bus,
  IN UINT8  Device,
  IN UINT8  Function,
  IN UINT8  Register
  )
{
  PlatformIoWrite (PCI_CONFIG_ADDRESS, 4, ConfigAddress (Bus, Device, Function, Register));
  return PlatformIoRead (PCI_CONFIG_DATA, 4);
}

VOID
QemuBootPciWrite32 (
  IN UINT8   Bus,
  IN UINT8   Device,
  IN UINT8   Function,
  IN UINT8   Register,
  IN UINT32  Value
  )
{
  PlatformIoWrite (PCI_CONFIG_ADDRESS, 4, ConfigAddress (Bus, Device, Function, Register));
  PlatformIoWrite (PCI_CONFIG_DATA, 4, Value);
}

UINT8
QemuBootCmosRead (
  IN UINT16  IndexPort,
  IN UINT16  DataPort,
  IN UINT8   Index
  )
{
  PlatformIoWrite (IndexPort, 1, Index);
  return (UINT8)PlatformIoRead (DataPort, 1);
}

VOID
QemuBootCmosWrite (
  IN UINT16  IndexPort,
  IN UINT16  DataPort,
  IN UINT8   Index,
  IN UINT8   Value
  )
{
  PlatformIoWrite (IndexPort, 1, Index);
  PlatformIoWrite (DataPort, 1, Value);
}

/**
  Move the PCI Express window and decode the ACPI PM block.
**/
VOID
QemuBootMachineSetup (
  VOID
  )
{
  //
  // The high half first, so the window never points above 4 GiB with the
  // enable bit set.
  //
  QemuBootPciWrite32 (0, HOST_BRIDGE_DEVICE, 0, R_PCIEXBAR_HIGH, 0);
  QemuBootPciWrite32 (0, HOST_BRIDGE_DEVICE, 0, R_PCIEXBAR_LOW, PCIEXBAR_BASE | B_PCIEXBAR_ENABLE);

  QemuBootPciWrite32 (0, LPC_DEVICE, LPC_FUNCTION, R_PMBASE, V_PMBASE);
  QemuBootPciWrite32 (0, LPC_DEVICE, LPC_FUNCTION, R_ACPI_CNTL,
                      QemuBootPciRead32 (0, LPC_DEVICE, LPC_FUNCTION, R_ACPI_CNTL) | B_ACPI_CNTL_ACPI_EN);
}
