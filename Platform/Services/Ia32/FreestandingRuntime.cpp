/** @file
  The few runtime routines that the compiler itself calls in a freestanding
  image: memory block helpers, 64-bit shifts and division on a 32-bit
  processor (RuntimeArithmetic.h), and the handlers of C++ language corners that must never be reached.

  The loops go through volatile pointers so that the compiler cannot turn
  them back into calls to the very routine being defined.
**/
#include <Base.h>

#include "RuntimeArithmetic.h"

namespace {

using Ia32Runtime::DivideU64;

/** Endless halt-free loop for corners that must never be reached. **/
[[noreturn]] VOID
DeadLoop (
  VOID
  )
{
  for (;;) {
    __asm__ __volatile__ ("pause" : : : "memory");
  }
}

} // namespace

extern "C" {

VOID *
memcpy (
  VOID        *Destination,
  CONST VOID  *Source,
  size_t      Count
  )
{
  volatile UINT8  *To   = static_cast<volatile UINT8 *>(Destination);
  CONST UINT8     *From = static_cast<CONST UINT8 *>(Source);

  for (size_t Index = 0; Index < Count; Index++) {
    To[Index] = From[Index];
  }

  return Destination;
}

VOID *
memmove (
  VOID        *Destination,
  CONST VOID  *Source,
  size_t      Count
  )
{
  volatile UINT8  *To   = static_cast<volatile UINT8 *>(Destination);
  CONST UINT8     *From = static_cast<CONST UINT8 *>(Source);

  if (((UINTN)To > (UINTN)From) && ((UINTN)To - (UINTN)From < Count)) {
    while (Count > 0) {
      Count--;
      To[Count] = From[Count];
    }
  } else {
    for (size_t Index = 0; Index < Count; Index++) {
      To[Index] = From[Index];
    }
  }

  return Destination;
}

VOID *
memset (
  VOID    *Destination,
  int     Value,
  size_t  Count
  )
{
  volatile UINT8  *To = static_cast<volatile UINT8 *>(Destination);

  for (size_t Index = 0; Index < Count; Index++) {
    To[Index] = (UINT8)Value;
  }

  return Destination;
}

int
memcmp (
  CONST VOID  *First,
  CONST VOID  *Second,
  size_t      Count
  )
{
  CONST volatile UINT8  *Left  = static_cast<CONST volatile UINT8 *>(First);
  CONST volatile UINT8  *Right = static_cast<CONST volatile UINT8 *>(Second);

  for (size_t Index = 0; Index < Count; Index++) {
    if (Left[Index] != Right[Index]) {
      return (int)Left[Index] - (int)Right[Index];
    }
  }

  return 0;
}

//
// Variable 64-bit shifts: the compiler calls these where it does not expand
// the shift inline (when optimising for size).
//
INT64
__ashldi3 (
  INT64  Value,
  int    Count
  )
{
  return (INT64)Ia32Runtime::ShiftLeftU64 ((UINT64)Value, (UINT32)Count);
}

INT64
__lshrdi3 (
  INT64  Value,
  int    Count
  )
{
  return (INT64)Ia32Runtime::ShiftRightU64 ((UINT64)Value, (UINT32)Count);
}

INT64
__ashrdi3 (
  INT64  Value,
  int    Count
  )
{
  return Ia32Runtime::ShiftRightS64 (Value, (UINT32)Count);
}

UINT64
__udivdi3 (
  UINT64  Dividend,
  UINT64  Divisor
  )
{
  UINT64  Remainder;

  return DivideU64 (Dividend, Divisor, &Remainder);
}

UINT64
__umoddi3 (
  UINT64  Dividend,
  UINT64  Divisor
  )
{
  UINT64  Remainder;

  DivideU64 (Dividend, Divisor, &Remainder);
  return Remainder;
}

INT64
__divdi3 (
  INT64  Dividend,
  INT64  Divisor
  )
{
  UINT64   Remainder;
  UINT64   Quotient;
  BOOLEAN  Negative;

  Negative = (Dividend < 0) != (Divisor < 0);
  Quotient = DivideU64 ((Dividend < 0) ? (UINT64)0 - (UINT64)Dividend : (UINT64)Dividend,
                        (Divisor < 0) ? (UINT64)0 - (UINT64)Divisor : (UINT64)Divisor, &Remainder);
  return Negative ? (INT64)((UINT64)0 - Quotient) : (INT64)Quotient;
}

INT64
__moddi3 (
  INT64  Dividend,
  INT64  Divisor
  )
{
  UINT64  Remainder;

  DivideU64 ((Dividend < 0) ? (UINT64)0 - (UINT64)Dividend : (UINT64)Dividend,
             (Divisor < 0) ? (UINT64)0 - (UINT64)Divisor : (UINT64)Divisor, &Remainder);
  return (Dividend < 0) ? (INT64)((UINT64)0 - Remainder) : (INT64)Remainder;
}

/** A pure virtual function was called: an object was used while built or torn down. **/
VOID
__cxa_pure_virtual (
  VOID
  )
{
  DeadLoop ();
}

} // extern "C"

//
// Deleting destructors of classes with virtual destructors refer to these;
// firmware never frees memory, so they are never called.
//
VOID operator delete (VOID *Pointer) noexcept { DeadLoop (); }
VOID operator delete (VOID *Pointer, size_t Size) noexcept { DeadLoop (); }
