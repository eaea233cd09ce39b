/** @file
  Attribute read PPI of the board's attribute store module. Attributes are
  named by UTF-16 strings and hold UTF-16 text or raw bytes. Only the read
  (the second member) is used.
**/
#ifndef PLATFORM_SERVICES_PPI_ATTRIBUTE_READ_H_
#define PLATFORM_SERVICES_PPI_ATTRIBUTE_READ_H_

#include <PiPei.h>

inline constexpr EFI_GUID gAttributeReadPpiGuid =
  { 0xfb8fa83b, 0xa221, 0x4a10, { 0xb4, 0xec, 0x95, 0xfa, 0xfd, 0x91, 0xa9, 0x28 } };

/** Namespace of the board's attributes, passed with every read. **/
inline constexpr EFI_GUID gAttributeNamespaceGuid =
  { 0xdb4b9aa9, 0x459a, 0x488c, { 0xa3, 0xe6, 0x07, 0xe6, 0x3c, 0xf2, 0x03, 0x08 } };

typedef struct ATTRIBUTE_READ_PPI ATTRIBUTE_READ_PPI;

/**
  Read one attribute's value.

  @param[in]      This        The PPI.
  @param[in]      Namespace   Namespace GUID of the attribute.
  @param[in]      Name        NUL-terminated UTF-16 attribute name.
  @param[out]     Attributes  Optional attribute flags (this module passes NULL).
  @param[in, out] Size        In: bytes of Buffer. Out: bytes of the value.
  @param[out]     Buffer      Receives the value.

  @retval EFI_SUCCESS           The value is in Buffer, its size in *Size.
  @retval EFI_BUFFER_TOO_SMALL  *Size now holds the size needed.
  @retval EFI_NOT_FOUND         The store has no such attribute.
**/
typedef EFI_STATUS (EFIAPI *ATTRIBUTE_READ)(
  IN ATTRIBUTE_READ_PPI *This, IN CONST EFI_GUID *Namespace, IN CONST CHAR16 *Name,
  OUT UINT32 *Attributes OPTIONAL, IN OUT UINT16 *Size, OUT VOID *Buffer);

struct ATTRIBUTE_READ_PPI {
  VOID              *Revision;
  ATTRIBUTE_READ    ReadAttribute;
};

#endif
