/** @file
  Board identification from the board FRU: serial-number type text, then the
  board id from the product name, else from the part number.
**/
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/FruReader/FruReader.h>
#include <Library/PerformanceLib.h>

namespace {

//
// Board tables: a one-byte board id followed by a pointer to the name,
// packed (5-byte rows on the 32-bit target).
//
#pragma pack(push, 1)
struct BOARD_NAME_ROW {
  UINT8          BoardId;
  CONST CHAR8    *Name;
};
#pragma pack(pop)

static_assert (sizeof (VOID *) != 4 || sizeof (BOARD_NAME_ROW) == 5, "board rows are 5 bytes on IA32");

/** Product names of the reference and validation boards, whole-string match. **/
constexpr BOARD_NAME_ROW mProductNameTable[] = {
  { 0x11, "SNR SVP"              },
  { 0x12, "SNR SVP SODIMM"       },
  { 0x1F, "SNR SVP SODIMM FAB B" },
  { 0x14, "FROST CREEK"          },
  { 0x15, "VICTORIA CANYON"      },
  { 0x0F, "BRIGHTONCITY"         },
  { 0x0E, "MOROCITY"             },
};

/** Board part numbers; the "-XXX" suffix stands for any revision. **/
constexpr BOARD_NAME_ROW mPartNumberTable[] = {
  { 0x0F, "K79546-XXX" },
  { 0x0F, "K79534-XXX" },
  { 0x0F, "K79922-XXX" },
  { 0x0F, "K81809-XXX" },
  { 0x0E, "K91082-XXX" },
  { 0x0E, "K88661-XXX" },
  { 0x0E, "K88953-XXX" },
  { 0x0E, "M13473-XXX" },
};

/** Characters of a part number compared: the base number without revision. **/
constexpr UINTN PART_NUMBER_COMPARE_LENGTH = 6;
/** The serial text field holds 64 bytes; a longer FRU buffer is copied into 63. **/
constexpr UINTN SERIAL_FIELD_LIMIT      = 64;
constexpr UINTN SERIAL_FIELD_FALLBACK   = 63;
constexpr CONST CHAR8 *SERIAL_UNKNOWN   = "Unknown";
constexpr UINTN SERIAL_UNKNOWN_SIZE     = 8;

} // namespace

/**
  Identify the board from the FRU and fill the record's serial text (0x10),
  platform flavour (0x64) and board id (0x68).

  @param[in,out] Record  The record being built.

  @retval EFI_SUCCESS  Always; FRU failures end in the default board id.
**/
EFI_STATUS
EFIAPI
IdentifyBoardFromFru (
  IN OUT PLATFORM_INFO_RECORD  *Record
  )
{
  EFI_STATUS  Status;
  CHAR8       *Text;
  UINT8       Length;
  UINTN       DestinationSize;
  UINTN       Index;

  Text   = NULL;
  Length = 0;
  PERF_INMODULE_BEGIN ("GetBoardSerialNumber");
  Status = GetBoardSerialNumber (&Text, &Length);
  PERF_INMODULE_END ("GetBoardSerialNumber");
  if (!EFI_ERROR (Status) && (Text != NULL)) {
    DestinationSize = (Length <= SERIAL_FIELD_LIMIT) ? Length : SERIAL_FIELD_FALLBACK;
    //
    // A text that does not fit is refused by the bounded copy and the field
    // stays empty.
    //
    (VOID)AsciiStrCpyS (Record->SerialNumberType, DestinationSize, Text);
  } else {
    (VOID)AsciiStrCpyS (Record->SerialNumberType, SERIAL_UNKNOWN_SIZE, SERIAL_UNKNOWN);
  }
  DEBUG ((DEBUG_INFO, "Platform SerialNumber Type = %a\n", Record->SerialNumberType));

  Text   = NULL;
  Length = 0;
  PERF_INMODULE_BEGIN ("GetBoardProductName");
  Status = GetBoardProductName (&Text, &Length);
  PERF_INMODULE_END ("GetBoardProductName");
  if (!EFI_ERROR (Status) && (Text != NULL)) {
    for (Index = 0; Index < ARRAY_SIZE (mProductNameTable); Index++) {
      if (AsciiStrnCmp (Text, mProductNameTable[Index].Name, Length) == 0) {
        Record->BoardId = mProductNameTable[Index].BoardId;
        DEBUG ((DEBUG_INFO, "Board product name: %a\n", Text));
        Record->PlatformFlavor = 0;
        return EFI_SUCCESS;
      }
    }
  }

  Text   = NULL;
  Length = 0;
  PERF_INMODULE_BEGIN ("GetBoardPartNumber");
  Status = GetBoardPartNumber (&Text, &Length);
  PERF_INMODULE_END ("GetBoardPartNumber");
  if (EFI_ERROR (Status) || (Text == NULL)) {
    Record->BoardId = BOARD_ID_DEFAULT;
    DEBUG ((DEBUG_ERROR, "FRU device not reachable. Setting default board id : 0x%x\n", BOARD_ID_DEFAULT));
  } else {
    for (Index = 0; Index < ARRAY_SIZE (mPartNumberTable); Index++) {
      if (AsciiStrnCmp (Text, mPartNumberTable[Index].Name, PART_NUMBER_COMPARE_LENGTH) == 0) {
        break;
      }
    }
    if (Index < ARRAY_SIZE (mPartNumberTable)) {
      Record->BoardId = mPartNumberTable[Index].BoardId;
      DEBUG ((DEBUG_INFO, "Board id fetched using part number: 0x%x\n", Record->BoardId));
      DEBUG ((DEBUG_INFO, "Board part number: %a\n", Text));
    } else {
      Record->BoardId = BOARD_ID_DEFAULT;
      DEBUG ((DEBUG_ERROR, "Matching part number not found. Setting default board id : 0x%x\n", BOARD_ID_DEFAULT));
    }
  }

  Record->PlatformFlavor = 0;
  return EFI_SUCCESS;
}
