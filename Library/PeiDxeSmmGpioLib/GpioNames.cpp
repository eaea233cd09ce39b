/** @file
  GPIO pad names for messages: the group and pad name tables and the
  32-byte name buffer, in the module's data or, when the module executes in
  place from flash, in a GUID HOB.
**/
#include <Library/PeiDxeSmmGpioLib/GpioPrivateLib.h>

#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/ModuleGlobal.h>
#include <Library/PchInfoLib/PchInfoLib.h>
#include <Library/PrintLib.h>

namespace {

// The LINE_ values are handed to DebugAssert as fixed numbers in place of the compiler's current
// line, so adding or moving code here does not change what an assert reports.
constexpr UINTN LINE_NAME_NO_BUFFER    = 63;
constexpr UINTN LINE_NAME_INVALID_PAD  = 67;
constexpr UINTN LINE_NAME_INDEX        = 84;
constexpr UINTN LINE_NAMES_SERIES      = 114;
constexpr UINTN LINE_NAMES_GROUP       = 118;
constexpr UINTN LINE_NAME_HOB          = 146;

// Position in a pad name table is the pad number counted from the group's first named pad, so
// inserting, dropping or reordering an entry renames the pads after it. In mGppCNames, for
// instance, entry 12 is "ME_SMB0_CLK", the name of pad 12.
constexpr CONST CHAR8 *CONST mGppANames[] = {
  "GBE_SDP_TIMESYNC0", "GBE_SDP_TIMESYNC1", "GBE_SDP_TIMESYNC2", "GBE_SDP_TIMESYNC3", "GBE0_I2C_CLK", "GBE0_I2C_DATA",
  "GBE1_I2C_CLK", "GBE1_I2C_DATA", "GBE2_I2C_CLK", "GBE2_I2C_DATA", "GBE3_I2C_CLK", "GBE3_I2C_DATA",
  "GBE0_LED0", "GBE0_LED1", "GBE0_LED2", "GBE1_LED0", "GBE1_LED1", "GBE1_LED2",
  "GBE2_LED0", "GBE2_LED1", "GBE2_LED2", "GBE3_LED0", "GBE3_LED1", "GBE3_LED2",
};
constexpr CONST CHAR8 *CONST mGppBNames[] = {
  "NCSI_RXD0", "NCSI_CLK_IN", "NCSI_RXD1", "NCSI_CRS_DV", "NCSI_ARB_IN", "NCSI_TX_EN",
  "NCSI_TXD0", "NCSI_TXD1", "NCSI_ARB_OUT", "GBE_SMB_CLK", "GBE_SMB_DATA", "GBE_SMB_ALRT_N",
  "THERMTRIP_N", "PCHHOT_N", "ERROR0_N", "ERROR1_N", "ERROR2_N", "MSMI_N",
  "CATERR_N", "MEMTRIP_N", "UART0_RXD", "UART0_TXD", "UART1_RXD", "UART1_TXD",
};
constexpr CONST CHAR8 *CONST mGppCNames[] = {
  "CPU_GP_0", "CPU_GP_1", "CPU_GP_2", "CPU_GP_3", "FAN_PWM_0", "FAN_PWM_1",
  "FAN_PWM_2", "FAN_PWM_3", "FAN_TACH_0", "FAN_TACH_1", "FAN_TACH_2", "FAN_TACH_3",
  "ME_SMB0_CLK", "ME_SMB0_DATA", "ME_SMB0_ALRT_N", "ME_SMB1_CLK", "ME_SMB1_DATA", "ME_SMB1_ALRT_N",
  "ME_SMB2_CLK", "ME_SMB2_DATA", "ME_SMB2_ALRT_N", "GBE_MNG_I2C_CLK", "GBE_MNG_I2C_DATA",
};
constexpr CONST CHAR8 *CONST mGppDNames[] = {
  "IE_UART_RXD", "IE_UART_TXD", "VPP_SMB_CLK", "VPP_SMB_DATA", "VPP_SMB_ALRT_N", "PCIE_CLKREQ0_N",
  "PCIE_CLKREQ1_N", "PCIE_CLKREQ2_N", "PCIE_CLKREQ3_N", "PCIE_CLKREQ4_N", "PCIE_CLKREQ5_N", "PCIE_CLKREQ6_N",
  "PCIE_CLKREQ7_N", "PCIE_CLKREQ8_N", "PCIE_CLKREQ9_N", "FLEX_CLK_SE0", "FLEX_CLK_SE1", "FLEX_CLK1_50",
  "FLEX_CLK2_50", "FLEX_CLK_125",
};
constexpr CONST CHAR8 *CONST mGppENames[] = {
  "TCK_PCH", "JTAGX_PCH", "TRST_N_PCH", "TMS_PCH", "TDI_PCH", "TDO_PCH",
};
constexpr CONST CHAR8 *CONST mGppFNames[] = {
  "CX_PRDY_N", "CX_PREQ_N", "CPU_FBREAK_OUT_N", "TRIGGER0_N", "TRIGGER1_N",
};
constexpr CONST CHAR8 *CONST mGppGNames[] = {
  "DBG_PTI_CLK0", "DBG_PTI_CLK3", "DBG_PTI_DATA0", "DBG_PTI_DATA1", "DBG_PTI_DATA2", "DBG_PTI_DATA3",
  "DBG_PTI_DATA4", "DBG_PTI_DATA5", "DBG_PTI_DATA6", "DBG_PTI_DATA7",
};
constexpr CONST CHAR8 *CONST mGppHNames[] = {
  "DBG_PTI_DATA8", "DBG_PTI_DATA9", "DBG_PTI_DATA10", "DBG_PTI_DATA11", "DBG_PTI_DATA12", "DBG_PTI_DATA13",
  "DBG_PTI_DATA14", "DBG_PTI_DATA15", "DBG_SPARE0", "DBG_SPARE1", "DBG_SPARE2", "DBG_SPARE3",
};
constexpr CONST CHAR8 *CONST mGppINames[] = {
  "CPU_PWR_GOOD", "PLTRST_CPU_N", "NAC_RESET_NAC_N", "PCH_SBLINK_RX", "PCH_SBLINK_TX", "PMSYNC_CLK",
  "CPU_ERR0_N", "CPU_ERR1_N", "CPU_ERR2_N", "CPU_THERMTRIP_N", "CPU_MSMI_N", "CPU_CATERR_N",
  "CPU_MEMTRIP_N", "NAC_GR_N", "NAC_XTAL_VALID", "NAC_WAKE_N", "NAC_SBLINK_CLK_S2N", "NAC_SBLINK_N2S",
  "NAC_SBLINK_S2N", "NAC_SBLINK_CLK_N2S",
};
constexpr CONST CHAR8 *CONST mGppJNames[] = {
  "PECI_PCH",
};
constexpr CONST CHAR8 *CONST mGppKNames[] = {
  "NAC_RMII_CLK", "NAC_RGMII_CLK", "NAC_SPARE0", "NAC_SPARE1", "NAC_SPARE2", "NAC_INIT_SX_WAKE_N",
  "NAC_GBE_GPIO0", "NAC_GBE_GPIO1", "NAC_GBE_GPIO2", "NAC_GBE_GPIO3", "NAC_NCSI_RXD0", "NAC_NCSI_CLK_IN",
  "NAC_NCSI_RXD1", "NAC_NCSI_CRS_DV", "NAC_NCSI_ARB_IN", "NAC_NCSI_TX_EN", "NAC_NCSI_TXD0", "NAC_NCSI_TXD1",
  "NAC_NCSI_ARB_OUT", "NAC_NCSI_OE_N", "NAC_GBE_SMB_CLK", "NAC_GBE_SMB_DATA", "NAC_GBE_SMB_ALRT_N",
};
constexpr CONST CHAR8 *CONST mGppLNames[] = {
  "USB_OC0_N", "GPIO_0", "GPIO_1", "GPIO_2", "GPIO_3", "GPIO_4",
  "GPIO_5", "GPIO_6", "GPIO_7", "GPIO_8", "GPIO_9", "GPIO_10",
  "GPIO_11", "GPIO_12", "PECI_SMB_DATA", "SATA0_LED_N", "SATA1_LED_N", "SATA_PDETECT0",
  "SATA_PDETECT1", "SATA0_SDOUT", "SATA1_SDOUT", "SATA2_LED_N", "SATA_PDETECT2", "SATA2_SDOUT",
};
constexpr CONST CHAR8 *CONST mGppMNames[] = {
  "ESPI_IO0", "ESPI_IO1", "ESPI_IO2", "ESPI_IO3", "ESPI_CLK", "ESPI_RST_N",
  "ESPI_CS0_N", "ESPI_ALRT0_N", "ESPI_CS1_N", "ESPI_ALRT1_N", "ESPI_CLK_LOOPBK",
};
constexpr CONST CHAR8 *CONST mGppNNames[] = {
  "SPI_CS0_N", "SPI_CS1_N", "SPI_MOSI_IO0", "SPI_MISO_IO1", "SPI_IO2", "SPI_IO3",
  "SPI_CLK", "SPI_CLK_LOOPBK", "SUSPWRDNACK", "PMU_SUSCLK", "ADR_COMPLETE", "ADR_TRIGGER_N",
  "PMU_SLP_S45_N", "PMU_SLP_S3_N", "PMU_WAKE_N", "PMU_PWRBTN_N", "PMU_RESETBUTTON_N", "PMU_PLTRST_N",
  "SUS_STAT_N", "PMU_I2C_CLK", "PMU_I2C_DATA", "PECI_SMB_CLK", "PECI_SMB_ALRT_N",
};
constexpr CONST CHAR8 *CONST mGppONames[] = {
  "EMMC_CMD", "EMMC_STROBE", "EMMC_CLK", "EMMC_D0", "EMMC_D1", "EMMC_D2",
  "EMMC_D3", "EMMC_D4", "EMMC_D5", "EMMC_D6", "EMMC_D7",
};

// Taking the table by reference to an array keeps its length: N is deduced from the argument, so
// PadNameCount follows the table when names are added or removed. A plain pointer parameter would
// lose the count.
template <UINTN N>
constexpr GPIO_GROUP_NAMES
GroupNames (
  CONST CHAR8          *GroupName,
  UINT32               GroupIndex,
  CONST CHAR8 *CONST   (&PadNames)[N]
  )
{
  // Pad 0 is recorded as the first named pad, so for these records the index into PadNames equals
  // the pad number.
  return { GroupName, GPIO_PAD_DEF (GroupIndex, 0), PadNames, (UINT32)N };
}

// Rows must stand in group index order, because GpioGroupNamesGet selects a row by position alone
// and does not compare it with the index stored in the row. Two swapped rows would give pads the
// names of the wrong group.
constexpr GPIO_GROUP_NAMES mGpioGroupNames[GPIO_GROUP_COUNT] = {
  GroupNames ("GPP_A",  0, mGppANames),
  GroupNames ("GPP_B",  1, mGppBNames),
  GroupNames ("GPP_C",  2, mGppCNames),
  GroupNames ("GPP_D",  3, mGppDNames),
  GroupNames ("GPP_E",  4, mGppENames),
  GroupNames ("GPP_F",  5, mGppFNames),
  GroupNames ("GPP_G",  6, mGppGNames),
  GroupNames ("GPP_H",  7, mGppHNames),
  GroupNames ("GPP_I",  8, mGppINames),
  GroupNames ("GPP_J",  9, mGppJNames),
  GroupNames ("GPP_K", 10, mGppKNames),
  GroupNames ("GPP_L", 11, mGppLNames),
  GroupNames ("GPP_M", 12, mGppMNames),
  GroupNames ("GPP_N", 13, mGppNNames),
  GroupNames ("GPP_O", 14, mGppONames),
};

// The first condition lets builds with wider pointers pass, since the pointer members make the
// record larger there.
static_assert (sizeof (VOID *) != 4 || sizeof (GPIO_GROUP_NAMES) == 16, "a group names record is 16 bytes on IA32");

//
// The module's own name buffer, preceded by its flag byte. A store to the
// flag that reads back shows the module's data is writable.
//
constinit MODULE_GLOBAL<UINT8>                              mGpioNameBufferFlag (0);
// GpioPadNameGet prints with a limit of GPIO_NAME_LENGTH_MAX whatever buffer it receives, so this
// buffer must not be smaller than that.
constinit MODULE_GLOBAL_BUFFER<GPIO_NAME_LENGTH_MAX>        mGpioNameBuffer;

} // namespace

/**
  Name records of a group.

  @return The record of GroupIndex, or NULL (not this PCH series, or no such group).
**/
CONST GPIO_GROUP_NAMES *
EFIAPI
GpioGroupNamesGet (
  IN UINT32  GroupIndex
  )
{
  // The table describes the pads of one PCH series only, so the series is checked before a row is
  // handed out.
  if (GetPchSeries () != PCH_SERIES_SERVER) {
    DebugAssert (GPIO_LIB_FILE, LINE_NAMES_SERIES, ASSERT_FALSE_TEXT);
    return NULL;
  }
  // The group field of a pad is five bits wide and can hold 0 to 31, more than the table's last
  // row; this check keeps the access below inside the array.
  if (GroupIndex >= GPIO_GROUP_COUNT) {
    DebugAssert (GPIO_LIB_FILE, LINE_NAMES_GROUP, ASSERT_FALSE_TEXT);
    return NULL;
  }
  return &mGpioGroupNames[GroupIndex];
}

// Splits the pad into group and number, then looks the name up by both. Pad 0302000Ch gives group
// 2 and number 12; with First at 0 the index is 12, and Buffer receives "GPIO_ME_SMB0_CLK".
CHAR8 *
EFIAPI
GpioPadNameGet (
  IN  GPIO_PAD  Pad,
  OUT CHAR8     *Buffer
  )
{
  // Must come first, as the invalid pad branch already writes to Buffer. It also catches the NULL
  // that GpioPadNameStaticGet passes on when no name buffer HOB could be built.
  if (Buffer == NULL) {
    DebugAssert (GPIO_LIB_FILE, LINE_NAME_NO_BUFFER, ASSERT_FALSE_TEXT);
    return NULL;
  }
  if (!GpioPadIsValid (Pad)) {
    DebugAssert (GPIO_LIB_FILE, LINE_NAME_INVALID_PAD, ASSERT_FALSE_TEXT);
    // Ends the string at once, so that a reused buffer does not still show the name of an earlier
    // pad.
    Buffer[0] = '\0';
    return NULL;
  }
  CONST GPIO_GROUP_NAMES *Names = GpioGroupNamesGet (GpioGroupIndex (Pad));
  // GpioGroupNamesGet has already raised the assert for this case, so none is added here.
  if (Names == NULL) {
    return NULL;
  }

  UINT32 Number = GpioPadNumber (Pad);
  UINT32 First  = GpioPadNumber (Names->FirstUniqueName);
  // The comparison comes before the subtraction because both values are unsigned: a number below
  // First would wrap to a huge index.
  if (Number >= First && Names->PadNames != NULL) {
    UINT32 Index = Number - First;
    if (Index < Names->PadNameCount) {
      AsciiSPrint (Buffer, GPIO_NAME_LENGTH_MAX, "GPIO_%a", Names->PadNames[Index]);
    } else {
      // A pad past the end of the name table still gets a usable text, its raw identifier in eight
      // hex digits: 03090005h would print as "GPIO_03090005". The text is written before the
      // assert, and Buffer is returned as for a named pad.
      AsciiSPrint (Buffer, GPIO_NAME_LENGTH_MAX, "GPIO_%08X", Pad);
      DebugAssert (GPIO_LIB_FILE, LINE_NAME_INDEX, ASSERT_FALSE_TEXT);
    }
    return Buffer;
  }
  // Pads without a name of their own are named by group and number, in the form "GPIO_GPP_C5" for
  // pad 5 of GPP_C.
  AsciiSPrint (Buffer, GPIO_NAME_LENGTH_MAX, "GPIO_%a%d", Names->GroupName, Number);
  return Buffer;
}

CHAR8 *
EFIAPI
GpioNameBufferGet (
  VOID
  )
{
  //
  // A HOB of this name that another module built may be shorter than the
  // name buffer; the names are printed with the full buffer size, so such a
  // HOB is passed over and counts as missing.
  //
  VOID *Hob = GetNextGuidHobOfSize (&gGpioNameBufferHobGuid, GetHobList (), GPIO_NAME_LENGTH_MAX);
  // Reusing a HOB found in the list keeps repeated name requests from adding a new HOB each time,
  // as HOBs are not freed one by one.
  if (Hob != NULL) {
    return (CHAR8 *)GET_GUID_HOB_DATA (Hob);
  }
  CHAR8 *Data = (CHAR8 *)BuildGuidHob (&gGpioNameBufferHobGuid, GPIO_NAME_LENGTH_MAX);
  if (Data == NULL) {
    DEBUG ((DEBUG_ERROR, "Failed to setup HOB for GPIO names lib\n"));
    DebugAssert (GPIO_LIB_FILE, LINE_NAME_HOB, ASSERT_FALSE_TEXT);
  }
  return Data;
}

CHAR8 *
EFIAPI
GpioPadNameStaticGet (
  IN GPIO_PAD  Pad
  )
{
  // Either choice below is a single shared buffer, so two names needed in one message must be
  // copied or fetched through GpioPadNameGet with separate buffers.
  CHAR8 *Buffer;

  (VOID)mGpioNameBufferFlag.Set (1);
  // The flag starts at 0, so a store that has no effect reads back as 0 and selects the HOB.
  if (mGpioNameBufferFlag.Get () != 0) {
    Buffer = mGpioNameBuffer.Bytes ();
  } else {
    Buffer = GpioNameBufferGet ();
  }
  return GpioPadNameGet (Pad, Buffer);
}
