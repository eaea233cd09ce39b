/** @file
  Debug error level (CMOS, MM0 cache, module-global override), debug print
  to the console and the board debug PPI, and the assertion.
**/
#include "DiagnosticsFixture.h"

#include <Library/BaseLib.h>
#include <Library/DebugLevel/DebugLevel.h>
#include <Host/HostPlatformSettings.h>

#include <string>

namespace diagnostics_test {
namespace {

// Drives the debug level lookup, DebugPrint and DebugAssert on a simulated board and checks the
// results together with the port and register accesses behind them. Description and the Fake flags
// are set before Start or StartWithConsole, which build the board from them; MM0 is preset
// afterwards, because every start creates a new board. StartWithConsole also clears captures,
// counters and trace, so the checks see only what the test itself caused. LevelBytesRead adds up
// the reads of the four level bytes: 4 after one lookup, 0 when they were skipped.
class DebugLevelTest : public DIAGNOSTICS_FIXTURE {
protected:
  UINT64 LevelBytesRead ()
  {
    return Pch.Cmos->StandardReads (0x7A) + Pch.Cmos->StandardReads (0x7B) + Pch.Cmos->StandardReads (0x7C) +
           Pch.Cmos->StandardReads (0x7D);
  }
};

TEST_F (DebugLevelTest, LevelComesFromCmosOnceAndIsCachedInMm0)
{
  Description.DebugLevel = 0x80400042;
  Start ();
  // Bits 30:16 of MM0 belong to someone else; the signature is not there yet.
  Board->Cpu (0).Mm[0] = 0x1111111112340000ULL;

  EXPECT_EQ (GetDebugPrintErrorLevel (), 0x80400042u);
  EXPECT_EQ (Pch.Cmos->StandardReads (0x0E), 1u);
  EXPECT_EQ (LevelBytesRead (), 4u);
  // The level fills the high half, 4424h goes to bits 15:0 and bit 31 marks the cache valid. Bits
  // 30:16 keep their 1234h, so the low half becomes 92344424h; the old 11111111h above it is
  // overwritten.
  EXPECT_EQ (Board->Cpu (0).Mm[0], 0x8040004212344424ULL | 0x80000000ULL);

  // The status byte is selected with NMI disabled (8Eh); then 7Ah up to 7Dh,
  // each index write followed by its data read.
  std::vector<std::string> CmosAccesses;
  for (const auto &Entry : Board->Trace ()) {
    if (Entry.Space == sim::TRACE_SPACE::Io && Entry.Write && Entry.Address == 0x70) {
      CmosAccesses.push_back ("index " + std::to_string (Entry.Value));
    } else if (Entry.Space == sim::TRACE_SPACE::Io && !Entry.Write && Entry.Address == 0x71) {
      CmosAccesses.push_back ("data");
    }
  }
  // Values are decimal: 142 is 8Eh, the status index 0Eh with bit 7 set, and 122 to 125 are 7Ah to
  // 7Dh.
  const std::vector<std::string> ExpectedCmos = {
    "index 142", "data", "index 122", "data", "index 123", "data", "index 124", "data", "index 125", "data",
  };
  EXPECT_EQ (CmosAccesses, ExpectedCmos);

  // The second call does not touch the CMOS.
  const UINT64 ReadsBefore = Pch.Cmos->StandardReadTotal ();
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0x80400042u);
  EXPECT_EQ (Pch.Cmos->StandardReadTotal (), ReadsBefore);
}

TEST_F (DebugLevelTest, Mm0CacheNeedsBothSignatureAndValidBit)
{
  struct CASE {
    const char  *What;
    UINT64      Mm0;
    BOOLEAN     CmosRead;
  };
  // The high half holds level 40h in each row. The last row's 4425h misses the signature by one
  // bit, so the whole low word must match, not just the valid bit.
  const CASE Cases[] = {
    { "signature and valid",   0x0000004000004424ULL | 0x80000000ULL, FALSE },
    { "signature, not valid",  0x0000004000004424ULL,                 TRUE  },
    { "valid, no signature",   0x0000004000004425ULL | 0x80000000ULL, TRUE  },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    // A fresh board per case keeps the CMOS reads of one row out of the next row's total.
    Start ();
    Board->Cpu (0).Mm[0] = Case.Mm0;
    UINT32 Level = GetDebugPrintErrorLevel ();
    EXPECT_EQ (Level, Case.CmosRead ? Description.DebugLevel : 0x40u);
    EXPECT_EQ (Pch.Cmos->StandardReadTotal () != 0, Case.CmosRead);
  }
}

TEST_F (DebugLevelTest, InvalidCmosGivesLevelZeroWithoutReadingTheLevelBytes)
{
  Description.CmosStatusBit7 = TRUE;
  Start ();
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0u);
  EXPECT_EQ (LevelBytesRead (), 0u);
  EXPECT_EQ (Board->Cpu (0).Mm[0], 0x0000000080004424ULL) << "level 0 is cached as valid";
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0u);
  // Still one status read after two calls: the valid bit lets a cached level 0 count as a hit
  // instead of looking like an empty cache.
  EXPECT_EQ (Pch.Cmos->StandardReads (0x0E), 1u);
}

TEST_F (DebugLevelTest, ModuleGlobalOverrideWins)
{
  Start ();
  DebugLevelOverrideSet (0x00400000);
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0x00400000u);
  // The override is answered before the CMOS is consulted.
  EXPECT_EQ (Pch.Cmos->StandardReadTotal (), 0u);
  EXPECT_EQ (Board->Cpu (0).Mm[0], 0u) << "the override is not cached";
}

TEST_F (DebugLevelTest, ExecuteInPlaceLosesTheOverrideAndStillWorks)
{
  Description.ModuleGlobalsWritable = FALSE;
  StartWithConsole ();
  DebugLevelOverrideSet (0x00400000);
  // With read-only module globals the override does not stick, so the lookup falls through to the
  // CMOS level.
  EXPECT_EQ (GetDebugPrintErrorLevel (), Description.DebugLevel);
  DEBUG ((DEBUG_ERROR, "from flash %d\n", 7));
  EXPECT_EQ (Pch.Com1->Transmitted (), "from flash 7\n");
}

TEST_F (DebugLevelTest, MessagesGoToConsoleByLevelAndToTheBoardPpiByKind)
{
  struct CASE {
    const char  *What;
    UINT32      CmosLevel;
    BOOLEAN     Invalid;
    UINTN       MessageLevel;
    BOOLEAN     Console;
    BOOLEAN     Ppi;
  };
  // The console needs a common bit between the CMOS level and the message: 80000042h & 40h is
  // nonzero, so information prints, while verbose (400000h) gives 0. The PPI ignores the CMOS
  // level: it gets errors, warnings and information even when the console is mute, and no verbose
  // text even when the console shows it.
  const CASE Cases[] = {
    { "error at the default level",   0x80000042, FALSE, DEBUG_ERROR,   TRUE,  TRUE  },
    { "info at the default level",    0x80000042, FALSE, DEBUG_INFO,    TRUE,  TRUE  },
    { "verbose at the default level", 0x80000042, FALSE, DEBUG_VERBOSE, FALSE, FALSE },
    { "verbose enabled",              0x00400000, FALSE, DEBUG_VERBOSE, TRUE,  FALSE },
    { "info, errors only",            0x80000000, FALSE, DEBUG_INFO,    FALSE, TRUE  },
    { "warning, errors only",         0x80000000, FALSE, DEBUG_WARN,    FALSE, TRUE  },
    { "error, CMOS invalid",          0x80000042, TRUE,  DEBUG_ERROR,   FALSE, TRUE  },
    { "info, CMOS invalid",           0x80000042, TRUE,  DEBUG_INFO,    FALSE, TRUE  },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    Description.DebugLevel     = Case.CmosLevel;
    Description.CmosStatusBit7 = Case.Invalid;
    Fake.BoardDebugInstalled   = TRUE;
    // Fake outlives the board rebuilt for each case, so its messages must be emptied by hand.
    Fake.Messages.clear ();
    StartWithConsole ();
    DebugPrint (Case.MessageLevel, "status %r at %a\n", EFI_NOT_FOUND, "here");
    const std::string Text = "status Not Found at here\n";
    EXPECT_EQ (Pch.Com1->Transmitted (), Case.Console ? Text : "");
    EXPECT_EQ (Pch.Com2->Transmitted (), Case.Console ? Text : "");
    EXPECT_EQ (Fake.Messages, Case.Ppi ? std::vector<std::string>{ Text } : std::vector<std::string>{});
  }
}

TEST_F (DebugLevelTest, NoServicesPointerSkipsThePpiButStillPrints)
{
  Fake.BoardDebugInstalled = TRUE;
  // The PPI counts as installed here, but without the services pointer there is no way to reach
  // it.
  StartWithConsole (FALSE);
  DEBUG ((DEBUG_ERROR, "early\n"));
  EXPECT_EQ (Pch.Com1->Transmitted (), "early\n");
  EXPECT_TRUE (Fake.Messages.empty ());
  EXPECT_EQ (Breakpoints (), 0u) << "no assertion about the missing pointer";
}

TEST_F (DebugLevelTest, LongMessagesAreCutToTheBuffer)
{
  Fake.BoardDebugInstalled = TRUE;
  StartWithConsole ();
  const std::string Long (300, 'm');
  DebugPrint (DEBUG_ERROR, "%a", Long.c_str ());
  // Of 300 characters 255 arrive, which with the NUL makes 256; the console and the PPI get the
  // same cut text.
  EXPECT_EQ (Pch.Com1->Transmitted (), std::string (255, 'm'));
  ASSERT_EQ (Fake.Messages.size (), 1u);
  EXPECT_EQ (Fake.Messages[0].size (), 255u);
}

TEST_F (DebugLevelTest, NullFormatIsAssertedAndNothingIsPrinted)
{
  StartWithConsole ();
  DebugPrint (DEBUG_ERROR, NULL);
  // NULL shows up as ((void *) 0) because the macro is expanded before the expression becomes
  // text.
  EXPECT_EQ (Pch.Com1->Transmitted (),
             "ASSERT [PlatformInfo] MdePkg/Library/BaseDebugLibSerialPort/DebugLib(101): Format != ((void *) 0)\n");
  EXPECT_EQ (Breakpoints (), 1u);
}

TEST_F (DebugLevelTest, AssertionAlwaysPrintsPostsD2AndBreaks)
{
  Description.CmosStatusBit7 = TRUE;   // level 0: no debug output at all
  StartWithConsole ();
  BOOLEAN Returned = FALSE;
  DebugAssert ("file", 12, "expression");
  Returned = TRUE;
  // The simulated breakpoint is only counted, so control comes back to the caller.
  EXPECT_TRUE (Returned);
  EXPECT_EQ (Pch.Com1->Transmitted (), "ASSERT [PlatformInfo] file(12): expression\n");
  EXPECT_EQ (Pch.Com2->Transmitted (), "ASSERT [PlatformInfo] file(12): expression\n");
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xCB0), std::vector<UINT32>{ 0xD2 });
  EXPECT_EQ (Pch.PostCodes->Log ().back ().Width, 1) << "an 8-bit post code";
  EXPECT_EQ (Breakpoints (), 1u);

  // The post code comes after the text, the breakpoint last.
  const auto &Trace = Board->Trace ();
  ASSERT_FALSE (Trace.empty ());
  EXPECT_EQ (Trace.back ().Name, "INT3");
  EXPECT_EQ (Trace[Trace.size () - 2].Address, 0xCB0u);
  EXPECT_TRUE (Trace[Trace.size () - 2].Write);
}

TEST_F (DebugLevelTest, AssertionActionNonePrintsAndPostsD2ButDoesNotBreak)
{
  // The platform setting of a PI Foundation whose INT3 handler never returns.
  PLATFORM_SETTINGS Settings = PLATFORM_SETTINGS_BUILT_IN;
  Settings.PcdAssertAction   = ASSERT_ACTION_NONE;
  HOST_PLATFORM_SETTINGS_PATCH Patch (Settings);
  StartWithConsole ();
  DebugAssert ("file", 12, "expression");
  EXPECT_EQ (Pch.Com1->Transmitted (), "ASSERT [PlatformInfo] file(12): expression\n");
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xCB0), std::vector<UINT32>{ 0xD2 });
  EXPECT_EQ (Breakpoints (), 0u);
  for (const auto &Entry : Board->Trace ()) {
    EXPECT_NE (Entry.Name, "INT3");
  }
}

} // namespace
} // namespace diagnostics_test
