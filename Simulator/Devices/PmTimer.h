/** @file
  PM_TIMER: the ACPI power-management timer at I/O 508h.

  A free-running 24-bit counter at 3579545 Hz, derived from the board's
  virtual clock: ticks = ns * 3579545 / 10^9 plus a start offset, masked to
  24 bits. Software reads it with 32-bit reads (bits 31:24 read 0); byte
  and word reads return the matching part. Writes are ignored.
**/
#ifndef SIMULATOR_DEVICES_PM_TIMER_H_
#define SIMULATOR_DEVICES_PM_TIMER_H_

#include <Core/Board.h>

namespace sim {

class PM_TIMER : public IO_DEVICE {
public:
  static constexpr UINT16 PORT_BASE = 0x508;
  static constexpr UINT16 PORT_COUNT = 4;
  static constexpr UINT64 FREQUENCY_HZ = 3579545;
  static constexpr UINT32 COUNTER_MASK = 0x00FFFFFF;

  explicit PM_TIMER (const VIRTUAL_CLOCK &Clock, UINT32 StartTicks = 0) : mClock (Clock), mStart (StartTicks) {}

  UINT32      IoRead (UINT16 Offset, UINT8 Width) override;
  VOID        IoWrite (UINT16 Offset, UINT8 Width, UINT32 Value) override {}
  std::string RegisterName (UINT16 Offset) const override { return "PM timer"; }

  /** Counter value at power-on (virtual time 0); lets a test put a wrap close. **/
  VOID   SetStartTicks (UINT32 Ticks) { mStart = Ticks & COUNTER_MASK; }
  /** Counter value now, without an access. **/
  UINT32 Counter () const;
  UINT64 Reads () const { return mReads; }

private:
  const VIRTUAL_CLOCK &mClock;
  UINT32               mStart;
  UINT64               mReads = 0;
};

} // namespace sim

#endif // SIMULATOR_DEVICES_PM_TIMER_H_
