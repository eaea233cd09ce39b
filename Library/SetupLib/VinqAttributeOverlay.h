/** @file
  The board maker's attribute overlays: fields of a setup variable's data
  rewritten from fixed values the board always forces, from the platform's
  namespace map, and from the current values of named attributes.

  Every overlay acts only on the variable whose GUID it serves, so one call
  changes one variable. Writes are bounded by DataSize: a field that would
  end past it is not written.
**/
#ifndef LIBRARY_SETUP_LIB_VINQ_ATTRIBUTE_OVERLAY_H_
#define LIBRARY_SETUP_LIB_VINQ_ATTRIBUTE_OVERLAY_H_

#include <Base.h>
#include <Ppi/PlatformNamespaceMap.h>

/**
  Run every overlay on one setup variable's data, taking the variable's size
  from SetupVariableTable as the size of the data (a variable outside the
  table gets no writes).

  @param[in]     VariableGuid  The variable's GUID.
  @param[in,out] VariableData  Its data, changed in place.

  @return The bitwise OR of the statuses of the fixed-value overlay, the
          namespace map and the attribute-choice overlay.
**/
EFI_STATUS EFIAPI ApplyAttributeOverlays (IN CONST EFI_GUID *VariableGuid, IN OUT VOID *VariableData);

/**
  ApplyAttributeOverlays on data of a known size (a setup HOB's data size).

  @param[in] DataSize  Bytes at VariableData that may be written.
**/
EFI_STATUS EFIAPI ApplyAttributeOverlaysSized (IN CONST EFI_GUID *VariableGuid, IN OUT VOID *VariableData,
                                               IN UINTN DataSize);

/** Fixed values of the variable. Always EFI_SUCCESS. **/
EFI_STATUS EFIAPI ApplyFixedValueOverlay (IN CONST EFI_GUID *VariableGuid, IN OUT UINT8 *Data, IN UINTN DataSize);

/**
  Attribute-choice values of the variable; for "SocketIioConfig" also the
  DMA-protection switch and PCD token 29.

  @retval EFI_SUCCESS    Every row was looked at.
  @retval EFI_NOT_FOUND  A row's attribute is not in the store; the rows
                         after it were skipped.
  @return                Another read error (asserted); rows after it skipped.
**/
EFI_STATUS EFIAPI ApplyAttributeChoiceOverlay (IN CONST EFI_GUID *VariableGuid, IN OUT UINT8 *Data,
                                               IN UINTN DataSize);

/**
  The platform's static namespace map for the current platform id.

  @param[out] Map    The map entries (NULL when none).
  @param[out] Count  Their number.

  @return The status of the map call, or of the namespace map PPI's lookup.
**/
EFI_STATUS EFIAPI GetPlatformNamespaceMapOverrides (OUT CONST PLATFORM_NAMESPACE_MAP_ENTRY **Map,
                                                    OUT UINT32 *Count);

/**
  Write the namespace map's rows for the variable.

  @retval EFI_SUCCESS  Done, or no map (EFI_NOT_FOUND from the map counts as none).
  @return              Any other error of the map call.
**/
EFI_STATUS EFIAPI GetPlatformMap (IN CONST EFI_GUID *VariableGuid, IN OUT UINT8 *Data, IN UINTN DataSize);

/** The six numeric SGX options of "SocketProcessorCoreConfig", or zeroes on an SGX factory reset. **/
VOID EFIAPI ApplySgxNumericSettings (IN CONST EFI_GUID *VariableGuid, IN OUT UINT8 *Data, IN UINTN DataSize);

/** The WHEA error-injection support byte of "Setup". **/
VOID EFIAPI ApplyWheaErrInjSupportEn (IN CONST EFI_GUID *VariableGuid, IN OUT UINT8 *Data, IN UINTN DataSize);

/**
  The attributes the overlays read (for a tool that checks an attribute set
  against them): the fixed-value overlay's, every variable's attribute-choice
  rows, then those of the later overlays, in the order they run. A name may
  come more than once.

  @param[in] Index  0 for the first name.

  @return The Index-th name (UTF-16, NUL-terminated), or NULL past the last.
**/
CONST CHAR16 *EFIAPI OverlayAttributeName (IN UINTN Index);

/**
  The attribute values the overlays compare a read value with (for a tool
  that checks an attribute set against them): the fixed-value overlay's,
  every variable's attribute-choice rows and the DMA protection tests, then
  those of the later overlays, in the order they run. A pair may come more
  than once. Attributes the overlays take as numbers or bytes have none.

  @param[in]  Index  0 for the first value.
  @param[out] Name   The attribute (UTF-16, NUL-terminated) the value is
                     compared with; not written past the last.

  @return The Index-th value text (UTF-16, NUL-terminated), or NULL past
          the last.
**/
CONST CHAR16 *EFIAPI OverlayAttributeValue (IN UINTN Index, OUT CONST CHAR16 **Name);

#endif
