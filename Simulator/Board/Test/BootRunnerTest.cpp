/** @file
  The boot runner checks what the PEI Foundation model answers: a
  foundation that cannot start runs nothing and says why, and a provider
  whose PEI Foundation call fails is reported, while the boot goes on.
**/
#include <Board/BoardToml.h>
#include <Board/Boot.h>
#include <Core/Board.h>

#include <gtest/gtest.h>

namespace {

using sim::BOARD_DESCRIPTION;
using sim::BOOT_RESULT;

std::string
Joined (
  const std::vector<std::string>  &Lines
  )
{
  std::string Text;
  for (const auto &Line : Lines) {
    Text += Line + "\n";
  }
  return Text;
}

TEST (BootRunnerTest, FoundationThatCannotStartRunsNothingAndSaysWhy)
{
  // HOB space for less than the PHIT and the end-of-list HOB (0x40 bytes).
  for (UINT32 Budget : { 0u, 0x08u, 0x38u }) {
    SCOPED_TRACE (Budget);
    BOARD_DESCRIPTION Board;
    Board.HobBudget    = Budget;
    BOOT_RESULT Result = sim::RunBoot (Board);
    EXPECT_FALSE (Result.ModuleRan);
    ASSERT_EQ (Result.BootErrors.size (), 1u) << Joined (Result.BootErrors);
    EXPECT_EQ (Result.BootErrors[0].rfind ("start the PEI Foundation with " + std::to_string (Budget) +
                                           " bytes of HOB space", 0), 0u) << Result.BootErrors[0];
    EXPECT_NE (Result.BootErrors[0].find ("returned 0x80000002"), std::string::npos) << Result.BootErrors[0];
    EXPECT_FALSE (Result.Record.has_value ());
    EXPECT_TRUE (Result.Com1.empty ());
    EXPECT_EQ (Result.Assertions, 0u);
  }
}

TEST (BootRunnerTest, SmallestHobSpaceBootsAndAFailedProviderCallIsReported)
{
  // Room for the foundation's own HOBs and nothing else: the module runs
  // (and reports what it cannot build); the host-state table another module
  // would have built cannot be created either, and the runner says so.
  BOARD_DESCRIPTION Board;
  Board.HobBudget           = 0x40;
  Board.SysHostTablePresent = TRUE;
  BOOT_RESULT Result        = sim::RunBoot (Board);
  EXPECT_TRUE (Result.ModuleRan);
  EXPECT_FALSE (Result.Record.has_value ());
  ASSERT_EQ (Result.BootErrors.size (), 1u) << Joined (Result.BootErrors);
  EXPECT_EQ (Result.BootErrors[0], "create the host-state pointer table HOB: the PEI Foundation returned 0x80000009");

  // The default board sets up without a single failed call.
  EXPECT_TRUE (sim::RunBoot (BOARD_DESCRIPTION{}).BootErrors.empty ());
}

TEST (BootRunnerTest, BoardEventsAreKeptPastTheTraceLimit)
{
  // Accesses past the limit are counted and left out; events still go in.
  sim::BOARD Board;
  Board.SetTraceLimit (2);
  Board.TraceEvent ("first");
  Board.IoRead (0x80, 1);
  Board.IoRead (0x80, 1);
  Board.TraceEvent ("after the limit");
  Board.IoRead (0x80, 1);
  ASSERT_EQ (Board.Trace ().size (), 3u);
  EXPECT_EQ (Board.Trace ()[0].Name, "first");
  EXPECT_EQ (Board.Trace ()[2].Name, "after the limit");
  EXPECT_EQ (Board.TraceDropped (), 2u);

  // They have a bound of their own.
  for (size_t Index = 0; Index < sim::BOARD::EVENTS_PAST_TRACE_LIMIT + 5; Index++) {
    Board.TraceEvent ("many");
  }
  EXPECT_EQ (Board.Trace ().size (), 2u + sim::BOARD::EVENTS_PAST_TRACE_LIMIT);
  EXPECT_EQ (Board.TraceDropped (), 2u + 1u + 5u);
}

} // namespace
