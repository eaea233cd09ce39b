/** @file
  The reports on made-up boot results: decoding of the record, the JSON
  shapes that programs rely on, and text from the board that is not clean.
**/
#include "Report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Renders an invented boot result through the text and JSON reporters and compares the output with
// literals written out by hand; no board is booted. The report tests take a fresh result and board
// from the two sample builders, change what they need, then search the text for substrings or
// parse the JSON back. The last two tests call the line counter and the name lookups directly. No
// state is shared, so the tests can run in any order. The sample bytes and the expected strings
// are tied together: a changed sample value needs its literals changed in several tests.
constexpr EFI_GUID RECORD_GUID = { 0x1e2acc41, 0xe26a, 0x483d, { 0xaf, 0xc7, 0xa0, 0x56, 0xc3, 0x4e, 0x08, 0x7b } };
// A GUID the report has no name for. Its rising digits show up swapped bytes: the first three
// fields print as numbers and the last eight bytes in memory order.
constexpr EFI_GUID OTHER_GUID  = { 0x01234567, 0x89ab, 0xcdef, { 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef } };

// Returns a new result by value, so a test can alter its copy freely. The record is stored twice,
// as Record and as the data of a GUID HOB, and resetting Record leaves the HOB in the list. Status
// is not set here, and the JSON test expects it to read as zero.
sim::BOOT_RESULT
SampleResult ()
{
  sim::BOOT_RESULT Result;
  std::vector<UINT8> Record (272, 0);
  const char Serial[] = "FC2026-000123";
  // The - 1 leaves out the terminating NUL, so 13 characters are copied and the rest of the
  // 64-byte field stays zero from the fill.
  std::copy (Serial, Serial + sizeof Serial - 1, Record.begin () + 0x10);
  Record[0x5C] = 0x6A; Record[0x5D] = 0x90;   // signature 0x0000906A
  Record[0x60] = 0x04;
  Record[0x68] = 0x14;
  // Multi-byte fields are stored low byte first: DC 18 shows as 0x18DC in the text, while the JSON
  // hex string keeps the memory order "dc18".
  Record[0x6E] = 0xDC; Record[0x6F] = 0x18;
  Record[0x70] = 0x11;
  Record[0x71] = 1;
  Record[0x72] = 1;
  Record[0xDD] = 1;
  Record[0xEA] = 0xFF;
  Record[0xED] = 0x11;
  Record[0x90] = 0x5A;                         // outside every decoded field
  Result.Record = Record;

  // This entry has neither GUID nor data, so it counts in "all_hobs" (3) but not in "hobs" (2).
  Result.Hobs.push_back ({ 0x0001, {}, {} });
  Result.Hobs.push_back ({ 0x0004, RECORD_GUID, Record });
  Result.Hobs.push_back ({ 0x0004, OTHER_GUID, std::vector<UINT8>(5, 0) });
  Result.Ppis               = { RECORD_GUID };
  // Index 0x18 is written twice with different values, so a report that kept the first write would
  // show 0x0E instead of 0x14.
  Result.CmosExtendedWrites = { { 0x18, 0x0E }, { 0x19, 0x00 }, { 0x18, 0x14 } };
  Result.PostCodes          = { { 0x80, 0x60, 1 }, { 0xE8, 0xD2, 1 } };
  Result.Com1               = "Platform SerialNumber Type = FC2026-000123\r\nBoard product name: FROST CREEK\r\n";
  // Equal text on both ports is what brings out the "(COM2 shows the same text)" line.
  Result.Com2               = Result.Com1;
  Result.ElapsedUs          = 12345;
  Result.SmbusTransactions  = 42;
  Result.Assertions         = 1;
  return Result;
}

sim::BOARD_DESCRIPTION
SampleBoard ()
{
  sim::BOARD_DESCRIPTION Board;
  Board.Name = "sample";
  return Board;
}

// Each string is searched for on its own, so the order of the lines is not checked here, but the
// column spacing inside a line must match exactly.
TEST (ReportTest, TextDecodesTheRecordFieldByField)
{
  std::string Text = report::HumanReport (SampleBoard (), SampleResult (), {});
  for (const char *Line : {
         "0x010 [64]  Serial number type text                \"FC2026-000123\"",
         "0x05C [ 4]  CPU signature (CPUID 1 EAX >> 4)       0x0000906A",
         "0x060 [ 1]  CPU stepping (CPUID 1 EAX & 0xF)       0x04",
         "0x068 [ 1]  Board id                               0x14 (FROST CREEK)",
         "0x06E [ 2]  PCH LPC/eSPI device id                 0x18DC",
         "0x0EA [ 1]  Constant (0xFF)                        0xFF",
         "Other bytes: non-zero at 090=5A",
         "[0x18] <- 0x14  board id",
         "1E2ACC41-E26A-483D-AFC7-A056C34E087B    272 bytes  platform info record",
         "port 0xE8 <- 0xD2",
         "Virtual time:        12.345 ms (12345 us)",
         "Board product name: FROST CREEK\n",
         "(COM2 shows the same text)",
       }) {
    EXPECT_NE (Text.find (Line), std::string::npos) << "missing: " << Line << "\n" << Text;
  }

  EXPECT_EQ (Text.find ('\r'), std::string::npos) << "CR LF is shown as one line end";
}

TEST (ReportTest, TextCopesWithNoRecordAndAShortRecord)
{
  sim::BOOT_RESULT Result = SampleResult ();
  // Only Record is cleared; the HOB list still holds the record's GUID. The message therefore
  // depends on Record and not on a search of the list.
  Result.Record.reset ();
  EXPECT_NE (report::HumanReport (SampleBoard (), Result, {}).find ("(no record HOB was published)"), std::string::npos);

  // 0x69 is 105 bytes, so the last offset is 0x68: the one-byte board id just fits, and the later
  // fields fall past the end.
  Result.Record = std::vector<UINT8>(0x69, 0);
  std::string Text = report::HumanReport (SampleBoard (), Result, {});
  EXPECT_NE (Text.find ("HOB holds 105 bytes"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("Board id"), std::string::npos);
  EXPECT_EQ (Text.find ("PCH revision id"), std::string::npos) << "fields past the end are not shown";
}

TEST (ReportTest, JsonKeysAndShapes)
{
  nlohmann::json Report = nlohmann::json::parse (report::JsonReport (SampleBoard (), SampleResult (), {}));

  EXPECT_EQ (Report["status"], "0x00000000");
  EXPECT_EQ (Report["board_id"], 0x14);
  // Two hex digits a byte: 272 bytes give 544 digits, and the byte at offset N starts at digit 2 *
  // N, as the next two checks use.
  EXPECT_EQ (Report["record"].get<std::string>().size (), 544u);
  EXPECT_EQ (Report["record"].get<std::string>().substr (2 * 0x68, 2), "14");
  EXPECT_EQ (Report["record"].get<std::string>().substr (2 * 0x6E, 4), "dc18") << "bytes in memory order";

  // The last write to an index wins; the sequence is kept beside it.
  EXPECT_EQ (Report["cmos_extended"], (nlohmann::json{ { "0x18", 0x14 }, { "0x19", 0 } }));
  EXPECT_EQ (Report["cmos_extended_writes"].size (), 3u);

  // "hobs" holds the GUID HOBs in list order; "all_hobs" every HOB.
  ASSERT_EQ (Report["hobs"].size (), 2u);
  EXPECT_EQ (Report["hobs"][0]["guid"], "1E2ACC41-E26A-483D-AFC7-A056C34E087B");
  EXPECT_EQ (Report["hobs"][0]["data_length"], 272);
  EXPECT_EQ (Report["hobs"][1]["guid"], "01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_EQ (Report["hobs"][1]["data_length"], 5);
  EXPECT_EQ (Report["all_hobs"].size (), 3u);

  EXPECT_EQ (Report["ppis"], (nlohmann::json{ "1E2ACC41-E26A-483D-AFC7-A056C34E087B" }));
  EXPECT_EQ (Report["post_codes"][0], (nlohmann::json{ { "port", "0x80" }, { "value", "0x60" } }));
  // The JSON keeps the console text as it came, CR LF included, unlike the text report, which
  // drops the CR.
  EXPECT_EQ (Report["serial"]["com1"], SampleResult ().Com1);
  EXPECT_EQ (Report["assertions"], 1);
  EXPECT_EQ (Report["elapsed_us"], 12345);
  EXPECT_EQ (Report["smbus_transactions"], 42);
  EXPECT_FALSE (Report.contains ("trace")) << "the trace only when asked";
}

// Without a record the members stay present as null, so a reader can rely on the keys. The board
// id becomes null too, although the sample's CMOS writes still carry 0x14.
TEST (ReportTest, JsonWithoutRecordHasNulls)
{
  sim::BOOT_RESULT Result = SampleResult ();
  Result.Record.reset ();
  Result.Status = 0x80000002;
  nlohmann::json Report = nlohmann::json::parse (report::JsonReport (SampleBoard (), Result, {}));
  EXPECT_TRUE (Report["record"].is_null ());
  EXPECT_TRUE (Report["board_id"].is_null ());
  EXPECT_EQ (Report["status"], "0x80000002");
  EXPECT_EQ (Report["status_name"], "EFI_INVALID_PARAMETER");
}

TEST (ReportTest, BoardTextThatIsNotUtf8StillGivesValidJsonAndText)
{
  sim::BOOT_RESULT Result = SampleResult ();
  // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that the following space does
  // not complete. The JSON library throws by default when it serializes such a string, hence the
  // no-throw check below.
  Result.Com1 = std::string ("garbage \xFF\xC3 on the line\x07\n");
  std::string Json;
  ASSERT_NO_THROW (Json = report::JsonReport (SampleBoard (), Result, {}));
  EXPECT_TRUE (nlohmann::json::accept (Json));

  std::string Text = report::HumanReport (SampleBoard (), Result, {});
  // The doubled backslashes stand for single ones in the output: each bad or control byte appears
  // as four printable characters, such as \xFF.
  EXPECT_NE (Text.find ("garbage \\xFF\\xC3 on the line\\x07"), std::string::npos) << Text;
}

TEST (ReportTest, TraceLimitCountsWhatIsLeftOut)
{
  sim::BOOT_RESULT Result = SampleResult ();
  for (UINT64 Index = 0; Index < 5; Index++) {
    // Five writes to port 0x80, 1000 ns apart, with values 0 to 4. With a limit of 2, two are
    // listed and three are counted as left out.
    Result.Trace.push_back ({ Index * 1000, sim::TRACE_SPACE::Io, TRUE, 0x80, 1, Index, "POST code" });
  }

  report::REPORT_OPTIONS Options;
  Options.Trace      = true;
  Options.TraceLimit = 2;
  nlohmann::json Report = nlohmann::json::parse (report::JsonReport (SampleBoard (), Result, Options));
  EXPECT_EQ (Report["trace"].size (), 2u);
  EXPECT_EQ (Report["trace_omitted"], 3);
  EXPECT_NE (report::HumanReport (SampleBoard (), Result, Options).find ("... 3 more entries"), std::string::npos);

  // A limit of 0 means no limit, so all five entries come back.
  Options.TraceLimit = 0;
  EXPECT_EQ (nlohmann::json::parse (report::JsonReport (SampleBoard (), Result, Options))["trace"].size (), 5u);
}

// The three parts cover the combinations: lines with a key, a key without lines, and lines without
// a key. Text and JSON are decided separately, so the quiet part is missing from the text yet
// still has its member.
TEST (ReportTest, BoardPartsGetASectionAndAJsonMemberInPartOrder)
{
  sim::BOOT_RESULT Result = SampleResult ();
  Result.Parts.push_back (sim::MakeReportPart ("First part", { "line one", "bell \x07 here" }, "first_part",
                                               nlohmann::ordered_json{ { "b", 2 }, { "a", 1 } }));
  Result.Parts.push_back (sim::MakeReportPart ("Quiet part", {}, "quiet_part", nlohmann::ordered_json::array ()));
  Result.Parts.push_back (sim::MakeReportPart ("Text only", { "only text" }, "", nlohmann::ordered_json ()));

  std::string Text = report::HumanReport (SampleBoard (), Result, {});
  const size_t StatusCodes = Text.find ("== Status codes ==");
  const size_t First       = Text.find ("== First part ==\n  line one\n  bell \\x07 here\n");
  const size_t TextOnly    = Text.find ("== Text only ==\n  only text\n");
  const size_t Summary     = Text.find ("== Summary ==");
  // Both positions must be found before they are compared, because npos is the largest size_t and
  // would distort the order checks.
  ASSERT_NE (First, std::string::npos) << Text;
  ASSERT_NE (TextOnly, std::string::npos) << Text;
  EXPECT_LT (StatusCodes, First);
  EXPECT_LT (First, TextOnly);
  EXPECT_LT (TextOnly, Summary);
  EXPECT_EQ (Text.find ("Quiet part"), std::string::npos) << "a part with no lines shows no section";

  //
  // The members come after "status_codes" and before "assertions", in part
  // order, with the part's own member order kept.
  //
  nlohmann::ordered_json Report = nlohmann::ordered_json::parse (report::JsonReport (SampleBoard (), Result, {}));
  // The report is parsed as ordered_json because plain nlohmann::json sorts its keys and would
  // hide the order under test. The part's "b" before "a" checks the same thing one level down.
  std::vector<std::string> Keys;
  for (auto &Item : Report.items ()) {
    Keys.push_back (Item.key ());
  }

  // Gives a key's position among the members; a missing key gives the number of keys.
  auto At = [&](const char *Key) { return std::find (Keys.begin (), Keys.end (), Key) - Keys.begin (); };
  EXPECT_EQ (At ("first_part"), At ("status_codes") + 1);
  EXPECT_EQ (At ("quiet_part"), At ("status_codes") + 2);
  EXPECT_EQ (At ("assertions"), At ("status_codes") + 3) << "a part without a key adds no member";
  EXPECT_EQ (Report["first_part"].dump (), R"({"b":2,"a":1})");
  EXPECT_EQ (Report["quiet_part"], nlohmann::ordered_json::array ());
}

TEST (ReportTest, ShowPicksTheSameSectionsInTextAndJsonInReportOrder)
{
  sim::BOOT_RESULT Result = SampleResult ();
  Result.ForeignRecordHobs = 1;
  // The section name "gpio" in the cases below selects this part, whose heading is "GPIO pads" and
  // whose member is "gpio_pads".
  Result.Parts.push_back (sim::MakeReportPart ("GPIO pads", { "GPP_C 23: out of range" }, "gpio_pads",
                                               nlohmann::ordered_json::array ()));

  struct CASE {
    std::vector<std::string>  Show;
    std::vector<std::string>  Keys;       // the JSON members, in this order
    std::vector<std::string>  Titles;     // the text sections, in this order
  } Cases[] = {
    { { "status" }, { "status", "status_name" }, { "== Status ==" } },
    // Members of the whole report only (foreign_record_hobs) stay out.
    { { "record" }, { "record", "record_fields", "board_id" }, { "== PLATFORM_INFO_RECORD ==" } },
    // Report order, whatever the order asked in; a key of both sections once.
    { { "summary", "ppis", "headline" },
      { "status", "status_name", "board", "module_ran", "identification_path", "identification_source",
        "first_failure", "fru_source", "pdr_source", "flash_source", "setup_defaults_source", "attribute_source",
        "attribute_bytes_source", "board_id", "expectations", "setup_byte_reason", "ppis", "assertions",
        "elapsed_us", "smbus_transactions", "mm7", "ap_mm7" },
      { "Board sample:", "== PPIs installed ==", "== Summary ==" } },
    { { "gpio", "status-codes" }, { "status_codes", "gpio_pads" }, { "== Status codes ==", "== GPIO pads ==" } },
    // A boot without runner errors has no text section, only its members.
    { { "boot-runner" }, { "module_ran", "boot_errors" }, {} },
  };
  for (const CASE &Case : Cases) {
    report::REPORT_OPTIONS Options;
    Options.Sections = Case.Show;
    nlohmann::ordered_json   Report = nlohmann::ordered_json::parse (report::JsonReport (SampleBoard (), Result, Options));
    std::vector<std::string> Keys;
    for (auto &Item : Report.items ()) {
      Keys.push_back (Item.key ());
    }
    // The whole key list is compared, so an extra member fails as surely as a missing or misplaced
    // one.
    EXPECT_EQ (Keys, Case.Keys) << Case.Show.front ();

    std::string Text = report::HumanReport (SampleBoard (), Result, Options);
    size_t      At   = 0;
    for (const std::string &Title : Case.Titles) {
      size_t Found = Text.find (Title, At);
      ASSERT_NE (Found, std::string::npos) << Title << " after " << At << " in\n" << Text;
      // The next search starts behind this title, so titles that are present but in the wrong
      // order are not found.
      At = Found + Title.size ();
    }
    if (Case.Titles.empty ()) {
      EXPECT_EQ (Text, "");
    } else {
      // rfind with position 0 can only match at the very start, which makes it a prefix test.
      EXPECT_EQ (Text.rfind (Case.Titles.front (), 0), 0u) << "the text starts with the first section shown:\n" << Text;
    }
  }

  // The whole report holds foreign_record_hobs, between the sources and the record.
  nlohmann::ordered_json Whole = nlohmann::ordered_json::parse (report::JsonReport (SampleBoard (), Result, {}));
  std::vector<std::string> Keys;
  for (auto &Item : Whole.items ()) {
    Keys.push_back (Item.key ());
  }
  auto Foreign = std::find (Keys.begin (), Keys.end (), "foreign_record_hobs");
  // The neighbours are read through this iterator, so the key has to exist first.
  ASSERT_NE (Foreign, Keys.end ());
  EXPECT_EQ (*(Foreign - 1), "attribute_bytes_source");
  EXPECT_EQ (*(Foreign + 1), "record");
  EXPECT_EQ (Whole["foreign_record_hobs"], 1);
}

// Only adjacent equal lines are folded: "a, b, a" stays as it is. Blank lines are kept uncounted.
// An unended last line joins the run before it, and the folded line then gets a line end, as
// "z\nz" shows; without a repeat the missing end stays missing.
TEST (ReportTest, RepeatedConsoleLinesAreCounted)
{
  struct CASE { const char *In; const char *Out; } Cases[] = {
    { "",                              "" },
    { "a\n",                           "a\n" },
    { "a\na\na\nb\n",                  "a  [repeated 3 times]\nb\n" },
    { "a\nb\na\n",                     "a\nb\na\n" },
    { "x\n\n\ny\ny",                    "x\n\n\ny  [repeated 2 times]\n" },
    { "tail without end",              "tail without end" },
    { "z\nz",                          "z  [repeated 2 times]\n" },
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ (report::CountRepeatedLines (Case.In), Case.Out) << Case.In;
  }
}

TEST (ReportTest, Names)
{
  EXPECT_EQ (report::StatusName (0x80000019), "EFI_INCOMPATIBLE_VERSION");
  // The leading digit matters: 0x80000002 is EFI_INVALID_PARAMETER in the JSON test, while the
  // same low digits under 0xA give another name.
  EXPECT_EQ (report::StatusName (0xA0000002), "EFI_NOT_AVAILABLE_YET");
  EXPECT_EQ (report::StatusName (0x80000099), "unknown status");
  EXPECT_EQ (report::BoardIdName (0x12), "SNR SVP SODIMM");
  EXPECT_EQ (report::BoardIdName (0xFF), "no board identity");
  // Unknown board ids and GUIDs give an empty string, whereas an unknown status gives a phrase.
  EXPECT_EQ (report::BoardIdName (0x40), "");
  EXPECT_EQ (report::GuidName (RECORD_GUID), "platform info record");
  EXPECT_EQ (report::GuidName (OTHER_GUID), "");
}

} // namespace
