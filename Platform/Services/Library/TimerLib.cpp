/** @file
  Busy-wait delays on the 24-bit ACPI power-management timer (I/O 0x508,
  3579545 Hz).

  A wait is cut into chunks of at most 2^22 ticks. Each chunk ends once
  (start + chunk - now) has bit 23 set, that is once now has passed the end
  tick; with a chunk below 2^23 this holds across one wrap of the 24-bit
  counter.
**/
#include <Library/TimerLib.h>
#include <Library/BaseLib.h>
#include <Library/IoLib.h>

namespace {

constexpr UINT64 MICROSECONDS_PER_SECOND = 1000000;
constexpr UINT32 ACPI_PM_TIMER_PASSED    = BIT23;

/**
  Reads in a row that return the same count before a chunk gives up: the
  counter runs at 3.58 MHz, so a live timer changes within a few reads and
  a count that stands still this long means the timer is stopped.
**/
constexpr UINT32 ACPI_PM_TIMER_STUCK_READS = 0x10000;

/** @return The 24-bit timer count. **/
UINT32
ReadPmTimer (
  VOID
  )
{
  return IoRead32 (R_ACPI_PM_TIMER) & ACPI_PM_TIMER_MASK;
}

} // namespace

/**
  Wait at least MicroSeconds microseconds.

  @param[in] MicroSeconds  Time to wait. 0 costs one timer read.

  @return MicroSeconds.
**/
UINTN
EFIAPI
MicroSecondDelay (
  IN UINTN  MicroSeconds
  )
{
  UINT64  Ticks;
  UINT32  Chunk;
  UINT32  Start;
  UINT32  Now;
  UINT32  Previous;
  UINT32  SameReads;

  Ticks = (UINT64)MicroSeconds * ACPI_PM_TIMER_HZ / MICROSECONDS_PER_SECOND;
  do {
    Chunk  = (Ticks > ACPI_PM_TIMER_CHUNK) ? ACPI_PM_TIMER_CHUNK : (UINT32)Ticks;
    Ticks -= Chunk;

    Start     = ReadPmTimer ();
    Previous  = Start;
    SameReads = 0;
    while (Chunk != 0) {
      Now = ReadPmTimer ();
      if (((Start + Chunk - Now) & ACPI_PM_TIMER_PASSED) != 0) {
        break;
      }

      if (Now == Previous) {
        if (++SameReads >= ACPI_PM_TIMER_STUCK_READS) {
          return MicroSeconds;
        }
      } else {
        SameReads = 0;
        Previous  = Now;
      }

      CpuPause ();
    }
  } while (Ticks > 0);

  return MicroSeconds;
}
