/** @file
  PCI configuration access: the PCI Express memory-mapped window at
  PcdPciExpressBaseAddress, and the legacy 0xCF8/0xCFC mechanism.

  Express address: bus << 20 | device << 15 | function << 12 | register.
**/
#ifndef PLATFORM_SERVICES_PCI_LIB_H_
#define PLATFORM_SERVICES_PCI_LIB_H_

#include <Base.h>

constexpr UINTN PcdPciExpressBaseAddress = 0x80000000;

constexpr UINTN
PCI_EXPRESS_LIB_ADDRESS (
  IN UINTN  Bus,
  IN UINTN  Device,
  IN UINTN  Function,
  IN UINTN  Register
  )
{
  return (Bus << 20) | (Device << 15) | (Function << 12) | Register;
}

UINT8  EFIAPI PciExpressRead8 (IN UINTN Address);
UINT8  EFIAPI PciExpressWrite8 (IN UINTN Address, IN UINT8 Value);
UINT16 EFIAPI PciExpressRead16 (IN UINTN Address);
UINT16 EFIAPI PciExpressWrite16 (IN UINTN Address, IN UINT16 Value);
UINT32 EFIAPI PciExpressRead32 (IN UINTN Address);
UINT32 EFIAPI PciExpressWrite32 (IN UINTN Address, IN UINT32 Value);
UINT32 EFIAPI PciExpressOr32 (IN UINTN Address, IN UINT32 OrData);
/** Flat memory address of a configuration register. **/
UINTN  EFIAPI PciExpressRegisterAddress (IN UINTN Address);

//
// Legacy configuration mechanism: 0x80000000 | bus << 16 | device << 11 |
// function << 8 | register written to 0xCF8, data at 0xCFC.
//
constexpr UINT32
PCI_CF8_LIB_ADDRESS (
  IN UINT32  Bus,
  IN UINT32  Device,
  IN UINT32  Function,
  IN UINT32  Register
  )
{
  return 0x80000000u | (Bus << 16) | (Device << 11) | (Function << 8) | Register;
}

UINT32 EFIAPI PciCf8Read32 (IN UINT32 Cf8Address);
UINT32 EFIAPI PciCf8Write32 (IN UINT32 Cf8Address, IN UINT32 Value);

#endif // PLATFORM_SERVICES_PCI_LIB_H_
