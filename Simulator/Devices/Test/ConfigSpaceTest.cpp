/** @file
  PCI configuration space storage: read-only, writable and write-one-to-clear bits.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

TEST (ConfigSpaceTest, ReadOnlyWritableAndWriteOneToClearBits)
{
  CONFIG_SPACE Space;
  Space.Set (0x06, 2, 0xF810);
  Space.SetWriteOneToClear (0x06, 2, 0xF800);
  Space.SetWritable (0x40, 4, 0x0000FF00);
  Space.Set (0x40, 4, 0x12345678);

  Space.Write (0x06, 2, 0x8000);   // clears bit 15 only; bit 4 is read-only
  EXPECT_EQ (Space.Read (0x06, 2), 0x7810u);
  Space.Write (0x06, 2, 0x0000);
  EXPECT_EQ (Space.Read (0x06, 2), 0x7810u) << "writing 0 leaves status bits alone";

  Space.Write (0x40, 4, 0xFFFFFFFF);
  EXPECT_EQ (Space.Read (0x40, 4), 0x1234FF78u);
  Space.Write (0x41, 1, 0x00);
  EXPECT_EQ (Space.Read (0x40, 4), 0x12340078u) << "byte write inside the dword";
  EXPECT_EQ (Space.Read (0xFFE, 4), 0u) << "reads past the end are 0";
}

} // namespace
} // namespace sim
