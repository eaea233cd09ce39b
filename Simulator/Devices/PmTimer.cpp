/** @file
  PM_TIMER: 24-bit ACPI PM timer on virtual time.
**/
#include "PmTimer.h"

namespace sim {

namespace {

constexpr UINT64 NS_PER_SECOND = 1000000000ULL;

} // namespace

UINT32
PM_TIMER::Counter () const
{
  // 128-bit product: virtual time may run for hours without overflow.
  unsigned __int128 Ticks = static_cast<unsigned __int128>(mClock.NowNs ()) * FREQUENCY_HZ / NS_PER_SECOND;
  return static_cast<UINT32>((static_cast<UINT64>(Ticks) + mStart) & COUNTER_MASK);
}

UINT32
PM_TIMER::IoRead (
  UINT16  Offset,
  UINT8   Width
  )
{
  mReads++;
  UINT32 Value = Counter ();
  return Offset >= 4 ? 0 : Value >> (8 * Offset);
}

} // namespace sim
