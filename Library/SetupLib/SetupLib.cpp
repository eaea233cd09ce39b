/** @file
  Setup field read. The setup defaults loader and the attribute overlays are
  not part of this image yet: every read reports that the variable has no
  setup data, so callers take their documented defaults.
**/
#include <Library/SetupLib/SetupLib.h>

/**
  Read Count bytes at Offset of a setup variable.

  @retval EFI_NOT_FOUND  No setup data is available for the variable.
**/
EFI_STATUS
EFIAPI
ReadSetupField (
  IN CONST EFI_GUID  *VariableGuid,
  IN UINTN           Offset,
  IN UINTN           Count,
  OUT VOID           *Destination
  )
{
  return EFI_NOT_FOUND;
}
