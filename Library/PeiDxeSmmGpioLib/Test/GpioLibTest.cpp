/** @file
  GPIO library on a simulated board: both GPIO communities behind the PCR
  window, the sideband bridge that carries the lock messages, the PEI
  Foundation for the HOBs and the serial console for the messages.
**/
#include <Library/PeiDxeSmmGpioLib/GpioPrivateLib.h>
#include <Library/SerialConsole/SerialConsole.h>

#include <Host/HostPlatform.h>
#include <TestBench/TestBench.h>

#include <gtest/gtest.h>

#include <Library/HobLib.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using sim::GPIO_PAD_STATE;
using sim::GPIO_TABLE_ROW;

//
// Values fixed by the hardware and the board, written out from their
// description rather than taken from the library.
//
constexpr UINT8  PORT_C2        = 0xC2;
constexpr UINT8  GPP_C          = 2;
// Pad registers take 16 bytes a pad from the group's base at B00h, so pad 12 starts at B00h + 16 x
// 12 = BC0h and pad 13 one step later at BD0h. DW1 and DW2 of a pad follow at +4 and +8.
constexpr UINT16 GPP_C_DW0_12   = 0xBC0;
constexpr UINT16 GPP_C_DW0_13   = 0xBD0;
// Ownership takes 4 bits a pad, so one word holds eight pads. This is the group's second word, 38h
// + 4, for pads 8 to 15.
constexpr UINT16 GPP_C_OWN_8_15 = 0x03C;
constexpr UINT16 GPP_C_HOSTSW   = 0x128;
constexpr UINT16 GPP_C_GPE_EN   = 0x298;
constexpr UINT16 GPP_C_NMI_EN   = 0x358;
constexpr UINT16 GPP_C_SMI_EN   = 0x2F8;
constexpr UINT16 GPP_C_CFG_LOCK = 0x0D0;
constexpr UINT16 GPP_C_TX_LOCK  = 0x0D4;
// A pad id carries the chipset id in its top byte, the group index in the next byte and the pad
// number in the low bits: 0302000Bh is chipset 3, group 2, pad 11.
constexpr UINT32 PAD_C11        = 0x0302000B;
constexpr UINT32 PAD_C12        = 0x0302000C;
constexpr UINT32 PAD_C13        = 0x0302000D;
constexpr EFI_GUID UNLOCK_HOB_GUID = { 0xA7892E49, 0x0F9F, 0x4166, { 0xB8, 0xD6, 0x8A, 0x9B, 0xD9, 0x8B, 0x17, 0x38 } };
constexpr EFI_GUID NAME_HOB_GUID   = { 0x9AE3138D, 0x4EBF, 0x4E90, { 0x87, 0x96, 0x11, 0xD3, 0x10, 0x04, 0x60, 0x0A } };
// The whole console text for one skipped pad. It is compared for equality, so one extra or changed
// character of output fails the test.
constexpr const char *NOT_HOST_OWNED =
  "GPIO ERROR: Accessing pad not owned by host (Group=2, Pad=12)!\n"
  "** Please make sure the GPIO usage in sync between CSME and BIOS configuration. \n"
  "** All the GPIO occupied by CSME should not do any configuration by BIOS.\n";

class GpioLibTest : public ::testing::Test {
protected:
  // Module globals outlive a test object, so they are reset on both sides: a test must not start
  // with a name buffer or other state that an earlier one left.
  GpioLibTest () { HostModuleGlobalsReset (); }
  ~GpioLibTest () override
  {
    mBench.reset ();
    HostModuleGlobalsReset ();
  }

  /**
    Power on a board with the PCH devices, both GPIO communities (pads of
    mPads) and a PEI Foundation of HobBudget bytes; Writable FALSE models
    execute-in-place.
  **/
  VOID
  Start (
    BOOLEAN  Writable  = TRUE,
    UINTN    HobBudget = 4096
    )
  {
    // Tests call Start repeatedly within one body. Resetting first destroys the old board before
    // the new one is built; a plain assignment would construct the new bench while the old one
    // still existed.
    mBench.reset ();
    mBench = std::make_unique<sim::TEST_BENCH> ();
    // The pad states are handed over here, so a test fills mPads before it calls Start. The table
    // differs: Program reads mTable at each call, so Table may also be called on a running board.
    mBench->WithModuleGlobalsWritable (Writable).WithPch ().WithGpio (mPads);
    mBench->WithFoundation ({ .HobBytes = HobBudget }).Bind ();
    // These handles come from the bench just built and are renewed at every Start. A reference
    // taken from C2 () or mPch before a restart must not be used after it.
    mBoard = &mBench->Board ();
    mPch   = mBench->Pch ();
    mGpio  = mBench->Gpio ();
    SerialPortInitialize ();
    // The baseline is taken after the serial port is set up, so that power-on activity does not
    // count as output of the code under test.
    Mark ();
  }

  // Starts a new observation window. The console and the breakpoint counter are never rewound;
  // their present values are remembered and Console and Assertions report the difference. Register
  // writes, sideband messages and the bus trace are cleared instead. Pad and register contents
  // stay as they are.
  VOID
  Mark ()
  {
    mConsoleStart = mPch.Com1->Transmitted ().size ();
    mBreakpoints  = mBoard->Cpu (0).BreakpointCount;
    // Only the log of port C2h is cleared here. A test that counts writes to the other community
    // clears that log itself.
    mGpio.Community0->ClearLog ();
    mPch.P2sb->ClearMessages ();
    mBoard->ClearTrace ();
  }

  // Replaces the table that Program hands to the library. An empty vector is still a table, with
  // zero rows; the default pads are used only while Table has not been called in the test.
  VOID
  Table (
    const std::vector<GPIO_TABLE_ROW>  &Rows
    )
  {
    mTable = Rows;
  }

  /**
    Program the test's table, as the module's initialisation hands in the
    board's: by default the board's two management SMBus pads, GPP_C 12 and
    13, in native function 3 and nothing else changed.
  **/
  EFI_STATUS
  Program ()
  {
    // The rows live on this stack frame, so the pointer given to the library is valid only until
    // the call returns.
    std::vector<GPIO_INIT_ENTRY> Rows;
    if (mTable.has_value ()) {
      for (const GPIO_TABLE_ROW &Row : *mTable) {
        Rows.push_back ({ Row.GpioPad, { Row.Word0, Row.Word1 } });
      }
    } else {
      // In word 0 bit 0 asks for a mode change and the mode follows from bit 1: 7 = (3 << 1) | 1.
      // With 1 alone the pad would be put in mode 0, which is GPIO.
      Rows = { { PAD_C12, { 0x00000007, 0 } }, { PAD_C13, { 0x00000007, 0 } } };
    }
    return BoardGpioTableProgram (Rows.data (), Rows.size ());
  }

  std::string Console () const { return mPch.Com1->Transmitted ().substr (mConsoleStart); }
  // A failed library assertion shows up as a breakpoint on processor 0, so the difference from the
  // last Mark is the number of assertions since then.
  UINT64      Assertions () { return mBoard->Cpu (0).BreakpointCount - mBreakpoints; }
  sim::GPIO_COMMUNITY &C2 () { return *mGpio.Community0; }

  /** Data of the GUID HOBs named Guid. **/
  std::vector<std::vector<UINT8>>
  GuidHobs (
    const EFI_GUID  &Guid
    )
  {
    // The data is copied out of the list, so a result keeps its bytes when later calls add HOBs or
    // overwrite a buffer. A HOB's length is a multiple of 8, which means the size found here can
    // exceed the size asked for when it was built.
    std::vector<std::vector<UINT8>> Found;
    EFI_PEI_HOB_POINTERS Hob;
    for (Hob.Raw = static_cast<UINT8 *>(mBench->Foundation ().HobList ()); !END_OF_HOB_LIST (Hob);
         Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob))) {
      if (Hob.Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION && std::memcmp (&Hob.Guid->Name, &Guid, sizeof Guid) == 0) {
        auto *Data = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob.Raw));
        Found.emplace_back (Data, Data + GET_GUID_HOB_DATA_SIZE (Hob.Raw));
      }
    }
    return Found;
  }

  /** Values written to one offset of port C2h, in order. **/
  std::vector<UINT32>
  WritesTo (
    UINT16  Offset
    ) const
  {
    // Draws on the write log of Community0, so it covers writes since the last Mark. An empty
    // result shows that the register was not written at all, which a read of its value could not
    // tell from a write of the same value.
    std::vector<UINT32> Values;
    for (const auto &Write : mGpio.Community0->Writes ()) {
      if (Write.Offset == Offset) {
        Values.push_back (Write.Value);
      }
    }
    return Values;
  }

  // Pads whose power-on state matters to a test. It is not cleared by Start, so a test that starts
  // several boards with different pads clears it itself.
  std::vector<GPIO_PAD_STATE> mPads;
  // No value selects the default two-pad table in Program; an engaged but empty vector means a
  // table without rows.
  std::optional<std::vector<GPIO_TABLE_ROW>> mTable;
  std::unique_ptr<sim::TEST_BENCH> mBench;
  sim::BOARD               *mBoard = nullptr;
  sim::PCH_DEVICE_SET      mPch{};
  sim::GPIO_COMMUNITIES    mGpio;
  size_t                   mConsoleStart = 0;
  UINT64                   mBreakpoints  = 0;
};

GPIO_PAD_STATE
PadState (
  UINT8    Group,
  UINT8    Pad,
  UINT32   Dw0,
  UINT32   Dw1,
  UINT8    Owner  = 0,
  BOOLEAN  Locked = FALSE
  )
{
  // Starting from the simulator's default keeps the fields not named here at their power-on
  // values. One flag sets both locks, the configuration lock and the output lock, since the table
  // programming has to release both.
  GPIO_PAD_STATE State = sim::GpioDefaultPadState (Group, Pad);
  State.Dw0          = Dw0;
  State.Dw1          = Dw1;
  State.Owner        = Owner;
  State.ConfigLocked = Locked;
  State.OutputLocked = Locked;
  return State;
}

//
// Pad model.
//
TEST_F (GpioLibTest, PadValidityChecksPrintTheirMessageAndAssert)
{
  // The invalid ids each break one rule. 03020017h is pad 23 of a group whose pads run from 0 to
  // 22, 030F0000h names group 15 where the last is 14, and 0202000Ch carries chipset id 2 instead
  // of 3.
  struct CASE {
    UINT32       Pad;
    BOOLEAN      Valid;
    const char   *Message;
  } Cases[] = {
    { 0x0302000C, TRUE,  "" },
    { 0x030E000A, TRUE,  "" },   // last pad of GPP_O
    { 0x03020017, FALSE, "GPIO ERROR: Pin number (23) exceeds possible range for this group\n" },
    { 0x030F0000, FALSE, "GPIO ERROR: Incorrect GpioPad (0x030f0000) used on this chipset!\n" },
    { 0x0202000C, FALSE, "GPIO ERROR: Incorrect GpioPad (0x0202000c) used on this chipset!\n" },
  };
  Start ();
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Pad);
    // A fresh window for each case keeps the expected assertion count at 0 or 1, whatever earlier
    // cases raised.
    Mark ();
    EXPECT_EQ (GpioPadIsValid (Case.Pad), Case.Valid);
    // Only the start of the console is compared, because the assertion text follows the message.
    // For a valid pad the expected prefix is empty, so there the assertion count decides.
    EXPECT_EQ (Console ().substr (0, std::strlen (Case.Message)), Case.Message);
    EXPECT_EQ (Assertions (), Case.Valid ? 0u : 1u);
    if (!Case.Valid) {
      // The assertion text is checked in two pieces around the source line number, so that moving
      // code within the library does not break the test.
      EXPECT_NE (Console ().find ("ASSERT [PlatformInfo] Library/PeiDxeSmmGpioLib/PeiDxeSmmGpioLib("), std::string::npos);
      EXPECT_NE (Console ().find ("): ((BOOLEAN)(0==1))\n"), std::string::npos);
    }
  }
  // This check is narrower than GpioPadIsValid: pad 23 of group 2 passes here although the full
  // check refuses it. Passing it therefore says nothing about the pad number.
  EXPECT_FALSE (GpioPadIdIsThisChipset (0x030F0000));
  EXPECT_TRUE (GpioPadIdIsThisChipset (0x03020017));   // only the chipset id and the group are checked
}

// Group ids are the upper half of a pad id: 302h is chipset 3, group 2. A group has at most 24
// pads, which fit in one 32-bit word, so word index 1 is refused even for a group that exists.
TEST_F (GpioLibTest, GroupWordChecksAndPadCounts)
{
  struct CASE {
    UINT32       Group;
    UINT32       DwIndex;
    BOOLEAN      Valid;
    const char   *Message;
  } Cases[] = {
    { 0x300, 0, TRUE,  "" },
    { 0x30E, 0, TRUE,  "" },
    { 0x30F, 0, FALSE, "GPIO ERROR: Group argument (15) is not within range of possible groups for this PCH\n" },
    { 0x310, 0, FALSE, "GPIO ERROR: Group argument (16) is not within range of possible groups for this PCH\n" },
    { 0x302, 1, FALSE, "" },
  };
  Start ();
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Group);
    Mark ();
    EXPECT_EQ (GpioGroupDwIsValid (Case.Group, Case.DwIndex), Case.Valid);
    // Some refusals print no message of their own. This line ties the presence of the error text
    // to the case, because the prefix comparison below it holds for any output when the expected
    // message is empty.
    EXPECT_EQ (Console ().find ("GPIO ERROR") == std::string::npos, std::strlen (Case.Message) == 0);
    EXPECT_EQ (Console ().substr (0, std::strlen (Case.Message)), Case.Message);
    EXPECT_EQ (Assertions (), Case.Valid ? 0u : 1u);
  }
  EXPECT_EQ (GpioPadPerGroupGet (0x302), 23u);
  EXPECT_EQ (GpioPadPerGroupGet (0x309), 1u);
  // An unknown group gives a count of 0, so a loop over its pads would not run.
  EXPECT_EQ (GpioPadPerGroupGet (0x30F), 0u);
  // The index equals the group index for word 0. The same numbering selects a group's pair of
  // words in the unlock HOB.
  EXPECT_EQ (GpioUnlockIndexGet (0, 0), 0u);
  EXPECT_EQ (GpioUnlockIndexGet (2, 0), 2u);
  EXPECT_EQ (GpioUnlockIndexGet (14, 0), 14u);
}

// Pad 13 lies in the second ownership word, 38h + 4 x (13 / 8) = 3Ch, at nibble 13 mod 8 = 5.
// Owner 2 in that nibble is 2 << 20 = 00200000h.
TEST_F (GpioLibTest, OwnershipIsTheLowTwoBitsOfThePadsNibble)
{
  mPads.push_back (PadState (GPP_C, 13, 0x44000300, 0, 2));
  Start ();
  // 7 cannot come out of a 2-bit field, so a call that leaves the variable alone is noticed.
  UINT32 Owner = 7;
  EXPECT_EQ (GpioPadOwnershipGet (PAD_C13, &Owner), EFI_SUCCESS);
  EXPECT_EQ (Owner, 2u);
  // Pad 13 is bits 20-21 of the word at 3Ch of port C2h.
  EXPECT_EQ (C2 ().Get (GPP_C_OWN_8_15), 0x00200000u);
  bool ReadAt3C = false;
  for (const auto &Entry : mBoard->Trace ()) {
    // The bus address joins the window base FD000000h, the port in bits 23:16 and the register
    // offset: port C2h and offset 3Ch give FDC2003Ch.
    ReadAt3C |= !Entry.Write && Entry.Address == 0xFDC2003C;
  }
  EXPECT_TRUE (ReadAt3C);
  EXPECT_EQ (GpioPadOwnershipGet (PAD_C12, &Owner), EFI_SUCCESS);
  EXPECT_EQ (Owner, 0u);
  EXPECT_EQ (GpioPadOwnershipGet (0x03020017, &Owner), EFI_INVALID_PARAMETER);
}

TEST_F (GpioLibTest, GroupRegisterReadAddressesWordsAndLockWords)
{
  Start ();
  C2 ().Set (GPP_C_HOSTSW, 0x11111111);
  C2 ().Set (GPP_C_CFG_LOCK, 0x22222222);
  C2 ().Set (GPP_C_TX_LOCK, 0x33333333);
  UINT32 Value = 0;
  GpioGroupRegisterRead (GpioHostSwOwnershipRegister, 0x302, 0, &Value);
  EXPECT_EQ (Value, 0x11111111u);
  GpioGroupRegisterRead (GpioConfigLockRegister, 0x302, 0, &Value);
  EXPECT_EQ (Value, 0x22222222u);
  GpioGroupRegisterRead (GpioOutputLockRegister, 0x302, 0, &Value);
  EXPECT_EQ (Value, 0x33333333u);
  Mark ();
  // Kinds run from 0 to 7, so 8 is the first unknown one. The value starts at 5 to show that the
  // call stores a 0 in the caller's variable and does not merely leave it untouched.
  Value = 5;
  GpioGroupRegisterRead (8, 0x302, 0, &Value);
  EXPECT_EQ (Value, 0u);
  EXPECT_EQ (Assertions (), 1u);

  // A group index out of the table has no registers: 0 and the assertion.
  for (UINT32 Group : { 0x30Fu, 0x31Fu }) {
    SCOPED_TRACE (Group);
    Mark ();
    Value = 5;
    GpioGroupRegisterRead (GpioHostSwOwnershipRegister, Group, 0, &Value);
    EXPECT_EQ (Value, 0u);
    EXPECT_EQ (Assertions (), 1u);
    EXPECT_NE (Console ().find ("ASSERT [PlatformInfo] Library/PeiDxeSmmGpioLib/PeiDxeSmmGpioLib("), std::string::npos);
  }
}

/**
  Word 1 of a per-group register lies 4 bytes on; word 1 of a lock register
  8 bytes on, past the other lock register's word 0 (the two interleave).
**/
TEST_F (GpioLibTest, GroupRegisterWordsAboveZeroFollowTheirStride)
{
  Start ();
  C2 ().Set (0x0D0, 0x11111111);   // GPP_C configuration lock, word 0
  C2 ().Set (0x0D4, 0x22222222);   // GPP_C output lock, word 0
  C2 ().Set (0x0D8, 0x33333333);   // configuration lock, word 1
  C2 ().Set (0x0DC, 0x44444444);   // output lock, word 1
  C2 ().Set (0x12C, 0x55555555);   // host software ownership, word 1
  // A decoy: if word 1 of host software ownership were addressed with the 8-byte step of the lock
  // registers, 128h + 8 = 130h would be read and 66666666h returned.
  C2 ().Set (0x130, 0x66666666);   // and 8 bytes on
  // The read computes an address for word 1 although GpioGroupDwIsValid refuses that index for
  // this group. In the register map D8h and 12Ch are the next group's word 0, so a caller has to
  // check the index before it trusts the value.
  struct CASE { UINT32 Kind; UINT32 DwIndex; UINT32 Value; } Cases[] = {
    { GpioConfigLockRegister,      1, 0x33333333 },
    { GpioOutputLockRegister,      1, 0x44444444 },
    { GpioHostSwOwnershipRegister, 1, 0x55555555 },
    { GpioConfigLockRegister,      0, 0x11111111 },
    { GpioOutputLockRegister,      0, 0x22222222 },
  };
  for (const CASE &Case : Cases) {
    UINT32 Value = 0;
    GpioGroupRegisterRead (Case.Kind, 0x302, Case.DwIndex, &Value);
    EXPECT_EQ (Value, Case.Value) << "kind " << Case.Kind << " word " << Case.DwIndex;
  }
}

//
// Every group of the PCH, written out from its register map: sideband port,
// the offsets of its registers, its pad count and its pad names.
//
struct GROUP_ROW {
  const char    *Name;
  // The port selects the community: C2h for the first eleven rows and C5h for the last four. Both
  // ports use the same offsets again, so an offset identifies a register only together with its
  // port.
  UINT8         Port;
  // Offsets of word 0 within the port. Ownership needs one word for every eight pads, PadConfig 16
  // bytes for every pad, and the other registers one bit a pad.
  UINT16        Ownership, HostSw, IntStatus, IntEnable, GpeStatus, GpeEnable, SmiStatus, SmiEnable,
                NmiStatus, NmiEnable, ConfigLock, OutputLock, PadConfig;
  UINT32        PadCount;
  // Entries beyond the names given in a row are null through aggregate initialisation. The test of
  // every group uses that to check that PadCount and the list of names agree.
  const char    *Pads[24];      // pad names, pad 0 first
};

// The position of a row is the group index in pad and group ids, so the order must not change. The
// columns check each other: GPP_C starts at B00h with 23 pads, and B00h + 23 x 16 = C70h is where
// GPP_D starts.
const GROUP_ROW GROUPS[] = {
  // Name     Port  Own    HostSw IntSts IntEn  GpeSts GpeEn  SmiSts SmiEn  NmiSts NmiEn  CfgLck OutLck PadCfg  Pads
  { "GPP_A", 0xC2, 0x020, 0x120, 0x200, 0x230, 0x260, 0x290, 0x2C0, 0x2F0, 0x320, 0x350, 0x0C0, 0x0C4, 0x0800, 24,
    { "GBE_SDP_TIMESYNC0", "GBE_SDP_TIMESYNC1", "GBE_SDP_TIMESYNC2", "GBE_SDP_TIMESYNC3", "GBE0_I2C_CLK",
      "GBE0_I2C_DATA", "GBE1_I2C_CLK", "GBE1_I2C_DATA", "GBE2_I2C_CLK", "GBE2_I2C_DATA", "GBE3_I2C_CLK",
      "GBE3_I2C_DATA", "GBE0_LED0", "GBE0_LED1", "GBE0_LED2", "GBE1_LED0", "GBE1_LED1", "GBE1_LED2", "GBE2_LED0",
      "GBE2_LED1", "GBE2_LED2", "GBE3_LED0", "GBE3_LED1", "GBE3_LED2" } },
  { "GPP_B", 0xC2, 0x02C, 0x124, 0x204, 0x234, 0x264, 0x294, 0x2C4, 0x2F4, 0x324, 0x354, 0x0C8, 0x0CC, 0x0980, 24,
    { "NCSI_RXD0", "NCSI_CLK_IN", "NCSI_RXD1", "NCSI_CRS_DV", "NCSI_ARB_IN", "NCSI_TX_EN", "NCSI_TXD0", "NCSI_TXD1",
      "NCSI_ARB_OUT", "GBE_SMB_CLK", "GBE_SMB_DATA", "GBE_SMB_ALRT_N", "THERMTRIP_N", "PCHHOT_N", "ERROR0_N",
      "ERROR1_N", "ERROR2_N", "MSMI_N", "CATERR_N", "MEMTRIP_N", "UART0_RXD", "UART0_TXD", "UART1_RXD",
      "UART1_TXD" } },
  { "GPP_C", 0xC2, 0x038, 0x128, 0x208, 0x238, 0x268, 0x298, 0x2C8, 0x2F8, 0x328, 0x358, 0x0D0, 0x0D4, 0x0B00, 23,
    { "CPU_GP_0", "CPU_GP_1", "CPU_GP_2", "CPU_GP_3", "FAN_PWM_0", "FAN_PWM_1", "FAN_PWM_2", "FAN_PWM_3",
      "FAN_TACH_0", "FAN_TACH_1", "FAN_TACH_2", "FAN_TACH_3", "ME_SMB0_CLK", "ME_SMB0_DATA", "ME_SMB0_ALRT_N",
      "ME_SMB1_CLK", "ME_SMB1_DATA", "ME_SMB1_ALRT_N", "ME_SMB2_CLK", "ME_SMB2_DATA", "ME_SMB2_ALRT_N",
      "GBE_MNG_I2C_CLK", "GBE_MNG_I2C_DATA" } },
  { "GPP_D", 0xC2, 0x044, 0x12C, 0x20C, 0x23C, 0x26C, 0x29C, 0x2CC, 0x2FC, 0x32C, 0x35C, 0x0D8, 0x0DC, 0x0C70, 20,
    { "IE_UART_RXD", "IE_UART_TXD", "VPP_SMB_CLK", "VPP_SMB_DATA", "VPP_SMB_ALRT_N", "PCIE_CLKREQ0_N",
      "PCIE_CLKREQ1_N", "PCIE_CLKREQ2_N", "PCIE_CLKREQ3_N", "PCIE_CLKREQ4_N", "PCIE_CLKREQ5_N", "PCIE_CLKREQ6_N",
      "PCIE_CLKREQ7_N", "PCIE_CLKREQ8_N", "PCIE_CLKREQ9_N", "FLEX_CLK_SE0", "FLEX_CLK_SE1", "FLEX_CLK1_50",
      "FLEX_CLK2_50", "FLEX_CLK_125" } },
  { "GPP_E", 0xC2, 0x050, 0x130, 0x210, 0x240, 0x270, 0x2A0, 0x2D0, 0x300, 0x330, 0x360, 0x0E0, 0x0E4, 0x0DB0, 6,
    { "TCK_PCH", "JTAGX_PCH", "TRST_N_PCH", "TMS_PCH", "TDI_PCH", "TDO_PCH" } },
  { "GPP_F", 0xC2, 0x054, 0x134, 0x214, 0x244, 0x274, 0x2A4, 0x2D4, 0x304, 0x334, 0x364, 0x0E8, 0x0EC, 0x0E10, 5,
    { "CX_PRDY_N", "CX_PREQ_N", "CPU_FBREAK_OUT_N", "TRIGGER0_N", "TRIGGER1_N" } },
  { "GPP_G", 0xC2, 0x058, 0x138, 0x218, 0x248, 0x278, 0x2A8, 0x2D8, 0x308, 0x338, 0x368, 0x0F0, 0x0F4, 0x0E60, 10,
    { "DBG_PTI_CLK0", "DBG_PTI_CLK3", "DBG_PTI_DATA0", "DBG_PTI_DATA1", "DBG_PTI_DATA2", "DBG_PTI_DATA3",
      "DBG_PTI_DATA4", "DBG_PTI_DATA5", "DBG_PTI_DATA6", "DBG_PTI_DATA7" } },
  { "GPP_H", 0xC2, 0x060, 0x13C, 0x21C, 0x24C, 0x27C, 0x2AC, 0x2DC, 0x30C, 0x33C, 0x36C, 0x0F8, 0x0FC, 0x0F00, 12,
    { "DBG_PTI_DATA8", "DBG_PTI_DATA9", "DBG_PTI_DATA10", "DBG_PTI_DATA11", "DBG_PTI_DATA12", "DBG_PTI_DATA13",
      "DBG_PTI_DATA14", "DBG_PTI_DATA15", "DBG_SPARE0", "DBG_SPARE1", "DBG_SPARE2", "DBG_SPARE3" } },
  { "GPP_I", 0xC2, 0x068, 0x140, 0x220, 0x250, 0x280, 0x2B0, 0x2E0, 0x310, 0x340, 0x370, 0x100, 0x104, 0x0FC0, 20,
    { "CPU_PWR_GOOD", "PLTRST_CPU_N", "NAC_RESET_NAC_N", "PCH_SBLINK_RX", "PCH_SBLINK_TX", "PMSYNC_CLK",
      "CPU_ERR0_N", "CPU_ERR1_N", "CPU_ERR2_N", "CPU_THERMTRIP_N", "CPU_MSMI_N", "CPU_CATERR_N", "CPU_MEMTRIP_N",
      "NAC_GR_N", "NAC_XTAL_VALID", "NAC_WAKE_N", "NAC_SBLINK_CLK_S2N", "NAC_SBLINK_N2S", "NAC_SBLINK_S2N",
      "NAC_SBLINK_CLK_N2S" } },
  { "GPP_J", 0xC2, 0x074, 0x144, 0x224, 0x254, 0x284, 0x2B4, 0x2E4, 0x314, 0x344, 0x374, 0x108, 0x10C, 0x1100, 1,
    { "PECI_PCH" } },
  { "GPP_K", 0xC2, 0x078, 0x148, 0x228, 0x258, 0x288, 0x2B8, 0x2E8, 0x318, 0x348, 0x378, 0x110, 0x114, 0x1110, 23,
    { "NAC_RMII_CLK", "NAC_RGMII_CLK", "NAC_SPARE0", "NAC_SPARE1", "NAC_SPARE2", "NAC_INIT_SX_WAKE_N",
      "NAC_GBE_GPIO0", "NAC_GBE_GPIO1", "NAC_GBE_GPIO2", "NAC_GBE_GPIO3", "NAC_NCSI_RXD0", "NAC_NCSI_CLK_IN",
      "NAC_NCSI_RXD1", "NAC_NCSI_CRS_DV", "NAC_NCSI_ARB_IN", "NAC_NCSI_TX_EN", "NAC_NCSI_TXD0", "NAC_NCSI_TXD1",
      "NAC_NCSI_ARB_OUT", "NAC_NCSI_OE_N", "NAC_GBE_SMB_CLK", "NAC_GBE_SMB_DATA", "NAC_GBE_SMB_ALRT_N" } },
  { "GPP_L", 0xC5, 0x020, 0x120, 0x200, 0x230, 0x260, 0x290, 0x2C0, 0x2F0, 0x320, 0x350, 0x0C0, 0x0C4, 0x0800, 24,
    { "USB_OC0_N", "GPIO_0", "GPIO_1", "GPIO_2", "GPIO_3", "GPIO_4", "GPIO_5", "GPIO_6", "GPIO_7", "GPIO_8",
      "GPIO_9", "GPIO_10", "GPIO_11", "GPIO_12", "PECI_SMB_DATA", "SATA0_LED_N", "SATA1_LED_N", "SATA_PDETECT0",
      "SATA_PDETECT1", "SATA0_SDOUT", "SATA1_SDOUT", "SATA2_LED_N", "SATA_PDETECT2", "SATA2_SDOUT" } },
  { "GPP_M", 0xC5, 0x02C, 0x124, 0x204, 0x234, 0x264, 0x294, 0x2C4, 0x2F4, 0x324, 0x354, 0x0C8, 0x0CC, 0x0980, 11,
    { "ESPI_IO0", "ESPI_IO1", "ESPI_IO2", "ESPI_IO3", "ESPI_CLK", "ESPI_RST_N", "ESPI_CS0_N", "ESPI_ALRT0_N",
      "ESPI_CS1_N", "ESPI_ALRT1_N", "ESPI_CLK_LOOPBK" } },
  { "GPP_N", 0xC5, 0x034, 0x128, 0x208, 0x238, 0x268, 0x298, 0x2C8, 0x2F8, 0x328, 0x358, 0x0D0, 0x0D4, 0x0A30, 23,
    { "SPI_CS0_N", "SPI_CS1_N", "SPI_MOSI_IO0", "SPI_MISO_IO1", "SPI_IO2", "SPI_IO3", "SPI_CLK", "SPI_CLK_LOOPBK",
      "SUSPWRDNACK", "PMU_SUSCLK", "ADR_COMPLETE", "ADR_TRIGGER_N", "PMU_SLP_S45_N", "PMU_SLP_S3_N", "PMU_WAKE_N",
      "PMU_PWRBTN_N", "PMU_RESETBUTTON_N", "PMU_PLTRST_N", "SUS_STAT_N", "PMU_I2C_CLK", "PMU_I2C_DATA",
      "PECI_SMB_CLK", "PECI_SMB_ALRT_N" } },
  { "GPP_O", 0xC5, 0x040, 0x12C, 0x20C, 0x23C, 0x26C, 0x29C, 0x2CC, 0x2FC, 0x32C, 0x35C, 0x0D8, 0x0DC, 0x0BA0, 11,
    { "EMMC_CMD", "EMMC_STROBE", "EMMC_CLK", "EMMC_D0", "EMMC_D1", "EMMC_D2", "EMMC_D3", "EMMC_D4", "EMMC_D5",
      "EMMC_D6", "EMMC_D7" } },
};

/**
  Each group at its edges: its last pad is valid and named, the pad after it
  is refused with its number, every register kind reads its own word, the
  ownership of the last pad comes from its nibble, the board table reaches
  the last pad's DW0 and the lock words through the group's port, and the
  status clear reaches the group's four status registers.
**/
TEST_F (GpioLibTest, EveryGroupAtItsEdges)
{
  std::vector<GPIO_TABLE_ROW> LastPads;
  for (UINT32 Index = 0; Index < std::size (GROUPS); Index++) {
    // One row per group makes each row a run of its own for the table programming. For GPP_C the
    // id is 03000000h | 2 << 16 | 22 = 03020016h.
    LastPads.push_back ({ 0x03000000u | (Index << 16) | (GROUPS[Index].PadCount - 1), 0x00000007, 0 });
  }
  Table (LastPads);
  Start ();
  // Stops at once if a row is added or lost, since every index below depends on the table matching
  // the groups of the PCH.
  ASSERT_EQ (std::size (GROUPS), 15u);

  auto Community = [&](const GROUP_ROW &Row) -> sim::GPIO_COMMUNITY & {
    return Row.Port == PORT_C2 ? *mGpio.Community0 : *mGpio.Community1;
  };
  //
  // One distinct word in every register the kinds of GpioGroupRegisterRead
  // name, in every group, before any is read: a read at another group's or
  // another kind's offset, or through the other port, gives another word.
  //
  struct KIND_OFFSET { UINT32 Kind; UINT16 GROUP_ROW::*Offset; };
  // Pointers to members let one loop pick the offset of a given kind from any row. The numbers are
  // the kind values that GpioGroupRegisterRead takes.
  const KIND_OFFSET Kinds[] = {
    { 0, &GROUP_ROW::HostSw },    { 1, &GROUP_ROW::GpeEnable }, { 2, &GROUP_ROW::GpeStatus },
    { 3, &GROUP_ROW::SmiEnable }, { 4, &GROUP_ROW::SmiStatus }, { 5, &GROUP_ROW::NmiEnable },
    { 6, &GROUP_ROW::ConfigLock }, { 7, &GROUP_ROW::OutputLock },
  };
  for (UINT32 Index = 0; Index < std::size (GROUPS); Index++) {
    for (const KIND_OFFSET &Kind : Kinds) {
      // The word encodes where it was put: kind 3 of group 2 holds A5000203h. A wrong value in a
      // failure message thus names the group and kind that were read instead.
      Community (GROUPS[Index]).Set (GROUPS[Index].*Kind.Offset, 0xA5000000u | (Index << 8) | Kind.Kind);
    }
  }
  for (UINT32 Index = 0; Index < std::size (GROUPS); Index++) {
    const GROUP_ROW &Row   = GROUPS[Index];
    const UINT32    Group  = 0x300 + Index;
    const UINT32    Last   = 0x03000000u | (Index << 16) | (Row.PadCount - 1);
    SCOPED_TRACE (Row.Name);
    Mark ();

    EXPECT_EQ (GpioPadPerGroupGet (Group), Row.PadCount);
    EXPECT_TRUE (GpioPadIsValid (Last));
    EXPECT_TRUE (GpioGroupDwIsValid (Group, 0));
    EXPECT_EQ (Assertions (), 0u);
    // The last pad plus one is still inside the same group's id range, since the group index lies
    // 16 bits up. It is the smallest pad number that must be refused.
    EXPECT_FALSE (GpioPadIsValid (Last + 1));
    // Position 0 means that the message is the first output of the window, so the valid checks
    // before it printed nothing.
    EXPECT_EQ (Console ().find ("GPIO ERROR: Pin number (" + std::to_string (Row.PadCount) +
                                ") exceeds possible range for this group\n"), 0u);
    EXPECT_EQ (Assertions (), 1u);

    for (const KIND_OFFSET &Kind : Kinds) {
      UINT32 Value = 0;
      GpioGroupRegisterRead (Kind.Kind, Group, 0, &Value);
      EXPECT_EQ (Value, 0xA5000000u | (Index << 8) | Kind.Kind) << "kind " << Kind.Kind;
    }

    // The last pad's owner: 4 bits a pad, 8 pads a word, the low 2 bits count.
    const UINT32 Pad = Row.PadCount - 1;
    // For GPP_C the last pad is 22: its word is 38h + 4 x 2 = 40h and its nibble is 6, which is
    // bits 24 to 27.
    const UINT16 OwnWord = static_cast<UINT16>(Row.Ownership + 4 * (Pad / 8));
    // The word is put back after the check. Left at owner 2, the pad would be skipped as not owned
    // by the host when the table is programmed further down.
    const UINT32 Saved = Community (Row).Get (OwnWord);
    Community (Row).Set (OwnWord, 0x6u << (4 * (Pad % 8)));   // owner 2, and bit 2 of the nibble, which does not count
    UINT32 Owner = 0;
    EXPECT_EQ (GpioPadOwnershipGet (Last, &Owner), EFI_SUCCESS);
    EXPECT_EQ (Owner, 2u);
    Community (Row).Set (OwnWord, Saved);

    // Every pad by its name, and the group's own records.
    CONST GPIO_GROUP_NAMES *Names = GpioGroupNamesGet (Index);
    ASSERT_NE (Names, nullptr);
    EXPECT_STREQ (Names->GroupName, Row.Name);
    EXPECT_EQ (Names->PadNameCount, Row.PadCount);
    for (UINT32 Number = 0; Number < Row.PadCount; Number++) {
      // Names come back with the GPIO_ prefix and a terminator, so the buffer must hold more than
      // the bare name: NAC_SBLINK_CLK_S2N needs 5 + 18 + 1 = 24 bytes.
      CHAR8 Buffer[32];
      // Ends the test before a null name is joined to a string, which would be undefined
      // behaviour.
      ASSERT_NE (Row.Pads[Number], nullptr);
      EXPECT_EQ (GpioPadNameGet (0x03000000u | (Index << 16) | Number, Buffer), Buffer);
      EXPECT_EQ (std::string (Buffer), std::string ("GPIO_") + Row.Pads[Number]) << "pad " << Number;
    }
    // A group with 24 pads fills the array, so it has no entry after the last name and must not be
    // indexed there.
    EXPECT_EQ (Row.PadCount < 24 ? Row.Pads[Row.PadCount] : nullptr, nullptr) << "the table holds PadCount names";
  }

  //
  // The board table of every group's last pad: each run releases the
  // group's two lock words through its port and puts the pad in native
  // function 3 at PadConfig + 16 x pad.
  //
  for (UINT32 Index = 0; Index < std::size (GROUPS); Index++) {
    // The lock words still hold the markers from the register reads. Cleared here, no leftover
    // lock bit can keep a pad from being programmed.
    Community (GROUPS[Index]).Set (GROUPS[Index].ConfigLock, 0);
    Community (GROUPS[Index]).Set (GROUPS[Index].OutputLock, 0);
  }
  Mark ();
  EXPECT_EQ (Program (), EFI_SUCCESS);
  const auto &Messages = mPch.P2sb->Messages ();
  // Messages are expected in table order, two for each run, so group Index owns messages 2 x Index
  // and 2 x Index + 1. The assertion guards the indexing in the loop.
  ASSERT_EQ (Messages.size (), 2 * std::size (GROUPS));
  for (UINT32 Index = 0; Index < std::size (GROUPS); Index++) {
    const GROUP_ROW &Row = GROUPS[Index];
    SCOPED_TRACE (Row.Name);
    EXPECT_EQ (Messages[2 * Index].Port, Row.Port);
    EXPECT_EQ (Messages[2 * Index].Offset, Row.ConfigLock);
    EXPECT_EQ (Messages[2 * Index + 1].Port, Row.Port);
    EXPECT_EQ (Messages[2 * Index + 1].Offset, Row.OutputLock);
    const UINT32 Dw0 = Community (Row).Get (static_cast<UINT16>(Row.PadConfig + 16 * (Row.PadCount - 1)));
    // The pad mode occupies bits 12:10 of DW0.
    EXPECT_EQ ((Dw0 >> 10) & 7, 3u) << "DW0 of the last pad";
  }

  // The status clear writes all ones to the four status words of each group.
  for (const GROUP_ROW &Row : GROUPS) {
    for (UINT16 Offset : { Row.IntStatus, Row.GpeStatus, Row.SmiStatus, Row.NmiStatus }) {
      // Status bits are cleared by writing ones to them. Reading 0 afterwards shows that the write
      // arrived; an untouched register would still hold the pattern.
      Community (Row).Set (Offset, 0x00C3C3C3);
    }
    Community (Row).Set (Row.IntEnable, 0x5A);
  }
  GpioStatusClearAll ();
  for (const GROUP_ROW &Row : GROUPS) {
    SCOPED_TRACE (Row.Name);
    for (UINT16 Offset : { Row.IntStatus, Row.GpeStatus, Row.SmiStatus, Row.NmiStatus }) {
      EXPECT_EQ (Community (Row).Get (Offset), 0u) << std::hex << Offset;
    }
    EXPECT_EQ (Community (Row).Get (Row.IntEnable), 0x5Au) << "the interrupt enable is not a status register";
  }
}

//
// Names.
//
TEST_F (GpioLibTest, PadNames)
{
  // The prefix is added without looking at the name, so a pad that is itself called GPIO_0 becomes
  // GPIO_GPIO_0.
  struct CASE {
    UINT32       Pad;
    const char   *Name;
  } Cases[] = {
    { 0x0302000C, "GPIO_ME_SMB0_CLK" },
    { 0x0302000D, "GPIO_ME_SMB0_DATA" },
    { 0x030C0008, "GPIO_ESPI_CS1_N" },
    { 0x03090000, "GPIO_PECI_PCH" },
    { 0x03000000, "GPIO_GBE_SDP_TIMESYNC0" },
    { 0x030B0001, "GPIO_GPIO_0" },
    { 0x030D0016, "GPIO_PECI_SMB_ALRT_N" },
    { 0x030E000A, "GPIO_EMMC_D7" },
  };
  Start ();
  for (const auto &Case : Cases) {
    CHAR8 Buffer[32];
    EXPECT_EQ (GpioPadNameGet (Case.Pad, Buffer), Buffer);
    EXPECT_STREQ (Buffer, Case.Name);
  }
  EXPECT_EQ (Assertions (), 0u);

  CONST GPIO_GROUP_NAMES *Names = GpioGroupNamesGet (GPP_C);
  ASSERT_NE (Names, nullptr);
  EXPECT_STREQ (Names->GroupName, "GPP_C");
  EXPECT_EQ (Names->PadNameCount, 23u);
  EXPECT_EQ (GpioGroupNamesGet (15), nullptr);
}

TEST_F (GpioLibTest, AnInvalidPadHasNoNameAndAnEmptyBuffer)
{
  Start ();
  CHAR8 Buffer[32];
  // The fill makes the terminator visible: the first byte can be zero only because the call wrote
  // it. A caller that ignores the null result still finds an empty string.
  std::memset (Buffer, 'x', sizeof Buffer);
  EXPECT_EQ (GpioPadNameGet (0x03020017, Buffer), nullptr);
  EXPECT_EQ (Buffer[0], '\0');
  EXPECT_EQ (Console ().find ("GPIO ERROR: Pin number (23) exceeds possible range for this group\n"), 0u);
  EXPECT_EQ (Assertions (), 2u);   // the validity check's and the name request's
  Mark ();
  // The pad is valid here, so the single assertion belongs to the null buffer.
  EXPECT_EQ (GpioPadNameGet (PAD_C12, nullptr), nullptr);
  EXPECT_EQ (Assertions (), 1u);
}

// While module data can be written the name is kept there and no HOB is built, as the empty HOB
// list for the name GUID shows.
TEST_F (GpioLibTest, WritableDataKeepsTheNameInTheModuleBuffer)
{
  Start (TRUE);
  CHAR8 *First = GpioPadNameStaticGet (PAD_C12);
  ASSERT_NE (First, nullptr);
  EXPECT_STREQ (First, "GPIO_ME_SMB0_CLK");
  EXPECT_TRUE (GuidHobs (NAME_HOB_GUID).empty ());
}

// When module data cannot be written the buffer has to live in a HOB. Both requests return the
// same address, so the text behind an earlier pointer changes with the next request; a caller that
// needs two names at once must copy the first or use GpioPadNameGet with its own buffer.
TEST_F (GpioLibTest, ExecuteInPlaceNamesShareOneHobThatEachRequestOverwrites)
{
  Start (FALSE);
  CHAR8 *First = GpioPadNameStaticGet (PAD_C12);
  ASSERT_NE (First, nullptr);
  EXPECT_STREQ (First, "GPIO_ME_SMB0_CLK");
  CHAR8 *Second = GpioPadNameStaticGet (0x030C0008);
  EXPECT_EQ (Second, First);
  EXPECT_STREQ (First, "GPIO_ESPI_CS1_N");
  auto Hobs = GuidHobs (NAME_HOB_GUID);
  ASSERT_EQ (Hobs.size (), 1u);
  ASSERT_EQ (Hobs[0].size (), 32u);
  EXPECT_STREQ (reinterpret_cast<const char *>(Hobs[0].data ()), "GPIO_ESPI_CS1_N");
  // The data of a GUID HOB starts after the 8-byte generic header and the 16-byte GUID, 24 bytes
  // from the start of the HOB.
  EXPECT_EQ (reinterpret_cast<UINT8 *>(First), static_cast<UINT8 *>(GetFirstGuidHob (&NAME_HOB_GUID)) + 24);
}

TEST_F (GpioLibTest, ExecuteInPlaceNamePassesOverAShortBufferHobOfAnotherModule)
{
  Start (FALSE);
  // Another module left a name-buffer HOB of 1 byte (8 with the HOB's
  // rounding), followed by a HOB of its own.
  constexpr EFI_GUID NEIGHBOUR_GUID = { 0x0badf00d, 0x0001, 0x0002, { 1, 2, 3, 4, 5, 6, 7, 8 } };
  auto *Short = static_cast<UINT8 *>(BuildGuidHob (&NAME_HOB_GUID, 1));
  ASSERT_NE (Short, nullptr);
  // The pattern covers all 8 bytes of the rounded HOB, so a write of even one character into it is
  // found.
  std::memset (Short, 0xA5, 8);
  // This HOB lies directly behind the short one. GPIO_ME_SMB0_CLK takes 17 bytes with its
  // terminator; written into 8 bytes of data it would run into this HOB's header and break the
  // walk of the list.
  auto *Neighbour = static_cast<UINT8 *>(BuildGuidHob (&NEIGHBOUR_GUID, 16));
  ASSERT_NE (Neighbour, nullptr);
  std::memset (Neighbour, 0x5A, 16);
  Mark ();

  CHAR8 *Name = GpioPadNameStaticGet (PAD_C12);
  ASSERT_NE (Name, nullptr);
  EXPECT_STREQ (Name, "GPIO_ME_SMB0_CLK");
  EXPECT_EQ (Assertions (), 0u);
  // The short HOB and its neighbour are untouched, the HOB list still walks.
  EXPECT_EQ (GuidHobs (NAME_HOB_GUID).front (), std::vector<UINT8> (8, 0xA5));
  auto Neighbours = GuidHobs (NEIGHBOUR_GUID);
  ASSERT_EQ (Neighbours.size (), 1u);
  EXPECT_EQ (Neighbours[0], std::vector<UINT8> (16, 0x5A));
  // The name went into a 32-byte HOB of its own, which the next request reuses.
  auto Hobs = GuidHobs (NAME_HOB_GUID);
  // The search by GUID must go on after the first match, because the size decides whether a HOB
  // can be used. The short one stays in front of the new one, so later requests have to pass over
  // it again.
  ASSERT_EQ (Hobs.size (), 2u);
  EXPECT_EQ (Hobs[1].size (), 32u);
  EXPECT_EQ (GpioPadNameStaticGet (0x030C0008), Name);
  EXPECT_STREQ (Name, "GPIO_ESPI_CS1_N");
  EXPECT_EQ (GuidHobs (NAME_HOB_GUID).size (), 2u);
}

TEST_F (GpioLibTest, ExecuteInPlaceWithoutHobSpaceGivesNoName)
{
  Start (FALSE, 64);   // room for the handoff HOB only
  // With neither writable data nor a HOB there is nowhere to keep the name, so the caller gets
  // null and has to check for it.
  EXPECT_EQ (GpioPadNameStaticGet (PAD_C12), nullptr);
  EXPECT_NE (Console ().find ("Failed to setup HOB for GPIO names lib\n"), std::string::npos);
  EXPECT_EQ (Assertions (), 2u);   // the HOB's and the missing buffer's
}

//
// Pad configuration into register values and masks.
//
TEST_F (GpioLibTest, PadConfigToRegisters)
{
  // A field of the configuration starts with a bit that asks for the change, followed by its
  // value. The register mask covers the whole field once that bit is set: 05000000h asks for reset
  // config 2, giving mask C0000000h and value 2 << 30. The mask thus tells a field set to 0 from a
  // field left alone, as the rows "reset config 0" and "nothing asked" show.
  struct CASE {
    const char   *What;
    UINT32       Word0, Word1;
    UINT32       Mask0, Value0, Mask1, Value1;
  } Cases[] = {
    { "native function 3",        0x00000007, 0,          0x00001C00, 0x00000C00, 0,          0 },
    { "GPIO mode",                0x00000001, 0,          0x00001C00, 0x00000000, 0,          0 },
    { "output high only",         0x00006000, 0,          0x00000001, 0x00000001, 0,          0 },
    { "output low",               0x00002000, 0,          0x00000001, 0x00000000, 0,          0 },
    { "reset config 0",           0x01000000, 0,          0xC0000000, 0x00000000, 0,          0 },
    { "reset config 1",           0x03000000, 0,          0xC0000000, 0x40000000, 0,          0 },
    { "reset config 2",           0x05000000, 0,          0xC0000000, 0x80000000, 0,          0 },
    { "output-only buffers",      0x00000280, 0,          0x00000300, 0x00000200, 0,          0 },
    { "input inverted",           0x00000C00, 0,          0x00800000, 0x00800000, 0,          0 },
    { "SMI routing",              0x00028000, 0,          0x001E0000, 0x00040000, 0,          0 },
    { "trigger code 1",           0x00300000, 0,          0x06000000, 0x02000000, 0,          0 },
    { "trigger change only",      0x00100000, 0,          0x06000000, 0x00000000, 0,          0 },
    { "receive raw override",     0,          0x00006000, 0x10000000, 0x10000000, 0,          0 },
    { "termination code 4",       0,          0x00000009, 0,          0,          0x00003C00, 0x00001000 },
    { "lock choice only",         0,          0x00001600, 0,          0,          0,          0 },
    { "nothing asked",            0,          0,          0,          0,          0,          0 },
  };
  Start ();
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.What);
    GPIO_PAD_CONFIG Config = { Case.Word0, Case.Word1 };
    // Starting from 1 shows that all three words are assigned on every call, including the DW2
    // pair, which is expected to be 0 in every case.
    UINT32 Values[3] = { 1, 1, 1 };
    UINT32 Masks[3]  = { 1, 1, 1 };
    GpioPadConfigToRegisters (PAD_C12, &Config, Values, Masks);
    EXPECT_EQ (Masks[0], Case.Mask0);
    EXPECT_EQ (Values[0], Case.Value0);
    EXPECT_EQ (Masks[1], Case.Mask1);
    EXPECT_EQ (Values[1], Case.Value1);
    EXPECT_EQ (Masks[2], 0u);
    EXPECT_EQ (Values[2], 0u);
  }
  EXPECT_EQ (Assertions (), 0u);
}

TEST_F (GpioLibTest, AnInvalidResetDomainFillsInNothing)
{
  // In the reset field the value follows bit 24: 07000000h carries value 3, which is refused with
  // a message naming the pad, and 09000000h carries value 4, which is refused by the assertion
  // alone.
  struct CASE {
    UINT32       Word0;
    const char   *Message;
  } Cases[] = {
    { 0x07000007, "GPIO ERROR: Only GPD group pads can use GpioDswReset: GPIO_ME_SMB0_CLK\n" },
    { 0x09000007, "" },
    { 0x40000007, "" },   // no bit of 29:24 set, still not a reset domain
  };
  Start ();
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Word0);
    Mark ();
    // Both words also hold valid requests, pad mode 3 and a termination. They have to be dropped
    // along with the bad reset value, so that a caller applying the masks changes nothing.
    GPIO_PAD_CONFIG Config = { Case.Word0, 0x00000009 };
    UINT32 Values[3], Masks[3];
    GpioPadConfigToRegisters (PAD_C12, &Config, Values, Masks);
    for (int Dw = 0; Dw < 3; Dw++) {
      EXPECT_EQ (Masks[Dw], 0u);
      EXPECT_EQ (Values[Dw], 0u);
    }
    EXPECT_EQ (Console ().find ("GPIO ERROR") == std::string::npos, std::strlen (Case.Message) == 0);
    EXPECT_EQ (Console ().substr (0, std::strlen (Case.Message)), Case.Message);
    EXPECT_EQ (Assertions (), 1u);
  }
}

TEST_F (GpioLibTest, GroupSettingsOfOnePad)
{
  struct CASE {
    const char               *What;
    UINT32                   Word0, Word1;
    // Pad 5 appears as bit 5, 20h. The first eight words form pairs of new bit and mask, for host
    // software ownership, GPE, NMI and SMI enables; the last two collect the configuration and
    // output unlock choices. Routing to SMI thus sets ownership and the SMI enable, and masks GPE
    // and NMI with a new bit of 0. A GPIO output adds an output unlock unless word 1 asks for the
    // lock.
    GPIO_GROUP_DW_SETTINGS   Expected;   // for pad 5
  } Cases[] = {
    { "host software owner",   0x00000060, 0,      { 0x20, 0x20, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "routing to SCI",        0x00048000, 0,      { 0, 0, 0x20, 0x20, 0, 0x20, 0, 0x20, 0, 0 } },
    { "routing to NMI",        0x00018000, 0,      { 0, 0, 0, 0x20, 0x20, 0x20, 0, 0x20, 0, 0 } },
    { "routing to SMI",        0x00028000, 0,      { 0x20, 0x20, 0, 0x20, 0, 0x20, 0x20, 0x20, 0, 0 } },
    { "SMI without change",    0x00020000, 0,      { 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0 } },
    { "unlock choices",        0,          0x1400, { 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x20 } },
    { "GPIO output",           0x00000281, 0,      { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20 } },
    { "GPIO output locked",    0x00000281, 0x0800, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "native output",         0x00000287, 0,      { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "trigger change only",   0x00100000, 0,      { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
  };
  Start ();
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.What);
    GPIO_PAD_CONFIG        Config   = { Case.Word0, Case.Word1 };
    GPIO_GROUP_DW_SETTINGS Settings = {};
    GpioGroupDwDataAccumulate (5, &Config, &Settings);
    EXPECT_EQ (std::memcmp (&Settings, &Case.Expected, sizeof Settings), 0);
  }
  GPIO_PAD_CONFIG        Config   = { 0x00000060, 0 };
  GPIO_GROUP_DW_SETTINGS Settings = {};
  Mark ();
  // A word has bits 0 to 31, so pad 32 has no bit in it. The call asserts and leaves the settings
  // as they were; a shift by 32 would be undefined.
  GpioGroupDwDataAccumulate (32, &Config, &Settings);
  EXPECT_EQ (Settings.HostSwOwnershipMask, 0u);
  EXPECT_EQ (Assertions (), 1u);
}

//
// Board table programming.
//
TEST_F (GpioLibTest, ShippedTableSwitchesBothSmbusPadsToNativeFunction3)
{
  // The two pads differ in DW0 and DW1 so that a value kept from one pad and written to the other
  // is noticed. Both are locked, so the programming works only after the locks have been released.
  mPads.push_back (PadState (GPP_C, 12, 0x44000302, 0x00001000, 0, TRUE));
  mPads.push_back (PadState (GPP_C, 13, 0x44000303, 0x00002400, 0, TRUE));
  Start ();
  // The lock word already holds 3000h for pads 12 and 13. Adding bits 0 and 8 gives 3101h, and the
  // release must send 3101h AND FFFFCFFFh = 101h, which leaves the other two pads locked.
  C2 ().Set (GPP_C_CFG_LOCK, C2 ().Get (GPP_C_CFG_LOCK) | 0x00000101);   // other pads stay locked
  // Four different values, so that a group register written back with another register's contents
  // is caught.
  C2 ().Set (GPP_C_HOSTSW, 0x00000010);
  C2 ().Set (GPP_C_GPE_EN, 0x00000020);
  C2 ().Set (GPP_C_NMI_EN, 0x00000040);
  C2 ().Set (GPP_C_SMI_EN, 0x00000080);
  Mark ();

  EXPECT_EQ (Program (), EFI_SUCCESS);

  // Two lock messages to port C2h, D0h then D4h, each the lock word AND FFFFCFFFh.
  const auto &Messages = mPch.P2sb->Messages ();
  ASSERT_EQ (Messages.size (), 2u);
  EXPECT_EQ (Messages[0].Port, PORT_C2);
  EXPECT_EQ (Messages[0].Offset, 0xD0u);
  EXPECT_EQ (Messages[0].Opcode, 0x13);
  EXPECT_EQ (Messages[0].Data, 0x00000101u);
  EXPECT_EQ (Messages[1].Port, PORT_C2);
  EXPECT_EQ (Messages[1].Offset, 0xD4u);
  EXPECT_EQ (Messages[1].Data, 0u);

  // Pad mode 3, every other DW0 bit and DW1 as they were.
  EXPECT_EQ (C2 ().PadDw (GPP_C, 12, 0), 0x44000F02u);
  // Only bits 12:10 change: 44000303h with mode 3 in that field is 44000F03h.
  EXPECT_EQ (C2 ().PadDw (GPP_C, 13, 0), 0x44000F03u);
  // DW1 is written once with the value it had, even though the table asks for nothing in it. DW2
  // is not written.
  EXPECT_EQ (WritesTo (GPP_C_DW0_12 + 4), std::vector<UINT32>{ 0x00001000 });
  EXPECT_EQ (WritesTo (GPP_C_DW0_13 + 4), std::vector<UINT32>{ 0x00002400 });
  EXPECT_TRUE (WritesTo (GPP_C_DW0_12 + 8).empty ());

  // The group registers are written back unchanged.
  EXPECT_EQ (WritesTo (GPP_C_HOSTSW), std::vector<UINT32>{ 0x00000010 });
  EXPECT_EQ (WritesTo (GPP_C_GPE_EN), std::vector<UINT32>{ 0x00000020 });
  EXPECT_EQ (WritesTo (GPP_C_NMI_EN), std::vector<UINT32>{ 0x00000040 });
  EXPECT_EQ (WritesTo (GPP_C_SMI_EN), std::vector<UINT32>{ 0x00000080 });

  // The table makes no unlock choice, so no record is built for later phases.
  EXPECT_TRUE (GuidHobs (UNLOCK_HOB_GUID).empty ());
  EXPECT_EQ (Console (), "");
  EXPECT_EQ (Assertions (), 0u);
  EXPECT_TRUE (sim::GpioSmbusPadsNative (mGpio));
}

TEST_F (GpioLibTest, PadOwnedByAnotherAgentIsSkippedAndTheTableGoesOn)
{
  // Any owner but the host (0) in the pad's 2-bit owner field: agents 1, 2 and 3.
  for (UINT8 Owner : { 1, 2, 3 }) {
    SCOPED_TRACE (Owner);
    // mPads survives Start, so without this the pad state of the previous owner would stay in the
    // list.
    mPads.clear ();
    Table ({ { PAD_C11, 0x00000007, 0 }, { PAD_C12, 0x00000007, 0 }, { PAD_C13, 0x00000007, 0 } });
    mPads.push_back (PadState (GPP_C, 12, 0x44000300, 0, Owner));
    Start ();

    EXPECT_EQ (Program (), EFI_SUCCESS);
    EXPECT_EQ (C2 ().PadMode (GPP_C, 11), 3);
    EXPECT_EQ (C2 ().PadMode (GPP_C, 12), 0);
    EXPECT_EQ (C2 ().PadMode (GPP_C, 13), 3);
    // The skipped pad is not even written back with its old value. Its neighbours on both sides
    // are programmed, and the call still reports success.
    EXPECT_TRUE (WritesTo (GPP_C_DW0_12).empty ());
    EXPECT_EQ (Console (), NOT_HOST_OWNED);
    // The lock release covers the whole run, the skipped pad included.
    ASSERT_EQ (mPch.P2sb->Messages ().size (), 2u);
    // The group registers are written once for the run, as if no pad had been left out.
    EXPECT_EQ (WritesTo (GPP_C_HOSTSW).size (), 1u);
  }
}

// The errors act at different points. Pads are written while a run is walked and the group
// registers at its end, so a bad pad number inside a run leaves earlier pads programmed but the
// group registers unwritten. A bad chipset id or group begins a new run, so the run before it is
// already complete.
TEST_F (GpioLibTest, TableErrorsEndTheProgramming)
{
  struct CASE {
    const char                    *What;
    std::vector<GPIO_TABLE_ROW>   Rows;
    EFI_STATUS                    Status;
    const char                    *Message;
    BOOLEAN                       Pad12Programmed;
    BOOLEAN                       GroupWritten;
  } Cases[] = {
    { "pad number = pad count", { { 0x03020017, 0x00000007, 0 } }, EFI_INVALID_PARAMETER,
      "GPIO ERROR: Pin number (23) exceeds possible range for group 2\n", FALSE, FALSE },
    { "earlier pad of the run stays programmed", { { PAD_C12, 0x00000007, 0 }, { 0x03020017, 0x00000007, 0 } },
      EFI_INVALID_PARAMETER, "GPIO ERROR: Pin number (23) exceeds possible range for group 2\n", TRUE, FALSE },
    { "chipset id 2", { { 0x0202000C, 0x00000007, 0 } }, EFI_UNSUPPORTED,
      "GPIO ERROR: Incorrect GpioPad (0x0202000c) used on this chipset!\n", FALSE, FALSE },
    { "group index 15 after a good run", { { PAD_C12, 0x00000007, 0 }, { 0x030F0000, 0x00000007, 0 } },
      EFI_UNSUPPORTED, "GPIO ERROR: Incorrect GpioPad (0x030f0000) used on this chipset!\n", TRUE, TRUE },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.What);
    Table (Case.Rows);
    // A new board for each case puts pad 12 back in mode 0, so that mode 3 can only come from this
    // case's table.
    Start ();
    EXPECT_EQ (Program (), Case.Status);
    EXPECT_NE (Console ().find (Case.Message), std::string::npos);
    EXPECT_EQ (C2 ().PadMode (GPP_C, 12), Case.Pad12Programmed ? 3 : 0);
    EXPECT_EQ (WritesTo (GPP_C_HOSTSW).size (), Case.GroupWritten ? 1u : 0u);
  }
}

TEST_F (GpioLibTest, SmiRoutedInputIsGivenToHostSoftware)
{
  Table ({ { 0x03020005, 0x00028000, 0 } });
  Start ();
  // With every enable bit set, the results show that one bit is changed: FFFFFFFFh without bit 5
  // is FFFFFFDFh. Routing a pad to SMI therefore also takes it away from GPE and NMI.
  C2 ().Set (GPP_C_GPE_EN, 0xFFFFFFFF);
  C2 ().Set (GPP_C_NMI_EN, 0xFFFFFFFF);
  EXPECT_EQ (Program (), EFI_SUCCESS);
  EXPECT_EQ (C2 ().Get (GPP_C_HOSTSW), 0x00000020u);
  EXPECT_EQ (C2 ().Get (GPP_C_SMI_EN), 0x00000020u);
  EXPECT_EQ (C2 ().Get (GPP_C_GPE_EN), 0xFFFFFFDFu);
  EXPECT_EQ (C2 ().Get (GPP_C_NMI_EN), 0xFFFFFFDFu);
  // DW0 routing field: SMI.
  EXPECT_EQ (C2 ().PadDw (GPP_C, 5, 0) & 0x001E0000u, 0x00040000u);
}

// The HOB holds two words for each of the 15 groups, 15 x 2 x 4 = 120 bytes: the configuration
// choice at word 2 x group and the output choice right after it. GPP_C's configuration word is
// word 4 and GPP_O's output word is word 29.
TEST_F (GpioLibTest, UnlockChoicesLandInTheRecordOfTheirGroup)
{
  Table ({
    { PAD_C12,    0x00000007, 0x00000400 },   // configuration stays unlocked
    { 0x030E0003, 0x00000281, 0 },            // GPP_O pad 3: GPIO output, no lock choice
    { 0x030E0004, 0,          0x00001000 },   // GPP_O pad 4: output stays unlocked
  });
  Start ();
  EXPECT_EQ (Program (), EFI_SUCCESS);
  auto Hobs = GuidHobs (UNLOCK_HOB_GUID);
  ASSERT_EQ (Hobs.size (), 1u);
  ASSERT_EQ (Hobs[0].size (), 120u);
  std::vector<UINT32> Words (30);
  std::memcpy (Words.data (), Hobs[0].data (), 120);
  for (UINT32 Index = 0; Index < 30; Index++) {
    UINT32 Expected = 0;
    if (Index == 2 * 2) {
      Expected = 1u << 12;                       // GPP_C record, configuration word
    } else if (Index == 2 * 14 + 1) {
      Expected = (1u << 3) | (1u << 4);          // GPP_O record, output word
    }
    EXPECT_EQ (Words[Index], Expected) << "word " << Index;
  }
  // A later run ORs into the same HOB.
  Table ({ { PAD_C13, 0, 0x00000400 } });
  EXPECT_EQ (Program (), EFI_SUCCESS);
  // The earlier copy does not follow the HOB, so the list is read again. The size of 1 shows that
  // the second run found the first HOB and built none of its own.
  Hobs = GuidHobs (UNLOCK_HOB_GUID);
  ASSERT_EQ (Hobs.size (), 1u);
  std::memcpy (Words.data (), Hobs[0].data (), 120);
  EXPECT_EQ (Words[4], (1u << 12) | (1u << 13));
}

// Unlike the name buffer, the unlock record is optional for its caller: without room for the HOB
// the choices are lost without a message or assertion, the call succeeds and the pads are still
// programmed.
TEST_F (GpioLibTest, UnlockChoicesAreDroppedWhenNoHobCanBeMade)
{
  Table ({ { PAD_C12, 0x00000007, 0x00000400 } });
  Start (TRUE, 64);   // room for the handoff HOB only
  EXPECT_EQ (Program (), EFI_SUCCESS);
  EXPECT_TRUE (GuidHobs (UNLOCK_HOB_GUID).empty ());
  EXPECT_EQ (C2 ().PadMode (GPP_C, 12), 3);
  EXPECT_EQ (Console (), "");
  EXPECT_EQ (Assertions (), 0u);
}

TEST_F (GpioLibTest, LockedPadsStayUnprogrammedWhenTheBridgeRefuses)
{
  mPads.push_back (PadState (GPP_C, 12, 0x44000300, 0, 0, TRUE));
  mPads.push_back (PadState (GPP_C, 13, 0x44000300, 0, 0, TRUE));
  Start ();
  // Set after Start, since a new board brings a new bridge. A response other than 0 makes each
  // lock message fail.
  mPch.P2sb->SetResponse (1);
  EXPECT_EQ (Program (), EFI_SUCCESS);   // lock release failures are not the caller's
  EXPECT_EQ (C2 ().PadMode (GPP_C, 12), 0);
  // The write to the pad has no effect while its configuration lock is set, so success from the
  // table programming does not prove that a pad was changed.
  EXPECT_TRUE (C2 ().PadConfigLocked (GPP_C, 12));
  EXPECT_EQ (Console ().find ("\nASSERT_EFI_ERROR (Status = Device Error)\n"), 0u);
  // One assertion for each of the two lock words of the run.
  EXPECT_EQ (Assertions (), 2u);
  EXPECT_FALSE (sim::GpioSmbusPadsNative (mGpio));
}

TEST_F (GpioLibTest, StatusClearAllClearsEveryStatusBitOfEveryGroup)
{
  Start ();
  for (const auto &Layout : sim::GPIO_GROUP_LAYOUTS) {
    sim::GPIO_COMMUNITY &Community = Layout.Port == PORT_C2 ? *mGpio.Community0 : *mGpio.Community1;
    for (UINT16 Offset : { Layout.IntStatus, Layout.GpeStatus, Layout.SmiStatus, Layout.NmiStatus }) {
      Community.Set (Offset, 0x00A5A5A5);
    }
    Community.Set (Layout.IntEnable, 0x5A);
  }
  // Mark does not clear this log, and the total below counts both communities.
  mGpio.Community1->ClearLog ();
  GpioStatusClearAll ();
  for (const auto &Layout : sim::GPIO_GROUP_LAYOUTS) {
    sim::GPIO_COMMUNITY &Community = Layout.Port == PORT_C2 ? *mGpio.Community0 : *mGpio.Community1;
    for (UINT16 Offset : { Layout.IntStatus, Layout.GpeStatus, Layout.SmiStatus, Layout.NmiStatus }) {
      EXPECT_EQ (Community.Get (Offset), 0u) << Layout.Name << " " << Offset;
    }
    EXPECT_EQ (Community.Get (Layout.IntEnable), 0x5Au);
  }
  UINTN Writes = mGpio.Community0->Writes ().size () + mGpio.Community1->Writes ().size ();
  // Four status registers in each of 15 groups make 60 writes. An exact count also rules out a
  // second write to a register and writes to registers that hold no status.
  EXPECT_EQ (Writes, 15u * 4u);
  for (const auto &Write : mGpio.Community1->Writes ()) {
    // All ones are written without regard to the pad count, so bits above a group's last pad are
    // included.
    EXPECT_EQ (Write.Value, 0xFFFFFFFFu);
  }
}

} // namespace
