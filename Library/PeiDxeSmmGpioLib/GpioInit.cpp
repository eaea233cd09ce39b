/** @file
  Board GPIO programming: the board table's pads get their configuration
  (locks released through sideband messages, DW0/DW1 read-modify-write),
  then each run of same-group pads its group registers and unlock records;
  and the clear of every GPIO status bit.
**/
#include <Library/PeiDxeSmmGpioLib/GpioPrivateLib.h>

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/IoLib.h>
#include <Library/PeiDxeSmmPchSbiAccessLib/PchSbiAccessLib.h>

namespace {

constexpr UINTN LINE_LOCK_RELEASE_FAILED = 428;
constexpr UINTN LINE_LOCK_PAD_ABOVE_DW   = 475;
constexpr UINTN LINE_RESET_DSW           = 516;
constexpr UINTN LINE_RESET_INVALID       = 520;
constexpr UINTN LINE_ACCUMULATE_DW       = 612;
constexpr UINTN LINE_PAD_NOT_THIS_CHIPSET = 701;
constexpr UINTN LINE_NO_NMI              = 768;
constexpr UINTN LINE_NO_SMI              = 781;

constexpr CONST CHAR8 *ASSERT_UNSUPPORTED_TEXT = "!EFI_ERROR (((RETURN_STATUS)(0x80000000 | (3))))";

//
// Pad configuration registers: a 16-byte block per pad, DW0 at +0, DW1 at +4.
//
constexpr UINT16 GPIO_PAD_CONFIG_STRIDE = 16;
constexpr UINT16 GPIO_PAD_DW1_OFFSET    = 4;
constexpr UINT16 GPIO_DW_STRIDE         = 4;
constexpr UINT16 GPIO_LOCK_DW_STRIDE    = 8;
constexpr UINT32 GPIO_STATUS_CLEAR_ALL  = 0xFFFFFFFF;

//
// Pad DW0 fields.
//
constexpr UINT8  N_PADCFG_DW0_RESET     = 30;
constexpr UINT32 B_PADCFG_DW0_RESET     = BIT31 | BIT30;
constexpr UINT32 B_PADCFG_DW0_RX_RAW    = BIT28;
constexpr UINT8  N_PADCFG_DW0_TRIGGER   = 25;
constexpr UINT32 B_PADCFG_DW0_TRIGGER   = BIT26 | BIT25;
constexpr UINT32 B_PADCFG_DW0_RX_INVERT = BIT23;
constexpr UINT8  N_PADCFG_DW0_ROUTING   = 17;
constexpr UINT32 B_PADCFG_DW0_ROUTING   = 0x001E0000;   // bits 20:17
constexpr UINT8  N_PADCFG_DW0_PAD_MODE  = 10;
constexpr UINT32 B_PADCFG_DW0_PAD_MODE  = 0x00001C00;   // bits 12:10
constexpr UINT32 B_PADCFG_DW0_BUFFERS   = BIT9 | BIT8;  // receive, transmit buffer disabled
constexpr UINT32 B_PADCFG_DW0_TX_STATE  = BIT0;
//
// Pad DW1 fields.
//
constexpr UINT8  N_PADCFG_DW1_TERM      = 10;
constexpr UINT32 B_PADCFG_DW1_TERM      = 0x00003C00;   // bits 13:10

//
// GPIO_PAD_CONFIG word 0.
//
constexpr UINT32 B_CFG_PAD_FUNCTION       = 0x0000001F;   // bits 4:0
constexpr UINT32 B_CFG_PAD_FUNCTION_ANY   = 0x0000000F;   // bits 3:0 decide a pad mode change
constexpr UINT8  N_CFG_PAD_MODE           = 1;
constexpr UINT32 B_CFG_PAD_MODE           = 0x7;
constexpr UINT32 V_CFG_PAD_FUNCTION_GPIO  = 1;
constexpr UINT32 B_CFG_OWNER_CHANGE       = BIT5;
constexpr UINT32 B_CFG_OWNER_HOST_SW      = BIT6;
constexpr UINT8  N_CFG_BUFFERS            = 7;
constexpr UINT32 B_CFG_BUFFERS            = 0x3F;         // bits 12:7
constexpr UINT32 V_CFG_BUFFERS_OUTPUT_ONLY = 0x05;
constexpr UINT32 B_CFG_BUFFERS_ANY        = BIT9 | BIT8 | BIT7;
constexpr UINT32 B_CFG_RX_INVERT_ANY      = BIT11 | BIT10;
constexpr UINT32 B_CFG_RX_INVERT          = BIT11;
constexpr UINT32 B_CFG_OUTPUT_ANY         = BIT14 | BIT13;
constexpr UINT32 B_CFG_OUTPUT_HIGH        = BIT14;
constexpr UINT32 B_CFG_ROUTING_CHANGE     = BIT15;
constexpr UINT32 B_CFG_ROUTING_NMI        = BIT16;
constexpr UINT32 B_CFG_ROUTING_SMI        = BIT17;
constexpr UINT32 B_CFG_ROUTING_SCI        = BIT18;
constexpr UINT32 B_CFG_ROUTING_ANY        = 0x000F8000;   // bits 19:15
constexpr UINT8  N_CFG_ROUTING            = 16;
constexpr UINT32 B_CFG_ROUTING            = 0xF;          // bits 19:16
constexpr UINT32 B_CFG_TRIGGER_ANY        = 0x00700000;   // bits 22:20
constexpr UINT8  N_CFG_TRIGGER            = 21;
constexpr UINT32 B_CFG_TRIGGER            = 0x3;
constexpr UINT8  N_CFG_RESET_DOMAIN       = 24;
constexpr UINT32 B_CFG_RESET_DOMAIN       = 0xFF;
constexpr UINT32 B_CFG_RESET_ANY          = 0x3F000000;   // bits 29:24
//
// GPIO_PAD_CONFIG word 1.
//
constexpr UINT32 B_CFG_TERM_ANY           = 0x0000001F;   // bits 4:0
constexpr UINT8  N_CFG_TERM               = 1;
constexpr UINT32 B_CFG_TERM               = 0xF;
constexpr UINT32 B_CFG_CONFIG_UNLOCK      = BIT10;
constexpr UINT32 B_CFG_OUTPUT_UNLOCK      = BIT12;
constexpr UINT32 B_CFG_OUTPUT_LOCK_ANY    = BIT12 | BIT11;
constexpr UINT32 B_CFG_RX_RAW_ANY         = BIT14 | BIT13;
constexpr UINT32 B_CFG_RX_RAW             = BIT14;

//
// Reset domain field values.
//
constexpr UINT32 V_RESET_UNCHANGED = 0x00;
constexpr UINT32 V_RESET_CONFIG0   = 0x01;
constexpr UINT32 V_RESET_CONFIG1   = 0x03;
constexpr UINT32 V_RESET_CONFIG2   = 0x05;
constexpr UINT32 V_RESET_DSW       = 0x07;

/** Unlock records: one per group and register word. **/
constexpr UINT32 GPIO_UNLOCK_RECORD_COUNT = 15;

/** Offset of a lock kind's register word, or FFFFh when the kind has none. **/
UINT16
GpioLockOffset (
  IN CONST GPIO_GROUP_RECORD  *Record,
  IN UINT32                   Kind
  )
{
  if (Kind == GpioConfigLockRegister) {
    return Record->ConfigLockOffset;
  }
  if (Kind == GpioOutputLockRegister) {
    return Record->OutputLockOffset;
  }
  return GPIO_NO_REGISTER;
}

/**
  Release the configuration and output locks of the pads of the run that
  starts at Index: one mask over the run, then one sideband write per lock
  register word with the run's bits cleared.
**/
EFI_STATUS
GpioRunLocksRelease (
  IN CONST GPIO_INIT_ENTRY  *Table,
  IN UINTN                  Count,
  IN UINTN                  Index
  )
{
  UINT32                  GroupIndex = GpioGroupIndex (Table[Index].GpioPad);
  CONST GPIO_GROUP_RECORD *Record    = GpioGroupRecordGet (GroupIndex);
  UINT32                  Mask       = 0;

  for (UINTN Entry = Index; Entry < Count && GpioGroupIndex (Table[Entry].GpioPad) == GroupIndex; Entry++) {
    UINT32 Number = GpioPadNumber (Table[Entry].GpioPad);
    if (Number >= Record->PadCount) {
      DEBUG ((DEBUG_ERROR, "GPIO ERROR: Pin number (%d) exceeds possible range for group %d\n", Number, GroupIndex));
      return EFI_INVALID_PARAMETER;
    }
    if (Number >= GPIO_PADS_PER_DW) {
      DebugAssert (GPIO_LIB_FILE, LINE_LOCK_PAD_ABOVE_DW, ASSERT_FALSE_TEXT);
      return EFI_UNSUPPORTED;
    }
    Mask |= 1u << Number;
  }

  GPIO_GROUP Group = GpioGroupOfPad (Table[Index].GpioPad);
  for (UINT32 DwIndex = 0; DwIndex <= Record->PadCount / GPIO_PADS_PER_DW; DwIndex++) {
    if (Mask != 0) {
      (VOID)GpioPadLocksRelease (GpioConfigLockRegister, Group, DwIndex, ~Mask);
      (VOID)GpioPadLocksRelease (GpioOutputLockRegister, Group, DwIndex, ~Mask);
    }
  }
  return EFI_SUCCESS;
}

/** OR Mask into one word of the unlock record of a group's register word. **/
VOID
GpioUnlockRecordOr (
  IN UINT32   GroupIndex,
  IN UINT32   DwIndex,
  IN UINT32   Mask,
  IN BOOLEAN  OutputState
  )
{
  GPIO_UNLOCK_RECORD *Records;
  UINT32             RecordCount = GpioUnlockDataGet (&Records);
  UINT32             Index       = GpioUnlockIndexGet (GroupIndex, DwIndex);

  if (RecordCount == 0 || Index >= RecordCount) {
    return;
  }
  if (OutputState) {
    Records[Index].OutputStateUnlock |= Mask;
  } else {
    Records[Index].PadConfigUnlock |= Mask;
  }
}

/**
  Write a run's collected group settings: ownership and the enables by
  read-modify-write, then the unlock records.
**/
VOID
GpioGroupSettingsWrite (
  IN UINT32                        GroupIndex,
  IN CONST GPIO_GROUP_DW_SETTINGS  *Settings
  )
{
  CONST GPIO_GROUP_RECORD *Record = GpioGroupRecordGet (GroupIndex);

  for (UINT32 DwIndex = 0; DwIndex <= Record->PadCount / GPIO_PADS_PER_DW; DwIndex++) {
    UINT16 Step = (UINT16)(GPIO_DW_STRIDE * DwIndex);
    if (Record->HostSwOwnershipOffset != GPIO_NO_REGISTER) {
      GpioRegisterUpdate (Record, (UINT16)(Record->HostSwOwnershipOffset + Step), Settings->HostSwOwnershipMask,
                          Settings->HostSwOwnershipValue);
    }
    if (Record->GpeEnableOffset != GPIO_NO_REGISTER) {
      GpioRegisterUpdate (Record, (UINT16)(Record->GpeEnableOffset + Step), Settings->GpeEnableMask,
                          Settings->GpeEnableValue);
    }
    if (Record->NmiEnableOffset != GPIO_NO_REGISTER) {
      GpioRegisterUpdate (Record, (UINT16)(Record->NmiEnableOffset + Step), Settings->NmiEnableMask,
                          Settings->NmiEnableValue);
    } else if (Settings->NmiEnableValue != 0) {
      DEBUG ((DEBUG_ERROR, "GPIO ERROR: Group %d has no pads supporting NMI\n", GroupIndex));
      DEBUG ((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", EFI_UNSUPPORTED));
      DebugAssert (GPIO_LIB_FILE, LINE_NO_NMI, ASSERT_UNSUPPORTED_TEXT);
    }
    if (Record->SmiEnableOffset != GPIO_NO_REGISTER) {
      GpioRegisterUpdate (Record, (UINT16)(Record->SmiEnableOffset + Step), Settings->SmiEnableMask,
                          Settings->SmiEnableValue);
    } else if (Settings->SmiEnableValue != 0) {
      DEBUG ((DEBUG_ERROR, "GPIO ERROR: Group %d has no pads supporting SMI\n", GroupIndex));
      DEBUG ((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", EFI_UNSUPPORTED));
      DebugAssert (GPIO_LIB_FILE, LINE_NO_SMI, ASSERT_UNSUPPORTED_TEXT);
    }
    if (Settings->ConfigUnlockMask != 0) {
      GpioUnlockRecordOr (GroupIndex, DwIndex, Settings->ConfigUnlockMask, FALSE);
    }
    if (Settings->OutputUnlockMask != 0) {
      GpioUnlockRecordOr (GroupIndex, DwIndex, Settings->OutputUnlockMask, TRUE);
    }
  }
}

} // namespace

/**
  Unlock a lock register word through a sideband message, keeping the lock
  bits of KeepMask.

  @param[in] Kind      GpioConfigLockRegister or GpioOutputLockRegister.
  @param[in] Group     Group id.
  @param[in] DwIndex   Register word.
  @param[in] KeepMask  Lock bits that stay as they are.

  @retval EFI_SUCCESS            The lock word was written.
  @retval EFI_INVALID_PARAMETER  Group or DwIndex out of range.
  @retval EFI_UNSUPPORTED        Not a lock kind, or the group has no such register.
  @return The sideband message's error status (reported).
**/
EFI_STATUS
EFIAPI
GpioPadLocksRelease (
  IN UINT32      Kind,
  IN GPIO_GROUP  Group,
  IN UINT32      DwIndex,
  IN UINT32      KeepMask
  )
{
  UINT32 Current;
  UINT8  Response;

  if (!GpioGroupDwIsValid (Group, DwIndex)) {
    return EFI_INVALID_PARAMETER;
  }
  CONST GPIO_GROUP_RECORD *Record = GpioGroupRecordGet (Group & GPIO_GROUP_INDEX_MASK);
  GpioGroupRegisterRead (Kind, Group, DwIndex, &Current);
  UINT16 Offset = GpioLockOffset (Record, Kind);
  if (Offset == GPIO_NO_REGISTER) {
    return EFI_UNSUPPORTED;
  }

  //
  // Lock words change only through a GPIO lock/unlock message; a memory
  // write to them does not take.
  //
  Response = 0;
  EFI_STATUS Status = SbiMessageExecute (Record->PortId, (UINT64)(UINT16)(Offset + GPIO_LOCK_DW_STRIDE * DwIndex),
                                         GpioLockUnlock, Current & KeepMask, &Response);
  ASSERT_EFI_ERROR_AT (GPIO_LIB_FILE, LINE_LOCK_RELEASE_FAILED, Status);
  return Status;
}

/**
  Reset configuration (DW0 bits 31:30) for a reset domain field.

  @retval EFI_SUCCESS            *ResetConfig holds 0, 1 or 2.
  @retval EFI_INVALID_PARAMETER  The domain is invalid (07h is only for GPD pads, which this PCH has not).
**/
EFI_STATUS
EFIAPI
GpioResetConfigTranslate (
  IN  GPIO_PAD  Pad,
  IN  UINT32    ResetDomain,
  OUT UINT32    *ResetConfig
  )
{
  switch (ResetDomain) {
    case V_RESET_UNCHANGED:
    case V_RESET_CONFIG0:
      *ResetConfig = 0;
      return EFI_SUCCESS;
    case V_RESET_CONFIG1:
      *ResetConfig = 1;
      return EFI_SUCCESS;
    case V_RESET_CONFIG2:
      *ResetConfig = 2;
      return EFI_SUCCESS;
    case V_RESET_DSW:
      DEBUG ((DEBUG_ERROR, "GPIO ERROR: Only GPD group pads can use GpioDswReset: %a\n", GpioPadNameStaticGet (Pad)));
      DebugAssert (GPIO_LIB_FILE, LINE_RESET_DSW, ASSERT_FALSE_TEXT);
      return EFI_INVALID_PARAMETER;
    default:
      DebugAssert (GPIO_LIB_FILE, LINE_RESET_INVALID, ASSERT_FALSE_TEXT);
      return EFI_INVALID_PARAMETER;
  }
}

/**
  Values and masks of a pad's DW0-DW2 for a board configuration. Each
  register field changes only when its configuration field asks for it.
  When the reset domain is invalid nothing is filled in.
**/
VOID
EFIAPI
GpioPadConfigToRegisters (
  IN  GPIO_PAD               Pad,
  IN  CONST GPIO_PAD_CONFIG  *Config,
  OUT UINT32                 Values[GPIO_PAD_DW_COUNT],
  OUT UINT32                 Masks[GPIO_PAD_DW_COUNT]
  )
{
  UINT32 Word0 = Config->Word0;
  UINT32 Word1 = Config->Word1;
  UINT32 ResetConfig;

  for (UINTN Dw = 0; Dw < GPIO_PAD_DW_COUNT; Dw++) {
    Values[Dw] = 0;
    Masks[Dw]  = 0;
  }
  if (EFI_ERROR (GpioResetConfigTranslate (Pad, (Word0 >> N_CFG_RESET_DOMAIN) & B_CFG_RESET_DOMAIN, &ResetConfig))) {
    return;
  }

  if ((Word0 & B_CFG_RESET_ANY) != 0) {
    Masks[0]  |= B_PADCFG_DW0_RESET;
    Values[0] |= ResetConfig << N_PADCFG_DW0_RESET;
  }
  if ((Word0 & B_CFG_TRIGGER_ANY) != 0) {
    Masks[0]  |= B_PADCFG_DW0_TRIGGER;
    Values[0] |= ((Word0 >> N_CFG_TRIGGER) & B_CFG_TRIGGER) << N_PADCFG_DW0_TRIGGER;
  }
  if ((Word0 & B_CFG_ROUTING_ANY) != 0) {
    Masks[0]  |= B_PADCFG_DW0_ROUTING;
    Values[0] |= ((Word0 >> N_CFG_ROUTING) & B_CFG_ROUTING) << N_PADCFG_DW0_ROUTING;
  }
  if ((Word0 & B_CFG_BUFFERS_ANY) != 0) {
    Masks[0]  |= B_PADCFG_DW0_BUFFERS;
    Values[0] |= Word0 & B_PADCFG_DW0_BUFFERS;
  }
  if ((Word0 & B_CFG_RX_INVERT_ANY) != 0) {
    Masks[0]  |= B_PADCFG_DW0_RX_INVERT;
    Values[0] |= (Word0 & B_CFG_RX_INVERT) != 0 ? B_PADCFG_DW0_RX_INVERT : 0;
  }
  if ((Word0 & B_CFG_OUTPUT_ANY) != 0) {
    Masks[0]  |= B_PADCFG_DW0_TX_STATE;
    Values[0] |= (Word0 & B_CFG_OUTPUT_HIGH) != 0 ? B_PADCFG_DW0_TX_STATE : 0;
  }
  if ((Word1 & B_CFG_RX_RAW_ANY) != 0) {
    Masks[0]  |= B_PADCFG_DW0_RX_RAW;
    Values[0] |= (Word1 & B_CFG_RX_RAW) != 0 ? B_PADCFG_DW0_RX_RAW : 0;
  }
  if ((Word0 & B_CFG_PAD_FUNCTION_ANY) != 0) {
    Masks[0]  |= B_PADCFG_DW0_PAD_MODE;
    Values[0] |= ((Word0 >> N_CFG_PAD_MODE) & B_CFG_PAD_MODE) << N_PADCFG_DW0_PAD_MODE;
  }
  if ((Word1 & B_CFG_TERM_ANY) != 0) {
    Masks[1]  |= B_PADCFG_DW1_TERM;
    Values[1] |= ((Word1 >> N_CFG_TERM) & B_CFG_TERM) << N_PADCFG_DW1_TERM;
  }
}

/**
  Add one pad's group settings (ownership, enables, unlock choices) to the
  run's record.
**/
VOID
EFIAPI
GpioGroupDwDataAccumulate (
  IN     UINT32                  PadNumber,
  IN     CONST GPIO_PAD_CONFIG   *Config,
  IN OUT GPIO_GROUP_DW_SETTINGS  *Settings
  )
{
  UINT32 Word0 = Config->Word0;
  UINT32 Word1 = Config->Word1;

  if (PadNumber / GPIO_PADS_PER_DW >= 1) {
    DebugAssert (GPIO_LIB_FILE, LINE_ACCUMULATE_DW, ASSERT_FALSE_TEXT);
    return;
  }
  UINT32 Bit = 1u << (PadNumber % GPIO_PADS_PER_DW);

  if ((Word0 & B_CFG_OWNER_CHANGE) != 0) {
    Settings->HostSwOwnershipMask |= Bit;
  }
  if ((Word0 & B_CFG_OWNER_HOST_SW) != 0) {
    Settings->HostSwOwnershipValue |= Bit;
  }
  if ((Word0 & B_CFG_ROUTING_CHANGE) != 0) {
    Settings->GpeEnableMask |= Bit;
    Settings->NmiEnableMask |= Bit;
    Settings->SmiEnableMask |= Bit;
  }
  if ((Word0 & B_CFG_ROUTING_SCI) != 0) {
    Settings->GpeEnableValue |= Bit;
  }
  if ((Word0 & B_CFG_ROUTING_NMI) != 0) {
    Settings->NmiEnableValue |= Bit;
  }
  if ((Word0 & B_CFG_ROUTING_SMI) != 0) {
    Settings->SmiEnableValue |= Bit;
  }
  //
  // A pad routed to SMI is always given to host software.
  //
  if ((Word0 & (B_CFG_ROUTING_CHANGE | B_CFG_ROUTING_SMI)) == (B_CFG_ROUTING_CHANGE | B_CFG_ROUTING_SMI)) {
    Settings->HostSwOwnershipMask  |= Bit;
    Settings->HostSwOwnershipValue |= Bit;
  }
  if ((Word1 & B_CFG_CONFIG_UNLOCK) != 0) {
    Settings->ConfigUnlockMask |= Bit;
  }
  if ((Word1 & B_CFG_OUTPUT_UNLOCK) != 0) {
    Settings->OutputUnlockMask |= Bit;
  }
  //
  // A GPIO output with no explicit output lock choice stays unlocked for output.
  //
  if ((Word0 & B_CFG_PAD_FUNCTION) == V_CFG_PAD_FUNCTION_GPIO &&
      ((Word0 >> N_CFG_BUFFERS) & B_CFG_BUFFERS) == V_CFG_BUFFERS_OUTPUT_ONLY &&
      (Word1 & B_CFG_OUTPUT_LOCK_ANY) == 0) {
    Settings->OutputUnlockMask |= Bit;
  }
}

UINT32
EFIAPI
GpioUnlockDataGet (
  OUT GPIO_UNLOCK_RECORD  **Records
  )
{
  EFI_PEI_HOB_POINTERS Hob;

  Hob.Raw = (UINT8 *)GetFirstGuidHob (&gGpioUnlockDataHobGuid);
  if (Hob.Raw != NULL) {
    *Records = (GPIO_UNLOCK_RECORD *)GET_GUID_HOB_DATA (Hob.Raw);
    //
    // The HOB may have been built by another module with fewer records than
    // this chipset has; only whole records inside its data are counted.
    //
    return (UINT32)(GetGuidHobDataSize (Hob.Raw) / sizeof (GPIO_UNLOCK_RECORD));
  }
  *Records = (GPIO_UNLOCK_RECORD *)BuildGuidHob (&gGpioUnlockDataHobGuid,
                                                 GPIO_UNLOCK_RECORD_COUNT * sizeof (GPIO_UNLOCK_RECORD));
  if (*Records == NULL) {
    return 0;
  }
  ZeroMem (*Records, GPIO_UNLOCK_RECORD_COUNT * sizeof (GPIO_UNLOCK_RECORD));
  return GPIO_UNLOCK_RECORD_COUNT;
}

EFI_STATUS
EFIAPI
BoardGpioTableProgram (
  IN CONST GPIO_INIT_ENTRY  *Table,
  IN UINTN                  Count
  )
{
  UINTN  Index;

  Index = 0;
  while (Index < Count) {
    GPIO_PAD Pad        = Table[Index].GpioPad;
    UINT32   GroupIndex = GpioGroupIndex (Pad);

    if (!GpioPadIdIsThisChipset (Pad)) {
      DEBUG ((DEBUG_ERROR, "GPIO ERROR: Incorrect GpioPad (0x%08x) used on this chipset!\n", Pad));
      DebugAssert (GPIO_LIB_FILE, LINE_PAD_NOT_THIS_CHIPSET, ASSERT_FALSE_TEXT);
      return EFI_UNSUPPORTED;
    }
    //
    // The group index was checked above, so the record exists.
    //
    CONST GPIO_GROUP_RECORD *Record = GpioGroupRecordGet (GroupIndex);

    (VOID)GpioRunLocksRelease (Table, Count, Index);

    GPIO_GROUP_DW_SETTINGS Settings;
    ZeroMem (&Settings, sizeof (Settings));

    for (; Index < Count && GpioGroupIndex (Table[Index].GpioPad) == GroupIndex; Index++) {
      Pad = Table[Index].GpioPad;
      UINT32 Number = GpioPadNumber (Pad);
      if (Number >= Record->PadCount) {
        DEBUG ((DEBUG_ERROR, "GPIO ERROR: Pin number (%d) exceeds possible range for group %d\n", Number, GroupIndex));
        return EFI_INVALID_PARAMETER;
      }

      UINT32 Owner = 0;
      (VOID)GpioPadOwnershipGet (Pad, &Owner);
      if (Owner != 0) {
        DEBUG ((DEBUG_ERROR, "GPIO ERROR: Accessing pad not owned by host (Group=%d, Pad=%d)!\n", GroupIndex, Number));
        DEBUG ((DEBUG_ERROR, "** Please make sure the GPIO usage in sync between CSME and BIOS configuration. \n"));
        DEBUG ((DEBUG_ERROR, "** All the GPIO occupied by CSME should not do any configuration by BIOS.\n"));
        continue;
      }

      UINT32 Values[GPIO_PAD_DW_COUNT];
      UINT32 Masks[GPIO_PAD_DW_COUNT];
      GpioPadConfigToRegisters (Pad, &Table[Index].Config, Values, Masks);
      UINT16 Dw0 = (UINT16)(Record->PadConfigOffset + GPIO_PAD_CONFIG_STRIDE * Number);
      GpioRegisterUpdate (Record, Dw0, Masks[0], Values[0]);
      GpioRegisterUpdate (Record, (UINT16)(Dw0 + GPIO_PAD_DW1_OFFSET), Masks[1], Values[1]);

      GpioGroupDwDataAccumulate (Number, &Table[Index].Config, &Settings);
    }

    GpioGroupSettingsWrite (GroupIndex, &Settings);
  }
  return EFI_SUCCESS;
}

VOID
EFIAPI
GpioStatusClearAll (
  VOID
  )
{
  for (GPIO_GROUP Group = GPIO_GROUP_ID_FIRST; Group < GPIO_GROUP_ID_FIRST + GPIO_GROUP_COUNT; Group++) {
    CONST GPIO_GROUP_RECORD *Record = GpioGroupRecordGet (Group & GPIO_GROUP_INDEX_MASK);
    CONST UINT16            StatusOffsets[] = {
      Record->IntStatusOffset, Record->GpeStatusOffset, Record->SmiStatusOffset, Record->NmiStatusOffset
    };
    for (UINT16 Offset : StatusOffsets) {
      if (Offset == GPIO_NO_REGISTER) {
        continue;
      }
      for (UINT32 DwIndex = 0; DwIndex <= Record->PadCount / GPIO_PADS_PER_DW; DwIndex++) {
        //
        // Status bits clear when written with 1.
        //
        MmioWrite32 (GpioRegisterAddress (Record, (UINT16)(Offset + GPIO_DW_STRIDE * DwIndex)), GPIO_STATUS_CLEAR_ALL);
      }
    }
  }
}
