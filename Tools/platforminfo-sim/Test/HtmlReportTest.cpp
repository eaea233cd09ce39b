/** @file
  boot --html and flash show --html: one self-contained page (nothing it
  could fetch), checked in a real browser where chromium is installed: every
  section and step name in the rendered DOM, a screenshot that is not blank,
  no message on the page's console.
**/
#include "CliFixture.h"

#ifdef PLATFORMINFO_BROWSER_CHECK
#include <BrowserCheck.h>
#endif

#include <regex>
#include <string>
#include <vector>

namespace {

/** Everything in a page that would make a browser fetch, or leave for, another place. **/
std::vector<std::string>
ExternalReferences (const std::string &Html)
{
  std::vector<std::string> Found;
  // The patterns overlap, so one tag can be reported several times: an img whose src holds a full
  // address hits the first, second and last. References within the page pass, since the character
  // after the optional quote may not be "#": href="#hobs" is no hit, href="a.css" is one. The
  // first pattern looks at plain text too, so even an XML namespace address in the page would
  // count, and the last reports inline scripts as well.
  static const std::regex  Patterns[] = {
    std::regex (R"([A-Za-z][A-Za-z0-9+.-]*://)"),                           // any scheme with an authority
    std::regex (R"((src|href|action|xlink:href|poster|data)\s*=\s*["']?[^"'#\s>])", std::regex::icase),
    std::regex (R"(url\(\s*["']?[^"'#)\s])", std::regex::icase),
    std::regex (R"(@import)", std::regex::icase),
    std::regex (R"(<(script|link|img|iframe|object|embed|video|audio|source|base))", std::regex::icase),
  };
  for (const std::regex &Pattern : Patterns) {
    for (std::sregex_iterator At (Html.begin (), Html.end (), Pattern), End; At != End; ++At) {
      // A match may be only a few characters long, so 40 characters from its start are kept to
      // show in a failure message where it stands; substr stops at the end of the page by itself.
      Found.push_back (Html.substr (static_cast<size_t>(At->position ()), 40));
    }
  }
  return Found;
}

// The ids of the sections a boot page must have, shared by the check of the written file and the
// check of the rendered DOM. A section added to or renamed in the boot report has to be followed
// here.
const char *const BOOT_SECTIONS[] = { "headline", "timeline", "record", "hobs", "console", "gpio", "decode",
                                      "setup-changes", "flash-map" };

class HtmlReport : public CliTest {
protected:
  /** A flash image with the setup defaults in a volume of its own after another. **/
  std::string
  FlashImage ()
  {
    // The steps are chained with &&, so the first one that fails sets the exit status checked
    // below. other.fv is put in front, so the setup defaults do not start at offset 0 and the
    // report has to find them past another volume.
    RUN Build = RunScript ("\"$SIM\" setup build '" PLATFORMINFO_SOURCE_DIR "/Formats/SetupDefaults/examples/plain.toml' --fv -o setup.fv &&"
                           " printf '[file]\\nname = \"22222222-0000-0000-0000-000000000001\"\\n[[section]]\\n[[section.record]]\\nvariable = \"MemBootHealthConfig\"\\n' > other.toml &&"
                           " \"$SIM\" setup build other.toml --fv -o other.fv && cat other.fv setup.fv > board.rom");
    // An ASSERT macro cannot be used in a function that returns a value. After a failure the path
    // is still returned, and the caller's own exit check then stops the test.
    EXPECT_EQ (Build.Exit, 0) << Build.Err;
    return (mDir / "board.rom").string ();
  }
};

TEST_F (HtmlReport, OnePageWithEverySectionAndNothingToFetch)
{
  const std::string Page = (mDir / "boot.html").string ();
  // Only the headline is asked for with --show, yet the page must hold every section: the option
  // does not narrow the HTML report.
  RUN Boot = Run ("boot --board no-fru --flash '" + FlashImage () + "' --html '" + Page + "' --show headline");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  std::string Html = ReadText (Page);
  // Compared with an empty list instead of testing for emptiness, so that a failure prints the
  // snippets found.
  EXPECT_EQ (ExternalReferences (Html), std::vector<std::string>{});
  for (const char *Section : BOOT_SECTIONS) {
    // The closing quote makes the id match in full, and the opening tag keeps a mere link to the
    // section from counting.
    EXPECT_NE (Html.find (std::string ("<section id=\"") + Section + "\""), std::string::npos) << Section;
  }
  // The board and its identity, the record field by field, the overlays' changes.
  for (const char *Text : { "no-fru", "0x0E", "Board id", "Serial number type text", "SocketCommonRcConfig",
                            "FruReadAttempt", "setup defaults file", "volume #1" }) {
    EXPECT_NE (Html.find (Text), std::string::npos) << Text;
  }
}

#ifdef PLATFORMINFO_BROWSER_CHECK
// The same test name exists in both branches of the #ifdef, so a build without the browser checks
// lists the test as skipped instead of losing it silently.
TEST_F (HtmlReport, RendersInABrowser)
{
  std::string Chromium = browser::FindChromium ();
  if (Chromium.empty ()) {
    GTEST_SKIP () << "chromium is not installed (scripts/install-deps.sh installs it where it can): the HTML report "
                     "is not opened in a browser";
  }
  const std::string Page = (mDir / "boot.html").string ();
  RUN Boot = Run ("boot --board no-fru --flash '" + FlashImage () + "' --html '" + Page + "'");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;

  // This looks at the DOM the browser ends up with, not at the file's text, so a page that is
  // written correctly but breaks on loading is caught here.
  browser::RUN_RESULT Dom = browser::DumpDom (Chromium, Page);
  ASSERT_EQ (Dom.ExitCode, 0) << Dom.Log;
  EXPECT_EQ (Dom.Console, std::vector<std::string>{}) << "the page reported on its console";
  for (const char *Section : BOOT_SECTIONS) {
    EXPECT_NE (Dom.Output.find (std::string ("id=\"") + Section + "\""), std::string::npos) << Section;
  }
  for (const char *Step : { "ProcessLibraryConstructorList", "SerialPortInitialize", "PlatformInfoInit",
                            "VinqPchIODecode", "ReadSetupField", "BoardGpioTableProgram", "IdentifyBoardFromFru",
                            "GetFruData", "FruReadAttempt", "PublishPlatformInfo", "MigrationCallback" }) {
    // The names are searched in the whole DOM, so a step passes wherever on the page it appears.
    EXPECT_NE (Dom.Output.find (Step), std::string::npos) << Step;
  }
  EXPECT_NE (Dom.Output.find ("<svg id=\"timeline-svg\""), std::string::npos);
  EXPECT_NE (Dom.Output.find ("<svg id=\"flash-map-svg\""), std::string::npos);

  const std::string   Png  = (mDir / "boot.png").string ();
  browser::RUN_RESULT Shot = browser::Screenshot (Chromium, Page, Png, 1100, 1400);
  ASSERT_EQ (Shot.ExitCode, 0) << Shot.Log;
  EXPECT_EQ (Shot.Console, std::vector<std::string>{});
  std::string          Bytes = ReadText (Png);
  browser::IMAGE       Image;
  std::string          Error;
  // ReadText returns the PNG as a string; its bytes are copied into the unsigned vector the
  // decoder takes. The ASSERT keeps the checks below from judging an image that was not decoded.
  ASSERT_TRUE (browser::DecodePng (std::vector<uint8_t>(Bytes.begin (), Bytes.end ()), Image, Error)) << Error;
  EXPECT_EQ (Image.Width, 1100u);
  // Text, tables and the coloured steps of the timeline: far from one colour.
  EXPECT_GT (browser::InkShare (Image), 0.02);
  // The second bound catches what the first lets through: a page with plenty of ink but only a few
  // flat colours.
  EXPECT_GT (browser::DistinctColours (Image, 1000), 50u);
}
#else
TEST_F (HtmlReport, RendersInABrowser)
{
  GTEST_SKIP () << "this build has no browser checks (Tools/BrowserCheck needs zlib and a 64-bit build): the HTML "
                   "report is not opened in a browser";
}
#endif

TEST_F (HtmlReport, FlashShowDrawsTheMapAlone)
{
  const std::string Page = (mDir / "flash.html").string ();
  RUN Show = Run ("flash show '" + FlashImage () + "' --html '" + Page + "'");
  ASSERT_EQ (Show.Exit, 0) << Show.Err;
  std::string Html = ReadText (Page);
  EXPECT_EQ (ExternalReferences (Html), std::vector<std::string>{});
  EXPECT_NE (Html.find ("<section id=\"flash-map\""), std::string::npos);
  // No boot runs here, so the page must have the flash map but no timeline.
  EXPECT_EQ (Html.find ("<section id=\"timeline\""), std::string::npos);
  EXPECT_NE (Html.find ("setup defaults file"), std::string::npos);
#ifdef PLATFORMINFO_BROWSER_CHECK
  std::string Chromium = browser::FindChromium ();
  if (Chromium.empty ()) {
    // A plain return, not a skip: the checks on the written file have already run, and their
    // result should stand where no browser is installed.
    return;
  }
  browser::RUN_RESULT Dom = browser::DumpDom (Chromium, Page);
  EXPECT_EQ (Dom.ExitCode, 0) << Dom.Log;
  EXPECT_EQ (Dom.Console, std::vector<std::string>{});
  EXPECT_NE (Dom.Output.find ("<svg id=\"flash-map-svg\""), std::string::npos);
#endif
}

} // namespace
