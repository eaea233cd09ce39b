/** @file
  The 16550 UARTs: line status timing, the FIFO, the divisor latch, the presets of the description.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

TEST_F (DevicesTest, UartLineStatusFollowsTheCharacterTime)
{
  UART_16550 &Uart = *Pch.Com1;
  Uart.SetDecodeGate (nullptr);
  Uart.Preset115200 ();
  Board.IoWrite (0x3FA, 1, 0x00);   // FIFOs off
  const UINT64 CharNs = Uart.CharacterTimeNs ();
  EXPECT_EQ (CharNs, 86805u);        // 10 bits at 115200 baud

  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x60u);
  Board.IoWrite (0x3F8, 1, 'A');
  UINT64 Written = Board.Clock ().NowNs ();   // the write completes at this time
  // The byte moved on to the shift register: holding register empty, the
  // transmitter not.
  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x20u);
  UINT64 Elapsed = Board.Clock ().NowNs () - Written;
  Board.Clock ().AdvanceNs (CharNs - Elapsed - Board.Costs ().IoNs - 1);
  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x20u) << "still on the wire";
  Board.Clock ().AdvanceNs (1);
  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x60u);
  EXPECT_EQ (Uart.Transmitted (), "A");
  EXPECT_EQ (Uart.OverrunCount (), 0u);

  // Without FIFOs the holding register takes one byte behind the one on
  // the wire; a third before the first has gone is an overrun.
  Board.IoWrite (0x3F8, 1, 'B');
  Board.IoWrite (0x3F8, 1, 'C');
  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x00u) << "holding register full";
  EXPECT_EQ (Uart.OverrunCount (), 0u);
  Board.IoWrite (0x3F8, 1, 'D');
  EXPECT_EQ (Uart.OverrunCount (), 1u);
}

//
// The board answers line status polls for the UART while their value holds;
// a board that calls the model on every read must see exactly the same: the
// values and times of every poll, the model's read count, the decode closed
// by the simulator between two polls and the next byte written mid-poll.
//
TEST_F (DevicesTest, UartLineStatusPollsAnsweredByTheBoardMatchTheModel)
{
  struct POLL {
    UINT64 TimeNs;
    UINT32 Value;
    bool   operator== (const POLL &Other) const { return TimeNs == Other.TimeNs && Value == Other.Value; }
  };
  Description.SuperIoUartsActive = TRUE;
  Description.UartsPreset115200  = TRUE;

  const auto Run = [this](BOOLEAN Holds, UINT64 *LineStatusReads, UINT64 *HeldReads) {
    BOARD          Local;
    PCH_DEVICE_SET Set = AttachPchDevices (Local, Description);
    Local.SetReadHolds (Holds);
    std::vector<POLL> Polls;
    const auto Poll = [&](UINT32 Count) {
      for (UINT32 Index = 0; Index < Count; Index++) {
        UINT32 Value = Local.IoRead (0x3FD, 1);
        Polls.push_back ({ Local.Clock ().NowNs (), Value });
      }
    };
    for (char Byte : std::string ("ABC")) {
      Local.IoWrite (0x3F8, 1, static_cast<UINT8>(Byte));
    }
    Poll (600);                               // the three bytes leave the wire
    Local.IoWrite (0x3F8, 1, 'D');
    Poll (100);                               // a write ends what the board kept
    Set.Lpc->SetIoDecode (0x0010, 0x2000);    // COM A closed, no access in between
    Poll (3);
    *LineStatusReads = Set.Com1->LineStatusReads ();
    *HeldReads       = Local.HeldReads ();
    return Polls;
  };

  UINT64 ModelReads = 0, BoardReads = 0, NoneHeld = 0, Held = 0;
  const std::vector<POLL> Reference = Run (FALSE, &ModelReads, &NoneHeld);
  const std::vector<POLL> Answered  = Run (TRUE, &BoardReads, &Held);
  EXPECT_TRUE (Answered == Reference);
  EXPECT_EQ (BoardReads, ModelReads);
  EXPECT_EQ (NoneHeld, 0u);
  EXPECT_GT (Held, 600u);

  // What the polls saw: bytes queued (00h), only the shift register busy
  // (20h), all sent (60h), then the decode closed (FFh).
  ASSERT_EQ (Reference.size (), 703u);
  EXPECT_EQ (Reference[0].Value, 0x00u);
  EXPECT_EQ (Reference[599].Value, 0x60u);
  EXPECT_EQ (Reference.back ().Value, 0xFFu);
  const auto First = [&Reference](UINT32 Value) {
    return std::find_if (Reference.begin (), Reference.end (), [Value](const POLL &P) { return P.Value == Value; });
  };
  EXPECT_LT (First (0x20), First (0x60));
}

TEST_F (DevicesTest, UartFifoHoldingRegisterEmptyMeansTheWholeFifoIsEmpty)
{
  UART_16550 &Uart = *Pch.Com2;
  Uart.SetDecodeGate (nullptr);
  Uart.Preset115200 ();
  EXPECT_EQ (Board.IoRead (0x2FA, 1) & 0xC0, 0xC0u);
  Board.IoWrite (0x2F8, 1, 'a');
  EXPECT_EQ (Board.IoRead (0x2FD, 1) & 0x60, 0x20u) << "only the shift register busy";
  Board.IoWrite (0x2F8, 1, 'b');
  EXPECT_EQ (Board.IoRead (0x2FD, 1) & 0x60, 0x00u) << "one byte in the FIFO, though there is room";

  // The shift register and the 16-byte FIFO take 17 bytes; the 18th overruns.
  for (int Index = 2; Index < 17; Index++) {
    Board.IoWrite (0x2F8, 1, 'a' + Index);
  }
  EXPECT_EQ (Uart.OverrunCount (), 0u);
  Board.IoWrite (0x2F8, 1, 'r');
  EXPECT_EQ (Uart.OverrunCount (), 1u);

  // Once only the last byte is on the wire bit 5 is back, bit 6 follows.
  Board.Clock ().AdvanceNs (17 * Uart.CharacterTimeNs ());
  EXPECT_EQ (Board.IoRead (0x2FD, 1) & 0x60, 0x20u);
  Board.Clock ().AdvanceNs (Uart.CharacterTimeNs ());
  EXPECT_EQ (Board.IoRead (0x2FD, 1) & 0x60, 0x60u);
  EXPECT_EQ (Uart.Transmitted (), "abcdefghijklmnopqr");
  Uart.ClearCapture ();

  // A transmit FIFO reset drops the bytes not yet started.
  Board.IoWrite (0x2F8, 1, 'x');
  Board.IoWrite (0x2F8, 1, 'y');
  Board.IoWrite (0x2F8, 1, 'z');
  Board.IoWrite (0x2FA, 1, 0x07);
  EXPECT_EQ (Uart.Transmitted (), "x");

  Board.IoWrite (0x2FA, 1, 0x00);
  EXPECT_EQ (Board.IoRead (0x2FA, 1) & 0xC0, 0x00u) << "FIFOs off";

  // An early 16550 reports FIFOs that do not work as 10b.
  Board.IoWrite (0x2FA, 1, 0x01);
  Uart.SetFifoStatusBits (0x80);
  EXPECT_EQ (Board.IoRead (0x2FA, 1), 0x81u);
}

TEST_F (DevicesTest, UartDivisorLatchSharesOffsetsZeroAndOne)
{
  UART_16550 &Uart = *Pch.Com1;
  Uart.SetDecodeGate (nullptr);
  Board.IoWrite (0x3FB, 1, 0x80);
  Board.IoWrite (0x3F8, 1, 0x01);
  Board.IoWrite (0x3F9, 1, 0x02);
  EXPECT_EQ (Board.IoRead (0x3F8, 1), 0x01u);
  EXPECT_EQ (Board.IoRead (0x3F9, 1), 0x02u);
  Board.IoWrite (0x3FB, 1, 0x03);
  EXPECT_EQ (Uart.Divisor (), 0x0201);
  EXPECT_EQ (Board.IoRead (0x3F9, 1), 0x00u) << "IER again";
  Board.IoWrite (0x3F9, 1, 0xFF);
  EXPECT_EQ (Uart.InterruptEnable (), 0x0F);
  EXPECT_EQ (Uart.Divisor (), 0x0201);
  EXPECT_TRUE (Uart.Transmitted ().empty ()) << "divisor writes are not data";
  // 0x0201 divides 115200 baud down to 223 baud: 10 bits take ~44.6 ms.
  EXPECT_EQ (Uart.CharacterTimeNs (), 44531250u);
}

TEST_F (DevicesTest, UartPresetsFromTheDescription)
{
  BOARD             Local;
  PCH_DEVICES_DESCRIPTION Preset;
  Preset.SuperIoUartsActive = TRUE;
  Preset.UartsPreset115200  = TRUE;
  PCH_DEVICE_SET Set = AttachPchDevices (Local, Preset);
  EXPECT_TRUE (Set.Com1->Decoded ());
  EXPECT_TRUE (Set.Com2->Decoded ());
  EXPECT_EQ (Set.Com1->Divisor (), 1);
  EXPECT_EQ (Set.Com2->LineControl (), 0x03);
  EXPECT_EQ (Local.IoRead (0x3FA, 1) & 0xC0, 0xC0u);
  EXPECT_FALSE (Pch.Com1->Decoded ()) << "the default board starts closed";
}

} // namespace
} // namespace sim
