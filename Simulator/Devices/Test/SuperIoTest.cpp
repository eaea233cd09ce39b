/** @file
  The Super I/O: its configuration pair and how it and the LPC decode gate the UARTs.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

// Each row sets up a new board, so no register state carries over, then probes both UARTs through
// their scratch registers. A UART answers only if an enabled LPC range covers its ports and its
// logical device is active at that base.
TEST_F (DevicesTest, SuperIoAndLpcDecodeGateTheUarts)
{
  struct CASE {
    const char  *What;
    // COM A's range is in bits 2:0 and COM B's in bits 6:4. The value 0 selects 3F8h, 1 selects
    // 2F8h and 7 selects 3E8h, so 0010h puts COM A at 3F8h and COM B at 2F8h.
    UINT16      Ranges;
    // Bit 0 enables COM A, bit 1 COM B and bit 13 the 4E/4F pair.
    UINT16      Enables;
    BOOLEAN     Activate;
    UINT16      Com1Base;
    BOOLEAN     Com1;
    BOOLEAN     Com2;
  };
  const CASE Cases[] = {
    { "nothing open",                   0x0000, 0x0000, FALSE, 0x3F8, FALSE, FALSE },
    { "LPC open, Super I/O inactive",   0x0010, 0x2003, FALSE, 0x3F8, FALSE, FALSE },
    { "Super I/O active, LPC closed",   0x0010, 0x2000, TRUE,  0x3F8, FALSE, FALSE },
    { "both open",                      0x0010, 0x2003, TRUE,  0x3F8, TRUE,  TRUE  },
    { "COM A only",                     0x0010, 0x2001, TRUE,  0x3F8, TRUE,  FALSE },
    { "COM ranges swapped",             0x0001, 0x2003, TRUE,  0x3F8, TRUE,  TRUE  },
    { "COM A points at 3E8h",           0x0017, 0x2001, TRUE,  0x3F8, FALSE, FALSE },
    { "LDN 3 at another base",          0x0010, 0x2003, TRUE,  0x3E8, FALSE, TRUE  },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    BOARD          Local;
    PCH_DEVICE_SET Set = AttachPchDevices (Local, Description);
    Set.Lpc->SetIoDecode (Case.Ranges, Case.Enables);
    if (Case.Activate) {
      Set.SuperIo->ActivateLdn (SUPER_IO::LDN_COM1, Case.Com1Base, 4);
      Set.SuperIo->ActivateLdn (SUPER_IO::LDN_COM2, 0x2F8, 3);
    }
    Local.IoWrite (0x3FF, 1, 0x5A);   // scratch
    Local.IoWrite (0x2FF, 1, 0xA5);
    // A closed UART drops the write and reads FFh, so neither test byte may be FFh. The two bytes
    // differ so that an access reaching the wrong UART shows.
    EXPECT_EQ (Local.IoRead (0x3FF, 1), Case.Com1 ? 0x5Au : 0xFFu);
    EXPECT_EQ (Local.IoRead (0x2FF, 1), Case.Com2 ? 0xA5u : 0xFFu);
  }
}

TEST_F (DevicesTest, UartDecodeFollowsEveryChangeOfTheDecodingRegisters)
{
  //
  // One board, the decode changed step by step on each path that can
  // change it; after each change COM1 is only read, so a decode decision
  // kept from before the change would show.
  //
  const UINT64 LpcEcam = BOARD::PCIE_BASE + (31u << 15);
  BOARD          Local;
  PCH_DEVICE_SET Set = AttachPchDevices (Local, Description);
  const auto Com1Scratch = [&Local]() { return Local.IoRead (0x3FF, 1); };

  EXPECT_EQ (Com1Scratch (), 0xFFu) << "closed after power-on";

  // LPC COM A at 3F8h and the 4E/4F pair, through CF8/CFC.
  Local.IoWrite (0xCF8, 4, 0x8000F880);
  // One dword sets both registers: the low word 0010h the ranges, the high word 2003h the enables.
  Local.IoWrite (0xCFC, 4, 0x20030010);
  EXPECT_EQ (Com1Scratch (), 0xFFu) << "LPC open, Super I/O logical device inactive";

  // Logical device 3 at 3F8h, activated through the Super I/O ports.
  const UINT8 Table[][2] = { { 0x07, 0x03 }, { 0x60, 0x03 }, { 0x61, 0xF8 }, { 0x30, 0x01 } };
  // Index 07h comes first because it selects the logical device the later indexes apply to. 60h
  // and 61h take the high and low base bytes, here 03h and F8h for 3F8h.
  for (const auto &Pair : Table) {
    Local.IoWrite (0x4E, 1, Pair[0]);
    Local.IoWrite (0x4F, 1, Pair[1]);
  }
  EXPECT_EQ (Com1Scratch (), 0x00u) << "decoded: the scratch register after power-on";
  Local.IoWrite (0x3FF, 1, 0x5A);
  EXPECT_EQ (Com1Scratch (), 0x5Au);

  Set.Lpc->SetIoDecode (0x0010, 0x2000);
  EXPECT_EQ (Com1Scratch (), 0xFFu) << "COM A disabled by the simulator, no access in between";

  Local.PciConfigWrite (0, 31, 0, LPC_BRIDGE::R_IOE, 2, 0x2003);
  // Closing the decode blocks access but does not reset the UART, so the 5Ah written earlier is
  // still there.
  EXPECT_EQ (Com1Scratch (), 0x5Au) << "enabled again by a direct configuration write";

  Set.SuperIo->ActivateLdn (SUPER_IO::LDN_COM1, 0x3E8, 4);
  EXPECT_EQ (Com1Scratch (), 0xFFu) << "logical device moved to 3E8h";

  Local.MmioWrite (LpcEcam + LPC_BRIDGE::R_IOD, 2, 0x0017);
  // With the logical device back at 3F8h, only the LPC range still keeps the port closed.
  Set.SuperIo->ActivateLdn (SUPER_IO::LDN_COM1, 0x3F8, 4);
  EXPECT_EQ (Com1Scratch (), 0xFFu) << "COM A moved to 3E8h through ECAM";
  Local.MmioWrite (LpcEcam + LPC_BRIDGE::R_IOD, 2, 0x0010);
  EXPECT_EQ (Com1Scratch (), 0x5Au);
}

TEST_F (DevicesTest, SuperIoConfigurationThroughIndexAndData)
{
  // Closed LPC decode: the pair floats and keeps nothing.
  Board.IoWrite (0x4E, 1, 0x07);
  Board.IoWrite (0x4F, 1, 0x03);
  EXPECT_EQ (Board.IoRead (0x4F, 1), 0xFFu);
  EXPECT_TRUE (Pch.SuperIo->ConfigWrites ().empty ());

  Pch.Lpc->SetIoDecode (0x1010, 0x340B);
  const UINT8 Table[][2] = { { 0x07, 0x03 }, { 0x60, 0x03 }, { 0x61, 0xF8 }, { 0x70, 0x04 }, { 0x30, 0x01 } };
  for (const auto &Pair : Table) {
    Board.IoWrite (0x4E, 1, Pair[0]);
    Board.IoWrite (0x4F, 1, Pair[1]);
  }
  EXPECT_TRUE (Pch.SuperIo->LdnActiveAt (3, 0x3F8));
  EXPECT_EQ (Pch.SuperIo->LdnRegister (3, 0x70), 4);
  EXPECT_FALSE (Pch.SuperIo->LdnActiveAt (2, 0x2F8));
  Board.IoWrite (0x4E, 1, 0x20);
  EXPECT_EQ (Board.IoRead (0x4F, 1), SUPER_IO::CHIP_ID >> 8);
  // Only data port writes are logged, so the lone index write of 20h adds nothing to the table's
  // five. The assertion ends the test before entry 4 is read from a shorter log.
  ASSERT_EQ (Pch.SuperIo->ConfigWrites ().size (), 5u);
  EXPECT_EQ (Pch.SuperIo->ConfigWrites ()[4].Ldn, 3);
  EXPECT_EQ (Pch.SuperIo->ConfigWrites ()[4].Index, 0x30);
}

} // namespace
} // namespace sim
