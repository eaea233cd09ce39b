/** @file
  64-bit shifts and division built from 32-bit operations, for the runtime
  routines a 32-bit compiler calls when it does not expand them inline
  (__ashldi3, __lshrdi3, __ashrdi3, __udivdi3 and the rest).

  Nothing here shifts a 64-bit value by a variable count: that is the very
  operation the compiler turns into a call to these routines, so each one
  works on the two 32-bit halves. Shifts by the constant 32 and by 1 are
  expanded inline at every optimisation level.
**/
#ifndef IA32_RUNTIME_ARITHMETIC_H_
#define IA32_RUNTIME_ARITHMETIC_H_

#include <Base.h>

namespace Ia32Runtime {

/** The low and high 32-bit halves of a 64-bit value. **/
inline UINT32 LowHalf (UINT64 Value)  { return (UINT32)Value; }
inline UINT32 HighHalf (UINT64 Value) { return (UINT32)(Value >> 32); }
inline UINT64 Join (UINT32 High, UINT32 Low) { return ((UINT64)High << 32) | Low; }

/**
  Shift left by Count bits.

  @param[in] Value  The value.
  @param[in] Count  0..63; only its low six bits count, as for the processor's SHLD/SHL pair.

  @return Value << Count.
**/
inline UINT64
ShiftLeftU64 (
  IN UINT64  Value,
  IN UINT32  Count
  )
{
  UINT32  Low;
  UINT32  High;

  Count &= 63;
  Low    = LowHalf (Value);
  High   = HighHalf (Value);
  if (Count >= 32) {
    return Join (Low << (Count - 32), 0);
  }

  if (Count == 0) {
    return Value;
  }

  return Join ((High << Count) | (Low >> (32 - Count)), Low << Count);
}

/**
  Shift right by Count bits, filling with zeros.

  @param[in] Value  The value.
  @param[in] Count  0..63; only its low six bits count.

  @return Value >> Count.
**/
inline UINT64
ShiftRightU64 (
  IN UINT64  Value,
  IN UINT32  Count
  )
{
  UINT32  Low;
  UINT32  High;

  Count &= 63;
  Low    = LowHalf (Value);
  High   = HighHalf (Value);
  if (Count >= 32) {
    return Join (0, High >> (Count - 32));
  }

  if (Count == 0) {
    return Value;
  }

  return Join (High >> Count, (Low >> Count) | (High << (32 - Count)));
}

/**
  Shift right by Count bits, filling with copies of the sign bit.

  @param[in] Value  The value.
  @param[in] Count  0..63; only its low six bits count.

  @return Value >> Count, rounded towards minus infinity.
**/
inline INT64
ShiftRightS64 (
  IN INT64   Value,
  IN UINT32  Count
  )
{
  UINT64  Shifted;
  UINT64  Fill;

  Count  &= 63;
  Shifted = ShiftRightU64 ((UINT64)Value, Count);
  if ((Value >= 0) || (Count == 0)) {
    return (INT64)Shifted;
  }

  //
  // The Count top bits that came in as zeros become ones.
  //
  Fill = ~ShiftRightU64 (MAX_UINT64, Count);
  return (INT64)(Shifted | Fill);
}

/**
  Quotient and remainder of an unsigned 64-bit division, by shift and subtract.

  @param[in]  Dividend   The dividend.
  @param[in]  Divisor    The divisor.
  @param[out] Remainder  Dividend modulo Divisor.

  @return Dividend / Divisor; all ones (and the dividend as remainder) when
          Divisor is 0.
**/
inline UINT64
DivideU64 (
  IN  UINT64  Dividend,
  IN  UINT64  Divisor,
  OUT UINT64  *Remainder
  )
{
  UINT64  Quotient;
  UINT64  Rest;

  if (Divisor == 0) {
    //
    // The hardware would raise #DE; a firmware image has nowhere to go, so
    // the result is all ones, as some dividers deliver.
    //
    *Remainder = Dividend;
    return MAX_UINT64;
  }

  if ((HighHalf (Dividend) == 0) && (HighHalf (Divisor) == 0)) {
    //
    // Both fit 32 bits: the processor divides them in one instruction.
    //
    *Remainder = LowHalf (Dividend) % LowHalf (Divisor);
    return LowHalf (Dividend) / LowHalf (Divisor);
  }

  //
  // The dividend's bits enter the partial remainder from the top, one per
  // step; each step shifts by one only, so no variable shift is needed.
  // Before the last step the partial remainder holds at most 63 of the
  // dividend's bits, so shifting it never overflows 64 bits.
  //
  Quotient = 0;
  Rest     = 0;
  for (UINT32 Step = 0; Step < 64; Step++) {
    Rest      = (Rest << 1) | (Dividend >> 63);
    Dividend <<= 1;
    Quotient <<= 1;
    if (Rest >= Divisor) {
      Rest     -= Divisor;
      Quotient |= 1;
    }
  }

  *Remainder = Rest;
  return Quotient;
}

} // namespace Ia32Runtime

#endif
