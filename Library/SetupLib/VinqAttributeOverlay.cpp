/** @file
  The overlay dispatcher, the fixed-value and attribute-choice overlays and
  the overlays that read their attributes without a known field to set.

  The dispatcher runs the overlays in a fixed order on one variable's data;
  each overlay checks the GUID and leaves other variables alone.
**/
#include <Library/SetupLib/VinqAttributeOverlay.h>
#include <Library/SetupLib/AttributeAccess.h>
#include <Library/SetupLib/SetupLib.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>

namespace {

constexpr UINTN LINE_ATTRIBUTE_READ = 1603;

constexpr UINT32 MAX_FIELD_BYTES = sizeof (UINT64);

//
// Fixed-value row whose value follows "CorrEccSmi" (in "Setup"), and the
// attribute that has to agree with it.
//
constexpr UINT32 CORRECTED_ECC_SMI_OFFSET = 154;
constexpr UINT8  CORRECTED_ECC_SMI_OFF    = 0;
constexpr CONST CHAR16 *CORRECTED_ECC_SMI_ATTRIBUTE = u"CorrEccSmi";

/** The flex-ratio overlay runs only while this direct attribute reads "Enabled". **/
constexpr CONST CHAR16 *FLEX_RATIO_CONTROL_ATTRIBUTE = u"FlexRatioOverrideControl";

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

/** First entry of Table for the variable, or NULL. **/
template <typename ENTRY, UINTN COUNT>
CONST ENTRY *
FindOverlayEntry (
  IN CONST ENTRY     (&Table)[COUNT],
  IN CONST EFI_GUID  *VariableGuid
  )
{
  for (CONST ENTRY &Entry : Table) {
    if (SameVariable (Entry.VariableGuid, VariableGuid)) {
      return &Entry;
    }
  }

  return NULL;
}

/** How an attribute that an overlay without field mapping reads is held. **/
typedef enum {
  UnmappedText,      // UTF-16 text value
  UnmappedNumber     // raw number of at most 8 bytes
} UNMAPPED_KIND;

typedef struct {
  CONST CHAR16     *Name;
  UNMAPPED_KIND    Kind;
} UNMAPPED_ATTRIBUTE;

constexpr UNMAPPED_ATTRIBUTE  mEnergyPerformanceAttributes[] = {
  { u"ProcPwrPerf",            UnmappedText },
  { u"EnergyPerformanceBias",  UnmappedText },
};

constexpr UNMAPPED_ATTRIBUTE  mFlexRatioAttributes[] = {
  { u"ProcFlexRatioOverride",  UnmappedText   },
  { u"ProcFlexRatioSetting",   UnmappedNumber },
};

constexpr UNMAPPED_ATTRIBUTE  mFactoryMemTestAttributes[] = {
  { u"VinqFactoryMemTestCount",   UnmappedNumber },
  { u"VinqFactoryMemTestEnable",  UnmappedText   },
};

constexpr UNMAPPED_ATTRIBUTE  mMemHealthCheckAttributes[] = {
  { u"VinqMemHealthCheckCount",     UnmappedNumber },
  { u"VinqMemHealthCheckOption00",  UnmappedText   },
};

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
  The work of an overlay whose field mapping is not known here: when the
  variable is the one it serves, read its attributes in order (so a trace of
  the attribute store shows them) and write no field.
**/
template <UINTN COUNT>
VOID
ReadUnmappedAttributes (
  IN CONST EFI_GUID            *VariableGuid,
  IN CONST EFI_GUID            *Served,
  IN CONST UNMAPPED_ATTRIBUTE  (&Attributes)[COUNT]
  )
{
  CHAR16  *Text;
  UINT8   Number[MAX_FIELD_BYTES];
  UINT16  Size;

  if (!SameVariable (VariableGuid, Served)) {
    return;
  }

  for (CONST UNMAPPED_ATTRIBUTE &Attribute : Attributes) {
    if (Attribute.Kind == UnmappedText) {
      Text = NULL;
      (VOID)GetAttributeString (Attribute.Name, &Text);
    } else {
      Size = sizeof (Number);
      (VOID)GetAttributeData (Attribute.Name, Number, &Size);
    }
  }
}

/**
  Energy-performance overlays (two of them, one after the other) of
  "SocketPowerManagementConfig": they follow "ProcPwrPerf" and
  "EnergyPerformanceBias" ("MaxPower", "BalancedPerformance",
  "BalancedEfficiency", "LowPower", "MaxPerf", "SysDbpm", "OsDbpm"). The
  fields these values set are not known: both attributes are read and no
  field is written.
**/
VOID
ApplyEnergyPerformanceOverlay (
  IN CONST EFI_GUID  *VariableGuid
  )
{
  ReadUnmappedAttributes (VariableGuid, &gSocketPowerManagementConfigGuid, mEnergyPerformanceAttributes);
}

/**
  Flex-ratio overlay of "SocketProcessorCoreConfig". The fields are not
  known: the attributes are read and no field is written.
**/
VOID
ApplyFlexRatioOverlay (
  IN CONST EFI_GUID  *VariableGuid
  )
{
  ReadUnmappedAttributes (VariableGuid, &gSocketProcessorCoreConfigGuid, mFlexRatioAttributes);
}

/**
  PCIe link retrain of "SocketIioConfig". Which ports it retrains, and the
  processor sample check it depends on, are not known here, and no attribute
  is named for it: it reads nothing and writes no field.
**/
VOID
ApplyPCIeLinkReTrainSettings (
  IN CONST EFI_GUID  *VariableGuid
  )
{
  //
  // Nothing to read or write for any variable, "SocketIioConfig" included.
  //
}

/**
  Factory memory test of "SocketMemoryConfig". The fields are not known:
  the attributes are read and no field is written.
**/
VOID
ApplyFactoryMemTestSettings (
  IN CONST EFI_GUID  *VariableGuid
  )
{
  ReadUnmappedAttributes (VariableGuid, &gSocketMemoryConfigGuid, mFactoryMemTestAttributes);
}

/**
  Memory health check of "SocketMemoryConfig". The fields are not known:
  the attributes are read and no field is written.
**/
VOID
ApplyMHCMemTestSettings (
  IN CONST EFI_GUID  *VariableGuid
  )
{
  ReadUnmappedAttributes (VariableGuid, &gSocketMemoryConfigGuid, mMemHealthCheckAttributes);
}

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

/**
  The name at *Index of a list, or NULL with *Index reduced by the list's
  length when the index lies past it.
**/
template <typename ROW, UINTN COUNT>
CONST CHAR16 *
NameInList (
  IN     CONST ROW  (&List)[COUNT],
  IN OUT UINTN      *Index
  )
{
  if (*Index < COUNT) {
    return List[*Index].Name;
  }

  *Index -= COUNT;
  return NULL;
}

/** The same for one name. **/
CONST CHAR16 *
NameAlone (
  IN     CONST CHAR16  *Name,
  IN OUT UINTN         *Index
  )
{
  if (*Index == 0) {
    return Name;
  }

  *Index -= 1;
  return NULL;
}

} // namespace

BOOLEAN
SameVariable (
  IN CONST EFI_GUID  *Guid1,
  IN CONST EFI_GUID  *Guid2
  )
{
  return (Guid1 != NULL) && (Guid2 != NULL) && CompareGuid (Guid1, Guid2);
}

BOOLEAN
SetupDataWrite (
  IN OUT UINT8   *Data,
  IN     UINTN   DataSize,
  IN     UINTN   Offset,
  IN     UINTN   Count,
  IN     UINT64  Value
  )
{
  UINT8  Bytes[MAX_FIELD_BYTES];
  UINTN  Index;

  if (Count > MAX_FIELD_BYTES) {
    return FALSE;
  }

  for (Index = 0; Index < MAX_FIELD_BYTES; Index++) {
    Bytes[Index] = (UINT8)(Value >> (8 * Index));
  }

  return SetupDataCopy (Data, DataSize, Offset, Bytes, Count);
}

BOOLEAN
SetupDataCopy (
  IN OUT UINT8       *Data,
  IN     UINTN       DataSize,
  IN     UINTN       Offset,
  IN     CONST VOID  *Bytes,
  IN     UINTN       Count
  )
{
  if ((Data == NULL) || (Count > DataSize) || (Offset > DataSize - Count)) {
    return FALSE;
  }

  CopyMem (Data + Offset, Bytes, Count);
  return TRUE;
}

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
        if (StrCmp (CorrEccSmi, u"Enabled") == 0) {
          (VOID)SetAttributeString (u"CorErrLogging", u"Enabled");
        } else if (StrCmp (CorrEccSmi, u"Disabled") == 0) {
          Value = CORRECTED_ECC_SMI_OFF;
          (VOID)SetAttributeString (u"CorErrLogging", u"Disabled");
        }
      }
    }

    SetupDataWrite (Data, DataSize, Row.Offset, Row.Count, Value);
  }

  return EFI_SUCCESS;
}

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
  Run the overlays on data whose size is known.

  @return The OR of the fixed-value, namespace map and attribute-choice
          statuses; the later overlays report nothing.
**/
EFI_STATUS
EFIAPI
ApplyAttributeOverlaysSized (
  IN     CONST EFI_GUID  *VariableGuid,
  IN OUT VOID            *VariableData,
  IN     UINTN           DataSize
  )
{
  UINT8       *Data = static_cast<UINT8 *>(VariableData);
  EFI_STATUS  Status;

  if (Data == NULL) {
    DataSize = 0;
  }

  Status  = ApplyFixedValueOverlay (VariableGuid, Data, DataSize);
  Status |= GetPlatformMap (VariableGuid, Data, DataSize);
  Status |= ApplyAttributeChoiceOverlay (VariableGuid, Data, DataSize);

  //
  // The energy-performance, flex-ratio, PCIe link retrain and memory test
  // overlays read their attributes but write no field: the fields their
  // values set are not known here. The later overlays report no status.
  //
  ApplyEnergyPerformanceOverlay (VariableGuid);     // first energy-performance overlay
  ApplyEnergyPerformanceOverlay (VariableGuid);     // second one, same attributes
  if (AttributeValueIsDirect (FLEX_RATIO_CONTROL_ATTRIBUTE, u"Enabled", NULL)) {
    ApplyFlexRatioOverlay (VariableGuid);
  }

  ApplySgxNumericSettings (VariableGuid, Data, DataSize);
  ApplyPCIeLinkReTrainSettings (VariableGuid);
  ApplyFactoryMemTestSettings (VariableGuid);
  ApplyMHCMemTestSettings (VariableGuid);
  ApplyWheaErrInjSupportEn (VariableGuid, Data, DataSize);
  return Status;
}

/**
  Run the overlays on a variable's data, whose size is the variable's size
  in SetupVariableTable.

  @return As ApplyAttributeOverlaysSized.
**/
EFI_STATUS
EFIAPI
ApplyAttributeOverlays (
  IN     CONST EFI_GUID  *VariableGuid,
  IN OUT VOID            *VariableData
  )
{
  INTN  Index = FindSetupVariableIndex (VariableGuid);

  return ApplyAttributeOverlaysSized (VariableGuid, VariableData, (Index < 0) ? 0 : SetupVariableTable[Index].Size);
}

/**
  The attributes the overlays read, in the order the dispatcher runs them:
  the fixed-value overlay's, the attribute-choice rows (every variable's),
  the kernel DMA protection tests, then the later overlays'. A name may come
  more than once.

  @param[in] Index  0 for the first name.

  @return The Index-th name, or NULL past the last.
**/
CONST CHAR16 *
EFIAPI
OverlayAttributeName (
  IN UINTN  Index
  )
{
  CONST CHAR16  *Name;

  if ((Name = NameAlone (CORRECTED_ECC_SMI_ATTRIBUTE, &Index)) != NULL) {
    return Name;
  }

  for (CONST ATTRIBUTE_CHOICE_ENTRY &Entry : AttributeChoiceTable) {
    for (UINT32 Row = 0; Row < Entry.RowCount; Row++) {
      if (Entry.Rows[Row].Name == NULL) {
        continue;
      }
      if (Index == 0) {
        return Entry.Rows[Row].Name;
      }
      Index--;
    }
  }

  if (((Name = NameInList (mDmaProtectionTests, &Index)) != NULL) ||
      ((Name = NameInList (mEnergyPerformanceAttributes, &Index)) != NULL) ||
      ((Name = NameAlone (FLEX_RATIO_CONTROL_ATTRIBUTE, &Index)) != NULL) ||
      ((Name = NameInList (mFlexRatioAttributes, &Index)) != NULL) ||
      ((Name = SgxOverlayAttributeName (&Index)) != NULL) ||
      ((Name = NameInList (mFactoryMemTestAttributes, &Index)) != NULL) ||
      ((Name = NameInList (mMemHealthCheckAttributes, &Index)) != NULL) ||
      ((Name = WheaOverlayAttributeName (&Index)) != NULL))
  {
    return Name;
  }

  return NULL;
}
