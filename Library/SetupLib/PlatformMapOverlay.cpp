/** @file
  Static setup overrides that the platform's namespace map module supplies
  per platform id, written into the variable being overlaid.
**/
#include <Library/SetupLib/VinqAttributeOverlay.h>
#include <Library/SetupLib/SetupVariablesInternal.h>

#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/PlatformId.h>
#include <Ppi/PlatformNamespaceMap.h>

namespace {

/** Bytes a map row carries. **/
constexpr UINT32 MAP_ROW_BYTES_MAX = sizeof (PLATFORM_NAMESPACE_MAP_ROW::Bytes);

} // namespace

/**
  Ask the namespace map PPI for the overrides of this platform, whose id
  comes from the platform id PPI (0xFFFF without it).

  @retval EFI_INVALID_PARAMETER  Map or Count is NULL.
  @return                        The map call's status, or the namespace map
                                 PPI lookup's.
**/
EFI_STATUS
EFIAPI
GetPlatformNamespaceMapOverrides (
  OUT CONST PLATFORM_NAMESPACE_MAP_ENTRY  **Map,
  OUT UINT32                              *Count
  )
{
  UINT16      PlatformId = PLATFORM_ID_NONE;
  VOID        *Ppi       = NULL;
  EFI_STATUS  Status;

  if ((Map == NULL) || (Count == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  *Map   = NULL;
  *Count = 0;

  if (!EFI_ERROR (PeiServicesLocatePpi (&gPlatformIdPpiGuid, 0, NULL, &Ppi)) && (Ppi != NULL)) {
    (VOID)static_cast<PLATFORM_ID_PPI *>(Ppi)->GetPlatformId (&PlatformId);
  }

  Ppi    = NULL;
  Status = PeiServicesLocatePpi (&gPlatformNamespaceMapPpiGuid, 0, NULL, &Ppi);
  if (!EFI_ERROR (Status)) {
    PLATFORM_NAMESPACE_MAP_PPI  *MapPpi = static_cast<PLATFORM_NAMESPACE_MAP_PPI *>(Ppi);

    Status = (MapPpi != NULL) ? MapPpi->GetMap (MapPpi, PlatformId, Map, Count) : EFI_NOT_FOUND;
  }

  DEBUG ((DEBUG_VERBOSE, "Get Platform Namespace Map static overrides for 0x%X, %r.\n", PlatformId, Status));
  return Status;
}

/**
  Write the variable's rows of the namespace map, in order. A row that
  carries more than its 4 bytes, or would end past DataSize, is not
  written.

  @retval EFI_SUCCESS  Done; also when there is no map (EFI_NOT_FOUND).
  @return              Another error of the map call, reported.
**/
EFI_STATUS
EFIAPI
GetPlatformMap (
  IN     CONST EFI_GUID  *VariableGuid,
  IN OUT UINT8           *Data,
  IN     UINTN           DataSize
  )
{
  CONST PLATFORM_NAMESPACE_MAP_ENTRY  *Map = NULL;
  CONST PLATFORM_NAMESPACE_MAP_ENTRY  *Entry;
  UINT32                              Count = 0;
  EFI_STATUS                          Status;

  Status = GetPlatformNamespaceMapOverrides (&Map, &Count);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }

  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "GetPlatformMap() Call Back returned %r, instead of Success or Not Found.\n", Status));
    return Status;
  }

  if (Map == NULL) {
    return EFI_SUCCESS;
  }

  for (Entry = Map; Entry < Map + Count; Entry++) {
    if (SameVariable (Entry->VariableGuid, VariableGuid)) {
      break;
    }
  }

  if ((Entry == Map + Count) || (Entry->Rows == NULL)) {
    return EFI_SUCCESS;
  }

  for (UINT32 Index = 0; Index < Entry->RowCount; Index++) {
    CONST PLATFORM_NAMESPACE_MAP_ROW  &Row = Entry->Rows[Index];

    if (Row.Count <= MAP_ROW_BYTES_MAX) {
      SetupDataCopy (Data, DataSize, Row.Offset, Row.Bytes, Row.Count);
    }
  }

  return EFI_SUCCESS;
}
