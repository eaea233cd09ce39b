/** @file
  Private to Library/SetupLib: the overlay tables, and the overlays that
  only the dispatcher (VinqAttributeOverlay.cpp) calls.

  The folder is layered: SetupVariables.cpp (the variable table and the
  bounded field writes) and AttributeAccess.cpp at the bottom; the overlay
  tables (OverlayTables.cpp) and the overlays (FixedValueOverlay.cpp,
  AttributeChoiceOverlay.cpp, UnmappedOverlays.cpp, PlatformMapOverlay.cpp,
  SgxOverlay.cpp, WheaOverlay.cpp) above them, each calling only downward;
  the dispatcher above the overlays; the field read (PeiSetupLib.cpp) on
  top.
**/
#ifndef LIBRARY_SETUP_LIB_VINQ_ATTRIBUTE_OVERLAY_INTERNAL_H_
#define LIBRARY_SETUP_LIB_VINQ_ATTRIBUTE_OVERLAY_INTERNAL_H_

#include <Library/SetupLib/SetupVariablesInternal.h>

/** A fixed value: Count (1, 2 or 4) low bytes of Value at Offset. **/
typedef struct {
  UINT32    Offset;
  UINT32    Count;
  UINT32    Value;
} FIXED_VALUE_ROW;

static_assert (sizeof (FIXED_VALUE_ROW) == 12, "fixed-value rows are three 32-bit words");

/**
  An attribute choice: when attribute Name holds Value, Count (1, 2 or 8)
  low bytes of Data go to Offset. A NULL Name keeps the value read for the
  row before.
**/
typedef struct {
  CONST CHAR16    *Name;
  CONST CHAR16    *Value;
  UINT32          Offset;
  UINT32          Count;
  UINT64          Data;
} ATTRIBUTE_CHOICE_ROW;

static_assert (sizeof (ATTRIBUTE_CHOICE_ROW) == 2 * sizeof (VOID *) + 16,
               "attribute-choice rows: two pointers, two 32-bit words and 8 data bytes");

/** The rows of one variable. **/
template <typename ROW>
struct OVERLAY_ENTRY {
  CONST EFI_GUID    *VariableGuid;
  CONST ROW         *Rows;
  UINT32            RowCount;
};

typedef OVERLAY_ENTRY<FIXED_VALUE_ROW>       FIXED_VALUE_ENTRY;
typedef OVERLAY_ENTRY<ATTRIBUTE_CHOICE_ROW>  ATTRIBUTE_CHOICE_ENTRY;

constexpr UINTN FIXED_VALUE_ENTRY_COUNT      = 8;
constexpr UINTN ATTRIBUTE_CHOICE_ENTRY_COUNT = 9;

extern CONST FIXED_VALUE_ENTRY      FixedValueTable[FIXED_VALUE_ENTRY_COUNT];
extern CONST ATTRIBUTE_CHOICE_ENTRY AttributeChoiceTable[ATTRIBUTE_CHOICE_ENTRY_COUNT];

/**
  First entry of Table for the variable, or NULL. Each overlay looks its
  table up once; a copy of its own (static) lets the compiler fold the
  lookup into the overlay.
**/
template <typename ENTRY, UINTN COUNT>
static inline CONST ENTRY *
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

//
// The overlays that read their attributes but write no field: the fields
// their values set are not known here (UnmappedOverlays.cpp).
//

/** An energy-performance overlay of "SocketPowerManagementConfig" (the dispatcher runs two, alike). **/
VOID ApplyEnergyPerformanceOverlay (IN CONST EFI_GUID *VariableGuid);

/** The flex-ratio overlay of "SocketProcessorCoreConfig". **/
VOID ApplyFlexRatioOverlay (IN CONST EFI_GUID *VariableGuid);

/** The PCIe link retrain of "SocketIioConfig": reads and writes nothing. **/
VOID ApplyPCIeLinkReTrainSettings (IN CONST EFI_GUID *VariableGuid);

/** The factory memory test of "SocketMemoryConfig". **/
VOID ApplyFactoryMemTestSettings (IN CONST EFI_GUID *VariableGuid);

/** The memory health check of "SocketMemoryConfig". **/
VOID ApplyMHCMemTestSettings (IN CONST EFI_GUID *VariableGuid);

/**
  The attribute names each overlay reads, for OverlayAttributeName: the
  name at *Index, or NULL with *Index reduced by the overlay's count of
  names when the index lies past them.
**/
CONST CHAR16 *FixedValueOverlayAttributeName (IN OUT UINTN *Index);
CONST CHAR16 *AttributeChoiceOverlayAttributeName (IN OUT UINTN *Index);   // every variable's rows, then the DMA protection tests
CONST CHAR16 *EnergyPerformanceOverlayAttributeName (IN OUT UINTN *Index);
CONST CHAR16 *FlexRatioOverlayAttributeName (IN OUT UINTN *Index);
CONST CHAR16 *FactoryMemTestAttributeName (IN OUT UINTN *Index);
CONST CHAR16 *MemHealthCheckAttributeName (IN OUT UINTN *Index);
CONST CHAR16 *SgxOverlayAttributeName (IN OUT UINTN *Index);
CONST CHAR16 *WheaOverlayAttributeName (IN OUT UINTN *Index);

/**
  The attribute values each overlay compares, for OverlayAttributeValue:
  the value at *Index (*Name set to its attribute), or NULL with *Index
  reduced by the overlay's count of values when the index lies past them.
**/
CONST CHAR16 *FixedValueOverlayAttributeValue (IN OUT UINTN *Index, OUT CONST CHAR16 **Name);
CONST CHAR16 *AttributeChoiceOverlayAttributeValue (IN OUT UINTN *Index, OUT CONST CHAR16 **Name);
CONST CHAR16 *SgxOverlayAttributeValue (IN OUT UINTN *Index, OUT CONST CHAR16 **Name);
CONST CHAR16 *WheaOverlayAttributeValue (IN OUT UINTN *Index, OUT CONST CHAR16 **Name);

#endif
