/** @file
  Reports of one simulated boot: a text report for a person and a JSON
  object for programs. The JSON keys are a stable interface: keys may be
  added, never renamed.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_REPORT_H_
#define TOOLS_PLATFORMINFO_SIM_REPORT_H_

#include <Board/BoardDescription.h>
#include <Board/Boot.h>
#include <Board/SetupApply.h>

#include "Expectations.h"

#include <string>
#include <vector>

namespace report {

/** A part of the board replaced from the command line, and the file it came from. **/
struct REPORT_OVERRIDE {
  std::string    JsonKey;         // "fru_source", "pdr_source", ...; "": a text line only
  std::string    What;            // "FRU EEPROM", "Platform Data region", ...
  std::string    Source;          // the file as it was given ("-": standard input), or the option
  /** The key holds a list of every Source given (repeatable options), not one. **/
  bool           Repeated = false;
  /** The option that made the change, when Source is the value given to it ("--attribute"). **/
  std::string    Option;
};

struct REPORT_OPTIONS {
  bool      Trace      = false;   // include the register trace
  size_t    TraceLimit = 0;       // entries shown at most; 0: all
  bool      RawConsole = false;   // console lines as written, repeats not counted
  std::vector<REPORT_OVERRIDE>  Overrides;
  /** Sections to show (SectionNames()); empty: the whole report. **/
  std::vector<std::string>      Sections;
  /** Include the boot timeline (the boot ran with BOOT_OPTIONS::Profile). **/
  bool                          Timeline = false;
  /** The identification path when the console does not tell it (found another way); "": from the console. **/
  std::string                   IdentificationPath;
  /** The board's expectations compared with the boot (Expectations.h); empty: none were compared. **/
  std::vector<EXPECTATION_CHECK> Expectations;
  /** Why the board's expectations were not compared ("": they were, or the board states none). **/
  std::string                   ExpectationsNotChecked;
};

/** The identification path when the module's messages do not tell it. **/
inline constexpr const char *UNKNOWN_PATH = "unknown path";

/**
  How the board was identified, from the module's messages on the console,
  else from its copies to the board debug PPI: "FRU product name", "FRU part
  number", "default (FRU not reachable)", "default (no part number match)",
  "Platform Data region", or UNKNOWN_PATH.
**/
std::string IdentificationPath (const sim::BOOT_RESULT &Result);

/**
  The report's sections, by the names `boot --show` takes: "headline",
  "console", "status", "record", "hobs", "ppis", "cmos", "post-codes",
  "status-codes", the board parts ("gpio", "setup", "pch", "sideband",
  "attributes", "pcd", "platform-map", "flash", "board-debug"),
  "boot-runner", "summary", "timeline", "trace".
**/
const std::vector<std::string> &SectionNames ();
bool IsSectionName (const std::string &Name);

/**
  Text of a console with each run of identical consecutive lines (other
  than blank ones) shown once, followed by "  [repeated N times]".
**/
std::string CountRepeatedLines (const std::string &Text);

/**
  The text report: console, status, record, HOBs, PPIs, CMOS, codes, the
  sections of the board parts, time, trace.
**/
std::string HumanReport (const sim::BOARD_DESCRIPTION &Board, const sim::BOOT_RESULT &Result,
                         const REPORT_OPTIONS &Options);

/**
  The text of one section (a name of SectionNames()) as the text report
  shows it, from its "== Title ==" line on; "" when it shows nothing.
**/
std::string SectionText (const sim::BOARD_DESCRIPTION &Board, const sim::BOOT_RESULT &Result,
                         const REPORT_OPTIONS &Options, const std::string &Name);

/** The JSON report, pretty-printed, one object; the board parts' members follow "status_codes". **/
std::string JsonReport (const sim::BOARD_DESCRIPTION &Board, const sim::BOOT_RESULT &Result,
                        const REPORT_OPTIONS &Options);

/**
  `setup apply` as text: a table of the variables (status, HOB size), then
  each variable's HOB data as a hex dump of BytesPerLine bytes a line.
**/
std::string SetupApplyText (const std::vector<sim::SETUP_APPLY_RESULT> &Results, size_t BytesPerLine);

/**
  `setup apply` as one JSON object: variable name -> {"status": "0x%08X",
  "status_name", "guid", "data": lowercase hex or null when there is no HOB}.
**/
std::string SetupApplyJson (const std::vector<sim::SETUP_APPLY_RESULT> &Results);

/** "EFI_SUCCESS", "EFI_INVALID_PARAMETER", ... or "unknown status". **/
std::string StatusName (UINT32 Status);

/** Name of a board id as the board tables know it, or "" when none does. **/
std::string BoardIdName (UINT8 BoardId);

/** Friendly name of a GUID this module makes or uses, or "". **/
std::string GuidName (const EFI_GUID &Guid);

/** Name of a HOB type ("GUID_EXTENSION", ...). **/
std::string HobTypeName (UINT16 Type);

} // namespace report

#endif // TOOLS_PLATFORMINFO_SIM_REPORT_H_
