/** @file
  Board FRU EEPROM reader: bytes over SMBus with retries, the common header,
  the board info area and its text fields.

  The EEPROM is read byte by byte with SMBus byte-data reads; the offset is
  the command byte, so offsets wrap at 256. Every field request reads the
  header and the whole board info area again: nothing is cached.

  Area contents come from the device and are not trusted: a field whose
  type/length byte or data runs past the end of the area yields only the
  bytes inside the area, and nothing is read outside the area buffer.
**/
#include "FruReader.h"

#include <Library/BaseLib.h>
#include <Library/BaseSmbusLib/BaseSmbusLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/PerformanceLib.h>
#include <Library/TimerLib.h>

namespace {

constexpr UINTN FRU_READ_ATTEMPTS        = 100;
constexpr UINTN FRU_RETRY_DELAY_US       = 1000;
constexpr UINT8 FRU_OFFSET_MASK          = 0xFF;   // EEPROM offsets are 8-bit

//
// Common header and board info area layout.
//
constexpr UINTN FRU_COMMON_HEADER_SIZE   = 8;
constexpr UINTN FRU_HEADER_BOARD_OFFSET  = 3;      // board info area offset, 8-byte units
constexpr UINTN FRU_AREA_UNIT            = 8;
constexpr UINTN FRU_AREA_LENGTH_OFFSET   = 1;      // area length, 8-byte units
constexpr UINTN FRU_BOARD_FIRST_FIELD    = 6;      // after version, length, language, 3-byte date
constexpr UINT8 FRU_FIELD_LENGTH_MASK    = 0x3F;
constexpr UINTN FRU_FIELD_TEXT_MAX       = FRU_FIELD_LENGTH_MASK + 1;   // 63 characters and a NUL

//
// Board info area fields in order, counted from 1.
//
constexpr UINTN FRU_BOARD_PRODUCT_NAME   = 2;
constexpr UINTN FRU_BOARD_SERIAL_NUMBER  = 3;
constexpr UINTN FRU_BOARD_PART_NUMBER    = 4;

/**
  Read a whole area into a pool buffer.

  @param[in]  AreaOffset  Area offset in 8-byte units (0: no area).
  @param[out] AreaSize    Bytes in the returned buffer.

  @return The pool buffer, or NULL when there is no area or it cannot be read.
**/
UINT8 *
FruReadArea (
  IN  UINT8  AreaOffset,
  OUT UINTN  *AreaSize
  )
{
  if (AreaOffset == 0) {
    return NULL;
  }
  UINTN Start  = (UINTN)AreaOffset * FRU_AREA_UNIT;
  UINT8 Length = 0;
  if (EFI_ERROR (GetFruData ((UINT8)((Start + FRU_AREA_LENGTH_OFFSET) & FRU_OFFSET_MASK), 1, &Length)) ||
      Length == 0) {
    return NULL;
  }
  UINTN Size   = (UINTN)Length * FRU_AREA_UNIT;
  auto  *Area  = static_cast<UINT8 *>(AllocateZeroPool (Size));
  if (Area == NULL) {
    return NULL;
  }
  if (EFI_ERROR (GetFruData ((UINT8)(Start & FRU_OFFSET_MASK), Size, Area))) {
    return NULL;
  }
  *AreaSize = Size;
  return Area;
}

/**
  Take one type/length field at the cursor and move the cursor past it.

  Only the length bits count; the data bytes are taken as ASCII text. A
  field that runs past the end of the area yields the bytes inside the area;
  a cursor at or past the end yields an empty text.

  @param[in,out] Cursor       Offset of the type/length byte in the area.
  @param[in]     Area         The area.
  @param[in]     AreaSize     Bytes in the area.
  @param[out]    Destination  FRU_FIELD_TEXT_MAX bytes for the text and its NUL.
**/
VOID
FruExtractField (
  IN OUT UINTN        *Cursor,
  IN     CONST UINT8  *Area,
  IN     UINTN        AreaSize,
  OUT    CHAR8        *Destination
  )
{
  Destination[0] = '\0';
  if (*Cursor >= AreaSize) {
    *Cursor = AreaSize;
    return;
  }
  UINTN Length    = Area[*Cursor] & FRU_FIELD_LENGTH_MASK;
  UINTN Available = AreaSize - *Cursor - 1;
  UINTN Copied    = Length < Available ? Length : Available;
  if (Copied > 0) {
    CopyMem (Destination, &Area[*Cursor + 1], Copied);
  }
  Destination[Copied] = '\0';
  *Cursor            += Copied + 1;
}

/**
  Read one text field of the board info area.

  @param[in]  FieldNumber  1-based field number in the board info area.
  @param[out] Text         Receives a 128-byte pool copy of the text; left
                           untouched when the FRU has no board info area.
  @param[out] Length       Receives 128 with the text.

  @retval EFI_SUCCESS           The text, or no board info area.
  @retval EFI_NOT_READY         The common header checksum is wrong.
  @retval EFI_BUFFER_TOO_SMALL  No pool for the copy.
  @return                       The SMBus status when the header cannot be read.
**/
EFI_STATUS
FruReadBoardField (
  IN  UINTN  FieldNumber,
  OUT CHAR8  **Text,
  OUT UINT8  *Length
  )
{
  UINT8 Header[FRU_COMMON_HEADER_SIZE];
  ZeroMem (Header, sizeof (Header));
  EFI_STATUS Status = GetFruData (0, sizeof (Header), Header);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < sizeof (Header); Index++) {
    Sum = (UINT8)(Sum + Header[Index]);
  }
  if (Sum != 0) {
    DEBUG ((DEBUG_ERROR, "FRU header invalid.\n"));
    return EFI_NOT_READY;
  }

  UINTN AreaSize = 0;
  UINT8 *Area    = FruReadArea (Header[FRU_HEADER_BOARD_OFFSET], &AreaSize);
  if (Area == NULL) {
    return EFI_SUCCESS;
  }

  CHAR8 Field[FRU_FIELD_TEXT_MAX];
  UINTN Cursor = FRU_BOARD_FIRST_FIELD;
  for (UINTN Number = 1; Number <= FieldNumber; Number++) {
    FruExtractField (&Cursor, Area, AreaSize, Field);
  }

  auto *Copy = static_cast<CHAR8 *>(AllocateZeroPool (FRU_FIELD_BUFFER_SIZE));
  if (Copy == NULL) {
    return EFI_BUFFER_TOO_SMALL;
  }
  *Length = FRU_FIELD_BUFFER_SIZE;
  AsciiStrCpyS (Copy, FRU_FIELD_BUFFER_SIZE, Field);
  *Text = Copy;
  return EFI_SUCCESS;
}

} // namespace

/**
  Read bytes of the FRU EEPROM, retrying the whole read when a byte fails.

  @param[in]  Offset  EEPROM offset of the first byte.
  @param[in]  Count   Bytes to read.
  @param[out] Buffer  Destination of Count bytes.

  @retval EFI_SUCCESS            All bytes read.
  @retval EFI_INVALID_PARAMETER  Buffer is NULL.
  @return                        The SMBus status of the last failed attempt.
**/
EFI_STATUS
EFIAPI
GetFruData (
  IN  UINT8  Offset,
  IN  UINTN  Count,
  OUT UINT8  *Buffer
  )
{
  PERF_SCOPE ("GetFruData");
  EFI_STATUS Status  = EFI_SUCCESS;
  UINTN      Attempt = 0;
  for (; Attempt < FRU_READ_ATTEMPTS; Attempt++) {
    PERF_INMODULE_BEGIN ("FruReadAttempt");
    if (Buffer == NULL) {
      Status = EFI_INVALID_PARAMETER;
    } else {
      Status = EFI_SUCCESS;
      for (UINTN Index = 0; Index < Count; Index++) {
        UINT8 Command = (UINT8)((Offset + Index) & FRU_OFFSET_MASK);
        UINT8 Value   = SmBusReadDataByte (SMBUS_LIB_ADDRESS (FixedPcdGet8 (PcdFruSmbusAddress) >> 1, Command, 0, FALSE),
                                           &Status);
        if (EFI_ERROR (Status)) {
          DEBUG ((DEBUG_ERROR, "GetFruData failed at Byte %d\n", (UINT32)Index));
          break;
        }
        Buffer[Index] = Value;
      }
    }
    if (!EFI_ERROR (Status)) {
      PERF_INMODULE_END ("FruReadAttempt");
      break;
    }
    MicroSecondDelay (FRU_RETRY_DELAY_US);
    PERF_INMODULE_END ("FruReadAttempt");
  }
  if (Attempt > 0) {
    DEBUG ((DEBUG_INFO, "GetFru Counter end value : %d\n", (UINT32)Attempt));
  }
  return Status;
}

/**
  The board product name (board info area field 2).

  @param[out] Text    Receives a 128-byte pool copy of the text, NUL-terminated.
  @param[out] Length  Receives 128.

  @retval EFI_SUCCESS  The text, or (Text untouched) no board info area.
  @return              An error of the header read or check, or of the pool.
**/
EFI_STATUS
EFIAPI
GetBoardProductName (
  OUT CHAR8  **Text,
  OUT UINT8  *Length
  )
{
  return FruReadBoardField (FRU_BOARD_PRODUCT_NAME, Text, Length);
}

/**
  The board serial number (board info area field 3). See GetBoardProductName.
**/
EFI_STATUS
EFIAPI
GetBoardSerialNumber (
  OUT CHAR8  **Text,
  OUT UINT8  *Length
  )
{
  return FruReadBoardField (FRU_BOARD_SERIAL_NUMBER, Text, Length);
}

/**
  The board part number (board info area field 4). See GetBoardProductName.
**/
EFI_STATUS
EFIAPI
GetBoardPartNumber (
  OUT CHAR8  **Text,
  OUT UINT8  *Length
  )
{
  return FruReadBoardField (FRU_BOARD_PART_NUMBER, Text, Length);
}
