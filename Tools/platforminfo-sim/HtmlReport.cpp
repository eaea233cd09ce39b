/** @file
  The HTML reports (see HtmlReport.h).
**/
#include "HtmlReport.h"

#include "FlashMap.h"
#include "HtmlPage.h"
#include "Timeline.h"

#include <Board/BoardDescription.h>
#include <Formats/SetupDefaults/SetupImage.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>

namespace report {

namespace {

/** Name GUID of the setup defaults file. **/
constexpr const char *SETUP_DEFAULTS_FILE_GUID = "1AE42876-008F-4161-B2B7-1C0D15C5EF43";

std::vector<std::string>
Lines (const std::string &Text)
{
  std::vector<std::string> List;
  std::stringstream        In (Text);
  std::string              Line;
  while (std::getline (In, Line)) {
    List.push_back (Line);
  }
  return List;
}

/** A section's text without its "== Title ==" line (and the blank line before it). **/
std::string
Body (const std::string &Text)
{
  size_t Title = Text.find ("== ");
  if (Title == std::string::npos) {
    return Text;
  }
  size_t End = Text.find ('\n', Title);
  return End == std::string::npos ? "" : Text.substr (End + 1);
}

std::string
Hex2 (unsigned Value)
{
  char Buffer[8];
  std::snprintf (Buffer, sizeof (Buffer), "%02X", Value & 0xFF);
  return Buffer;
}

/** The record section as a table: offset, size, field, value; other lines as notes. **/
std::string
RecordHtml (const std::string &Text)
{
  static const std::regex Field (R"(^\s+(0x[0-9A-Fa-f]+) \[\s*(\d+)\]\s+(.*?)\s{2,}(.*)$)");
  std::vector<std::vector<std::string>> Rows;
  std::string                           Notes;
  for (const std::string &Line : Lines (Body (Text))) {
    std::smatch Match;
    if (std::regex_match (Line, Match, Field)) {
      Rows.push_back ({ Match[1], Match[2], Match[3], Match[4] });
    } else if (!Line.empty ()) {
      Notes += Line + "\n";
    }
  }
  std::string Html = Rows.empty () ? "" : HtmlTable ({ "offset", ">bytes", "field", "value" }, Rows);
  return Html + (Notes.empty () ? "" : HtmlPre (Notes));
}

/** The setup defaults file the boot's board holds: its own, else the one in its flash image. **/
std::optional<std::vector<uint8_t>>
DefaultsFile (const sim::BOARD_DESCRIPTION &Board)
{
  if (Board.SetupDefaultsFile.has_value ()) {
    return *Board.SetupDefaultsFile;
  }
  if (!Board.FlashImage.has_value ()) {
    return std::nullopt;
  }
  flash::FFS_TREE Tree = flash::ParseFfsTree (*Board.FlashImage);
  for (const flash::TREE_NODE &Node : Tree.Nodes) {
    if (Node.Kind == flash::NODE_KIND::File && setup::GuidText (Node.Name) == SETUP_DEFAULTS_FILE_GUID &&
        Node.Complete && Node.Offset + Node.Size <= Tree.Buffers[Node.Buffer].size ()) {
      const std::vector<uint8_t> &Buffer = Tree.Buffers[Node.Buffer];
      return std::vector<uint8_t>(Buffer.begin () + static_cast<long>(Node.Offset),
                                  Buffer.begin () + static_cast<long>(Node.Offset + Node.Size));
    }
  }
  return std::nullopt;
}

/** Every byte of a setup HOB that differs from the defaults record it was built from. **/
std::string
SetupChangesHtml (const sim::BOARD_DESCRIPTION &Board, const sim::BOOT_RESULT &Result)
{
  std::optional<std::vector<uint8_t>> File = DefaultsFile (Board);
  if (!File.has_value ()) {
    return "<p>The board has no setup defaults file: no setup HOB was built from one.</p>\n";
  }
  setup::SETUP_FILE_VIEW                View = setup::DecodeSetupFile (*File);
  std::vector<std::vector<std::string>> Rows;
  std::string                           Notes;
  for (const setup::RECORD_VIEW &Record : View.Records) {
    if (!Record.BuildsHob) {
      continue;
    }
    const sim::HOB_INFO *Hob = nullptr;
    for (const sim::HOB_INFO &Candidate : Result.Hobs) {
      if (std::memcmp (&Candidate.Name, Record.VendorGuid.Bytes.data (), sizeof (EFI_GUID)) == 0) {
        Hob = &Candidate;
        break;
      }
    }
    std::string Name = Record.Name.empty () ? setup::GuidText (Record.VendorGuid) : Record.Name;
    if (Hob == nullptr) {
      Notes += Name + ": no HOB after the boot\n";
      continue;
    }
    size_t Changed = 0;
    for (size_t Offset = 0; Offset < Record.Data.size () && Offset < Hob->Data.size (); Offset++) {
      if (Record.Data[Offset] != Hob->Data[Offset]) {
        Rows.push_back ({ Name, std::to_string (Offset), Hex2 (Record.Data[Offset]), Hex2 (Hob->Data[Offset]) });
        Changed++;
      }
    }
    Notes += Name + ": " + std::to_string (Changed) + " of " + std::to_string (Record.Data.size ()) +
             " bytes changed\n";
  }
  std::string Html = "<p>Setup HOB bytes after the boot against the defaults records they were built from (byte "
                     "offsets in decimal, values in hex).</p>\n";
  Html += Rows.empty () ? "<p>No byte changed.</p>\n" : HtmlTable ({ "variable", ">byte", "default", "after the overlays" }, Rows);
  return Html + HtmlPre (Notes);
}

std::string
FlashMapHtml (const std::string &ImageName, const flash::FFS_TREE &Tree)
{
  return "<p>" + HtmlEscape (ImageName) + ": widths in proportion to the bytes of the image and of each decoded "
         "section.</p>\n" + FlashMapSvg (Tree) + HtmlPre (FlashMapNotes (Tree));
}

} // namespace

std::string
BootHtml (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result,
  const REPORT_OPTIONS          &Options
  )
{
  std::vector<HTML_SECTION> Sections;
  std::string               Headline;
  for (const std::string &Line : Lines (SectionText (Board, Result, Options, "headline"))) {
    if (!Line.empty ()) {
      Headline += (Headline.empty () ? "" : "<br>\n") + HtmlEscape (Line);
    }
  }
  Sections.push_back ({ "headline", "Headline", "<p class=\"headline\">" + Headline + "</p>\n" });

  std::string Timeline = "<p>No timeline: the boot was not profiled.</p>\n";
  if (Result.Profile != nullptr) {
    Timeline = TimelineSvg (*Result.Profile, Result.Profile->TotalNs ()) +
               HtmlPre (TimelineText (*Result.Profile, Result.Profile->TotalNs ()));
  }
  Sections.push_back ({ "timeline", "Timeline (virtual time)", Timeline });
  Sections.push_back ({ "record", "PLATFORM_INFO_RECORD", RecordHtml (SectionText (Board, Result, Options, "record")) });
  Sections.push_back ({ "hobs", "HOB list", HtmlPre (Body (SectionText (Board, Result, Options, "hobs"))) });
  Sections.push_back ({ "console", "Serial console", HtmlPre (Body (SectionText (Board, Result, Options, "console"))) });
  std::string Gpio = Body (SectionText (Board, Result, Options, "gpio"));
  Sections.push_back ({ "gpio", "GPIO pads", Gpio.empty () ? "<p>The board has no GPIO communities.</p>\n" : HtmlPre (Gpio) });
  Sections.push_back ({ "decode", "PCH I/O decode windows", HtmlPre (Body (SectionText (Board, Result, Options, "pch"))) });
  Sections.push_back ({ "setup-changes", "Setup bytes the overlays changed", SetupChangesHtml (Board, Result) });
  if (Board.FlashImage.has_value ()) {
    Sections.push_back ({ "flash-map", "Flash image", FlashMapHtml (Board.FlashImageName, flash::ParseFfsTree (*Board.FlashImage)) });
  }
  return HtmlPage ("PlatformInfo boot on board " + Board.Name, Sections);
}

std::string
FlashHtml (
  const std::string      &ImageName,
  const flash::FFS_TREE  &Tree
  )
{
  std::vector<HTML_SECTION> Sections;
  Sections.push_back ({ "flash-map", "Map", FlashMapHtml (ImageName, Tree) });
  Sections.push_back ({ "flash-listing", "Volumes, files and sections", HtmlPre (flash::ShowFfsTree (Tree, 4096)) });
  return HtmlPage ("Flash image " + ImageName, Sections);
}

} // namespace report
