/** @file
  The post-code ports: the capture of port, value and width.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

// Writes four post-code ports and checks that the capture logs them in order with port, value and
// width, and that port 84h reads its byte back.
TEST_F (DevicesTest, PostCodePortsLogPortValueAndWidth)
{
  Board.IoWrite (0x80, 1, 0x12);
  Board.IoWrite (0xE8, 4, 0x7065692E);
  Board.IoWrite (0xCB0, 1, 0xD2);
  Board.IoWrite (0x84, 1, 0x5A);
  EXPECT_EQ (Board.IoRead (0x84, 1), 0x5Au);
  ASSERT_EQ (Pch.PostCodes->Log ().size (), 4u);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Port, 0xE8);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Value, 0x7065692Eu);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Width, 4);
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xCB0), std::vector<UINT32>{ 0xD2 });
  // The single read of 84h is counted; the four writes are not.
  EXPECT_EQ (Pch.PostCodes->DelayReads (), 1u);
}

} // namespace
} // namespace sim
