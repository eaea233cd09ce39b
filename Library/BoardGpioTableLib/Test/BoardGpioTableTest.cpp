/** @file
  The board GPIO table: the built-in two rows, and a table the platform
  supplies in its place.
**/
#include <Library/BoardGpioTableLib/BoardGpioTableLib.h>

#include <Core/Board.h>
#include <Host/HostPlatform.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class BoardGpioTableTest : public ::testing::Test {
protected:
  BoardGpioTableTest () { HostPlatformBind (&mBoard); }
  ~BoardGpioTableTest () override { HostPlatformBind (nullptr); }

  sim::BOARD mBoard;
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

} // namespace
