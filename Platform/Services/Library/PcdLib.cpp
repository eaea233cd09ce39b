/** @file
  PCD access through the PCD PPIs of the PEI phase. The PPI is located at
  every use, since the PCD module may be installed after this module
  started. A failed lookup is reported as an assertion; a get then returns
  0 and a set returns the lookup's status.
**/
#include <Library/PcdLib.h>

#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/Pcd.h>

namespace {

constexpr CONST CHAR8 *PCD_LIB_FILE = "MdePkg/Library/PeiPcdLib/PeiPcdLib";
constexpr UINTN LINE_LOCATE_PCD_PPI    = 49;
constexpr UINTN LINE_LOCATE_PI_PCD_PPI = 71;

/** The located PPI, or NULL after reporting the failed lookup. **/
VOID *
LocatePcdPpi (
  IN  CONST EFI_GUID  *Guid,
  IN  UINTN           Line,
  OUT EFI_STATUS      *Status
  )
{
  VOID  *Ppi = NULL;

  *Status = PeiServicesLocatePpi (Guid, 0, NULL, &Ppi);
  ASSERT_EFI_ERROR_AT (PCD_LIB_FILE, Line, *Status);
  if (EFI_ERROR (*Status)) {
    return NULL;
  }

  if (Ppi == NULL) {
    *Status = EFI_NOT_FOUND;
  }

  return Ppi;
}

} // namespace

/**
  8-bit value of a token of the default token space.

  @return The value, or 0 without the PCD PPI.
**/
UINT8
EFIAPI
LibPcdGet8 (
  IN UINTN  TokenNumber
  )
{
  EFI_STATUS  Status;
  PCD_PPI     *Ppi = static_cast<PCD_PPI *>(LocatePcdPpi (&gPcdPpiGuid, LINE_LOCATE_PCD_PPI, &Status));

  return (Ppi == NULL) ? 0 : Ppi->Get8 (TokenNumber);
}

/**
  Set an 8-bit token of the default token space.

  @return The PPI's status, or the lookup's error.
**/
EFI_STATUS
EFIAPI
LibPcdSet8S (
  IN UINTN  TokenNumber,
  IN UINT8  Value
  )
{
  EFI_STATUS  Status;
  PCD_PPI     *Ppi = static_cast<PCD_PPI *>(LocatePcdPpi (&gPcdPpiGuid, LINE_LOCATE_PCD_PPI, &Status));

  return (Ppi == NULL) ? Status : Ppi->Set8 (TokenNumber, Value);
}

/**
  16-bit value of a token of a token space.

  @return The value, or 0 without the PI PCD PPI.
**/
UINT16
EFIAPI
LibPcdGetEx16 (
  IN CONST EFI_GUID  *Guid,
  IN UINTN           TokenNumber
  )
{
  EFI_STATUS       Status;
  EFI_PEI_PCD_PPI  *Ppi = static_cast<EFI_PEI_PCD_PPI *>(LocatePcdPpi (&gEfiPeiPcdPpiGuid, LINE_LOCATE_PI_PCD_PPI,
                                                                       &Status));

  return (Ppi == NULL) ? 0 : Ppi->Get16 (Guid, TokenNumber);
}
