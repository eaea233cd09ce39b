/** @file
  A real browser for the tests of the HTML reports: Debian's chromium run
  headless on a local file, for its rendered DOM, a screenshot and the
  console messages the page produced.

  Each run gets a new empty profile folder and everything that would reach
  the network off (no first-run, no component updates, no sync, no QUIC,
  no background networking). The sandbox is switched off only when the
  test runs as root, where chromium refuses to start with it.
**/
#ifndef TOOLS_BROWSER_CHECK_BROWSER_CHECK_H_
#define TOOLS_BROWSER_CHECK_BROWSER_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

namespace browser {

/** The chromium executable ($PLATFORMINFO_CHROMIUM, else chromium on PATH), or "" when there is none. **/
std::string FindChromium ();

struct RUN_RESULT {
  int                         ExitCode = -1;
  std::string                 Output;          // standard output (the DOM with --dump-dom)
  std::string                 Log;             // standard error (chromium's log)
  /** Console messages of the page ("INFO:CONSOLE" log lines, text and source). **/
  std::vector<std::string>    Console;
};

/**
  Open File (a local HTML file) headless and dump its DOM after the page
  has loaded and its scripts have run.
**/
RUN_RESULT DumpDom (const std::string &Chromium, const std::string &File);

/** Open File headless and write a PNG screenshot of Width x Height pixels to Png. **/
RUN_RESULT Screenshot (const std::string &Chromium, const std::string &File, const std::string &Png,
                       unsigned Width, unsigned Height);

/** The console messages in a chromium log. **/
std::vector<std::string> ConsoleMessages (const std::string &Log);

/** An 8-bit RGB or RGBA image. **/
struct IMAGE {
  unsigned                 Width    = 0;
  unsigned                 Height   = 0;
  unsigned                 Channels = 0;    // 3 or 4
  std::vector<uint8_t>     Pixels;          // rows top to bottom, Channels bytes a pixel
};

/**
  Decode a PNG file of 8-bit truecolour (with or without alpha), the form
  chromium writes. Returns false with Error set for anything else or a
  damaged file.
**/
bool DecodePng (const std::vector<uint8_t> &File, IMAGE &Image, std::string &Error);

/**
  Share of the pixels (0..1) whose colour differs from the top-left
  pixel's: 0 for a blank page.
**/
double InkShare (const IMAGE &Image);

/** Distinct colours in the image, counted up to Limit. **/
size_t DistinctColours (const IMAGE &Image, size_t Limit);

} // namespace browser

#endif // TOOLS_BROWSER_CHECK_BROWSER_CHECK_H_
