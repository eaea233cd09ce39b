/** @file
  GPIO community model: lock words that only a sideband message changes,
  locked pads that ignore writes, write-1-to-clear status, read-only
  ownership, and the SMBus pads' native function.
**/
#include <Devices/GpioCommunity.h>
#include <Devices/PchDevices.h>

#include <gtest/gtest.h>

namespace {

using sim::GPIO_COMMUNITY;

constexpr UINT64 C2_BASE      = 0xFDC20000;
constexpr UINT16 GPP_C_DW0_12 = 0xBC0;
constexpr UINT16 GPP_C_OWN    = 0x03C;
constexpr UINT16 GPP_C_LOCK   = 0x0D0;
constexpr UINT16 GPP_C_TXLOCK = 0x0D4;
constexpr UINT16 GPP_C_GPE_STS = 0x268;
constexpr UINT8  GPP_C        = 2;

class GpioCommunityTest : public ::testing::Test {
protected:
  VOID
  Start ()
  {
    mPch  = sim::AttachPchDevices (mBoard, mDescription);
    mGpio = sim::AttachGpioCommunities (mBoard, *mPch.P2sb, mPads);
  }

  /** Send a sideband message the way firmware does, through the bridge's registers. **/
  UINT8
  Send (
    UINT8   Port,
    UINT16  Offset,
    UINT8   Opcode,
    UINT32  Data
    )
  {
    mBoard.PciConfigWrite (0, 31, 1, 0xD0, 4, (static_cast<UINT32>(Port) << 24) | Offset);
    mBoard.PciConfigWrite (0, 31, 1, 0xDC, 4, 0);
    mBoard.PciConfigWrite (0, 31, 1, 0xD4, 4, Data);
    mBoard.PciConfigWrite (0, 31, 1, 0xD8, 2, static_cast<UINT32>(Opcode) << 8 | 1);
    // Direct configuration reads take no virtual time: let a microsecond pass between polls.
    for (int Poll = 0; Poll < 100 && (mBoard.PciConfigRead (0, 31, 1, 0xD8, 2) & 1) != 0; Poll++) {
      mBoard.Clock ().AdvanceNs (1000);
    }
    return static_cast<UINT8>((mBoard.PciConfigRead (0, 31, 1, 0xD8, 2) >> 1) & 3);
  }

  sim::BOARD                        mBoard;
  sim::PCH_DEVICES_DESCRIPTION      mDescription;
  std::vector<sim::GPIO_PAD_STATE>  mPads;
  sim::PCH_DEVICE_SET               mPch{};
  sim::GPIO_COMMUNITIES             mGpio;
};

TEST_F (GpioCommunityTest, LockWordsChangeOnlyThroughTheGpioLockMessage)
{
  sim::GPIO_PAD_STATE Locked = sim::GpioDefaultPadState (GPP_C, 12);
  Locked.ConfigLocked = TRUE;
  Locked.OutputLocked = TRUE;
  mPads.push_back (Locked);
  Start ();
  EXPECT_EQ (mBoard.MmioRead (C2_BASE + GPP_C_LOCK, 4), 0x00001000u);

  mBoard.MmioWrite (C2_BASE + GPP_C_LOCK, 4, 0);
  EXPECT_EQ (mBoard.MmioRead (C2_BASE + GPP_C_LOCK, 4), 0x00001000u);
  EXPECT_FALSE (mGpio.Community0->Writes ().back ().Taken);

  EXPECT_EQ (Send (0xC2, GPP_C_LOCK, 0x01, 0), 1);     // a memory write message is not a lock message
  EXPECT_EQ (mBoard.MmioRead (C2_BASE + GPP_C_LOCK, 4), 0x00001000u);
  EXPECT_EQ (Send (0xC2, GPP_C_DW0_12, 0x13, 0), 1);   // opcode 13h to a register that is no lock word
  EXPECT_EQ (Send (0xC2, GPP_C_LOCK, 0x13, 0x00000001), 0);
  EXPECT_EQ (mBoard.MmioRead (C2_BASE + GPP_C_LOCK, 4), 0x00000001u);
  EXPECT_FALSE (mGpio.Community0->PadConfigLocked (GPP_C, 12));
  EXPECT_EQ (Send (0xC5, 0x0C4, 0x13, 0x00000080), 0);  // GPP_L output lock on the other community
  EXPECT_EQ (mGpio.Community1->Get (0x0C4), 0x00000080u);
}

TEST_F (GpioCommunityTest, RefusingBridgeDeliversNoLockMessage)
{
  sim::GPIO_PAD_STATE Locked = sim::GpioDefaultPadState (GPP_C, 12);
  Locked.ConfigLocked = TRUE;
  mPads.push_back (Locked);
  Start ();
  for (UINT8 Response : { 1, 2, 3 }) {
    mPch.P2sb->SetResponse (Response);
    EXPECT_EQ (Send (0xC2, GPP_C_LOCK, 0x13, 0), Response);
    EXPECT_TRUE (mGpio.Community0->PadConfigLocked (GPP_C, 12));
  }
}

TEST_F (GpioCommunityTest, LockedPadIgnoresConfigurationWritesAndKeepsItsOutputState)
{
  sim::GPIO_PAD_STATE Pad = sim::GpioDefaultPadState (GPP_C, 12);
  Pad.Dw0          = 0x44000301;
  Pad.ConfigLocked = TRUE;
  mPads.push_back (Pad);
  Start ();
  mBoard.MmioWrite (C2_BASE + GPP_C_DW0_12, 4, 0x44000F00);
  mBoard.MmioWrite (C2_BASE + GPP_C_DW0_12 + 4, 4, 0);
  EXPECT_EQ (mGpio.Community0->PadDw (GPP_C, 12, 0), 0x44000301u);
  EXPECT_EQ (mGpio.Community0->PadDw (GPP_C, 12, 1), 0x00001000u);

  // Only the output lock: the pad takes its configuration, not its output state.
  mGpio.Community0->Set (GPP_C_LOCK, 0);
  mGpio.Community0->Set (GPP_C_TXLOCK, 1u << 12);
  mBoard.MmioWrite (C2_BASE + GPP_C_DW0_12, 4, 0x44000F00);
  EXPECT_EQ (mGpio.Community0->PadDw (GPP_C, 12, 0), 0x44000F01u);
  EXPECT_EQ (mGpio.Community0->PadMode (GPP_C, 12), 3);
}

TEST_F (GpioCommunityTest, StatusIsWriteOneToClearAndOwnershipIsReadOnly)
{
  sim::GPIO_PAD_STATE Pad = sim::GpioDefaultPadState (GPP_C, 13);
  Pad.Owner = 1;
  mPads.push_back (Pad);
  Start ();
  mGpio.Community0->Set (GPP_C_GPE_STS, 0x0000F0F0);
  mBoard.MmioWrite (C2_BASE + GPP_C_GPE_STS, 4, 0x00003030);
  EXPECT_EQ (mBoard.MmioRead (C2_BASE + GPP_C_GPE_STS, 4), 0x0000C0C0u);

  EXPECT_EQ (mBoard.MmioRead (C2_BASE + GPP_C_OWN, 4), 0x00100000u);
  mBoard.MmioWrite (C2_BASE + GPP_C_OWN, 4, 0);
  EXPECT_EQ (mGpio.Community0->PadOwner (GPP_C, 13), 1);
}

TEST_F (GpioCommunityTest, SmbusPadsAreNativeOnlyInFunction3)
{
  Start ();
  EXPECT_FALSE (sim::GpioSmbusPadsNative (mGpio));   // the default board starts in GPIO mode
  mBoard.MmioWrite (C2_BASE + GPP_C_DW0_12, 4, 0x44000F00);
  EXPECT_FALSE (sim::GpioSmbusPadsNative (mGpio));   // data pad still in GPIO mode
  mBoard.MmioWrite (C2_BASE + GPP_C_DW0_12 + 0x10, 4, 0x44000B00);
  EXPECT_FALSE (sim::GpioSmbusPadsNative (mGpio));   // function 2
  mBoard.MmioWrite (C2_BASE + GPP_C_DW0_12 + 0x10, 4, 0x44000F00);
  EXPECT_TRUE (sim::GpioSmbusPadsNative (mGpio));
}

TEST_F (GpioCommunityTest, TraceNamesPadsAndGroupRegisters)
{
  Start ();
  EXPECT_EQ (mGpio.Community0->RegisterName (GPP_C_DW0_12), "PCR[C2h]+BC0h GPP_C12 DW0");
  EXPECT_EQ (mGpio.Community0->RegisterName (GPP_C_LOCK), "PCR[C2h]+D0h GPP_C configuration lock");
  EXPECT_EQ (mGpio.Community1->RegisterName (0x12C), "PCR[C5h]+12Ch GPP_O host software ownership");
}

} // namespace
