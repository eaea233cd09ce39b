/** @file
  Setup defaults in HOBs and the read of one setup field after the board's
  attribute overlays.

  The setup defaults firmware file holds the build-time default data of
  every setup variable. LoadSetupDefaultsToHobs turns it into one GUID HOB
  per variable (named by the variable's GUID); ReadSetupField runs the
  overlays of VinqAttributeOverlay.h on the variable's HOB data and copies
  bytes out of it.
**/
#ifndef LIBRARY_SETUP_LIB_H_
#define LIBRARY_SETUP_LIB_H_

#include <Library/SetupLib/SetupVariables.h>

/** Name of the FREEFORM firmware file that carries the setup defaults. **/
inline constexpr EFI_GUID gSetupDefaultsFileGuid =
  { 0x1ae42876, 0x008f, 0x4161, { 0xb2, 0xb7, 0x1c, 0x0d, 0x15, 0xc5, 0xef, 0x43 } };

/**
  Read Count bytes at Offset of a setup variable, after its attribute
  overlays ran on the variable's HOB data. The defaults are loaded into HOBs
  first when the variable has no HOB yet.

  @param[in]  VariableGuid  The variable's GUID.
  @param[in]  Offset        First byte.
  @param[in]  Count         Bytes to read.
  @param[out] Destination   Receives the bytes; left as it was on an error.

  @retval EFI_SUCCESS            The bytes are in Destination.
  @retval EFI_NOT_FOUND          Unknown variable, or no HOB for it even after
                                 loading the defaults.
  @retval EFI_INVALID_PARAMETER  Offset + Count beyond the variable's size or
                                 beyond the data its HOB holds; Destination
                                 NULL with a non-zero Count.
  @return                        An overlay error, returned as it is.
**/
EFI_STATUS EFIAPI ReadSetupField (IN CONST EFI_GUID *VariableGuid, IN UINTN Offset, IN UINTN Count,
                                  OUT VOID *Destination);

/**
  Build one GUID HOB per setup variable from the setup defaults file. A
  variable that already has a HOB keeps it.

  @retval EFI_SUCCESS           The records of the chosen section are in HOBs.
  @retval EFI_NOT_FOUND         No firmware volume, no defaults file, or no
                                section for default id 0 and board id 0.
  @retval EFI_OUT_OF_RESOURCES  A HOB could not be built (those built stay).
**/
EFI_STATUS EFIAPI LoadSetupDefaultsToHobs (VOID);

#endif
