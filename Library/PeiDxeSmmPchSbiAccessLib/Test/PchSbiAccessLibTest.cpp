/** @file
  Sideband messages through the simulated sideband bridge: the register
  sequence of a GPIO lock message, the response byte, each bridge fault and
  its status, and the time bound of a wait on a stuck bridge.
**/
#include <Library/PeiDxeSmmPchCycleDecodingLib/Test/DecodeFixture.h>

#include <Library/PeiDxeSmmPchSbiAccessLib/PchSbiAccessLib.h>

#include <iterator>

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
  // An earlier message left the posted bit (7) and response 3 (bits 2:1) in
  // the status register: the new message must clear the one and keep the other.
  Pch.P2sb->Space ().Set (0xD8, 2, 0x0086);
  UINT8 InFlight = 0xAA;
  UINT8 Response = 0xAA;
  Pch.P2sb->SetMessageHandler ([&](const sim::SBI_MESSAGE &) {
    InFlight = Response;
    return static_cast<UINT8>(0);
  });

  EXPECT_EQ (SbiMessageExecute (0xC2, 0xD0, 0x13, 0x12345678, &Response), EFI_SUCCESS);
  EXPECT_EQ (Response, 0u);
  EXPECT_EQ (InFlight, 4u) << "the response byte holds 4 while the message is in flight";

  //
  // D0h, DCh, D8h (opcode), DAh, D4h, then D8h again with the start bit:
  // six writes, each at its place.
  //
  const std::vector<BRIDGE_WRITE> List = BridgeWrites ();
  const BRIDGE_WRITE Expected[] = {
    { 0xD0, 4, 0xC20000D0 },   // port C2h in bits 31:24, offset D0h
    { 0xDC, 4, 0x00000000 },   // offset bits 47:16
    { 0xD8, 2, 0x00001306 },   // opcode 13h, posted bit clear, response bits kept
    { 0xDA, 2, 0x0000F000 },   // all four byte enables, BAR 0, function 0
    { 0xD4, 4, 0x12345678 },   // data
    { 0xD8, 2, 0x00001307 },   // start
  };
  ASSERT_EQ (List.size (), std::size (Expected));
  for (size_t Index = 0; Index < List.size (); Index++) {
    SCOPED_TRACE (Index);
    EXPECT_EQ (List[Index].Offset, Expected[Index].Offset);
    EXPECT_EQ (List[Index].Width, Expected[Index].Width);
    EXPECT_EQ (List[Index].Value, Expected[Index].Value);
  }

  ASSERT_EQ (Pch.P2sb->Messages ().size (), 1u);
  const sim::SBI_MESSAGE &Message = Pch.P2sb->Messages ()[0];
  EXPECT_EQ (Message.Port, 0xC2);
  EXPECT_EQ (Message.Offset, 0xD0u);
  EXPECT_EQ (Message.Opcode, 0x13);
  EXPECT_EQ (Message.Data, 0x12345678u);
  EXPECT_FALSE (Message.Posted) << "sent as a non-posted message";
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
