/** @file
  The PCH I/O decode and sideband bridge in board descriptions and whole
  boots: their TOML keys and mistakes, and boots of the decode boards in
  which the bridge's state decides whether the CPLD and the board windows
  answer a later module.
**/
#include <Library/CpldDecode/CpldDecode.h>
#include <Board/BoardToml.h>
#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>
#include <Devices/SidebandPart.h>
#include <Library/IoLib.h>
#include <Library/PeiDxeSmmPchSbiAccessLib/PchSbiAccessLib.h>
#include <Library/SysHostPointerLib/SysHostPointerLib.h>
#include <TestBench/TestBench.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sim::BOARD_DESCRIPTION;

TEST (PchDecodeBoardTest, KeysSetTheDecodeStateCpldAndSideband)
{
  const char *Text = R"(
    [lpc_decode]
    generic_ranges = [0x000C0A01, 0x00FC0601]
    espi_cs1_range = 0x000C00E1
    espi_cs1_locked = true
    ranges_locked = true

    [cpld]
    id = 0xA7

    [sideband]
    fault = "refuses"
    busy_ns = 40000
  )";
  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (sim::ParseBoardDescription (Text, "", &Board, &Error)) << Error;
  EXPECT_EQ (Board.LpcGenericRanges, (std::array<UINT32, 4>{ 0x000C0A01, 0x00FC0601, 0, 0 }));
  EXPECT_EQ (Board.EspiCs1Range, 0x000C00E1u);
  EXPECT_TRUE (Board.EspiCs1Locked);
  EXPECT_TRUE (Board.LpcRangesLocked);
  EXPECT_EQ (Board.CpldId, 0xA7);
  EXPECT_EQ (Board.SidebandFault, sim::SIDEBAND_FAULT::Refuses);
  EXPECT_EQ (Board.SidebandBusyNs, 40000u);

  for (const char *Fault : { "none", "hidden", "busy-stuck", "never-completes", "refuses", "powered-down" }) {
    ASSERT_TRUE (sim::ParseBoardDescription (std::string ("[sideband]\nfault = \"") + Fault + "\"\n", "", &Board, &Error))
      << Fault << ": " << Error;
  }
}

TEST (PchDecodeBoardTest, MistakesAreNamed)
{
  struct CASE {
    const char                 *Text;
    std::vector<std::string>   Expected;
  };
  const CASE Cases[] = {
    { "[lpc_decode]\ngeneric_ranges = [1, 2, 3, 4, 5]\n", { "line 2", "lpc_decode.generic_ranges", "at most 4" } },
    { "[lpc_decode]\ngeneric_ranges = 0x000C0A01\n",      { "lpc_decode.generic_ranges", "array" } },
    { "[lpc_decode]\ngeneric_ranges = [0x01000001]\n",    { "lpc_decode.generic_ranges[0]", "0x1000001", "0xFCFFFD" } },
    { "[lpc_decode]\ngeneric_ranges = [1, \"2\"]\n",      { "lpc_decode.generic_ranges[1] must be an integer" } },
    { "[lpc_decode]\nespi_cs1_range = 0x2\n",             { "lpc_decode.espi_cs1_range", "0x2" } },
    { "[lpc_decode]\nranges_lock = true\n",               { "line 2", "unknown key 'ranges_lock' in [lpc_decode]", "ranges_locked" } },
    { "[cpld]\nid = 0x100\n",                             { "cpld.id", "0xFF" } },
    { "[sideband]\nfault = \"stuck\"\n",                  { "line 2", "sideband.fault = 'stuck'", "busy-stuck" } },
    { "[sideband]\nbusy_ns = 100000001\n",                { "sideband.busy_ns", "out of range" } },
    { "[sideband]\nbusy_reads = 3\n",                     { "unknown key 'busy_reads' in [sideband]", "busy_ns" } },
  };
  for (const CASE &Case : Cases) {
    BOARD_DESCRIPTION Board;
    std::string       Error;
    EXPECT_FALSE (sim::ParseBoardDescription (Case.Text, "", &Board, &Error)) << Case.Text;
    for (const std::string &Piece : Case.Expected) {
      EXPECT_NE (Error.find (Piece), std::string::npos) << Case.Text << "\nexpected '" << Piece << "' in: " << Error;
    }
  }
}

/** The "pch" member of a boot's report parts. **/
nlohmann::ordered_json
PchReport (
  const sim::BOOT_RESULT  &Result
  )
{
  for (const sim::REPORT_PART &Part : Result.Parts) {
    if (Part.JsonKey == "pch" && Part.Json != nullptr) {
      return *Part.Json;
    }
  }
  ADD_FAILURE () << "no \"pch\" report part";
  return {};
}

struct BOOT_CASE {
  const char               *Board;
  BOOLEAN                  CpldAnswers;
  std::array<BOOLEAN, 3>   WindowsAnswer;   // CA0h, CB0h, 680h
  UINT64                   DecodeAssertions;
};

const BOOT_CASE BOOTS[] = {
  // Board               CPLD   CA0h   CB0h   680h     decode assertions
  { "default",           TRUE,  { TRUE,  TRUE,  TRUE  }, 0 },
  { "espi",              TRUE,  { TRUE,  TRUE,  TRUE  }, 0 },
  { "espi-cs1-locked",   FALSE, { TRUE,  TRUE,  TRUE  }, 0 },
  { "lpc-range-used",    FALSE, { TRUE,  TRUE,  TRUE  }, 0 },
  { "lpc-ranges-full",   FALSE, { FALSE, FALSE, FALSE }, 0 },
  { "lpc-locked",        FALSE, { FALSE, FALSE, FALSE }, 4 },
};

/** The case's name in test listings, so that they stay the same from build to build. **/
void
PrintTo (
  const BOOT_CASE  &Case,
  std::ostream  *Out
  )
{
  *Out << Case.Board;
}

class DecodeBootTest : public ::testing::TestWithParam<BOOT_CASE> {};

TEST_P (DecodeBootTest, TheDecodeDecidesWhoAnswers)
{
  const BOOT_CASE &Case = GetParam ();
  const sim::BUILTIN_BOARD *Builtin = sim::FindBuiltinBoard (Case.Board);
  ASSERT_NE (Builtin, nullptr);
  BOARD_DESCRIPTION Board = Builtin->Make ();
  Board.CpldId            = 0xA7;

  // A later module reads the CPLD id and tries each window.
  INT32                 CpldRead = -1;
  std::vector<UINT8>    WindowReads;
  sim::BOOT_OPTIONS     Options;
  Options.AfterEntry = [&](VOID *) {
    CpldRead = IoRead8 (0xE0);
    for (UINT16 Port : { 0xCA7, 0xCB3, 0x681 }) {
      IoWrite8 (Port, 0x3C);
      WindowReads.push_back (IoRead8 (Port));
    }
  };
  const sim::BOOT_RESULT Result = sim::RunBoot (Board, Options);

  EXPECT_EQ (CpldRead, Case.CpldAnswers ? 0xA7 : 0xFF);
  ASSERT_EQ (WindowReads.size (), 3u);
  for (size_t Index = 0; Index < 3; Index++) {
    EXPECT_EQ (WindowReads[Index], Case.WindowsAnswer[Index] ? 0x3C : 0xFF) << Index;
  }

  const nlohmann::ordered_json Pch = PchReport (Result);
  EXPECT_EQ (Pch["mode"], Board.EspiMode ? "espi" : "lpc");
  EXPECT_EQ (Pch["windows"]["0xE0"], static_cast<bool>(Case.CpldAnswers));
  EXPECT_EQ (Pch["windows"]["0xCA0"], static_cast<bool>(Case.WindowsAnswer[0]));
  EXPECT_EQ (Pch["windows"]["0xCB0"], static_cast<bool>(Case.WindowsAnswer[1]));
  EXPECT_EQ (Pch["windows"]["0x680"], static_cast<bool>(Case.WindowsAnswer[2]));
  EXPECT_EQ (Pch["lpc_generic_ranges"], Pch["lpc_range_mirrors"]) << "every range beside its mirror";

  // A locked mirror asserts once per request (three windows and the CPLD).
  const std::string DecodeAssert = "ASSERT [PlatformInfo] Library/PeiDxeSmmPchCycleDecodingLib/PeiDxeSmmPchCycleDecodingLib(";
  UINT64            Count        = 0;
  for (size_t At = Result.Com1.find (DecodeAssert); At != std::string::npos; At = Result.Com1.find (DecodeAssert, At + 1)) {
    Count++;
  }
  EXPECT_EQ (Count, Case.DecodeAssertions);

  // The decode never changes who the board is.
  ASSERT_TRUE (Result.Record.has_value ());
  EXPECT_EQ ((*Result.Record)[0x68], Builtin->ExpectedBoardId);
}

INSTANTIATE_TEST_SUITE_P (Boards, DecodeBootTest, ::testing::ValuesIn (BOOTS),
                          [](const ::testing::TestParamInfo<BOOT_CASE> &Info) {
                            std::string Name = Info.param.Board;
                            for (char &C : Name) {
                              C = (C == '-') ? '_' : C;
                            }
                            return Name;
                          });

TEST (PchDecodeBoardTest, EspiBootReportsTheCs1RangeItsMirrorAndA0)
{
  const sim::BOOT_RESULT Result = sim::RunBoot (sim::FindBuiltinBoard ("espi")->Make ());
  const nlohmann::ordered_json Pch = PchReport (Result);
  EXPECT_EQ (Pch["espi_cs1_range"], 0x000C00E1u);
  EXPECT_EQ (Pch["espi_cs1_mirror"], 0x000C00E1u);
  EXPECT_EQ (Pch["lpc_a0"].get<UINT32> () & 0x4000, 0x4000u);
  EXPECT_EQ (Pch["lpc_generic_ranges"], (nlohmann::ordered_json{ 0x000C0CA1, 0x00000CB1, 0x00000681, 0 }));
}

TEST (PchDecodeBoardTest, SidebandPartAppliesItsFaultAndReportsEachMessage)
{
  BOARD_DESCRIPTION Description;
  Description.SidebandFault = sim::SIDEBAND_FAULT::PoweredDown;
  sim::TEST_BENCH   Bench;
  sim::BOOT_RESULT  Result;
  sim::BOOT_CONTEXT Boot{ Bench.Board (), nullptr, Result };
  Bench.WithPch (Description);
  std::unique_ptr<sim::BOARD_PART> Part = sim::gSidebandPart.Create (Description);
  Part->Attach (Boot);

  Bench.Bind ();
  UINT8 Response = 0;
  EXPECT_EQ (SbiMessageExecute (0xC5, 0x1234, 0x13, 0xCAFE0001, &Response), EFI_NO_RESPONSE);
  Part->Collect (Boot);

  ASSERT_EQ (Result.Parts.size (), 1u);
  EXPECT_EQ (Result.Parts[0].JsonKey, "sideband_messages");
  EXPECT_EQ (*Result.Parts[0].Json, nlohmann::ordered_json::parse (
                                      R"([{"port": 197, "offset": 4660, "opcode": 19, "data": 3405643777, "status": 2}])"));
  ASSERT_EQ (Result.Parts[0].Lines.size (), 1u);
  EXPECT_EQ (Result.Parts[0].Lines[0], "port C5h offset 1234h opcode 13h data CAFE0001h status 2");
}

struct SIDEBAND_BOOT_CASE {
  const char  *Fault;
  BOOLEAN     Sent;       // the bridge carried messages
  INT32       Status;     // the status every message ended with
};

/** Boots on a faulty sideband bridge finish, in little virtual time, and say what the bridge answered. **/
TEST (PchDecodeBoardTest, BootsOnAFaultySidebandBridgeFinish)
{
  const SIDEBAND_BOOT_CASE Cases[] = {
    { "none",            TRUE,  0  },
    { "refuses",         TRUE,  1  },
    { "powered-down",    TRUE,  2  },
    { "never-completes", TRUE,  4  },
    { "busy-stuck",      FALSE, -1 },
    { "hidden",          FALSE, -1 },
  };
  for (const SIDEBAND_BOOT_CASE &Case : Cases) {
    BOARD_DESCRIPTION Board;
    std::string       Error;
    ASSERT_TRUE (sim::ParseBoardDescription (std::string ("base = \"default\"\n[sideband]\nfault = \"") + Case.Fault +
                                               "\"\n", "", &Board, &Error))
      << Error;
    const sim::BOOT_RESULT Result = sim::RunBoot (Board);
    EXPECT_TRUE (Result.Record.has_value ()) << Case.Fault;
    EXPECT_LT (Result.ElapsedUs, 1000000u) << Case.Fault << ": a stuck bridge costs milliseconds, not minutes";

    nlohmann::ordered_json Messages;
    for (const sim::REPORT_PART &Part : Result.Parts) {
      if (Part.JsonKey == "sideband_messages") {
        Messages = *Part.Json;
      }
    }
    ASSERT_TRUE (Messages.is_array ()) << Case.Fault;
    EXPECT_EQ (!Messages.empty (), static_cast<bool>(Case.Sent)) << Case.Fault;
    for (const auto &Message : Messages) {
      EXPECT_EQ (Message["status"], Case.Status) << Case.Fault;
      EXPECT_EQ (Message["opcode"], 0x13) << "the GPIO lock message";
    }
  }
}

} // namespace

namespace {

/** The member JsonKey of a boot's report parts, or null. **/
nlohmann::ordered_json
ReportPart (
  const sim::BOOT_RESULT  &Result,
  const std::string       &JsonKey
  )
{
  for (const sim::REPORT_PART &Part : Result.Parts) {
    if (Part.JsonKey == JsonKey && Part.Json != nullptr) {
      return *Part.Json;
    }
  }
  return nullptr;
}

/** Writes captured at Port, in order. **/
std::vector<UINT32>
PostCodesAt (
  const sim::BOOT_RESULT  &Result,
  UINT16                  Port
  )
{
  std::vector<UINT32> Values;
  for (const sim::POST_CODE &Code : Result.PostCodes) {
    if (Code.Port == Port) {
      Values.push_back (Code.Value);
    }
  }
  return Values;
}

struct POST_CODE_BOOT_CASE {
  const char  *Board;
  BOOLEAN     CheckpointArrives;   // E8h: the CPLD window
  BOOLEAN     PostCodeArrives;     // CB0h: the CB0h-CB3h window
};

/**
  The post-code ports are LPC ports: a later module's checkpoint and post
  code arrive only where the module's decode left their window open, so a
  wrong decode shows in the boot's post codes.
**/
TEST (PchDecodeBoardTest, PostCodesArriveOnlyThroughTheWindowThatCarriesThem)
{
  const POST_CODE_BOOT_CASE Cases[] = {
    // Board               E8h    CB0h
    { "default",           TRUE,  TRUE  },
    { "espi",              TRUE,  TRUE  },
    { "espi-cs1-locked",   FALSE, TRUE  },
    { "lpc-range-used",    FALSE, TRUE  },
    { "lpc-ranges-full",   FALSE, FALSE },
    { "lpc-locked",        FALSE, FALSE },
  };
  for (const POST_CODE_BOOT_CASE &Case : Cases) {
    SCOPED_TRACE (Case.Board);
    sim::BOOT_OPTIONS Options;
    Options.AfterEntry = [](VOID *) {
      IoWrite32 (0xE8, 0x6478652E);   // a checkpoint code
      IoWrite8 (0xCB0, 0x58);
    };
    const sim::BOOT_RESULT Result = sim::RunBoot (sim::FindBuiltinBoard (Case.Board)->Make (), Options);
    const std::vector<UINT32> Checkpoints = PostCodesAt (Result, 0xE8);
    const std::vector<UINT32> PostCodes   = PostCodesAt (Result, 0xCB0);
    EXPECT_EQ (std::count (Checkpoints.begin (), Checkpoints.end (), 0x6478652Eu), Case.CheckpointArrives ? 1 : 0);
    EXPECT_EQ (std::count (PostCodes.begin (), PostCodes.end (), 0x58u), Case.PostCodeArrives ? 1 : 0);
  }

  // Every request of the lpc-locked board asserts, and no D2h reaches CB0h.
  const sim::BOOT_RESULT Locked = sim::RunBoot (sim::FindBuiltinBoard ("lpc-locked")->Make ());
  EXPECT_GE (Locked.Assertions, 4u);
  EXPECT_TRUE (PostCodesAt (Locked, 0xCB0).empty ());
}

/**
  A lock holds against any writer, and the decode report lists what it
  refused: nothing for a module that honours the lock, each write for one
  that does not (here a later module that writes the CS1# set anyway).
**/
TEST (PchDecodeBoardTest, AWriteALockRefusesShowsInTheDecodeReport)
{
  for (const char *Name : { "espi-cs1-locked", "lpc-locked", "default" }) {
    SCOPED_TRACE (Name);
    const sim::BOOT_RESULT Honoured = sim::RunBoot (sim::FindBuiltinBoard (Name)->Make ());
    EXPECT_EQ (PchReport (Honoured)["refused_writes"], nlohmann::ordered_json::array ());
  }

  sim::BOOT_OPTIONS Options;
  INT32             CpldRead = -1;
  Options.AfterEntry = [&](VOID *) {
    MmioWrite32 (0x800F80A4, 0x000C00E1);   // D31:F0 A4h
    MmioWrite32 (0xFD4D27BC, 0x000C00E1);   // its mirror
    MmioWrite32 (0x800F8084, 0x000C00E1);   // LPC generic range 0
    MmioWrite32 (0xFD4D0E30, 0x000C00E1);   // its mirror
    CpldRead = IoRead8 (0xE0);
  };
  sim::BOARD_DESCRIPTION Board = sim::FindBuiltinBoard ("espi-cs1-locked")->Make ();
  Board.LpcRangesLocked        = TRUE;
  const sim::BOOT_RESULT Ignored = sim::RunBoot (Board, Options);
  EXPECT_EQ (PchReport (Ignored)["refused_writes"],
             (nlohmann::ordered_json{ "LPC A4h <- 000C00E1h", "LPC 84h <- 000C00E1h", "PCR[4Dh] 27BCh <- 000C00E1h",
                                      "PCR[4Dh] E30h <- 000C00E1h" }));
  EXPECT_EQ (CpldRead, 0xFF) << "the CPLD stays unreachable";
  EXPECT_EQ (PchReport (Ignored)["espi_cs1_range"], 0u);
}

/**
  With the host-state table present, the bridge's base comes from the
  register-access service: the boot report lists each call with its
  record, so a module that forms the address itself is seen. The service
  answers from the whole record.
**/
TEST (PchDecodeBoardTest, TheRegisterAccessServiceIsCalledWithTheRecordAndAnswersFromIt)
{
  struct SERVICE_BOOT { const char *Board; size_t Calls; };
  for (const SERVICE_BOOT &Case : { SERVICE_BOOT{ "default", 1 }, SERVICE_BOOT{ "espi", 2 } }) {
    SCOPED_TRACE (Case.Board);
    sim::BOARD_DESCRIPTION Board = sim::FindBuiltinBoard (Case.Board)->Make ();
    Board.SysHostTablePresent    = TRUE;
    const sim::BOOT_RESULT Result = sim::RunBoot (Board);
    const nlohmann::ordered_json Calls = ReportPart (Result, "reg_access_calls");
    ASSERT_TRUE (Calls.is_array ());
    ASSERT_EQ (Calls.size (), Case.Calls);
    for (const auto &Call : Calls) {
      EXPECT_EQ (Call["record"], (nlohmann::ordered_json{ 0x000F8000, 0, 0x00000200, 0 }));
      EXPECT_EQ (Call["address"], 0x800F8000u);
    }
    EXPECT_EQ (PchReport (Result)["windows"]["0xE0"], true);
  }

  // The service, called as another module would, on records of its own.
  struct RECORD_CASE { UINT32 Record[4]; UINT32 Address; };
  const RECORD_CASE Records[] = {
    // Location     Segment/count  Type/width   Attributes   Address
    { { 0x000F8000, 0,             0x00000200,  0 },         0x800F8000 },   // D31:F0, 32-bit
    { { 0x000F90D8, 0,             0x00000100,  0 },         0x800F90D8 },   // D31:F1 D8h, 16-bit
    { { 0x000F80DD, 0,             0x00000000,  0 },         0x800F80DD },   // an 8-bit register at any offset
    { { 0x000F80DE, 0,             0x00000200,  0 },         0 },            // 32-bit, not aligned
    { { 0x000F8000, 0x00000001,    0x00000200,  0 },         0 },            // segment 1: none on this machine
    { { 0x000F8000, 0,             0x00000201,  0 },         0 },            // not a configuration access
    { { 0x000F8000, 0,             0x00000400,  0 },         0 },            // no such width
    { { 0x100F8000, 0,             0x00000200,  0 },         0 },            // bits above the register location
  };
  std::vector<UINTN> Answers;
  sim::BOOT_OPTIONS  Options;
  Options.AfterEntry = [&](VOID *) {
    // Called as the module calls it: with the record structure.
    auto *Block     = reinterpret_cast<UINT8 *>(static_cast<UINTN>(GetSysHostPointer (2)));
    REGISTER_FLAT_ADDRESS_GET *Functions = *reinterpret_cast<REGISTER_FLAT_ADDRESS_GET **>(Block + 0xF0);
    for (const RECORD_CASE &Case : Records) {
      REGISTER_ADDRESS_RECORD Record = { Case.Record[0], Case.Record[1], Case.Record[2], Case.Record[3] };
      Answers.push_back (Functions[3](&Record));
    }
  };
  sim::BOARD_DESCRIPTION Board = sim::FindBuiltinBoard ("default")->Make ();
  Board.SysHostTablePresent    = TRUE;
  (VOID)sim::RunBoot (Board, Options);
  ASSERT_EQ (Answers.size (), std::size (Records));
  for (size_t Index = 0; Index < Answers.size (); Index++) {
    EXPECT_EQ (Answers[Index], Records[Index].Address) << "record " << Index;
  }
}

/** A busy sideband bridge costs its busy time in virtual time, for each of the boot's two lock messages and waits. **/
TEST (PchDecodeBoardTest, SidebandBusyTimeAddsToTheBootsVirtualTime)
{
  auto Elapsed = [](const char *Busy) {
    sim::BOARD_DESCRIPTION Board;
    std::string            Error;
    EXPECT_TRUE (sim::ParseBoardDescription (std::string ("base = \"default\"\n[sideband]\nbusy_ns = ") + Busy + "\n", "",
                                             &Board, &Error))
      << Error;
    const sim::BOOT_RESULT Result = sim::RunBoot (Board);
    const nlohmann::ordered_json Messages = ReportPart (Result, "sideband_messages");
    EXPECT_EQ (Messages.size (), 2u);
    for (const auto &Message : Messages) {
      EXPECT_EQ (Message["status"], 0) << "completed, within the module's 10 ms";
    }
    return Result.ElapsedUs;
  };
  const UINT64 Quick = Elapsed ("0");
  const UINT64 Slow  = Elapsed ("3000000");   // 3 ms per message
  EXPECT_GE (Slow - Quick, 6000u);
  EXPECT_LT (Slow - Quick, 6100u);
}

} // namespace
