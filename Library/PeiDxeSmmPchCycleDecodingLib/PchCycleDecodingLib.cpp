/** @file
  LPC generic I/O decode: the four LPC generic range registers of the
  LPC/eSPI bridge, their mirrors in the DMI port, and the eSPI CS1# range
  they must not clash with.

  The bridge forwards a port to LPC only when an enabled range register and
  its mirror both cover it, so the mirror is written first: a locked mirror
  then leaves the LPC register unwritten as well.
**/
#include <Library/PeiDxeSmmPchCycleDecodingLib/PchCycleDecodingLib.h>

#include <Library/DebugLib.h>
#include <Library/PciLib.h>
#include <Library/PeiDxeSmmPchPcrLib/PchPcrLib.h>

namespace {

constexpr CONST CHAR8 *CYCLE_DECODING_FILE = "Library/PeiDxeSmmPchCycleDecodingLib/PeiDxeSmmPchCycleDecodingLib";
constexpr UINTN  CYCLE_DECODING_LINE_PARAMETER   = 118;
constexpr UINTN  CYCLE_DECODING_LINE_LOW_WINDOW  = 137;
constexpr UINTN  CYCLE_DECODING_LINE_NO_LIST     = 212;
constexpr UINTN  CYCLE_DECODING_LINE_MIRROR_LOCK = 266;
constexpr UINTN  CYCLE_DECODING_LINE_MIRROR_INDEX = 259;

/** LPC/eSPI bridge, bus 0 device 31 function 0. **/
constexpr UINT16 R_LPC_CFG_GEN1_DEC   = 0x84;   // LPC range 0; ranges 1-3 follow every 4 bytes
constexpr UINT16 R_LPC_CFG_CS1_GEN_DEC = 0xA4;  // eSPI CS1# range
constexpr UINT16 S_LPC_CFG_GEN_DEC    = 4;

constexpr UINT32 B_GEN_DEC_EN          = BIT0;
constexpr UINT32 B_GEN_DEC_BASE        = 0x0000FFFC;
constexpr UINT8  N_GEN_DEC_MASK        = 16;
constexpr UINT32 B_GEN_DEC_MASK_FIELD  = 0x000000FC;   // mask bits 7:2, after the shift
constexpr UINT32 GEN_DEC_MIN_LENGTH    = 4;
constexpr UINT32 GEN_DEC_MAX_LENGTH    = 0x100;
constexpr UINT32 LOW_IO_LIMIT          = 0x100;

/** DMI port: mirrors of LPC ranges 0-3 and their lock. **/
constexpr UINT16 R_PCH_DMI_PCR_LPCLGIR1 = 0x0E30;
constexpr UINT16 S_PCH_DMI_PCR_LPCLGIR  = 4;
constexpr UINT16 R_PCH_DMI_PCR_GENLOCK  = 0x0EFC;
constexpr UINT32 B_PCH_DMI_PCR_GENLOCK  = BIT31;

/** I/O windows below 100h that may be forwarded to LPC. **/
struct LOW_IO_WINDOW {
  UINT16  Start;
  UINT16  Length;
};

constexpr LOW_IO_WINDOW LOW_IO_WINDOWS[] = {
  //  Start   Length
  { 0x0000, 0x0020 },
  { 0x0044, 0x0008 },
  { 0x0054, 0x000C },
  { 0x0068, 0x0008 },
  { 0x0080, 0x0010 },
  { 0x00C0, 0x0040 },
};

/** Register value of a request: mask from the length, base, enable. **/
UINT32
GenericRangeValue (
  IN UINT16  Address,
  IN UINT32  Length
  )
{
  return (((Length - 1) & B_GEN_DEC_MASK_FIELD) << N_GEN_DEC_MASK) | (Address & B_GEN_DEC_BASE) | B_GEN_DEC_EN;
}

BOOLEAN
InLowWindow (
  IN UINT32  Address,
  IN UINT32  Length
  )
{
  for (const LOW_IO_WINDOW &Window : LOW_IO_WINDOWS) {
    if (Address >= Window.Start && Address + Length <= (UINT32)Window.Start + Window.Length) {
      return TRUE;
    }
  }
  return FALSE;
}

/** An enabled range holds the whole request. **/
BOOLEAN
RangeContains (
  IN CONST GENERIC_IO_RANGE  &Range,
  IN UINT32                  Address,
  IN UINT32                  Length
  )
{
  return Range.Enabled != 0 && Address >= Range.BaseAddr &&
         Address + Length <= (UINT32)Range.BaseAddr + Range.Length;
}

/**
  An enabled range and the request share a port, both ends counted
  inclusively (a request that ends where the range begins clashes). This
  also holds when the request encloses the whole range.
**/
BOOLEAN
RangeOverlaps (
  IN CONST GENERIC_IO_RANGE  &Range,
  IN UINT32                  Address,
  IN UINT32                  Length
  )
{
  return Range.Enabled != 0 && Address <= (UINT32)Range.BaseAddr + Range.Length &&
         Address + Length >= Range.BaseAddr;
}

} // namespace

/**
  Forward Length I/O ports from Address to LPC through a free LPC generic
  range and its mirror.

  @param[in] Address  First port; a multiple of 4 and of the decoded size.
  @param[in] Length   A power of two, 1 to 100h; below 4 decodes 4 ports.

  @retval EFI_SUCCESS            Decoded, or already inside an enabled LPC range (nothing written).
  @retval EFI_INVALID_PARAMETER  Malformed request or a port below 100h outside the low
                                 windows (asserted); nothing written.
  @retval EFI_UNSUPPORTED        The request clashes with the enabled eSPI CS1# range, or the
                                 mirrors are locked; nothing written.
  @retval EFI_OUT_OF_RESOURCES   All four LPC ranges are in use; nothing written.
**/
EFI_STATUS
EFIAPI
LpcGenericIoDecodeSet (
  IN UINT16  Address,
  IN UINT32  Length
  )
{
  GENERIC_IO_RANGE_LIST  LpcList;
  GENERIC_IO_RANGE_LIST  Cs1List;
  EFI_STATUS             Status;
  UINT32                 Decoded;
  UINTN                  Index;

  //
  // A range register decodes a naturally aligned block of 4 to 256 ports.
  // A zero length would open all 256 ports, and a base that is not a
  // multiple of the block would open a different block than asked for.
  // That holds below 100h too: the whole low window 44h-4Bh is no aligned
  // block, and its register value would open 40h-47h, ports outside every
  // low window, while 48h-4Bh stayed closed. Its aligned parts (44h and 48h,
  // 4 ports each) are decoded.
  //
  Decoded = (Length < GEN_DEC_MIN_LENGTH) ? GEN_DEC_MIN_LENGTH : Length;
  if (Length == 0 || (Length & (Length - 1)) != 0 || (Address & 3) != 0 || Length > GEN_DEC_MAX_LENGTH ||
      (Address & (Decoded - 1)) != 0) {
    DebugAssert (CYCLE_DECODING_FILE, CYCLE_DECODING_LINE_PARAMETER, ASSERT_FALSE_TEXT);
    return EFI_INVALID_PARAMETER;
  }
  if (Address < LOW_IO_LIMIT && !InLowWindow (Address, Length)) {
    DebugAssert (CYCLE_DECODING_FILE, CYCLE_DECODING_LINE_LOW_WINDOW, ASSERT_FALSE_TEXT);
    return EFI_INVALID_PARAMETER;
  }

  Status = GenericIoRangeListGet (PchLpcGenericIoRange, &LpcList);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  for (Index = 0; Index < PCH_GENERIC_IO_RANGE_COUNT; Index++) {
    if (RangeContains (LpcList.Range[Index], Address, Length)) {
      return EFI_SUCCESS;
    }
  }

  //
  // The CS1# range sends its ports to the second eSPI device; the same
  // ports must not go to LPC as well. A list that cannot be read has no
  // range to clash with.
  //
  if (!EFI_ERROR (GenericIoRangeListGet (PchEspiCs1GenericIoRange, &Cs1List)) &&
      RangeOverlaps (Cs1List.Range[0], Address, Length)) {
    return EFI_UNSUPPORTED;
  }

  for (Index = 0; Index < PCH_GENERIC_IO_RANGE_COUNT; Index++) {
    if (LpcList.Range[Index].Enabled == 0) {
      break;
    }
  }
  if (Index == PCH_GENERIC_IO_RANGE_COUNT) {
    return EFI_OUT_OF_RESOURCES;
  }

  Status = DmiGenericIoRangeMirrorSet (Address, Length, Index);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  PciExpressWrite32 (PCI_EXPRESS_LIB_ADDRESS (0, 31, 0, R_LPC_CFG_GEN1_DEC + S_LPC_CFG_GEN_DEC * Index),
                     GenericRangeValue (Address, Length));
  return EFI_SUCCESS;
}

/**
  Read the generic ranges of one kind into List.

  @param[in]  Type  LPC ranges 0-3, or the eSPI CS1# range as entry 0.
  @param[out] List  Four decoded ranges; entries 1-3 of the CS1# kind are zero.

  @retval EFI_SUCCESS            List filled.
  @retval EFI_INVALID_PARAMETER  List is NULL (asserted).
**/
EFI_STATUS
EFIAPI
GenericIoRangeListGet (
  IN  PCH_GENERIC_IO_RANGE_TYPE  Type,
  OUT GENERIC_IO_RANGE_LIST      *List
  )
{
  UINTN   Index;
  UINT32  Value;
  UINT16  Register;

  if (List == NULL) {
    DebugAssert (CYCLE_DECODING_FILE, CYCLE_DECODING_LINE_NO_LIST, ASSERT_FALSE_TEXT);
    return EFI_INVALID_PARAMETER;
  }
  for (Index = 0; Index < PCH_GENERIC_IO_RANGE_COUNT; Index++) {
    List->Range[Index] = GENERIC_IO_RANGE{};
    if (Type == PchEspiCs1GenericIoRange && Index > 0) {
      continue;
    }
    Register = (Type == PchEspiCs1GenericIoRange) ? R_LPC_CFG_CS1_GEN_DEC
                                                  : (UINT16)(R_LPC_CFG_GEN1_DEC + S_LPC_CFG_GEN_DEC * Index);
    Value    = PciExpressRead32 (PCI_EXPRESS_LIB_ADDRESS (0, 31, 0, Register));
    List->Range[Index].BaseAddr = Value & B_GEN_DEC_BASE;
    List->Range[Index].Length   = ((Value >> N_GEN_DEC_MASK) & B_GEN_DEC_MASK_FIELD) + GEN_DEC_MIN_LENGTH;
    List->Range[Index].Enabled  = Value & B_GEN_DEC_EN;
  }
  return EFI_SUCCESS;
}

/**
  Write the DMI mirror of LPC range Index with the register value of a
  request, unless the mirrors are locked.

  @param[in] Address  First port of the request.
  @param[in] Length   Length of the request.
  @param[in] Index    LPC range 0-3.

  @retval EFI_SUCCESS            Mirror written.
  @retval EFI_UNSUPPORTED        EFCh bit 31 locks the mirrors (asserted); nothing written.
  @retval EFI_INVALID_PARAMETER  Index above 3 (asserted); nothing written.
**/
EFI_STATUS
EFIAPI
DmiGenericIoRangeMirrorSet (
  IN UINT16  Address,
  IN UINT32  Length,
  IN UINTN   Index
  )
{
  //
  // Past range 3 lie other DMI registers; an index there would overwrite one.
  //
  if (Index >= PCH_GENERIC_IO_RANGE_COUNT) {
    DebugAssert (CYCLE_DECODING_FILE, CYCLE_DECODING_LINE_MIRROR_INDEX, ASSERT_FALSE_TEXT);
    return EFI_INVALID_PARAMETER;
  }
  if ((PcrRead32 (PID_DMI, R_PCH_DMI_PCR_GENLOCK) & B_PCH_DMI_PCR_GENLOCK) != 0) {
    DebugAssert (CYCLE_DECODING_FILE, CYCLE_DECODING_LINE_MIRROR_LOCK, ASSERT_FALSE_TEXT);
    return EFI_UNSUPPORTED;
  }
  PcrWrite32 (PID_DMI, (UINT32)(R_PCH_DMI_PCR_LPCLGIR1 + S_PCH_DMI_PCR_LPCLGIR * Index),
              GenericRangeValue (Address, Length));
  return EFI_SUCCESS;
}
