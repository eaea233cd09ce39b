/** @file
  The performance GUID HOB of a firmware image built with the step markers
  recorded (PLATFORMINFO_IMAGE_PERFORMANCE): every begin and end marker in
  order, with the time-stamp counter when it came.

  Data layout (little endian, 4-byte aligned):
    0   UINT32  Signature        "PFHB"
    4   UINT32  Records          markers recorded
    8   UINT32  Dropped          markers that found no room (records or names full)
    12  UINT32  Names            step names in the name table
    16  CHAR8   Name[PERFORMANCE_HOB_NAMES][PERFORMANCE_HOB_NAME_SIZE]   NUL-terminated, cut to fit
    ..  PERFORMANCE_HOB_RECORD Record[PERFORMANCE_HOB_RECORDS]
  A later reader walks the records: a begin opens a step of that name, an
  end closes the most recent open step of that name.
**/
#ifndef PLATFORM_SERVICES_GUID_PERFORMANCE_HOB_H_
#define PLATFORM_SERVICES_GUID_PERFORMANCE_HOB_H_

#include <Base.h>

/** {5C2D3F8E-0B9A-4E71-8C46-1F2A7D9E3B50} **/
inline constexpr EFI_GUID gPlatformInfoPerformanceHobGuid =
  { 0x5c2d3f8e, 0x0b9a, 0x4e71, { 0x8c, 0x46, 0x1f, 0x2a, 0x7d, 0x9e, 0x3b, 0x50 } };

constexpr UINT32 PERFORMANCE_HOB_SIGNATURE = 0x42484650;    // "PFHB"
constexpr UINTN  PERFORMANCE_HOB_NAMES     = 48;
constexpr UINTN  PERFORMANCE_HOB_NAME_SIZE = 32;
constexpr UINTN  PERFORMANCE_HOB_RECORDS   = 1024;

constexpr UINT16 PERFORMANCE_HOB_BEGIN     = 1;
constexpr UINT16 PERFORMANCE_HOB_END       = 2;

typedef struct {
  UINT32    TimeStampLow;
  UINT32    TimeStampHigh;
  UINT16    Name;              // index in the name table
  UINT16    Kind;              // PERFORMANCE_HOB_BEGIN or PERFORMANCE_HOB_END
} PERFORMANCE_HOB_RECORD;

typedef struct {
  UINT32                    Signature;
  UINT32                    Records;
  UINT32                    Dropped;
  UINT32                    Names;
  CHAR8                     Name[PERFORMANCE_HOB_NAMES][PERFORMANCE_HOB_NAME_SIZE];
  PERFORMANCE_HOB_RECORD    Record[PERFORMANCE_HOB_RECORDS];
} PERFORMANCE_HOB;

static_assert (sizeof (PERFORMANCE_HOB_RECORD) == 12, "12-byte records");
static_assert (sizeof (PERFORMANCE_HOB) == 16 + 48 * 32 + 1024 * 12, "fixed layout");

/**
  Append one marker to the performance HOB, which the first marker builds.

  @param[in] Begin      TRUE for a begin, FALSE for an end.
  @param[in] Token      Step name (NULL: "(unnamed)").
  @param[in] TimeStamp  Time-stamp counter value.

  @retval RETURN_SUCCESS           Recorded.
  @retval RETURN_OUT_OF_RESOURCES  No HOB could be built, or it is full (counted as dropped).
**/
RETURN_STATUS EFIAPI PerformanceHobRecord (IN BOOLEAN Begin, IN CONST CHAR8 *Token, IN UINT64 TimeStamp);

#endif // PLATFORM_SERVICES_GUID_PERFORMANCE_HOB_H_
