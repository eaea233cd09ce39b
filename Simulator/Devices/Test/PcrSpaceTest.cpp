/** @file
  The PCR window: port and offset addressing and the locks.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

// Writes registers of the PCR window through memory and compares them with the register store
// behind it, covering separate ports, partial reads, a lock that refuses later writes, and the
// trace name.
TEST_F (DevicesTest, PcrWindowAddressesPortAndOffsetAndHonoursLocks)
{
  const UINT64 Mirror0 = PCR_SPACE::Address (0x4D, 0x0E30);
  Board.MmioWrite (Mirror0, 4, 0x000C00E1);
  EXPECT_EQ (Pch.Pcr->Get (0x4D, 0x0E30), 0x000C00E1u);
  EXPECT_EQ (Board.MmioRead (Mirror0, 4), 0x000C00E1u);
  // Offset 2 of 000C00E1h is its upper half, 000Ch.
  EXPECT_EQ (Board.MmioRead (Mirror0 + 2, 2), 0x000Cu);
  EXPECT_EQ (Board.MmioRead (PCR_SPACE::Address (0xEF, 0x0E30), 4), 0u) << "ports are separate";

  Board.MmioWrite (PCR_SPACE::Address (0x4D, 0x0EFC), 4, 0x80000000);
  Board.MmioWrite (PCR_SPACE::Address (0x4D, 0x0EFC), 4, 0);
  EXPECT_TRUE (Pch.Pcr->Locked (0x4D, 0x0E34)) << "a lock stays set";
  Board.MmioWrite (PCR_SPACE::Address (0x4D, 0x0E34), 4, 0x00040CA1);
  // Nothing was written here before the lock, so the refused write leaves 0 and is logged as not
  // taken.
  EXPECT_EQ (Pch.Pcr->Get (0x4D, 0x0E34), 0u);
  ASSERT_FALSE (Pch.Pcr->Writes ().empty ());
  EXPECT_FALSE (Pch.Pcr->Writes ().back ().Taken);

  Board.MmioWrite (PCR_SPACE::Address (0xC2, 0x0700), 1, 0x5A);
  EXPECT_EQ (Pch.Pcr->Get (0xC2, 0x0700), 0x5Au);
  EXPECT_NE (Board.Trace ().back ().Name.find ("[C2h]+700h"), std::string::npos);
}

} // namespace
} // namespace sim
