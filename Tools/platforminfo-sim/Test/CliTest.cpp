/** @file
  End-to-end tests of platforminfo-sim: the program is run as a user runs it
  and its output, files and exit status are checked.
**/
#include "CliFixture.h"

#include <Board/BuiltinBoards.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace {

TEST_F (CliTest, BootJsonHasEveryKeyWithItsShape)
{
  RUN Boot = Run ("boot --json");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  nlohmann::json Report = nlohmann::json::parse (Boot.Out);

  const std::regex Status ("0x[0-9A-F]{8}");
  const std::regex Guid ("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  const std::regex HexNumber ("0x[0-9A-F]+");

  ASSERT_TRUE (Report["status"].is_string ());
  EXPECT_TRUE (std::regex_match (Report["status"].get<std::string>(), Status)) << Report["status"];

  ASSERT_TRUE (Report.contains ("record"));
  ASSERT_TRUE (Report.contains ("board_id"));
  if (!Report["record"].is_null ()) {
    const std::string Record = Report["record"].get<std::string>();
    EXPECT_TRUE (std::regex_match (Record, std::regex ("[0-9a-f]{544}")));
    ASSERT_TRUE (Report["board_id"].is_number ());
    EXPECT_EQ (std::stoi (Record.substr (2 * 0x68, 2), nullptr, 16), Report["board_id"].get<int>());
  } else {
    EXPECT_TRUE (Report["board_id"].is_null ());
  }

  ASSERT_TRUE (Report["cmos_extended"].is_object ());
  for (auto &[Index, Value] : Report["cmos_extended"].items ()) {
    EXPECT_TRUE (std::regex_match (Index, std::regex ("0x[0-9A-F]{2}"))) << Index;
    EXPECT_TRUE (Value.is_number ());
  }

  ASSERT_TRUE (Report["serial"].is_object ());
  EXPECT_TRUE (Report["serial"]["com1"].is_string ());
  EXPECT_TRUE (Report["serial"]["com2"].is_string ());

  ASSERT_TRUE (Report["hobs"].is_array ());
  for (const auto &Hob : Report["hobs"]) {
    EXPECT_TRUE (std::regex_match (Hob["guid"].get<std::string>(), Guid)) << Hob;
    EXPECT_TRUE (Hob["data_length"].is_number ());
    ASSERT_TRUE (Hob["data"].is_string ()) << Hob;
    EXPECT_TRUE (std::regex_match (Hob["data"].get<std::string>(), std::regex ("([0-9a-f]{2})*"))) << Hob;
    EXPECT_EQ (Hob["data"].get<std::string>().size (), 2 * Hob["data_length"].get<size_t>()) << Hob;
  }

  ASSERT_TRUE (Report["ppis"].is_array ());
  for (const auto &Ppi : Report["ppis"]) {
    EXPECT_TRUE (std::regex_match (Ppi.get<std::string>(), Guid)) << Ppi;
  }

  ASSERT_TRUE (Report["post_codes"].is_array ());
  for (const auto &Code : Report["post_codes"]) {
    EXPECT_TRUE (std::regex_match (Code["port"].get<std::string>(), HexNumber)) << Code;
    EXPECT_TRUE (std::regex_match (Code["value"].get<std::string>(), HexNumber)) << Code;
  }

  EXPECT_TRUE (Report["assertions"].is_number ());
  EXPECT_TRUE (Report["elapsed_us"].is_number ());
  EXPECT_TRUE (Report["smbus_transactions"].is_number ());
}

TEST_F (CliTest, BootJsonRecordAgreesWithCmosAndHob)
{
  RUN Boot = Run ("boot --json");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  nlohmann::json Report = nlohmann::json::parse (Boot.Out);
  ASSERT_FALSE (Report["record"].is_null ());

  EXPECT_EQ (Report["status"], "0x00000000");
  EXPECT_EQ (Report["cmos_extended"]["0x18"], Report["board_id"]);
  EXPECT_EQ (Report["cmos_extended"]["0x19"], 0);

  bool Found = false;
  for (const auto &Hob : Report["hobs"]) {
    if (Hob["guid"] == "1E2ACC41-E26A-483D-AFC7-A056C34E087B") {
      Found = true;
      EXPECT_EQ (Hob["data_length"], 272);
      EXPECT_EQ (Hob["data"], Report["record"]);
    }
  }

  EXPECT_TRUE (Found) << "no platform info record HOB in " << Report["hobs"];
}

TEST_F (CliTest, BootTextShowsEverySection)
{
  RUN Boot = Run ("boot");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  for (const char *Section : { "Serial console (COM1)", "PLATFORM_INFO_RECORD", "0x068 [ 1]  Board id", "HOBs",
                               "PPIs installed", "CMOS extended bank writes", "Post codes", "Virtual time",
                               "== Setup defaults ==\n  defaults file: built-in, 9130 bytes\n  setup byte (record 0xDD): 0xA5\n",
                               "  HOB SocketCommonRcConfig            64 bytes: 0a 00 00 00 04 00 17 18 a5 01 1b 01",
                               "0x0DD [ 1]  Setup byte (SocketCommonRcConfig[8])   0xA5",
                               "== Attribute store reads ==", "== PCD ==" }) {
    EXPECT_NE (Boot.Out.find (Section), std::string::npos) << "missing '" << Section << "' in\n" << Boot.Out;
  }

  EXPECT_NE (Boot.Out.find ("0x00000000 (EFI_SUCCESS)"), std::string::npos) << Boot.Out;
}

TEST_F (CliTest, TraceIsPrintedOnlyWhenAskedAndWithinItsLimit)
{
  RUN Plain = Run ("boot");
  ASSERT_EQ (Plain.Exit, 0) << Plain.Err;
  EXPECT_EQ (Plain.Out.find ("Register trace"), std::string::npos);

  RUN Traced = Run ("boot --trace --trace-limit 3");
  ASSERT_EQ (Traced.Exit, 0) << Traced.Err;
  size_t Start = Traced.Out.find ("== Register trace ==");
  ASSERT_NE (Start, std::string::npos);
  std::string Trace = Traced.Out.substr (Start);
  EXPECT_NE (Trace.find ("more entries"), std::string::npos) << Trace;
  EXPECT_EQ (std::count (Trace.begin (), Trace.end (), '\n'), 6) << Trace;   // title, header, 3 rows, "more"
}

TEST_F (CliTest, BoardsListsEveryBuiltinBoard)
{
  RUN Boards = Run ("boards");
  ASSERT_EQ (Boards.Exit, 0) << Boards.Err;
  for (const sim::BUILTIN_BOARD &Board : sim::BuiltinBoards ()) {
    char Row[80];
    std::snprintf (Row, sizeof Row, "%-26s 0x%02X     0x%02X", Board.Name.c_str (), Board.ExpectedBoardId,
                   Board.ExpectedSetupByte);
    EXPECT_NE (Boards.Out.find (Row), std::string::npos) << Row << "\n" << Boards.Out;
  }
}

TEST_F (CliTest, BoardsCheckBootsEveryBoardWithProgress)
{
  RUN Check = Run ("boards --check");
  const size_t Count = sim::BuiltinBoards ().size ();
  EXPECT_EQ (Check.Exit, 0) << Check.Out;
  EXPECT_NE (Check.Out.find (std::to_string (Count) + " of " + std::to_string (Count) + " boards give their expected"),
             std::string::npos) << Check.Out;
  EXPECT_EQ (Check.Out.find ("MISMATCH"), std::string::npos) << Check.Out;
  EXPECT_NE (Check.Err.find ("[" + std::to_string (Count) + "/" + std::to_string (Count) + "] booting"),
             std::string::npos) << "progress on stderr:\n" << Check.Err;
}

/** Bad input: exit status 2 and a message on stderr that names the problem. **/
TEST_F (CliTest, BadInputFailsWithAClearMessage)
{
  WriteFile (mDir / "unknown-key.toml", "[pch]\ndevice_id = 0x18DC\nfrobnicate = 1\n");
  WriteFile (mDir / "syntax.toml", "[pch]\ndevice_id = = 3\n");
  WriteFile (mDir / "range.toml", "[pch]\nrevision_id = 0x100\n");
  WriteFile (mDir / "hob-budget.toml", "base = \"default\"\n[pei]\nhob_budget = 0x38\n");
  WriteFile (mDir / "big.bin", std::string (300, '\xFF'));
  WriteFile (mDir / "short-pdr.bin", std::string (100, '\0'));

  struct CASE {
    std::string    Arguments;
    std::string    Expected;
  };
  const std::string Dir = mDir.string ();
  const CASE        Cases[] = {
    { "boot --board '" + Dir + "/unknown-key.toml'", "unknown key 'frobnicate' in [pch]" },
    { "boot --board '" + Dir + "/unknown-key.toml'", "line 3" },
    { "boot --board '" + Dir + "/syntax.toml'", "line 2" },
    { "boot --board '" + Dir + "/range.toml'", "pch.revision_id = 256 is out of range (0x0 to 0xFF)" },
    { "boot --board '" + Dir + "/hob-budget.toml'", "pei.hob_budget = 56 is out of range (0x40 to 0x1000000)" },
    { "boot --board '" + Dir + "/missing.toml'", "no such file" },
    { "boot --board nonesuch", "unknown board 'nonesuch'" },
    { "boot --board nonesuch", "no-fru" },
    { "boot --fru '" + Dir + "/missing.bin'", "no such file" },
    { "boot --fru '" + Dir + "/big.bin'", "larger than 256 bytes" },
    { "boot --pdr '" + Dir + "/short-pdr.bin'", "272" },
    { "fru show '" + Dir + "/missing.bin'", "no such file" },
  };

  for (const CASE &Case : Cases) {
    RUN Result = Run (Case.Arguments);
    EXPECT_EQ (Result.Exit, 2) << Case.Arguments << "\n" << Result.Err;
    EXPECT_NE (Result.Err.find (Case.Expected), std::string::npos)
      << Case.Arguments << ": expected '" << Case.Expected << "' in\n" << Result.Err;
    EXPECT_TRUE (Result.Out.empty ()) << Case.Arguments << " printed a report for bad input:\n" << Result.Out;
  }
}

TEST_F (CliTest, MalformedTomlIsBadInputInEveryCommandThatReadsIt)
{
  // Documents on which the TOML parser's own internal checks fail, and a code
  // point in a gap of its Unicode tables: each one is bad input with a line
  // and column, in every build configuration, never an abort.
  struct DOCUMENT {
    std::string    Bytes;
    std::string    Where;
  } Documents[] = {
    { std::string ("[\0", 2),   "line 1, column 2" },
    { "e=[}",                    "line 1, column 4" },
    { "d=2026-01-12T:",          "line 1, column 14" },
    { "[.pch]",                  "line 1, column 2" },
    { "\xC4\xAF",                "line 1, column 1" },
  };
  const std::string Dir = mDir.string ();
  for (size_t Index = 0; Index < std::size (Documents); Index++) {
    const std::string File = Dir + "/malformed-" + std::to_string (Index) + ".toml";
    WriteFile (File, Documents[Index].Bytes);
    const std::string Commands[] = {
      "boot --board '" + File + "'",
      "boot --fru '" + File + "'",
      "fru build '" + File + "' -o '" + Dir + "/out.bin'",
      "setup build '" + File + "' -o '" + Dir + "/out.bin'",
    };
    for (const std::string &Command : Commands) {
      RUN Result = Run (Command);
      EXPECT_EQ (Result.Exit, 2) << Command << "\n" << Result.Err;
      EXPECT_NE (Result.Err.find (Documents[Index].Where), std::string::npos) << Command << "\n" << Result.Err;
      EXPECT_TRUE (Result.Out.empty ()) << Command << "\n" << Result.Out;
    }
    EXPECT_FALSE (fs::exists (mDir / "out.bin"));
  }
}

TEST_F (CliTest, CommandLineMistakesFailAndHelpSucceeds)
{
  EXPECT_NE (Run ("").Exit, 0);
  EXPECT_NE (Run ("boot --no-such-option").Exit, 0);
  EXPECT_NE (Run ("fru build").Exit, 0);

  RUN Help = Run ("boot --help");
  EXPECT_EQ (Help.Exit, 0);
  for (const char *Option : { "--board", "--fru", "--pdr", "--json", "--trace", "--trace-limit", "Examples" }) {
    EXPECT_NE (Help.Out.find (Option), std::string::npos) << Option << "\n" << Help.Out;
  }
}

TEST_F (CliTest, FruBuildShowAndBootRoundTrip)
{
  WriteFile (mDir / "fru.toml", "[board]\n"
                                "manufacturer = \"VINQ\"\n"
                                "product_name = \"VICTORIA CANYON\"\n"
                                "serial_number = \"VC-ROUND-TRIP-7\"\n"
                                "part_number = \"K91082-555\"\n");
  const std::string Image = (mDir / "fru.bin").string ();

  RUN Build = Run ("fru build '" + (mDir / "fru.toml").string () + "' -o '" + Image + "'");
  ASSERT_EQ (Build.Exit, 0) << Build.Err;
  ASSERT_TRUE (fs::exists (Image));
  EXPECT_LE (fs::file_size (Image), 256u);

  RUN Show = Run ("fru show '" + Image + "'");
  ASSERT_EQ (Show.Exit, 0) << Show.Err;
  for (const char *Text : { "VINQ", "VICTORIA CANYON", "VC-ROUND-TRIP-7", "K91082-555" }) {
    EXPECT_NE (Show.Out.find (Text), std::string::npos) << Text << "\n" << Show.Out;
  }

  //
  // The same image on the board identifies it, and so does the description itself.
  //
  for (const std::string &Fru : { Image, (mDir / "fru.toml").string () }) {
    RUN Boot = Run ("boot --json --fru '" + Fru + "'");
    ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
    nlohmann::json Report = nlohmann::json::parse (Boot.Out);
    EXPECT_EQ (Report["board_id"], 0x15) << Fru;
    const std::string Record = Report["record"].get<std::string>();
    EXPECT_EQ (Record.substr (2 * 0x10, 2 * 15), "56432d524f554e442d545249502d37") << "serial text at 0x10";
  }
}

/**
  setup build / setup show: every example description builds, and show
  walks the file as the module does without changing it.
**/
TEST_F (CliTest, SetupBuildAndShowWalkEachExample)
{
  struct CASE {
    const char  *Example;
    int         Chosen;
    size_t      Hobs;
    const char  *Stop;
  };
  const CASE Cases[] = {
    { "plain.toml",               0, 10, "record_list_end"            },
    { "second-section.toml",      1,  2, "record_list_end"            },
    { "marks-and-duplicate.toml", 0,  5, "record_list_end"            },
    { "damaged.toml",             0,  2, "data_size_past_section_end" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Example);
    const fs::path    Description = fs::path (PLATFORMINFO_SOURCE_DIR) / "Tools/SetupImage/examples" / Case.Example;
    const std::string File        = (mDir / "setup.ffs").string ();
    RUN               Build       = Run ("setup build '" + Description.string () + "' -o '" + File + "'");
    ASSERT_EQ (Build.Exit, 0) << Build.Err;
    EXPECT_EQ (Build.Out, "wrote " + std::to_string (fs::file_size (File)) + " bytes to " + File + "\n");
    const std::string Before = ReadText (File);

    RUN Show = Run ("setup show '" + File + "'");
    ASSERT_EQ (Show.Exit, 0) << Show.Err;
    EXPECT_NE (Show.Out.find ("<- chosen"), std::string::npos) << Show.Out;
    EXPECT_NE (Show.Out.find (std::string ("[") + Case.Stop + "]"), std::string::npos) << Show.Out;

    RUN Json = Run ("setup show --json '" + File + "'");
    ASSERT_EQ (Json.Exit, 0) << Json.Err;
    nlohmann::json View = nlohmann::json::parse (Json.Out);
    EXPECT_EQ (View["bytes"], Before.size ());
    EXPECT_EQ (View["ffs"]["module_takes_file"], true);
    EXPECT_EQ (View["chosen_section"], Case.Chosen);
    EXPECT_EQ (View["hobs"].size (), Case.Hobs);
    EXPECT_EQ (View["stop"]["reason"], Case.Stop);
    EXPECT_EQ (ReadText (File), Before) << "show leaves the file as it was";
  }

  //
  // The HOB of "SocketCommonRcConfig" holds byte 8 of the chosen section's
  // record: 0xA5 in the built-in contents, 0x5C in the second section.
  //
  const std::string File = (mDir / "second.ffs").string ();
  ASSERT_EQ (Run ("setup build '" + (fs::path (PLATFORMINFO_SOURCE_DIR) / "Tools/SetupImage/examples/second-section.toml")
                                      .string () + "' -o '" + File + "'").Exit, 0);
  nlohmann::json View = nlohmann::json::parse (Run ("setup show --json '" + File + "'").Out);
  EXPECT_EQ (View["hobs"][0]["guid"], "4402CA38-808F-4279-BCEC-5BAF8D59092F");
  EXPECT_EQ (View["records"][0]["data"].get<std::string>().substr (2 * 8, 2), "5c");
}

TEST_F (CliTest, SetupBadInputFailsAndRawFilesAreShownAsTheyAre)
{
  WriteFile (mDir / "unknown-key.toml", "[[section]]\nfrobnicate = 1\n");
  WriteFile (mDir / "syntax.toml", "[[section]\n");
  WriteFile (mDir / "range.toml", "[[section]]\n[[section.record]]\nvariable = \"Setup\"\nstate = 0x100\n");
  struct CASE {
    std::string    Arguments;
    std::string    Expected;
  };
  const std::string Dir = mDir.string ();
  const CASE        Cases[] = {
    { "setup build '" + Dir + "/unknown-key.toml' -o '" + Dir + "/x.ffs'",
      "line 2, column 1: unknown key 'frobnicate' in section[0]" },
    { "setup build '" + Dir + "/syntax.toml' -o '" + Dir + "/x.ffs'", "line 1" },
    { "setup build '" + Dir + "/range.toml' -o '" + Dir + "/x.ffs'",
      "line 4, column 9: section[0].record[0].state = 256 is out of range (0x0 to 0xFF)" },
    { "setup build '" + Dir + "/missing.toml' -o '" + Dir + "/x.ffs'", "no such file" },
    { "setup show '" + Dir + "/missing.ffs'", "no such file" },
  };
  for (const CASE &Case : Cases) {
    RUN Result = Run (Case.Arguments);
    EXPECT_EQ (Result.Exit, 2) << Case.Arguments << "\n" << Result.Err;
    EXPECT_NE (Result.Err.find (Case.Expected), std::string::npos)
      << Case.Arguments << ": expected '" << Case.Expected << "' in\n" << Result.Err;
    EXPECT_TRUE (Result.Out.empty ()) << Result.Out;
  }
  EXPECT_FALSE (fs::exists (mDir / "x.ffs")) << "nothing is written for a bad description";
  EXPECT_GE (Run ("setup build '" + Dir + "/range.toml'").Exit, 100) << "-o is required";

  //
  // Any bytes are a file to show: the walk names where it ends.
  //
  std::string Noise;
  for (int Index = 0; Index < 300; Index++) {
    Noise += static_cast<char>((Index * 37 + 11) & 0xFF);
  }
  WriteFile (mDir / "noise.bin", Noise);
  RUN Show = Run ("setup show '" + Dir + "/noise.bin'");
  EXPECT_EQ (Show.Exit, 0) << Show.Err;
  EXPECT_NE (Show.Out.find ("Walk ends at"), std::string::npos) << Show.Out;
  EXPECT_NE (Show.Out.find ("does not take this file"), std::string::npos) << Show.Out;
  EXPECT_EQ (ReadText (mDir / "noise.bin"), Noise);
}

class BuiltinBoardTest : public CliTest, public ::testing::WithParamInterface<std::string> {};

TEST_P (BuiltinBoardTest, GivesItsExpectedBoardIdAndSetupByte)
{
  const sim::BUILTIN_BOARD *Board = sim::FindBuiltinBoard (GetParam ());
  ASSERT_NE (Board, nullptr);
  RUN Boot = Run ("boot --json --board " + Board->Name);
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  nlohmann::json Report = nlohmann::json::parse (Boot.Out);
  ASSERT_TRUE (Report["board_id"].is_number ()) << Boot.Out;
  EXPECT_EQ (Report["board_id"].get<int>(), Board->ExpectedBoardId) << Report["serial"]["com1"].get<std::string>();
  EXPECT_EQ (Report["cmos_extended"]["0x18"], Board->ExpectedBoardId);
  // Record byte 0xDD: characters 0x1BA and 0x1BB of the record's hex text.
  EXPECT_EQ (std::stoi (Report["record"].get<std::string>().substr (2 * 0xDD, 2), nullptr, 16),
             Board->ExpectedSetupByte);
  EXPECT_EQ (Report["setup"]["setup_byte"], Board->ExpectedSetupByte);
}

std::vector<std::string>
BoardNames ()
{
  std::vector<std::string> Names;
  for (const sim::BUILTIN_BOARD &Board : sim::BuiltinBoards ()) {
    Names.push_back (Board.Name);
  }

  return Names;
}

INSTANTIATE_TEST_SUITE_P (Boards, BuiltinBoardTest, ::testing::ValuesIn (BoardNames ()),
                          [](const ::testing::TestParamInfo<std::string> &Info) {
                            std::string Name = Info.param;
                            std::replace (Name.begin (), Name.end (), '-', '_');
                            return Name;
                          });

TEST_F (CliTest, ExampleBoardFilesBoot)
{
  for (const auto &Entry : fs::directory_iterator (fs::path (PLATFORMINFO_SOURCE_DIR) / "boards")) {
    if (Entry.path ().extension () != ".toml" || Entry.path ().filename ().string ().find ("-fru.toml") != std::string::npos) {
      continue;
    }

    RUN Boot = Run ("boot --json --board '" + Entry.path ().string () + "'");
    EXPECT_EQ (Boot.Exit, 0) << Entry.path () << "\n" << Boot.Err;
    if (Boot.Exit == 0) {
      EXPECT_TRUE (nlohmann::json::accept (Boot.Out)) << Entry.path ();
    }
  }
}

} // namespace
