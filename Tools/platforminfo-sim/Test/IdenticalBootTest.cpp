/** @file
  Every built-in board and every example description boots the same with
  the simulator's shortcuts (the decode cache and the reads the board
  answers for a model whose register holds) on and off: the same console,
  record, HOBs, codes and virtual time (the text and JSON reports). On a
  board of each path the register trace shows the same accesses in the same
  order with the same values and times, and the untraced fast path reports
  the same.
**/
#include "Report.h"

#include <Board/BoardToml.h>
#include <Board/BuiltinBoards.h>
#include <Core/DecodeCache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct BOOT_TEXT {
  std::string                   Text;    // text report, no trace
  std::string                   Json;    // JSON report, no trace
  std::vector<sim::TRACE_ENTRY> Trace;   // every kept access, when traced
  UINT64                        Dropped = 0;
  UINT64                        HeldReads = 0;
};

/** Which of the simulator's shortcuts a boot takes. **/
struct SHORTCUTS {
  BOOLEAN    DecodeCache;
  BOOLEAN    ReadHolds;
};

constexpr SHORTCUTS NO_SHORTCUTS  = { FALSE, FALSE };
constexpr SHORTCUTS ALL_SHORTCUTS = { TRUE, TRUE };

BOOT_TEXT
Boot (
  const sim::BOARD_DESCRIPTION  &Board,
  SHORTCUTS                     Shortcuts,
  BOOLEAN                       Traced
  )
{
  sim::DECODE_STATE::SetCaching (Shortcuts.DecodeCache);
  sim::BOOT_OPTIONS Options;
  Options.KeepTrace = Traced;
  Options.ReadHolds = Shortcuts.ReadHolds;
  sim::BOOT_RESULT Result = sim::RunBoot (Board, Options);
  sim::DECODE_STATE::SetCaching (TRUE);

  BOOT_TEXT Out;
  Out.Text      = report::HumanReport (Board, Result, {});
  Out.Json      = report::JsonReport (Board, Result, {});
  Out.Trace     = std::move (Result.Trace);
  Out.Dropped   = Result.TraceDropped;
  Out.HeldReads = Result.HeldReads;
  return Out;
}

/** Index of the first access that differs, or the shorter length. **/
size_t
FirstDifference (
  const std::vector<sim::TRACE_ENTRY>  &Left,
  const std::vector<sim::TRACE_ENTRY>  &Right
  )
{
  size_t Index = 0;
  while (Index < Left.size () && Index < Right.size ()) {
    const sim::TRACE_ENTRY &A = Left[Index];
    const sim::TRACE_ENTRY &B = Right[Index];
    if (A.TimeNs != B.TimeNs || A.Space != B.Space || A.Write != B.Write || A.Address != B.Address ||
        A.Width != B.Width || A.Value != B.Value || A.Name != B.Name) {
      break;
    }
    Index++;
  }
  return Index;
}

sim::BOARD_DESCRIPTION
Describe (
  const std::string  &Name
  )
{
  sim::BOARD_DESCRIPTION Board;
  if (const sim::BUILTIN_BOARD *Builtin = sim::FindBuiltinBoard (Name)) {
    return Builtin->Make ();
  }
  // Board files are named from the source tree ("boards/espi.toml"), so the
  // test names do not depend on where the tree is checked out.
  std::string Error;
  EXPECT_TRUE (sim::LoadBoardDescription (PLATFORMINFO_SOURCE_DIR "/" + Name, &Board, &Error)) << Error;
  return Board;
}

std::vector<std::string>
BoardNames (
  VOID
  )
{
  std::vector<std::string> Names;
  for (const auto &Board : sim::BuiltinBoards ()) {
    Names.push_back (Board.Name);
  }
  std::vector<std::string> Files;
  for (const auto &Entry : std::filesystem::directory_iterator (PLATFORMINFO_SOURCE_DIR "/boards")) {
    // FRU descriptions (*-fru.toml) live beside the boards that use them.
    const std::string File = Entry.path ().filename ().string ();
    if (Entry.path ().extension () == ".toml" && File.find ("-fru.toml") == std::string::npos) {
      Files.push_back ("boards/" + File);
    }
  }
  std::sort (Files.begin (), Files.end ());
  Names.insert (Names.end (), Files.begin (), Files.end ());
  return Names;
}

class IdenticalBootTest : public testing::TestWithParam<std::string> {};

TEST_P (IdenticalBootTest, ShortcutsChangeNothing)
{
  const sim::BOARD_DESCRIPTION Board = Describe (GetParam ());

  //
  // The reference works out every decode on every access and calls the
  // model on every read; each shortcut alone and both together give the
  // same reports.
  //
  const BOOT_TEXT Reference = Boot (Board, NO_SHORTCUTS, FALSE);
  for (SHORTCUTS Shortcuts : { SHORTCUTS{ TRUE, FALSE }, SHORTCUTS{ FALSE, TRUE }, ALL_SHORTCUTS }) {
    SCOPED_TRACE (testing::Message () << "decode cache " << int (Shortcuts.DecodeCache) << ", read holds "
                                      << int (Shortcuts.ReadHolds));
    const BOOT_TEXT Fast = Boot (Board, Shortcuts, FALSE);
    EXPECT_EQ (Fast.Text, Reference.Text);
    EXPECT_EQ (Fast.Json, Reference.Json);
  }
  EXPECT_EQ (Reference.HeldReads, 0u);
}

//
// Access by access, on a board of each path (FRU read, FRU absent, Platform
// Data region, eSPI, execute in place, pads owned elsewhere): the same
// accesses in the same order with the same values, names and times with the
// shortcuts on and off (the board answers held reads while tracing too, and
// traces each one); and the traced path reports the same boot as the fast
// path the board takes without a trace. Every one of these boots polls the
// UART line status while bytes are on the wire, so the board answers reads.
// One test per board, so that the traced boots run side by side.
//
class IdenticalBootTraceTest : public testing::TestWithParam<std::string> {};

TEST_P (IdenticalBootTraceTest, EveryAccessIsTheSameWithTheShortcutsOnAndOffAndWithoutTheTrace)
{
  const sim::BOARD_DESCRIPTION Board     = Describe (GetParam ());
  const BOOT_TEXT              Reference = Boot (Board, NO_SHORTCUTS, TRUE);
  const BOOT_TEXT              Cached    = Boot (Board, ALL_SHORTCUTS, TRUE);
  const BOOT_TEXT              Fast      = Boot (Board, ALL_SHORTCUTS, FALSE);

  ASSERT_FALSE (Reference.Trace.empty ());
  EXPECT_GT (Cached.HeldReads, 0u);
  EXPECT_EQ (Fast.HeldReads, Cached.HeldReads);
  EXPECT_EQ (Cached.Trace.size (), Reference.Trace.size ());
  EXPECT_EQ (Cached.Dropped, Reference.Dropped);
  EXPECT_EQ (FirstDifference (Cached.Trace, Reference.Trace), Reference.Trace.size ())
    << "first access that differs";
  EXPECT_EQ (Cached.Json, Reference.Json);
  EXPECT_EQ (Fast.Text, Reference.Text);
  EXPECT_EQ (Fast.Json, Reference.Json);
}

std::string
TestName (
  const testing::TestParamInfo<std::string>  &Info
  )
{
  std::string Name = std::filesystem::path (Info.param).stem ().string ();
  if (Info.param.find ('/') != std::string::npos) {
    Name = "file_" + Name;
  }
  std::replace_if (Name.begin (), Name.end (), [](char C) { return !std::isalnum (static_cast<unsigned char>(C)); }, '_');
  return Name;
}

INSTANTIATE_TEST_SUITE_P (EveryBoard, IdenticalBootTest, testing::ValuesIn (BoardNames ()), TestName);
INSTANTIATE_TEST_SUITE_P (EveryPath, IdenticalBootTraceTest,
                          testing::Values ("default", "no-fru", "pdr", "espi", "xip", "gpio-owned"), TestName);

} // namespace
