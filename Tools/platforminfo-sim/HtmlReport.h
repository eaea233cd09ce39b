/** @file
  The HTML reports: `boot --html` (one page for a bug report: headline,
  timeline picture, record, HOBs, console, GPIO pads and decode windows,
  the setup bytes the overlays changed, the flash map) and
  `flash show --html` (the flash map alone). Self-contained: see HtmlPage.h.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_HTML_REPORT_H_
#define TOOLS_PLATFORMINFO_SIM_HTML_REPORT_H_

#include "Report.h"

#include <Formats/FirmwareVolume/FfsTree.h>

#include <string>

namespace report {

/** The page of one boot (the boot ran with BOOT_OPTIONS::Profile for its timeline). **/
std::string BootHtml (const sim::BOARD_DESCRIPTION &Board, const sim::BOOT_RESULT &Result, const REPORT_OPTIONS &Options);

/** The page of a flash image: its map and the listing of `flash show`. **/
std::string FlashHtml (const std::string &ImageName, const flash::FFS_TREE &Tree);

} // namespace report

#endif // TOOLS_PLATFORMINFO_SIM_HTML_REPORT_H_
