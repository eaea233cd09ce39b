/** @file
  Platform id PPI of the board module: its member at the tenth pointer-size
  position fills in the 16-bit platform id. The other members are not used
  by this module.
**/
#ifndef PLATFORM_SERVICES_PPI_PLATFORM_ID_H_
#define PLATFORM_SERVICES_PPI_PLATFORM_ID_H_

#include <PiPei.h>

inline constexpr EFI_GUID gPlatformIdPpiGuid =
  { 0x1ea7fb30, 0x3641, 0x42bd, { 0xaa, 0xd6, 0x15, 0xdc, 0x60, 0x9f, 0xf8, 0x57 } };

/** Platform id when no platform id PPI gives one. **/
constexpr UINT16 PLATFORM_ID_NONE = 0xFFFF;

typedef EFI_STATUS (EFIAPI *PLATFORM_ID_GET)(OUT UINT16 *PlatformId);

typedef struct {
  VOID               *Members[9];
  PLATFORM_ID_GET    GetPlatformId;
} PLATFORM_ID_PPI;

#endif
