/** @file
  TimerLib on a fake ACPI PM timer that moves a fixed number of ticks every
  read, or every second read (as the real counter, read faster than it
  counts, returns the same value twice): the length of a wait, the split
  into chunks of 2^22 ticks, the wrap of the 24-bit counter, and the one
  read of a zero delay. Tick counts are written out: microseconds times
  3579545 / 1000000, truncated.
**/
#include "FakePlatform.h"

#include <Library/TimerLib.h>

namespace {

using fake::FakePlatformTest;

constexpr UINT32 PM_TIMER_PORT    = 0x508;
constexpr UINT32 PM_TIMER_MODULUS = 1u << 24;

class TimerLibTest : public FakePlatformTest {
protected:
  UINT32  Counter    = 0;       // 24-bit count at the first read
  UINT32  Step       = 1;       // ticks the counter moves on
  UINT32  Hold       = 1;       // reads that return the same count before it moves
  UINT64  Reads      = 0;
  UINT64  Moved      = 0;       // unwrapped ticks since the first read
  UINT64  TicksSeen  = 0;       // unwrapped ticks between the first and the last read
  UINT32  HighBits   = 0xA5000000u;  // the upper byte of the port is not part of the count

  void
  SetUp () override
  {
    FakePlatformTest::SetUp ();
    Fake.RecordTimerReads = FALSE;
    Fake.OnIoRead = [this](UINT16 Port, UINT8 Width) -> UINT32 {
      EXPECT_EQ (Port, PM_TIMER_PORT);
      EXPECT_EQ (Width, 4);
      UINT32 Value = static_cast<UINT32>((Counter + Moved) % PM_TIMER_MODULUS);
      TicksSeen    = Moved;
      Reads++;
      if (Reads % Hold == 0) {
        Moved += Step;
      }
      return HighBits | Value;
    };
  }

  /** Start a new wait measurement at the counter value Start. **/
  void
  Restart (
    UINT32  Start
    )
  {
    Counter   = Start;
    Reads     = 0;
    Moved     = 0;
    TicksSeen = 0;
  }

  /** A wait of Ticks in Chunks pieces ends only after its ticks passed, and not much later. **/
  void
  ExpectWaited (
    UINT64  Ticks,
    UINT64  Chunks
    )
  {
    EXPECT_GE (TicksSeen, Ticks);
    // Each chunk may overshoot by its end test (one tick) plus one read.
    EXPECT_LE (TicksSeen, Ticks + Chunks * (2 * (UINT64)Step + 1));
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
    UINT64    Ticks;
    UINT32    Start;
    UINT32    Step;
    UINT32    Hold;
  };

  const CASE Cases[] = {
    { 1,     3,      0x000000, 1,  1 },
    { 10,    35,     0x123456, 1,  1 },
    { 10,    35,     0xFFFFF0, 1,  1 },   // the counter wraps inside the wait
    { 100,   357,    0xFFFF00, 7,  1 },
    { 1000,  3579,   0x000000, 3,  1 },
    { 30000, 107386, 0xFF0000, 50, 1 },   // across the wrap
    { 10,    35,     0xFFFFF0, 1,  2 },   // each count read twice
    { 30000, 107386, 0xFF0000, 50, 2 },
  };

  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.MicroSeconds);
    Restart (Case.Start);
    Step = Case.Step;
    Hold = Case.Hold;
    EXPECT_EQ (MicroSecondDelay (Case.MicroSeconds), Case.MicroSeconds);
    ExpectWaited (Case.Ticks, 1);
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
  // 2^22 (4194304) it ends after the full time. A chunk of 2^23 would end at
  // once on a counter that reads the same twice: start + 2^23 - now has bit
  // 23 set while now is still start.
  //
  struct CASE {
    UINTN     MicroSeconds;
    UINT64    Ticks;
    UINT64    Chunks;
    UINT32    Start;
    UINT32    Hold;
  };

  const CASE Cases[] = {
    { 1200000, 4295454,  2, 0x000000, 1 },   // one whole chunk and a small remainder
    { 1200000, 4295454,  2, 0xE00000, 1 },
    { 2000000, 7159090,  2, 0x400000, 2 },   // between 2^22 and 2^23 ticks
    { 3000000, 10738635, 3, 0x000000, 2 },   // more than 2^23 ticks
    { 5000000, 17897725, 5, 0x800000, 1 },
    { 5000000, 17897725, 5, 0xFFFFFF, 1 },
    { 5000000, 17897725, 5, 0xFFFFFF, 2 },
  };

  Step = 997;
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (testing::Message () << Case.MicroSeconds << " us, hold " << Case.Hold);
    Restart (Case.Start);
    Hold = Case.Hold;
    EXPECT_EQ (MicroSecondDelay (Case.MicroSeconds), Case.MicroSeconds);
    ExpectWaited (Case.Ticks, Case.Chunks);
  }
}

TEST_F (TimerLibTest, StoppedTimerDoesNotHangTheWait)
{
  Step = 0;
  EXPECT_EQ (MicroSecondDelay (1000), 1000u);
  EXPECT_LT (Reads, 0x20000u);
}

} // namespace
