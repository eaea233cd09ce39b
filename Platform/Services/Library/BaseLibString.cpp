/** @file
  Base library: bounded ASCII and UCS-2 string routines and unaligned access.

  Every walk over a string stops at the longest length the platform allows
  (PcdMaximumAsciiStringLength, PcdMaximumUnicodeStringLength), so a missing
  terminator cannot run through all of memory. The bounded copies refuse a
  source that does not fit instead of cutting it.
**/
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

namespace {

constexpr CONST CHAR8 *STRING_FILE = "MdePkg/Library/BaseLib/String";

/**
  TRUE when the byte ranges [First, First + FirstSize) and
  [Second, Second + SecondSize) share a byte.
**/
BOOLEAN
RangesOverlap (
  IN CONST VOID  *First,
  IN UINTN       FirstSize,
  IN CONST VOID  *Second,
  IN UINTN       SecondSize
  )
{
  UINTN  FirstStart;
  UINTN  SecondStart;

  FirstStart  = (UINTN)First;
  SecondStart = (UINTN)Second;
  if (FirstStart <= SecondStart) {
    return SecondStart - FirstStart < FirstSize;
  }

  return FirstStart - SecondStart < SecondSize;
}

/**
  Length of a NUL-terminated string of CHAR_TYPE, at most MaxLength.
**/
template <typename CHAR_TYPE>
UINTN
BoundedLength (
  IN CONST CHAR_TYPE  *String,
  IN UINTN            MaxLength
  )
{
  UINTN  Length;

  for (Length = 0; Length < MaxLength; Length++) {
    if (String[Length] == 0) {
      break;
    }
  }

  return Length;
}

/**
  Compare at most Length characters of two strings of CHAR_TYPE; the result
  is the difference of the first differing characters as unsigned values.
**/
template <typename CHAR_TYPE, typename UNSIGNED_TYPE>
INTN
BoundedCompare (
  IN CONST CHAR_TYPE  *FirstString,
  IN CONST CHAR_TYPE  *SecondString,
  IN UINTN            Length
  )
{
  for (UINTN Index = 0; Index < Length; Index++) {
    if ((FirstString[Index] != SecondString[Index]) || (FirstString[Index] == 0)) {
      return (INTN)(UNSIGNED_TYPE)FirstString[Index] - (INTN)(UNSIGNED_TYPE)SecondString[Index];
    }
  }

  return 0;
}

/**
  Bounded copy shared by the ASCII and UCS-2 forms.

  @retval RETURN_SUCCESS            Source copied with its NUL.
  @retval RETURN_INVALID_PARAMETER  A NULL pointer, DestMax 0 or above MaxLength.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap; nothing written.
  @retval RETURN_BUFFER_TOO_SMALL   Source has DestMax or more characters;
                                    Destination[0] is NUL.
**/
template <typename CHAR_TYPE>
RETURN_STATUS
BoundedCopy (
  OUT CHAR_TYPE       *Destination,
  IN  UINTN           DestMax,
  IN  CONST CHAR_TYPE *Source,
  IN  UINTN           MaxLength
  )
{
  UINTN  SourceLength;

  if ((Destination == NULL) || (Source == NULL) || (DestMax == 0) || (DestMax > MaxLength)) {
    return RETURN_INVALID_PARAMETER;
  }

  //
  // At most DestMax characters of the source are looked at: a source that
  // reaches DestMax without a NUL cannot fit anyway.
  //
  SourceLength = BoundedLength (Source, DestMax);

  //
  // The overlap check comes first so that a refused copy never writes into
  // the source it refused.
  //
  if (RangesOverlap (Destination, DestMax * sizeof (CHAR_TYPE),
                     Source, (SourceLength + 1) * sizeof (CHAR_TYPE))) {
    return RETURN_ACCESS_DENIED;
  }

  if (SourceLength >= DestMax) {
    Destination[0] = 0;
    return RETURN_BUFFER_TOO_SMALL;
  }

  for (UINTN Index = 0; Index < SourceLength; Index++) {
    Destination[Index] = Source[Index];
  }

  Destination[SourceLength] = 0;
  return RETURN_SUCCESS;
}

} // namespace

/**
  Length of an ASCII string.

  @param[in] String  NUL-terminated string.

  @return Characters before the NUL (0 for NULL, which is asserted).
**/
UINTN
EFIAPI
AsciiStrLen (
  IN CONST CHAR8  *String
  )
{
  UINTN  Length;

  ASSERT_AT (STRING_FILE, 1577, String != NULL);
  if (String == NULL) {
    return 0;
  }

  Length = BoundedLength (String, PcdMaximumAsciiStringLength);
  ASSERT_AT (STRING_FILE, 1586, Length < PcdMaximumAsciiStringLength);
  return Length;
}

/**
  Size of an ASCII string in bytes, NUL included.

  @param[in] String  NUL-terminated string.

  @return AsciiStrLen (String) + 1.
**/
UINTN
EFIAPI
AsciiStrSize (
  IN CONST CHAR8  *String
  )
{
  return AsciiStrLen (String) + 1;
}

/**
  Length of an ASCII string, looking at no more than MaxSize characters.

  @param[in] String   String, may be NULL.
  @param[in] MaxSize  Characters that may be examined.

  @return 0 for NULL or MaxSize 0; else the length, at most MaxSize.
**/
UINTN
EFIAPI
AsciiStrnLenS (
  IN CONST CHAR8  *String,
  IN UINTN        MaxSize
  )
{
  if ((String == NULL) || (MaxSize == 0)) {
    return 0;
  }

  return BoundedLength (String, MaxSize);
}

/**
  Compare two ASCII strings.

  @return 0 when equal; otherwise the difference of the first differing
          characters.
**/
INTN
EFIAPI
AsciiStrCmp (
  IN CONST CHAR8  *FirstString,
  IN CONST CHAR8  *SecondString
  )
{
  ASSERT_AT (STRING_FILE, 1716, FirstString != NULL && SecondString != NULL);
  if ((FirstString == NULL) || (SecondString == NULL)) {
    return (FirstString == SecondString) ? 0 : ((FirstString == NULL) ? -1 : 1);
  }

  return BoundedCompare<CHAR8, UINT8>(FirstString, SecondString, PcdMaximumAsciiStringLength);
}

/**
  Compare at most Length characters of two ASCII strings.

  @return 0 when equal over Length characters (or Length is 0); otherwise the
          difference of the first differing characters.
**/
INTN
EFIAPI
AsciiStrnCmp (
  IN CONST CHAR8  *FirstString,
  IN CONST CHAR8  *SecondString,
  IN UINTN        Length
  )
{
  if (Length == 0) {
    return 0;
  }

  ASSERT_AT (STRING_FILE, 1875, FirstString != NULL && SecondString != NULL);
  if ((FirstString == NULL) || (SecondString == NULL)) {
    return (FirstString == SecondString) ? 0 : ((FirstString == NULL) ? -1 : 1);
  }

  if (Length > PcdMaximumAsciiStringLength) {
    Length = PcdMaximumAsciiStringLength;
  }

  return BoundedCompare<CHAR8, UINT8>(FirstString, SecondString, Length);
}

/**
  Copy an ASCII string into a buffer of DestMax characters (NUL included).
  A source that does not fit is refused, not cut.

  @retval RETURN_SUCCESS            Copied.
  @retval RETURN_INVALID_PARAMETER  NULL pointer, DestMax 0 or above the limit.
  @retval RETURN_ACCESS_DENIED      The buffers overlap; nothing written.
  @retval RETURN_BUFFER_TOO_SMALL   AsciiStrnLenS (Source, DestMax) >= DestMax;
                                    Destination[0] is NUL.
**/
RETURN_STATUS
EFIAPI
AsciiStrCpyS (
  OUT CHAR8       *Destination,
  IN  UINTN       DestMax,
  IN  CONST CHAR8 *Source
  )
{
  return BoundedCopy (Destination, DestMax, Source, PcdMaximumAsciiStringLength);
}

/**
  Length of a UCS-2 string.

  @param[in] String  NUL-terminated string.

  @return Characters before the NUL (0 for NULL, which is asserted).
**/
UINTN
EFIAPI
StrLen (
  IN CONST CHAR16  *String
  )
{
  UINTN  Length;

  ASSERT_AT (STRING_FILE, 114, String != NULL);
  if (String == NULL) {
    return 0;
  }

  Length = BoundedLength (String, PcdMaximumUnicodeStringLength);
  ASSERT_AT (STRING_FILE, 123, Length < PcdMaximumUnicodeStringLength);
  return Length;
}

/**
  Size of a UCS-2 string in bytes, NUL included.

  @return (StrLen (String) + 1) * sizeof (CHAR16).
**/
UINTN
EFIAPI
StrSize (
  IN CONST CHAR16  *String
  )
{
  return (StrLen (String) + 1) * sizeof (CHAR16);
}

/**
  Length of a UCS-2 string, looking at no more than MaxSize characters.

  @return 0 for NULL or MaxSize 0; else the length, at most MaxSize.
**/
UINTN
EFIAPI
StrnLenS (
  IN CONST CHAR16  *String,
  IN UINTN         MaxSize
  )
{
  if ((String == NULL) || (MaxSize == 0)) {
    return 0;
  }

  return BoundedLength (String, MaxSize);
}

/**
  Compare two UCS-2 strings.

  @return 0 when equal; otherwise the difference of the first differing
          characters.
**/
INTN
EFIAPI
StrCmp (
  IN CONST CHAR16  *FirstString,
  IN CONST CHAR16  *SecondString
  )
{
  ASSERT_AT (STRING_FILE, 221, FirstString != NULL && SecondString != NULL);
  if ((FirstString == NULL) || (SecondString == NULL)) {
    return (FirstString == SecondString) ? 0 : ((FirstString == NULL) ? -1 : 1);
  }

  return BoundedCompare<CHAR16, UINT16>(FirstString, SecondString, PcdMaximumUnicodeStringLength);
}

/**
  Compare at most Length characters of two UCS-2 strings.

  @return 0 when equal over Length characters (or Length is 0); otherwise the
          difference of the first differing characters.
**/
INTN
EFIAPI
StrnCmp (
  IN CONST CHAR16  *FirstString,
  IN CONST CHAR16  *SecondString,
  IN UINTN         Length
  )
{
  if (Length == 0) {
    return 0;
  }

  ASSERT_AT (STRING_FILE, 267, FirstString != NULL && SecondString != NULL);
  if ((FirstString == NULL) || (SecondString == NULL)) {
    return (FirstString == SecondString) ? 0 : ((FirstString == NULL) ? -1 : 1);
  }

  if (Length > PcdMaximumUnicodeStringLength) {
    Length = PcdMaximumUnicodeStringLength;
  }

  return BoundedCompare<CHAR16, UINT16>(FirstString, SecondString, Length);
}

/**
  Copy a UCS-2 string into a buffer of DestMax characters (NUL included).
  A source that does not fit is refused, not cut.

  @retval RETURN_SUCCESS            Copied.
  @retval RETURN_INVALID_PARAMETER  NULL pointer, DestMax 0 or above the limit.
  @retval RETURN_ACCESS_DENIED      The buffers overlap; nothing written.
  @retval RETURN_BUFFER_TOO_SMALL   StrnLenS (Source, DestMax) >= DestMax;
                                    Destination[0] is NUL.
**/
RETURN_STATUS
EFIAPI
StrCpyS (
  OUT CHAR16       *Destination,
  IN  UINTN        DestMax,
  IN  CONST CHAR16 *Source
  )
{
  return BoundedCopy (Destination, DestMax, Source, PcdMaximumUnicodeStringLength);
}

//
// Unaligned access: assembled byte by byte, little-endian as the processor
// stores them.
//

UINT16
EFIAPI
ReadUnaligned16 (
  IN CONST VOID  *Buffer
  )
{
  CONST UINT8  *Bytes = static_cast<CONST UINT8 *>(Buffer);

  return (UINT16)(Bytes[0] | (Bytes[1] << 8));
}

UINT32
EFIAPI
ReadUnaligned32 (
  IN CONST VOID  *Buffer
  )
{
  CONST UINT8  *Bytes = static_cast<CONST UINT8 *>(Buffer);

  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

UINT64
EFIAPI
ReadUnaligned64 (
  IN CONST VOID  *Buffer
  )
{
  CONST UINT8  *Bytes = static_cast<CONST UINT8 *>(Buffer);

  return (UINT64)ReadUnaligned32 (Bytes) | ((UINT64)ReadUnaligned32 (Bytes + 4) << 32);
}

UINT16
EFIAPI
WriteUnaligned16 (
  OUT VOID   *Buffer,
  IN  UINT16 Value
  )
{
  UINT8  *Bytes = static_cast<UINT8 *>(Buffer);

  Bytes[0] = (UINT8)Value;
  Bytes[1] = (UINT8)(Value >> 8);
  return Value;
}

UINT32
EFIAPI
WriteUnaligned32 (
  OUT VOID   *Buffer,
  IN  UINT32 Value
  )
{
  UINT8  *Bytes = static_cast<UINT8 *>(Buffer);

  Bytes[0] = (UINT8)Value;
  Bytes[1] = (UINT8)(Value >> 8);
  Bytes[2] = (UINT8)(Value >> 16);
  Bytes[3] = (UINT8)(Value >> 24);
  return Value;
}

UINT64
EFIAPI
WriteUnaligned64 (
  OUT VOID   *Buffer,
  IN  UINT64 Value
  )
{
  UINT8  *Bytes = static_cast<UINT8 *>(Buffer);

  WriteUnaligned32 (Bytes, (UINT32)Value);
  WriteUnaligned32 (Bytes + 4, (UINT32)(Value >> 32));
  return Value;
}
