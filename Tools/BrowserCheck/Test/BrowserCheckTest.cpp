/** @file
  The browser checks themselves: the PNG decoder on images written by hand,
  and, where chromium is installed, that a script error on a page, the DOM
  a script builds and a blank or an inked page are told as they are.
**/
#include "BrowserCheck.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void
PutBigEndian32 (std::vector<uint8_t> &Out, uint32_t Value)
{
  for (int Shift = 24; Shift >= 0; Shift -= 8) {
    Out.push_back ((uint8_t)(Value >> Shift));
  }
}

void
PutChunk (std::vector<uint8_t> &Out, const char *Type, const std::vector<uint8_t> &Data)
{
  PutBigEndian32 (Out, (uint32_t)Data.size ());
  std::vector<uint8_t> Typed (Type, Type + 4);
  Typed.insert (Typed.end (), Data.begin (), Data.end ());
  Out.insert (Out.end (), Typed.begin (), Typed.end ());
  PutBigEndian32 (Out, (uint32_t)crc32 (0, Typed.data (), (uInt)Typed.size ()));
}

/** A PNG of 8-bit RGB rows, each given with its filter byte first. **/
std::vector<uint8_t>
MakePng (uint32_t Width, uint32_t Height, const std::vector<uint8_t> &FilteredRows)
{
  std::vector<uint8_t> File = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
  std::vector<uint8_t> Header;
  PutBigEndian32 (Header, Width);
  PutBigEndian32 (Header, Height);
  Header.insert (Header.end (), { 8, 2, 0, 0, 0 });
  PutChunk (File, "IHDR", Header);
  uLongf               Size = compressBound ((uLong)FilteredRows.size ());
  std::vector<uint8_t> Packed (Size);
  compress (Packed.data (), &Size, FilteredRows.data (), (uLong)FilteredRows.size ());
  Packed.resize (Size);
  PutChunk (File, "IDAT", Packed);
  PutChunk (File, "IEND", {});
  return File;
}

TEST (PngDecoder, UndoesEachRowFilter)
{
  // Three 2-pixel rows. Row 0 "Sub": the second pixel is stored as its
  // difference from the first. Row 1 "Up": differences from row 0. Row 2
  // "Average": differences from the mean of the left and upper pixels.
  // Wanted pixels:
  //   row 0: (10,20,30) (15,25,35)
  //   row 1: (11,22,33) (16,27,38)
  //   row 2: (12,24,36) (17,29,41)
  std::vector<uint8_t> Rows = {
    1, 10, 20, 30, 5, 5, 5,                  // Sub
    2, 1, 2, 3, 1, 2, 3,                     // Up
    // Average: first pixel (left 0, up 11,22,33): 12-5, 24-11, 36-16
    //          second pixel (left 12,24,36; up 16,27,38): 17-14, 29-25, 41-37
    3, 7, 13, 20, 3, 4, 4,
  };
  browser::IMAGE Image;
  std::string    Error;
  ASSERT_TRUE (browser::DecodePng (MakePng (2, 3, Rows), Image, Error)) << Error;
  EXPECT_EQ (Image.Width, 2u);
  EXPECT_EQ (Image.Height, 3u);
  EXPECT_EQ (Image.Channels, 3u);
  std::vector<uint8_t> Want = { 10, 20, 30, 15, 25, 35, 11, 22, 33, 16, 27, 38, 12, 24, 36, 17, 29, 41 };
  EXPECT_EQ (Image.Pixels, Want);
  EXPECT_EQ (browser::DistinctColours (Image, 100), 6u);
  EXPECT_DOUBLE_EQ (browser::InkShare (Image), 5.0 / 6.0);
}

TEST (PngDecoder, PaethPicksTheNearestNeighbour)
{
  // 2x2, row 1 with the Paeth filter. Pixel (1,1): left 100, up 50, corner
  // 60: estimate 90, nearest is left (10 away) -> stored 5 gives 105.
  std::vector<uint8_t> Rows = {
    0, 60, 60, 60, 50, 50, 50,
    4, 40, 40, 40, 5, 5, 5,      // first pixel: up 60 (left and corner 0) -> 100
  };
  browser::IMAGE Image;
  std::string    Error;
  ASSERT_TRUE (browser::DecodePng (MakePng (2, 2, Rows), Image, Error)) << Error;
  EXPECT_EQ (Image.Pixels[6], 100);
  EXPECT_EQ (Image.Pixels[9], 105);
}

TEST (PngDecoder, RefusesWhatItCannotRead)
{
  browser::IMAGE Image;
  std::string    Error;
  EXPECT_FALSE (browser::DecodePng ({ 'G', 'I', 'F', '8', '9', 'a', 0, 0 }, Image, Error));
  std::vector<uint8_t> Short = MakePng (4, 4, { 0, 1, 2, 3 });   // one short row instead of four
  EXPECT_FALSE (browser::DecodePng (Short, Image, Error));
  EXPECT_NE (Error, "");
}

TEST (ConsoleLog, PicksTheConsoleLinesOfAChromiumLog)
{
  const std::string Log =
    "[1:1:0103/204803.813989:INFO:CONSOLE:1] \"boom\", source: file:///tmp/t.html (1)\n"
    "[1:2:0103/204808.454669:ERROR:dbus/bus.cc:405] Failed to connect to the bus\n"
    "[1:1:0103/204803.815025:INFO:CONSOLE(7)] \"Uncaught ReferenceError: x is not defined\", source: a.html (7)\n";
  std::vector<std::string> Messages = browser::ConsoleMessages (Log);
  ASSERT_EQ (Messages.size (), 2u);
  EXPECT_EQ (Messages[0], "\"boom\", source: file:///tmp/t.html (1)");
  EXPECT_NE (Messages[1].find ("Uncaught ReferenceError"), std::string::npos);
}

class Chromium : public ::testing::Test {
protected:
  void
  SetUp () override
  {
    mChromium = browser::FindChromium ();
    if (mChromium.empty ()) {
      GTEST_SKIP () << "chromium is not installed (scripts/install-deps.sh installs it where it can): no browser check";
    }
    mFolder = std::filesystem::temp_directory_path () / ("browser-check-" + std::to_string (::testing::UnitTest::GetInstance ()->random_seed ()) + "-" + ::testing::UnitTest::GetInstance ()->current_test_info ()->name ());
    std::filesystem::create_directories (mFolder);
  }

  void
  TearDown () override
  {
    std::error_code Ignored;
    std::filesystem::remove_all (mFolder, Ignored);
  }

  std::string
  Page (const std::string &Name, const std::string &Body)
  {
    std::string   Path = (mFolder / Name).string ();
    std::ofstream (Path) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" << Body
                         << "</body></html>\n";
    return Path;
  }

  std::string           mChromium;
  std::filesystem::path mFolder;
};

TEST_F (Chromium, ReportsScriptErrorsAndRunsScripts)
{
  browser::RUN_RESULT Bad = browser::DumpDom (mChromium, Page ("bad.html", "<p>x</p><script>nosuch ();</script>"));
  EXPECT_EQ (Bad.ExitCode, 0) << Bad.Log;
  ASSERT_EQ (Bad.Console.size (), 1u) << Bad.Log;
  EXPECT_NE (Bad.Console[0].find ("nosuch"), std::string::npos);

  browser::RUN_RESULT Good = browser::DumpDom (
    mChromium, Page ("good.html", "<div id=\"a\"></div><script>document.getElementById ('a').textContent = 'built';</script>"));
  EXPECT_EQ (Good.ExitCode, 0) << Good.Log;
  EXPECT_TRUE (Good.Console.empty ()) << Good.Console[0];
  EXPECT_NE (Good.Output.find ("<div id=\"a\">built</div>"), std::string::npos) << Good.Output;
}

TEST_F (Chromium, TellsABlankPageFromAnInkedOne)
{
  struct CASE {
    const char *Name;
    const char *Body;
    bool       Blank;
  };
  const CASE Cases[] = {
    { "blank.html", "", true },
    { "inked.html", "<div style=\"width:200px;height:100px;background:#000\"></div><h1>Text</h1>", false },
  };
  for (const CASE &Case : Cases) {
    std::string         Png    = (mFolder / (std::string (Case.Name) + ".png")).string ();
    browser::RUN_RESULT Result = browser::Screenshot (mChromium, Page (Case.Name, Case.Body), Png, 400, 300);
    EXPECT_EQ (Result.ExitCode, 0) << Result.Log;
    std::ifstream        In (Png, std::ios::binary);
    std::vector<uint8_t> File ((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    browser::IMAGE       Image;
    std::string          Error;
    ASSERT_TRUE (browser::DecodePng (File, Image, Error)) << Case.Name << ": " << Error;
    EXPECT_EQ (Image.Width, 400u);
    EXPECT_EQ (Image.Height, 300u);
    if (Case.Blank) {
      EXPECT_EQ (browser::InkShare (Image), 0.0) << Case.Name;
    } else {
      EXPECT_GT (browser::InkShare (Image), 0.1) << Case.Name;
    }
  }
}

} // namespace
