/** @file
  Platform namespace map PPI: static setup-variable overrides that another
  module of the platform supplies per platform id. Only the second member
  is used.
**/
#ifndef PLATFORM_SERVICES_PPI_PLATFORM_NAMESPACE_MAP_H_
#define PLATFORM_SERVICES_PPI_PLATFORM_NAMESPACE_MAP_H_

#include <PiPei.h>

inline constexpr EFI_GUID gPlatformNamespaceMapPpiGuid =
  { 0x36e34795, 0xed1a, 0x47da, { 0xba, 0xbe, 0xe7, 0x0f, 0xef, 0xaa, 0xb1, 0x88 } };

/** One override: Count bytes (at most 4) of Bytes written at Offset of the variable data. **/
typedef struct {
  UINT32    Offset;
  UINT32    Count;
  UINT8     Bytes[4];
} PLATFORM_NAMESPACE_MAP_ROW;

static_assert (sizeof (PLATFORM_NAMESPACE_MAP_ROW) == 12, "map rows are 12 bytes apart");

/** The overrides of one setup variable. **/
typedef struct {
  CONST EFI_GUID                      *VariableGuid;
  CONST PLATFORM_NAMESPACE_MAP_ROW    *Rows;
  UINT32                              RowCount;
} PLATFORM_NAMESPACE_MAP_ENTRY;

typedef struct PLATFORM_NAMESPACE_MAP_PPI PLATFORM_NAMESPACE_MAP_PPI;

/**
  Get the static overrides of a platform.

  @param[in]  This        The PPI.
  @param[in]  PlatformId  Platform id (0xFFFF: none known).
  @param[out] Map         The map entries.
  @param[out] Count       Number of map entries.
**/
typedef EFI_STATUS (EFIAPI *PLATFORM_NAMESPACE_MAP_GET)(
  IN PLATFORM_NAMESPACE_MAP_PPI *This, IN UINT16 PlatformId,
  OUT CONST PLATFORM_NAMESPACE_MAP_ENTRY **Map, OUT UINT32 *Count);

struct PLATFORM_NAMESPACE_MAP_PPI {
  VOID                          *Revision;
  PLATFORM_NAMESPACE_MAP_GET    GetMap;
};

#endif
