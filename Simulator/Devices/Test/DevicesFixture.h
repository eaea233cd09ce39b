/** @file
  The fixture of the PCH and legacy device model tests: the device set of
  a description on a board of its own, and the configuration addresses of
  the LPC bridge; register behaviour as software sees it through the
  board's address spaces.
**/
#ifndef SIMULATOR_DEVICES_TEST_DEVICES_FIXTURE_H_
#define SIMULATOR_DEVICES_TEST_DEVICES_FIXTURE_H_

#include <Devices/PchDevices.h>

#include <gtest/gtest.h>

namespace sim::devices_test {

inline constexpr UINT16 CF8 = 0xCF8;
inline constexpr UINT16 CFC = 0xCFC;
inline constexpr UINT64 ECAM_LPC = BOARD::PCIE_BASE + (31u << 15);
inline constexpr UINT32 CF8_LPC  = 0x8000F800;

class DevicesTest : public ::testing::Test {
protected:
  VOID
  Attach ()
  {
    Pch = AttachPchDevices (Board, Description);
  }

  VOID SetUp () override { Attach (); }

  BOARD                    Board;
  PCH_DEVICES_DESCRIPTION  Description;
  PCH_DEVICE_SET           Pch{};
};

} // namespace sim::devices_test

#endif // SIMULATOR_DEVICES_TEST_DEVICES_FIXTURE_H_
