/** @file
  The six numeric SGX options of "SocketProcessorCoreConfig": copied from
  the attribute store, or zeroed while an SGX factory reset is asked for.
**/
#include <Library/SetupLib/VinqAttributeOverlay.h>
#include <Library/SetupLib/AttributeAccess.h>
#include <Library/SetupLib/SetupVariables.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>

namespace {

constexpr CONST CHAR8 *SGX_FUNCTION = "ApplySgxNumericSettings";

/** "On" and its NUL: a longer value ("Once") is not a factory reset. **/
constexpr UINTN FACTORY_RESET_COMPARE_LENGTH = 3;

constexpr UINT16 SGX_OPTION_SIZE = 8;

constexpr CONST CHAR16 *SGX_FACTORY_RESET_ATTRIBUTE = u"SgxFactoryReset";
constexpr CONST CHAR16 *SGX_FACTORY_RESET_ON        = u"On";

typedef struct {
  CONST CHAR16    *Name;
  UINT32          Offset;
} SGX_NUMERIC_OPTION;

constexpr SGX_NUMERIC_OPTION mSgxNumericOptions[] = {
  //  Attribute             Offset
  { u"SgxLePubKeyHash0",    109 },
  { u"SgxLePubKeyHash1",    117 },
  { u"SgxLePubKeyHash2",    125 },
  { u"SgxLePubKeyHash3",    133 },
  { u"SgxEpoch0",            92 },
  { u"SgxEpoch1",           100 },
};

/** TRUE when "SgxFactoryReset" reads exactly "On". **/
BOOLEAN
SgxFactoryResetRequested (
  VOID
  )
{
  CONST CHAR16  *Name  = SGX_FACTORY_RESET_ATTRIBUTE;
  CHAR16        *Value = NULL;
  EFI_STATUS    Status;

  Status = GetAttributeString (Name, &Value);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: (%r) at getting [%s] attribute..\n", SGX_FUNCTION, Status, Name));
    return FALSE;
  }

  if ((Value == NULL) || (StrnCmp (Value, SGX_FACTORY_RESET_ON, FACTORY_RESET_COMPARE_LENGTH) != 0)) {
    return FALSE;
  }

  DEBUG ((DEBUG_ERROR, "%s is on.\n", Name));
  return TRUE;
}

} // namespace

CONST CHAR16 *
SgxOverlayAttributeName (
  IN OUT UINTN  *Index
  )
{
  if (*Index == 0) {
    return SGX_FACTORY_RESET_ATTRIBUTE;
  }
  if (*Index <= ARRAY_SIZE (mSgxNumericOptions)) {
    return mSgxNumericOptions[*Index - 1].Name;
  }

  *Index -= 1 + ARRAY_SIZE (mSgxNumericOptions);
  return NULL;
}

/**
  Overlay the numeric SGX options of "SocketProcessorCoreConfig", in table
  order. Each option is read into its own 8-byte pool buffer; a value that
  does not fit fails and leaves its field as it was, as does a field that
  would end past DataSize. Without pool the remaining options are left.
**/
VOID
EFIAPI
ApplySgxNumericSettings (
  IN     CONST EFI_GUID  *VariableGuid,
  IN OUT UINT8           *Data,
  IN     UINTN           DataSize
  )
{
  BOOLEAN     FactoryReset;
  UINT8       *Buffer;
  UINT16      Size;
  EFI_STATUS  Status;

  if (!SameVariable (VariableGuid, &gSocketProcessorCoreConfigGuid) || (Data == NULL)) {
    return;
  }

  FactoryReset = SgxFactoryResetRequested ();
  for (CONST SGX_NUMERIC_OPTION &Option : mSgxNumericOptions) {
    Size   = SGX_OPTION_SIZE;
    Buffer = static_cast<UINT8 *>(AllocatePool (Size));
    if (Buffer == NULL) {
      break;
    }

    if (FactoryReset) {
      ZeroMem (Buffer, Size);
      DEBUG ((DEBUG_INFO, "%a: Factory Reset.. Overlay default(0) to numeric option: [%s]\n", SGX_FUNCTION, Option.Name));
      Status = EFI_SUCCESS;
    } else {
      Status = GetAttributeData (Option.Name, Buffer, &Size);
    }

    if (!EFI_ERROR (Status) && SetupDataCopy (Data, DataSize, Option.Offset, Buffer, Size)) {
      DEBUG ((DEBUG_INFO, "%a: Succeeded! Overlay:[%s]\n", SGX_FUNCTION, Option.Name));
    } else {
      DEBUG ((DEBUG_ERROR, "%a: Failed!    Overlay:[%s]\n", SGX_FUNCTION, Option.Name));
    }
  }
}

/** "SgxFactoryReset" = "On": the factory reset that zeroes the numbers. **/
CONST CHAR16 *
SgxOverlayAttributeValue (
  IN OUT UINTN         *Index,
  OUT    CONST CHAR16  **Name
  )
{
  return ValueAlone (SGX_FACTORY_RESET_ATTRIBUTE, SGX_FACTORY_RESET_ON, Index, Name);
}
