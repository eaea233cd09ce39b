/** @file
  The freestanding image's 64-bit shift and division routines, built from
  32-bit halves, against the host compiler's own 64-bit operators.
**/
#include <Base.h>

#include "Platform/Services/Ia32/RuntimeArithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace Ia32Runtime;

//
// Values whose halves differ, carry into the other half, or have the sign
// bit set, plus random ones.
//
std::vector<UINT64>
SampleValues (
  VOID
  )
{
  std::vector<UINT64> Values = {
    0, 1, 2, 0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull, 0x100000000ull,
    0x123456789ABCDEF0ull, 0x8000000000000000ull, 0x8000000000000001ull,
    0x7FFFFFFFFFFFFFFFull, MAX_UINT64, 0xFFFFFFFF00000000ull, 0x00000001FFFFFFFFull,
  };
  std::mt19937_64 Random (12);
  for (int Index = 0; Index < 64; Index++) {
    Values.push_back (Random ());
  }

  return Values;
}

TEST (RuntimeArithmeticTest, ShiftsMatchTheNativeOperatorsForEveryCount)
{
  for (UINT64 Value : SampleValues ()) {
    for (UINT32 Count = 0; Count < 64; Count++) {
      SCOPED_TRACE (testing::Message () << std::hex << "value " << Value << " count " << std::dec << Count);
      EXPECT_EQ (ShiftLeftU64 (Value, Count), Value << Count);
      EXPECT_EQ (ShiftRightU64 (Value, Count), Value >> Count);
      //
      // Arithmetic shift right: the sign bit is copied into every vacated bit.
      //
      UINT64 Expected = Value >> Count;
      if (((Value >> 63) != 0) && (Count != 0)) {
        Expected |= ~(MAX_UINT64 >> Count);
      }

      EXPECT_EQ ((UINT64)ShiftRightS64 ((INT64)Value, Count), Expected);
    }
  }
}

TEST (RuntimeArithmeticTest, DivisionMatchesTheNativeOperators)
{
  std::vector<UINT64> Values = SampleValues ();
  //
  // Divisors above 2^63 give quotients of 0 and 1 only; small ones take the
  // 32-bit fast path when the dividend fits.
  //
  Values.push_back (0xC000000000000000ull);
  Values.push_back (0xFFFFFFFFFFFFFFFEull);
  Values.push_back (1000000);
  Values.push_back (3);

  for (UINT64 Dividend : Values) {
    for (UINT64 Divisor : Values) {
      if (Divisor == 0) {
        continue;
      }

      SCOPED_TRACE (testing::Message () << std::hex << Dividend << " / " << Divisor);
      UINT64 Remainder = 0xA5A5;
      EXPECT_EQ (DivideU64 (Dividend, Divisor, &Remainder), Dividend / Divisor);
      EXPECT_EQ (Remainder, Dividend % Divisor);
    }
  }
}

TEST (RuntimeArithmeticTest, DivisionByZeroGivesAllOnesAndKeepsTheDividend)
{
  UINT64 Remainder = 0;

  EXPECT_EQ (DivideU64 (0x123456789ull, 0, &Remainder), MAX_UINT64);
  EXPECT_EQ (Remainder, 0x123456789ull);
}

} // namespace
