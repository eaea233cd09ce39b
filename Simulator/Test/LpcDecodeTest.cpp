/** @file
  I/O routing of the LPC/eSPI bridge as the processor sees it: which
  register states let a cycle reach the CPLD and the board windows, the
  DMI lock bits, and the sideband bridge's message log and faults.
**/
#include <Devices/LpcDecode.h>
#include <Devices/PchDevices.h>

#include <gtest/gtest.h>

namespace sim {
namespace {

constexpr UINT32 CPLD_RANGE = 0x000C00E1;   // E0h-EFh
constexpr UINT32 E0_4       = 0x000000E1;   // E0h-E3h
constexpr UINT32 E0_OFF     = 0x000C00E0;   // E0h-EFh, not enabled
constexpr UINT32 CA0_16     = 0x000C0CA1;

struct ROUTE_CASE {
  const char  *Name;
  BOOLEAN     Espi;
  UINT32      Range1;     // LPC generic range 1 (84h + 4)
  UINT32      Mirror1;    // its mirror (E34h)
  UINT32      Mirror2;    // the mirror of another index (E38h)
  UINT32      Cs1;        // A4h
  UINT32      Cs1Mirror;  // 27BCh
  UINT8       AtE0;       // what a read of E0h gives
  UINT8       AtEC;       // and of ECh
  UINT8       AtCA4;      // and of CA4h
};

constexpr UINT8 ID   = 0x5C;   // the CPLD id of the default description
constexpr UINT8 NO   = 0xFF;
constexpr UINT8 ZERO = 0x00;   // a decoded plain port after reset

const ROUTE_CASE ROUTES[] = {
  // Name                     Espi   Range1      Mirror1     Mirror2     Cs1         Cs1Mirror   E0h  ECh  CA4h
  { "NothingDecoded",         FALSE, 0,          0,          0,          0,          0,          NO,  NO,  NO   },
  { "RangeAndMirror",         FALSE, CPLD_RANGE, CPLD_RANGE, 0,          0,          0,          ID,  ZERO, NO  },
  { "RangeWithoutMirror",     FALSE, CPLD_RANGE, 0,          0,          0,          0,          NO,  NO,  NO   },
  { "MirrorWithoutRange",     FALSE, 0,          CPLD_RANGE, 0,          0,          0,          NO,  NO,  NO   },
  { "MirrorOfAnotherIndex",   FALSE, CPLD_RANGE, 0,          CPLD_RANGE, 0,          0,          NO,  NO,  NO   },
  { "DisabledRange",          FALSE, E0_OFF,     CPLD_RANGE, 0,          0,          0,          NO,  NO,  NO   },
  { "MirrorCoversLess",       FALSE, CPLD_RANGE, E0_4,       0,          0,          0,          ID,  NO,  NO   },
  { "BoardWindow",            FALSE, CA0_16,     CA0_16,     0,          0,          0,          NO,  NO,  ZERO },
  { "Cs1InLpcMode",           FALSE, 0,          0,          0,          CPLD_RANGE, CPLD_RANGE, NO,  NO,  NO   },
  { "Cs1InEspiMode",          TRUE,  0,          0,          0,          CPLD_RANGE, CPLD_RANGE, ID,  ZERO, NO  },
  { "Cs1WithoutMirror",       TRUE,  0,          0,          0,          CPLD_RANGE, 0,          NO,  NO,  NO   },
  { "LpcRangeInEspiMode",     TRUE,  CPLD_RANGE, CPLD_RANGE, 0,          0,          0,          NO,  NO,  NO   },
  { "BoardWindowInEspiMode",  TRUE,  CA0_16,     CA0_16,     0,          0,          0,          NO,  NO,  ZERO },
};

/** The case's name in test listings, so that they stay the same from build to build. **/
void
PrintTo (
  const ROUTE_CASE  &Case,
  std::ostream  *Out
  )
{
  *Out << Case.Name;
}

class LpcRouteTest : public ::testing::TestWithParam<ROUTE_CASE> {};

TEST_P (LpcRouteTest, WhatTheProcessorReads)
{
  const ROUTE_CASE &Case = GetParam ();
  BOARD             Board;
  BOARD_DESCRIPTION Description;
  Description.EspiMode = Case.Espi;
  PCH_DEVICE_SET Pch   = AttachPchDevices (Board, Description);
  LPC_DECODE_SET LpcDevices = AttachLpcDecode (Board, *Pch.Lpc, *Pch.Pcr, LPC_DECODE_DESCRIPTION{});
  Pch.Lpc->SetGenericRange (1, Case.Range1);
  Pch.Pcr->Set (0x4D, 0xE34, Case.Mirror1);
  Pch.Pcr->Set (0x4D, 0xE38, Case.Mirror2);
  Pch.Lpc->SetCs1Range (Case.Cs1);
  Pch.Pcr->Set (0x4D, 0x27BC, Case.Cs1Mirror);

  EXPECT_EQ (Board.IoRead (0xE0, 1), Case.AtE0);
  EXPECT_EQ (Board.IoRead (0xEC, 1), Case.AtEC);
  EXPECT_EQ (Board.IoRead (0xCA4, 1), Case.AtCA4);
  // A write to an undecoded port is lost; a decoded plain port keeps it.
  Board.IoWrite (0xEC, 1, 0xA5);
  EXPECT_EQ (Board.IoRead (0xEC, 1), Case.AtEC == NO ? NO : 0xA5);
  EXPECT_EQ (LpcDevices.Cpld->Decoded (), Case.AtE0 != NO && Case.AtEC != NO);
}

INSTANTIATE_TEST_SUITE_P (Routes, LpcRouteTest, ::testing::ValuesIn (ROUTES),
                          [](const ::testing::TestParamInfo<ROUTE_CASE> &Info) { return Info.param.Name; });

TEST (LpcDecodeDevicesTest, CpldIdIsReadOnlyAndPostCodePortsStayWithTheirCapture)
{
  BOARD             Board;
  BOARD_DESCRIPTION Description;
  PCH_DEVICE_SET    Pch = AttachPchDevices (Board, Description);
  LPC_DECODE_DESCRIPTION Decode;
  Decode.LpcGenericRanges = { CPLD_RANGE, 0x00000CB1, 0, 0 };
  Decode.CpldId           = 0xA7;
  LPC_DECODE_SET LpcDevices = AttachLpcDecode (Board, *Pch.Lpc, *Pch.Pcr, Decode);

  Board.IoWrite (0xE0, 1, 0x00);
  EXPECT_EQ (Board.IoRead (0xE0, 1), 0xA7u) << "the description's id, read only";
  EXPECT_EQ (Board.IoRead (0xE0, 2) & 0xFF, 0xA7u) << "a 16-bit read carries the id in its low byte";

  // E8h and CB0h are the post-code ports: captured whatever the decode.
  Board.IoWrite (0xE8, 4, 0x7065692E);
  Board.IoWrite (0xCB0, 1, 0xD2);
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xE8), std::vector<UINT32>{ 0x7065692E });
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xCB0), std::vector<UINT32>{ 0xD2 });
  EXPECT_TRUE (LpcDevices.Windows[1]->Decoded ());
  EXPECT_FALSE (LpcDevices.Windows[0]->Decoded ());
}

TEST (LpcDecodeDevicesTest, DmiLocksKeepTheMirrors)
{
  BOARD             Board;
  BOARD_DESCRIPTION Description;
  PCH_DEVICE_SET    Pch = AttachPchDevices (Board, Description);
  LPC_DECODE_DESCRIPTION Decode;
  Decode.EspiCs1Locked           = TRUE;
  Decode.LpcRangesLocked = TRUE;
  ApplyPchDecodeState (*Pch.Lpc, *Pch.Pcr, Decode);

  Board.MmioWrite (0xFD4D0E30, 4, CPLD_RANGE);
  Board.MmioWrite (0xFD4D27BC, 4, CPLD_RANGE);
  Board.MmioWrite (0xFD4D0EFC, 4, 0);
  Board.MmioWrite (0xFD4D2234, 4, 0);
  EXPECT_EQ (Board.MmioRead (0xFD4D0E30, 4), 0u);
  EXPECT_EQ (Board.MmioRead (0xFD4D27BC, 4), 0u);
  EXPECT_EQ (Board.MmioRead (0xFD4D0EFC, 4) >> 31, 1u) << "a lock stays set until reset";
  EXPECT_EQ (Board.MmioRead (0xFD4D2234, 4) >> 31, 1u);
  ASSERT_EQ (Pch.Pcr->Writes ().size (), 4u);
  EXPECT_FALSE (Pch.Pcr->Writes ()[0].Taken);
  EXPECT_FALSE (Pch.Pcr->Writes ()[1].Taken);
}

TEST (LpcDecodeDevicesTest, SidebandBridgeRefusesUnknownOpcodesAndKeepsEachResponse)
{
  BOARD             Board;
  BOARD_DESCRIPTION Description;
  PCH_DEVICE_SET    Pch = AttachPchDevices (Board, Description);
  const UINT64 P2sb = BOARD::PCIE_BASE + (31u << 15) + (1u << 12);
  UINTN Handled = 0;
  Pch.P2sb->SetMessageHandler ([&](const SBI_MESSAGE &) {
    Handled++;
    return static_cast<UINT8>(2);
  });
  auto Send = [&](UINT16 Opcode) {
    Board.MmioWrite (P2sb + 0xD8, 2, Opcode << 8);
    Board.MmioWrite (P2sb + 0xD8, 2, (Opcode << 8) | 1);
    for (int Poll = 0; Poll < 100 && (Board.MmioRead (P2sb + 0xD8, 2) & 1) != 0; Poll++) {
    }
    return (Board.MmioRead (P2sb + 0xD8, 2) >> 1) & 3;
  };
  EXPECT_EQ (Send (0x13), 2u) << "the handler's response";
  EXPECT_EQ (Send (0x02), 1u) << "an opcode the bridge does not carry";
  EXPECT_EQ (Handled, 1u);
  ASSERT_EQ (Pch.P2sb->Messages ().size (), 2u);
  EXPECT_EQ (Pch.P2sb->Messages ()[0].Response, 2);
  EXPECT_EQ (Pch.P2sb->Messages ()[1].Response, 1);

  // A refusing bridge delivers nothing to the handler.
  Pch.P2sb->Configure (SIDEBAND_FAULT::Refuses);
  EXPECT_EQ (Send (0x13), 1u);
  EXPECT_EQ (Handled, 1u);

  Pch.P2sb->Configure (SIDEBAND_FAULT::NeverCompletes);
  Send (0x13);
  EXPECT_EQ (Pch.P2sb->Messages ().back ().Response, SBI_NOT_COMPLETED);
}

} // namespace
} // namespace sim
