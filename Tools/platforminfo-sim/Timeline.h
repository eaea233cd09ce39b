/** @file
  The boot timeline of platforminfo-sim: the module's steps as a table in
  the manner of coreboot's `cbmem -t` (start, duration, share of the boot,
  nested steps indented), the time per device and register, the same as
  JSON, as a Trace Event Format file (Perfetto, chrome://tracing) and as an
  SVG picture.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_TIMELINE_H_
#define TOOLS_PLATFORMINFO_SIM_TIMELINE_H_

#include <Core/BootProfile.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace report {

/**
  A row of the step table: a step, or a run of consecutive steps of one
  name under the same parent (the FRU attempts), counted once with their
  durations added up. Children of a run are merged the same way.
**/
struct TIMELINE_ROW {
  std::string    Name;
  UINT32         Depth    = 0;
  UINT64         Count    = 1;
  UINT64         StartNs  = 0;      // of the first step of the run
  UINT64         TotalNs  = 0;      // durations added up
  BOOLEAN        Ended    = TRUE;   // every step of the run had its end marker
};

/** A step name with the time spent in it, its nested steps left out, summed over every step of that name. **/
struct TIMELINE_SELF {
  std::string    Name;
  UINT64         Count  = 0;
  UINT64         SelfNs = 0;
};

std::vector<TIMELINE_ROW>  TimelineRows (const std::vector<sim::PROFILE_STEP> &Steps);
/** By step name, the most time first. **/
std::vector<TIMELINE_SELF> TimelineSelfTimes (const std::vector<sim::PROFILE_STEP> &Steps);

/** The text section: step table and device table ("== Boot timeline ==" on). **/
std::string TimelineText (const sim::BOOT_PROFILE &Profile, UINT64 TotalNs);

/** The "timeline" member of the JSON report. **/
nlohmann::ordered_json TimelineJson (const sim::BOOT_PROFILE &Profile, UINT64 TotalNs);

/**
  The boot in Trace Event Format (JSON object format): the steps as
  complete ("X") events on the module's track, each device's busy time as
  a counter track, board events as instant events on one track per
  device, console lines as instant events with their text.
**/
nlohmann::ordered_json TraceEvents (const sim::BOOT_PROFILE &Profile, UINT64 TotalNs, const std::string &BoardName);

/** An SVG picture of the steps (one lane per depth) over the boot's virtual time. **/
std::string TimelineSvg (const sim::BOOT_PROFILE &Profile, UINT64 TotalNs);

/** printf into a string (up to 511 characters), for the report producers of the timeline, the pages and the maps. **/
std::string FormatText (const char *Pattern, ...) __attribute__ ((format (printf, 1, 2)));

/** Text escaped for HTML and SVG. **/
std::string HtmlEscape (const std::string &Text);

} // namespace report

#endif // TOOLS_PLATFORMINFO_SIM_TIMELINE_H_
