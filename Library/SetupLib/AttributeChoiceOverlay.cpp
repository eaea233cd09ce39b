/** @file
  The attribute-choice overlay: field values chosen by the current values
  of named attributes, and for "SocketIioConfig" the kernel DMA protection
  switch and PCD token 29.
**/
#include <Library/SetupLib/VinqAttributeOverlay.h>
#include <Library/SetupLib/AttributeAccess.h>
#include <Library/SetupLib/SetupVariables.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>

namespace {

/** Source file and line named in the attribute read assertion. **/
constexpr CONST CHAR8 *VINQ_ATTRIBUTE_OVERLAY_FILE = "Library/SetupLib/VinqAttributeOverlay";
constexpr UINTN LINE_ATTRIBUTE_READ = 1603;

//
// "SocketIioConfig": DMA protection of the kernel. Byte 1 enables it, byte
// 3054 follows bit 0 of PCD token 29; the PCD gets bit 1 (control opt-in)
// while the protection is on.
//
constexpr UINTN  IIO_DMA_CONTROL_GUARANTEE = 1;
constexpr UINTN  IIO_DMA_CONTROL_OPT_IN    = 3054;
constexpr UINTN  PCD_DMA_PROTECTION_TOKEN  = 29;
constexpr UINT8  B_PCD_DMA_PROTECTION_EN   = BIT0;
constexpr UINT8  B_PCD_DMA_CONTROL_OPT_IN  = BIT1;

/** An attribute and the value it must hold. **/
typedef struct {
  CONST CHAR16    *Name;
  CONST CHAR16    *Value;
} ATTRIBUTE_TEST;

/** Kernel DMA protection: every one of these, tested in order up to the first miss. **/
constexpr ATTRIBUTE_TEST  mDmaProtectionTests[] = {
  { u"ProcVirtualization",   u"Enabled" },
  { u"BootMode",             u"Uefi"    },
  { u"KernelDmaProtection",  u"Enabled" },
};

/**
  Kernel DMA protection of "SocketIioConfig" and PCD token 29: on only while
  virtualization is enabled, the boot mode is UEFI and the protection is
  asked for (tested in that order, up to the first miss).
**/
VOID
ApplyDmaProtection (
  IN OUT UINT8  *Data,
  IN     UINTN  DataSize
  )
{
  UINT8  PcdValue = LibPcdGet8 (PCD_DMA_PROTECTION_TOKEN);

  SetupDataWrite (Data, DataSize, IIO_DMA_CONTROL_OPT_IN, 1, 0);
  SetupDataWrite (Data, DataSize, IIO_DMA_CONTROL_GUARANTEE, 1, 0);
  BOOLEAN  Protect = TRUE;
  for (CONST ATTRIBUTE_TEST &Test : mDmaProtectionTests) {
    if (!AttributeValueIs (Test.Name, Test.Value, NULL)) {
      Protect = FALSE;
      break;
    }
  }

  if (Protect) {
    SetupDataWrite (Data, DataSize, IIO_DMA_CONTROL_GUARANTEE, 1, 1);
    (VOID)LibPcdSet8S (PCD_DMA_PROTECTION_TOKEN, (UINT8)(PcdValue | B_PCD_DMA_CONTROL_OPT_IN));
    if ((PcdValue & B_PCD_DMA_PROTECTION_EN) != 0) {
      SetupDataWrite (Data, DataSize, IIO_DMA_CONTROL_OPT_IN, 1, 1);
    }
  } else {
    (VOID)LibPcdSet8S (PCD_DMA_PROTECTION_TOKEN, 0);
  }
}

} // namespace

/**
  Write the attribute-choice rows of the variable whose value text matches
  the attribute's current value; a row without a name compares the value
  read for the row before. Then, for "SocketIioConfig", the kernel DMA
  protection.

  @retval EFI_SUCCESS    All rows looked at.
  @retval EFI_NOT_FOUND  The store lacks a row's attribute; later rows skipped.
  @return                Another read error, asserted; later rows skipped.
**/
EFI_STATUS
EFIAPI
ApplyAttributeChoiceOverlay (
  IN     CONST EFI_GUID  *VariableGuid,
  IN OUT UINT8           *Data,
  IN     UINTN           DataSize
  )
{
  CONST ATTRIBUTE_CHOICE_ENTRY  *Entry = FindOverlayEntry (AttributeChoiceTable, VariableGuid);
  CHAR16                        *Current = NULL;
  EFI_STATUS                    Status;

  if (Entry == NULL) {
    return EFI_SUCCESS;
  }

  for (UINT32 Index = 0; Index < Entry->RowCount; Index++) {
    CONST ATTRIBUTE_CHOICE_ROW  &Row = Entry->Rows[Index];

    if (Row.Name != NULL) {
      Status = GetAttributeString (Row.Name, &Current);
      if (Status == EFI_NOT_FOUND) {
        return Status;
      }

      if (EFI_ERROR (Status)) {
        ASSERT_EFI_ERROR_AT (VINQ_ATTRIBUTE_OVERLAY_FILE, LINE_ATTRIBUTE_READ, Status);
        return Status;
      }
    }

    if ((Current != NULL) && (StrCmp (Current, Row.Value) == 0)) {
      SetupDataWrite (Data, DataSize, Row.Offset, Row.Count, Row.Data);
    }
  }

  if (SameVariable (VariableGuid, &gEfiSocketIioVariableGuid)) {
    ApplyDmaProtection (Data, DataSize);
  }

  return EFI_SUCCESS;
}

/**
  The named rows of every variable's attribute choices, in table order,
  then the kernel DMA protection tests.
**/
CONST CHAR16 *
AttributeChoiceOverlayAttributeName (
  IN OUT UINTN  *Index
  )
{
  for (CONST ATTRIBUTE_CHOICE_ENTRY &Entry : AttributeChoiceTable) {
    for (UINT32 Row = 0; Row < Entry.RowCount; Row++) {
      if (Entry.Rows[Row].Name == NULL) {
        continue;
      }
      if (*Index == 0) {
        return Entry.Rows[Row].Name;
      }
      (*Index)--;
    }
  }

  return NameInList (mDmaProtectionTests, Index);
}

/**
  The value texts of every variable's attribute-choice rows with the
  attribute each is compared with (a row without a name compares the name
  of the row before), in table order, then the kernel DMA protection tests.
**/
CONST CHAR16 *
AttributeChoiceOverlayAttributeValue (
  IN OUT UINTN         *Index,
  OUT    CONST CHAR16  **Name
  )
{
  for (CONST ATTRIBUTE_CHOICE_ENTRY &Entry : AttributeChoiceTable) {
    CONST CHAR16  *Current = NULL;
    for (UINT32 Row = 0; Row < Entry.RowCount; Row++) {
      if (Entry.Rows[Row].Name != NULL) {
        Current = Entry.Rows[Row].Name;
      }
      if ((Current == NULL) || (Entry.Rows[Row].Value == NULL)) {
        continue;
      }
      if (*Index == 0) {
        *Name = Current;
        return Entry.Rows[Row].Value;
      }
      (*Index)--;
    }
  }

  return ValueInList (mDmaProtectionTests, Index, Name);
}
