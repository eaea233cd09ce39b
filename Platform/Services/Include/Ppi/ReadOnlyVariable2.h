/** @file
  Read-only variable PPI (PI specification). The module only locates it.
**/
#ifndef PLATFORM_SERVICES_PPI_READ_ONLY_VARIABLE2_H_
#define PLATFORM_SERVICES_PPI_READ_ONLY_VARIABLE2_H_

#include <PiPei.h>

inline constexpr EFI_GUID gEfiPeiReadOnlyVariable2PpiGuid =
  { 0x2ab86ef5, 0xecb5, 0x4134, { 0xb5, 0x56, 0x38, 0x54, 0xca, 0x1f, 0xe1, 0xb4 } };

typedef struct {
  VOID    *GetVariable;
  VOID    *NextVariableName;
} EFI_PEI_READ_ONLY_VARIABLE2_PPI;

#endif
