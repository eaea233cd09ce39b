/** @file
  PCD access through the PCD PPIs. Each call locates its PPI anew; a failed
  lookup is reported with an assertion, and a get then returns 0 while a
  set returns the lookup's status.
**/
#ifndef PLATFORM_SERVICES_PCD_LIB_H_
#define PLATFORM_SERVICES_PCD_LIB_H_

#include <Base.h>

/** 8-bit value of a token of the default token space (PCD PPI). **/
UINT8      EFIAPI LibPcdGet8 (IN UINTN TokenNumber);
/** Set an 8-bit token of the default token space (PCD PPI). **/
EFI_STATUS EFIAPI LibPcdSet8S (IN UINTN TokenNumber, IN UINT8 Value);
/** 16-bit value of a token of a token space (PI PCD PPI). **/
UINT16     EFIAPI LibPcdGetEx16 (IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);

#endif
