/** @file
  The module's GUIDs against their published texts: the GUIDs it publishes
  (record HOB and PPI, board-init PPI, host-state table HOB), the PPIs and
  files it looks for, and the standard PI GUIDs it relies on. Each text is
  written here once more, so a changed byte in a header fails.
**/
#include <Fpga/Pei/FpgaBoardInit/FpgaBoardInit.h>
#include <Guid/PerformanceHob.h>
#include <Library/PerformanceLib.h>
#include <Library/SetupLib/SetupLib.h>
#include <Library/SysHostPointerLib/SysHostPointerLib.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>
#include <Ppi/AttributeDirect.h>
#include <Ppi/AttributeRead.h>
#include <Ppi/BoardDebug.h>
#include <Ppi/MemoryDiscovered.h>
#include <Ppi/MpServices.h>
#include <Ppi/Pcd.h>
#include <Ppi/PlatformId.h>
#include <Ppi/PlatformNamespaceMap.h>
#include <Ppi/ReadOnlyVariable2.h>
#include <Ppi/SpiFlash.h>

#include <Board/BoardDescription.h>
#include <Board/Boot.h>
#include <Formats/FirmwareVolume/FirmwareVolumeFormat.h>
#include <Platform/Services/Test/GuidText.h>

#include <gtest/gtest.h>

namespace {

using guid_text::GuidFromText;
using guid_text::SameGuid;

// Code refers to the constant in the header itself, so the table checks the object that other code
// uses and not a copy of it.
struct GUID_CASE {
  const char      *Name;
  const EFI_GUID  &Code;
  const char      *Text;
};

const GUID_CASE mGuids[] = {
  // Published by the module.
  { "gPlatformInfoRecordGuid",          gPlatformInfoRecordGuid,          "{1E2ACC41-E26A-483D-AFC7-A056C34E087B}" },
  { "gFpgaBoardInitPpiGuid",            gFpgaBoardInitPpiGuid,            "{A6432638-32A1-487A-B98D-B3733D0620B4}" },
  { "gSysHostPointerTableHobGuid",      gSysHostPointerTableHobGuid,      "{A6A8D25B-FAB2-411A-9877-FE9FE407C7BA}" },
  // The module id of its step markers: the name of its FFS file.
  { "gEfiCallerIdGuid",                 gEfiCallerIdGuid,                 "{520A70E3-92D2-4A8D-A415-8F58903081DA}" },
  // The performance HOB of the image built with its markers recorded.
  { "gPlatformInfoPerformanceHobGuid",  gPlatformInfoPerformanceHobGuid,  "{5C2D3F8E-0B9A-4E71-8C46-1F2A7D9E3B50}" },
  // Other modules' PPIs and data the module looks for.
  { "gPchSpiPpiGuid",                   gPchSpiPpiGuid,                   "{104C7177-C2E6-44F0-AEE3-9D0D9A52CADF}" },
  { "gBoardDebugPpiGuid",               gBoardDebugPpiGuid,               "{A61F37E7-AB6C-47C1-2482-189CAD987AAA}" },
  { "gAttributeReadPpiGuid",            gAttributeReadPpiGuid,            "{FB8FA83B-A221-4A10-B4EC-95FAFD91A928}" },
  { "gAttributeDirectPpiGuid",          gAttributeDirectPpiGuid,          "{63D1E4D5-7CC4-4711-AFB7-25E0C3B519D6}" },
  { "gAttributeNamespaceGuid",          gAttributeNamespaceGuid,          "{DB4B9AA9-459A-488C-A3E6-07E63CF20308}" },
  { "gPlatformIdPpiGuid",               gPlatformIdPpiGuid,               "{1EA7FB30-3641-42BD-AAD6-15DC609FF857}" },
  { "gPlatformNamespaceMapPpiGuid",     gPlatformNamespaceMapPpiGuid,     "{36E34795-ED1A-47DA-BABE-E70FEFAAB188}" },
  { "gPcdPpiGuid",                      gPcdPpiGuid,                      "{06E81C58-4AD7-44BC-8390-F10265F72480}" },
  { "gSocketCommonRcConfigGuid",        gSocketCommonRcConfigGuid,        "{4402CA38-808F-4279-BCEC-5BAF8D59092F}" },
  // Standard PI GUIDs.
  { "gEfiPeiMemoryDiscoveredPpiGuid",   gEfiPeiMemoryDiscoveredPpiGuid,   "{F894643D-C449-42D1-8EA8-85BDD8C65BDE}" },
  { "gEfiPeiMpServicesPpiGuid",         gEfiPeiMpServicesPpiGuid,         "{EE16160A-E8BE-47A6-820A-C6900DB0250A}" },
  { "gEfiPeiReadOnlyVariable2PpiGuid",  gEfiPeiReadOnlyVariable2PpiGuid,  "{2AB86EF5-ECB5-4134-B556-3854CA1FE1B4}" },
  { "gEfiPeiPcdPpiGuid",                gEfiPeiPcdPpiGuid,                "{01F34D25-4DE2-23AD-3FF3-36353FF323F1}" },
  { "gEfiFirmwareFileSystem2Guid",      peicore::gEfiFirmwareFileSystem2Guid, "{8C8CE578-8A3D-4F1C-9935-896185C32DD3}" },
};

// Mismatches do not stop the loop, so one run lists every GUID that differs, with both spellings.
TEST (GuidContract, EveryGuidIsTheOneItsTextNames)
{
  for (const auto &Case : mGuids) {
    EXPECT_TRUE (SameGuid (Case.Code, GuidFromText (Case.Text)))
      << Case.Name << " is " << sim::GuidToString (Case.Code) << ", not " << Case.Text;
  }
}

TEST (GuidContract, ABootPublishesUnderThoseGuids)
{
  sim::BOARD_DESCRIPTION Board;
  // The default board has no FRU, so this boot ends in the default board id. Publication is
  // thereby checked on a boot whose board was not identified.
  sim::BOOT_RESULT       Result = sim::RunBoot (Board);
  // Parsed from text and not taken from the headers: a constant changed by mistake would alter the
  // module and the expectation together, and the test would still pass.
  const EFI_GUID Record    = GuidFromText ("{1E2ACC41-E26A-483D-AFC7-A056C34E087B}");
  const EFI_GUID BoardInit = GuidFromText ("{A6432638-32A1-487A-B98D-B3733D0620B4}");
  const EFI_GUID Table     = GuidFromText ("{A6A8D25B-FAB2-411A-9877-FE9FE407C7BA}");

  size_t RecordHobs = 0;
  size_t TableHobs  = 0;
  for (const auto &Hob : Result.Hobs) {
    // Only GUID extension HOBs carry a name and data that can be compared here.
    if (Hob.HobType != EFI_HOB_TYPE_GUID_EXTENSION) {
      continue;
    }
    if (SameGuid (Hob.Name, Record)) {
      RecordHobs++;
      // The fixed record size, 0x110 bytes.
      EXPECT_EQ (Hob.Data.size (), 272u);
    }
    if (SameGuid (Hob.Name, Table)) {
      TableHobs++;
      EXPECT_EQ (Hob.Data.size (), 264u);
    }
  }
  // Exactly one of each: a missing HOB and a duplicate both fail. Code that looks up the first HOB
  // with a GUID would not notice a second one.
  EXPECT_EQ (RecordHobs, 1u);
  EXPECT_EQ (TableHobs, 1u);

  size_t RecordPpis    = 0;
  size_t BoardInitPpis = 0;
  for (const auto &Ppi : Result.Ppis) {
    // The record's GUID does double duty, naming both the HOB that holds the data and the PPI that
    // announces it, so it is counted in both lists.
    RecordPpis    += SameGuid (Ppi, Record) ? 1 : 0;
    BoardInitPpis += SameGuid (Ppi, BoardInit) ? 1 : 0;
  }
  EXPECT_EQ (RecordPpis, 1u);
  EXPECT_EQ (BoardInitPpis, 1u);
}

} // namespace
