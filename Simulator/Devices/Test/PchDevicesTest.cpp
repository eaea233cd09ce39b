/** @file
  The PCH device set of a machine shape: the q35 shape answers as the emulated machine measured.
**/
#include "DevicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

using namespace devices_test;

/**
  The q35 shape answers as the emulated machine did in probe mode
  (docs/qemu.md): each row is one probe line.
**/
TEST (Q35ShapeTest, AnswersAsTheMachineMeasured)
{
  BOARD             Board;
  PCH_DEVICES_DESCRIPTION Description;
  Description.Machine = Q35_MACHINE_SHAPE;
  PCH_DEVICE_SET    Set = AttachPchDevices (Board, Description);

  // Nothing set up: the UARTs answer (scratch register keeps a byte) and are
  // as the machine's firmware left them.
  Board.IoWrite (0x3FF, 1, 0x5A);
  Board.IoWrite (0x2FF, 1, 0xA5);
  EXPECT_EQ (Board.IoRead (0x3FF, 1), 0x5Au);
  EXPECT_EQ (Board.IoRead (0x2FF, 1), 0xA5u);
  EXPECT_EQ (Board.IoRead (0x3FB, 1), 0x03u);
  EXPECT_EQ (Board.IoRead (0x2FB, 1), 0x00u);
  EXPECT_EQ (Board.IoRead (0x3FC, 1), 0x08u);
  EXPECT_EQ (Board.IoRead (0x3FD, 1), 0x60u);
  EXPECT_EQ (Board.IoRead (0x3EF, 1), 0xFFu) << "nothing at 3E8h";

  struct IO_ROW { UINT16 Port; UINT8 Write; UINT32 Reads; };
  const IO_ROW IoRows[] = {
    { 0x4E, 0x07, 0xFF },   // no Super I/O
    { 0x4F, 0x03, 0xFF },
    { 0xE8, 0x5A, 0xFF },
    { 0xCB0, 0x5A, 0xFF },
  };
  for (const IO_ROW &Row : IoRows) {
    SCOPED_TRACE (Row.Port);
    Board.IoWrite (Row.Port, 1, Row.Write);
    EXPECT_EQ (Board.IoRead (Row.Port, 1), Row.Reads);
  }

  // Extended CMOS: no answer, nothing kept, but the write is on the log.
  Board.IoWrite (0x72, 1, 0x18);
  Board.IoWrite (0x73, 1, 0x5A);
  Board.IoWrite (0x72, 1, 0x18);
  EXPECT_EQ (Board.IoRead (0x73, 1), 0xFFu);
  ASSERT_EQ (Set.Cmos->ExtendedWrites ().size (), 1u);
  EXPECT_EQ (Set.Cmos->ExtendedWrites ()[0], (std::pair<UINT8, UINT8>(0x18, 0x5A)));

  // Unclaimed memory, the PCR window included, reads 0 and keeps nothing.
  for (UINT64 Address : { 0xFD000000ULL, 0xFDC20BC0ULL, 0xFDEF2770ULL, 0xFE000000ULL }) {
    SCOPED_TRACE (Address);
    EXPECT_EQ (Board.MmioRead (Address, 4), 0u);
    Board.MmioWrite (Address, 4, 0x5AA5C33C);
    EXPECT_EQ (Board.MmioRead (Address, 4), 0u);
    EXPECT_EQ (Board.MmioRead (Address, 2), 0u);
  }

  // No function at 00:1f.1 or 00:1f.4, through 0CF8h and the ECAM window.
  EXPECT_EQ (Board.MmioRead (BOARD::PCIE_BASE + (31u << 15) + (4u << 12) + 0x20, 4), 0xFFFFFFFFu);
  EXPECT_EQ (Board.MmioRead (BOARD::PCIE_BASE + (31u << 15) + (1u << 12) + 0x10, 4), 0xFFFFFFFFu);
  Board.IoWrite (CF8, 4, 0x8000F910);
  EXPECT_EQ (Board.IoRead (CFC, 4), 0xFFFFFFFFu);

  // LPC bridge registers keep every bit written; reset values as the firmware left them.
  struct LPC_ROW { UINT16 Register; UINT32 Reset; };
  const LPC_ROW LpcRows[] = {
    { 0x80, 0x00030000 }, { 0x84, 0 }, { 0x88, 0 }, { 0x8C, 0 }, { 0x90, 0 },
    { 0xA0, 0x00000010 }, { 0xA4, 0 }, { 0xDC, 0 },
  };
  for (const LPC_ROW &Row : LpcRows) {
    SCOPED_TRACE (Row.Register);
    EXPECT_EQ (Board.MmioRead (ECAM_LPC + Row.Register, 4), Row.Reset);
    Board.MmioWrite (ECAM_LPC + Row.Register, 4, 0x5AA5C33C);
    EXPECT_EQ (Board.MmioRead (ECAM_LPC + Row.Register, 4), 0x5AA5C33Cu);
  }
}

} // namespace
} // namespace sim
