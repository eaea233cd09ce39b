/** @file
  PLATFORM_INFO_RECORD: what the module learns about the board and the PCH,
  published as a GUID HOB (and announced by a PPI) for the modules that run
  later. Later modules read it by offset: offsets, widths and the 272-byte
  size are a fixed record format.
**/
#ifndef PLATFORM_PEI_PLATFORM_INFO_H_
#define PLATFORM_PEI_PLATFORM_INFO_H_

#include <PiPei.h>

#include <stddef.h>

inline constexpr EFI_GUID gPlatformInfoRecordGuid =
  { 0x1e2acc41, 0xe26a, 0x483d, { 0xaf, 0xc7, 0xa0, 0x56, 0xc3, 0x4e, 0x08, 0x7b } };

constexpr UINTN PLATFORM_INFO_RECORD_SIZE = 0x110;
constexpr UINTN PLATFORM_SERIAL_TEXT_SIZE = 64;

#pragma pack(push, 1)
typedef struct {
  UINT8     Reserved00[0x10];
  CHAR8     SerialNumberType[PLATFORM_SERIAL_TEXT_SIZE];   // 0x10
  UINT8     Reserved50[0x0C];
  UINT32    CpuSignature;          // 0x5C  CPUID(1).EAX >> 4
  UINT8     CpuStepping;           // 0x60  CPUID(1).EAX & 0x0F
  UINT8     Reserved61[3];
  UINT32    PlatformFlavor;        // 0x64
  UINT8     BoardId;               // 0x68
  UINT8     Reserved69[3];
  UINT16    Reserved6C;            // 0x6C  0
  UINT16    PchDeviceId;           // 0x6E
  UINT8     PchRevisionId;         // 0x70
  UINT8     PchSeries;             // 0x71  1
  UINT8     Byte72;                // 0x72  1
  UINT8     Reserved73[0xDC - 0x73];
  UINT8     ByteDC;                // 0xDC  0
  UINT8     SetupByte;             // 0xDD  SocketCommonRcConfig byte 8
  UINT8     ReservedDE[0xE9 - 0xDE];
  UINT8     ByteE9;                // 0xE9  0
  UINT8     ByteEA;                // 0xEA  0xFF
  UINT16    WordEB;                // 0xEB  0
  UINT8     PchRevisionIdCopy;     // 0xED
  UINT8     ReservedEE;
  UINT8     CmosLowNibble;         // 0xEF  CMOS[19h] low nibble (never written here)
  UINT8     CmosHighNibble;        // 0xF0  CMOS[19h] high nibble (never written here)
  UINT8     ReservedF1[0x100 - 0xF1];
  UINT32    Dword100;              // 0x100 0
  UINT32    Dword104;              // 0x104 0
  UINT8     Reserved108[PLATFORM_INFO_RECORD_SIZE - 0x108];
} PLATFORM_INFO_RECORD;
#pragma pack(pop)

static_assert (sizeof (PLATFORM_INFO_RECORD) == PLATFORM_INFO_RECORD_SIZE, "record is 272 bytes");
static_assert (offsetof (PLATFORM_INFO_RECORD, SerialNumberType) == 0x10, "serial text at 0x10");
static_assert (offsetof (PLATFORM_INFO_RECORD, CpuSignature) == 0x5C, "signature at 0x5C");
static_assert (offsetof (PLATFORM_INFO_RECORD, CpuStepping) == 0x60, "stepping at 0x60");
static_assert (offsetof (PLATFORM_INFO_RECORD, PlatformFlavor) == 0x64, "flavour at 0x64");
static_assert (offsetof (PLATFORM_INFO_RECORD, BoardId) == 0x68, "board id at 0x68");
static_assert (offsetof (PLATFORM_INFO_RECORD, Reserved6C) == 0x6C, "word at 0x6C");
static_assert (offsetof (PLATFORM_INFO_RECORD, PchDeviceId) == 0x6E, "PCH device id at 0x6E");
static_assert (offsetof (PLATFORM_INFO_RECORD, PchRevisionId) == 0x70, "PCH revision at 0x70");
static_assert (offsetof (PLATFORM_INFO_RECORD, PchSeries) == 0x71, "PCH series at 0x71");
static_assert (offsetof (PLATFORM_INFO_RECORD, Byte72) == 0x72, "byte at 0x72");
static_assert (offsetof (PLATFORM_INFO_RECORD, ByteDC) == 0xDC, "byte at 0xDC");
static_assert (offsetof (PLATFORM_INFO_RECORD, SetupByte) == 0xDD, "setup byte at 0xDD");
static_assert (offsetof (PLATFORM_INFO_RECORD, ByteE9) == 0xE9, "byte at 0xE9");
static_assert (offsetof (PLATFORM_INFO_RECORD, ByteEA) == 0xEA, "byte at 0xEA");
static_assert (offsetof (PLATFORM_INFO_RECORD, WordEB) == 0xEB, "word at 0xEB");
static_assert (offsetof (PLATFORM_INFO_RECORD, PchRevisionIdCopy) == 0xED, "PCH revision copy at 0xED");
static_assert (offsetof (PLATFORM_INFO_RECORD, CmosLowNibble) == 0xEF, "nibble at 0xEF");
static_assert (offsetof (PLATFORM_INFO_RECORD, CmosHighNibble) == 0xF0, "nibble at 0xF0");
static_assert (offsetof (PLATFORM_INFO_RECORD, Dword100) == 0x100, "word at 0x100");
static_assert (offsetof (PLATFORM_INFO_RECORD, Dword104) == 0x104, "word at 0x104");

/** Default board: FRU unreachable or no table match. **/
constexpr UINT8 BOARD_ID_DEFAULT = 0x0E;
/** No board identity (Platform Data region unreadable or out of range). **/
constexpr UINT8 BOARD_ID_UNKNOWN = 0xFF;

EFI_STATUS EFIAPI PlatformInfoInit (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices);

/** Module entry: the constructor list, then PlatformInfoInit. **/
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint (IN EFI_PEI_FILE_HANDLE FileHandle,
                                                IN CONST EFI_PEI_SERVICES **PeiServices);

/** Board identification from the FRU: writes 0x10, 0x64 and 0x68. Always EFI_SUCCESS. **/
EFI_STATUS EFIAPI IdentifyBoardFromFru (IN OUT PLATFORM_INFO_RECORD *Record);

/** Platform Data region of the SPI flash into a 272-byte image of the record layout. **/
EFI_STATUS EFIAPI ReadPlatformDataRegion (IN CONST EFI_PEI_SERVICES **PeiServices, OUT PLATFORM_INFO_RECORD *Image);

#endif
