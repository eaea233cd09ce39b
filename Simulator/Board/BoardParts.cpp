/** @file
  The list of board parts. Its order is the order in which the parts attach
  their devices, install what they provide (so the order of the PPIs in the
  database), collect, report, and read their TOML tables.
**/
#include "BoardDescription.h"
#include "Boot.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace sim {

namespace {

/**
  Devices attach in this order, providers install in this order (so their
  PPIs are in the database in this order), and a description's tables are
  read in this order, which is the order of its known tables in messages.
  A new part goes at the end unless it must come before one of these.
**/
const BOARD_PART_TYPE *const PARTS[] = {
  &gProcessorPart,          // [cpu]            devices: processors
  &gPchDevicesPart,         // [pch] [cmos] [superio]  CMOS, post codes, PM timer, bridges, Super I/O, UARTs
  &gPeiFoundationPart,      // [pei]            the PEI Foundation's own keys (RunBoot runs it)
  &gReadOnlyVariablePpi,    // [pei]            provider: read-only variable PPI
  &gSmbusPart,              // [smbus]          devices: SMBus host controller, FRU EEPROM on it
  &gFruEepromPart,          // [fru]            the FRU EEPROM image and faults
  &gSpiFlashPpi,            // [pdr]            provider: SPI flash PPI, Platform Data region
  &gBoardDebugPpi,          // [pei]            provider: board debug PPI
  &gMpServicesPpi,          // [pei]            provider: MP services PPI
  &gGpioPart,               // [gpio]           devices: GPIO community 0 fault
  &gSetupDefaultsVolume,    // [setup]          provider: setup defaults firmware volume
  &gFlashVolumes,           // [flash]          provider: the volumes of the flash image, after the one above
  &gHostStateTable,         // [pei]            provider: host-state pointer table HOB
  &gLpcDecodePart,          // [lpc_decode] [cpld]  devices: CPLD and board windows behind the LPC/eSPI bridge
  &gSidebandPart,           // [sideband]       the sideband bridge's busy time and fault
  &gAttributeStorePpi,      // [attributes]     provider: attribute read and attribute direct PPIs
  &gPlatformMapPpi,         // [platform_id] [namespace_map]  provider: platform id and namespace map PPIs
  &gPcdPpi,                 // [pcd]            provider: PCD PPI
};

} // namespace

std::span<const BOARD_PART_TYPE *const>
BoardParts ()
{
  return PARTS;
}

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
  Part.Json    = std::make_shared<const nlohmann::ordered_json>(std::move (Json));
  return Part;
}

} // namespace sim
