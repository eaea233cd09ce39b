/** @file
  TimerLib on a fake ACPI PM timer that advances a fixed number of ticks per
  read: the length of a wait, the split into chunks of 2^22 ticks, the wrap
  of the 24-bit counter, and the one read of a zero delay.
**/
#include "FakePlatform.h"

#include <Library/TimerLib.h>

namespace {

using fake::FakePlatformTest;

constexpr UINT32 PM_TIMER_MODULUS = 1u << 24;

class TimerLibTest : public FakePlatformTest {
protected:
  UINT32  Counter    = 0;       // 24-bit count the next read returns
  UINT32  Step       = 1;       // ticks the counter moves on per read
  UINT64  Reads      = 0;
  UINT64  TicksSeen  = 0;       // unwrapped ticks between the first and the last read
  UINT32  HighBits   = 0xA5000000u;  // the upper byte of the port is not part of the count

  void
  SetUp () override
  {
    FakePlatformTest::SetUp ();
    Fake.RecordTimerReads = FALSE;
    Fake.OnIoRead = [this](UINT16 Port, UINT8 Width) -> UINT32 {
      EXPECT_EQ (Port, R_ACPI_PM_TIMER);
      EXPECT_EQ (Width, 4);
      UINT32 Value = Counter;
      if (Reads > 0) {
        TicksSeen += Step;
      }
      Reads++;
      Counter = (Counter + Step) % PM_TIMER_MODULUS;
      return HighBits | Value;
    };
  }

  /** Ticks a wait of MicroSeconds must cover. **/
  static UINT64 TicksFor (UINT64 MicroSeconds) { return MicroSeconds * ACPI_PM_TIMER_HZ / 1000000; }

  /** A wait ends only after its ticks passed, and not much later. **/
  void
  ExpectWaited (
    UINT64  MicroSeconds
    )
  {
    UINT64 Ticks  = TicksFor (MicroSeconds);
    UINT64 Chunks = (Ticks + ACPI_PM_TIMER_CHUNK - 1) / ACPI_PM_TIMER_CHUNK;
    EXPECT_GE (TicksSeen, Ticks) << MicroSeconds << " us";
    // Each chunk may overshoot by its end test (one tick) plus one read.
    EXPECT_LE (TicksSeen, Ticks + Chunks * (2 * (UINT64)Step + 1)) << MicroSeconds << " us";
  }
};

TEST_F (TimerLibTest, ZeroDelayReadsTheTimerOnce)
{
  EXPECT_EQ (MicroSecondDelay (0), 0u);
  EXPECT_EQ (Reads, 1u);
  EXPECT_EQ (Fake.Pauses, 0u);
}

TEST_F (TimerLibTest, ShortDelaysWaitTheirTicks)
{
  struct CASE {
    UINTN     MicroSeconds;
    UINT32    Start;
    UINT32    Step;
  };

  const CASE Cases[] = {
    { 1,     0x000000, 1   },   // 3 ticks
    { 10,    0x123456, 1   },   // 35 ticks
    { 10,    0xFFFFF0, 1   },   // the counter wraps inside the wait
    { 100,   0xFFFF00, 7   },
    { 1000,  0x000000, 3   },
    { 30000, 0xFF0000, 50  },   // 107386 ticks across the wrap
  };

  for (const CASE &Case : Cases) {
    Counter   = Case.Start;
    Step      = Case.Step;
    Reads     = 0;
    TicksSeen = 0;
    EXPECT_EQ (MicroSecondDelay (Case.MicroSeconds), Case.MicroSeconds);
    ExpectWaited (Case.MicroSeconds);
  }
}

TEST_F (TimerLibTest, OneMicrosecondOnAStepOfOneNeedsFiveReads)
{
  //
  // 1 us is 3 ticks (truncated). The chunk ends once now is past start + 3:
  // reads return start, +1, +2, +3, +4.
  //
  Counter = 0x400;
  MicroSecondDelay (1);
  EXPECT_EQ (Reads, 5u);
  EXPECT_EQ (TicksSeen, 4u);
}

TEST_F (TimerLibTest, LongDelayIsSplitIntoChunksAndSurvivesWraps)
{
  //
  // 5 s is 17897725 ticks: more than the whole 24-bit counter. A wait done
  // in one piece could not tell how often the counter wrapped; in chunks of
  // 2^22 it ends after the full time.
  //
  struct CASE {
    UINTN     MicroSeconds;
    UINT32    Start;
  };

  const CASE Cases[] = {
    { 1200000, 0x000000 },   // 4295454 ticks: one whole chunk and a small remainder
    { 1200000, 0xE00000 },
    { 5000000, 0x800000 },
    { 5000000, 0xFFFFFF },
  };

  Step = 997;
  for (const CASE &Case : Cases) {
    Counter   = Case.Start;
    Reads     = 0;
    TicksSeen = 0;
    EXPECT_EQ (MicroSecondDelay (Case.MicroSeconds), Case.MicroSeconds);
    ExpectWaited (Case.MicroSeconds);
  }
}

TEST_F (TimerLibTest, StoppedTimerDoesNotHangTheWait)
{
  Step = 0;
  EXPECT_EQ (MicroSecondDelay (1000), 1000u);
  EXPECT_LT (Reads, 0x20000u);
}

} // namespace
