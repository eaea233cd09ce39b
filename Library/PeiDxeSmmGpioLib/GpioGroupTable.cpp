/** @file
  GPIO pad model of the PCH: 15 groups in two communities (sideband ports
  C2h and C5h), their register offsets, the validity checks and the
  addressing of every GPIO register in private configuration space.
**/
#include <Library/PeiDxeSmmGpioLib/GpioPrivateLib.h>

#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PeiDxeSmmPchPcrLib/PchPcrLib.h>

namespace {

constexpr UINTN LINE_PAD_NOT_THIS_CHIPSET = 181;
constexpr UINTN LINE_PAD_OUT_OF_RANGE     = 193;
constexpr UINTN LINE_GROUP_OUT_OF_RANGE   = 233;
constexpr UINTN LINE_DW_OUT_OF_RANGE      = 240;
constexpr UINTN LINE_REGISTER_MISSING     = 305;

/** Each pad has a 4-bit field in the ownership registers; the owner is its low 2 bits (0 = host). **/
constexpr UINT32 GPIO_OWNERSHIP_PADS_PER_DW = 8;
constexpr UINT32 GPIO_OWNERSHIP_BITS        = 4;
constexpr UINT32 GPIO_OWNER_MASK            = 0x3;
/** The pad-configuration and output-state lock registers of a group interleave, 8 bytes apart per word. **/
constexpr UINT16 GPIO_LOCK_DW_STRIDE        = 8;
constexpr UINT16 GPIO_DW_STRIDE             = 4;

//
// PortId, pad byte, Ownership, HostSwOwnership, IntStatus, IntEnable, GpeStatus, GpeEnable, SmiStatus, SmiEnable,
// NmiStatus, NmiEnable, ConfigLock, OutputLock, PadConfig, PadCount.
//
constexpr GPIO_GROUP_RECORD mGpioGroupTable[GPIO_GROUP_COUNT] = {
  { PID_GPIOCOM0, 0, 0x020, 0x120, 0x200, 0x230, 0x260, 0x290, 0x2C0, 0x2F0, 0x320, 0x350, 0x0C0, 0x0C4, 0x0800, 24 },  // GPP_A
  { PID_GPIOCOM0, 0, 0x02C, 0x124, 0x204, 0x234, 0x264, 0x294, 0x2C4, 0x2F4, 0x324, 0x354, 0x0C8, 0x0CC, 0x0980, 24 },  // GPP_B
  { PID_GPIOCOM0, 0, 0x038, 0x128, 0x208, 0x238, 0x268, 0x298, 0x2C8, 0x2F8, 0x328, 0x358, 0x0D0, 0x0D4, 0x0B00, 23 },  // GPP_C
  { PID_GPIOCOM0, 0, 0x044, 0x12C, 0x20C, 0x23C, 0x26C, 0x29C, 0x2CC, 0x2FC, 0x32C, 0x35C, 0x0D8, 0x0DC, 0x0C70, 20 },  // GPP_D
  { PID_GPIOCOM0, 0, 0x050, 0x130, 0x210, 0x240, 0x270, 0x2A0, 0x2D0, 0x300, 0x330, 0x360, 0x0E0, 0x0E4, 0x0DB0,  6 },  // GPP_E
  { PID_GPIOCOM0, 0, 0x054, 0x134, 0x214, 0x244, 0x274, 0x2A4, 0x2D4, 0x304, 0x334, 0x364, 0x0E8, 0x0EC, 0x0E10,  5 },  // GPP_F
  { PID_GPIOCOM0, 0, 0x058, 0x138, 0x218, 0x248, 0x278, 0x2A8, 0x2D8, 0x308, 0x338, 0x368, 0x0F0, 0x0F4, 0x0E60, 10 },  // GPP_G
  { PID_GPIOCOM0, 0, 0x060, 0x13C, 0x21C, 0x24C, 0x27C, 0x2AC, 0x2DC, 0x30C, 0x33C, 0x36C, 0x0F8, 0x0FC, 0x0F00, 12 },  // GPP_H
  { PID_GPIOCOM0, 0, 0x068, 0x140, 0x220, 0x250, 0x280, 0x2B0, 0x2E0, 0x310, 0x340, 0x370, 0x100, 0x104, 0x0FC0, 20 },  // GPP_I
  { PID_GPIOCOM0, 0, 0x074, 0x144, 0x224, 0x254, 0x284, 0x2B4, 0x2E4, 0x314, 0x344, 0x374, 0x108, 0x10C, 0x1100,  1 },  // GPP_J
  { PID_GPIOCOM0, 0, 0x078, 0x148, 0x228, 0x258, 0x288, 0x2B8, 0x2E8, 0x318, 0x348, 0x378, 0x110, 0x114, 0x1110, 23 },  // GPP_K
  { PID_GPIOCOM1, 0, 0x020, 0x120, 0x200, 0x230, 0x260, 0x290, 0x2C0, 0x2F0, 0x320, 0x350, 0x0C0, 0x0C4, 0x0800, 24 },  // GPP_L
  { PID_GPIOCOM1, 0, 0x02C, 0x124, 0x204, 0x234, 0x264, 0x294, 0x2C4, 0x2F4, 0x324, 0x354, 0x0C8, 0x0CC, 0x0980, 11 },  // GPP_M
  { PID_GPIOCOM1, 0, 0x034, 0x128, 0x208, 0x238, 0x268, 0x298, 0x2C8, 0x2F8, 0x328, 0x358, 0x0D0, 0x0D4, 0x0A30, 23 },  // GPP_N
  { PID_GPIOCOM1, 0, 0x040, 0x12C, 0x20C, 0x23C, 0x26C, 0x29C, 0x2CC, 0x2FC, 0x32C, 0x35C, 0x0D8, 0x0DC, 0x0BA0, 11 },  // GPP_O
};

/** Offset of a register kind in a group's record, or FFFFh for a kind that does not exist. **/
UINT16
GpioKindOffset (
  IN CONST GPIO_GROUP_RECORD  *Record,
  IN UINT32                   Kind
  )
{
  switch (Kind) {
    case GpioHostSwOwnershipRegister: return Record->HostSwOwnershipOffset;
    case GpioGpeEnableRegister:       return Record->GpeEnableOffset;
    case GpioGpeStatusRegister:       return Record->GpeStatusOffset;
    case GpioSmiEnableRegister:       return Record->SmiEnableOffset;
    case GpioSmiStatusRegister:       return Record->SmiStatusOffset;
    case GpioNmiEnableRegister:       return Record->NmiEnableOffset;
    case GpioConfigLockRegister:      return Record->ConfigLockOffset;
    case GpioOutputLockRegister:      return Record->OutputLockOffset;
    default:                          return GPIO_NO_REGISTER;
  }
}

} // namespace

CONST GPIO_GROUP_RECORD *
GpioGroupRecordGet (
  IN UINT32  GroupIndex
  )
{
  return GroupIndex < GPIO_GROUP_COUNT ? &mGpioGroupTable[GroupIndex] : NULL;
}

UINTN
GpioRegisterAddress (
  IN CONST GPIO_GROUP_RECORD  *Record,
  IN UINT16                   Offset
  )
{
  return PCH_PCR_ADDRESS (Record->PortId, Offset);
}

VOID
GpioRegisterUpdate (
  IN CONST GPIO_GROUP_RECORD  *Record,
  IN UINT16                   Offset,
  IN UINT32                   Mask,
  IN UINT32                   Value
  )
{
  (VOID)MmioAndThenOr32 (GpioRegisterAddress (Record, Offset), ~Mask, Value);
}

/**
  TRUE when Pad carries this chipset's id and a group index of this PCH.
**/
BOOLEAN
EFIAPI
GpioPadIdIsThisChipset (
  IN GPIO_PAD  Pad
  )
{
  return ((Pad >> GPIO_CHIPSET_ID_SHIFT) & GPIO_CHIPSET_ID_MASK) == GPIO_CHIPSET_ID &&
         GpioGroupIndex (Pad) < GPIO_GROUP_COUNT;
}

/**
  TRUE when Pad is a pad of this chipset within its group's range; prints
  and asserts otherwise.
**/
BOOLEAN
EFIAPI
GpioPadIsValid (
  IN GPIO_PAD  Pad
  )
{
  if (!GpioPadIdIsThisChipset (Pad)) {
    DEBUG ((DEBUG_ERROR, "GPIO ERROR: Incorrect GpioPad (0x%08x) used on this chipset!\n", Pad));
    DebugAssert (GPIO_LIB_FILE, LINE_PAD_NOT_THIS_CHIPSET, ASSERT_FALSE_TEXT);
    return FALSE;
  }
  if (GpioPadNumber (Pad) >= mGpioGroupTable[GpioGroupIndex (Pad)].PadCount) {
    DEBUG ((DEBUG_ERROR, "GPIO ERROR: Pin number (%d) exceeds possible range for this group\n", GpioPadNumber (Pad)));
    DebugAssert (GPIO_LIB_FILE, LINE_PAD_OUT_OF_RANGE, ASSERT_FALSE_TEXT);
    return FALSE;
  }
  return TRUE;
}

/**
  Pads of a group.

  @param[in] Group  Group id; only its group index (bits 4:0) is used.
  @return The group's pad count, or 0 for a group index of 15 or more.
**/
UINT32
EFIAPI
GpioPadPerGroupGet (
  IN GPIO_GROUP  Group
  )
{
  UINT32 Index = Group & GPIO_GROUP_INDEX_MASK;
  return Index < GPIO_GROUP_COUNT ? mGpioGroupTable[Index].PadCount : 0;
}

/**
  TRUE when Group is a group id of this PCH (300h-30Eh) and DwIndex a
  register word of it.
**/
BOOLEAN
EFIAPI
GpioGroupDwIsValid (
  IN GPIO_GROUP  Group,
  IN UINT32      DwIndex
  )
{
  UINT32 Index = Group & GPIO_GROUP_INDEX_MASK;
  if ((UINT32)(Group - GPIO_GROUP_ID_FIRST) > GPIO_GROUP_COUNT - 1 || Index >= GPIO_GROUP_COUNT) {
    DEBUG ((DEBUG_ERROR, "GPIO ERROR: Group argument (%d) is not within range of possible groups for this PCH\n", Index));
    DebugAssert (GPIO_LIB_FILE, LINE_GROUP_OUT_OF_RANGE, ASSERT_FALSE_TEXT);
    return FALSE;
  }
  if (DwIndex > (mGpioGroupTable[Index].PadCount - 1) / GPIO_PADS_PER_DW) {
    DebugAssert (GPIO_LIB_FILE, LINE_DW_OUT_OF_RANGE, ASSERT_FALSE_TEXT);
    return FALSE;
  }
  return TRUE;
}

/**
  Read one word of a per-group register.

  @param[in]  Kind     Register kind (GPIO_REGISTER_KIND).
  @param[in]  Group    Group id.
  @param[in]  DwIndex  Register word.
  @param[out] Value    The word; 0 when the kind or the register does not exist.
**/
VOID
EFIAPI
GpioGroupRegisterRead (
  IN  UINT32      Kind,
  IN  GPIO_GROUP  Group,
  IN  UINT32      DwIndex,
  OUT UINT32      *Value
  )
{
  CONST GPIO_GROUP_RECORD *Record = GpioGroupRecordGet (Group & GPIO_GROUP_INDEX_MASK);
  UINT16                  Offset  = Record != NULL ? GpioKindOffset (Record, Kind) : GPIO_NO_REGISTER;

  if (Offset == GPIO_NO_REGISTER) {
    *Value = 0;
    DebugAssert (GPIO_LIB_FILE, LINE_REGISTER_MISSING, ASSERT_FALSE_TEXT);
    return;
  }
  UINT16 Stride = (Kind == GpioConfigLockRegister || Kind == GpioOutputLockRegister) ? GPIO_LOCK_DW_STRIDE : GPIO_DW_STRIDE;
  *Value = MmioRead32 (GpioRegisterAddress (Record, (UINT16)(Offset + Stride * DwIndex)));
}

/**
  Owner of a pad.

  @param[in]  Pad    The pad.
  @param[out] Owner  0 = host, otherwise another agent.

  @retval EFI_SUCCESS            *Owner holds the owner.
  @retval EFI_INVALID_PARAMETER  Pad is not a valid pad (reported); *Owner is untouched.
**/
EFI_STATUS
EFIAPI
GpioPadOwnershipGet (
  IN  GPIO_PAD  Pad,
  OUT UINT32    *Owner
  )
{
  if (!GpioPadIsValid (Pad)) {
    return EFI_INVALID_PARAMETER;
  }
  CONST GPIO_GROUP_RECORD *Record = &mGpioGroupTable[GpioGroupIndex (Pad)];
  UINT32                  Number  = GpioPadNumber (Pad);
  UINT16                  Offset  = (UINT16)(Record->OwnershipOffset + GPIO_DW_STRIDE * (Number / GPIO_OWNERSHIP_PADS_PER_DW));
  UINT32                  Shift   = GPIO_OWNERSHIP_BITS * (Number % GPIO_OWNERSHIP_PADS_PER_DW);

  *Owner = (MmioRead32 (GpioRegisterAddress (Record, Offset)) >> Shift) & GPIO_OWNER_MASK;
  return EFI_SUCCESS;
}

/**
  Index of the unlock record of a group's register word: the records of
  all lower groups come first, one per register word.
**/
UINT32
EFIAPI
GpioUnlockIndexGet (
  IN UINT32  GroupIndex,
  IN UINT32  DwIndex
  )
{
  UINT32 Index = DwIndex;
  for (UINT32 Lower = 0; Lower < GroupIndex && Lower < GPIO_GROUP_COUNT; Lower++) {
    Index += mGpioGroupTable[Lower].PadCount / GPIO_PADS_PER_DW + 1;
  }
  return Index;
}
