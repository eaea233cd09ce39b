/** @file
  Attribute access through the attribute store module's PPIs. Each call
  locates its PPI anew. Values are compared as bytes, terminating NUL
  included. A size the PPI reports is trusted only up to the buffer it was
  given: a larger one counts as a failed read.
**/
#include <Library/SetupLib/AttributeAccess.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/AttributeDirect.h>
#include <Ppi/AttributeRead.h>

namespace {

/** Local read buffer of AttributeValueIs: 31 UTF-16 characters and the NUL. **/
constexpr UINT16 VALUE_COMPARE_BUFFER_SIZE = 62;

/** First read of GetAttributeString; a longer value is read again at its size. **/
constexpr UINT16 STRING_FIRST_READ_SIZE = 32;

/** The attribute read PPI, or NULL. **/
ATTRIBUTE_READ_PPI *
LocateReadPpi (
  OUT EFI_STATUS  *Status
  )
{
  VOID  *Ppi = NULL;

  *Status = PeiServicesLocatePpi (&gAttributeReadPpiGuid, 0, NULL, &Ppi);
  if (EFI_ERROR (*Status) || (Ppi == NULL)) {
    if (!EFI_ERROR (*Status)) {
      *Status = EFI_NOT_FOUND;
    }
    return NULL;
  }

  return static_cast<ATTRIBUTE_READ_PPI *>(Ppi);
}

/**
  Read an attribute into Buffer of *Size bytes in the board's namespace.

  @retval EFI_BUFFER_TOO_SMALL  Also when the PPI reports success with a
                                size larger than the buffer.
**/
EFI_STATUS
ReadAttribute (
  IN     ATTRIBUTE_READ_PPI  *Ppi,
  IN     CONST CHAR16        *Name,
  IN OUT UINT16              *Size,
  OUT    VOID                *Buffer
  )
{
  UINT16      BufferSize = *Size;
  EFI_STATUS  Status;

  Status = Ppi->ReadAttribute (Ppi, &gAttributeNamespaceGuid, Name, NULL, Size, Buffer);
  if (!EFI_ERROR (Status) && (*Size > BufferSize)) {
    return EFI_BUFFER_TOO_SMALL;
  }

  return Status;
}

/** Bytes to compare: the given length, else the size of Value with its NUL. **/
UINTN
CompareLength (
  IN CONST CHAR16  *Value,
  IN CONST UINT16  *Length OPTIONAL
  )
{
  return (Length != NULL) ? *Length : StrSize (Value);
}

} // namespace

/**
  Test an attribute's value through the read PPI. The value is read into a
  62-byte local buffer, or into a pool buffer of Length bytes when a longer
  Length is given.

  @return TRUE when the stored value has the compare length and those bytes.
**/
BOOLEAN
EFIAPI
AttributeValueIs (
  IN CONST CHAR16  *Name,
  IN CONST CHAR16  *Value,
  IN CONST UINT16  *Length OPTIONAL
  )
{
  ATTRIBUTE_READ_PPI  *Ppi;
  EFI_STATUS          Status;
  UINT8               LocalBuffer[VALUE_COMPARE_BUFFER_SIZE];
  UINT8               *Buffer;
  UINT16              Size;

  if ((Name == NULL) || (Value == NULL)) {
    return FALSE;
  }

  Ppi = LocateReadPpi (&Status);
  if (Ppi == NULL) {
    return FALSE;
  }

  Buffer = LocalBuffer;
  Size   = VALUE_COMPARE_BUFFER_SIZE;
  if ((Length != NULL) && (*Length > VALUE_COMPARE_BUFFER_SIZE)) {
    Buffer = static_cast<UINT8 *>(AllocatePool (*Length));
    if (Buffer == NULL) {
      return FALSE;
    }
    Size = *Length;
  }

  if (EFI_ERROR (ReadAttribute (Ppi, Name, &Size, Buffer))) {
    return FALSE;
  }

  return (Size == CompareLength (Value, Length)) && (CompareMem (Buffer, Value, Size) == 0);
}

/**
  Test an attribute's value through the direct PPI, which hands out a
  pointer to the stored value.

  @return TRUE when the stored value has the compare length and those bytes.
**/
BOOLEAN
EFIAPI
AttributeValueIsDirect (
  IN CONST CHAR16  *Name,
  IN CONST CHAR16  *Value,
  IN CONST UINT16  *Length OPTIONAL
  )
{
  VOID                  *Ppi = NULL;
  ATTRIBUTE_DIRECT_PPI  *Direct;
  VOID                  *Stored = NULL;
  UINT16                Size    = 0;

  if ((Name == NULL) || (Value == NULL)) {
    return FALSE;
  }

  if (EFI_ERROR (PeiServicesLocatePpi (&gAttributeDirectPpiGuid, 0, NULL, &Ppi)) || (Ppi == NULL)) {
    return FALSE;
  }

  Direct = static_cast<ATTRIBUTE_DIRECT_PPI *>(Ppi);
  if (EFI_ERROR (Direct->GetAttribute (Direct, &gAttributeDirectPpiGuid, Name, &Size, &Stored)) || (Stored == NULL)) {
    return FALSE;
  }

  return (Size == CompareLength (Value, Length)) && (CompareMem (Stored, Value, Size) == 0);
}

/**
  Read an attribute's raw value into the caller's buffer.

  @retval EFI_SUCCESS            *Size bytes (at most the size given) read.
  @retval EFI_INVALID_PARAMETER  A NULL argument.
  @retval EFI_BUFFER_TOO_SMALL   *Size holds the size needed.
  @return                        The lookup's or the read's error.
**/
EFI_STATUS
EFIAPI
GetAttributeData (
  IN     CONST CHAR16  *Name,
  OUT    VOID          *Buffer,
  IN OUT UINT16        *Size
  )
{
  ATTRIBUTE_READ_PPI  *Ppi;
  EFI_STATUS          Status;

  if ((Name == NULL) || (Buffer == NULL) || (Size == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  Ppi = LocateReadPpi (&Status);
  if (Ppi == NULL) {
    return Status;
  }

  return ReadAttribute (Ppi, Name, Size, Buffer);
}

/**
  Read an attribute's value into a new NUL-terminated pool string: a first
  read into 32 zeroed bytes, a second one at the reported size when that is
  too small, then a copy with room for the NUL.

  @retval EFI_SUCCESS            *String holds the value.
  @retval EFI_INVALID_PARAMETER  A NULL argument.
  @retval EFI_OUT_OF_RESOURCES   No pool.
  @return                        The lookup's or a read's error.
**/
EFI_STATUS
EFIAPI
GetAttributeString (
  IN  CONST CHAR16  *Name,
  OUT CHAR16        **String
  )
{
  ATTRIBUTE_READ_PPI  *Ppi;
  EFI_STATUS          Status;
  UINT8               *Buffer;
  UINT16              Size;
  CHAR16              *Copy;

  if ((Name == NULL) || (String == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  *String = NULL;

  Ppi = LocateReadPpi (&Status);
  if (Ppi == NULL) {
    return Status;
  }

  Size   = STRING_FIRST_READ_SIZE;
  Buffer = static_cast<UINT8 *>(AllocateZeroPool (Size));
  if (Buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  Status = ReadAttribute (Ppi, Name, &Size, Buffer);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Buffer = static_cast<UINT8 *>(AllocateZeroPool (Size));
    if (Buffer == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    Status = ReadAttribute (Ppi, Name, &Size, Buffer);
  }

  if (EFI_ERROR (Status)) {
    return Status;
  }

  Copy = static_cast<CHAR16 *>(AllocatePool ((UINTN)Size + sizeof (CHAR16)));
  if (Copy == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }

  CopyMem (Copy, Buffer, Size);
  Copy[Size / sizeof (CHAR16)] = u'\0';
  *String = Copy;
  return EFI_SUCCESS;
}

/**
  Ask for an attribute to be written. The attribute store cannot be written
  in PEI, so a valid request is refused as unsupported.

  @retval EFI_INVALID_PARAMETER  A NULL argument or a value over 1024 bytes.
  @retval EFI_UNSUPPORTED        A valid request.
**/
EFI_STATUS
EFIAPI
SetAttributeString (
  IN CONST CHAR16  *Name,
  IN CONST CHAR16  *Value
  )
{
  constexpr UINTN  MAX_CHARACTERS = ATTRIBUTE_STRING_SIZE_MAX / sizeof (CHAR16) - 1;

  if ((Name == NULL) || (Value == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  if (StrnLenS (Value, MAX_CHARACTERS + 1) > MAX_CHARACTERS) {
    return EFI_INVALID_PARAMETER;
  }

  return EFI_UNSUPPORTED;
}
