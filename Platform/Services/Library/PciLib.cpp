/** @file
  PCI configuration access: the PCI Express memory-mapped window at
  PcdPciExpressBaseAddress, and the legacy 0xCF8/0xCFC mechanism.

  Express address: bus << 20 | device << 15 | function << 12 | register, so
  every valid address lies below 256 MB. An address with higher bits set
  names no configuration register: it is asserted, reads return all ones
  (as a master abort does) and writes are dropped, so that no store lands
  outside the configuration window. A misaligned register is asserted and
  then accessed as asked.
**/
#include <Library/PciLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PlatformHardwareLib.h>

namespace {

constexpr CONST CHAR8 *PCI_EXPRESS_FILE = "MdePkg/Library/BasePciExpressLib/PciExpressLib";

/** Address bits that lie beyond the 256 MB configuration window. **/
constexpr UINT64 PCI_EXPRESS_ADDRESS_INVALID = 0xfffffffff0000000ULL;

constexpr UINT16 R_PCI_CF8_ADDRESS = 0xCF8;
constexpr UINT16 R_PCI_CFC_DATA    = 0xCFC;

constexpr UINT8 WIDTH_8  = 1;
constexpr UINT8 WIDTH_16 = 2;
constexpr UINT8 WIDTH_32 = 4;

constexpr UINT32 ALL_ONES_32 = 0xFFFFFFFFu;

/** TRUE when Address is inside the configuration window. **/
constexpr BOOLEAN
InWindow (
  IN UINTN  Address
  )
{
  return ((UINT64)Address & PCI_EXPRESS_ADDRESS_INVALID) == 0;
}

/** Read Width bytes of configuration space at Address (checked by the caller). **/
UINT32
WindowRead (
  IN UINTN  Address,
  IN UINT8  Width
  )
{
  if (!InWindow (Address)) {
    return ALL_ONES_32 >> ((sizeof (UINT32) - Width) * 8);
  }

  return (UINT32)PlatformMmioRead (PcdPciExpressBaseAddress + Address, Width);
}

/** Write Width bytes of configuration space at Address (checked by the caller). **/
VOID
WindowWrite (
  IN UINTN   Address,
  IN UINT8   Width,
  IN UINT32  Value
  )
{
  if (InWindow (Address)) {
    PlatformMmioWrite (PcdPciExpressBaseAddress + Address, Width, Value);
  }
}

} // namespace

/** @return The configuration byte at Address. **/
UINT8
EFIAPI
PciExpressRead8 (
  IN UINTN  Address
  )
{
  ASSERT_TEXT_AT (PCI_EXPRESS_FILE, 165, InWindow (Address), "((Address) & ~0xfffffff) == 0");
  return (UINT8)WindowRead (Address, WIDTH_8);
}

/** Write the configuration byte at Address. @return Value. **/
UINT8
EFIAPI
PciExpressWrite8 (
  IN UINTN  Address,
  IN UINT8  Value
  )
{
  ASSERT_TEXT_AT (PCI_EXPRESS_FILE, 192, InWindow (Address), "((Address) & ~0xfffffff) == 0");
  WindowWrite (Address, WIDTH_8, Value);
  return Value;
}

/** @return The 16-bit configuration register at Address (2-byte aligned, asserted). **/
UINT16
EFIAPI
PciExpressRead16 (
  IN UINTN  Address
  )
{
  ASSERT_TEXT_AT (PCI_EXPRESS_FILE, 410, InWindow (Address) && ((Address & 1) == 0),
                  "((Address) & (0xfffffffff0000000ULL | (1))) == 0");
  return (UINT16)WindowRead (Address, WIDTH_16);
}

/** Write the 16-bit configuration register at Address (2-byte aligned, asserted). @return Value. **/
UINT16
EFIAPI
PciExpressWrite16 (
  IN UINTN   Address,
  IN UINT16  Value
  )
{
  ASSERT_TEXT_AT (PCI_EXPRESS_FILE, 438, InWindow (Address) && ((Address & 1) == 0),
                  "((Address) & (0xfffffffff0000000ULL | (1))) == 0");
  WindowWrite (Address, WIDTH_16, Value);
  return Value;
}

/** @return The 32-bit configuration register at Address (4-byte aligned, asserted). **/
UINT32
EFIAPI
PciExpressRead32 (
  IN UINTN  Address
  )
{
  ASSERT_TEXT_AT (PCI_EXPRESS_FILE, 654, InWindow (Address) && ((Address & 3) == 0),
                  "((Address) & (0xfffffffff0000000ULL | (3))) == 0");
  return WindowRead (Address, WIDTH_32);
}

/** Write the 32-bit configuration register at Address (4-byte aligned, asserted). @return Value. **/
UINT32
EFIAPI
PciExpressWrite32 (
  IN UINTN   Address,
  IN UINT32  Value
  )
{
  ASSERT_TEXT_AT (PCI_EXPRESS_FILE, 682, InWindow (Address) && ((Address & 3) == 0),
                  "((Address) & (0xfffffffff0000000ULL | (3))) == 0");
  WindowWrite (Address, WIDTH_32, Value);
  return Value;
}

/**
  Read-modify-write of a 32-bit configuration register: old | OrData.

  @return The value written.
**/
UINT32
EFIAPI
PciExpressOr32 (
  IN UINTN   Address,
  IN UINT32  OrData
  )
{
  UINT32  Value;

  ASSERT_TEXT_AT (PCI_EXPRESS_FILE, 711, InWindow (Address) && ((Address & 3) == 0),
                  "((Address) & (0xfffffffff0000000ULL | (3))) == 0");
  Value = WindowRead (Address, WIDTH_32) | OrData;
  WindowWrite (Address, WIDTH_32, Value);
  return Value;
}

/**
  Flat memory address of a configuration register.

  @return PcdPciExpressBaseAddress + Address.
**/
UINTN
EFIAPI
PciExpressRegisterAddress (
  IN UINTN  Address
  )
{
  ASSERT_TEXT_AT (PCI_EXPRESS_FILE, 1473, InWindow (Address), "((Address) & ~0xfffffff) == 0");
  return PcdPciExpressBaseAddress + Address;
}

/**
  Read a 32-bit register through the legacy mechanism: the address goes to
  0xCF8, the data comes from 0xCFC.

  @param[in] Cf8Address  Encoded address (PCI_CF8_LIB_ADDRESS), enable bit set.

  @return The register value.
**/
UINT32
EFIAPI
PciCf8Read32 (
  IN UINT32  Cf8Address
  )
{
  IoWrite32 (R_PCI_CF8_ADDRESS, Cf8Address);
  return IoRead32 (R_PCI_CFC_DATA);
}

/**
  Write a 32-bit register through the legacy mechanism.

  @return Value.
**/
UINT32
EFIAPI
PciCf8Write32 (
  IN UINT32  Cf8Address,
  IN UINT32  Value
  )
{
  IoWrite32 (R_PCI_CF8_ADDRESS, Cf8Address);
  return IoWrite32 (R_PCI_CFC_DATA, Value);
}
