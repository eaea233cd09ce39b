/** @file
  GPIO library on a simulated board: both GPIO communities behind the PCR
  window, the sideband bridge that carries the lock messages, the PEI
  Foundation for the HOBs and the serial console for the messages.
**/
#include <Library/PeiDxeSmmGpioLib/GpioPrivateLib.h>
#include <Library/SerialConsole/SerialConsole.h>

#include <Devices/GpioCommunity.h>
#include <Devices/PchDevices.h>
#include <Host/HostPlatform.h>
#include <PeiCore/PeiFoundation.h>

#include <gtest/gtest.h>

#include <Library/HobLib.h>

#include <cstring>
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
constexpr UINT8  PORT_C5        = 0xC5;
constexpr UINT8  GPP_C          = 2;
constexpr UINT8  GPP_O          = 14;
constexpr UINT16 GPP_C_DW0_12   = 0xBC0;
constexpr UINT16 GPP_C_DW0_13   = 0xBD0;
constexpr UINT16 GPP_C_OWN_8_15 = 0x03C;
constexpr UINT16 GPP_C_HOSTSW   = 0x128;
constexpr UINT16 GPP_C_GPE_EN   = 0x298;
constexpr UINT16 GPP_C_NMI_EN   = 0x358;
constexpr UINT16 GPP_C_SMI_EN   = 0x2F8;
constexpr UINT16 GPP_C_CFG_LOCK = 0x0D0;
constexpr UINT16 GPP_C_TX_LOCK  = 0x0D4;
constexpr UINT32 PAD_C11        = 0x0302000B;
constexpr UINT32 PAD_C12        = 0x0302000C;
constexpr UINT32 PAD_C13        = 0x0302000D;
constexpr EFI_GUID UNLOCK_HOB_GUID = { 0xA7892E49, 0x0F9F, 0x4166, { 0xB8, 0xD6, 0x8A, 0x9B, 0xD9, 0x8B, 0x17, 0x38 } };
constexpr EFI_GUID NAME_HOB_GUID   = { 0x9AE3138D, 0x4EBF, 0x4E90, { 0x87, 0x96, 0x11, 0xD3, 0x10, 0x04, 0x60, 0x0A } };
constexpr const char *NOT_HOST_OWNED =
  "GPIO ERROR: Accessing pad not owned by host (Group=2, Pad=12)!\n"
  "** Please make sure the GPIO usage in sync between CSME and BIOS configuration. \n"
  "** All the GPIO occupied by CSME should not do any configuration by BIOS.\n";

class GpioLibTest : public ::testing::Test {
protected:
  GpioLibTest () { HostModuleGlobalsReset (); }
  ~GpioLibTest () override
  {
    HostPlatformBind (nullptr);
    HostModuleGlobalsReset ();
  }

  /** Build the board with the GPIO description; Writable FALSE models execute-in-place. **/
  VOID
  Start (
    BOOLEAN  Writable  = TRUE,
    UINTN    HobBudget = 4096
    )
  {
    mPch   = sim::AttachPchDevices (*mBoard, mDescription);
    mGpio  = sim::AttachGpioCommunities (*mBoard, *mPch.P2sb, mPads);
    if (mTable.has_value ()) {
      mBoard->SetBoardTable (sim::GPIO_BOARD_TABLE_NAME, sim::GpioTableBytes (*mTable));
    }
    mBoard->SetModuleGlobalsWritable (Writable);
    mHobs.assign (HobBudget / 8, 0);
    peicore::PEI_FOUNDATION_CONFIG Config;
    Config.HobMemory     = reinterpret_cast<UINT8 *>(mHobs.data ());
    Config.HobMemorySize = mHobs.size () * 8;
    ASSERT_EQ (mFoundation.Initialize (Config), EFI_SUCCESS);
    mBoard->SetPeiServicesPointer (mFoundation.Services ());
    HostPlatformBind (mBoard.get ());
    SerialPortInitialize ();
    Mark ();
  }

  VOID
  Mark ()
  {
    mConsoleStart = mPch.Com1->Transmitted ().size ();
    mBreakpoints  = mBoard->Cpu (0).BreakpointCount;
    mGpio.Community0->ClearLog ();
    mPch.P2sb->ClearMessages ();
    mBoard->ClearTrace ();
  }

  VOID
  Table (
    const std::vector<GPIO_TABLE_ROW>  &Rows
    )
  {
    mTable = Rows;
  }

  std::string Console () const { return mPch.Com1->Transmitted ().substr (mConsoleStart); }
  UINT64      Assertions () { return mBoard->Cpu (0).BreakpointCount - mBreakpoints; }
  sim::GPIO_COMMUNITY &C2 () { return *mGpio.Community0; }

  /** Data of the GUID HOBs named Guid. **/
  std::vector<std::vector<UINT8>>
  GuidHobs (
    const EFI_GUID  &Guid
    )
  {
    std::vector<std::vector<UINT8>> Found;
    EFI_PEI_HOB_POINTERS Hob;
    for (Hob.Raw = static_cast<UINT8 *>(mFoundation.HobList ()); !END_OF_HOB_LIST (Hob);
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
    std::vector<UINT32> Values;
    for (const auto &Write : mGpio.Community0->Writes ()) {
      if (Write.Offset == Offset) {
        Values.push_back (Write.Value);
      }
    }
    return Values;
  }

  std::unique_ptr<sim::BOARD> mBoard = std::make_unique<sim::BOARD> ();
  sim::BOARD_DESCRIPTION   mDescription;
  std::vector<GPIO_PAD_STATE> mPads;
  std::optional<std::vector<GPIO_TABLE_ROW>> mTable;
  sim::PCH_DEVICE_SET      mPch{};
  sim::GPIO_COMMUNITIES    mGpio;
  std::vector<UINT64>      mHobs;
  peicore::PEI_FOUNDATION  mFoundation;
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
    Mark ();
    EXPECT_EQ (GpioPadIsValid (Case.Pad), Case.Valid);
    EXPECT_EQ (Console ().substr (0, std::strlen (Case.Message)), Case.Message);
    EXPECT_EQ (Assertions (), Case.Valid ? 0u : 1u);
    if (!Case.Valid) {
      EXPECT_NE (Console ().find ("ASSERT [PlatformInfo] Library/PeiDxeSmmGpioLib/PeiDxeSmmGpioLib("), std::string::npos);
      EXPECT_NE (Console ().find ("): ((BOOLEAN)(0==1))\n"), std::string::npos);
    }
  }
  EXPECT_FALSE (GpioPadIdIsThisChipset (0x030F0000));
  EXPECT_TRUE (GpioPadIdIsThisChipset (0x03020017));   // only the chipset id and the group are checked
}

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
    EXPECT_EQ (Console ().find ("GPIO ERROR") == std::string::npos, std::strlen (Case.Message) == 0);
    EXPECT_EQ (Console ().substr (0, std::strlen (Case.Message)), Case.Message);
    EXPECT_EQ (Assertions (), Case.Valid ? 0u : 1u);
  }
  EXPECT_EQ (GpioPadPerGroupGet (0x302), 23u);
  EXPECT_EQ (GpioPadPerGroupGet (0x309), 1u);
  EXPECT_EQ (GpioPadPerGroupGet (0x30F), 0u);
  EXPECT_EQ (GpioUnlockIndexGet (0, 0), 0u);
  EXPECT_EQ (GpioUnlockIndexGet (2, 0), 2u);
  EXPECT_EQ (GpioUnlockIndexGet (14, 0), 14u);
}

TEST_F (GpioLibTest, OwnershipIsTheLowTwoBitsOfThePadsNibble)
{
  mPads.push_back (PadState (GPP_C, 13, 0x44000300, 0, 2));
  Start ();
  UINT32 Owner = 7;
  EXPECT_EQ (GpioPadOwnershipGet (PAD_C13, &Owner), EFI_SUCCESS);
  EXPECT_EQ (Owner, 2u);
  // Pad 13 is bits 20-21 of the word at 3Ch of port C2h.
  EXPECT_EQ (C2 ().Get (GPP_C_OWN_8_15), 0x00200000u);
  bool ReadAt3C = false;
  for (const auto &Entry : mBoard->Trace ()) {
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
  Value = 5;
  GpioGroupRegisterRead (8, 0x302, 0, &Value);
  EXPECT_EQ (Value, 0u);
  EXPECT_EQ (Assertions (), 1u);
}

//
// Names.
//
TEST_F (GpioLibTest, PadNames)
{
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
  std::memset (Buffer, 'x', sizeof Buffer);
  EXPECT_EQ (GpioPadNameGet (0x03020017, Buffer), nullptr);
  EXPECT_EQ (Buffer[0], '\0');
  EXPECT_EQ (Console ().find ("GPIO ERROR: Pin number (23) exceeds possible range for this group\n"), 0u);
  EXPECT_EQ (Assertions (), 2u);   // the validity check's and the name request's
  Mark ();
  EXPECT_EQ (GpioPadNameGet (PAD_C12, nullptr), nullptr);
  EXPECT_EQ (Assertions (), 1u);
}

TEST_F (GpioLibTest, WritableDataKeepsTheNameInTheModuleBuffer)
{
  Start (TRUE);
  CHAR8 *First = GpioPadNameStaticGet (PAD_C12);
  ASSERT_NE (First, nullptr);
  EXPECT_STREQ (First, "GPIO_ME_SMB0_CLK");
  EXPECT_TRUE (GuidHobs (NAME_HOB_GUID).empty ());
}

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
  std::memset (Short, 0xA5, 8);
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
  ASSERT_EQ (Hobs.size (), 2u);
  EXPECT_EQ (Hobs[1].size (), 32u);
  EXPECT_EQ (GpioPadNameStaticGet (0x030C0008), Name);
  EXPECT_STREQ (Name, "GPIO_ESPI_CS1_N");
  EXPECT_EQ (GuidHobs (NAME_HOB_GUID).size (), 2u);
}

TEST_F (GpioLibTest, ExecuteInPlaceWithoutHobSpaceGivesNoName)
{
  Start (FALSE, 64);   // room for the handoff HOB only
  EXPECT_EQ (GpioPadNameStaticGet (PAD_C12), nullptr);
  EXPECT_NE (Console ().find ("Failed to setup HOB for GPIO names lib\n"), std::string::npos);
  EXPECT_EQ (Assertions (), 2u);   // the HOB's and the missing buffer's
}

//
// Pad configuration into register values and masks.
//
TEST_F (GpioLibTest, PadConfigToRegisters)
{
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
    { "receive raw override",     0,          0x00006000, 0x10000000, 0x10000000, 0,          0 },
    { "termination code 4",       0,          0x00000009, 0,          0,          0x00003C00, 0x00001000 },
    { "lock choice only",         0,          0x00001600, 0,          0,          0,          0 },
    { "nothing asked",            0,          0,          0,          0,          0,          0 },
  };
  Start ();
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.What);
    GPIO_PAD_CONFIG Config = { Case.Word0, Case.Word1 };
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
  GpioGroupDwDataAccumulate (32, &Config, &Settings);
  EXPECT_EQ (Settings.HostSwOwnershipMask, 0u);
  EXPECT_EQ (Assertions (), 1u);
}

//
// Board table programming.
//
TEST_F (GpioLibTest, ShippedTableSwitchesBothSmbusPadsToNativeFunction3)
{
  mPads.push_back (PadState (GPP_C, 12, 0x44000302, 0x00001000, 0, TRUE));
  mPads.push_back (PadState (GPP_C, 13, 0x44000303, 0x00002400, 0, TRUE));
  Start ();
  C2 ().Set (GPP_C_CFG_LOCK, C2 ().Get (GPP_C_CFG_LOCK) | 0x00000101);   // other pads stay locked
  C2 ().Set (GPP_C_HOSTSW, 0x00000010);
  C2 ().Set (GPP_C_GPE_EN, 0x00000020);
  C2 ().Set (GPP_C_NMI_EN, 0x00000040);
  C2 ().Set (GPP_C_SMI_EN, 0x00000080);
  Mark ();

  EXPECT_EQ (BoardGpioTableProgram (), EFI_SUCCESS);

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
  EXPECT_EQ (C2 ().PadDw (GPP_C, 13, 0), 0x44000F03u);
  EXPECT_EQ (WritesTo (GPP_C_DW0_12 + 4), std::vector<UINT32>{ 0x00001000 });
  EXPECT_EQ (WritesTo (GPP_C_DW0_13 + 4), std::vector<UINT32>{ 0x00002400 });
  EXPECT_TRUE (WritesTo (GPP_C_DW0_12 + 8).empty ());

  // The group registers are written back unchanged.
  EXPECT_EQ (WritesTo (GPP_C_HOSTSW), std::vector<UINT32>{ 0x00000010 });
  EXPECT_EQ (WritesTo (GPP_C_GPE_EN), std::vector<UINT32>{ 0x00000020 });
  EXPECT_EQ (WritesTo (GPP_C_NMI_EN), std::vector<UINT32>{ 0x00000040 });
  EXPECT_EQ (WritesTo (GPP_C_SMI_EN), std::vector<UINT32>{ 0x00000080 });

  EXPECT_TRUE (GuidHobs (UNLOCK_HOB_GUID).empty ());
  EXPECT_EQ (Console (), "");
  EXPECT_EQ (Assertions (), 0u);
  EXPECT_TRUE (sim::GpioSmbusPadsNative (mGpio));
}

TEST_F (GpioLibTest, PadOwnedByAnotherAgentIsSkippedAndTheTableGoesOn)
{
  Table ({ { PAD_C11, 0x00000007, 0 }, { PAD_C12, 0x00000007, 0 }, { PAD_C13, 0x00000007, 0 } });
  mPads.push_back (PadState (GPP_C, 12, 0x44000300, 0, 1));
  Start ();

  EXPECT_EQ (BoardGpioTableProgram (), EFI_SUCCESS);
  EXPECT_EQ (C2 ().PadMode (GPP_C, 11), 3);
  EXPECT_EQ (C2 ().PadMode (GPP_C, 12), 0);
  EXPECT_EQ (C2 ().PadMode (GPP_C, 13), 3);
  EXPECT_TRUE (WritesTo (GPP_C_DW0_12).empty ());
  EXPECT_EQ (Console (), NOT_HOST_OWNED);
  // The lock release covers the whole run, the skipped pad included.
  ASSERT_EQ (mPch.P2sb->Messages ().size (), 2u);
  EXPECT_EQ (WritesTo (GPP_C_HOSTSW).size (), 1u);
}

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
    mBoard = std::make_unique<sim::BOARD> ();
    HostModuleGlobalsReset ();
    Table (Case.Rows);
    Start ();
    EXPECT_EQ (BoardGpioTableProgram (), Case.Status);
    EXPECT_NE (Console ().find (Case.Message), std::string::npos);
    EXPECT_EQ (C2 ().PadMode (GPP_C, 12), Case.Pad12Programmed ? 3 : 0);
    EXPECT_EQ (WritesTo (GPP_C_HOSTSW).size (), Case.GroupWritten ? 1u : 0u);
  }
}

TEST_F (GpioLibTest, SmiRoutedInputIsGivenToHostSoftware)
{
  Table ({ { 0x03020005, 0x00028000, 0 } });
  Start ();
  C2 ().Set (GPP_C_GPE_EN, 0xFFFFFFFF);
  C2 ().Set (GPP_C_NMI_EN, 0xFFFFFFFF);
  EXPECT_EQ (BoardGpioTableProgram (), EFI_SUCCESS);
  EXPECT_EQ (C2 ().Get (GPP_C_HOSTSW), 0x00000020u);
  EXPECT_EQ (C2 ().Get (GPP_C_SMI_EN), 0x00000020u);
  EXPECT_EQ (C2 ().Get (GPP_C_GPE_EN), 0xFFFFFFDFu);
  EXPECT_EQ (C2 ().Get (GPP_C_NMI_EN), 0xFFFFFFDFu);
  // DW0 routing field: SMI.
  EXPECT_EQ (C2 ().PadDw (GPP_C, 5, 0) & 0x001E0000u, 0x00040000u);
}

TEST_F (GpioLibTest, UnlockChoicesLandInTheRecordOfTheirGroup)
{
  Table ({
    { PAD_C12,    0x00000007, 0x00000400 },   // configuration stays unlocked
    { 0x030E0003, 0x00000281, 0 },            // GPP_O pad 3: GPIO output, no lock choice
    { 0x030E0004, 0,          0x00001000 },   // GPP_O pad 4: output stays unlocked
  });
  Start ();
  EXPECT_EQ (BoardGpioTableProgram (), EFI_SUCCESS);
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
  mBoard->SetBoardTable (sim::GPIO_BOARD_TABLE_NAME, sim::GpioTableBytes (*mTable));
  EXPECT_EQ (BoardGpioTableProgram (), EFI_SUCCESS);
  Hobs = GuidHobs (UNLOCK_HOB_GUID);
  ASSERT_EQ (Hobs.size (), 1u);
  std::memcpy (Words.data (), Hobs[0].data (), 120);
  EXPECT_EQ (Words[4], (1u << 12) | (1u << 13));
}

TEST_F (GpioLibTest, UnlockChoicesAreDroppedWhenNoHobCanBeMade)
{
  Table ({ { PAD_C12, 0x00000007, 0x00000400 } });
  Start (TRUE, 64);   // room for the handoff HOB only
  EXPECT_EQ (BoardGpioTableProgram (), EFI_SUCCESS);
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
  mPch.P2sb->SetResponse (1);
  EXPECT_EQ (BoardGpioTableProgram (), EFI_SUCCESS);   // lock release failures are not the caller's
  EXPECT_EQ (C2 ().PadMode (GPP_C, 12), 0);
  EXPECT_TRUE (C2 ().PadConfigLocked (GPP_C, 12));
  EXPECT_EQ (Console ().find ("\nASSERT_EFI_ERROR (Status = Device Error)\n"), 0u);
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
  EXPECT_EQ (Writes, 15u * 4u);
  for (const auto &Write : mGpio.Community1->Writes ()) {
    EXPECT_EQ (Write.Value, 0xFFFFFFFFu);
  }
}

} // namespace
