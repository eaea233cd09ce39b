/** @file
  PCH I/O decode of the board CPLD (E0h-EFh) and the board windows.
**/
#ifndef LIBRARY_CPLD_DECODE_H_
#define LIBRARY_CPLD_DECODE_H_

#include <Base.h>

EFI_STATUS EFIAPI VinqPchIODecode (VOID);

#endif
