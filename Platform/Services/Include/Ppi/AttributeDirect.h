/** @file
  Attribute direct PPI of the board's attribute store module: a read that
  returns a pointer to the stored value instead of copying it. Only the
  second member is used; the namespace passed is the PPI's own GUID.
**/
#ifndef PLATFORM_SERVICES_PPI_ATTRIBUTE_DIRECT_H_
#define PLATFORM_SERVICES_PPI_ATTRIBUTE_DIRECT_H_

#include <PiPei.h>

inline constexpr EFI_GUID gAttributeDirectPpiGuid =
  { 0x63d1e4d5, 0x7cc4, 0x4711, { 0xaf, 0xb7, 0x25, 0xe0, 0xc3, 0xb5, 0x19, 0xd6 } };

typedef struct ATTRIBUTE_DIRECT_PPI ATTRIBUTE_DIRECT_PPI;

/**
  Find one attribute's value.

  @param[in]  This       The PPI.
  @param[in]  Namespace  Namespace GUID (this module passes the PPI's GUID).
  @param[in]  Name       NUL-terminated UTF-16 attribute name.
  @param[out] Size       Bytes of the value.
  @param[out] Value      Points to the value, which stays owned by the store.

  @retval EFI_SUCCESS    *Value and *Size describe the value.
  @retval EFI_NOT_FOUND  The store has no such attribute.
**/
typedef EFI_STATUS (EFIAPI *ATTRIBUTE_DIRECT_GET)(
  IN ATTRIBUTE_DIRECT_PPI *This, IN CONST EFI_GUID *Namespace, IN CONST CHAR16 *Name,
  OUT UINT16 *Size, OUT VOID **Value);

struct ATTRIBUTE_DIRECT_PPI {
  VOID                    *Revision;
  ATTRIBUTE_DIRECT_GET    GetAttribute;
};

#endif
