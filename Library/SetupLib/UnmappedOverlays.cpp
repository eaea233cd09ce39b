/** @file
  The overlays whose field mapping is not known here: energy performance,
  flex ratio, PCIe link retrain, factory memory test and memory health
  check. Each reads its attributes when the variable is the one it serves
  (so a trace of the attribute store shows them) and writes no field.
**/
#include <Library/SetupLib/AttributeAccess.h>
#include <Library/SetupLib/SetupVariables.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>

namespace {

/** Largest raw number an unmapped attribute holds. **/
constexpr UINT32 MAX_NUMBER_BYTES = sizeof (UINT64);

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

/**
  The work of an overlay whose field mapping is not known here: when the
  variable is the one it serves, read its attributes in order and write no
  field.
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
  UINT8   Number[MAX_NUMBER_BYTES];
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

} // namespace

/**
  Energy-performance overlay of "SocketPowerManagementConfig": it follows
  "ProcPwrPerf" and "EnergyPerformanceBias" ("MaxPower",
  "BalancedPerformance", "BalancedEfficiency", "LowPower", "MaxPerf",
  "SysDbpm", "OsDbpm"). The fields these values set are not known: both
  attributes are read and no field is written.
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

CONST CHAR16 *
EnergyPerformanceOverlayAttributeName (
  IN OUT UINTN  *Index
  )
{
  return NameInList (mEnergyPerformanceAttributes, Index);
}

CONST CHAR16 *
FlexRatioOverlayAttributeName (
  IN OUT UINTN  *Index
  )
{
  return NameInList (mFlexRatioAttributes, Index);
}

CONST CHAR16 *
FactoryMemTestAttributeName (
  IN OUT UINTN  *Index
  )
{
  return NameInList (mFactoryMemTestAttributes, Index);
}

CONST CHAR16 *
MemHealthCheckAttributeName (
  IN OUT UINTN  *Index
  )
{
  return NameInList (mMemHealthCheckAttributes, Index);
}
