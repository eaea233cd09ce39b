/** @file
  The PCH PCI functions: one LPC register through either configuration mechanism, the eSPI strap, the sideband bridge (P2SB) message timing.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

TEST_F (DevicesTest, Cf8AndEcamReachTheSameLpcRegister)
{
  // CF8 write, ECAM read.
  Board.IoWrite (CF8, 4, CF8_LPC | LPC_BRIDGE::R_IOD);
  Board.IoWrite (CFC, 4, 0x340B1010);
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + LPC_BRIDGE::R_IOD, 4), 0x340B1010u);

  // ECAM write, CF8 read, with the read-only bits of a generic range kept 0.
  Board.MmioWrite (ECAM_LPC + 0x88, 4, 0xFFFFFFFF);
  Board.IoWrite (CF8, 4, CF8_LPC | 0x88);
  EXPECT_EQ (Board.IoRead (CFC, 4), 0x00FCFFFDu);

  // Byte access through CFC+2 lands on the upper half of 80h.
  Board.IoWrite (CF8, 4, CF8_LPC | LPC_BRIDGE::R_IOD);
  EXPECT_EQ (Board.IoRead (CFC + 2, 2), 0x340Bu);

  // Identity comes from the description and cannot be written.
  Board.MmioWrite (ECAM_LPC + 0x02, 2, 0x1234);
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + 0x02, 2), Description.PchDeviceId);
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + 0x08, 1), Description.PchRevisionId);
}

TEST_F (DevicesTest, EspiStrapIsReadOnly)
{
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + LPC_BRIDGE::R_STRAP_DC, 1) & LPC_BRIDGE::DC_ESPI_MODE, 0u);
  Board.MmioWrite (ECAM_LPC + LPC_BRIDGE::R_STRAP_DC, 1, 0xFF);
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + LPC_BRIDGE::R_STRAP_DC, 1) & LPC_BRIDGE::DC_ESPI_MODE, 0u);

  BOARD             Espi;
  PCH_DEVICES_DESCRIPTION EspiDescription;
  EspiDescription.EspiMode = TRUE;
  AttachPchDevices (Espi, EspiDescription);
  EXPECT_EQ (Espi.MmioRead (ECAM_LPC + LPC_BRIDGE::R_STRAP_DC, 1) & LPC_BRIDGE::DC_ESPI_MODE,
             LPC_BRIDGE::DC_ESPI_MODE);
}

TEST_F (DevicesTest, P2sbSidebandMessageBusyThenComplete)
{
  const UINT64 P2sb = BOARD::PCIE_BASE + (31u << 15) + (1u << 12);
  EXPECT_NE (Board.MmioRead (P2sb, 2), 0xFFFFu);
  EXPECT_EQ (Board.MmioRead (P2sb + 0x10, 4), 0xFD000004u) << "base and the 64-bit BAR type bits";
  Board.MmioWrite (P2sb + 0x10, 4, 0xFFFFFFFF);
  EXPECT_EQ (Board.MmioRead (P2sb + 0x10, 4), 0xFF000004u) << "16 MiB aligned, type bits read-only";
  Board.MmioWrite (P2sb + 0x10, 4, 0xFD000000);

  Board.MmioWrite (P2sb + 0xD0, 4, 0xC20000D0);
  Board.MmioWrite (P2sb + 0xDC, 4, 0);
  Board.MmioWrite (P2sb + 0xD8, 2, 0x1300);
  Board.MmioWrite (P2sb + 0xDA, 2, 0xF000);
  Board.MmioWrite (P2sb + 0xD4, 4, 0x12345678);
  EXPECT_TRUE (Pch.P2sb->Messages ().empty ());
  Board.MmioWrite (P2sb + 0xD8, 2, Board.MmioRead (P2sb + 0xD8, 2) | 1);
  ASSERT_EQ (Pch.P2sb->Messages ().size (), 1u);
  const SBI_MESSAGE &Message = Pch.P2sb->Messages ()[0];
  EXPECT_EQ (Message.Port, 0xC2);
  EXPECT_EQ (Message.Offset, 0xD0u);
  EXPECT_EQ (Message.Opcode, 0x13);
  EXPECT_EQ (Message.Data, 0x12345678u);
  EXPECT_EQ (Message.Routing, 0xF000);

  // Busy for 2 us of virtual time from the start, however often it is read.
  const UINT64 Started = Board.Clock ().NowNs ();
  UINT32 Polls = 0;
  while ((Board.MmioRead (P2sb + 0xD8, 2) & 1) != 0 && Polls < 1000) {
    Polls++;
  }
  const UINT64 Cleared = Board.Clock ().NowNs () - Started;
  EXPECT_GE (Cleared, 2000u);
  EXPECT_LE (Cleared, 2000u + 100u) << "clears at the first read after the busy time";
  EXPECT_EQ (Board.MmioRead (P2sb + 0xD8, 2) & 0x06, 0u) << "successful response";

  // A refusing target answers with response 1; a hidden bridge is all ones.
  Pch.P2sb->SetResponse (1);
  Board.MmioWrite (P2sb + 0xD8, 2, 0x1301);
  Board.Clock ().AdvanceNs (2000);
  EXPECT_EQ ((Board.MmioRead (P2sb + 0xD8, 2) >> 1) & 3, 1u);
  Pch.P2sb->SetHidden (TRUE);
  EXPECT_EQ (Board.MmioRead (P2sb, 2), 0xFFFFu);
  Pch.P2sb->SetHidden (FALSE);

  // A bridge stuck busy never clears and takes no new message.
  const size_t Sent = Pch.P2sb->Messages ().size ();
  Pch.P2sb->SetStuckBusy ();
  for (int Read = 0; Read < 1000; Read++) {
    ASSERT_EQ (Board.MmioRead (P2sb + 0xD8, 2) & 1, 1u);
  }
  Board.MmioWrite (P2sb + 0xD8, 2, 0x1301);
  EXPECT_EQ (Pch.P2sb->Messages ().size (), Sent);
}

TEST_F (DevicesTest, P2sbBusyTimeIsTheSameForAFastAndASlowPoller)
{
  const UINT64 P2sb = BOARD::PCIE_BASE + (31u << 15) + (1u << 12);
  Pch.P2sb->SetBusyNs (50000);   // 50 us
  struct POLLER { const char *What; UINT64 PauseNs; };
  for (const POLLER &Poller : { POLLER{ "back to back", 0 }, POLLER{ "every 7 us", 7000 } }) {
    SCOPED_TRACE (Poller.What);
    Board.MmioWrite (P2sb + 0xD8, 2, 0x1301);
    const UINT64 Started = Board.Clock ().NowNs ();
    UINT32 Reads = 0;
    while ((Board.MmioRead (P2sb + 0xD8, 2) & 1) != 0 && Reads < 100000) {
      Reads++;
      Board.Clock ().AdvanceNs (Poller.PauseNs);
    }
    const UINT64 Cleared = Board.Clock ().NowNs () - Started;
    EXPECT_GE (Cleared, 50000u) << "still busy before 50 us";
    EXPECT_LE (Cleared, 50000u + Poller.PauseNs + 100u) << "clear at the first read after 50 us";
  }
}

} // namespace
} // namespace sim
