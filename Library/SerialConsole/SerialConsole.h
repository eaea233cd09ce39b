/** @file
  Serial console on COM1 (0x3F8) and COM2 (0x2F8) of the board Super I/O.
**/
#ifndef LIBRARY_SERIAL_CONSOLE_H_
#define LIBRARY_SERIAL_CONSOLE_H_

#include <Base.h>

/** Open the LPC decode, set up the Super I/O and both UARTs. Always success. **/
RETURN_STATUS EFIAPI SerialPortInitialize (VOID);

/** Send Buffer to both UARTs; returns NumberOfBytes (0 for a NULL buffer or a refusal). **/
UINTN EFIAPI SerialPortWrite (IN CONST UINT8 *Buffer, IN UINTN NumberOfBytes);

#endif
