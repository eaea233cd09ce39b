/** @file
  The board GPIO table: the built-in two rows, and a table the platform
  supplies in its place.
**/
#include <Library/BoardGpioTableLib/BoardGpioTableLib.h>

#include <Core/Board.h>
#include <Host/HostPlatform.h>
#include <TestBench/TestBench.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

/** A board with no devices: the table comes from the platform's board tables. **/
class BoardGpioTableTest : public ::testing::Test {
protected:
  BoardGpioTableTest () { mBench.Bind (); }

  sim::TEST_BENCH  mBench;
  sim::BOARD       &mBoard = mBench.Board ();
};

TEST_F (BoardGpioTableTest, BuiltInTableSwitchesTheSmbusPadsToNativeFunction3)
{
  CONST GPIO_INIT_ENTRY *Table = nullptr;
  UINTN                 Count  = 0;
  BoardGpioTableGet (&Table, &Count);
  ASSERT_EQ (Count, 2u);
  EXPECT_EQ (Table[0].GpioPad, 0x0302000Cu);
  EXPECT_EQ (Table[0].Config.Word0, 0x00000007u);
  EXPECT_EQ (Table[0].Config.Word1, 0u);
  EXPECT_EQ (Table[1].GpioPad, 0x0302000Du);
  EXPECT_EQ (Table[1].Config.Word0, 0x00000007u);
  EXPECT_EQ (Table[1].Config.Word1, 0u);
}

TEST_F (BoardGpioTableTest, SuppliedTableTakesThePlaceOfTheBuiltInOneWhenItIsWholeRows)
{
  std::vector<UINT8> Row = { 0x17, 0x00, 0x02, 0x03, 0x07, 0, 0, 0, 0, 0, 0, 0 };
  mBoard.SetBoardTable ("BoardGpioTable", Row);
  CONST GPIO_INIT_ENTRY *Table = nullptr;
  UINTN                 Count  = 0;
  BoardGpioTableGet (&Table, &Count);
  ASSERT_EQ (Count, 1u);
  EXPECT_EQ (Table[0].GpioPad, 0x03020017u);

  mBoard.SetBoardTable ("BoardGpioTable", {});
  BoardGpioTableGet (&Table, &Count);
  EXPECT_EQ (Count, 0u);

  Row.pop_back ();   // 11 bytes: not a whole row, so the built-in table stays
  mBoard.SetBoardTable ("BoardGpioTable", Row);
  BoardGpioTableGet (&Table, &Count);
  EXPECT_EQ (Count, 2u);
  EXPECT_EQ (Table[0].GpioPad, 0x0302000Cu);
}

/** A platform that hands its board table out at an address it chooses. **/
class SHIFTED_TABLE_BOARD : public sim::BOARD {
public:
  const VOID *
  BoardTable (
    const CHAR8  *Name,
    UINTN        *Size
    ) override
  {
    *Size = mRow.size ();
    return mStorage + mShift;
  }

  VOID
  Supply (
    const std::vector<UINT8>  &Row,
    UINTN                     Shift
    )
  {
    mRow   = Row;
    mShift = Shift;
    std::memcpy (mStorage + Shift, Row.data (), Row.size ());
  }

private:
  alignas (8) UINT8   mStorage[64] = {};
  std::vector<UINT8>  mRow;
  UINTN               mShift = 0;
};

/** Rows are read as 32-bit words: a table at an address that is not a multiple of 4 is not used. **/
TEST (BoardGpioTableAlignmentTest, SuppliedTableThatIsNotAlignedIsNotUsed)
{
  const std::vector<UINT8> Row = { 0x17, 0x00, 0x02, 0x03, 0x07, 0, 0, 0, 0, 0, 0, 0 };   // GPP_C 23, native function 3
  struct CASE { UINTN Shift; BOOLEAN Used; } Cases[] = {
    { 0, TRUE }, { 4, TRUE }, { 8, TRUE }, { 1, FALSE }, { 2, FALSE }, { 3, FALSE }, { 6, FALSE },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Shift);
    SHIFTED_TABLE_BOARD Board;
    Board.Supply (Row, Case.Shift);
    HostPlatformBind (&Board);
    CONST GPIO_INIT_ENTRY *Table = nullptr;
    UINTN                 Count  = 0;
    BoardGpioTableGet (&Table, &Count);
    HostPlatformBind (nullptr);
    if (Case.Used) {
      ASSERT_EQ (Count, 1u);
      EXPECT_EQ (Table[0].GpioPad, 0x03020017u);
    } else {
      ASSERT_EQ (Count, 2u) << "the built-in table";
      EXPECT_EQ (Table[0].GpioPad, 0x0302000Cu);
      EXPECT_EQ (Table[1].GpioPad, 0x0302000Du);
    }
  }
}

} // namespace
