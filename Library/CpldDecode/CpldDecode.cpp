/** @file
  CPLD I/O decode. The decode window programming is not part of this image
  yet; the call returns success, as it does whatever its requests return.
**/
#include <Library/CpldDecode/CpldDecode.h>

/**
  Decode the board windows and the CPLD on LPC or eSPI CS1#.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS
EFIAPI
VinqPchIODecode (
  VOID
  )
{
  return EFI_SUCCESS;
}
