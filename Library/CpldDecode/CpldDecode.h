/** @file
  PCH I/O decode of the board CPLD (E0h-EFh) and the board windows at CA0h,
  CB0h and 680h: LPC generic ranges, or the eSPI CS1# range for the CPLD
  when the LPC/eSPI bridge runs in eSPI mode.
**/
#ifndef LIBRARY_CPLD_DECODE_H_
#define LIBRARY_CPLD_DECODE_H_

#include <Base.h>

/**
  The four words handed to the host register-access service: the PCI
  location (bus 27:20, device 19:15, function 14:12, register 11:0), segment
  and count, access type (7:0) and width code (11:8), attribute buffer.
**/
typedef struct {
  UINT32  Location;
  UINT32  SegmentCount;
  UINT32  AccessTypeWidth;
  UINT32  Attributes;
} REGISTER_ADDRESS_RECORD;

/** Function of the register-access service that gives a register's flat memory address. **/
typedef UINTN (EFIAPI *REGISTER_FLAT_ADDRESS_GET)(IN REGISTER_ADDRESS_RECORD *Record);

/** Decode the board windows and the CPLD. @retval EFI_SUCCESS Always. **/
EFI_STATUS EFIAPI VinqPchIODecode (VOID);

/**
  Point the eSPI CS1# generic range (and its mirror) at E0h-EFh.

  @retval EFI_SUCCESS      Range, mirror and A0h bit 14 written.
  @retval EFI_UNSUPPORTED  PCR 4Dh 2234h bit 31 locks them; nothing written.
**/
EFI_STATUS EFIAPI PcheSPICs1GenIoRangeSet (VOID);

/** @return Flat memory address of the configuration space of bus 0 device 31 function 0. **/
UINTN EFIAPI LpcEspiConfigBaseGet (VOID);

#endif
