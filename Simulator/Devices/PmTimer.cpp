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
  // Whole seconds and the rest apart, so the product never overflows 64
  // bits however long the virtual time runs; the result is the exact floor
  // of ns * 3579545 / 10^9.
  UINT64 Ns    = mClock.NowNs ();
  UINT64 Ticks = (Ns / NS_PER_SECOND) * FREQUENCY_HZ + (Ns % NS_PER_SECOND) * FREQUENCY_HZ / NS_PER_SECOND;
  return static_cast<UINT32>((Ticks + mStart) & COUNTER_MASK);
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
