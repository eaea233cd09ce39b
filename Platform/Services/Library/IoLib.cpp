/** @file
  I/O port and memory-mapped register access with the width and alignment
  checks of the hardware, plus read-modify-write helpers.

  A misaligned access is a broken promise of the caller: it is asserted and
  then carried out as asked, as the processor would do it.
**/
#include <Library/IoLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformHardwareLib.h>

namespace {

constexpr CONST CHAR8 *IO_LIB_FILE = "MdePkg/Library/BaseIoLibIntrinsic/IoLib";

constexpr UINT8 WIDTH_8  = 1;
constexpr UINT8 WIDTH_16 = 2;
constexpr UINT8 WIDTH_32 = 4;

} // namespace

/** @return The byte read from Port. **/
UINT8
EFIAPI
IoRead8 (
  IN UINTN  Port
  )
{
  return (UINT8)PlatformIoRead ((UINT16)Port, WIDTH_8);
}

/** Write a byte to Port. @return Value. **/
UINT8
EFIAPI
IoWrite8 (
  IN UINTN  Port,
  IN UINT8  Value
  )
{
  PlatformIoWrite ((UINT16)Port, WIDTH_8, Value);
  return Value;
}

/** @return The 16-bit value read from Port (2-byte aligned, asserted). **/
UINT16
EFIAPI
IoRead16 (
  IN UINTN  Port
  )
{
  ASSERT_AT (IO_LIB_FILE, 137, (Port & 1) == 0);
  return (UINT16)PlatformIoRead ((UINT16)Port, WIDTH_16);
}

/** Write a 16-bit value to Port (2-byte aligned, asserted). @return Value. **/
UINT16
EFIAPI
IoWrite16 (
  IN UINTN   Port,
  IN UINT16  Value
  )
{
  ASSERT_AT (IO_LIB_FILE, 163, (Port & 1) == 0);
  PlatformIoWrite ((UINT16)Port, WIDTH_16, Value);
  return Value;
}

/** @return The 32-bit value read from Port (4-byte aligned, asserted). **/
UINT32
EFIAPI
IoRead32 (
  IN UINTN  Port
  )
{
  ASSERT_AT (IO_LIB_FILE, 189, (Port & 3) == 0);
  return PlatformIoRead ((UINT16)Port, WIDTH_32);
}

/** Write a 32-bit value to Port (4-byte aligned, asserted). @return Value. **/
UINT32
EFIAPI
IoWrite32 (
  IN UINTN   Port,
  IN UINT32  Value
  )
{
  ASSERT_AT (IO_LIB_FILE, 215, (Port & 3) == 0);
  PlatformIoWrite ((UINT16)Port, WIDTH_32, Value);
  return Value;
}

/**
  Read-modify-write of an I/O byte: (IoRead8 (Port) & AndData) | OrData.

  @return The value written.
**/
UINT8
EFIAPI
IoAndThenOr8 (
  IN UINTN  Port,
  IN UINT8  AndData,
  IN UINT8  OrData
  )
{
  return IoWrite8 (Port, (UINT8)((IoRead8 (Port) & AndData) | OrData));
}

/** @return The byte at Address. **/
UINT8
EFIAPI
MmioRead8 (
  IN UINTN  Address
  )
{
  return (UINT8)PlatformMmioRead (Address, WIDTH_8);
}

/** Store a byte at Address. @return Value. **/
UINT8
EFIAPI
MmioWrite8 (
  IN UINTN  Address,
  IN UINT8  Value
  )
{
  PlatformMmioWrite (Address, WIDTH_8, Value);
  return Value;
}

/** @return The 16-bit value at Address (2-byte aligned, asserted). **/
UINT16
EFIAPI
MmioRead16 (
  IN UINTN  Address
  )
{
  ASSERT_AT (IO_LIB_FILE, 392, (Address & 1) == 0);
  return (UINT16)PlatformMmioRead (Address, WIDTH_16);
}

/** Store a 16-bit value at Address (2-byte aligned, asserted). @return Value. **/
UINT16
EFIAPI
MmioWrite16 (
  IN UINTN   Address,
  IN UINT16  Value
  )
{
  ASSERT_AT (IO_LIB_FILE, 420, (Address & 1) == 0);
  PlatformMmioWrite (Address, WIDTH_16, Value);
  return Value;
}

/** @return The 32-bit value at Address (4-byte aligned, asserted). **/
UINT32
EFIAPI
MmioRead32 (
  IN UINTN  Address
  )
{
  ASSERT_AT (IO_LIB_FILE, 448, (Address & 3) == 0);
  return (UINT32)PlatformMmioRead (Address, WIDTH_32);
}

/** Store a 32-bit value at Address (4-byte aligned, asserted). @return Value. **/
UINT32
EFIAPI
MmioWrite32 (
  IN UINTN   Address,
  IN UINT32  Value
  )
{
  ASSERT_AT (IO_LIB_FILE, 476, (Address & 3) == 0);
  PlatformMmioWrite (Address, WIDTH_32, Value);
  return Value;
}

/** Read-modify-write: MmioRead32 (Address) | OrData. @return The value written. **/
UINT32
EFIAPI
MmioOr32 (
  IN UINTN   Address,
  IN UINT32  OrData
  )
{
  return MmioWrite32 (Address, MmioRead32 (Address) | OrData);
}

/**
  Read-modify-write: (MmioRead32 (Address) & AndData) | OrData.

  @return The value written.
**/
UINT32
EFIAPI
MmioAndThenOr32 (
  IN UINTN   Address,
  IN UINT32  AndData,
  IN UINT32  OrData
  )
{
  return MmioWrite32 (Address, (MmioRead32 (Address) & AndData) | OrData);
}

/**
  Read-modify-write: the bits of Mask take Value, the others keep theirs.

  @return The value written.
**/
UINT32
EFIAPI
MmioMaskedWrite32 (
  IN UINTN   Address,
  IN UINT32  Value,
  IN UINT32  Mask
  )
{
  return MmioAndThenOr32 (Address, ~Mask, Value & Mask);
}
