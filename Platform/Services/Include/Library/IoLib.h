/** @file
  I/O port and memory-mapped register access with the width and alignment
  checks of the hardware, plus read-modify-write helpers.
**/
#ifndef PLATFORM_SERVICES_IO_LIB_H_
#define PLATFORM_SERVICES_IO_LIB_H_

#include <Base.h>

UINT8  EFIAPI IoRead8 (IN UINTN Port);
UINT8  EFIAPI IoWrite8 (IN UINTN Port, IN UINT8 Value);
UINT16 EFIAPI IoRead16 (IN UINTN Port);
UINT16 EFIAPI IoWrite16 (IN UINTN Port, IN UINT16 Value);
/** Port must be 4-byte aligned (asserted). **/
UINT32 EFIAPI IoRead32 (IN UINTN Port);
UINT32 EFIAPI IoWrite32 (IN UINTN Port, IN UINT32 Value);
/** Write (IoRead8 (Port) & AndData) | OrData. **/
UINT8  EFIAPI IoAndThenOr8 (IN UINTN Port, IN UINT8 AndData, IN UINT8 OrData);

UINT8  EFIAPI MmioRead8 (IN UINTN Address);
UINT8  EFIAPI MmioWrite8 (IN UINTN Address, IN UINT8 Value);
/** Address must be 2-byte aligned (asserted). **/
UINT16 EFIAPI MmioRead16 (IN UINTN Address);
UINT16 EFIAPI MmioWrite16 (IN UINTN Address, IN UINT16 Value);
/** Address must be 4-byte aligned (asserted). **/
UINT32 EFIAPI MmioRead32 (IN UINTN Address);
UINT32 EFIAPI MmioWrite32 (IN UINTN Address, IN UINT32 Value);
UINT32 EFIAPI MmioOr32 (IN UINTN Address, IN UINT32 OrData);
UINT32 EFIAPI MmioAndThenOr32 (IN UINTN Address, IN UINT32 AndData, IN UINT32 OrData);
/** Read-modify-write: (old & ~Mask) | (Value & Mask). **/
UINT32 EFIAPI MmioMaskedWrite32 (IN UINTN Address, IN UINT32 Value, IN UINT32 Mask);

#endif // PLATFORM_SERVICES_IO_LIB_H_
