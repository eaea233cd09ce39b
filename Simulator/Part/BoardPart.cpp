/** @file
  What every board part shares: the check of a PEI Foundation call made for
  the board, report parts, GUIDs in text.
**/
#include "BoardPart.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace sim {

// Turns failed PEI Foundation calls into boot-result text and builds the report parts and GUID
// strings. Both forms of the status check end in this one, which records an error and returns
// FALSE without stopping the boot, so going on is the caller's choice.
BOOLEAN
CheckFoundationCall (
  BOOT_RESULT        &Result,
  EFI_STATUS         Status,
  const std::string  &What
  )
{
  if (!EFI_ERROR (Status)) {
    return TRUE;
  }
  // The text needs 11 bytes: "0x", eight digits and the terminator.
  char Text[16];
  std::snprintf (Text, sizeof Text, "0x%08X", StatusTo32 (Status));
  Result.BootErrors.push_back (What + ": the PEI Foundation returned " + Text);
  return FALSE;
}

BOOLEAN
CheckFoundationCall (
  BOOT_CONTEXT       &Boot,
  EFI_STATUS         Status,
  const std::string  &What
  )
{
  return CheckFoundationCall (Boot.Result, Status, What);
}

REPORT_PART
MakeReportPart (
  std::string               Title,
  std::vector<std::string>  Lines,
  std::string               JsonKey,
  nlohmann::ordered_json    &&Json
  )
{
  REPORT_PART Part;
  Part.Title   = std::move (Title);
  Part.Lines   = std::move (Lines);
  Part.JsonKey = std::move (JsonKey);
  // Copies of the part share this one read-only JSON value.
  Part.Json    = std::make_shared<const nlohmann::ordered_json>(std::move (Json));
  return Part;
}

std::string
GuidToString (
  const EFI_GUID  &Guid
  )
{
  // 32 digits, four dashes and the terminator take 37 bytes.
  char Text[40];
  std::snprintf (Text, sizeof Text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1, Guid.Data2,
                 Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3], Guid.Data4[4],
                 Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

} // namespace sim
