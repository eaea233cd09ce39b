/** @file
  The overlay dispatcher: runs the overlays in a fixed order on one
  variable's data, and lists the attributes they read. Each overlay checks
  the GUID and leaves other variables alone; none of them calls back here.
**/
#include <Library/SetupLib/VinqAttributeOverlay.h>
#include <Library/SetupLib/AttributeAccess.h>
#include <Library/SetupLib/SetupVariables.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>

#include <Library/PerformanceLib.h>

namespace {

/** The flex-ratio overlay runs only while this direct attribute reads "Enabled". **/
constexpr CONST CHAR16 *FLEX_RATIO_CONTROL_ATTRIBUTE = u"FlexRatioOverrideControl";
constexpr CONST CHAR16 *FLEX_RATIO_CONTROL_ENABLED   = u"Enabled";

} // namespace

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

  PERF_INMODULE_BEGIN ("ApplyFixedValueOverlay");
  Status  = ApplyFixedValueOverlay (VariableGuid, Data, DataSize);
  PERF_INMODULE_END ("ApplyFixedValueOverlay");
  PERF_INMODULE_BEGIN ("GetPlatformMap");
  Status |= GetPlatformMap (VariableGuid, Data, DataSize);
  PERF_INMODULE_END ("GetPlatformMap");
  PERF_INMODULE_BEGIN ("ApplyAttributeChoiceOverlay");
  Status |= ApplyAttributeChoiceOverlay (VariableGuid, Data, DataSize);
  PERF_INMODULE_END ("ApplyAttributeChoiceOverlay");

  //
  // The energy-performance, flex-ratio, PCIe link retrain and memory test
  // overlays read their attributes but write no field: the fields their
  // values set are not known here. The later overlays report no status.
  //
  ApplyEnergyPerformanceOverlay (VariableGuid);     // first energy-performance overlay
  ApplyEnergyPerformanceOverlay (VariableGuid);     // second one, same attributes
  if (AttributeValueIsDirect (FLEX_RATIO_CONTROL_ATTRIBUTE, FLEX_RATIO_CONTROL_ENABLED, NULL)) {
    ApplyFlexRatioOverlay (VariableGuid);
  }

  PERF_INMODULE_BEGIN ("ApplySgxNumericSettings");
  ApplySgxNumericSettings (VariableGuid, Data, DataSize);
  PERF_INMODULE_END ("ApplySgxNumericSettings");
  ApplyPCIeLinkReTrainSettings (VariableGuid);
  ApplyFactoryMemTestSettings (VariableGuid);
  ApplyMHCMemTestSettings (VariableGuid);
  PERF_INMODULE_BEGIN ("ApplyWheaErrInjSupportEn");
  ApplyWheaErrInjSupportEn (VariableGuid, Data, DataSize);
  PERF_INMODULE_END ("ApplyWheaErrInjSupportEn");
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

  if (((Name = FixedValueOverlayAttributeName (&Index)) != NULL) ||
      ((Name = AttributeChoiceOverlayAttributeName (&Index)) != NULL) ||
      ((Name = EnergyPerformanceOverlayAttributeName (&Index)) != NULL) ||
      ((Name = NameAlone (FLEX_RATIO_CONTROL_ATTRIBUTE, &Index)) != NULL) ||
      ((Name = FlexRatioOverlayAttributeName (&Index)) != NULL) ||
      ((Name = SgxOverlayAttributeName (&Index)) != NULL) ||
      ((Name = FactoryMemTestAttributeName (&Index)) != NULL) ||
      ((Name = MemHealthCheckAttributeName (&Index)) != NULL) ||
      ((Name = WheaOverlayAttributeName (&Index)) != NULL))
  {
    return Name;
  }

  return NULL;
}

/**
  The attribute values the overlays compare, in the order they run: the
  fixed-value overlay's, every variable's attribute-choice rows and the DMA
  protection tests, the flex-ratio switch, the SGX factory reset, the WHEA
  SGX test.

  @param[in]  Index  0 for the first value.
  @param[out] Name   The attribute the value is compared with.

  @return The Index-th value, or NULL past the last.
**/
CONST CHAR16 *
EFIAPI
OverlayAttributeValue (
  IN  UINTN         Index,
  OUT CONST CHAR16  **Name
  )
{
  CONST CHAR16  *Value;

  if (((Value = FixedValueOverlayAttributeValue (&Index, Name)) != NULL) ||
      ((Value = AttributeChoiceOverlayAttributeValue (&Index, Name)) != NULL) ||
      ((Value = ValueAlone (FLEX_RATIO_CONTROL_ATTRIBUTE, FLEX_RATIO_CONTROL_ENABLED, &Index, Name)) != NULL) ||
      ((Value = SgxOverlayAttributeValue (&Index, Name)) != NULL) ||
      ((Value = WheaOverlayAttributeValue (&Index, Name)) != NULL))
  {
    return Value;
  }

  return NULL;
}
