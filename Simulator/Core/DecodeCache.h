/** @file
  Cached decode decisions.

  Whether a device answers its ports can depend on registers elsewhere on
  the board (the LPC bridge's I/O decode, a Super I/O logical device's
  activation). Working that out on every access is costly and the answer
  changes only when one of those registers is written. DECODE_STATE counts
  such writes; a DECODE_GATE keeps its last answer until the count moves.

  The registers that decode are written through CONFIG_SPACE and the Super
  I/O, which report every change, and the board reports every write access
  it routes, so no change can be missed. Caching can be switched off: a boot
  must come out the same either way.
**/
#ifndef SIMULATOR_CORE_DECODE_CACHE_H_
#define SIMULATOR_CORE_DECODE_CACHE_H_

#include <Base.h>

#include <functional>
#include <utility>

namespace sim {

class DECODE_STATE {
public:
  /** A register that may decide a decode was written. **/
  static VOID    Changed () { mGeneration++; }
  static UINT64  Generation () { return mGeneration; }
  /** Cache decode decisions (the default) or work each one out again. **/
  static VOID    SetCaching (BOOLEAN Caching) { mCaching = Caching; mGeneration++; }
  static BOOLEAN Caching () { return mCaching; }

private:
  static inline UINT64  mGeneration = 1;
  static inline BOOLEAN mCaching    = TRUE;
};

/** A decode condition whose answer is kept until a decoding register changes. **/
class DECODE_GATE {
public:
  DECODE_GATE () = default;
  explicit DECODE_GATE (std::function<BOOLEAN ()> Condition) : mCondition (std::move (Condition)) {}

  explicit operator bool () const { return static_cast<bool>(mCondition); }

  BOOLEAN
  operator() () const
  {
    if (!DECODE_STATE::Caching ()) {
      return mCondition ();
    }
    if (mSeen != DECODE_STATE::Generation ()) {
      mAnswer = mCondition ();
      mSeen   = DECODE_STATE::Generation ();
    }
    return mAnswer;
  }

private:
  std::function<BOOLEAN ()> mCondition;
  mutable UINT64            mSeen   = 0;
  mutable BOOLEAN           mAnswer = FALSE;
};

} // namespace sim

#endif // SIMULATOR_CORE_DECODE_CACHE_H_
