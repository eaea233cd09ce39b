/** @file
  The fixed-value overlay: the values the board always forces into a setup
  variable, one of them following the "CorrEccSmi" attribute.
**/
#include <Library/SetupLib/VinqAttributeOverlay.h>
#include <Library/SetupLib/AttributeAccess.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>

#include <Library/BaseLib.h>

namespace {

//
// Fixed-value row whose value follows "CorrEccSmi" (in "Setup"), and the
// attribute that has to agree with it.
//
constexpr UINT32 CORRECTED_ECC_SMI_OFFSET = 154;
constexpr UINT8  CORRECTED_ECC_SMI_OFF    = 0;
constexpr CONST CHAR16 *CORRECTED_ECC_SMI_ATTRIBUTE = u"CorrEccSmi";

/** The two "CorrEccSmi" settings the row follows. **/
typedef struct {
  CONST CHAR16    *Name;
  CONST CHAR16    *Value;
} CORRECTED_ECC_SMI_SETTING;

constexpr CORRECTED_ECC_SMI_SETTING mCorrEccSmiSettings[] = {
  { CORRECTED_ECC_SMI_ATTRIBUTE, u"Enabled"  },
  { CORRECTED_ECC_SMI_ATTRIBUTE, u"Disabled" },
};
constexpr UINTN CORRECTED_ECC_SMI_ENABLED  = 0;
constexpr UINTN CORRECTED_ECC_SMI_DISABLED = 1;

} // namespace

/**
  Write the fixed values of the variable in table order. The row at offset
  154 follows "CorrEccSmi": "Disabled" writes 0 there, and either setting
  asks for "CorErrLogging" to match (a request PEI cannot carry out).

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS
EFIAPI
ApplyFixedValueOverlay (
  IN     CONST EFI_GUID  *VariableGuid,
  IN OUT UINT8           *Data,
  IN     UINTN           DataSize
  )
{
  CONST FIXED_VALUE_ENTRY  *Entry = FindOverlayEntry (FixedValueTable, VariableGuid);
  CHAR16                   *CorrEccSmi;
  UINT32                   Value;

  if (Entry == NULL) {
    return EFI_SUCCESS;
  }

  for (UINT32 Index = 0; Index < Entry->RowCount; Index++) {
    CONST FIXED_VALUE_ROW  &Row = Entry->Rows[Index];

    Value = Row.Value;
    if (Row.Offset == CORRECTED_ECC_SMI_OFFSET) {
      CorrEccSmi = NULL;
      if (!EFI_ERROR (GetAttributeString (CORRECTED_ECC_SMI_ATTRIBUTE, &CorrEccSmi)) && (CorrEccSmi != NULL)) {
        if (StrCmp (CorrEccSmi, mCorrEccSmiSettings[CORRECTED_ECC_SMI_ENABLED].Value) == 0) {
          (VOID)SetAttributeString (u"CorErrLogging", u"Enabled");
        } else if (StrCmp (CorrEccSmi, mCorrEccSmiSettings[CORRECTED_ECC_SMI_DISABLED].Value) == 0) {
          Value = CORRECTED_ECC_SMI_OFF;
          (VOID)SetAttributeString (u"CorErrLogging", u"Disabled");
        }
      }
    }

    SetupDataWrite (Data, DataSize, Row.Offset, Row.Count, Value);
  }

  return EFI_SUCCESS;
}

CONST CHAR16 *
FixedValueOverlayAttributeName (
  IN OUT UINTN  *Index
  )
{
  return NameAlone (CORRECTED_ECC_SMI_ATTRIBUTE, Index);
}

/** The "CorrEccSmi" settings the row at offset 154 follows. **/
CONST CHAR16 *
FixedValueOverlayAttributeValue (
  IN OUT UINTN         *Index,
  OUT    CONST CHAR16  **Name
  )
{
  return ValueInList (mCorrEccSmiSettings, Index, Name);
}
