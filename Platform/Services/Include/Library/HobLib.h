/** @file
  HOB list access: walk, find GUID HOBs, build GUID HOBs.
**/
#ifndef PLATFORM_SERVICES_HOB_LIB_H_
#define PLATFORM_SERVICES_HOB_LIB_H_

#include <PiPei.h>

/** Longest GUID HOB data a single HOB can carry. **/
constexpr UINTN HOB_GUID_DATA_MAX = 0xFFE0;

VOID *EFIAPI GetHobList (VOID);
VOID *EFIAPI GetNextGuidHob (IN CONST EFI_GUID *Guid, IN CONST VOID *HobStart);
VOID *EFIAPI GetFirstGuidHob (IN CONST EFI_GUID *Guid);
/**
  Data bytes of a GUID HOB: its length less the 24-byte GUID HOB header, 0
  when the length is shorter than that header. A HOB another module built is
  only as large as that module chose; check this before reading or writing
  its data.
**/
UINTN EFIAPI GetGuidHobDataSize (IN CONST VOID *GuidHob);
/**
  First GUID HOB named Guid whose data holds at least MinimumDataSize bytes,
  from HobStart on; shorter HOBs of that name are passed over. NULL when
  there is none.
**/
VOID *EFIAPI GetNextGuidHobOfSize (IN CONST EFI_GUID *Guid, IN CONST VOID *HobStart, IN UINTN MinimumDataSize);
/** New GUID HOB with DataLength bytes; returns its data, or NULL when it cannot be built. **/
VOID *EFIAPI BuildGuidHob (IN CONST EFI_GUID *Guid, IN UINTN DataLength);
VOID *EFIAPI BuildGuidDataHob (IN CONST EFI_GUID *Guid, IN VOID *Data, IN UINTN DataLength);

#endif // PLATFORM_SERVICES_HOB_LIB_H_
