/** @file
  PCH SMBus host controller: byte-data reads.

  Where the controller is comes from the build-time platform settings
  (PlatformSettings.h): PcdSmbusPciDevice and PcdSmbusPciFunction, bus 0,
  device 31, function 4 by default (the server board's PCH). Its I/O base
  is read from register 20h of that function; the library does not assign
  or enable it (the earlier platform code does).
**/
#ifndef LIBRARY_BASE_SMBUS_LIB_H_
#define LIBRARY_BASE_SMBUS_LIB_H_

#include <Base.h>

/** SMBus address word: slave address bits 7:1, command bits 15:8, length bits 21:16, PEC bit 22. **/
constexpr UINTN
SMBUS_LIB_ADDRESS (
  IN UINTN    SlaveAddress,
  IN UINTN    Command,
  IN UINTN    Length,
  IN BOOLEAN  Pec
  )
{
  return (SlaveAddress << 1) | (Command << 8) | (Length << 16) | ((UINTN)(Pec ? 1 : 0) << 22);
}

/** Constructor step: record the controller's I/O base from register 20h of its function (D31:F4 by default). **/
RETURN_STATUS EFIAPI SmbusLibConstructor (VOID);

/** The controller's I/O base (0 when none can be found). **/
UINT16 EFIAPI InternalGetSmbusIoBase (VOID);

/**
  Read one data byte (byte-data protocol). Status: EFI_SUCCESS, EFI_INVALID_PARAMETER
  (length field or stray bits in the address word), EFI_TIMEOUT (controller held by
  another owner or busy, or no completion within the 35 ms clock-low time-out, after
  which the transaction is killed and the controller released), EFI_DEVICE_ERROR
  (NAK, bus error, killed, or no I/O base: then no port is touched) or EFI_CRC_ERROR.
**/
UINT8 EFIAPI SmBusReadDataByte (IN UINTN SmBusAddress, OUT RETURN_STATUS *Status OPTIONAL);

#endif
