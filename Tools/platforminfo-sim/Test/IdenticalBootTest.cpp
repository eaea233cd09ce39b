/** @file
  Every built-in board and every example description boots the same with
  the simulator's decode cache on and off, and with the trace on and off:
  the same console, record, HOBs, codes and virtual time (the text and JSON
  reports), and the same accesses in the same order with the same values
  and times (the register trace).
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
  std::string Text;      // text report, no trace
  std::string Json;      // JSON report, no trace
  std::string Trace;     // text report with every kept access
};

BOOT_TEXT
Boot (
  const sim::BOARD_DESCRIPTION  &Board,
  BOOLEAN                       Caching,
  BOOLEAN                       Traced
  )
{
  sim::DECODE_STATE::SetCaching (Caching);
  sim::BOOT_OPTIONS Options;
  Options.KeepTrace = Traced;
  sim::BOOT_RESULT Result = sim::RunBoot (Board, Options);
  sim::DECODE_STATE::SetCaching (TRUE);

  BOOT_TEXT Out;
  Out.Text = report::HumanReport (Board, Result, {});
  Out.Json = report::JsonReport (Board, Result, {});
  if (Traced) {
    Out.Trace = report::HumanReport (Board, Result, { true, 0 });
  }
  return Out;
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
      Files.push_back (Entry.path ().string ());
    }
  }
  std::sort (Files.begin (), Files.end ());
  Names.insert (Names.end (), Files.begin (), Files.end ());
  return Names;
}

class IdenticalBootTest : public testing::TestWithParam<std::string> {};

TEST_P (IdenticalBootTest, DecodeCacheAndTraceChangeNothing)
{
  sim::BOARD_DESCRIPTION Board;
  if (const sim::BUILTIN_BOARD *Builtin = sim::FindBuiltinBoard (GetParam ())) {
    Board = Builtin->Make ();
  } else {
    std::string Error;
    ASSERT_TRUE (sim::LoadBoardDescription (GetParam (), &Board, &Error)) << Error;
  }

  //
  // The reference works out every decode on every access.
  //
  const BOOT_TEXT Reference = Boot (Board, FALSE, TRUE);
  const BOOT_TEXT Cached    = Boot (Board, TRUE, TRUE);
  EXPECT_EQ (Cached.Trace, Reference.Trace);
  EXPECT_EQ (Cached.Json, Reference.Json);

  //
  // Without the trace the board takes its fast path.
  //
  const BOOT_TEXT Fast = Boot (Board, TRUE, FALSE);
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

} // namespace
