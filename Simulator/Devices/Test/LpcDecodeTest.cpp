/** @file
  I/O routing of the LPC/eSPI bridge as the processor sees it: which
  register states let a cycle reach the CPLD and the board windows, the
  DMI lock bits, and the sideband bridge's message log and faults.
**/
#include <Devices/LpcDecode.h>
#include <Devices/PchDevices.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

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
  PCH_DEVICES_DESCRIPTION Description;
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
  PCH_DEVICES_DESCRIPTION Description;
  PCH_DEVICE_SET    Pch = AttachPchDevices (Board, Description);
  LPC_DECODE_DESCRIPTION Decode;
  Decode.LpcGenericRanges = { CPLD_RANGE, 0x00000CB1, 0, 0 };
  Decode.CpldId           = 0xA7;
  LPC_DECODE_SET LpcDevices = AttachLpcDecode (Board, *Pch.Lpc, *Pch.Pcr, Decode);

  Board.IoWrite (0xE0, 1, 0x00);
  EXPECT_EQ (Board.IoRead (0xE0, 1), 0xA7u) << "the description's id, read only";
  EXPECT_EQ (Board.IoRead (0xE0, 2) & 0xFF, 0xA7u) << "a 16-bit read carries the id in its low byte";

  // E8h and CB0h stay with the post-code capture, not the CPLD or the window.
  Board.IoWrite (0xE8, 4, 0x7065692E);
  Board.IoWrite (0xCB0, 1, 0xD2);
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xE8), std::vector<UINT32>{ 0x7065692E });
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xCB0), std::vector<UINT32>{ 0xD2 });
  EXPECT_EQ (LpcDevices.Cpld->Get (0x8), 0u);
  EXPECT_TRUE (LpcDevices.Windows[1]->Decoded ());
  EXPECT_FALSE (LpcDevices.Windows[0]->Decoded ());
}

struct POST_ROUTE_CASE {
  const char              *Name;
  BOOLEAN                 Espi;
  std::array<UINT32, 4>   Ranges;        // LPC generic ranges 0-3
  std::array<UINT32, 4>   Mirrors;       // PCR[4Dh] E30h-E3Ch
  UINT32                  Cs1;           // A4h and its mirror 27BCh
  BOOLEAN                 E8Captured;
  BOOLEAN                 Cb0Captured;
};

void
PrintTo (
  const POST_ROUTE_CASE  &Case,
  std::ostream           *Out
  )
{
  *Out << Case.Name;
}

constexpr UINT32 CB0_4 = 0x00000CB1;   // CB0h-CB3h

const POST_ROUTE_CASE POST_ROUTES[] = {
  // Name                   Espi   Ranges                           Mirrors                          Cs1         E8h    CB0h
  { "NothingDecoded",       FALSE, { 0, 0, 0, 0 },                  { 0, 0, 0, 0 },                  0,          FALSE, FALSE },
  { "LpcBothWindows",       FALSE, { CPLD_RANGE, CB0_4, 0, 0 },     { CPLD_RANGE, CB0_4, 0, 0 },     0,          TRUE,  TRUE  },
  { "RangeWithoutMirror",   FALSE, { CPLD_RANGE, CB0_4, 0, 0 },     { CPLD_RANGE, 0, 0, 0 },         0,          TRUE,  FALSE },
  { "CpldWindowTooShort",   FALSE, { E0_4, CB0_4, 0, 0 },           { E0_4, CB0_4, 0, 0 },           0,          FALSE, TRUE  },
  { "EspiCs1",              TRUE,  { CB0_4, 0, 0, 0 },              { CB0_4, 0, 0, 0 },              CPLD_RANGE, TRUE,  TRUE  },
  { "EspiLpcRangeOnly",     TRUE,  { CPLD_RANGE, 0, 0, 0 },         { CPLD_RANGE, 0, 0, 0 },         0,          FALSE, FALSE },
};

class PostCodeRouteTest : public ::testing::TestWithParam<POST_ROUTE_CASE> {};

/** The checkpoint port E8h is a port of the CPLD window, CB0h one of the CB0h-CB3h window. **/
TEST_P (PostCodeRouteTest, APostCodeReachesTheCaptureOnlyThroughItsWindow)
{
  const POST_ROUTE_CASE &Case = GetParam ();
  BOARD             Board;
  PCH_DEVICES_DESCRIPTION Description;
  Description.EspiMode = Case.Espi;
  PCH_DEVICE_SET Pch   = AttachPchDevices (Board, Description);
  LPC_DECODE_DESCRIPTION Decode;
  Decode.EspiCs1Range = Case.Cs1;
  (VOID)AttachLpcDecode (Board, *Pch.Lpc, *Pch.Pcr, Decode);
  for (UINT8 Index = 0; Index < 4; Index++) {
    Pch.Lpc->SetGenericRange (Index, Case.Ranges[Index]);
    Pch.Pcr->Set (0x4D, static_cast<UINT16>(0xE30 + 4 * Index), Case.Mirrors[Index]);
  }

  Board.IoWrite (0xE8, 4, 0x4C6F6F70);
  Board.IoWrite (0xCB0, 1, 0xD2);
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xE8), Case.E8Captured ? std::vector<UINT32>{ 0x4C6F6F70 } : std::vector<UINT32>{});
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xCB0), Case.Cb0Captured ? std::vector<UINT32>{ 0xD2 } : std::vector<UINT32>{});
  // A lost write says so in the trace.
  ASSERT_EQ (Board.Trace ().size (), 2u);
  EXPECT_EQ (Board.Trace ()[0].Name.find ("(not decoded)") == std::string::npos, static_cast<bool>(Case.E8Captured))
    << Board.Trace ()[0].Name;
  EXPECT_EQ (Board.Trace ()[1].Name.find ("(not decoded)") == std::string::npos, static_cast<bool>(Case.Cb0Captured))
    << Board.Trace ()[1].Name;
  // Port 80h is not behind the generic ranges.
  Board.IoWrite (0x80, 1, 0x55);
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0x80), std::vector<UINT32>{ 0x55 });
}

INSTANTIATE_TEST_SUITE_P (Windows, PostCodeRouteTest, ::testing::ValuesIn (POST_ROUTES),
                          [](const ::testing::TestParamInfo<POST_ROUTE_CASE> &Info) { return Info.param.Name; });

/** One software write to the LPC bridge or the DMI port, and whether it may change the register. **/
struct LOCKED_WRITE {
  const char  *What;
  BOOLEAN     Pcr;        // FALSE: LPC bridge configuration register
  UINT16      Offset;
  UINT32      Value;      // bits the register holds
  BOOLEAN     Cs1Lock;    // covered by 2234h bit 31
  BOOLEAN     GenLock;    // covered by EFCh bit 31
};

const LOCKED_WRITE LOCKED_WRITES[] = {
  // What                    Pcr    Offset  Value       CS1#   generic
  { "LPC generic range 0",   FALSE, 0x84,   CPLD_RANGE, FALSE, TRUE  },
  { "LPC generic range 1",   FALSE, 0x88,   CPLD_RANGE, FALSE, TRUE  },
  { "LPC generic range 2",   FALSE, 0x8C,   CPLD_RANGE, FALSE, TRUE  },
  { "LPC generic range 3",   FALSE, 0x90,   CPLD_RANGE, FALSE, TRUE  },
  { "control A0h",           FALSE, 0xA0,   0x00004000, TRUE,  FALSE },
  { "CS1# range A4h",        FALSE, 0xA4,   CPLD_RANGE, TRUE,  FALSE },
  { "I/O decode 80h",        FALSE, 0x80,   0x00000010, FALSE, FALSE },
  { "range 0 mirror",        TRUE,  0xE30,  CPLD_RANGE, FALSE, TRUE  },
  { "range 3 mirror",        TRUE,  0xE3C,  CPLD_RANGE, FALSE, TRUE  },
  { "CS1# mirror",           TRUE,  0x27BC, CPLD_RANGE, TRUE,  FALSE },
};

/**
  A set lock bit makes every register it covers read-only, for a write
  through the memory window and through CF8h/CFCh alike; the registers of
  the other lock stay writable.
**/
TEST (LpcDecodeDevicesTest, ALockMakesItsWholeSetReadOnlyForAnyWriter)
{
  struct LOCKS { const char *What; BOOLEAN Cs1, Gen; };
  for (const LOCKS &Locks : { LOCKS{ "CS1# lock", TRUE, FALSE }, LOCKS{ "generic range lock", FALSE, TRUE },
                              LOCKS{ "both", TRUE, TRUE }, LOCKS{ "none", FALSE, FALSE } }) {
    BOARD             Board;
    PCH_DEVICES_DESCRIPTION Description;
    PCH_DEVICE_SET    Pch = AttachPchDevices (Board, Description);
    LPC_DECODE_DESCRIPTION Decode;
    Decode.EspiCs1Locked   = Locks.Cs1;
    Decode.LpcRangesLocked = Locks.Gen;
    (VOID)AttachLpcDecode (Board, *Pch.Lpc, *Pch.Pcr, Decode);

    size_t Refused = 0;
    for (const LOCKED_WRITE &Write : LOCKED_WRITES) {
      SCOPED_TRACE (std::string (Locks.What) + ": " + Write.What);
      const BOOLEAN Locked = (Write.Cs1Lock && Locks.Cs1) || (Write.GenLock && Locks.Gen);
      const UINT32  Value  = Write.Value;
      if (Write.Pcr) {
        const UINT64 Address = 0xFD4D0000u + Write.Offset;
        Board.MmioWrite (Address, 4, Value);
        EXPECT_EQ (Board.MmioRead (Address, 4), Locked ? 0u : Value);
      } else {
        const UINT64 Ecam = BOARD::PCIE_BASE + (31u << 15) + Write.Offset;
        const UINT16 Width = (Write.Offset == 0x80) ? 2 : 4;
        Board.MmioWrite (Ecam, Width, Value);
        EXPECT_EQ (Board.MmioRead (Ecam, Width), Locked ? 0u : Value) << "through the memory window";
        Board.IoWrite (0xCF8, 4, 0x8000F800u | Write.Offset);
        Board.IoWrite (0xCFC, Width, 0);
        EXPECT_EQ (Board.MmioRead (Ecam, Width), 0u) << "through CF8h/CFCh: cleared, or left as the lock keeps it";
        Board.MmioWrite (Ecam + 1, 1, 0x02);
        EXPECT_EQ ((Board.MmioRead (Ecam, 4) >> 8) & 0xFF, Locked ? 0u : 0x02u) << "a byte inside the register";
        Refused += Locked ? 3 : 0;
      }
      Refused += (Write.Pcr && Locked) ? 1 : 0;
    }
    const PCH_DECODE_STATE State = CapturePchDecode (*Pch.Lpc, *Pch.Pcr, LPC_DECODE_SET{});
    EXPECT_EQ (State.RefusedWrites.size (), Refused) << Locks.What;
    // The trace names a locked register as such.
    size_t LockedNames = 0;
    for (const TRACE_ENTRY &Entry : Board.Trace ()) {
      LockedNames += (Entry.Write && Entry.Name.find ("(locked)") != std::string::npos) ? 1 : 0;
    }
    EXPECT_EQ (LockedNames, Refused) << Locks.What;
  }
}

TEST (LpcDecodeDevicesTest, DmiLocksKeepTheMirrors)
{
  BOARD             Board;
  PCH_DEVICES_DESCRIPTION Description;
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
  PCH_DEVICES_DESCRIPTION Description;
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
