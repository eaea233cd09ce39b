/** @file
  Board FRU EEPROM reader: common header, board info area and its text
  fields, read byte by byte over the SMBus.

  The EEPROM's 8-bit SMBus address is the build-time platform setting
  PcdFruSmbusAddress (PlatformSettings.h), FEh (7-bit 7Fh) by default.
**/
#ifndef LIBRARY_FRU_READER_H_
#define LIBRARY_FRU_READER_H_

#include <Base.h>
#include <PlatformSettings.h>

constexpr UINT8 FRU_FIELD_BUFFER_SIZE = 128;

EFI_STATUS EFIAPI GetFruData (IN UINT8 Offset, IN UINTN Count, OUT UINT8 *Buffer);

/** Each returns a 128-byte pool copy of the field (NUL-terminated) and the length 128. **/
EFI_STATUS EFIAPI GetBoardProductName (OUT CHAR8 **Text, OUT UINT8 *Length);
EFI_STATUS EFIAPI GetBoardSerialNumber (OUT CHAR8 **Text, OUT UINT8 *Length);
EFI_STATUS EFIAPI GetBoardPartNumber (OUT CHAR8 **Text, OUT UINT8 *Length);

#endif
