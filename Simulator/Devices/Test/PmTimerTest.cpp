/** @file
  The ACPI PM timer: its rate and width.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

TEST_F (DevicesTest, PmTimerCountsAt3579545HzOn24Bits)
{
  UINT32 Start = Board.IoRead (0x508, 4);
  UINT64 T0    = Board.Clock ().NowNs ();
  Board.Clock ().AdvanceNs (1000000000ULL);   // one second
  UINT32 End   = Board.IoRead (0x508, 4);
  UINT64 Ns    = Board.Clock ().NowNs () - T0;
  UINT32 Ticks = (End - Start) & PM_TIMER::COUNTER_MASK;
  UINT64 Expected = Ns * PM_TIMER::FREQUENCY_HZ / 1000000000ULL;
  EXPECT_NEAR (static_cast<double>(Ticks), static_cast<double>(Expected & PM_TIMER::COUNTER_MASK), 1.0);
  EXPECT_EQ (End & ~PM_TIMER::COUNTER_MASK, 0u);

  // Started just below the wrap: a few microseconds later it has wrapped.
  BOARD    Wrap;
  PM_TIMER Timer (Wrap.Clock (), 0xFFFFF0);
  EXPECT_EQ (Timer.IoRead (0, 4), 0xFFFFF0u);
  Wrap.Clock ().AdvanceNs (10000);   // 35.8 ticks
  EXPECT_EQ (Timer.IoRead (0, 4), (0xFFFFF0u + 35u) & PM_TIMER::COUNTER_MASK);
  EXPECT_EQ (Timer.IoRead (0, 1), 0x13u);
}

} // namespace
} // namespace sim
