/** @file
  WHEA error-injection support switch of "Setup": error injection is
  allowed only while SGX is off and NVDIMM error injection is asked for.
**/
#include <Library/SetupLib/VinqAttributeOverlay.h>
#include <Library/SetupLib/AttributeAccess.h>
#include <Library/SetupLib/SetupVariables.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

namespace {

constexpr CONST CHAR8 *WHEA_FUNCTION = "ApplyWheaErrInjSupportEn";

/** "Setup" byte 146: 1 = WHEA error injection supported. **/
constexpr UINTN SETUP_WHEA_ERR_INJ_SUPPORT = 146;

/** "NvdimmErrInj" bits that ask for NVDIMM error injection. **/
constexpr UINT8 B_NVDIMM_ERR_INJ_REQUEST = BIT0 | BIT1;

/** The attributes read, in order: SGX first, NVDIMM error injection only while SGX is off. **/
constexpr CONST CHAR16 *WHEA_ATTRIBUTES[] = { u"IntelSgx", u"NvdimmErrInj" };
constexpr UINTN WHEA_SGX_ATTRIBUTE    = 0;
constexpr UINTN WHEA_NVDIMM_ATTRIBUTE = 1;

/** Error injection is allowed only while SGX is off. **/
constexpr CONST CHAR16 *WHEA_SGX_OFF = u"Off";

} // namespace

CONST CHAR16 *
WheaOverlayAttributeName (
  IN OUT UINTN  *Index
  )
{
  if (*Index < ARRAY_SIZE (WHEA_ATTRIBUTES)) {
    return WHEA_ATTRIBUTES[*Index];
  }

  *Index -= ARRAY_SIZE (WHEA_ATTRIBUTES);
  return NULL;
}

/**
  Decide "Setup" byte 146: cleared first, set to 1 only when "IntelSgx" is
  exactly "Off" and "NvdimmErrInj" has bit 0 or bit 1 set.
**/
VOID
EFIAPI
ApplyWheaErrInjSupportEn (
  IN     CONST EFI_GUID  *VariableGuid,
  IN OUT UINT8           *Data,
  IN     UINTN           DataSize
  )
{
  CHAR16  *Sgx = NULL;
  UINT8   NvdimmErrInj = 0;
  UINT16  Size = sizeof (NvdimmErrInj);

  if (!SameVariable (VariableGuid, &gSetupVariableGuid)) {
    return;
  }

  SetupDataWrite (Data, DataSize, SETUP_WHEA_ERR_INJ_SUPPORT, 1, 0);

  if (EFI_ERROR (GetAttributeString (WHEA_ATTRIBUTES[WHEA_SGX_ATTRIBUTE], &Sgx)) || (Sgx == NULL)) {
    DEBUG ((DEBUG_ERROR, "\n %a: SGX_ATTR_NAME attribute not found.\n", WHEA_FUNCTION));
    return;
  }

  if (StrCmp (Sgx, WHEA_SGX_OFF) != 0) {
    return;
  }

  if (EFI_ERROR (GetAttributeData (WHEA_ATTRIBUTES[WHEA_NVDIMM_ATTRIBUTE], &NvdimmErrInj, &Size))) {
    DEBUG ((DEBUG_ERROR, "\n %a: NVDIMM_ERR_INJ attribute not found.\n", WHEA_FUNCTION));
    return;
  }

  SetupDataWrite (Data, DataSize, SETUP_WHEA_ERR_INJ_SUPPORT, 1, ((NvdimmErrInj & B_NVDIMM_ERR_INJ_REQUEST) != 0) ? 1 : 0);
}

/** "IntelSgx" = "Off", under which NVDIMM error injection is looked at. **/
CONST CHAR16 *
WheaOverlayAttributeValue (
  IN OUT UINTN         *Index,
  OUT    CONST CHAR16  **Name
  )
{
  return ValueAlone (WHEA_ATTRIBUTES[WHEA_SGX_ATTRIBUTE], WHEA_SGX_OFF, Index, Name);
}
