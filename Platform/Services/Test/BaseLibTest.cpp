/** @file
  BaseLib and BaseMemoryLib: the bounded copies that refuse what does not
  fit, overlapping copies, comparisons, GUID helpers and unaligned access.
**/
#include "FakePlatform.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

using fake::FakePlatformTest;

using BaseLibTest = FakePlatformTest;

// The size argument counts the NUL, so the exact limit is tested from both sides. Filling the
// destination with 'x' first makes each untouched byte visible.
TEST_F (BaseLibTest, AsciiCopyRefusesASourceThatDoesNotFit)
{
  const std::string Source63 (63, 'S');
  CHAR8             Destination[80];

  //
  // 63 characters need 64 bytes with the NUL: a 63-byte destination refuses
  // the copy and leaves an empty string, a 64-byte one takes it whole.
  //
  std::memset (Destination, 'x', sizeof (Destination));
  EXPECT_EQ (AsciiStrCpyS (Destination, 63, Source63.c_str ()), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ (Destination[0], '\0');
  EXPECT_EQ (Destination[1], 'x') << "a refused copy writes only the NUL";

  std::memset (Destination, 'x', sizeof (Destination));
  EXPECT_EQ (AsciiStrCpyS (Destination, 64, Source63.c_str ()), RETURN_SUCCESS);
  EXPECT_EQ (std::string (Destination), Source63);
  // The NUL sits at index 63, so index 64 is the first byte past the stated size and must keep its
  // fill.
  EXPECT_EQ (Destination[64], 'x');

  // Seven characters plus the NUL fill a size of 8 exactly, and an empty source still needs a size
  // of 1.
  EXPECT_EQ (AsciiStrCpyS (Destination, 8, "Unknown"), RETURN_SUCCESS);
  EXPECT_STREQ (Destination, "Unknown");
  EXPECT_EQ (AsciiStrCpyS (Destination, 1, ""), RETURN_SUCCESS);
  EXPECT_STREQ (Destination, "");
}

TEST_F (BaseLibTest, BoundedCopiesRejectBadArguments)
{
  CHAR8   Ascii[16] = "keep";
  CHAR16  Wide[16]  = u"keep";

  EXPECT_EQ (AsciiStrCpyS (nullptr, 16, "a"), RETURN_INVALID_PARAMETER);
  EXPECT_EQ (AsciiStrCpyS (Ascii, 16, nullptr), RETURN_INVALID_PARAMETER);
  EXPECT_EQ (AsciiStrCpyS (Ascii, 0, "a"), RETURN_INVALID_PARAMETER);
  // The size alone is refused here, one above the limit, although the two bytes of "a" would fit.
  EXPECT_EQ (AsciiStrCpyS (Ascii, PcdMaximumAsciiStringLength + 1, "a"), RETURN_INVALID_PARAMETER);
  // A bad argument leaves the destination unchanged, unlike a source that does not fit, which
  // empties it.
  EXPECT_STREQ (Ascii, "keep");

  EXPECT_EQ (StrCpyS (nullptr, 16, u"a"), RETURN_INVALID_PARAMETER);
  EXPECT_EQ (StrCpyS (Wide, 16, nullptr), RETURN_INVALID_PARAMETER);
  EXPECT_EQ (StrCpyS (Wide, 0, u"a"), RETURN_INVALID_PARAMETER);
  EXPECT_TRUE (std::u16string (Wide) == u"keep");

  //
  // Overlap: refused before anything is written, so the source survives
  // even when it also would not fit.
  //
  CHAR8 Overlap[16] = "abcdefgh";
  EXPECT_EQ (AsciiStrCpyS (Overlap + 2, 14, Overlap), RETURN_ACCESS_DENIED);
  // Both errors apply: "bcdefgh" needs 8 bytes and the size is 4. The overlap must win, because
  // the too-small path would write its NUL over the 'a' at index 0.
  EXPECT_EQ (AsciiStrCpyS (Overlap, 4, Overlap + 1), RETURN_ACCESS_DENIED);
  EXPECT_STREQ (Overlap, "abcdefgh");

  CHAR16 WideOverlap[16] = u"abcdefgh";
  // Sizes of the wide copies count CHAR16 units, so 15 is what remains of the 16-unit array after
  // skipping one.
  EXPECT_EQ (StrCpyS (WideOverlap + 1, 15, WideOverlap), RETURN_ACCESS_DENIED);
  EXPECT_TRUE (std::u16string (WideOverlap) == u"abcdefgh");
}

TEST_F (BaseLibTest, UnicodeCopyRefusesASourceThatDoesNotFit)
{
  CHAR16 Destination[8];

  std::fill (std::begin (Destination), std::end (Destination), u'x');
  // "Four" needs 5 units with its NUL. The size is in characters, not bytes, so 4 is one short and
  // 5 is exact, although the text takes 10 bytes.
  EXPECT_EQ (StrCpyS (Destination, 4, u"Four"), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ (Destination[0], 0);
  EXPECT_EQ (Destination[1], u'x');

  EXPECT_EQ (StrCpyS (Destination, 5, u"Four"), RETURN_SUCCESS);
  EXPECT_TRUE (std::u16string (Destination) == u"Four");
}

TEST_F (BaseLibTest, BoundedScansStopAtTheirBoundOnUnterminatedText)
{
  //
  // Text in heap buffers of exactly its characters, with no NUL: a scan
  // bounded by the buffer's size reads nothing past it (the sanitizer build
  // reports any read past the end).
  //
  constexpr size_t              Characters = 40;
  // Stack arrays or string literals would not do here: the allocation has to end right after the
  // last character for an overread to be caught.
  std::unique_ptr<CHAR8[]>      Ascii (new CHAR8[Characters]);
  std::unique_ptr<CHAR8[]>      AsciiCopy (new CHAR8[Characters]);
  std::unique_ptr<CHAR16[]>     Wide (new CHAR16[Characters]);
  std::unique_ptr<CHAR16[]>     WideCopy (new CHAR16[Characters]);
  std::fill (Ascii.get (), Ascii.get () + Characters, 'a');
  std::fill (AsciiCopy.get (), AsciiCopy.get () + Characters, 'a');
  std::fill (Wide.get (), Wide.get () + Characters, u'w');
  std::fill (WideCopy.get (), WideCopy.get () + Characters, u'w');

  // With no NUL to find, the length returned is the bound itself.
  EXPECT_EQ (AsciiStrnLenS (Ascii.get (), Characters), Characters);
  EXPECT_EQ (StrnLenS (Wide.get (), Characters), Characters);
  EXPECT_EQ (AsciiStrnCmp (Ascii.get (), AsciiCopy.get (), Characters), 0);
  EXPECT_EQ (StrnCmp (Wide.get (), WideCopy.get (), Characters), 0);
  // The only difference now lies at index 39, the last one inside the bound. A compare that
  // stopped one character early would still return 0.
  AsciiCopy[Characters - 1] = 'b';
  WideCopy[Characters - 1]  = u'x';
  EXPECT_LT (AsciiStrnCmp (Ascii.get (), AsciiCopy.get (), Characters), 0);
  EXPECT_LT (StrnCmp (Wide.get (), WideCopy.get (), Characters), 0);
  // Reaching the bound without a NUL is an ordinary result and must not raise an assertion.
  EXPECT_EQ (Fake.AssertionCount (), 0u);
}

TEST_F (BaseLibTest, LengthsAndComparisons)
{
  EXPECT_EQ (AsciiStrLen (""), 0u);
  EXPECT_EQ (AsciiStrLen ("SocketCommonRcConfig"), 20u);
  EXPECT_EQ (AsciiStrSize ("abc"), 4u);
  EXPECT_EQ (AsciiStrnLenS ("abcdef", 4), 4u);
  EXPECT_EQ (AsciiStrnLenS ("ab", 4), 2u);
  // The bounded length takes a null pointer as an empty string without asserting, which the count
  // at the end of this test confirms. AsciiStrLen does assert on null.
  EXPECT_EQ (AsciiStrnLenS (nullptr, 4), 0u);
  EXPECT_EQ (AsciiStrnLenS ("ab", 0), 0u);

  EXPECT_EQ (StrLen (u"Setup"), 5u);
  // The size is in bytes and includes the NUL: (5 + 1) * 2 = 12.
  EXPECT_EQ (StrSize (u"Setup"), 12u);
  EXPECT_EQ (StrnLenS (u"Setup", 3), 3u);
  EXPECT_EQ (StrnLenS (nullptr, 3), 0u);

  EXPECT_EQ (AsciiStrCmp ("abc", "abc"), 0);
  EXPECT_LT (AsciiStrCmp ("abc", "abd"), 0);
  EXPECT_GT (AsciiStrCmp ("abcd", "abc"), 0);
  // 0xC0 is 192 and sorts above 'a' (97). Compared as signed char it would be -64 and sort below.
  EXPECT_GT (AsciiStrCmp ("\xC0", "a"), 0) << "characters compare as unsigned bytes";
  // The two names share their first seven characters and differ at index 7 ('0' against 'T'), so a
  // bound of 6 hides the difference and a bound of 8 reaches it.
  EXPECT_EQ (AsciiStrnCmp ("S2600WF0", "S2600WFT", 6), 0);
  EXPECT_NE (AsciiStrnCmp ("S2600WF0", "S2600WFT", 8), 0);
  EXPECT_EQ (AsciiStrnCmp ("ab", "ab", 100), 0) << "compare stops at the common NUL";
  EXPECT_EQ (AsciiStrnCmp ("x", "y", 0), 0);

  EXPECT_EQ (StrCmp (u"On", u"On"), 0);
  EXPECT_LT (StrCmp (u"Of", u"On"), 0);
  EXPECT_EQ (StrnCmp (u"On", u"Off", 1), 0);
  EXPECT_NE (StrnCmp (u"On", u"Onx", 3), 0) << "a shorter string differs at its NUL";

  EXPECT_EQ (Fake.AssertionCount (), 0u);
}

TEST_F (BaseLibTest, NullStringLengthIsAssertedAndZero)
{
  // The fake board's breakpoint only counts and returns, so execution continues past the assertion
  // and the function still has to give a defined result.
  EXPECT_EQ (AsciiStrLen (nullptr), 0u);
  EXPECT_EQ (Fake.AssertionCount (), 1u);
  EXPECT_EQ (Fake.Breakpoints, 1u);
}

TEST_F (BaseLibTest, CopyMemHandlesOverlapBothWays)
{
  UINT8 Buffer[12];

  for (int Index = 0; Index < 12; Index++) {
    Buffer[Index] = (UINT8)Index;
  }
  // Source 0..7 and destination 2..9 overlap. Copying upwards would overwrite index 2 before
  // reading it and repeat 0, 1 through the buffer, so the copy must act as if it ran from the top
  // down.
  CopyMem (Buffer + 2, Buffer, 8);   // destination above source
  const UINT8 Up[] = { 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 10, 11 };
  EXPECT_EQ (std::memcmp (Buffer, Up, sizeof (Up)), 0);

  // The pattern is restored because the first copy changed it, and the expected bytes below assume
  // that each byte equals its index.
  for (int Index = 0; Index < 12; Index++) {
    Buffer[Index] = (UINT8)Index;
  }
  // This is the opposite case: source 3..10, destination 0..7. Copying from the top down would
  // overwrite indexes 3 to 7 before they were read.
  CopyMem (Buffer, Buffer + 3, 8);   // destination below source
  const UINT8 Down[] = { 3, 4, 5, 6, 7, 8, 9, 10, 8, 9, 10, 11 };
  EXPECT_EQ (std::memcmp (Buffer, Down, sizeof (Down)), 0);

  EXPECT_EQ (CopyMem (Buffer, Buffer, 12), Buffer);
  EXPECT_EQ (SetMem (Buffer, 4, 0xA5), Buffer);
  EXPECT_EQ (Buffer[3], 0xA5);
  // The 7 is left from the Down pattern, showing that SetMem stopped after 4 bytes.
  EXPECT_EQ (Buffer[4], 7);
  ZeroMem (Buffer, sizeof (Buffer));
  EXPECT_EQ (Buffer[11], 0);
}

TEST_F (BaseLibTest, CompareMemAndGuids)
{
  const UINT8 A[] = { 1, 2, 3, 0x80 };
  const UINT8 B[] = { 1, 2, 4, 0x00 };
  const UINT8 C[] = { 1, 2, 3, 0x01 };

  EXPECT_EQ (CompareMem (A, A, 4), 0);
  EXPECT_EQ (CompareMem (A, B, 2), 0);
  // The first difference decides: 3 < 4 at index 2 makes A smaller, even though its last byte 0x80
  // is above 0x00.
  EXPECT_LT (CompareMem (A, B, 4), 0);
  EXPECT_GT (CompareMem (A, C, 4), 0) << "bytes compare unsigned";
  EXPECT_EQ (CompareMem (A, B, 0), 0);

  const EFI_GUID First  = { 0x1AE42876, 0x008F, 0x4161, { 0xB2, 0xB7, 0x1C, 0x0D, 0x15, 0xC5, 0xEF, 0x43 } };
  EFI_GUID       Second = {};
  EXPECT_FALSE (CompareGuid (&First, &Second));
  EXPECT_EQ (CopyGuid (&Second, &First), &Second);
  EXPECT_TRUE (CompareGuid (&First, &Second));
  // Flipping one bit turns 0x43 into 0x42, so the GUIDs differ in the last of their 16 bytes only.
  Second.Data4[7] ^= 1;
  EXPECT_FALSE (CompareGuid (&First, &Second)) << "the last byte counts";
}

TEST_F (BaseLibTest, UnalignedAccessIsLittleEndianAtAnyOffset)
{
  UINT8 Bytes[16] = {};

  // Offsets 1, 5 and 7 are misaligned for widths 4, 2 and 8. The writes cover bytes 1..14 without
  // a gap, so bytes 0 and 15 act as guards that must stay zero.
  EXPECT_EQ (WriteUnaligned32 (Bytes + 1, 0x11223344u), 0x11223344u);
  EXPECT_EQ (WriteUnaligned16 (Bytes + 5, 0x5566), 0x5566);
  EXPECT_EQ (WriteUnaligned64 (Bytes + 7, 0x0102030405060708ULL), 0x0102030405060708ULL);

  const UINT8 Expected[16] = { 0, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
  EXPECT_EQ (std::memcmp (Bytes, Expected, sizeof (Expected)), 0);
  EXPECT_EQ (ReadUnaligned32 (Bytes + 1), 0x11223344u);
  EXPECT_EQ (ReadUnaligned16 (Bytes + 5), 0x5566);
  EXPECT_EQ (ReadUnaligned64 (Bytes + 7), 0x0102030405060708ULL);
}

TEST_F (BaseLibTest, ProcessorWrappersReachTheBoard)
{
  UINT32 Eax = 0;
  UINT32 Ebx = 0;

  // Null pointers are accepted for registers the caller does not want. The fake returns the leaf
  // in EBX, so Ebx == 1 shows that the leaf number arrived.
  EXPECT_EQ (AsmCpuid (1, &Eax, &Ebx, nullptr, nullptr), 1u);
  EXPECT_EQ (Eax, 0x000906A4u);
  EXPECT_EQ (Ebx, 1u);

  // The two registers get different values, and both are read back only after both writes, so a
  // mixed-up index would show.
  AsmWriteMm7 (0x1122334455667788ULL);
  AsmWriteMm0 (0x12345678ABCD4424ULL);
  EXPECT_EQ (Fake.Mm[7], 0x1122334455667788ULL);
  EXPECT_EQ (AsmReadMm7 (), 0x1122334455667788ULL);
  EXPECT_EQ (AsmReadMm0 (), 0x12345678ABCD4424ULL);
  EXPECT_EQ (AsmReadIdtBase (), reinterpret_cast<UINTN>(&Fake.Idt[1]));

  CpuBreakpoint ();
  CpuPause ();
  EXPECT_EQ (Fake.Breakpoints, 1u);
  EXPECT_EQ (Fake.Pauses, 1u);
}

} // namespace
