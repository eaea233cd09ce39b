/** @file
  Inside the GPIO library: the group table, validity checks, register
  addressing and the steps of the board table programming. Its own sources
  and tests use it; other code calls GpioLib.h.
**/
#ifndef LIBRARY_GPIO_PRIVATE_LIB_H_
#define LIBRARY_GPIO_PRIVATE_LIB_H_

#include <Library/PeiDxeSmmGpioLib/GpioLib.h>

#pragma pack(push, 1)
/**
  Registers of one group in its community's private configuration space.
  FFFFh: the group has no such register.
**/
struct GPIO_GROUP_RECORD {
  UINT8     PortId;
  UINT8     Reserved;
  UINT16    OwnershipOffset;
  UINT16    HostSwOwnershipOffset;
  UINT16    IntStatusOffset;
  UINT16    IntEnableOffset;
  UINT16    GpeStatusOffset;
  UINT16    GpeEnableOffset;
  UINT16    SmiStatusOffset;
  UINT16    SmiEnableOffset;
  UINT16    NmiStatusOffset;
  UINT16    NmiEnableOffset;
  UINT16    ConfigLockOffset;
  UINT16    OutputLockOffset;
  UINT16    PadConfigOffset;
  UINT16    PadCount;
};
#pragma pack(pop)

static_assert (sizeof (GPIO_GROUP_RECORD) == 30, "a group record is 30 bytes");

constexpr UINT16 GPIO_NO_REGISTER = 0xFFFF;
constexpr UINT32 GPIO_GROUP_COUNT = 15;
constexpr GPIO_GROUP GPIO_GROUP_ID_FIRST = GPIO_CHIPSET_ID << 8;
/** Pads per 32-bit word of a per-group register. **/
constexpr UINT32 GPIO_PADS_PER_DW = 32;

/** Register kinds of GpioGroupRegisterRead. **/
enum GPIO_REGISTER_KIND : UINT32 {
  GpioHostSwOwnershipRegister = 0,
  GpioGpeEnableRegister       = 1,
  GpioGpeStatusRegister       = 2,
  GpioSmiEnableRegister       = 3,
  GpioSmiStatusRegister       = 4,
  GpioNmiEnableRegister       = 5,
  GpioConfigLockRegister      = 6,
  GpioOutputLockRegister      = 7,
};

/** Names of one group's pads. **/
struct GPIO_GROUP_NAMES {
  CONST CHAR8          *GroupName;
  GPIO_PAD             FirstUniqueName;   // only its pad number is used
  CONST CHAR8 *CONST   *PadNames;         // may be NULL
  UINT32               PadNameCount;
};

/** Bits per pad, one word each, collected for one group and one register word. **/
struct GPIO_GROUP_DW_SETTINGS {
  UINT32    HostSwOwnershipValue;
  UINT32    HostSwOwnershipMask;
  UINT32    GpeEnableValue;
  UINT32    GpeEnableMask;
  UINT32    NmiEnableValue;
  UINT32    NmiEnableMask;
  UINT32    SmiEnableValue;
  UINT32    SmiEnableMask;
  UINT32    ConfigUnlockMask;
  UINT32    OutputUnlockMask;
};

/** One record of the unlock HOB: pads whose configuration and output state stay unlocked. **/
struct GPIO_UNLOCK_RECORD {
  UINT32    PadConfigUnlock;
  UINT32    OutputStateUnlock;
};

/** Pad DW0, DW1, DW2. **/
constexpr UINTN GPIO_PAD_DW_COUNT = 3;

/** Record of group GroupIndex (below GPIO_GROUP_COUNT). **/
CONST GPIO_GROUP_RECORD *GpioGroupRecordGet (IN UINT32 GroupIndex);

BOOLEAN    EFIAPI GpioPadIdIsThisChipset (IN GPIO_PAD Pad);
BOOLEAN    EFIAPI GpioPadIsValid (IN GPIO_PAD Pad);
UINT32     EFIAPI GpioPadPerGroupGet (IN GPIO_GROUP Group);
BOOLEAN    EFIAPI GpioGroupDwIsValid (IN GPIO_GROUP Group, IN UINT32 DwIndex);
VOID       EFIAPI GpioGroupRegisterRead (IN UINT32 Kind, IN GPIO_GROUP Group, IN UINT32 DwIndex, OUT UINT32 *Value);
EFI_STATUS EFIAPI GpioPadOwnershipGet (IN GPIO_PAD Pad, OUT UINT32 *Owner);
UINT32     EFIAPI GpioUnlockIndexGet (IN UINT32 GroupIndex, IN UINT32 DwIndex);

/** Private configuration address of register Offset of a group's community. **/
UINTN      GpioRegisterAddress (IN CONST GPIO_GROUP_RECORD *Record, IN UINT16 Offset);
/** Read-modify-write: (old AND NOT Mask) OR Value. **/
VOID       GpioRegisterUpdate (IN CONST GPIO_GROUP_RECORD *Record, IN UINT16 Offset, IN UINT32 Mask, IN UINT32 Value);

CONST GPIO_GROUP_NAMES *EFIAPI GpioGroupNamesGet (IN UINT32 GroupIndex);

EFI_STATUS EFIAPI GpioResetConfigTranslate (IN GPIO_PAD Pad, IN UINT32 ResetDomain, OUT UINT32 *ResetConfig);
VOID       EFIAPI GpioPadConfigToRegisters (IN GPIO_PAD Pad, IN CONST GPIO_PAD_CONFIG *Config,
                                            OUT UINT32 Values[GPIO_PAD_DW_COUNT], OUT UINT32 Masks[GPIO_PAD_DW_COUNT]);
VOID       EFIAPI GpioGroupDwDataAccumulate (IN UINT32 PadNumber, IN CONST GPIO_PAD_CONFIG *Config,
                                             IN OUT GPIO_GROUP_DW_SETTINGS *Settings);
EFI_STATUS EFIAPI GpioPadLocksRelease (IN UINT32 Kind, IN GPIO_GROUP Group, IN UINT32 DwIndex, IN UINT32 KeepMask);
/** Records of the unlock HOB (found, or built zero-filled); 0 when there is none. **/
UINT32     EFIAPI GpioUnlockDataGet (OUT GPIO_UNLOCK_RECORD **Records);

/** Source file named in this library's assertions. **/
inline constexpr CONST CHAR8 *GPIO_LIB_FILE = "Library/PeiDxeSmmGpioLib/PeiDxeSmmGpioLib";

#endif
