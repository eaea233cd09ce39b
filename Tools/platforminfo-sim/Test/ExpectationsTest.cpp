/** @file
  A boot compared with its board's expectations, on made-up boot results:
  which checks are made, in which order, and how a miss is worded.
**/
#include "Expectations.h"

#include <gtest/gtest.h>

namespace {

/** A boot that published board id 0x14, setup byte 0x01 and PCH revision 0x11, with two assertions. **/
sim::BOOT_RESULT
SampleResult ()
{
  sim::BOOT_RESULT   Result;
  // All 272 bytes start at zero, so a record byte the lines below do not set reads as 0x00. The
  // offsets tie this sample to the record's layout: the board id is read from 0x68 and the setup
  // byte from 0xDD, while 0x70 is reached only through RecordBytes.
  std::vector<UINT8> Record (272, 0);
  Record[0x68]      = 0x14;
  Record[0x70]      = 0x11;
  Record[0xDD]      = 0x01;
  Result.Record     = Record;
  Result.Assertions = 2;
  Result.Status     = 0;
  return Result;
}

TEST (ExpectationsTest, EachExpectationIsComparedAndEachMissNamed)
{
  struct CASE {
    const char               *Name;
    sim::BOARD_EXPECTATIONS  Expect;
    bool                     Record;     // the boot published its record
    const char               *Summary;
  };
  // Lets a row set just the fields it is about. A field left alone stays unset and yields no check
  // at all, which is why the empty row gives "0 met" and no misses.
  auto Make = [](auto Fill) { sim::BOARD_EXPECTATIONS Expect; Fill (Expect); return Expect; };
  const CASE Cases[] = {
    { "nothing stated", {}, true, "0 met" },
    { "all met",
      Make ([](auto &E) { E.BoardId = 0x14; E.IdentificationPath = "FRU product name"; E.SetupByte = 0x01;
                          // Five single fields plus one record byte make the 6 checks of the
                          // summary.
                          E.Assertions = 2; E.Status = 0; E.RecordBytes = { { 0x70, 0x11 } }; }),
      true, "6 met" },
    { "the issue's example: the setup byte alone is off",
      Make ([](auto &E) { E.BoardId = 0x14; E.IdentificationPath = "FRU product name"; E.SetupByte = 0x42;
                          E.Assertions = 2; E.Status = 0; E.RecordBytes = { { 0x70, 0x11 } }; }),
      true, "5 met, 1 not: setup byte 0x01, expected 0x42" },
    { "misses in check order, whatever order they were stated in",
      Make ([](auto &E) { E.RecordBytes = { { 0x70, 0x02 } }; E.Status = 0x8000000E; E.Assertions = 0;
                          // Stated back to front, yet the summary must run board id,
                          // identification path, assertions, status, record byte. The setup byte
                          // is not stated, so there are 5 misses and not 6.
                          E.IdentificationPath = "Platform Data region"; E.BoardId = 0x1A; }),
      true,
      "0 met, 5 not: board id 0x14, expected 0x1A; identification path \"FRU product name\", expected "
      "\"Platform Data region\"; assertions 2, expected 0; status 0x00000000 EFI_SUCCESS, expected 0x8000000E "
      "EFI_NOT_FOUND; record byte 0x70 0x11, expected 0x02" },
    { "no record: no record byte is met",
      Make ([](auto &E) { E.BoardId = 0x14; E.Assertions = 2; }),
      false, "1 met, 1 not: board id none (no record), expected 0x14" },
  };

  for (const CASE &Case : Cases) {
    sim::BOOT_RESULT Result = SampleResult ();
    if (!Case.Record) {
      // Without the record the board id has nothing to compare with and counts as a miss, while
      // the assertion count, held outside the record, is still met: 1 met, 1 not.
      Result.Record.reset ();
    }
    auto Checks = report::CheckExpectations (Case.Expect, Result, "FRU product name");
    EXPECT_EQ (report::ExpectationsSummary (Checks), Case.Summary) << Case.Name;
    // AllMet has to agree with the wording: " not: " appears only in a summary with a miss. An
    // empty list of checks therefore counts as all met.
    EXPECT_EQ (report::AllMet (Checks), std::string (Case.Summary).find (" not: ") == std::string::npos) << Case.Name;
  }
}

TEST (ExpectationsTest, JsonGivesEveryCheckWithItsKey)
{
  sim::BOARD_EXPECTATIONS Expect;
  Expect.SetupByte   = 0x42;
  Expect.RecordBytes = { { 0x70, 0x11 } };
  // The ordered JSON type keeps keys in insertion order, so the exact text comparison below also
  // pins the order of the keys.
  nlohmann::ordered_json Json =
    report::ExpectationsJson (report::CheckExpectations (Expect, SampleResult (), "FRU product name"));
  EXPECT_EQ (Json.dump (), R"({"met":1,"not_met":1,"checks":[)"
                           R"({"key":"setup_byte","what":"setup byte","expected":"0x42","got":"0x01","met":false},)"
                           R"({"key":"record.0x70","what":"record byte 0x70","expected":"0x11","got":"0x11","met":true}]})");
}

TEST (ExpectationsTest, ABuiltinBoardExpectsItsRowsBoardIdAndSetupByte)
{
  const sim::BUILTIN_BOARD *Board = sim::FindBuiltinBoard ("setup-hob-present");
  ASSERT_NE (Board, nullptr);
  sim::BOARD_EXPECTATIONS Expect = report::ExpectationsOf ("setup-hob-present", Board->Make ());
  EXPECT_EQ (Expect.BoardId, 0x14);
  EXPECT_EQ (Expect.SetupByte, 0x3C);     // the earlier module's HOB: 60 bytes of 0x3C
  EXPECT_FALSE (Expect.IdentificationPath.has_value ());
  // The same board contents under a name with a path in front give no expectations: the name as
  // typed decides, not what the board holds.
  EXPECT_TRUE (report::ExpectationsOf ("./setup-hob-present", Board->Make ()).Empty ()) << "a file, not the board";
}

} // namespace
