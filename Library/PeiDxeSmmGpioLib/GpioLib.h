/** @file
  Board GPIO of the PCH: pad identifiers, the board pad configuration, the
  board table programming (management SMBus pads to native function 3),
  the status clear and the pad names used in messages.
**/
#ifndef LIBRARY_GPIO_LIB_H_
#define LIBRARY_GPIO_LIB_H_

#include <Base.h>

/**
  Pad identifier: pad number in bits 8:0, group index in bits 20:16,
  chipset id in bits 27:24 (3 for this PCH).
**/
typedef UINT32 GPIO_PAD;
/** Group id: chipset id and group index, (GpioPad >> 16) AND F1Fh. **/
typedef UINT32 GPIO_GROUP;

constexpr UINT32 GPIO_CHIPSET_ID     = 0x3;
constexpr UINT32 GPIO_PAD_NUMBER_MASK = 0x1FF;
constexpr UINT32 GPIO_GROUP_INDEX_MASK = 0x1F;
constexpr UINT8  GPIO_GROUP_INDEX_SHIFT = 16;
constexpr UINT8  GPIO_CHIPSET_ID_SHIFT  = 24;
constexpr UINT32 GPIO_CHIPSET_ID_MASK   = 0xF;
constexpr UINT32 GPIO_GROUP_ID_MASK     = 0xF1F;

constexpr GPIO_PAD
GPIO_PAD_DEF (
  IN UINT32  GroupIndex,
  IN UINT32  PadNumber
  )
{
  return (GPIO_CHIPSET_ID << GPIO_CHIPSET_ID_SHIFT) | (GroupIndex << GPIO_GROUP_INDEX_SHIFT) | PadNumber;
}

constexpr UINT32 GpioPadNumber (IN GPIO_PAD Pad) { return Pad & GPIO_PAD_NUMBER_MASK; }
constexpr UINT32 GpioGroupIndex (IN GPIO_PAD Pad) { return (Pad >> GPIO_GROUP_INDEX_SHIFT) & GPIO_GROUP_INDEX_MASK; }
constexpr GPIO_GROUP GpioGroupOfPad (IN GPIO_PAD Pad) { return (Pad >> GPIO_GROUP_INDEX_SHIFT) & GPIO_GROUP_ID_MASK; }

/**
  What the board wants of one pad. In every field the lowest bit asks for a
  change; a field of 0 leaves the pad's hardware setting as it is.

  Word0: 4:0 pad function (1 GPIO; 3, 5, 7, 9 native function 1-4),
         6:5 host software ownership, 12:7 buffers and input inversion,
         14:13 output level, 23:15 interrupt routing and trigger,
         31:24 reset domain (00h unchanged; 01h, 03h, 05h reset config 0-2).
  Word1: 8:0 termination, 12:9 lock choice, 21:13 receive raw override.
**/
struct GPIO_PAD_CONFIG {
  UINT32    Word0;
  UINT32    Word1;
};

/** One row of a board GPIO table. **/
struct GPIO_INIT_ENTRY {
  GPIO_PAD           GpioPad;
  GPIO_PAD_CONFIG    Config;
};

static_assert (sizeof (GPIO_INIT_ENTRY) == 12, "a board GPIO table row is 12 bytes");

/**
  Program a board GPIO table: release the pads' locks, write each pad's
  DW0/DW1, then the group registers and the unlock records. The caller
  hands the table in (the board's, from BoardGpioTableGet); this library
  knows no board.

  @param[in] Table  First row (may be NULL when Count is 0).
  @param[in] Count  Rows, programmed in order; a group's rows stand together.

  @retval EFI_SUCCESS            Every entry was programmed (or skipped as owned by another agent).
  @retval EFI_UNSUPPORTED        An entry's pad is not a pad of this chipset.
  @retval EFI_INVALID_PARAMETER  An entry's pad number is out of its group's range.
**/
EFI_STATUS EFIAPI BoardGpioTableProgram (IN CONST GPIO_INIT_ENTRY *Table, IN UINTN Count);

/** Clear every interrupt, GPE, SMI and NMI status bit of every group. **/
VOID       EFIAPI GpioStatusClearAll (VOID);

/** Size of a pad name buffer, with its NUL. **/
constexpr UINTN GPIO_NAME_LENGTH_MAX = 32;

/**
  Name of Pad ("GPIO_ME_SMB0_CLK") in Buffer (GPIO_NAME_LENGTH_MAX bytes).
  @return Buffer, or NULL (no buffer, an invalid pad: Buffer holds "").
**/
CHAR8 *EFIAPI GpioPadNameGet (IN GPIO_PAD Pad, OUT CHAR8 *Buffer);

/**
  Name of Pad in the module's name buffer, or, when the module executes in
  place and its data cannot be written, in the name buffer HOB. Valid until
  the next call. NULL when no name can be formed.
**/
CHAR8 *EFIAPI GpioPadNameStaticGet (IN GPIO_PAD Pad);

/** Data of the name buffer HOB (found or built), or NULL. **/
CHAR8 *EFIAPI GpioNameBufferGet (VOID);

/** GUID HOB of the 32-byte pad name buffer. **/
inline constexpr EFI_GUID gGpioNameBufferHobGuid =
  { 0x9AE3138D, 0x4EBF, 0x4E90, { 0x87, 0x96, 0x11, 0xD3, 0x10, 0x04, 0x60, 0x0A } };

/** GUID HOB of the pad unlock records left for later boot phases. **/
inline constexpr EFI_GUID gGpioUnlockDataHobGuid =
  { 0xA7892E49, 0x0F9F, 0x4166, { 0xB8, 0xD6, 0x8A, 0x9B, 0xD9, 0x8B, 0x17, 0x38 } };

#endif
