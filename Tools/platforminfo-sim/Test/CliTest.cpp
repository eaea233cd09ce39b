/** @file
  End-to-end tests of platforminfo-sim: the program is run as a user runs it
  and its output, files and exit status are checked.
**/
#include "CliFixture.h"

#include <Board/BuiltinBoards.h>
#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/FirmwareVolume/Test/DescriptorTestBytes.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// This checks shapes rather than values. ASSERT guards whatever later lines index or convert, and
// EXPECT lets the remaining keys still be checked after a mismatch. The loops accept empty lists,
// so a report with no HOBs, PPIs or post codes passes here. The values themselves are compared in
// BootJsonRecordAgreesWithCmosAndHob.
TEST_F (CliTest, BootJsonHasEveryKeyWithItsShape)
{
  RUN Boot = Run ("boot --json");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  nlohmann::json Report = nlohmann::json::parse (Boot.Out);

  // The patterns are used with regex_match, which must cover the whole string. A status of
  // "0x0000000E" fits, while a lower-case digit or a ninth digit makes the match fail.
  const std::regex Status ("0x[0-9A-F]{8}");
  const std::regex Guid ("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  const std::regex HexNumber ("0x[0-9A-F]+");

  ASSERT_TRUE (Report["status"].is_string ());
  EXPECT_TRUE (std::regex_match (Report["status"].get<std::string>(), Status)) << Report["status"];

  // On a non-const object operator[] inserts null for a missing key. Without these contains checks
  // an absent record would look the same as one reported as null, which is a permitted value.
  ASSERT_TRUE (Report.contains ("record"));
  ASSERT_TRUE (Report.contains ("board_id"));
  if (!Report["record"].is_null ()) {
    const std::string Record = Report["record"].get<std::string>();
    // The record is 272 bytes, and each byte is two lower-case hex digits, which gives the 544
    // characters.
    EXPECT_TRUE (std::regex_match (Record, std::regex ("[0-9a-f]{544}")));
    ASSERT_TRUE (Report["board_id"].is_number ());
    // Byte N of the record starts at character 2 * N of the hex text, so the board id at 0x68 is
    // read from characters 208 and 209. It has to equal the separately reported board_id.
    EXPECT_EQ (std::stoi (Record.substr (2 * 0x68, 2), nullptr, 16), Report["board_id"].get<int>());
  } else {
    // Both keys are null together: without a record there is no board id to report.
    EXPECT_TRUE (Report["board_id"].is_null ());
  }

  ASSERT_TRUE (Report["cmos_extended"].is_object ());
  // The keys of this object are CMOS indexes written as text, such as "0x18", and the values are
  // plain JSON numbers.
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
    // The repeated group accepts an empty string, so a HOB without data passes as long as its
    // data_length is 0. An odd number of digits fails, since that would be half a byte.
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

// The board id is reported in several places, and this test ties them together for the board that
// boot uses when none is named. Unlike the shape test, it insists that a record exists, because
// the comparisons below would mean nothing with null on both sides.
TEST_F (CliTest, BootJsonRecordAgreesWithCmosAndHob)
{
  RUN Boot = Run ("boot --json");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  nlohmann::json Report = nlohmann::json::parse (Boot.Out);
  ASSERT_FALSE (Report["record"].is_null ());

  EXPECT_EQ (Report["status"], "0x00000000");
  // The extended bank holds the board id at index 0x18, while index 0x19 is expected to be 0 on
  // this board.
  EXPECT_EQ (Report["cmos_extended"]["0x18"], Report["board_id"]);
  EXPECT_EQ (Report["cmos_extended"]["0x19"], 0);

  bool Found = false;
  for (const auto &Hob : Report["hobs"]) {
    // The record's HOB is looked up by GUID rather than by position, so other HOBs may come before
    // or after it. Its data must be the same hex text as the record key, and its 272 bytes match
    // the 544 digits required above.
    if (Hob["guid"] == "1E2ACC41-E26A-483D-AFC7-A056C34E087B") {
      Found = true;
      EXPECT_EQ (Hob["data_length"], 272);
      EXPECT_EQ (Hob["data"], Report["record"]);
    }
  }

  // Without this flag a report lacking the HOB would pass, because the comparisons inside the loop
  // would not run at all.
  EXPECT_TRUE (Found) << "no platform info record HOB in " << Report["hobs"];
}

// The text report is checked by fragments rather than as a whole, so sections can grow without
// breaking the test. The fragments include column spacing, though, and a change of layout shows up
// as a missing section.
TEST_F (CliTest, BootTextShowsEverySection)
{
  RUN Boot = Run ("boot");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  // The setup byte appears here in three forms that must agree: the 0xA5 of the defaults section,
  // the ninth byte (index 8) of the SocketCommonRcConfig HOB dump, and the record field at 0x0DD.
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

// One run without --trace proves that the section is absent by default, and a second one with a
// limit of 3 proves that the cut is made and announced.
TEST_F (CliTest, TraceIsPrintedOnlyWhenAskedAndWithinItsLimit)
{
  RUN Plain = Run ("boot");
  ASSERT_EQ (Plain.Exit, 0) << Plain.Err;
  EXPECT_EQ (Plain.Out.find ("Register trace"), std::string::npos);

  RUN Traced = Run ("boot --trace --trace-limit 3");
  ASSERT_EQ (Traced.Exit, 0) << Traced.Err;
  size_t Start = Traced.Out.find ("== Register trace ==");
  ASSERT_NE (Start, std::string::npos);
  // The text is taken from the title to the end of the output, so the line count below relies on
  // the trace being the last section of the report. Anything printed after it would raise the
  // count.
  std::string Trace = Traced.Out.substr (Start);
  EXPECT_NE (Trace.find ("more entries"), std::string::npos) << Trace;
  EXPECT_EQ (std::count (Trace.begin (), Trace.end (), '\n'), 6) << Trace;   // title, header, 3 rows, "more"
}

// The expected rows are built from the same table of boards that the simulator library exposes, so
// a new built-in board is covered without a change here.
TEST_F (CliTest, BoardsListsEveryBuiltinBoard)
{
  RUN Boards = Run ("boards");
  ASSERT_EQ (Boards.Exit, 0) << Boards.Err;
  for (const sim::BUILTIN_BOARD &Board : sim::BuiltinBoards ()) {
    char Row[80];
    // The format repeats the column layout of the command: a name padded to 26 characters, then
    // the board id and the setup byte as two-digit hex. Such a row takes 40 characters, well
    // inside the buffer. If the command's columns change, this string has to change with them.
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
  EXPECT_NE (Check.Out.find (std::to_string (Count) + " of " + std::to_string (Count) + " boards meet their "
                            "expectations\n"),
             std::string::npos) << Check.Out;
  EXPECT_NE (Check.Out.find ("\n" + std::string ("pdr").append (23, ' ') + " ok       2 met\n"), std::string::npos) << Check.Out;
  EXPECT_EQ (Check.Out.find ("NOT MET"), std::string::npos) << Check.Out;
  EXPECT_NE (Check.Err.find ("[" + std::to_string (Count) + "/" + std::to_string (Count) + "] booting"),
             std::string::npos) << "progress on stderr:\n" << Check.Err;
}

/** Bad input: exit status 2 and a message on stderr that names the problem. **/
TEST_F (CliTest, BadInputFailsWithAClearMessage)
{
  WriteFile (mDir / "unknown-key.toml", "[pch]\ndevice_id = 0x18DC\nfrobnicate = 1\n");
  WriteFile (mDir / "syntax.toml", "[pch]\ndevice_id = = 3\n");
  WriteFile (mDir / "range.toml", "[pch]\nrevision_id = 0x100\n");
  // The value lies just below the lower bound of 0x40 that the message has to quote.
  WriteFile (mDir / "hob-budget.toml", "base = \"default\"\n[pei]\nhob_budget = 0x38\n");
  // The file is 65537 bytes long, one more than the 65536 that the message names, so it tests the
  // limit itself rather than an obviously huge file.
  WriteFile (mDir / "big.bin", std::string (64 * 1024 + 1, '\xFF'));
  WriteFile (mDir / "short-pdr.bin", std::string (100, '\0'));

  struct CASE {
    std::string    Arguments;
    std::string    Expected;
  };
  const std::string Dir = mDir.string ();
  // A case holds one expected fragment, so an input whose message must say two things is listed
  // twice. The unknown board is such a pair: the message names the wrong word and must also
  // mention "no-fru", one of the boards that do exist.
  const CASE        Cases[] = {
    { "boot --board '" + Dir + "/unknown-key.toml'", "unknown key 'frobnicate' in [pch]" },
    { "boot --board '" + Dir + "/unknown-key.toml'", "line 3" },
    { "boot --board '" + Dir + "/syntax.toml'", "line 2" },
    { "boot --board '" + Dir + "/range.toml'", "pch.revision_id = 0x100 is out of range (0x0 to 0xFF)" },
    { "boot --board '" + Dir + "/hob-budget.toml'", "pei.hob_budget = 0x38 is out of range (0x40 to 0x1000000)" },
    { "boot --board '" + Dir + "/missing.toml'", "no such file" },
    { "boot --board nonesuch", "unknown board 'nonesuch'" },
    { "boot --board nonesuch", "no-fru" },
    { "boot --fru '" + Dir + "/missing.bin'", "no such file" },
    { "boot --fru '" + Dir + "/big.bin'", "larger than 65536 bytes" },
    { "boot --pdr '" + Dir + "/short-pdr.bin'", "272" },
    { "fru show '" + Dir + "/missing.bin'", "no such file" },
  };

  for (const CASE &Case : Cases) {
    RUN Result = Run (Case.Arguments);
    EXPECT_EQ (Result.Exit, 2) << Case.Arguments << "\n" << Result.Err;
    EXPECT_NE (Result.Err.find (Case.Expected), std::string::npos)
      << Case.Arguments << ": expected '" << Case.Expected << "' in\n" << Result.Err;
    // Standard output has to stay empty, so that a caller who pipes the report onwards does not
    // receive part of one.
    EXPECT_TRUE (Result.Out.empty ()) << Case.Arguments << " printed a report for bad input:\n" << Result.Out;
  }
}

TEST_F (CliTest, MalformedTomlIsBadInputInEveryCommandThatReadsIt)
{
  // Documents on which the TOML parser's own internal checks fail, and a code
  // point in a gap of its Unicode tables: each one is bad input with a line
  // and column, in every build configuration, never an abort.
  struct DOCUMENT {
    // This is a std::string built with an explicit length where needed, since the first document
    // contains a NUL byte and a C string would end there.
    std::string    Bytes;
    // Lines and columns count from 1. In "d=2026-01-12T:" the colon that cannot start a time is
    // the 14th character, hence column 14.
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
    // The same bytes go through the board, FRU and setup descriptions, because each of these
    // commands reads TOML and has to turn a parser failure into the same kind of error. The --fru
    // option takes a description here by its .toml name.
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
    // Both build commands were given this output path, so its absence shows that neither of them
    // created the file before its input had been accepted.
    EXPECT_FALSE (fs::exists (mDir / "out.bin"));
  }
}

// The mistakes are only required to fail, without fixing the exact status: no command, an unknown
// option and a missing argument. Asking for help counts as success and prints to standard output.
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

// One description goes through build, show and boot, so an error in writing the image would show
// up as text lost in show or as a wrong board id in boot.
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
  // The boot uses the first 256 bytes of a FRU dump, so a built image has to fit within them.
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
    // The serial number has 15 characters, so 30 hex digits are taken from character 32 on. They
    // begin with 56, 43 and 2d, which are "V", "C" and "-" in ASCII.
    EXPECT_EQ (Record.substr (2 * 0x10, 2 * 15), "56432d524f554e442d545249502d37") << "serial text at 0x10";
  }
}

/**
  setup build / setup show: every example description builds, and show
  walks the file as the module does without changing it.
**/
TEST_F (CliTest, SetupBuildAndShowWalkEachExample)
{
  // Chosen is the index of the section the walk settles on, Hobs the number of HOBs it would
  // produce, and Stop the reason it ended, spelt as in the JSON output.
  struct CASE {
    const char  *Example;
    int         Chosen;
    size_t      Hobs;
    const char  *Stop;
  };
  // The damaged example is meant to build and to be shown with success: damage inside the contents
  // is reported as the reason for the stop, not as a failure of the command. The second example
  // shows that the chosen section need not be the first.
  const CASE Cases[] = {
    { "plain.toml",               0, 10, "record_list_end"            },
    { "second-section.toml",      1,  2, "record_list_end"            },
    { "marks-and-duplicate.toml", 0,  5, "record_list_end"            },
    { "damaged.toml",             0,  2, "data_size_past_section_end" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Example);
    const fs::path    Description = fs::path (PLATFORMINFO_SOURCE_DIR) / "Formats/SetupDefaults/examples" / Case.Example;
    // The same path is used again in each round. The build replaces the previous example, so the
    // sizes and contents below belong to the current case.
    const std::string File        = (mDir / "setup.ffs").string ();
    RUN               Build       = Run ("setup build '" + Description.string () + "' -o '" + File + "'");
    ASSERT_EQ (Build.Exit, 0) << Build.Err;
    // Comparing the whole output checks two things: the count equals the size on disk, and nothing
    // else is printed.
    EXPECT_EQ (Build.Out, "wrote " + std::to_string (fs::file_size (File)) + " bytes to " + File + "\n");
    // The contents are kept before either form of show runs and are compared again at the end of
    // the round, which would reveal a show that writes to its input.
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
    // The text form puts this same reason in square brackets, as checked above, so both forms must
    // use one set of names.
    EXPECT_EQ (View["stop"]["reason"], Case.Stop);
    EXPECT_EQ (ReadText (File), Before) << "show leaves the file as it was";
  }

  //
  // The HOB of "SocketCommonRcConfig" holds byte 8 of the chosen section's
  // record: 0xA5 in the built-in contents, 0x5C in the second section.
  //
  const std::string File = (mDir / "second.ffs").string ();
  ASSERT_EQ (Run ("setup build '" + (fs::path (PLATFORMINFO_SOURCE_DIR) / "Formats/SetupDefaults/examples/second-section.toml")
                                      .string () + "' -o '" + File + "'").Exit, 0);
  nlohmann::json View = nlohmann::json::parse (Run ("setup show --json '" + File + "'").Out);
  EXPECT_EQ (View["hobs"][0]["guid"], "4402CA38-808F-4279-BCEC-5BAF8D59092F");
  // Byte 8 is at characters 16 and 17 of the hex text. The first record in the JSON comes from the
  // chosen section, so reading the first section by mistake would not give this value.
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
      "line 2, column 1: unknown key 'frobnicate' in [section[0]]" },
    { "setup build '" + Dir + "/syntax.toml' -o '" + Dir + "/x.ffs'", "line 1" },
    { "setup build '" + Dir + "/range.toml' -o '" + Dir + "/x.ffs'",
      "line 4, column 9: section[0].record[0].state = 0x100 is out of range (0x0 to 0xFF)" },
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
  EXPECT_EQ (Run ("setup build '" + Dir + "/range.toml'").Exit, 2) << "-o is required";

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

/** The image file at Path as bytes. **/
std::vector<uint8_t>
ReadBytes (
  const fs::path  &Path
  )
{
  // ReadText opens the file in binary mode, so no byte is changed on the way. A file that cannot
  // be opened gives an empty vector, which then fails the comparison or size check of the caller.
  std::string Text = ReadText (Path);
  return std::vector<uint8_t> (Text.begin (), Text.end ());
}

// The counterpart of ReadBytes. Existing contents at Path are replaced, since WriteFile truncates,
// and NUL bytes survive because the string is built from a range and not from a C string.
VOID
WriteBytes (
  const fs::path              &Path,
  const std::vector<uint8_t>  &Bytes
  )
{
  WriteFile (Path, std::string (Bytes.begin (), Bytes.end ()));
}

/**
  A flash image as engineers hold one: erased space, a volume whose
  FREEFORM file has another name, the volume of the defaults file (`setup
  build --fv`), a volume with a broken header checksum, erased space. The
  module must find its defaults in the second volume and boot with the
  record a board given the bare file gives.
**/
TEST_F (CliTest, FlashImageBootsWithTheRecordOfTheBareDefaultsFile)
{
  const std::string Dir   = mDir.string ();
  const std::string Plain = (fs::path (PLATFORMINFO_SOURCE_DIR) / "Formats/SetupDefaults/examples/plain.toml").string ();
  // The decoy holds the same variable as the real defaults but under another file name GUID and
  // filled with 0x77. If the file were picked by its contents instead of its name, the record
  // would differ from that of the bare file.
  WriteFile (mDir / "other.toml", "[file]\nname = \"22222222-0000-0000-0000-000000000001\"\n[[section]]\n"
                                  "[[section.record]]\nvariable = \"SocketCommonRcConfig\"\nfill = 0x77\n");
  ASSERT_EQ (Run ("setup build '" + Plain + "' -o '" + Dir + "/setup.ffs'").Exit, 0);
  RUN Build = Run ("setup build '" + Plain + "' --fv -o '" + Dir + "/setup.fv'");
  ASSERT_EQ (Build.Exit, 0) << Build.Err;
  // The volume takes 12288 bytes, or 0x3000. The offsets expected further down depend on the sizes
  // of the volumes placed before each one.
  EXPECT_EQ (Build.Out, "wrote 12288 bytes to " + Dir + "/setup.fv\n");
  ASSERT_EQ (Run ("setup build '" + Dir + "/other.toml' --fv -o '" + Dir + "/other.fv'").Exit, 0);

  std::vector<uint8_t> Broken = ReadBytes (mDir / "other.fv");
  // A single flipped bit in the header checksum is enough to make the volume invalid, while its
  // signature and length remain, so it is still found and can be listed as damaged.
  Broken[50] ^= 0x01;                                          // header checksum
  std::vector<uint8_t> Image (0x1000, 0xFF);
  // The pieces follow the first 0x1000 erased bytes in this order: the decoy volume at 0x1000, the
  // volume with the defaults at 0x2000, the broken one at 0x5000, and a final erased block.
  for (const std::vector<uint8_t> &Piece : { ReadBytes (mDir / "other.fv"), ReadBytes (mDir / "setup.fv"), Broken,
                                             std::vector<uint8_t> (0x1000, 0xFF) }) {
    Image.insert (Image.end (), Piece.begin (), Piece.end ());
  }
  WriteBytes (mDir / "board.rom", Image);
  // The descriptions name their files without a folder, and Run does not change the working
  // directory. The simulator therefore has to look for them next to the description.
  WriteFile (mDir / "bare.toml", "base = \"default\"\n[setup]\ndefaults_file = \"setup.ffs\"\n");
  WriteFile (mDir / "flash.toml", "base = \"default\"\n[flash]\nimage = \"board.rom\"\n");

  // Three ways lead to the same defaults: the bare file named in a board description, the image
  // given by --flash, and the image named in a board description. The first serves as the
  // reference for the other two.
  RUN Bare  = Run ("boot --json --board '" + Dir + "/bare.toml'");
  RUN Flash = Run ("boot --json --flash '" + Dir + "/board.rom'");
  RUN Board = Run ("boot --json --board '" + Dir + "/flash.toml'");
  ASSERT_EQ (Bare.Exit, 0) << Bare.Err;
  ASSERT_EQ (Flash.Exit, 0) << Flash.Err;
  ASSERT_EQ (Board.Exit, 0) << Board.Err;
  nlohmann::json BareJson  = nlohmann::json::parse (Bare.Out);
  nlohmann::json FlashJson = nlohmann::json::parse (Flash.Out);
  ASSERT_TRUE (BareJson["record"].is_string ());
  EXPECT_EQ (FlashJson["record"], BareJson["record"]);
  EXPECT_EQ (FlashJson["hobs"], BareJson["hobs"]);
  EXPECT_EQ (nlohmann::json::parse (Board.Out)["record"], BareJson["record"]);

  //
  // The setup HOBs come from the second volume: an image of the first one
  // alone gives none, and the module reports the missing defaults.
  //
  auto HasCommonRcHob = [] (const nlohmann::json &Report) {
    for (const nlohmann::json &Hob : Report["hobs"]) {
      if (Hob["guid"] == "4402CA38-808F-4279-BCEC-5BAF8D59092F") {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE (HasCommonRcHob (FlashJson)) << FlashJson["hobs"];
  EXPECT_EQ (FlashJson["assertions"], 0);
  // Only the output is used here, not the exit status. The boot has to produce a complete JSON
  // report even though the module found no defaults, and that condition shows in the assertion
  // count.
  nlohmann::json FirstOnly = nlohmann::json::parse (Run ("boot --json --flash '" + Dir + "/other.fv'").Out);
  EXPECT_FALSE (HasCommonRcHob (FirstOnly)) << FirstOnly["hobs"];
  EXPECT_GT (FirstOnly["assertions"].get<int>(), 0);

  // This is a reference into FlashJson, which has to outlive it. The size is asserted first,
  // because indexing a const JSON array past its end is undefined behaviour.
  const nlohmann::json &Volumes = FlashJson["flash"]["volumes"];
  ASSERT_EQ (Volumes.size (), 3u) << FlashJson["flash"];
  // Three volumes are found but two are handed over: the one with the wrong checksum is listed
  // with a reason and goes no further.
  EXPECT_EQ (FlashJson["flash"]["handed"], 2);
  EXPECT_EQ (Volumes[0]["offset"], 0x1000);
  EXPECT_EQ (Volumes[1]["offset"], 0x2000);
  EXPECT_EQ (Volumes[1]["status"], "handed");
  EXPECT_EQ (Volumes[2]["status"], "damaged");
  EXPECT_NE (Volumes[2]["reason"].get<std::string>().find ("header checksum wrong"), std::string::npos);

  RUN Text = Run ("boot --flash '" + Dir + "/board.rom'");
  EXPECT_NE (Text.Out.find ("== Flash image ==\n"), std::string::npos) << Text.Out;
  // The defaults file starts 0x48 bytes into the volume at 0x2000, after the volume header, which
  // gives the 0x2048 in the text. Volume numbers count from 0, so #1 is the second volume.
  EXPECT_NE (Text.Out.find ("2 handed to the PEI Foundation; setup defaults file in volume #1 at 0x2048"),
             std::string::npos) << Text.Out;

  //
  // setup show takes the image as it takes the bare file.
  //
  RUN Show = Run ("setup show '" + Dir + "/board.rom'");
  ASSERT_EQ (Show.Exit, 0) << Show.Err;
  EXPECT_NE (Show.Out.find ("The module takes the setup defaults file in volume #1"), std::string::npos) << Show.Out;
  // The complete text shown for the bare file must appear inside the text for the image, so the
  // image view may only add to it.
  EXPECT_NE (Show.Out.find (Run ("setup show '" + Dir + "/setup.ffs'").Out), std::string::npos) << Show.Out;
  EXPECT_EQ (nlohmann::json::parse (Run ("setup show --json '" + Dir + "/board.rom'").Out)["hobs"],
             nlohmann::json::parse (Run ("setup show --json '" + Dir + "/setup.ffs'").Out)["hobs"]);

  RUN Missing = Run ("boot --flash '" + Dir + "/missing.rom'");
  EXPECT_EQ (Missing.Exit, 2);
  // The message has to begin with the option concerned, since a boot can take several file options
  // at once.
  EXPECT_NE (Missing.Err.find ("--flash: "), std::string::npos) << Missing.Err;
}

/** One row of a UEFIExtract report: type, subtype, base, size, name. **/
struct EXTRACT_ROW {
  std::string    Type;
  std::string    Subtype;
  size_t         Base = 0;
  size_t         Size = 0;
  std::string    Name;
};

// The report indents names with dashes, so leading dashes and spaces are both dropped, while at
// the end only spaces are. For example, "-- Raw section " becomes "Raw section". Text made of
// dashes and spaces alone gives an empty string, and dashes inside a GUID are untouched.
std::string
Trim (
  const std::string  &Text
  )
{
  size_t First = Text.find_first_not_of (" -");
  size_t Last  = Text.find_last_not_of (' ');
  return First == std::string::npos ? std::string () : Text.substr (First, Last - First + 1);
}

// The report is a table with one item per line and cells separated by "|". The order of the lines
// is kept, and the callers depend on that: they assign a section to the file above it and a file
// to the volume above it. An empty report gives no rows.
std::vector<EXTRACT_ROW>
ParseExtractReport (
  const std::string  &Report
  )
{
  std::vector<EXTRACT_ROW> Rows;
  std::istringstream       Lines (Report);
  std::string              Line;
  std::getline (Lines, Line);                                  // the column titles
  while (std::getline (Lines, Line)) {
    std::vector<std::string> Cells;
    std::istringstream       Columns (Line);
    std::string              Cell;
    while (std::getline (Columns, Cell, '|')) {
      Cells.push_back (Cell);
    }
    // Shorter lines, such as blank ones, are not items. The test also protects the cell accesses
    // below, the highest of which is index 5.
    if (Cells.size () < 6) {
      continue;
    }
    EXTRACT_ROW Row;
    Row.Type    = Trim (Cells[0]);
    Row.Subtype = Trim (Cells[1]);
    // Items inside compressed data have no base in the image: "N/A".
    Row.Base    = Cells[2].find ("N/A") != std::string::npos ? SIZE_MAX : std::stoul (Cells[2], nullptr, 16);
    // Sizes are read as hex, like the bases. Text that is no number makes std::stoul throw, which
    // gtest reports as a failure of the test that called this function.
    Row.Size    = std::stoul (Cells[3], nullptr, 16);
    Row.Name    = Trim (Cells[5]);
    Rows.push_back (Row);
  }
  return Rows;
}

/**
  The standard UEFI image tool reads the volumes `setup build --fv` and the
  simulator's volume builder write: an FFSv2 volume, each file by its GUID
  and type, each section at its size, and no checksum complaint.
**/
TEST_F (CliTest, UefiExtractReadsTheVolumesWeWrite)
{
  // The shell's own lookup decides whether the tool is there. GTEST_SKIP leaves the test at this
  // point and records it as skipped, so a machine without the tool does not report a failure.
  if (std::system ("command -v UEFIExtract >/dev/null 2>&1") != 0) {
    GTEST_SKIP () << "UEFIExtract is not installed (Debian package uefitool-cli, which scripts/install-deps.sh "
                     "installs); the interoperability check did not run";
  }

  const std::string Dir    = mDir.string ();
  const std::string Second = (fs::path (PLATFORMINFO_SOURCE_DIR) / "Formats/SetupDefaults/examples/second-section.toml")
                               .string ();
  ASSERT_EQ (Run ("setup build '" + Second + "' -o '" + Dir + "/setup.ffs'").Exit, 0);
  ASSERT_EQ (Run ("setup build '" + Second + "' --fv -o '" + Dir + "/setup.fv'").Exit, 0);
  const std::vector<uint8_t> Defaults = ReadBytes (mDir / "setup.ffs");
  // The section sizes expected from the tool come from the project's own decoder, so two
  // independent readers have to agree about the same file.
  const setup::SETUP_FILE_VIEW Walk   = setup::DecodeSetupFile (Defaults);
  ASSERT_EQ (Walk.Sections.size (), 2u);

  //
  // The simulator's builder: the defaults file, a RAW file and a FREEFORM
  // file of one raw section.
  //
  setup::GUID RawName, SectionName;
  ASSERT_TRUE (setup::ParseGuid ("66666666-0000-0000-0000-000000000001", &RawName));
  ASSERT_TRUE (setup::ParseGuid ("66666666-0000-0000-0000-000000000002", &SectionName));
  // The section is 54 bytes long: a header of 4 and 50 bytes of contents. Its first three bytes
  // hold the size, lowest byte first, and the fourth is the type for raw data. The fill value is
  // overwritten in these four bytes.
  std::vector<uint8_t> Section (4 + 50, 0x5A);
  Section[0] = 54;
  Section[1] = Section[2] = 0;
  Section[3] = 0x19;
  std::vector<uint8_t> Built;
  std::string          Error;
  // The builder receives a name, a type and a body for each file and writes the file headers
  // itself. The 24-byte header of the defaults file is therefore cut off, or it would end up
  // inside the body. The RAW file has an odd length of 33 bytes, so the next file can be placed
  // correctly only if padding is added.
  ASSERT_TRUE (flash::BuildVolume ({ { setup::gSetupDefaultsFileGuid, 0x02,
                                       std::vector<uint8_t> (Defaults.begin () + 24, Defaults.end ()) },
                                     { RawName, 0x01, std::vector<uint8_t> (33, 0xC3) },
                                     { SectionName, 0x02, Section } }, 0, &Built, &Error)) << Error;
  WriteBytes (mDir / "built.fv", Built);

  // One expected file. Size includes the 24-byte file header, so the RAW body of 33 bytes is
  // listed as 57 and the FREEFORM file with its 54-byte section as 78.
  struct FILE_ROW {
    std::string          Guid;
    const char           *Subtype;
    size_t               Size;
    std::vector<size_t>  Sections;    // raw section sizes
  };
  struct CASE {
    const char              *Volume;
    size_t                  Length;
    std::vector<FILE_ROW>   Files;
  };
  const std::string SetupGuid = "1AE42876-008F-4161-B2B7-1C0D15C5EF43";
  const CASE Cases[] = {
    { "setup.fv", 0x1000, { { SetupGuid, "Freeform", Defaults.size (), { Walk.Sections[0].Length,
                                                                          Walk.Sections[1].Length } } } },
    { "built.fv", Built.size (), { { SetupGuid, "Freeform", Defaults.size (), { Walk.Sections[0].Length,
                                                                                 Walk.Sections[1].Length } },
                                   { "66666666-0000-0000-0000-000000000001", "Raw", 24 + 33, {} },
                                   { "66666666-0000-0000-0000-000000000002", "Freeform", 24 + 54, { 54 } } } },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Volume);
    const fs::path Path    = mDir / Case.Volume;
    // The tool writes its report next to the image, under the image's name with ".report.txt"
    // added. Its messages go to extract.txt, which is kept apart so that they can be searched for
    // complaints.
    std::string    Command = "cd '" + Dir + "' && UEFIExtract '" + Path.string () + "' report >'" + Dir +
                             "/extract.txt' 2>&1";
    ASSERT_EQ (std::system (Command.c_str ()), 0) << ReadText (mDir / "extract.txt");
    std::string Messages = ReadText (mDir / "extract.txt");
    std::string Lower    = Messages;
    // The messages are lowered before the search, so a complaint is found however it is
    // capitalised. The lambda takes an unsigned char because std::tolower must not receive a
    // negative value.
    std::transform (Lower.begin (), Lower.end (), Lower.begin (), [](unsigned char C) { return std::tolower (C); });
    EXPECT_EQ (Lower.find ("checksum"), std::string::npos) << Messages;
    EXPECT_EQ (Lower.find ("invalid"), std::string::npos) << Messages;

    std::vector<EXTRACT_ROW> Rows = ParseExtractReport (ReadText (Path.string () + ".report.txt"));
    auto Volume = std::find_if (Rows.begin (), Rows.end (), [](const EXTRACT_ROW &Row) { return Row.Type == "Volume"; });
    // The iterator is checked before it is used, since a report without a volume row would
    // otherwise be read past its end.
    ASSERT_NE (Volume, Rows.end ());
    EXPECT_EQ (Volume->Subtype, "FFSv2");
    EXPECT_EQ (Volume->Base, 0u);
    EXPECT_EQ (Volume->Size, fs::file_size (Path));
    // This is the GUID of the FFSv2 file system, which the tool gives as the name of the volume.
    EXPECT_EQ (Volume->Name, "8C8CE578-8A3D-4F1C-9935-896185C32DD3");

    std::vector<FILE_ROW> Seen;
    // Rows come in tree order, with the sections of a file below it, so each section size is added
    // to the file seen last. A section before the first file is ignored.
    for (const EXTRACT_ROW &Row : Rows) {
      if (Row.Type == "File") {
        // The subtype is turned into a string literal because FILE_ROW holds a plain pointer.
        // Anything other than the two expected kinds becomes "?", which fails the comparison
        // below.
        Seen.push_back ({ Row.Name, Row.Subtype == "Freeform" ? "Freeform" : (Row.Subtype == "Raw" ? "Raw" : "?"),
                          Row.Size, {} });
      } else if (Row.Type == "Section" && !Seen.empty ()) {
        EXPECT_EQ (Row.Subtype, "Raw");
        Seen.back ().Sections.push_back (Row.Size);
      }
    }
    // Equal counts are asserted first, because the loop uses one index for both lists.
    ASSERT_EQ (Seen.size (), Case.Files.size ());
    for (size_t Index = 0; Index < Seen.size (); Index++) {
      EXPECT_EQ (Seen[Index].Guid, Case.Files[Index].Guid);
      EXPECT_STREQ (Seen[Index].Subtype, Case.Files[Index].Subtype);
      EXPECT_EQ (Seen[Index].Size, Case.Files[Index].Size);
      EXPECT_EQ (Seen[Index].Sections, Case.Files[Index].Sections);
    }
  }
}

/** UEFIExtract's complaints about an image: every message line naming a checksum or "invalid". **/
std::string
UefiExtractComplaints (
  const fs::path  &Dir,
  const fs::path  &Image
  )
{
  // A report left by an earlier run is removed, so a later ParseExtractReport cannot read old
  // results after a failed extraction.
  fs::remove (Image.string () + ".report.txt");
  std::string Command = "cd '" + Dir.string () + "' && UEFIExtract '" + Image.string () + "' report >'" +
                        Dir.string () + "/extract.txt' 2>&1";
  // A failed run is returned as text. Callers compare the result with an empty string, so the
  // failure and the tool's own output then appear in the test message.
  if (std::system (Command.c_str ()) != 0) {
    return "UEFIExtract failed: " + ReadText (Dir / "extract.txt");
  }
  std::istringstream Lines (ReadText (Dir / "extract.txt"));
  std::string        Line, Complaints;
  while (std::getline (Lines, Line)) {
    std::string Lower = Line;
    std::transform (Lower.begin (), Lower.end (), Lower.begin (), [](unsigned char C) { return std::tolower (C); });
    if (Lower.find ("checksum") != std::string::npos || Lower.find ("invalid") != std::string::npos) {
      // The original line is kept, not the lowered copy, so the message reads as the tool printed
      // it.
      Complaints += Line + "\n";
    }
  }
  return Complaints;
}

/** Debian's OVMF code image for IA32. **/
const char *const OVMF_CODE_IMAGE = "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd";

/** Why the checks on OVMF's image cannot run here (its package, liblzma, UEFIExtract), or "". **/
std::string
OvmfCheckMissing ()
{
  if (!fs::exists (OVMF_CODE_IMAGE)) {
    return std::string (OVMF_CODE_IMAGE) + " is not there (Debian package ovmf-ia32, which scripts/install-deps.sh "
                                           "installs); the check on a real firmware image did not run";
  }
  if (!flash::LzmaAvailable () || std::system ("command -v UEFIExtract >/dev/null 2>&1") != 0) {
    return "needs liblzma in this build and UEFIExtract (uefitool-cli)";
  }
  return std::string ();
}

/** A small PEIM file: a TRUE depex, a raw section, a user-interface section; data aligned to 128 bytes. **/
std::vector<uint8_t>
SmallPeim (
  const std::string  &Guid
  )
{
  // Three sections make 42 bytes: 8 for the depex with its padding, 20 for the raw section and 14
  // for the name. Each starts at a multiple of 4 (0, 8 and 28), as sections must. The name section
  // holds "Test" in UTF-16 with a terminating zero, and flash show later prints that name.
  std::vector<uint8_t> Body = { 6, 0, 0, 0x1B, 0x06, 0x08, 0, 0,            // PEI depex: TRUE END, padded to 4
                                0x14, 0, 0, 0x19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                0x0E, 0, 0, 0x15, 'T', 0, 'e', 0, 's', 0, 't', 0, 0, 0 };
  setup::GUID Name;
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a vector.
  EXPECT_TRUE (setup::ParseGuid (Guid, &Name));
  // Sized once and filled in place (GCC 12's link-time optimiser warns on
  // a vector grown by resize and insert).
  std::vector<uint8_t> File (24 + Body.size (), 0);
  std::copy (Name.Bytes.begin (), Name.Bytes.end (), File.begin ());
  File[18] = 0x06;                   // PEIM
  File[19] = 0x10;                   // data alignment 128
  size_t Size = 24 + Body.size ();
  // The size field has three bytes, lowest first, and counts the header too: 24 + 42 = 66, stored
  // as 0x42, 0, 0.
  File[20] = static_cast<uint8_t>(Size);
  File[21] = static_cast<uint8_t>(Size >> 8);
  File[22] = 0;
  File[23] = 0xF8;
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < 24; Index++) {
    // The file checksum at byte 17 and the state at byte 23 are left out, as the header checksum
    // is defined without them. Byte 16, the checksum itself, is still 0 at this point and so adds
    // nothing. The size, type and name must be in place before this loop.
    Sum = static_cast<uint8_t>(Sum + (Index == 17 || Index == 23 ? 0 : File[Index]));
  }
  // The header bytes counted above now add up to 0 modulo 256. A sum of 0 gives 0x100, which the
  // cast turns into 0.
  File[16] = static_cast<uint8_t>(0x100 - Sum);
  // The attributes do not ask for a checksum of the contents, and for such files the format
  // prescribes this fixed value. The body can therefore be copied in afterwards.
  File[17] = 0xAA;
  std::copy (Body.begin (), Body.end (), File.begin () + 24);
  return File;
}

/**
  flash show and flash add on an image the tool builds: a volume of two
  PEIMs inside an LZMA section of a volume-image file in an outer volume.
  The added file is listed inside, the input is untouched, UEFIExtract
  reads the result without a complaint; the refusals exit 2 and write
  nothing.
**/
TEST_F (CliTest, FlashAddIntoACompressedVolumeReadsCleanlyInUefiExtract)
{
  if (!flash::LzmaAvailable ()) {
    GTEST_SKIP () << "this build has no liblzma (the -m32 build)";
  }
  const std::string    Dir = mDir.string ();
  std::vector<uint8_t> First  = SmallPeim ("ABCD0001-0000-4000-8000-000000000001");
  std::vector<uint8_t> Second = SmallPeim ("ABCD0001-0000-4000-8000-000000000002");
  std::vector<uint8_t> Inner, Body, Outer;
  std::string          Error;
  std::vector<flash::VOLUME_FILE> Files;
  // BuildVolume wants the name and the body separately, so each complete file is taken apart
  // again: the GUID is in the first 16 bytes and the body starts after the 24-byte header.
  // Pointers in the list avoid copying the two files.
  for (const std::vector<uint8_t> *File : { &First, &Second }) {
    flash::VOLUME_FILE Entry;
    std::memcpy (Entry.Name.Bytes.data (), File->data (), 16);
    Entry.Type = 0x06;
    Entry.Body.assign (File->begin () + 24, File->end ());
    Files.push_back (Entry);
  }
  // The image is built from the inside out: a volume of 0x2000 bytes with the two PEIMs, then its
  // compressed form as a file body, then an outer volume of 0x4000 bytes holding that file. The
  // JSON checks below rely on the inner size.
  ASSERT_TRUE (flash::BuildVolume (Files, 0x2000, &Inner, &Error)) << Error;
  ASSERT_TRUE (flash::MakeCompressedVolumeImageBody (Inner, flash::DefaultLzmaParams (), &Body, &Error)) << Error;
  flash::VOLUME_FILE Wrapper;
  ASSERT_TRUE (setup::ParseGuid ("ABCD0000-0000-4000-8000-0000000000FF", &Wrapper.Name));
  Wrapper.Type = 0x0B;
  Wrapper.Body = Body;
  ASSERT_TRUE (flash::BuildVolume ({ Wrapper }, 0x4000, &Outer, &Error)) << Error;
  WriteBytes (mDir / "image.fd", Outer);
  WriteBytes (mDir / "new.ffs", SmallPeim ("ABCD0001-0000-4000-8000-000000000003"));
  // The starting image must be free of complaints when the tool is present. A complaint about the
  // output can then be put down to flash add.
  if (std::system ("command -v UEFIExtract >/dev/null 2>&1") == 0) {
    ASSERT_EQ (UefiExtractComplaints (mDir, mDir / "image.fd"), "");
  }

  RUN Show = Run ("flash show '" + Dir + "/image.fd'");
  ASSERT_EQ (Show.Exit, 0) << Show.Err;
  EXPECT_NE (Show.Out.find ("(LZMA)"), std::string::npos) << Show.Out;
  EXPECT_NE (Show.Out.find ("volume #1"), std::string::npos) << Show.Out;
  // The second PEIM is visible only after the LZMA section has been decoded, and its name "Test"
  // comes from the user-interface section that SmallPeim writes.
  EXPECT_NE (Show.Out.find ("ABCD0001-0000-4000-8000-000000000002 0x06 PEIM \"Test\""), std::string::npos) << Show.Out;

  // No volume is named, so the tool has to choose one. It must take the inner volume #1 and give
  // its reason, which is that PEIMs are already there.
  RUN Add = Run ("flash add '" + Dir + "/image.fd' '" + Dir + "/new.ffs' -o '" + Dir + "/out.fd'");
  ASSERT_EQ (Add.Exit, 0) << Add.Err;
  EXPECT_NE (Add.Out.find ("to volume #1"), std::string::npos) << Add.Out;
  EXPECT_NE (Add.Out.find ("chosen: it holds PEIMs"), std::string::npos) << Add.Out;
  // The bytes written at the start are still in memory and serve as the reference, here and again
  // after the refusals.
  EXPECT_EQ (ReadBytes (mDir / "image.fd"), Outer);
  RUN Again = Run ("flash show '" + Dir + "/out.fd'");
  ASSERT_EQ (Again.Exit, 0);
  size_t Listed = Again.Out.find ("ABCD0001-0000-4000-8000-000000000003 0x06 PEIM \"Test\"");
  ASSERT_NE (Listed, std::string::npos) << Again.Out;
  // The new file has to be listed after the heading of volume #1. Were that heading missing, find
  // would return npos, the largest value, and the comparison would fail as well.
  EXPECT_GT (Listed, Again.Out.find ("volume #1")) << Again.Out;
  RUN Json = Run ("flash show --json '" + Dir + "/out.fd'");
  ASSERT_EQ (Json.Exit, 0) << Json.Err;
  nlohmann::json Tree = nlohmann::json::parse (Json.Out);
  bool           InInner = false;
  // The nodes form one flat list, and the tree is expressed by parent, an index into the same
  // list. The parent of the added file must be the volume numbered 1 that exists only in decoded
  // data.
  for (const auto &Node : Tree["nodes"]) {
    if (Node["kind"] == "file" && Node["name"] == "ABCD0001-0000-4000-8000-000000000003") {
      const auto &Volume = Tree["nodes"][Node["parent"].get<size_t>()];
      InInner = Volume["kind"] == "volume" && Volume["number"] == 1 && Volume["in"] == "decoded";
      EXPECT_EQ (Node["type"], 6);
      EXPECT_EQ (Node["alignment"], 128);
      EXPECT_EQ (Node["complete"], true);
    }
    if (Node["kind"] == "section" && Node.contains ("lzma")) {
      EXPECT_EQ (Node["lzma"]["properties"], 0x5D);
      EXPECT_EQ (Node["lzma"]["dictionary"], 16 << 20);
      // The decompressed data is a section with its 4-byte header followed by the inner volume of
      // 0x2000 bytes, so 8196 bytes in all. Adding a file keeps the inner volume at its size.
      EXPECT_EQ (Node["lzma"]["uncompressed_size"], 4 + 0x2000);
    }
  }
  EXPECT_TRUE (InInner) << Json.Out;

  // -o -: the image on standard output, the same bytes; the report on standard error.
  RUN Piped = RunScript ("\"$SIM\" flash add image.fd new.ffs -o - >piped.fd 2>report.txt");
  ASSERT_EQ (Piped.Exit, 0) << ReadText (mDir / "report.txt");
  EXPECT_EQ (ReadBytes (mDir / "piped.fd"), ReadBytes (mDir / "out.fd"));
  EXPECT_NE (ReadText (mDir / "report.txt").find ("to volume #1"), std::string::npos);

  // The checks up to here do not need the external tool and have already run. What follows begins
  // with its reading of the output.
  if (std::system ("command -v UEFIExtract >/dev/null 2>&1") != 0) {
    GTEST_SKIP () << "UEFIExtract is not installed (Debian package uefitool-cli, which scripts/install-deps.sh "
                     "installs); the interoperability check did not run";
  }
  EXPECT_EQ (UefiExtractComplaints (mDir, mDir / "out.fd"), "");
  std::vector<EXTRACT_ROW> Rows = ParseExtractReport (ReadText (mDir / "out.fd.report.txt"));
  std::vector<std::string> Seen;
  for (const EXTRACT_ROW &Row : Rows) {
    // Names are cut to 36 characters, the length of a GUID, so text that the tool may add after it
    // does not disturb the comparison. The shorter "Volume image section" is unaffected.
    Seen.push_back (Row.Type + "|" + Row.Subtype + "|" + Row.Name.substr (0, 36));
  }
  auto Has = [&](const std::string &Entry) { return std::find (Seen.begin (), Seen.end (), Entry) != Seen.end (); };
  EXPECT_TRUE (Has ("Section|GUID defined|EE4E5898-3914-4259-9D6E-DC7BD79403CF"));
  EXPECT_TRUE (Has ("Section|Volume image|Volume image section"));
  for (const char *Guid : { "ABCD0001-0000-4000-8000-000000000001", "ABCD0001-0000-4000-8000-000000000002",
                            "ABCD0001-0000-4000-8000-000000000003" }) {
    EXPECT_TRUE (Has (std::string ("File|PEI module|") + Guid)) << Guid;
  }

  //
  // Refusals: the input as output (also spelt another way), the GUID
  // already there, a damaged file. Nothing is written.
  //
  struct CASE {
    std::string  Arguments;
    const char   *Message;
  };
  // The second case reaches the input through "..", so comparing the two paths as text would not
  // be enough to notice it. The third uses out.fd as input, because that image already holds the
  // file. The fourth offers a whole image where a single file is expected.
  const CASE Cases[] = {
    { "flash add '" + Dir + "/image.fd' '" + Dir + "/new.ffs' -o '" + Dir + "/image.fd'", "is the input image" },
    { "flash add '" + Dir + "/image.fd' '" + Dir + "/new.ffs' -o '" + Dir + "/../" + mDir.filename ().string () +
        "/image.fd'", "is the input image" },
    { "flash add '" + Dir + "/out.fd' '" + Dir + "/new.ffs' -o '" + Dir + "/refused.fd'", "is already in volume #1" },
    { "flash add '" + Dir + "/image.fd' '" + Dir + "/image.fd' -o '" + Dir + "/refused.fd'", "malformed" },
    { "flash add '" + Dir + "/image.fd' '" + Dir + "/new.ffs' --volume 6 -o '" + Dir + "/refused.fd'",
      "no volume 6" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Arguments);
    RUN Refused = Run (Case.Arguments);
    EXPECT_EQ (Refused.Exit, 2);
    EXPECT_NE (Refused.Err.find (Case.Message), std::string::npos) << Refused.Err;
  }
  // The cases that do not write over the input share this output name, so a single check covers
  // them, and the line below covers the cases that name the input itself.
  EXPECT_FALSE (fs::exists (mDir / "refused.fd"));
  EXPECT_EQ (ReadBytes (mDir / "image.fd"), Outer);
}

/**
  The real thing: Debian's OVMF for IA32 (a code image of two volumes, the
  PEI and DXE volumes inside an LZMA section of the first). A PEIM goes into
  the PEI volume and its apriori file; UEFIExtract reads the result without
  a complaint and finds it there, and the firmware still boots from it.
**/
TEST_F (CliTest, FlashAddIntoOvmfReadsCleanlyInUefiExtract)
{
  const fs::path Ovmf = OVMF_CODE_IMAGE;
  if (std::string Missing = OvmfCheckMissing (); !Missing.empty ()) {
    GTEST_SKIP () << Missing;
  }
  const std::string Dir = mDir.string ();
  fs::copy_file (Ovmf, mDir / "code.fd");
  WriteBytes (mDir / "new.ffs", SmallPeim ("ABCD0002-0000-4000-8000-000000000001"));
  RUN Add = Run ("flash add '" + Dir + "/code.fd' '" + Dir + "/new.ffs' --apriori -o '" + Dir + "/out.fd'");
  ASSERT_EQ (Add.Exit, 0) << Add.Err;
  EXPECT_NE (Add.Out.find ("6938079B-B503-4E3D-9D24-B28337A25806"), std::string::npos) << Add.Out;
  EXPECT_EQ (UefiExtractComplaints (mDir, mDir / "out.fd"), "");

  std::vector<EXTRACT_ROW> Rows = ParseExtractReport (ReadText (mDir / "out.fd.report.txt"));
  std::string              Volume;
  bool                     Found = false, Apriori = false;
  for (const EXTRACT_ROW &Row : Rows) {
    if (Row.Type == "Volume") {
      Volume = Row.Name;
    }
    if (Row.Type == "File" && Row.Name.rfind ("ABCD0002-0000-4000-8000-000000000001", 0) == 0) {
      Found = Volume.rfind ("6938079B-B503-4E3D-9D24-B28337A25806", 0) == 0;
      EXPECT_EQ (Row.Subtype, "PEI module");
    }
    if (Row.Type == "File" && Row.Name.rfind ("1B45CC0A-156A-428A-AF62-49864DA0E6E6", 0) == 0) {
      Apriori = Row.Size == 0x3C;                       // 24 + a raw section of two GUIDs
    }
  }
  EXPECT_TRUE (Found);
  EXPECT_TRUE (Apriori);

  //
  // The firmware's own decoder takes the recompressed stream: OVMF boots
  // the image to its shell on COM1 (with no boot device), as it does the
  // original. The added file has no image, so the PEI Foundation passes it
  // over.
  //
  if (std::system ("command -v qemu-system-i386 >/dev/null 2>&1") != 0) {
    GTEST_SKIP () << "qemu-system-i386 is not installed (qemu-system-x86): the boot of the rebuilt image did not run";
  }
  RUN Boot = RunScript (
    "cp /usr/share/OVMF/OVMF32_VARS_4M.fd vars.fd\n"
    "qemu-system-i386 -machine q35 -m 256 -display none -monitor none -net none -no-reboot \\\n"
    "  -drive if=pflash,format=raw,unit=0,readonly=on,file=out.fd -drive if=pflash,format=raw,unit=1,file=vars.fd \\\n"
    "  -serial file:com1.txt >/dev/null 2>&1 &\n"
    "pid=$!\n"
    "for i in $(seq 1 120); do grep -q 'Shell>' com1.txt 2>/dev/null && break; sleep 0.5; done\n"
    "kill $pid; wait $pid 2>/dev/null\n"
    "grep -q 'Shell>' com1.txt");
  EXPECT_EQ (Boot.Exit, 0) << "OVMF did not reach its shell with the rebuilt image; COM1: "
                           << ReadText (mDir / "com1.txt");
}

/**
  replace, remove and extract on Debian's OVMF image, in its PEI volume
  inside the LZMA section: a file replaced by a larger one of its name
  (the last of its volume: it grows into the free space), taken out again,
  cut out as stored and by section; UEFIExtract reads every image written
  without a complaint. Several files go in with one add, one recompression.
**/
TEST_F (CliTest, FlashReplaceRemoveAndExtractOnOvmfReadCleanlyInUefiExtract)
{
  const fs::path Ovmf = OVMF_CODE_IMAGE;
  if (std::string Missing = OvmfCheckMissing (); !Missing.empty ()) {
    GTEST_SKIP () << Missing;
  }
  const char *Pei    = "6938079B-B503-4E3D-9D24-B28337A25806";
  const char *First  = "ABCD0003-0000-4000-8000-000000000001";
  const char *Second = "ABCD0003-0000-4000-8000-000000000002";
  fs::copy_file (Ovmf, mDir / "code.fd");
  WriteBytes (mDir / "a.ffs", SmallPeim (First));
  WriteBytes (mDir / "b.ffs", SmallPeim (Second));

  RUN Add = RunScript (std::string ("\"$SIM\" flash add code.fd a.ffs b.ffs --volume ") + Pei + " -o two.fd");
  ASSERT_EQ (Add.Exit, 0) << Add.Err;
  EXPECT_NE (Add.Out.find (std::string ("Added ") + First), std::string::npos) << Add.Out;
  EXPECT_NE (Add.Out.find (std::string ("Added ") + Second), std::string::npos) << Add.Out;
  EXPECT_EQ (Add.Out.find ("recompressed"), Add.Out.rfind ("recompressed")) << Add.Out;     // one pass for both
  EXPECT_EQ (UefiExtractComplaints (mDir, mDir / "two.fd"), "");

  //
  // The second file replaced by one with 64 more bytes of raw data.
  //
  std::vector<uint8_t> Larger = SmallPeim (Second);
  {
    std::vector<uint8_t> Body (Larger.begin () + 24, Larger.end ());
    Body.resize ((Body.size () + 3) / 4 * 4, 0);
    Body.insert (Body.end (), { 0x44, 0, 0, 0x19 });
    Body.resize (Body.size () + 64, 0xEE);
    flash::GUID Name;
    ASSERT_TRUE (setup::ParseGuid (Second, &Name));
    Larger = flash::MakeFfsFile (Name, 0x06, Larger[19], Body);
  }
  WriteBytes (mDir / "b2.ffs", Larger);
  RUN Replace = RunScript ("\"$SIM\" flash replace two.fd b2.ffs -o replaced.fd");
  ASSERT_EQ (Replace.Exit, 0) << Replace.Err;
  EXPECT_NE (Replace.Out.find ("replaced at"), std::string::npos) << Replace.Out;
  EXPECT_EQ (UefiExtractComplaints (mDir, mDir / "replaced.fd"), "");
  size_t Size = 0;
  for (const EXTRACT_ROW &Row : ParseExtractReport (ReadText (mDir / "replaced.fd.report.txt"))) {
    if (Row.Type == "File" && Row.Name.rfind (Second, 0) == 0) {
      Size = Row.Size;
    }
  }
  EXPECT_EQ (Size, Larger.size ());

  RUN Extract = RunScript (std::string ("\"$SIM\" flash extract replaced.fd ") + Second + " -o got.ffs && " +
                           "\"$SIM\" flash extract replaced.fd " + Second + " --section RAW -o raw.bin");
  ASSERT_EQ (Extract.Exit, 0) << Extract.Err;
  EXPECT_EQ (ReadBytes (mDir / "got.ffs"), Larger);
  EXPECT_EQ (ReadBytes (mDir / "raw.bin").size (), 16u);      // the first raw section of SmallPeim

  RUN Remove = RunScript (std::string ("\"$SIM\" flash remove replaced.fd ") + First + " " + Second + " -o removed.fd");
  ASSERT_EQ (Remove.Exit, 0) << Remove.Err;
  EXPECT_EQ (UefiExtractComplaints (mDir, mDir / "removed.fd"), "");
  std::string Report = ReadText (mDir / "removed.fd.report.txt");
  EXPECT_EQ (Report.find (First), std::string::npos);
  EXPECT_EQ (Report.find (Second), std::string::npos);

  //
  // Refusals: a file not there, a replacement for a name not in the image,
  // -o naming an input file, a non-image.
  //
  struct CASE {
    std::string  Arguments;
    const char   *Message;
  };
  const CASE Cases[] = {
    { std::string ("flash remove removed.fd ") + First + " -o refused.fd",        "no file named" },
    { "flash replace removed.fd a.ffs -o refused.fd",                              "no file named" },
    { "flash add code.fd a.ffs -o a.ffs",                                          "is the input file a.ffs" },
    { "flash extract code.fd 12345678 -o refused.bin",                            "is not a GUID" },
    { "flash show a.ffs",                                                          "not a firmware image" },
    { std::string ("flash extract code.fd ") + First + " -o refused.bin",         "no file named" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Arguments);
    RUN Refused = RunScript ("\"$SIM\" " + Case.Arguments);
    EXPECT_EQ (Refused.Exit, 2);
    EXPECT_NE (Refused.Err.find (Case.Message), std::string::npos) << Refused.Err;
  }
  EXPECT_FALSE (fs::exists (mDir / "refused.fd"));
  EXPECT_EQ (ReadBytes (mDir / "a.ffs"), SmallPeim (First));
}

/**
  A full SPI image with a flash descriptor, written by the test support
  from the descriptor's layout: the BIOS region holds the volume with the
  setup defaults, the Platform Data region the identity. boot --flash takes
  both (the SPI flash PPI reads region 4 at its descriptor offset), as does
  a board description naming the image; setup show and flash show read it;
  an image whose descriptor defines no Platform Data region boots with the
  read failing; the region replaced by ifdtool gives the new identity.
**/
TEST_F (CliTest, AFullSpiImageBootsWithItsPlatformDataRegionAndBiosVolumes)
{
  RUN Build = RunScript ("\"$SIM\" setup build '" + std::string (PLATFORMINFO_SOURCE_DIR) +
                         "/Formats/SetupDefaults/examples/plain.toml' --fv -o setup.fv");
  ASSERT_EQ (Build.Exit, 0) << Build.Err;
  const std::vector<uint8_t> Volume = ReadBytes (mDir / "setup.fv");
  auto Spi = [&](bool WithPdr, uint8_t Type) {
    std::vector<descriptor_test::REGION> Regions = { { 0, 0, 0x1000 }, { 2, 0x2000, 0x7E000 }, { 1, 0x80000, 0x80000 } };
    if (WithPdr) {
      Regions.push_back ({ 4, 0x1000, 0x1000 });
    }
    std::vector<uint8_t> Image = descriptor_test::DescriptorImage (1u << 20, Regions);
    std::fill (Image.begin () + 0x1000, Image.begin () + 0x1000 + 272, 0);
    Image[0x1000 + 0x68] = Type;                        // the record's board id
    std::copy (Volume.begin (), Volume.end (), Image.begin () + 0x80000);
    return Image;
  };
  WriteBytes (mDir / "spi.bin", Spi (true, 0x0B));
  WriteBytes (mDir / "no-pdr.bin", Spi (false, 0x0B));
  for (const char *Image : { "spi.bin", "setup.fv" }) {
    WriteFile (mDir / (std::string (Image) + ".toml"),
               std::string ("name = \"spi\"\n[flash]\nimage = \"") + Image + "\"\n[gpio]\nprogram_fails = true\n");
  }

  //
  // The setup byte each way is the one of the same boot with the BIOS
  // region's volume alone.
  //
  struct CASE {
    const char  *What;
    std::string Arguments;
    std::string Reference;
    int         BoardId;
  };
  const CASE Cases[] = {
    { "boot --flash",                    "boot --flash spi.bin --gpio-fails --json",    "boot --flash setup.fv --gpio-fails --json", 0x0B },
    { "a board description naming it",  "boot --board ./spi.bin.toml --json",          "boot --board ./setup.fv.toml --json",      0x0B },
    { "no Platform Data region defined", "boot --flash no-pdr.bin --gpio-fails --json", "boot --flash setup.fv --gpio-fails --json", 0xFF },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    RUN Boot = RunScript ("\"$SIM\" " + Case.Arguments);
    RUN Alone = RunScript ("\"$SIM\" " + Case.Reference);
    ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
    ASSERT_EQ (Alone.Exit, 0) << Alone.Err;
    nlohmann::json Report = nlohmann::json::parse (Boot.Out);
    EXPECT_EQ (Report["board_id"], Case.BoardId);
    EXPECT_EQ (Report["setup"]["setup_byte"], nlohmann::json::parse (Alone.Out)["setup"]["setup_byte"]);
  }

  RUN Show = RunScript ("\"$SIM\" flash show spi.bin && \"$SIM\" setup show spi.bin");
  ASSERT_EQ (Show.Exit, 0) << Show.Err;
  EXPECT_NE (Show.Out.find ("region 4 Platform Data: 0x00001000-0x00001FFF, 0x1000 bytes, not empty"),
             std::string::npos) << Show.Out;
  EXPECT_NE (Show.Out.find ("volume #0 at 0x80000"), std::string::npos) << Show.Out;
  EXPECT_NE (Show.Out.find ("The module takes the setup defaults file in volume #0: at 0x80048"), std::string::npos)
    << Show.Out;

  if (std::system ("command -v ifdtool >/dev/null 2>&1") != 0) {
    GTEST_SKIP () << "ifdtool is not installed (Debian package coreboot-utils, which scripts/install-deps.sh "
                     "installs): the region replaced by ifdtool was not booted";
  }
  std::vector<uint8_t> Platform (0x1000, 0xFF);
  std::fill (Platform.begin (), Platform.begin () + 272, 0);
  Platform[0x68] = 0x0C;
  WriteBytes (mDir / "pd.bin", Platform);
  RUN Inject = RunScript ("ifdtool -i Platform:pd.bin spi.bin >ifdtool.txt 2>&1 && "
                          "\"$SIM\" boot --flash spi.bin.new --gpio-fails --json");
  ASSERT_EQ (Inject.Exit, 0) << Inject.Err << ReadText (mDir / "ifdtool.txt");
  EXPECT_EQ (nlohmann::json::parse (Inject.Out)["board_id"], 0x0C);
}

// Joins the scratch folder and the run helpers of CliTest with a parameter, the name of a built-in
// board. The names of such tests contain "/", which SetUp replaces before it uses them for a
// folder.
class BuiltinBoardTest : public CliTest, public ::testing::WithParamInterface<std::string> {};

TEST_P (BuiltinBoardTest, GivesItsExpectedBoardIdAndSetupByte)
{
  const sim::BUILTIN_BOARD *Board = sim::FindBuiltinBoard (GetParam ());
  // The pointer is asserted because the following lines read the name and the expected values
  // through it.
  ASSERT_NE (Board, nullptr);
  RUN Boot = Run ("boot --json --board " + Board->Name);
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  nlohmann::json Report = nlohmann::json::parse (Boot.Out);
  ASSERT_TRUE (Report["board_id"].is_number ()) << Boot.Out;
  // On a mismatch the COM1 output is printed, as it shows how the module arrived at its board id.
  EXPECT_EQ (Report["board_id"].get<int>(), Board->ExpectedBoardId) << Report["serial"]["com1"].get<std::string>();
  EXPECT_EQ (Report["cmos_extended"]["0x18"], Board->ExpectedBoardId);
  // Record byte 0xDD: characters 0x1BA and 0x1BB of the record's hex text.
  EXPECT_EQ (std::stoi (Report["record"].get<std::string>().substr (2 * 0xDD, 2), nullptr, 16),
             Board->ExpectedSetupByte);
  // The setup byte is checked twice, in the record itself and in the report's own setup section,
  // so the two cannot drift apart.
  EXPECT_EQ (Report["setup"]["setup_byte"], Board->ExpectedSetupByte);
}

// The names come from the simulator's table, so each board in it gets a test of its own and can be
// run alone by a filter.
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
                            // Names of gtest parameters may hold only letters, digits and
                            // underscores, so "qemu-q35" becomes "qemu_q35". Two boards whose
                            // names differ only in "-" and "_" would clash here.
                            std::replace (Name.begin (), Name.end (), '-', '_');
                            return Name;
                          });

/** Every example board boots, and meets its [expect] table where it has one (a miss exits 1). **/
TEST_F (CliTest, ExampleBoardFilesBoot)
{
  // The iterator does not descend, so the FRU descriptions in boards/fru are not taken for boards.
  // The folder itself is skipped because it has no .toml extension.
  for (const auto &Entry : fs::directory_iterator (fs::path (PLATFORMINFO_SOURCE_DIR) / "boards")) {
    if (Entry.path ().extension () != ".toml") {
      continue;
    }

    RUN Boot = Run ("boot --json --board '" + Entry.path ().string () + "'");
    EXPECT_EQ (Boot.Exit, 0) << Entry.path () << "\n" << Boot.Err;
    if (Boot.Exit == 0) {
      // accept tests whether the text is valid JSON without throwing, so one bad report does not
      // keep the remaining boards from being tried.
      EXPECT_TRUE (nlohmann::json::accept (Boot.Out)) << Entry.path ();
    }
  }
}


/** The bytes of a file, and a file of bytes. **/
std::string
Bytes (
  const std::string  &Path
  )
{
  return ReadText (Path);
}

/**
  fru show and fru check: exit 0 only for a sound image, 1 for a damaged or
  blank one after showing what could be read; check prints only the verdict.
**/
TEST_F (CliTest, FruShowAndCheckGiveTheVerdictInTheirExitStatus)
{
  const std::string Good = Bytes (BuildFru ("good", "[board]\nmanufacturer = \"VINQ\"\nproduct_name = \"FROST CREEK\"\n"));
  ASSERT_GE (Good.size (), 24u);
  // The header gives the position of an area in units of 8 bytes, so 1 means byte 8. The edits
  // below use fixed positions and depend on this layout and on the length of at least 24 bytes.
  ASSERT_EQ (Good[3], 1) << "board area at byte 8";

  struct CASE {
    const char     *Name;
    std::string    Image;
    const char     *Verdict;
    const char     *Problem;
  };
  // Each variant starts from a copy of the sound image and changes one thing: a bit of the header
  // checksum at byte 7, a bit inside the board area at byte 20, or the area's length at byte 9.
  std::string BadHeader = Good;
  BadHeader[7] ^= 1;
  std::string BadArea = Good;
  BadArea[20] ^= 0x20;
  std::string ZeroLength = Good;
  ZeroLength[8 + 1] = 0;
  std::string Outside = Good;
  // The offset grows from 1 to 0x20, so the checksum byte is lowered by the same 31. The header
  // remains valid, and the only problem left to report is the position of the area.
  Outside[3]  = 0x20;                                                   // board area at byte 256
  Outside[7]  = static_cast<char>(Outside[7] - (0x20 - 1));             // header still sums to 0
  const CASE Cases[] = {
    { "sound",       Good,                      "sound",                 nullptr },
    { "bad-header",  BadHeader,                 "damaged (1 problem)",   "common header checksum is wrong" },
    { "bad-area",    BadArea,                   "damaged (1 problem)",   "board info area at byte 8 checksum is wrong" },
    { "truncated",   Good.substr (0, 20),       "damaged (1 problem)",   "the image is truncated: it ends at byte 20, inside the board info area at byte 8" },
    { "zero-length", ZeroLength,                "damaged",               "board info area at byte 8 has length 0 (invalid)" },
    { "outside",     Outside,                   "damaged (1 problem)",   "board info area at byte 256 lies outside the" },
    { "blank",       std::string (256, '\xFF'), "blank (erased) EEPROM", nullptr },
    { "empty",       std::string (),            "damaged (1 problem)",   "the image is empty" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const std::string Path = (mDir / (std::string (Case.Name) + ".bin")).string ();
    WriteFile (Path, Case.Image);
    // A case without a problem text is not enough for status 0, because the blank image has none
    // either. It counts as a failure and gives 1, so the verdict is compared as well.
    const int Expected = Case.Problem == nullptr && std::string (Case.Verdict) == "sound" ? 0 : 1;

    RUN Show = Run ("fru show '" + Path + "'");
    EXPECT_EQ (Show.Exit, Expected) << Show.Out << Show.Err;
    EXPECT_NE (Show.Out.find ("Verdict: " + std::string (Case.Verdict)), std::string::npos) << Show.Out;
    EXPECT_EQ (Show.Out.rfind ("FRU image: ", 0), 0u) << "what could be read comes first:\n" << Show.Out;

    RUN Check = Run ("fru check '" + Path + "'");
    EXPECT_EQ (Check.Exit, Expected) << Check.Out << Check.Err;
    // The comparison covers the start of the line only. That lets the zero-length case give
    // "damaged" without fixing how many problems are counted.
    EXPECT_EQ (Check.Out.rfind (Path + ": " + Case.Verdict, 0), 0u) << Check.Out;
    EXPECT_EQ (Check.Out.find ("Common header"), std::string::npos) << "check shows only the verdict:\n" << Check.Out;
    if (Case.Problem != nullptr) {
      EXPECT_NE (Show.Out.find (Case.Problem), std::string::npos) << Show.Out;
      EXPECT_NE (Check.Out.find (Case.Problem), std::string::npos) << Check.Out;
    } else {
      // Without a problem to list, the verdict is the single line of output.
      EXPECT_EQ (std::count (Check.Out.begin (), Check.Out.end (), '\n'), 1) << Check.Out;
    }
  }

  // The file is the one written by the last case of the loop above. Its warning goes to standard
  // error, apart from the verdict.
  EXPECT_NE (Run ("fru show '" + (mDir / "empty.bin").string () + "'").Err.find ("warning: '"), std::string::npos)
    << "an empty dump gets a warning";
}

/** fru show --format ipmitool: the flat layout, one line per field that holds something. **/
TEST_F (CliTest, FruShowIpmitoolLayout)
{
  const std::string Image = BuildFru ("all", "[chassis]\ntype = 0x17\nserial_number = \"CHS0001\"\n"
                                             "[board]\nmanufactured = 2021-03-15T08:00:00\nmanufacturer = \"Vinq\"\n"
                                             "product_name = \"FROST CREEK\"\nserial_number = \"FC-1\"\n"
                                             "part_number = \"K81809-100\"\ncustom = [\"rework 3\"]\n"
                                             "[product]\nproduct_name = \"Frost Creek Server\"\nversion = \"B1\"\n");
  RUN Show = Run ("fru show --format ipmitool '" + Image + "'");
  ASSERT_EQ (Show.Exit, 0) << Show.Err;
  const char *Lines[] = {
    " Chassis Type          : Rack Mount Chassis\n",
    " Chassis Serial        : CHS0001\n",
    " Board Mfg Date        : Mon Mar 15 08:00:00 2021 UTC\n",
    " Board Mfg             : Vinq\n",
    " Board Product         : FROST CREEK\n",
    " Board Serial          : FC-1\n",
    " Board Part Number     : K81809-100\n",
    " Board Extra           : rework 3\n",
    " Product Name          : Frost Creek Server\n",
    " Product Version       : B1\n",
  };
  std::string Expected;
  for (const char *Line : Lines) {
    Expected += Line;
  }
  // The whole output is compared, so an additional line for an empty field or a change in the
  // order fails the test. Fields that were not given, such as the part number of the product, must
  // not appear.
  EXPECT_EQ (Show.Out, Expected) << "empty fields are left out; chassis, board, product in that order";

  // Without a date there is no date line; JSON says the same for scripts.
  const std::string Plain = BuildFru ("plain", "[board]\nproduct_name = \"MOROCITY\"\n");
  RUN NoDate = Run ("fru show --format ipmitool '" + Plain + "'");
  EXPECT_EQ (NoDate.Out, " Board Product         : MOROCITY\n");
  RUN Json = Run ("fru show --json '" + Plain + "'");
  ASSERT_EQ (Json.Exit, 0) << Json.Err;
  nlohmann::json View = nlohmann::json::parse (Json.Out);
  EXPECT_EQ (View["verdict"], "sound");
  // A stored time of 0 minutes means that no date was given. The JSON therefore keeps the raw 0
  // and gives null as the date, instead of the first day of the format's calendar.
  EXPECT_EQ (View["board_manufactured_minutes"], 0);
  EXPECT_TRUE (View["board_manufactured"].is_null ());
  EXPECT_EQ (View["fields"][1]["name"], "product name");
  EXPECT_EQ (View["fields"][1]["text"], "MOROCITY");
}

/** `-` for standard input and output; pipes, FIFOs and process substitutions are read like files. **/
TEST_F (CliTest, StandardStreamsPipesAndProcessSubstitutions)
{
  const std::string Fru = (fs::path (PLATFORMINFO_SOURCE_DIR) / "boards/fru/frost-creek.toml").string ();
  // The region is 272 bytes long, the length that the bad-input test finds quoted for a short
  // file. Everything is 0 except the board id at 0x68.
  std::vector<char> Pdr (272, 0);
  Pdr[0x68] = 0x1A;
  WriteFile (mDir / "pdr.bin", std::string (Pdr.begin (), Pdr.end ()));

  struct CASE { const char *Script; const char *Expected; };
  // The JSON gives board ids in decimal: 20 is 0x14, 26 is 0x1A and 14 is 0x0E. The FIFO is filled
  // by a background process, because opening one for writing waits until a reader opens it. The
  // Platform Data case adds --gpio-fails, as the module reads that region only when the GPIO step
  // fails.
  const CASE Cases[] = {
    { "\"$SIM\" fru build '%F' -o - | \"$SIM\" fru show - --format ipmitool", " Board Product         : FROST CREEK" },
    { "\"$SIM\" fru build '%F' -o - | \"$SIM\" boot --fru - --json", "\"fru_source\": \"-\"" },
    { "\"$SIM\" fru build '%F' -o fru.bin >/dev/null && \"$SIM\" boot --json --fru <(cat fru.bin)", "\"board_id\": 20" },
    { "\"$SIM\" fru build '%F' -o fru.bin >/dev/null && mkfifo fifo && { cat fru.bin > fifo & } && \"$SIM\" fru check fifo",
      "fifo: sound" },
    { "\"$SIM\" boot --gpio-fails --pdr - --json < pdr.bin", "\"board_id\": 26" },
    { "\"$SIM\" boot --board <(printf '[fru]\\npresent = false\\n') --json", "\"board_id\": 14" },
  };
  for (const CASE &Case : Cases) {
    std::string Script = Case.Script;
    // The placeholder stands for the path of the FRU description. Two scripts do not use it, so a
    // missing one is fine, and only the first occurrence is replaced.
    if (size_t At = Script.find ("%F"); At != std::string::npos) {
      Script.replace (At, 2, Fru);
    }
    RUN Result = RunScript (Script);
    EXPECT_EQ (Result.Exit, 0) << Script << "\n" << Result.Err;
    EXPECT_NE (Result.Out.find (Case.Expected), std::string::npos) << Script << "\n" << Result.Out << Result.Err;
  }

  // With the image on standard output, the count goes to standard error.
  RUN Build = RunScript ("\"$SIM\" fru build '" + Fru + "' -o - | wc -c");
  // wc counts just what arrived through the pipe. If the message were on standard output too, the
  // count would be higher than 104.
  EXPECT_EQ (std::stoi (Build.Out), 104) << Build.Out;
  EXPECT_NE (Build.Err.find ("wrote 104 bytes to standard output"), std::string::npos) << Build.Err;
}

/** Names, larger dumps, and the messages engineers meet first. **/
TEST_F (CliTest, NamesDumpsAndMessages)
{
  // A file named like a built-in board does not replace it.
  RUN Shadowed = RunScript ("touch default frob && \"$SIM\" boot --json");
  ASSERT_EQ (Shadowed.Exit, 0) << Shadowed.Err;
  EXPECT_EQ (nlohmann::json::parse (Shadowed.Out)["board_id"], 0x14);
  RUN Unknown = RunScript ("touch frob && \"$SIM\" boot --board frob");
  EXPECT_EQ (Unknown.Exit, 2);
  EXPECT_NE (Unknown.Err.find ("unknown board 'frob'"), std::string::npos) << Unknown.Err;
  EXPECT_NE (Unknown.Err.find ("./frob"), std::string::npos) << "the way to the file is shown:\n" << Unknown.Err;

  // A dump of a 512-byte device: the first 256 bytes, with a notice.
  std::string Dump = Bytes (BuildFru ("victoria", "[board]\nproduct_name = \"VICTORIA CANYON\"\n"));
  Dump.resize (512, '\x5A');
  WriteFile (mDir / "dump512.bin", Dump);
  RUN Large = Run ("boot --json --fru '" + (mDir / "dump512.bin").string () + "'");
  ASSERT_EQ (Large.Exit, 0) << Large.Err;
  EXPECT_EQ (nlohmann::json::parse (Large.Out)["board_id"], 0x15);
  EXPECT_NE (Large.Err.find ("holds 512 bytes"), std::string::npos) << Large.Err;
  EXPECT_NE (Large.Err.find ("first 256 bytes are used"), std::string::npos) << Large.Err;

  WriteFile (mDir / "no-column.toml", "[board]\nproduct_name = 7\n");
  struct CASE { std::string Arguments; int Exit; const char *Expected; };
  const std::string Dir = mDir.string ();
  const CASE Cases[] = {
    { "frobnicate",                     2, "unknown command 'frobnicate'" },
    { "fru frobnicate",                 2, "unknown command 'frobnicate' for platforminfo-sim fru" },
    { "boot --trace-limit abc",         2, "a whole number (0 or more) is expected, not 'abc'" },
    // Past the largest count: refused, not wrapped to 0 (everything).
    { "boot --trace --trace-limit 99999999999999999999999", 2,
      "'99999999999999999999999' is larger than the largest count" },
    // A switch the q35 machine cannot honour is refused.
    { "boot --board qemu-q35 --gpio-fails", 2, "--gpio-fails: this machine has no sideband bridge" },
    { "fru build '" + Dir + "/no-column.toml' -o x.bin", 2, "line 2, column 16: board.product_name must be a string, not an integer" },
    { "fru build '" + Dir + "/no-column.toml' -o x.bin", 2, "no-column.toml" },
  };
  for (const CASE &Case : Cases) {
    RUN Result = Run (Case.Arguments);
    EXPECT_EQ (Result.Exit, Case.Exit) << Case.Arguments << "\n" << Result.Err;
    EXPECT_NE (Result.Err.find (Case.Expected), std::string::npos) << Case.Arguments << "\n" << Result.Err;
  }

  RUN Version = Run ("--version");
  EXPECT_EQ (Version.Exit, 0);
  EXPECT_EQ (Version.Out.rfind ("platforminfo-sim ", 0), 0u) << Version.Out;
  RUN Help = Run ("boot --help");
  EXPECT_NE (Help.Out.find ("--fru FILE"), std::string::npos) << Help.Out;

  // A write error gives its reason.
  const std::string Fru = (fs::path (PLATFORMINFO_SOURCE_DIR) / "boards/fru/frost-creek.toml").string ();
  RUN Write = Run ("fru build '" + Fru + "' -o '" + Dir + "/no-such-dir/fru.bin'");
  EXPECT_EQ (Write.Exit, 2);
  EXPECT_NE (Write.Err.find ("No such file or directory"), std::string::npos) << Write.Err;
  RUN Full = Run ("fru build '" + Fru + "' -o /dev/full");
  EXPECT_EQ (Full.Exit, 2);
  EXPECT_NE (Full.Err.find ("No space left on device"), std::string::npos) << Full.Err;
}

/** The wrong kind of description says so; empty inputs get a warning; a description without areas is refused. **/
TEST_F (CliTest, WrongKindOfFileAndSuspiciousInput)
{
  const std::string Fru   = (fs::path (PLATFORMINFO_SOURCE_DIR) / "boards/fru/frost-creek.toml").string ();
  const std::string Board = (fs::path (PLATFORMINFO_SOURCE_DIR) / "boards/frost-creek.toml").string ();
  // The first has no bytes at all, while the second holds only a comment: it parses correctly but
  // defines nothing.
  WriteFile (mDir / "empty.toml", "");
  WriteFile (mDir / "comments.toml", "# nothing here\n");
  WriteFile (mDir / "empty.bin", "");
  const std::string Dir = mDir.string ();

  struct CASE { std::string Arguments; int Exit; std::string Expected; };
  // An empty input is treated according to the command. A boot goes on with a warning and status
  // 0, since an empty board or FRU still describes something that can be simulated, while fru
  // build refuses with 2 because there is nothing to put in the image.
  const CASE Cases[] = {
    { "boot --board '" + Fru + "'",                  2, "is a FRU description" },
    { "boot --fru '" + Board + "'",                  2, "is a board description, not a FRU description; give it to --board" },
    { "fru build '" + Board + "' -o x.bin",          2, "is a board description" },
    { "fru build '" + Dir + "/empty.toml' -o x.bin", 2, "warning: '" + Dir + "/empty.toml' is an empty FRU description" },
    { "fru build '" + Dir + "/comments.toml' -o x.bin", 2, "has no [board], [product] or [chassis] table" },
    { "boot --fru '" + Dir + "/empty.toml'",         0, "is an empty FRU description" },
    { "boot --fru '" + Dir + "/empty.bin'",          0, "is an empty FRU dump" },
    { "boot --board '" + Dir + "/empty.toml'",       0, "is empty: it describes the board the simulator starts from" },
  };
  for (const CASE &Case : Cases) {
    RUN Result = Run (Case.Arguments);
    EXPECT_EQ (Result.Exit, Case.Exit) << Case.Arguments << "\n" << Result.Err;
    EXPECT_NE (Result.Err.find (Case.Expected), std::string::npos) << Case.Arguments << "\n" << Result.Err;
  }
  EXPECT_FALSE (fs::exists (mDir / "x.bin")) << "a refused description writes no image";
}

/** The boot report: headline first, repeats counted, overrides recorded, control characters escaped. **/
TEST_F (CliTest, BootReportHeadlineRepeatsOverridesAndEscapes)
{
  RUN NoFru = Run ("boot --board no-fru");
  ASSERT_EQ (NoFru.Exit, 0) << NoFru.Err;
  // The headline is the text up to the first line break. It has to name the board, the id, where
  // the id came from and the status, so that the first line alone answers the usual question.
  std::string First = NoFru.Out.substr (0, NoFru.Out.find ('\n'));
  EXPECT_EQ (First.rfind ("Board no-fru: board id 0x0E from default (FRU not reachable); status 0x00000000 EFI_SUCCESS; ", 0),
             0u) << First;
  EXPECT_NE (First.find (" assertions; "), std::string::npos) << First;
  EXPECT_NE (First.find (" ms virtual time"), std::string::npos) << First;
  EXPECT_NE (NoFru.Out.find ("GetFruData failed at Byte 0  [repeated 100 times]\n"), std::string::npos) << NoFru.Out;
  size_t Runs = 0;
  // Each search starts one character after the previous hit, so every occurrence is counted once
  // and the loop ends when find returns npos.
  for (size_t At = NoFru.Out.find ("GetFruData failed"); At != std::string::npos;
       At = NoFru.Out.find ("GetFruData failed", At + 1)) {
    Runs++;
  }
  EXPECT_EQ (Runs, 3u) << "one counted line for each field read's 100 attempts:\n" << NoFru.Out;

  RUN Raw = Run ("boot --board no-fru --raw-console");
  size_t Raw0 = 0;
  for (size_t At = Raw.Out.find ("GetFruData failed at Byte 0\n"); At != std::string::npos;
       At = Raw.Out.find ("GetFruData failed at Byte 0\n", At + 1)) {
    Raw0++;
  }
  // The raw console must give back the 3 * 100 lines that the normal report folds into 3. The
  // pattern ends with the line break, so a folded line with its repeat count would not match.
  EXPECT_EQ (Raw0, 300u) << "three field reads of 100 attempts each, as written";

  struct PATH { const char *Arguments; const char *Headline; };
  // Each of these boots finds the board id in another way, by product name, part number or
  // Platform Data region, and the headline must say which.
  const PATH Paths[] = {
    { "boot",                   "board id 0x14 from FRU product name;" },
    { "boot --board pn-k88661", "board id 0x0E from FRU part number;" },
    { "boot --board pdr",       "board id 0x1A from Platform Data region;" },
  };
  for (const PATH &Path : Paths) {
    RUN Boot = Run (Path.Arguments);
    EXPECT_NE (Boot.Out.substr (0, Boot.Out.find ('\n')).find (Path.Headline), std::string::npos) << Boot.Out;
  }

  // Overrides are named in the text header and in JSON.
  const std::string Image = BuildFru ("override", "[board]\nproduct_name = \"SNR SVP\"\n");
  std::vector<char> Pdr (272, 0);
  Pdr[0x68] = 0x03;
  WriteFile (mDir / "pdr.bin", std::string (Pdr.begin (), Pdr.end ()));
  // Both overrides are given, but the GPIO step works on this board, so the region is accepted and
  // then not read. The notice on standard error tells the user so.
  RUN Text = Run ("boot --fru '" + Image + "' --pdr '" + (mDir / "pdr.bin").string () + "'");
  ASSERT_EQ (Text.Exit, 0) << Text.Err;
  EXPECT_NE (Text.Out.find ("Override: FRU EEPROM from " + Image + "\n"), std::string::npos) << Text.Out;
  EXPECT_NE (Text.Out.find ("Override: Platform Data region from "), std::string::npos) << Text.Out;
  EXPECT_NE (Text.Err.find ("notice: --pdr: the module reads the Platform Data region only when the board GPIO step "
                            "fails"), std::string::npos) << Text.Err;
  RUN Json = Run ("boot --json --fru '" + Image + "'");
  nlohmann::json Report = nlohmann::json::parse (Json.Out);
  EXPECT_EQ (Report["fru_source"], Image);
  EXPECT_TRUE (Report["pdr_source"].is_null ());
  RUN Plain = Run ("boot --json");
  // Without an override the source is null, not an empty string, so a script can tell a built-in
  // FRU from a named one.
  EXPECT_TRUE (nlohmann::json::parse (Plain.Out)["fru_source"].is_null ());
  EXPECT_TRUE (nlohmann::json::parse (Plain.Out)["setup_defaults_source"].is_null ());
  const std::string Setup = (mDir / "setup.ffs").string ();
  ASSERT_EQ (Run ("setup build '" + std::string (PLATFORMINFO_SOURCE_DIR) + "/Formats/SetupDefaults/examples/plain.toml' -o '" +
                  Setup + "'").Exit, 0);
  RUN WithSetup = Run ("boot --json --setup-defaults '" + Setup + "'");
  ASSERT_EQ (WithSetup.Exit, 0) << WithSetup.Err;
  EXPECT_EQ (nlohmann::json::parse (WithSetup.Out)["setup_defaults_source"], Setup);
  // The same region is now read because the GPIO step fails, so the notice must be gone.
  RUN GpioFails = Run ("boot --gpio-fails --pdr '" + (mDir / "pdr.bin").string () + "'");
  EXPECT_EQ (GpioFails.Err.find ("notice: --pdr"), std::string::npos) << GpioFails.Err;

  // Control characters from the board description are escaped.
  WriteFile (mDir / "escape.toml", "name = \"evil\\u001b[2J\"\ndescription = \"bell\\u0007\"\n");
  RUN Escaped = Run ("boot --board '" + (mDir / "escape.toml").string () + "'");
  ASSERT_EQ (Escaped.Exit, 0) << Escaped.Err;
  EXPECT_EQ (Escaped.Out.find ('\x1b'), std::string::npos);
  EXPECT_EQ (Escaped.Out.find ('\x07'), std::string::npos);
  EXPECT_NE (Escaped.Out.find ("Board: evil\\x1B[2J (bell\\x07)"), std::string::npos) << Escaped.Out;
}

/** "record_fields" decodes the record at its fixed offsets; boards --json lists and checks. **/
TEST_F (CliTest, RecordFieldsAndBoardsJson)
{
  // Two boards are used so that the fields are compared on records with different contents: their
  // board ids are 0x14 and 0x1A.
  for (const char *Board : { "default", "pdr" }) {
    SCOPED_TRACE (Board);
    RUN Boot = Run (std::string ("boot --json --board ") + Board);
    ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
    nlohmann::json    Report = nlohmann::json::parse (Boot.Out);
    const std::string Hex    = Report["record"];
    auto Byte = [&Hex](size_t Offset) { return std::stoul (Hex.substr (2 * Offset, 2), nullptr, 16); };
    // Multi-byte fields are stored lowest byte first, so the loop starts at the highest: the bytes
    // DC 18 give 0x18 and then 0x18DC. Index is tested before it is decremented, which lets an
    // unsigned counter stop correctly at 0.
    auto Le   = [&Byte](size_t Offset, size_t Width) {
      unsigned long Value = 0;
      for (size_t Index = Width; Index-- > 0;) {
        Value = (Value << 8) | Byte (Offset + Index);
      }
      return Value;
    };
    // The star takes the number of digits from the argument, so short values are padded with
    // zeros: 0x15 with 4 digits becomes "0x0015".
    auto HexText = [](unsigned long Value, int Digits) {
      char Text[16];
      std::snprintf (Text, sizeof Text, "0x%0*lX", Digits, Value);
      return std::string (Text);
    };
    const nlohmann::json &Fields = Report["record_fields"];
    std::string Serial;
    // The text field runs from 0x10 up to 0x50, so 64 characters at most, and ends earlier at the
    // first zero byte. A field filled to the end needs no terminator.
    for (size_t Offset = 0x10; Offset < 0x50 && Byte (Offset) != 0; Offset++) {
      Serial += static_cast<char>(Byte (Offset));
    }
    EXPECT_EQ (Fields["serial_text"], Serial);
    EXPECT_EQ (Fields["cpu_signature"], HexText (Le (0x5C, 4), 8));
    EXPECT_EQ (Fields["cpu_stepping"], Byte (0x60));
    EXPECT_EQ (Fields["platform_flavour"], HexText (Le (0x64, 4), 8));
    EXPECT_EQ (Fields["board_id"], Byte (0x68));
    // The decoded field and the top-level key must agree, though each could be correct on its own
    // against a different source.
    EXPECT_EQ (Fields["board_id"], Report["board_id"]);
    EXPECT_EQ (Fields["pch_device_id"], HexText (Le (0x6E, 2), 4));
    EXPECT_EQ (Fields["pch_revision_id"], Byte (0x70));
    EXPECT_EQ (Fields["pch_series"], 1);
    EXPECT_EQ (Fields["setup_byte"], Byte (0xDD));
    EXPECT_EQ (Fields["cmos_19h_low_nibble"], Byte (0xEF));
    EXPECT_EQ (Fields["cmos_19h_high_nibble"], Byte (0xF0));
  }

  RUN List = Run ("boards --json");
  ASSERT_EQ (List.Exit, 0) << List.Err;
  nlohmann::json Boards = nlohmann::json::parse (List.Out)["boards"];
  // The size is asserted first because the next lines read element 0. The order of the list must
  // follow the built-in table.
  ASSERT_EQ (Boards.size (), sim::BuiltinBoards ().size ());
  EXPECT_EQ (Boards[0]["name"], sim::BuiltinBoards ()[0].Name);
  EXPECT_EQ (Boards[0]["expected_board_id"], sim::BuiltinBoards ()[0].ExpectedBoardId);

  RUN Check = Run ("boards --check --json");
  ASSERT_EQ (Check.Exit, 0) << Check.Err;
  nlohmann::json Checked = nlohmann::json::parse (Check.Out);
  EXPECT_EQ (Checked["mismatches"], 0);
  ASSERT_EQ (Checked["boards"].size (), sim::BuiltinBoards ().size ());
  // The overall count of mismatches is not taken on trust: each entry must show equal ids and its
  // own ok flag.
  for (const auto &Entry : Checked["boards"]) {
    EXPECT_EQ (Entry["board_id"], Entry["expected_board_id"]) << Entry;
    EXPECT_EQ (Entry["ok"], true) << Entry;
  }
}

} // namespace

namespace {

/**
  boards --check on description files: a directory's descriptions in name
  order, one line each, a board that cannot be read named with its error
  (exit 2), and the same results as JUnit XML.
**/
TEST_F (CliTest, BoardsCheckTakesFilesAndDirectoriesAndWritesJunit)
{
  fs::create_directories (mDir / "lab" / "fru");
  WriteFile (mDir / "lab" / "b-plain.toml", "base = \"default\"\nname = \"plain\"\n");
  WriteFile (mDir / "lab" / "a-broken.toml", "[pch]\ndevcie_id = 1\n");
  WriteFile (mDir / "lab" / "notes.txt", "not a board\n");
  WriteFile (mDir / "lab" / "fru" / "ignored.toml", "[board]\nproduct_name = \"X\"\n");

  RUN Check = Run ("boards --check '" + (mDir / "lab").string () + "' pdr --junit '" +
                   (mDir / "out.xml").string () + "'");
  EXPECT_EQ (Check.Exit, 2) << "a board that could not be read\n" << Check.Out << Check.Err;
  const std::string Lab = (mDir / "lab").string ();
  size_t Broken = Check.Out.find (Lab + "/a-broken.toml");
  size_t Plain  = Check.Out.find (Lab + "/b-plain.toml");
  size_t Pdr    = Check.Out.find ("\npdr ");
  ASSERT_NE (Broken, std::string::npos) << Check.Out;
  ASSERT_NE (Plain, std::string::npos) << Check.Out;
  ASSERT_NE (Pdr, std::string::npos) << Check.Out;
  EXPECT_LT (Broken, Plain);
  EXPECT_LT (Plain, Pdr);
  EXPECT_NE (Check.Out.find ("ERROR    " + Lab + "/a-broken.toml: line 2, column 1: unknown key 'devcie_id'"),
             std::string::npos) << Check.Out;
  EXPECT_NE (Check.Out.find ("none     no [expect] table"), std::string::npos) << Check.Out;
  EXPECT_EQ (Check.Out.find ("ignored"), std::string::npos) << "subdirectories are not searched\n" << Check.Out;
  EXPECT_NE (Check.Out.find ("1 of 3 boards meet their expectations, 1 state none, 1 could not be booted\n"),
             std::string::npos) << Check.Out;

  const std::string Xml = ReadText (mDir / "out.xml");
  EXPECT_EQ (Xml.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << Xml;
  EXPECT_NE (Xml.find ("<testsuite name=\"boards\" tests=\"3\" failures=\"0\" errors=\"1\" skipped=\"1\""),
             std::string::npos) << Xml;
  EXPECT_NE (Xml.find ("<testcase classname=\"builtin\" name=\"pdr\""), std::string::npos) << Xml;
  EXPECT_NE (Xml.find ("unknown key &apos;devcie_id&apos;"), std::string::npos) << "escaped\n" << Xml;

  RUN Without = Run ("boards pdr");
  EXPECT_EQ (Without.Exit, 2);
  EXPECT_NE (Without.Err.find ("a board to check needs --check"), std::string::npos) << Without.Err;
  fs::create_directories (mDir / "empty");
  RUN Empty = Run ("boards --check '" + (mDir / "empty").string () + "'");
  EXPECT_EQ (Empty.Exit, 2);
  EXPECT_NE (Empty.Err.find ("holds no board description (*.toml)"), std::string::npos) << Empty.Err;
}

} // namespace

namespace {

/**
  A setup byte of 01h is the byte the module stores when its setup field
  read fails: the headline says why, and so does "setup_byte_reason".
**/
TEST_F (CliTest, HeadlineNamesWhyTheSetupByteIsOne)
{
  WriteFile (mDir / "short.toml", "[[section]]\n[[section.record]]\nvariable = \"SocketCommonRcConfig\"\n"
                                  "data = \"00 01 02 03 04 05 06 07\"\n");
  RUN Build = Run ("setup build '" + (mDir / "short.toml").string () + "' -o '" + (mDir / "short.ffs").string () +
                   "'");
  ASSERT_EQ (Build.Exit, 0) << Build.Err;
  EXPECT_NE (Build.Err.find ("platforminfo-sim: warning: '" + (mDir / "short.toml").string () + "': section[0]."
                             "record[0] (\"SocketCommonRcConfig\") holds 8 data bytes, fewer than the variable's "
                             "table size of 60: a read past its end fails with EFI_INVALID_PARAMETER, and the "
                             "module's read of byte 8 does (setup byte 0x01)\n"),
             std::string::npos) << Build.Err;
  WriteFile (mDir / "lacks.toml", "base = \"default\"\n[attributes]\nclear = true\n[attributes.text]\n"
                                  "MemOpMode = \"MirrorMode\"\n");
  WriteFile (mDir / "fails.toml", "base = \"default\"\n[attributes.fail]\nMemOpMode = 0x80000007\n");
  WriteFile (mDir / "stored.toml", "base = \"default\"\n[[setup.hob]]\nvariable = \"SocketCommonRcConfig\"\n"
                                   "data = \"00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00\"\n");
  WriteFile (mDir / "locked.toml", "base = \"lpc-locked\"\n[setup]\ndefaults = \"none\"\n");

  struct CASE {
    std::string    Board;
    const char     *Reason;     // nullptr: the byte is not the mark of a failed read
  } Cases[] = {
    { "setup-none", "no setup defaults file found" },
    { "setup-no-standard-section", "setup defaults not loaded into HOBs" },
    { "setup-no-attribute-ppis", "the attribute overlays ended Not Found: no attribute read PPI" },
    { "default --setup-defaults '" + (mDir / "short.ffs").string () + "'",
      "the \"SocketCommonRcConfig\" record is shorter than 9 bytes (a HOB of 8), so byte 8 is past its end "
      "(Invalid Parameter)" },
    // The first row of the variable reads "NodeInterleave".
    { (mDir / "lacks.toml").string (), "the attribute overlays ended Not Found: the attribute store has no "
                                       "'NodeInterleave'" },
    { (mDir / "fails.toml").string (), "the attribute read of 'MemOpMode' failed (EFI_DEVICE_ERROR)" },
    // The CPLD decode asserts first: the setup read's own assertion is named with its place.
    { (mDir / "locked.toml").string (), "no setup defaults file found at Library/SetupLib/PeiSetupLib(537)" },
    { (mDir / "stored.toml").string (), nullptr },
    { "default", nullptr },
  };
  for (const CASE &Case : Cases) {
    RUN Boot = Run ("boot --board " + Case.Board + " --show headline");
    RUN Json = Run ("boot --board " + Case.Board + " --json");
    ASSERT_EQ (Json.Exit, 0) << Case.Board << Json.Err;
    nlohmann::json Report = nlohmann::json::parse (Json.Out);
    if (Case.Reason == nullptr) {
      EXPECT_TRUE (Report["setup_byte_reason"].is_null ()) << Case.Board;
      EXPECT_EQ (Boot.Out.find ("setup byte 0x01 ("), std::string::npos) << Boot.Out;
      continue;
    }
    EXPECT_EQ (Report["setup_byte_reason"], Case.Reason) << Case.Board;
    EXPECT_NE (Boot.Out.find (std::string ("setup byte 0x01 (") + Case.Reason + "); "), std::string::npos)
      << Boot.Out;
  }
}

} // namespace

namespace {

/**
  A lab keeps its boards as regression cases: each description states what
  the boot should give; boot reports the comparison and exits 1 on a miss,
  boards --check runs a folder of them and writes a JUnit report.
**/
TEST_F (CliTest, ExpectTablesAreCheckedByBootAndBoardsCheck)
{
  fs::create_directories (mDir / "lab");
  // Byte 8 of the record is 42h: the setup byte the module reads.
  WriteFile (mDir / "lab" / "good.toml",
             "base = \"default\"\n"
             "[setup.build]\n[[setup.build.section]]\n[[setup.build.section.record]]\n"
             "variable = \"SocketCommonRcConfig\"\ndata = \"00 00 00 00 00 00 00 00 42 00 00 00 00 00 00 00\"\n"
             "[expect]\nboard_id = 0x14\nidentification_path = \"FRU product name\"\nsetup_byte = 0x42\n"
             "assertions = 0\nstatus = 0\nrecord = { 0x70 = 0x11 }\n");
  // The same board without its defaults: the setup byte is the 01h of a failed read.
  WriteFile (mDir / "lab" / "miss.toml",
             "base = \"setup-none\"\n"
             "[expect]\nboard_id = 0x14\nidentification_path = \"FRU product name\"\nsetup_byte = 0x42\n"
             "assertions = 2\nstatus = 0\nrecord = { 0x70 = 0x11 }\n");

  RUN Good = Run ("boot --board '" + (mDir / "lab" / "good.toml").string () + "' --show headline");
  EXPECT_EQ (Good.Exit, 0) << Good.Out << Good.Err;
  EXPECT_NE (Good.Out.find ("\nExpectations: 6 met\n"), std::string::npos) << Good.Out;

  RUN Miss = Run ("boot --board '" + (mDir / "lab" / "miss.toml").string () + "' --show headline");
  EXPECT_EQ (Miss.Exit, 1) << Miss.Out << Miss.Err;
  EXPECT_NE (Miss.Out.find ("\nExpectations: 5 met, 1 not: setup byte 0x01, expected 0x42\n"), std::string::npos)
    << Miss.Out;
  RUN MissJson = Run ("boot --board '" + (mDir / "lab" / "miss.toml").string () + "' --json");
  EXPECT_EQ (MissJson.Exit, 1);
  nlohmann::json Report = nlohmann::json::parse (MissJson.Out);
  EXPECT_EQ (Report["expectations"]["met"], 5);
  EXPECT_EQ (Report["expectations"]["not_met"], 1);

  // A part replaced from the command line: the expectations are not the board's any more.
  RUN Replaced = Run ("boot --board '" + (mDir / "lab" / "miss.toml").string () + "' --no-attribute-ppi "
                      "--show headline");
  EXPECT_EQ (Replaced.Exit, 0) << Replaced.Out;
  EXPECT_NE (Replaced.Out.find ("\nExpectations: not checked: the command line replaced part of the board\n"),
             std::string::npos) << Replaced.Out;

  const std::string Lab = (mDir / "lab").string ();
  RUN Check = Run ("boards --check '" + Lab + "' --junit '" + (mDir / "out.xml").string () + "'");
  EXPECT_EQ (Check.Exit, 1) << Check.Out << Check.Err;
  EXPECT_NE (Check.Out.find (Lab + "/good.toml"), std::string::npos) << Check.Out;
  EXPECT_NE (Check.Out.find (" ok       6 met\n"), std::string::npos) << Check.Out;
  EXPECT_NE (Check.Out.find (" NOT MET  5 met, 1 not: setup byte 0x01, expected 0x42\n"), std::string::npos)
    << Check.Out;
  EXPECT_NE (Check.Out.find ("1 of 2 boards meet their expectations, 1 do not\n"), std::string::npos) << Check.Out;

  const std::string Xml = ReadText (mDir / "out.xml");
  EXPECT_NE (Xml.find ("tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\""), std::string::npos) << Xml;
  EXPECT_NE (Xml.find ("<failure message=\"5 met, 1 not: setup byte 0x01, expected 0x42\" type=\"expectation\">"),
             std::string::npos) << Xml;
  EXPECT_NE (Xml.find ("setup byte: 0x01, expected 0x42 (not met)\n"), std::string::npos) << Xml;

  RUN Json = Run ("boards --check '" + Lab + "/good.toml' --json");
  EXPECT_EQ (Json.Exit, 0) << Json.Out;
  nlohmann::json Boards = nlohmann::json::parse (Json.Out)["boards"];
  ASSERT_EQ (Boards.size (), 1u);
  EXPECT_EQ (Boards[0]["name"], "good");
  EXPECT_EQ (Boards[0]["file"], Lab + "/good.toml");
  EXPECT_EQ (Boards[0]["expected_setup_byte"], 0x42);
  EXPECT_EQ (Boards[0]["setup_byte"], 0x42);
  EXPECT_EQ (Boards[0]["expectations"]["met"], 6);
}

} // namespace

namespace {

/** The part of docs/cli.md from the heading Title up to the next heading of that level. **/
std::string
CliDocSection (
  const std::string  &Title
  )
{
  const std::string Text  = ReadText (fs::path (PLATFORMINFO_SOURCE_DIR) / "docs" / "cli.md");
  const size_t      Start = Text.find ("\n" + Title + "\n");
  if (Start == std::string::npos) {
    return "";
  }
  const std::string Level = Title.substr (0, Title.find (' ') + 1);
  const size_t      End   = Text.find ("\n" + Level, Start + 1);
  return Text.substr (Start, End == std::string::npos ? std::string::npos : End - Start);
}

/** docs/cli.md lists what the program has: every built-in board, every key of the JSON report. **/
TEST_F (CliTest, CliDocListsEveryBuiltinBoardAndEveryJsonKey)
{
  const std::string Boards = CliDocSection ("## Built-in boards");
  ASSERT_FALSE (Boards.empty ());
  for (const sim::BUILTIN_BOARD &Board : sim::BuiltinBoards ()) {
    EXPECT_NE (Boards.find ("`" + Board.Name + "`"), std::string::npos)
      << Board.Name << " is not in the table of docs/cli.md#built-in-boards";
  }

  const std::string Json = CliDocSection ("## JSON report");
  ASSERT_FALSE (Json.empty ());
  WriteFile (mDir / "with-expect.toml", "base = \"namespace-map\"\n[expect]\nsetup_byte = 0x5A\n");
  for (const std::string &Arguments : { std::string ("--trace --trace-limit 1"), std::string ("--board namespace-map"),
                                        std::string ("--board pdr --fru /dev/null"),
                                        "--board '" + (mDir / "with-expect.toml").string () + "'",
                                        std::string ("--board setup-hob-present") }) {
    RUN Boot = Run ("boot --json " + Arguments);
    ASSERT_TRUE (Boot.Exit == 0 || Boot.Exit == 1) << Arguments << Boot.Err;
    const nlohmann::ordered_json Report = nlohmann::ordered_json::parse (Boot.Out);
    for (const auto &Item : Report.items ()) {
      EXPECT_NE (Json.find ("`" + Item.key () + "`"), std::string::npos)
        << "boot --json " << Arguments << ": key " << Item.key () << " is not in docs/cli.md#json-report";
    }
  }
}

} // namespace
