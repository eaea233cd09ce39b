/** @file
  Formatted print into ASCII buffers.

  Conversions: %a (ASCII string), %s (UCS-2 string), %r (status text), %x %X
  (hex), %d (signed), %u (unsigned), %p (pointer), %c (character), %%. Flags
  '0' (zero pad) and '-' (left align), a width (number or '*'), and the 'l'
  prefix for 64-bit values. %d, %u, %x and %X take 32-bit arguments unless
  prefixed with 'l'; %r takes an RETURN_STATUS; %p a pointer.
  %x prints lower-case hex digits, %X upper-case ones; %p prints
  sizeof (UINTN) * 2 zero-padded upper-case digits; %g takes a GUID pointer.
  '\n' is not translated.
**/
#ifndef PLATFORM_SERVICES_PRINT_LIB_H_
#define PLATFORM_SERVICES_PRINT_LIB_H_

#include <Base.h>

/**
  Format into StartOfBuffer, which holds BufferSize bytes. The output is
  always NUL-terminated when BufferSize is not 0.

  @return The number of characters written, not counting the NUL.
**/
UINTN EFIAPI AsciiVSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString,
                           IN VA_LIST Marker);
UINTN EFIAPI AsciiSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, ...);

/** Text of a status as %r prints it ("Success", "Invalid Parameter", ...). **/
CONST CHAR8 *EFIAPI StatusCodeText (IN RETURN_STATUS Status, OUT CHAR8 *Scratch, IN UINTN ScratchSize);

#endif // PLATFORM_SERVICES_PRINT_LIB_H_
