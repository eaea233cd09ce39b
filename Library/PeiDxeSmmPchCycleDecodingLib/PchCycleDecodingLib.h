/** @file
  LPC generic I/O decode ranges of the PCH LPC/eSPI bridge (bus 0, device 31,
  function 0) and their mirrors in the DMI port's private configuration
  space.

  A generic range register: bit 0 enable, bits 15:2 base address bits 15:2,
  bits 23:18 address mask bits 7:2 (a set mask bit makes that address bit a
  don't-care bit). LPC ranges 0-3 are at configuration offsets 84h-90h, the
  single eSPI CS1# range at A4h, the mirrors of LPC ranges 0-3 at PCR port
  4Dh offsets E30h-E3Ch.
**/
#ifndef LIBRARY_PCH_CYCLE_DECODING_LIB_H_
#define LIBRARY_PCH_CYCLE_DECODING_LIB_H_

#include <Base.h>

/** One decoded range register. **/
typedef struct {
  UINT32  BaseAddr : 16;   // register bits 15:2, low two bits 0
  UINT32  Length   : 15;   // (mask field x 4) + 4
  UINT32  Enabled  : 1;
} GENERIC_IO_RANGE;

static_assert (sizeof (GENERIC_IO_RANGE) == 4, "a decoded range is packed in 32 bits");

constexpr UINTN PCH_GENERIC_IO_RANGE_COUNT = 4;

typedef struct {
  GENERIC_IO_RANGE  Range[PCH_GENERIC_IO_RANGE_COUNT];
} GENERIC_IO_RANGE_LIST;

/** Which range registers a list is read from. **/
typedef enum {
  PchLpcGenericIoRange     = 0,   // LPC ranges 0-3
  PchEspiCs1GenericIoRange = 1    // the eSPI CS1# range, as entry 0
} PCH_GENERIC_IO_RANGE_TYPE;

/**
  Forward Length I/O ports from Address to LPC through a free LPC generic
  range and its mirror.

  @retval EFI_SUCCESS            Decoded, or already inside an enabled LPC range.
  @retval EFI_INVALID_PARAMETER  Malformed request (asserted); nothing written.
  @retval EFI_UNSUPPORTED        Clashes with the eSPI CS1# range, or the mirrors are locked.
  @retval EFI_OUT_OF_RESOURCES   No LPC range is free.
**/
EFI_STATUS EFIAPI LpcGenericIoDecodeSet (IN UINT16 Address, IN UINT32 Length);

/**
  Read the ranges of one kind. The CS1# kind fills entry 0; entries 1-3 are zero.

  @retval EFI_SUCCESS            List filled.
  @retval EFI_INVALID_PARAMETER  List is NULL (asserted).
**/
EFI_STATUS EFIAPI GenericIoRangeListGet (IN PCH_GENERIC_IO_RANGE_TYPE Type, OUT GENERIC_IO_RANGE_LIST *List);

/**
  Write the mirror of LPC range Index for a request.

  @retval EFI_SUCCESS            Mirror written.
  @retval EFI_UNSUPPORTED        The mirrors are locked (EFCh bit 31, asserted); nothing written.
  @retval EFI_INVALID_PARAMETER  Index above 3 (asserted); nothing written.
**/
EFI_STATUS EFIAPI DmiGenericIoRangeMirrorSet (IN UINT16 Address, IN UINT32 Length, IN UINTN Index);

#endif
