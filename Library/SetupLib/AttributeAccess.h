/** @file
  Access to the board's attributes (named UTF-16 options with UTF-16 text
  or raw byte values) through the attribute read and attribute direct PPIs
  of the attribute store module. No attribute is held here.
**/
#ifndef LIBRARY_SETUP_LIB_ATTRIBUTE_ACCESS_H_
#define LIBRARY_SETUP_LIB_ATTRIBUTE_ACCESS_H_

#include <Base.h>

/** Largest value, in bytes with its NUL, that SetAttributeString accepts. **/
constexpr UINTN ATTRIBUTE_STRING_SIZE_MAX = 1024;

/**
  Test an attribute's value (read PPI).

  @param[in] Name    Attribute name.
  @param[in] Value   Expected value.
  @param[in] Length  Optional: bytes of Value to compare; default: the size
                     of Value with its NUL.

  @return TRUE when the stored value has exactly that size and those bytes;
          FALSE otherwise and on every failure.
**/
BOOLEAN EFIAPI AttributeValueIs (IN CONST CHAR16 *Name, IN CONST CHAR16 *Value, IN CONST UINT16 *Length OPTIONAL);

/** The same test through the attribute direct PPI. **/
BOOLEAN EFIAPI AttributeValueIsDirect (IN CONST CHAR16 *Name, IN CONST CHAR16 *Value,
                                       IN CONST UINT16 *Length OPTIONAL);

/**
  Read an attribute's raw value.

  @param[in]      Name    Attribute name.
  @param[out]     Buffer  Receives the value.
  @param[in, out] Size    In: bytes of Buffer. Out: bytes of the value.

  @retval EFI_SUCCESS            *Size bytes of the value are in Buffer.
  @retval EFI_INVALID_PARAMETER  A NULL argument.
  @retval EFI_BUFFER_TOO_SMALL   The value needs *Size bytes.
  @return                        The PPI lookup's or the read's error.
**/
EFI_STATUS EFIAPI GetAttributeData (IN CONST CHAR16 *Name, OUT VOID *Buffer, IN OUT UINT16 *Size);

/**
  Read an attribute's value as a new NUL-terminated UTF-16 string in pool
  memory.

  @param[in]  Name    Attribute name.
  @param[out] String  Receives the string; NULL on an error.

  @retval EFI_SUCCESS            *String holds the value.
  @retval EFI_INVALID_PARAMETER  A NULL argument.
  @retval EFI_OUT_OF_RESOURCES   No pool for the value.
  @return                        The PPI lookup's or the read's error.
**/
EFI_STATUS EFIAPI GetAttributeString (IN CONST CHAR16 *Name, OUT CHAR16 **String);

/**
  Ask for an attribute to be written. Attributes cannot be written in PEI.

  @retval EFI_INVALID_PARAMETER  A NULL argument, or Value longer than
                                 ATTRIBUTE_STRING_SIZE_MAX bytes with its NUL.
  @retval EFI_UNSUPPORTED        Otherwise.
**/
EFI_STATUS EFIAPI SetAttributeString (IN CONST CHAR16 *Name, IN CONST CHAR16 *Value);

#endif
