/** @file
  The CMOS banks: indexing, the extended bank, the debug level and status taken from the description.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

TEST_F (DevicesTest, CmosIgnoresTheNmiBitForIndexing)
{
  Pch.Cmos->SetStandard (0x0E, 0x80);
  Pch.Cmos->SetStandard (0x7A, 0x42);

  Board.IoWrite (0x70, 1, 0x8E);   // NMI disabled, index 0Eh
  EXPECT_TRUE (Pch.Cmos->NmiDisabled ());
  EXPECT_EQ (Board.IoRead (0x71, 1), 0x80u);
  Board.IoWrite (0x70, 1, 0x0E);
  EXPECT_FALSE (Pch.Cmos->NmiDisabled ());
  EXPECT_EQ (Board.IoRead (0x71, 1), 0x80u);
  EXPECT_EQ (Pch.Cmos->StandardReads (0x0E), 2u);

  // A write through the NMI-disabled index lands on the same byte.
  Board.IoWrite (0x70, 1, 0xFA);
  Board.IoWrite (0x71, 1, 0x55);
  EXPECT_EQ (Pch.Cmos->Standard (0x7A), 0x55);
}

TEST_F (DevicesTest, CmosExtendedBankLogsWritesAndAliasesIndexBit7)
{
  Board.IoWrite (0x72, 1, 0x18);
  Board.IoWrite (0x73, 1, 0xAB);
  Board.IoWrite (0x72, 1, 0x99);   // aliases 19h
  Board.IoWrite (0x73, 1, 0xCD);
  EXPECT_EQ (Pch.Cmos->Extended (0x18), 0xAB);
  EXPECT_EQ (Pch.Cmos->Extended (0x19), 0xCD);
  Board.IoWrite (0x72, 1, 0x19);
  EXPECT_EQ (Board.IoRead (0x73, 1), 0xCDu);
  const std::vector<std::pair<UINT8, UINT8>> Expected = { { 0x18, 0xAB }, { 0x99, 0xCD } };
  EXPECT_EQ (Pch.Cmos->ExtendedWrites (), Expected);
  // The standard bank is separate.
  EXPECT_EQ (Pch.Cmos->Standard (0x18), 0);
}

TEST_F (DevicesTest, CmosTakesDebugLevelAndStatusFromTheDescription)
{
  BOARD             Other;
  PCH_DEVICES_DESCRIPTION Custom;
  Custom.DebugLevel     = 0x80400040;
  Custom.CmosStatusBit7 = TRUE;
  Custom.CmosStandard   = { { 0x40, 0x12 } };
  Custom.CmosExtended   = { { 0x18, 0x07 } };
  PCH_DEVICE_SET Set = AttachPchDevices (Other, Custom);
  EXPECT_EQ (Set.Cmos->Standard (0x7A), 0x40);
  EXPECT_EQ (Set.Cmos->Standard (0x7B), 0x00);
  EXPECT_EQ (Set.Cmos->Standard (0x7C), 0x40);
  EXPECT_EQ (Set.Cmos->Standard (0x7D), 0x80);
  EXPECT_EQ (Set.Cmos->Standard (0x0E) & CMOS::STATUS_INVALID, CMOS::STATUS_INVALID);
  EXPECT_EQ (Set.Cmos->Standard (0x40), 0x12);
  EXPECT_EQ (Set.Cmos->Extended (0x18), 0x07);
  EXPECT_TRUE (Set.Cmos->ExtendedWrites ().empty ());
}

} // namespace
} // namespace sim
