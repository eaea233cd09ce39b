/** @file
  Formatted print into ASCII buffers.

  Conversions: %a %s %r %g %x %X %d %u %p %c %%, flags '-' (left align),
  '0' (zero pad), '+' and ' ' (sign), a width and a precision (number or
  '*'), and 'l'/'L' for 64-bit values. %x prints lower-case hex digits,
  %X, %p, %g and the hex form of %r upper-case ones. Output is cut at the
  buffer size and always NUL-terminated.
**/
#include <Library/PrintLib.h>

namespace {

constexpr UINTN  STATUS_TEXT_DIGITS = 8;       // %r of an unknown status: %08X
constexpr UINTN  NUMBER_DIGITS_MAX  = 64;      // widest value in any radix here
constexpr UINTN  FIELD_LIMIT        = 1000000; // longest width or precision taken
constexpr CHAR8  NULL_STRING_TEXT[] = "<null string>";
constexpr CHAR8  NULL_GUID_TEXT[]   = "<null guid>";
constexpr CHAR8  HEX_DIGITS[]       = "0123456789ABCDEF";
constexpr CHAR8  HEX_DIGITS_LOWER[] = "0123456789abcdef";
constexpr CHAR8  UNPRINTABLE        = '?';
constexpr CHAR16 ASCII_LAST         = 0x7F;

constexpr UINT32 FLAG_LEFT_ALIGN  = BIT0;
constexpr UINT32 FLAG_ZERO_PAD    = BIT1;
constexpr UINT32 FLAG_SIGN        = BIT2;
constexpr UINT32 FLAG_BLANK       = BIT3;
constexpr UINT32 FLAG_LONG        = BIT4;
constexpr UINT32 FLAG_PRECISION   = BIT5;
constexpr UINT32 FLAG_LOWER_CASE  = BIT6;

//
// Status texts, one row per status value. Error rows hold the code number
// without the error bit.
//
struct STATUS_TEXT_ROW {
  UINTN          Code;
  CONST CHAR8    *Text;
};

constexpr STATUS_TEXT_ROW mErrorText[] = {
  {  1, "Load Error"           },
  {  2, "Invalid Parameter"    },
  {  3, "Unsupported"          },
  {  4, "Bad Buffer Size"      },
  {  5, "Buffer Too Small"     },
  {  6, "Not Ready"            },
  {  7, "Device Error"         },
  {  8, "Write Protected"      },
  {  9, "Out of Resources"     },
  { 10, "Volume Corrupt"       },
  { 11, "Volume Full"          },
  { 12, "No Media"             },
  { 13, "Media changed"        },
  { 14, "Not Found"            },
  { 15, "Access Denied"        },
  { 16, "No Response"          },
  { 17, "No mapping"           },
  { 18, "Time out"             },
  { 19, "Not started"          },
  { 20, "Already started"      },
  { 21, "Aborted"              },
  { 22, "ICMP Error"           },
  { 23, "TFTP Error"           },
  { 24, "Protocol Error"       },
  { 25, "Incompatible Version" },
  { 26, "Security Violation"   },
  { 27, "CRC Error"            },
  { 28, "End of Media"         },
  { 31, "End of File"          },
  { 32, "Invalid Language"     },
  { 33, "Compromised Data"     },
};

constexpr STATUS_TEXT_ROW mWarningText[] = {
  { 1, "Warning Unknown Glyph"    },
  { 2, "Warning Delete Failure"   },
  { 3, "Warning Write Failure"    },
  { 4, "Warning Buffer Too Small" },
  { 5, "Warning Stale Data"       },
  { 6, "Warning File System"      },
  { 7, "Warning Reset Required"   },
};

constexpr CHAR8 SUCCESS_TEXT[]           = "Success";
constexpr CHAR8 NOT_AVAILABLE_YET_TEXT[] = "Not Available Yet";

//
// 32-bit forms of the error and OEM bits, for a status that reaches a
// 64-bit build as a 32-bit number.
//
constexpr UINTN ERROR_BIT_32 = 0x80000000u;
constexpr UINTN OEM_BIT_32   = 0x20000000u;

/** Output cursor: characters go in while there is room before the NUL. **/
struct PRINT_OUTPUT {
  CHAR8    *Buffer;
  UINTN    Room;     // characters that fit, NUL excluded
  UINTN    Count;    // characters stored

  VOID
  Put (
    IN CHAR8  Character
    )
  {
    if (Count < Room) {
      Buffer[Count++] = Character;
    }
  }

  VOID
  Repeat (
    IN CHAR8  Character,
    IN UINTN  Times
    )
  {
    for (UINTN Index = 0; (Index < Times) && (Count < Room); Index++) {
      Buffer[Count++] = Character;
    }
  }
};

/**
  TRUE when Status is error code Code (1-based), in the native form or, on a
  64-bit build, in its 32-bit form.
**/
BOOLEAN
IsErrorCode (
  IN RETURN_STATUS  Status,
  IN UINTN          Code
  )
{
  return (Status == ENCODE_ERROR (Code)) || (Status == (ERROR_BIT_32 | Code));
}

/**
  Digits of Value in Radix, most significant first, into Digits.

  @return Number of digits (at least one).
**/
UINTN
ValueToDigits (
  IN  UINT64   Value,
  IN  UINT32   Radix,
  IN  BOOLEAN  LowerCase,
  OUT CHAR8    Digits[NUMBER_DIGITS_MAX]
  )
{
  CHAR8        Reversed[NUMBER_DIGITS_MAX];
  UINTN        Count;
  CONST CHAR8  *DigitText = LowerCase ? HEX_DIGITS_LOWER : HEX_DIGITS;

  Count = 0;
  do {
    Reversed[Count++] = DigitText[Value % Radix];
    Value /= Radix;
  } while ((Value != 0) && (Count < NUMBER_DIGITS_MAX));

  for (UINTN Index = 0; Index < Count; Index++) {
    Digits[Index] = Reversed[Count - 1 - Index];
  }

  return Count;
}

/**
  Put Length characters of Text into a field of Width, space padded.
**/
VOID
PutField (
  IN OUT PRINT_OUTPUT &Output,
  IN     CONST CHAR8  *Text,
  IN     UINTN        Length,
  IN     UINTN        Width,
  IN     UINT32       Flags
  )
{
  UINTN  Padding;

  Padding = (Width > Length) ? Width - Length : 0;
  if ((Flags & FLAG_LEFT_ALIGN) == 0) {
    Output.Repeat (' ', Padding);
  }

  for (UINTN Index = 0; Index < Length; Index++) {
    Output.Put (Text[Index]);
  }

  if ((Flags & FLAG_LEFT_ALIGN) != 0) {
    Output.Repeat (' ', Padding);
  }
}

/**
  Put a number: sign, zero padding or precision digits, then the digits,
  inside a field of Width.
**/
VOID
PutNumber (
  IN OUT PRINT_OUTPUT &Output,
  IN     UINT64       Magnitude,
  IN     BOOLEAN      Negative,
  IN     UINT32       Radix,
  IN     UINTN        Width,
  IN     UINTN        Precision,
  IN     UINT32       Flags
  )
{
  CHAR8  Digits[NUMBER_DIGITS_MAX];
  UINTN  DigitCount;
  CHAR8  Sign;
  UINTN  ZeroCount;
  UINTN  Length;
  UINTN  Padding;

  DigitCount = ValueToDigits (Magnitude, Radix, (Flags & FLAG_LOWER_CASE) != 0, Digits);

  Sign = 0;
  if (Negative) {
    Sign = '-';
  } else if ((Flags & FLAG_SIGN) != 0) {
    Sign = '+';
  } else if ((Flags & FLAG_BLANK) != 0) {
    Sign = ' ';
  }

  ZeroCount = 0;
  if (((Flags & FLAG_PRECISION) != 0) && (Precision > DigitCount)) {
    ZeroCount = Precision - DigitCount;
  }

  Length = DigitCount + ZeroCount + ((Sign != 0) ? 1 : 0);
  if (((Flags & (FLAG_ZERO_PAD | FLAG_LEFT_ALIGN | FLAG_PRECISION)) == FLAG_ZERO_PAD) && (Width > Length)) {
    ZeroCount += Width - Length;
    Length     = Width;
  }

  Padding = (Width > Length) ? Width - Length : 0;
  if ((Flags & FLAG_LEFT_ALIGN) == 0) {
    Output.Repeat (' ', Padding);
  }

  if (Sign != 0) {
    Output.Put (Sign);
  }

  Output.Repeat ('0', ZeroCount);
  for (UINTN Index = 0; Index < DigitCount; Index++) {
    Output.Put (Digits[Index]);
  }

  if ((Flags & FLAG_LEFT_ALIGN) != 0) {
    Output.Repeat (' ', Padding);
  }
}

/**
  Put a UCS-2 string as ASCII (characters above 7Fh become '?'), at most
  MaxLength characters, inside a field of Width.
**/
VOID
PutUnicode (
  IN OUT PRINT_OUTPUT  &Output,
  IN     CONST CHAR16  *Text,
  IN     UINTN         MaxLength,
  IN     UINTN         Width,
  IN     UINT32        Flags
  )
{
  UINTN  Length;
  UINTN  Padding;

  for (Length = 0; (Length < MaxLength) && (Text[Length] != 0); Length++) {
  }

  Padding = (Width > Length) ? Width - Length : 0;
  if ((Flags & FLAG_LEFT_ALIGN) == 0) {
    Output.Repeat (' ', Padding);
  }

  for (UINTN Index = 0; Index < Length; Index++) {
    Output.Put ((Text[Index] <= ASCII_LAST) ? (CHAR8)Text[Index] : UNPRINTABLE);
  }

  if ((Flags & FLAG_LEFT_ALIGN) != 0) {
    Output.Repeat (' ', Padding);
  }
}

/** Length of an ASCII string, at most MaxLength. **/
UINTN
TextLength (
  IN CONST CHAR8  *Text,
  IN UINTN        MaxLength
  )
{
  UINTN  Length;

  for (Length = 0; (Length < MaxLength) && (Text[Length] != 0); Length++) {
  }

  return Length;
}

/** Put a GUID in registry format, upper-case hex. **/
VOID
PutGuid (
  IN OUT PRINT_OUTPUT &Output,
  IN     CONST GUID   *Guid,
  IN     UINTN        Width,
  IN     UINT32       Flags
  )
{
  constexpr UINTN GUID_TEXT_LENGTH = 36;
  CHAR8           Text[GUID_TEXT_LENGTH + 1];
  PRINT_OUTPUT    GuidOutput = { Text, GUID_TEXT_LENGTH, 0 };

  PutNumber (GuidOutput, Guid->Data1, FALSE, 16, 8, 0, FLAG_ZERO_PAD);
  GuidOutput.Put ('-');
  PutNumber (GuidOutput, Guid->Data2, FALSE, 16, 4, 0, FLAG_ZERO_PAD);
  GuidOutput.Put ('-');
  PutNumber (GuidOutput, Guid->Data3, FALSE, 16, 4, 0, FLAG_ZERO_PAD);
  GuidOutput.Put ('-');
  for (UINTN Index = 0; Index < sizeof (Guid->Data4); Index++) {
    if (Index == 2) {
      GuidOutput.Put ('-');
    }

    PutNumber (GuidOutput, Guid->Data4[Index], FALSE, 16, 2, 0, FLAG_ZERO_PAD);
  }

  PutField (Output, Text, GuidOutput.Count, Width, Flags);
}

} // namespace

/**
  Text of a status as %r prints it.

  @param[in]  Status       The status.
  @param[out] Scratch      Room for the hex form of an unknown status (9 bytes).
  @param[in]  ScratchSize  Bytes at Scratch.

  @return A constant text, or Scratch holding the 32-bit value as %08X (cut
          to ScratchSize; "" when there is no scratch room).
**/
CONST CHAR8 *
EFIAPI
StatusCodeText (
  IN  RETURN_STATUS  Status,
  OUT CHAR8          *Scratch,
  IN  UINTN          ScratchSize
  )
{
  PRINT_OUTPUT  Output;

  if (Status == RETURN_SUCCESS) {
    return SUCCESS_TEXT;
  }

  if ((Status == EFI_NOT_AVAILABLE_YET) || (Status == (ERROR_BIT_32 | OEM_BIT_32 | 2))) {
    return NOT_AVAILABLE_YET_TEXT;
  }

  for (CONST STATUS_TEXT_ROW &Row : mErrorText) {
    if (IsErrorCode (Status, Row.Code)) {
      return Row.Text;
    }
  }

  for (CONST STATUS_TEXT_ROW &Row : mWarningText) {
    if (Status == ENCODE_WARNING (Row.Code)) {
      return Row.Text;
    }
  }

  if ((Scratch == NULL) || (ScratchSize == 0)) {
    return "";
  }

  Output = { Scratch, ScratchSize - 1, 0 };
  PutNumber (Output, StatusTo32 (Status), FALSE, 16, STATUS_TEXT_DIGITS, 0, FLAG_ZERO_PAD);
  Scratch[Output.Count] = '\0';
  return Scratch;
}

/**
  Format into StartOfBuffer, which holds BufferSize bytes.

  @param[out] StartOfBuffer  Output buffer.
  @param[in]  BufferSize     Bytes at StartOfBuffer, NUL included.
  @param[in]  FormatString   Format (see the file header).
  @param[in]  Marker         Arguments.

  @return Characters written, NUL excluded (0 when BufferSize is 0).
**/
UINTN
EFIAPI
AsciiVSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  IN  VA_LIST      Marker
  )
{
  PRINT_OUTPUT  Output;
  CONST CHAR8   *Format;
  UINT32        Flags;
  UINTN         Width;
  UINTN         Precision;
  CHAR8         Character;
  VA_LIST       Arguments;

  if ((StartOfBuffer == NULL) || (BufferSize == 0)) {
    return 0;
  }

  Output = { StartOfBuffer, BufferSize - 1, 0 };
  if (FormatString == NULL) {
    StartOfBuffer[0] = '\0';
    return 0;
  }

  VA_COPY (Arguments, Marker);
  Format = FormatString;
  while ((*Format != '\0') && (Output.Count < Output.Room)) {
    if (*Format != '%') {
      Output.Put (*Format++);
      continue;
    }

    Format++;
    Flags     = 0;
    Width     = 0;
    Precision = 0;

    //
    // Flags.
    //
    for (BOOLEAN MoreFlags = TRUE; MoreFlags; ) {
      switch (*Format) {
        case '-': Flags |= FLAG_LEFT_ALIGN; Format++; break;
        case '0': Flags |= FLAG_ZERO_PAD;   Format++; break;
        case '+': Flags |= FLAG_SIGN;       Format++; break;
        case ' ': Flags |= FLAG_BLANK;      Format++; break;
        default:  MoreFlags = FALSE;                  break;
      }
    }

    //
    // Width and precision: a number or '*' (an unsigned int argument).
    //
    if (*Format == '*') {
      Width = VA_ARG (Arguments, unsigned int);
      Format++;
    } else {
      while ((*Format >= '0') && (*Format <= '9')) {
        Width = (Width < FIELD_LIMIT) ? Width * 10 + (UINTN)(*Format - '0') : FIELD_LIMIT;
        Format++;
      }
    }

    if (*Format == '.') {
      Flags |= FLAG_PRECISION;
      Format++;
      if (*Format == '*') {
        Precision = VA_ARG (Arguments, unsigned int);
        Format++;
      } else {
        while ((*Format >= '0') && (*Format <= '9')) {
          Precision = (Precision < FIELD_LIMIT) ? Precision * 10 + (UINTN)(*Format - '0') : FIELD_LIMIT;
          Format++;
        }
      }
    }

    Width     = (Width > FIELD_LIMIT) ? FIELD_LIMIT : Width;
    Precision = (Precision > FIELD_LIMIT) ? FIELD_LIMIT : Precision;

    while ((*Format == 'l') || (*Format == 'L')) {
      Flags |= FLAG_LONG;
      Format++;
    }

    Character = *Format;
    if (Character == '\0') {
      break;
    }

    Format++;
    switch (Character) {
      case 'a': {
        CONST CHAR8  *Text = VA_ARG (Arguments, CONST CHAR8 *);
        UINTN        MaxLength = ((Flags & FLAG_PRECISION) != 0) ? Precision : FIELD_LIMIT;
        if (Text == NULL) {
          Text = NULL_STRING_TEXT;
        }

        PutField (Output, Text, TextLength (Text, MaxLength), Width, Flags);
        break;
      }

      case 's':
      case 'S': {
        CONST CHAR16  *Text = VA_ARG (Arguments, CONST CHAR16 *);
        UINTN         MaxLength = ((Flags & FLAG_PRECISION) != 0) ? Precision : FIELD_LIMIT;
        if (Text == NULL) {
          PutField (Output, NULL_STRING_TEXT, TextLength (NULL_STRING_TEXT, MaxLength), Width, Flags);
        } else {
          PutUnicode (Output, Text, MaxLength, Width, Flags);
        }

        break;
      }

      case 'c': {
        CHAR8  Text = (CHAR8)VA_ARG (Arguments, unsigned int);
        PutField (Output, &Text, 1, Width, Flags);
        break;
      }

      case 'g': {
        CONST GUID  *Guid = VA_ARG (Arguments, CONST GUID *);
        if (Guid == NULL) {
          PutField (Output, NULL_GUID_TEXT, TextLength (NULL_GUID_TEXT, FIELD_LIMIT), Width, Flags);
        } else {
          PutGuid (Output, Guid, Width, Flags);
        }

        break;
      }

      case 'r': {
        CHAR8        Scratch[STATUS_TEXT_DIGITS + 1];
        CONST CHAR8  *Text = StatusCodeText (VA_ARG (Arguments, RETURN_STATUS), Scratch, sizeof (Scratch));
        PutField (Output, Text, TextLength (Text, FIELD_LIMIT), Width, Flags);
        break;
      }

      case 'p': {
        UINTN  Value = (UINTN)VA_ARG (Arguments, VOID *);
        PutNumber (Output, Value, FALSE, 16, sizeof (UINTN) * 2, 0, FLAG_ZERO_PAD);
        break;
      }

      case 'd': {
        INT64  Value;
        if ((Flags & FLAG_LONG) != 0) {
          Value = VA_ARG (Arguments, INT64);
        } else {
          Value = VA_ARG (Arguments, int);
        }

        //
        // The magnitude of the most negative value does not fit INT64; take
        // it in unsigned arithmetic.
        //
        PutNumber (Output, (Value < 0) ? (UINT64)0 - (UINT64)Value : (UINT64)Value, Value < 0, 10,
                   Width, Precision, Flags);
        break;
      }

      case 'u':
      case 'x':
      case 'X': {
        UINT64  Value;
        if ((Flags & FLAG_LONG) != 0) {
          Value = VA_ARG (Arguments, UINT64);
        } else {
          Value = VA_ARG (Arguments, unsigned int);
        }

        if (Character == 'x') {
          Flags |= FLAG_LOWER_CASE;
        }

        PutNumber (Output, Value, FALSE, (Character == 'u') ? 10 : 16, Width, Precision,
                   Flags & ~(FLAG_SIGN | FLAG_BLANK));
        break;
      }

      case '%':
        Output.Put ('%');
        break;

      default:
        //
        // Unknown conversion: show it as it stands so the mistake is visible.
        //
        Output.Put ('%');
        Output.Put (Character);
        break;
    }
  }

  VA_END (Arguments);
  StartOfBuffer[Output.Count] = '\0';
  return Output.Count;
}

/**
  Format into StartOfBuffer, which holds BufferSize bytes.

  @return Characters written, NUL excluded.
**/
UINTN
EFIAPI
AsciiSPrint (
  OUT CHAR8        *StartOfBuffer,
  IN  UINTN        BufferSize,
  IN  CONST CHAR8  *FormatString,
  ...
  )
{
  VA_LIST  Marker;
  UINTN    Count;

  VA_START (Marker, FormatString);
  Count = AsciiVSPrint (StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END (Marker);
  return Count;
}
