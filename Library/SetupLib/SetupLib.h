/** @file
  Setup defaults in HOBs and the read of one setup field after the board's
  attribute overlays.
**/
#ifndef LIBRARY_SETUP_LIB_H_
#define LIBRARY_SETUP_LIB_H_

#include <Base.h>

inline constexpr EFI_GUID gSocketCommonRcConfigGuid =
  { 0x4402ca38, 0x808f, 0x4279, { 0xbc, 0xec, 0x5b, 0xaf, 0x8d, 0x59, 0x09, 0x2f } };

EFI_STATUS EFIAPI ReadSetupField (IN CONST EFI_GUID *VariableGuid, IN UINTN Offset, IN UINTN Count,
                                  OUT VOID *Destination);

#endif
