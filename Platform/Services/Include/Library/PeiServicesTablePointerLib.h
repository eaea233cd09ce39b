/** @file
  The PEI Services table pointer, kept in the pointer-size slot just below the
  interrupt descriptor table base.
**/
#ifndef PLATFORM_SERVICES_PEI_SERVICES_TABLE_POINTER_LIB_H_
#define PLATFORM_SERVICES_PEI_SERVICES_TABLE_POINTER_LIB_H_

#include <PiPei.h>

CONST EFI_PEI_SERVICES **EFIAPI GetPeiServicesTablePointer (VOID);
VOID EFIAPI SetPeiServicesTablePointer (IN CONST EFI_PEI_SERVICES **PeiServicesTablePointer);

#endif // PLATFORM_SERVICES_PEI_SERVICES_TABLE_POINTER_LIB_H_
