/** @file
  Board FRU EEPROM reader (SMBus slave 0xFE): common header, board info area
  and its text fields.
**/
#ifndef LIBRARY_FRU_READER_H_
#define LIBRARY_FRU_READER_H_

#include <Base.h>

constexpr UINT8 FRU_SMBUS_ADDRESS  = 0xFE;
constexpr UINT8 FRU_FIELD_BUFFER_SIZE = 128;

EFI_STATUS EFIAPI GetFruData (IN UINT8 Offset, IN UINTN Count, OUT UINT8 *Buffer);

/** Each returns a 128-byte pool copy of the field (NUL-terminated) and the length 128. **/
EFI_STATUS EFIAPI GetBoardProductName (OUT CHAR8 **Text, OUT UINT8 *Length);
EFI_STATUS EFIAPI GetBoardSerialNumber (OUT CHAR8 **Text, OUT UINT8 *Length);
EFI_STATUS EFIAPI GetBoardPartNumber (OUT CHAR8 **Text, OUT UINT8 *Length);

#endif
