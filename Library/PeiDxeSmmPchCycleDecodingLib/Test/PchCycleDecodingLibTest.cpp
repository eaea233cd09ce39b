/** @file
  LPC generic decode requests against prepared bridge states: what each
  request returns, which ranges and mirrors it leaves, whether it asserts,
  and that the mirror is written before the LPC register.
**/
#include "DecodeFixture.h"

#include <Library/PeiDxeSmmPchCycleDecodingLib/PchCycleDecodingLib.h>

#include <cstring>

namespace {

using decode_test::DECODE_FIXTURE;
using decode_test::REGISTER_WRITE;

// An all-zero register has its enable bit clear, so the slot counts as free. Its mask field of 0
// still decodes to a length of 4, which matters where a whole range list is compared.
constexpr UINT32 NONE = 0;
/** E0h-EFh, enabled: the value the CPLD window takes in any range register. **/
constexpr UINT32 CPLD_RANGE = 0x000C00E1;
// CA0h-CAFh, enabled. For 16 ports the mask field is (16 - 1) & FCh = 0Ch, which lands in bits
// 23:18. The base CA0h and enable bit 0 complete the value.
constexpr UINT32 CA0_16     = 0x000C0CA1;
// Mask field 04h gives 4 + 4 = 8 ports. It fills slots in cases that request E0h-EFh, which this
// range does not contain, so the search has to step past it to a free slot.
constexpr UINT32 UNRELATED  = 0x00040A01;   // A00h-A07h

// One request against one prepared bridge state. After serves both for the LPC ranges and for
// their mirrors, because both receive the same register value in the same slot. A row whose After
// equals Before also states that the request writes no register.
struct REQUEST_CASE {
  // Also becomes the last part of the generated test name, so it must be unique in the table and
  // use only characters GoogleTest accepts there.
  const char              *Name;
  std::array<UINT32, 4>   Before;       // LPC ranges 0-3 and their mirrors
  UINT32                  Cs1;          // eSPI CS1# range and its mirror
  BOOLEAN                 Locked;       // EFCh bit 31
  // Address and Length reach the call exactly as listed, malformed values included.
  UINT16                  Address;
  UINT32                  Length;
  EFI_STATUS              Status;
  std::array<UINT32, 4>   After;        // ranges and mirrors afterwards
  // Not implied by Status: a CS1# clash and a full set of ranges are refused silently, while a
  // malformed request, a forbidden low port and locked mirrors assert. EFI_UNSUPPORTED therefore
  // occurs with both values.
  BOOLEAN                 Asserts;
};

// The rows follow the order of the checks in LpcGenericIoDecodeSet. EndsWhereCs1Begins passes the
// low window C0h-FFh, then clashes because D0h + 10h = E0h reaches the CS1# base. EnclosesCs1 uses
// E4h-E7h, so neither end of the request lies inside that range. DisabledRangeIsFree keeps base
// and length but clears bit 0, so slot 0 is reused. LowPortPastWindowEnd is aligned, yet 48h + 8 =
// 50h exceeds the window end 4Ch; Low44Whole already fails on alignment, as 44h & 7 = 4.
const REQUEST_CASE REQUESTS[] = {
  // Name                      Before                                       Cs1        Lock   Address Length Status                 After                                        Asserts
  { "CpldOnEmptyBridge",       { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x0E0,  16,    EFI_SUCCESS,           { CPLD_RANGE, NONE, NONE, NONE },            FALSE },
  { "TakesFirstFreeRange",     { UNRELATED, NONE, UNRELATED, NONE },        NONE,      FALSE, 0x0E0,  16,    EFI_SUCCESS,           { UNRELATED, CPLD_RANGE, UNRELATED, NONE },  FALSE },
  { "SameWindowAgain",         { CA0_16, NONE, NONE, NONE },                NONE,      FALSE, 0xCA0,  16,    EFI_SUCCESS,           { CA0_16, NONE, NONE, NONE },                FALSE },
  { "InsideEnabledRange",      { NONE, CA0_16, NONE, NONE },                NONE,      FALSE, 0xCA4,  4,     EFI_SUCCESS,           { NONE, CA0_16, NONE, NONE },                FALSE },
  { "DisabledRangeIsFree",     { CA0_16 & ~1u, NONE, NONE, NONE },          NONE,      FALSE, 0xCA0,  16,    EFI_SUCCESS,           { CA0_16, NONE, NONE, NONE },                FALSE },
  { "ClashWithCs1",            { NONE, NONE, NONE, NONE },                  CPLD_RANGE, FALSE, 0x0E0, 16,    EFI_UNSUPPORTED,       { NONE, NONE, NONE, NONE },                  FALSE },
  { "EndsWhereCs1Begins",      { NONE, NONE, NONE, NONE },                  CPLD_RANGE, FALSE, 0x0D0, 16,    EFI_UNSUPPORTED,       { NONE, NONE, NONE, NONE },                  FALSE },
  { "EnclosesCs1",             { NONE, NONE, NONE, NONE },                  0x000000E5, FALSE, 0x0E0, 16,    EFI_UNSUPPORTED,       { NONE, NONE, NONE, NONE },                  FALSE },
  { "DisabledCs1NoClash",      { NONE, NONE, NONE, NONE },                  0x000C00E0, FALSE, 0x0E0, 16,    EFI_SUCCESS,           { CPLD_RANGE, NONE, NONE, NONE },            FALSE },
  { "AllRangesUsed",           { UNRELATED, UNRELATED, UNRELATED, CA0_16 }, NONE,      FALSE, 0x0E0,  16,    EFI_OUT_OF_RESOURCES,  { UNRELATED, UNRELATED, UNRELATED, CA0_16 }, FALSE },
  { "MirrorsLocked",           { NONE, NONE, NONE, NONE },                  NONE,      TRUE,  0x0E0,  16,    EFI_UNSUPPORTED,       { NONE, NONE, NONE, NONE },                  TRUE },
  { "Length1DecodesFour",      { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x680,  1,     EFI_SUCCESS,           { 0x00000681, NONE, NONE, NONE },            FALSE },
  { "Length2DecodesFour",      { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x680,  2,     EFI_SUCCESS,           { 0x00000681, NONE, NONE, NONE },            FALSE },
  { "Length4",                 { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0xCB0,  4,     EFI_SUCCESS,           { 0x00000CB1, NONE, NONE, NONE },            FALSE },
  { "Length100h",              { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x600,  0x100, EFI_SUCCESS,           { 0x00FC0601, NONE, NONE, NONE },            FALSE },
  { "Length3",                 { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0xCA0,  3,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "Length12",                { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0xCA0,  12,    EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "Length200h",              { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x800,  0x200, EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "Length0",                 { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0xCA0,  0,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "AddressNotDwordAligned",  { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0xCA2,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "AddressNotBlockAligned",  { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0xCA4,  16,    EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "LowPortOutsideWindows",   { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x060,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "LowPortInsideWindow",     { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x080,  16,    EFI_SUCCESS,           { 0x000C0081, NONE, NONE, NONE },            FALSE },
  { "LowPortPastWindowEnd",    { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x048,  8,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  //
  // Edges of every low window: its first and last dword, the dwords just
  // outside it, and the whole window where one range can decode it.
  //
  // (00h, 20h): the whole window in one range
  { "Low00Whole",             { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x000,  0x20,  EFI_SUCCESS,           { 0x001C0001, NONE, NONE, NONE },            FALSE },
  { "Low00LastDword",         { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x01C,  4,     EFI_SUCCESS,           { 0x0000001D, NONE, NONE, NONE },            FALSE },
  { "Low00PastEnd",           { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x020,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  // (44h, 08h)
  { "Low44BeforeStart",       { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x040,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "Low44FirstDword",        { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x044,  4,     EFI_SUCCESS,           { 0x00000045, NONE, NONE, NONE },            FALSE },
  { "Low44LastDword",         { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x048,  4,     EFI_SUCCESS,           { 0x00000049, NONE, NONE, NONE },            FALSE },
  { "Low44PastEnd",           { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x04C,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  // one range cannot decode 44h-4Bh: 00040045h would decode 40h-47h
  { "Low44Whole",             { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x044,  8,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  // (54h, 0Ch)
  { "Low54BeforeStart",       { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x050,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "Low54FirstDword",        { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x054,  4,     EFI_SUCCESS,           { 0x00000055, NONE, NONE, NONE },            FALSE },
  { "Low54AlignedEight",      { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x058,  8,     EFI_SUCCESS,           { 0x00040059, NONE, NONE, NONE },            FALSE },
  { "Low54LastDword",         { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x05C,  4,     EFI_SUCCESS,           { 0x0000005D, NONE, NONE, NONE },            FALSE },
  // 12 ports: not a power of two
  { "Low54Whole",             { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x054,  0xC,   EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  // (68h, 08h)
  { "Low68BeforeStart",       { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x064,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "Low68Whole",             { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x068,  8,     EFI_SUCCESS,           { 0x00040069, NONE, NONE, NONE },            FALSE },
  { "Low68LastDword",         { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x06C,  4,     EFI_SUCCESS,           { 0x0000006D, NONE, NONE, NONE },            FALSE },
  { "Low68PastEnd",           { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x070,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  // (80h, 10h)
  { "Low80BeforeStart",       { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x07C,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "Low80LastDword",         { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x08C,  4,     EFI_SUCCESS,           { 0x0000008D, NONE, NONE, NONE },            FALSE },
  { "Low80PastEnd",           { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x090,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  // (C0h, 40h)
  { "LowC0BeforeStart",       { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x0BC,  4,     EFI_INVALID_PARAMETER, { NONE, NONE, NONE, NONE },                  TRUE },
  { "LowC0Whole",             { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x0C0,  0x40,  EFI_SUCCESS,           { 0x003C00C1, NONE, NONE, NONE },            FALSE },
  { "LowC0LastDword",         { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x0FC,  4,     EFI_SUCCESS,           { 0x000000FD, NONE, NONE, NONE },            FALSE },
  { "FirstPortAbove100h",     { NONE, NONE, NONE, NONE },                  NONE,      FALSE, 0x100,  4,     EFI_SUCCESS,           { 0x00000101, NONE, NONE, NONE },            FALSE },
};

/** The case's name in test listings, so that they stay the same from build to build. **/
void
PrintTo (
  const REQUEST_CASE  &Case,
  std::ostream  *Out
  )
{
  *Out << Case.Name;
}

// GoogleTest creates a new fixture object for each table row, so no row sees registers, console
// text or assertion counts left by another.
class LpcRequestTest : public DECODE_FIXTURE, public ::testing::WithParamInterface<REQUEST_CASE> {};
class LpcDecodeTest : public DECODE_FIXTURE {};

// Each row is checked from several sides: the returned status, the final registers, the assertion
// count, the console and the write trace. The final registers alone could not reveal a write that
// stored the value already there.
TEST_P (LpcRequestTest, StatusRegistersAndAssertion)
{
  const REQUEST_CASE &Case = GetParam ();
  sim::LPC_DECODE_DESCRIPTION Decode;
  // The prepared state has to be complete before Start, which attaches the decode devices from it.
  // Start also ends with Mark, so console start-up and earlier accesses do not count towards the
  // checks below.
  Decode.LpcGenericRanges    = Case.Before;
  Decode.EspiCs1Range        = Case.Cs1;
  Decode.LpcRangesLocked = Case.Locked;
  Start (Decode);

  EXPECT_EQ (LpcGenericIoDecodeSet (Case.Address, Case.Length), Case.Status);
  EXPECT_EQ (Ranges (), Case.After);
  // Holds for refusals too: with locked mirrors the request returns before the LPC register is
  // touched, so neither side changes.
  EXPECT_EQ (Mirrors (), Case.After) << "a range and its mirror always agree";
  // Exactly one, not at least one: each asserting path returns right after its DebugAssert, so a
  // second breakpoint would mean that a refused request had carried on.
  EXPECT_EQ (Assertions (), Case.Asserts ? 1u : 0u);
  if (Case.Asserts) {
    // The match stops at the opening parenthesis, before the line number. Moving an assertion's
    // line constant does not break the rows, but the text also does not tell an alignment refusal
    // from a low window refusal.
    EXPECT_NE (Console ().find ("ASSERT [PlatformInfo] Library/PeiDxeSmmPchCycleDecodingLib/PeiDxeSmmPchCycleDecodingLib("),
               std::string::npos)
      << Console ();
  }
  //
  // Refusals print nothing but their assertion; a refused or contained
  // request writes nothing at all.
  //
  if (!Case.Asserts) {
    EXPECT_EQ (Console (), "");
  }
  // Before == After picks out successful requests that an enabled range already contains, such as
  // CA4h-CA7h inside CA0h-CAFh. A request that takes a slot cannot match this, because the slot
  // had bit 0 clear and receives a value with bit 0 set.
  if (Case.Status != EFI_SUCCESS || Case.Before == Case.After) {
    EXPECT_EQ (Writes (), std::vector<REGISTER_WRITE>{});
  }
}

// The generator lambda appends the row's name instead of a running index, so inserting a row does
// not rename the tests after it.
INSTANTIATE_TEST_SUITE_P (Requests, LpcRequestTest, ::testing::ValuesIn (REQUESTS),
                          [](const ::testing::TestParamInfo<REQUEST_CASE> &Info) { return Info.param.Name; });

// Final register values cannot show an order, so this test compares the trace of writes instead.
TEST_F (LpcDecodeTest, MirrorIsWrittenBeforeTheLpcRegister)
{
  Start ();
  ASSERT_EQ (LpcGenericIoDecodeSet (0xE0, 16), EFI_SUCCESS);
  const std::vector<REGISTER_WRITE> List = Writes ();
  // E30h and 84h are both slot 0, and both take the same value. Comparing the whole list fixes the
  // order and also rules out any additional write to the bridge configuration or the DMI port.
  EXPECT_EQ (List, (std::vector<REGISTER_WRITE>{ { "PCR", 0xE30, CPLD_RANGE }, { "LPC", 0x84, CPLD_RANGE } }));
}

TEST_F (LpcDecodeTest, RangeListDecodesBaseLengthAndEnable)
{
  sim::LPC_DECODE_DESCRIPTION Decode;
  // The four values cover the largest block (FCh + 4 = 100h ports), a disabled range whose base
  // and length must still be decoded, the smallest block (0 + 4), and an all-zero register.
  Decode.LpcGenericRanges = { 0x00FC0601, 0x000C0CA0, 0x00000681, NONE };
  Decode.EspiCs1Range     = CPLD_RANGE;
  Start (Decode);

  GENERIC_IO_RANGE_LIST List;
  ASSERT_EQ (GenericIoRangeListGet (PchLpcGenericIoRange, &List), EFI_SUCCESS);
  // The last entry expects length 4, not 0: the 4 is added to the mask field whether or not the
  // range is enabled.
  struct { UINT32 Base, Length, Enabled; } Expected[] = {
    { 0x600, 0x100, 1 }, { 0xCA0, 0x10, 0 }, { 0x680, 4, 1 }, { 0, 4, 0 }
  };
  for (size_t Index = 0; Index < 4; Index++) {
    EXPECT_EQ (List.Range[Index].BaseAddr, Expected[Index].Base) << Index;
    EXPECT_EQ (List.Range[Index].Length, Expected[Index].Length) << Index;
    EXPECT_EQ (List.Range[Index].Enabled, Expected[Index].Enabled) << Index;
  }
  UINT32 Packed;
  // Copying the bytes exposes the bit-field layout itself, which the member comparisons above
  // cannot show. For entry 0 the parts are 600h, 100h shifted left by 16 and bit 31, together
  // 81000600h.
  std::memcpy (&Packed, &List.Range[0], sizeof Packed);
  EXPECT_EQ (Packed, 0x81000600u) << "base in bits 15:0, length in 30:16, enabled in bit 31";

  // List is reused on purpose of the check below: it still holds the LPC ranges, so entries 1-3
  // can only read as zero if this call clears them.
  ASSERT_EQ (GenericIoRangeListGet (PchEspiCs1GenericIoRange, &List), EFI_SUCCESS);
  EXPECT_EQ (List.Range[0].BaseAddr, 0xE0u);
  EXPECT_EQ (List.Range[0].Length, 0x10u);
  EXPECT_EQ (List.Range[0].Enabled, 1u);
  for (size_t Index = 1; Index < 4; Index++) {
    std::memcpy (&Packed, &List.Range[Index], sizeof Packed);
    // Zero here includes the length. These entries are cleared without a register read, so they
    // lack the length of 4 that an all-zero LPC register decodes to.
    EXPECT_EQ (Packed, 0u) << "CS1# has one range; entry " << Index << " is all zero";
  }
}

// The two helpers are called directly, since LpcGenericIoDecodeSet passes them neither a NULL list
// nor an index above 3.
TEST_F (LpcDecodeTest, RefusedCallsOfTheHelpersWriteNothing)
{
  Start ();
  EXPECT_EQ (GenericIoRangeListGet (PchLpcGenericIoRange, NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Assertions (), 1u);
  // Index 4 would address E30h + 4 * 4 = E40h, the first register after the mirrors. The index is
  // checked before the lock is read.
  EXPECT_EQ (DmiGenericIoRangeMirrorSet (0xE0, 16, 4), EFI_INVALID_PARAMETER) << "past range 3";
  // The count runs on from the NULL call, as Mark is not called in between.
  EXPECT_EQ (Assertions (), 2u);
  EXPECT_EQ (Writes (), std::vector<REGISTER_WRITE>{});

  // The highest valid index: E30h + 4 * 3 = E3Ch. The helper leaves the matching LPC register to
  // its caller, so exactly one write is expected.
  EXPECT_EQ (DmiGenericIoRangeMirrorSet (0xCA0, 16, 3), EFI_SUCCESS);
  EXPECT_EQ (Writes (), (std::vector<REGISTER_WRITE>{ { "PCR", 0xE3C, CA0_16 } })) << "the mirror alone";
}

} // namespace
