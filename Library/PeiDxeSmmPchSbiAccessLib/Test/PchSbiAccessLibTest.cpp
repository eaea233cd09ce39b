/** @file
  Sideband messages through the simulated sideband bridge: the register
  sequence of a GPIO lock message, the response byte, each bridge fault and
  its status, and the time bound of a wait on a stuck bridge.
**/
#include <Library/PeiDxeSmmPchCycleDecodingLib/Test/DecodeFixture.h>

#include <Library/PeiDxeSmmPchSbiAccessLib/PchSbiAccessLib.h>

namespace {

/** Configuration space of bus 0 device 31 function 1 in the memory window. **/
constexpr UINT64 P2SB_CONFIG = 0x80000000u + (31u << 15) + (1u << 12);

struct BRIDGE_WRITE {
  UINT32  Offset;
  UINT8   Width;
  UINT32  Value;
};

class SbiAccessLibTest : public decode_test::DECODE_FIXTURE {
protected:
  /** Writes to the sideband bridge's configuration space, in order. **/
  std::vector<BRIDGE_WRITE>
  BridgeWrites () const
  {
    std::vector<BRIDGE_WRITE> List;
    for (const sim::TRACE_ENTRY &Entry : Board->Trace ()) {
      if (Entry.Space == sim::TRACE_SPACE::Mmio && Entry.Write && Entry.Address >= P2SB_CONFIG &&
          Entry.Address < P2SB_CONFIG + 0x1000) {
        List.push_back ({ static_cast<UINT32>(Entry.Address - P2SB_CONFIG), Entry.Width, static_cast<UINT32>(Entry.Value) });
      }
    }
    return List;
  }

  /** Position of the first write to Offset, or -1. **/
  static INTN
  FirstWrite (
    const std::vector<BRIDGE_WRITE>  &List,
    UINT32                           Offset
    )
  {
    for (size_t Index = 0; Index < List.size (); Index++) {
      if (List[Index].Offset == Offset) {
        return static_cast<INTN>(Index);
      }
    }
    return -1;
  }
};

TEST_F (SbiAccessLibTest, GpioLockMessageRegisterSequence)
{
  Start ();
  UINT8 InFlight = 0xAA;
  UINT8 Response = 0xAA;
  Pch.P2sb->SetMessageHandler ([&](const sim::SBI_MESSAGE &) {
    InFlight = Response;
    return static_cast<UINT8>(0);
  });

  EXPECT_EQ (SbiMessageExecute (0xC2, 0xD0, 0x13, 0x12345678, &Response), EFI_SUCCESS);
  EXPECT_EQ (Response, 0u);
  EXPECT_EQ (InFlight, 4u) << "the response byte holds 4 while the message is in flight";

  const std::vector<BRIDGE_WRITE> List = BridgeWrites ();
  const INTN Address  = FirstWrite (List, 0xD0);
  const INTN Extended = FirstWrite (List, 0xDC);
  const INTN Routing  = FirstWrite (List, 0xDA);
  const INTN Data     = FirstWrite (List, 0xD4);
  const INTN Control  = FirstWrite (List, 0xD8);
  ASSERT_TRUE (Address >= 0 && Extended >= 0 && Routing >= 0 && Data >= 0 && Control >= 0);
  EXPECT_EQ (List[Address].Value, 0xC20000D0u);
  EXPECT_EQ (List[Address].Width, 4);
  EXPECT_EQ (List[Extended].Value, 0u);
  EXPECT_EQ (List[Routing].Value, 0xF000u);
  EXPECT_EQ (List[Routing].Width, 2);
  EXPECT_EQ (List[Data].Value, 0x12345678u);
  EXPECT_EQ ((List[Control].Value >> 8) & 0xFF, 0x13u) << "opcode in bits 15:8";
  EXPECT_EQ (List[Control].Value & 0x81, 0u) << "posted bit clear, not started yet";

  // The start is the last write, and it keeps the opcode.
  const BRIDGE_WRITE &Start = List.back ();
  EXPECT_EQ (Start.Offset, 0xD8u);
  EXPECT_EQ (Start.Value & 1, 1u);
  EXPECT_EQ ((Start.Value >> 8) & 0xFF, 0x13u);
  EXPECT_EQ (List.size (), 6u) << "five set-up writes and the start";

  ASSERT_EQ (Pch.P2sb->Messages ().size (), 1u);
  const sim::SBI_MESSAGE &Message = Pch.P2sb->Messages ()[0];
  EXPECT_EQ (Message.Port, 0xC2);
  EXPECT_EQ (Message.Offset, 0xD0u);
  EXPECT_EQ (Message.Opcode, 0x13);
  EXPECT_EQ (Message.Data, 0x12345678u);
  EXPECT_FALSE (Message.Posted);
}

TEST_F (SbiAccessLibTest, WideOffsetSplitsIntoAddressAndExtendedAddress)
{
  Start ();
  UINT8 Response = 0;
  EXPECT_EQ (SbiMessageExecute (0xC5, 0x0000123456789ABCull, 0x06, 0, &Response), EFI_SUCCESS);
  const std::vector<BRIDGE_WRITE> List = BridgeWrites ();
  EXPECT_EQ (List[FirstWrite (List, 0xD0)].Value, 0xC5009ABCu);
  EXPECT_EQ (List[FirstWrite (List, 0xDC)].Value, 0x12345678u);
}

TEST_F (SbiAccessLibTest, OpcodesOutsideTheAcceptedSetTouchNothing)
{
  Start ();
  for (UINT8 Opcode : { 0x00, 0x01, 0x04, 0x05, 0x06, 0x07, 0x13 }) {
    UINT8 Response = 0xAA;
    EXPECT_EQ (SbiMessageExecute (0xC2, 0, Opcode, 0, &Response), EFI_SUCCESS) << int (Opcode);
  }
  Mark ();
  for (UINT8 Opcode : { 0x02, 0x03, 0x08, 0x12, 0x14, 0xFF }) {
    UINT8 Response = 0xAA;
    EXPECT_EQ (SbiMessageExecute (0xC2, 0, Opcode, 0, &Response), EFI_INVALID_PARAMETER) << int (Opcode);
    EXPECT_EQ (Response, 0xAA);
  }
  EXPECT_TRUE (Board->Trace ().empty ()) << "refused before the bridge is read";
}

struct FAULT_CASE {
  const char           *Name;
  sim::SIDEBAND_FAULT  Fault;
  EFI_STATUS           Status;
  UINT8                Response;     // what the caller's byte holds afterwards
  size_t               Messages;     // messages the bridge saw
  BOOLEAN              Asserts;
};

const FAULT_CASE FAULTS[] = {
  // Name               Fault                               Status            Response Messages Asserts
  { "Answers",          sim::SIDEBAND_FAULT::None,           EFI_SUCCESS,      0,       1,       FALSE },
  { "Refuses",          sim::SIDEBAND_FAULT::Refuses,        EFI_DEVICE_ERROR, 1,       1,       FALSE },
  { "PoweredDown",      sim::SIDEBAND_FAULT::PoweredDown,    EFI_NO_RESPONSE,  2,       1,       FALSE },
  { "Hidden",           sim::SIDEBAND_FAULT::Hidden,         EFI_DEVICE_ERROR, 0xAA,    0,       TRUE  },
  { "BusyBefore",       sim::SIDEBAND_FAULT::BusyStuck,      EFI_TIMEOUT,      0xAA,    0,       FALSE },
  { "NeverCompletes",   sim::SIDEBAND_FAULT::NeverCompletes, EFI_TIMEOUT,      4,       1,       FALSE },
};

/** The case's name in test listings, so that they stay the same from build to build. **/
void
PrintTo (
  const FAULT_CASE  &Case,
  std::ostream  *Out
  )
{
  *Out << Case.Name;
}

class SbiFaultTest : public SbiAccessLibTest, public ::testing::WithParamInterface<FAULT_CASE> {};

TEST_P (SbiFaultTest, StatusResponseAndMessages)
{
  const FAULT_CASE &Case = GetParam ();
  Start ();
  Pch.P2sb->Configure (Case.Fault);

  UINT8 Response = 0xAA;
  const UINT64 Before = Board->Clock ().NowNs ();
  EXPECT_EQ (SbiMessageExecute (0xC2, 0xD0, 0x13, 0x12345678, &Response), Case.Status);
  const UINT64 Elapsed = Board->Clock ().NowNs () - Before;
  EXPECT_EQ (Response, Case.Response);
  EXPECT_EQ (Pch.P2sb->Messages ().size (), Case.Messages);
  EXPECT_EQ (Assertions (), Case.Asserts ? 1u : 0u);
  if (Case.Fault == sim::SIDEBAND_FAULT::Hidden) {
    EXPECT_TRUE (BridgeWrites ().empty ()) << "nothing written to a hidden bridge";
  }
  if (Case.Status == EFI_TIMEOUT) {
    // A stuck bridge is given 10 ms, not 0FFFFFFFh reads (minutes).
    EXPECT_GE (Elapsed, 10000000u);
    EXPECT_LT (Elapsed, 11000000u);
  } else if (!Case.Asserts) {
    EXPECT_LT (Elapsed, 100000u) << "an answering bridge is done in microseconds";
  }
}

INSTANTIATE_TEST_SUITE_P (Faults, SbiFaultTest, ::testing::ValuesIn (FAULTS),
                          [](const ::testing::TestParamInfo<FAULT_CASE> &Info) { return Info.param.Name; });

TEST_F (SbiAccessLibTest, MixedResponseIsADeviceError)
{
  Start ();
  Pch.P2sb->SetResponse (3);
  UINT8 Response = 0;
  EXPECT_EQ (SbiMessageExecute (0xC2, 0xD0, 0x13, 0, &Response), EFI_DEVICE_ERROR);
  EXPECT_EQ (Response, 3u);
}

TEST_F (SbiAccessLibTest, SlowBridgeWithinTheBoundCompletes)
{
  Start ();
  Pch.P2sb->Configure (sim::SIDEBAND_FAULT::None, 5000000);   // 5 ms, half the bound
  UINT8 Response = 0xAA;
  const UINT64 Before = Board->Clock ().NowNs ();
  EXPECT_EQ (SbiMessageExecute (0xC2, 0xD0, 0x13, 0, &Response), EFI_SUCCESS);
  EXPECT_EQ (Response, 0u);
  EXPECT_GE (Board->Clock ().NowNs () - Before, 5000000u) << "the wait lasts as long as the bridge is busy";
}

} // namespace
