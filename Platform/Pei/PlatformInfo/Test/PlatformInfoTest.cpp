/** @file
  Boots of the whole module on the simulated board: the record, its HOB and
  PPI, the CMOS mirror, the Platform Data region path and the host-state
  pointer in MM7.
**/
#include "BootScenario.h"

#include <Board/Boot.h>

#include <Fpga/Pei/FpgaBoardInit/FpgaBoardInit.h>
#include <Library/PeiServicesLib.h>
#include <Library/SysHostPointerLib/SysHostPointerLib.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

using sim::BOARD_DESCRIPTION;
using sim::BOOT_RESULT;
using boot_scenario::BoardWithSetupDefaults;
using boot_scenario::Contains;
using boot_scenario::PdrBoard;
using boot_scenario::RecordOf;
using boot_scenario::SameGuid;
using boot_scenario::SOCKET_COMMON_RC_CONFIG;

size_t
CountPpis (
  const BOOT_RESULT  &Result,
  const EFI_GUID     &Guid
  )
{
  size_t Count = 0;
  for (const auto &Ppi : Result.Ppis) {
    Count += SameGuid (Ppi, Guid) ? 1 : 0;
  }
  return Count;
}

const sim::HOB_INFO *
FindGuidHob (
  const BOOT_RESULT  &Result,
  const EFI_GUID     &Guid
  )
{
  for (const auto &Hob : Result.Hobs) {
    if (Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION && SameGuid (Hob.Name, Guid)) {
      return &Hob;
    }
  }
  return nullptr;
}

TEST (PlatformInfoBoot, PublishesTheRecordAsHobAndPpiAndMirrorsItIntoCmos)
{
  BOARD_DESCRIPTION Board = BoardWithSetupDefaults ();
  Board.CpuidSignature = 0x000A06F3;
  Board.PchDeviceId    = 0x18DC;
  Board.PchRevisionId  = 0x11;

  BOOT_RESULT Result = sim::RunBoot (Board);
  ASSERT_EQ (Result.Status, 0u);
  ASSERT_TRUE (Result.Record.has_value ());

  // The 272-byte record as later modules read it, offset by offset. Every
  // byte the module does not write is zero.
  std::vector<UINT8> Expected (272, 0);
  std::memcpy (&Expected[0x10], "Unknown", 8);   // no FRU on this board: serial text with its NUL
  Expected[0x5C] = 0x6F;                         // CPUID leaf 1 EAX 000A06F3h >> 4 = 0000A06Fh
  Expected[0x5D] = 0xA0;
  Expected[0x60] = 0x03;                         // stepping
  Expected[0x68] = 0x0E;                         // default board id
  Expected[0x6E] = 0xDC;                         // PCH device id 18DCh
  Expected[0x6F] = 0x18;
  Expected[0x70] = 0x11;                         // PCH revision id
  Expected[0x71] = 0x01;                         // PCH series
  Expected[0x72] = 0x01;
  Expected[0xDD] = 0x01;                         // setup byte: no attribute store, the overlays report not found
  Expected[0xEA] = 0xFF;
  Expected[0xED] = 0x11;                         // PCH revision id again
  EXPECT_EQ (*Result.Record, Expected);

  // The HOB holds exactly 272 bytes, and the CMOS bytes are derived from them.
  const sim::HOB_INFO *Hob = FindGuidHob (Result, gPlatformInfoRecordGuid);
  ASSERT_NE (Hob, nullptr);
  EXPECT_EQ (Hob->Data.size (), 272u);
  std::vector<std::pair<UINT8, UINT8>> Cmos = {
    { 0x18, Hob->Data[0x68] },
    { 0x19, static_cast<UINT8>((Hob->Data[0xF0] << 4) + Hob->Data[0xEF]) },
  };
  EXPECT_EQ (Result.CmosExtendedWrites, Cmos);
  EXPECT_EQ (Result.CmosExtendedWrites[1].second, 0);

  EXPECT_EQ (CountPpis (Result, gPlatformInfoRecordGuid), 1u);
  EXPECT_EQ (CountPpis (Result, gFpgaBoardInitPpiGuid), 1u);
  EXPECT_EQ (Result.Assertions, 0u);
  EXPECT_NE (Result.Com1.find ("Platform SerialNumber Type = Unknown"), std::string::npos);
  EXPECT_EQ (Result.Com1, Result.Com2);
}

TEST (PlatformInfoBoot, TheProgressCodeIsReportedFirstInEveryBoot)
{
  // Type 1 (progress), value 60001h, instance 0: the one status code of a
  // boot, reported before the PEI Services table is checked, so that a
  // table without the PCI configuration service still shows it.
  struct CASE { const char *Name; BOOLEAN PciCfg; UINT32 Status; } Cases[] = {
    { "whole boot",    TRUE,  0x00000000 },
    { "no PCI config", FALSE, 0x80000002 },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    BOARD_DESCRIPTION Board = BoardWithSetupDefaults ();
    Board.PciCfgPresent     = Case.PciCfg;
    BOOT_RESULT Result      = sim::RunBoot (Board);
    EXPECT_EQ (Result.Status, Case.Status);
    ASSERT_EQ (Result.StatusCodes.size (), 1u);
    EXPECT_EQ (Result.StatusCodes[0].Type, 0x00000001u);
    EXPECT_EQ (Result.StatusCodes[0].Value, 0x00060001u);
    EXPECT_EQ (Result.StatusCodes[0].Instance, 0u);
  }

  // Without a status-code service the board post codes stand for 60001h:
  // no row of either table carries it, so the boot writes the ports E8h and
  // CB0h exactly as one whose service took the code. (At that point the
  // windows are not decoded yet, so the writes are looked for in the trace,
  // not among the post codes the board captured.)
  auto PortWrites = [](const BOOT_RESULT &Result) {
    std::vector<std::pair<UINT64, UINT64>> Writes;
    for (const auto &Entry : Result.Trace) {
      if (Entry.Space == sim::TRACE_SPACE::Io && Entry.Write && (Entry.Address == 0xE8 || Entry.Address == 0xCB0)) {
        Writes.emplace_back (Entry.Address, Entry.Value);
      }
    }
    return Writes;
  };
  BOARD_DESCRIPTION With    = BoardWithSetupDefaults ();
  With.FruImage             = std::vector<UINT8>(8, 0);   // a header and no board area: a short boot
  BOARD_DESCRIPTION Without = With;
  Without.StatusCodePresent = FALSE;
  sim::BOOT_OPTIONS Options;
  Options.KeepTrace = TRUE;
  BOOT_RESULT A = sim::RunBoot (With, Options);
  BOOT_RESULT B = sim::RunBoot (Without, Options);
  EXPECT_TRUE (B.StatusCodes.empty ());
  EXPECT_EQ (PortWrites (A), PortWrites (B));
  EXPECT_EQ (A.Record, B.Record);
}

TEST (PlatformInfoBoot, PpiDescriptorsAndTheBoardInitOperations)
{
  // What a later module finds: the record PPI carries no interface, the
  // board-init PPI answers "no FPGA" through its three operations.
  struct FOUND {
    EFI_STATUS  Status     = EFI_NOT_FOUND;
    UINTN       Flags      = 0;
    VOID        *Interface = nullptr;
  } Record, BoardInit;
  UINT8      BoardType    = 0;
  EFI_STATUS InitStatus   = EFI_SUCCESS;
  UINT8      SocketConfig = 0;

  sim::BOOT_OPTIONS Options;
  Options.AfterEntry = [&](VOID *) {
    for (auto [Guid, Found] : { std::pair{ &gPlatformInfoRecordGuid, &Record }, std::pair{ &gFpgaBoardInitPpiGuid, &BoardInit } }) {
      EFI_PEI_PPI_DESCRIPTOR *Descriptor = nullptr;
      Found->Interface = &Found->Interface;   // must be overwritten
      Found->Status    = PeiServicesLocatePpi (Guid, 0, &Descriptor, &Found->Interface);
      Found->Flags     = Descriptor != nullptr ? Descriptor->Flags : 0;
    }
    if (!EFI_ERROR (BoardInit.Status) && BoardInit.Interface != nullptr) {
      auto *Ppi    = static_cast<FPGA_BOARD_INIT_PPI *>(BoardInit.Interface);
      BoardType    = Ppi->GetBoardType ();
      InitStatus   = Ppi->BoardInit ();
      SocketConfig = Ppi->GetSocketConfig ();
    }
  };
  BOOT_RESULT Result = sim::RunBoot (BOARD_DESCRIPTION{}, Options);

  EXPECT_EQ (Record.Status, EFI_SUCCESS);
  EXPECT_EQ (Record.Flags, 0x80000010u);
  EXPECT_EQ (Record.Interface, nullptr);
  EXPECT_EQ (BoardInit.Status, EFI_SUCCESS);
  EXPECT_EQ (BoardInit.Flags, 0x80000010u);
  EXPECT_EQ (BoardType, 0xFF);
  EXPECT_EQ (StatusTo32 (InitStatus), 0x80000003u);
  EXPECT_EQ (SocketConfig, 0xFF);

  // The board-init PPI comes from the last constructor, before the record.
  size_t BoardInitAt = Result.Ppis.size ();
  size_t RecordAt    = Result.Ppis.size ();
  for (size_t Index = 0; Index < Result.Ppis.size (); Index++) {
    BoardInitAt = SameGuid (Result.Ppis[Index], gFpgaBoardInitPpiGuid) ? Index : BoardInitAt;
    RecordAt    = SameGuid (Result.Ppis[Index], gPlatformInfoRecordGuid) ? Index : RecordAt;
  }
  EXPECT_LT (BoardInitAt, RecordAt);
}

TEST (PlatformInfoBoot, MissingReadOnlyVariablePpiIsReportedAndChangesNothingElse)
{
  BOARD_DESCRIPTION With    = BoardWithSetupDefaults ();
  BOARD_DESCRIPTION Without = BoardWithSetupDefaults ();
  Without.ReadOnlyVariablePpi = FALSE;

  BOOT_RESULT A = sim::RunBoot (With);
  BOOT_RESULT B = sim::RunBoot (Without);
  const std::string Message = "gEfiPeiReadOnlyVariable2PpiGuid LocatePpi Error in PlatformInfo !\n";
  EXPECT_EQ (A.Com1.find (Message), std::string::npos);
  EXPECT_NE (B.Com1.find (Message), std::string::npos);
  EXPECT_EQ (B.Status, 0u);
  EXPECT_EQ (B.Assertions, 0u);
  EXPECT_EQ (A.Record, B.Record);
  EXPECT_EQ (A.CmosExtendedWrites, B.CmosExtendedWrites);
}

TEST (PlatformInfoBoot, SetupByteIsOneWhenTheSetupFieldCannotBeRead)
{
  // Without a defaults file both the load and the missing HOB are reported.
  BOOT_RESULT None = sim::RunBoot (BOARD_DESCRIPTION{});
  EXPECT_EQ (RecordOf (None).SetupByte, 1);
  EXPECT_EQ (None.Assertions, 2u);
  EXPECT_TRUE (Contains (None.Com1, "\nASSERT_EFI_ERROR (Status = Not Found)\n"
                                    "ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib(537): !EFI_ERROR (Status)\n"
                                    "\nASSERT_EFI_ERROR (Status = Not Found)\n"
                                    "ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib(544): "
                                    "!EFI_ERROR (((RETURN_STATUS)(0x80000000 | (14))))\n"));
  EXPECT_EQ (FindGuidHob (None, SOCKET_COMMON_RC_CONFIG), nullptr);

  // With defaults but no attribute store the HOB is built and its fixed
  // values are forced; the attribute-choice overlay finds no attribute, so
  // the read reports not found, silently.
  BOOT_RESULT NoStore = sim::RunBoot (BoardWithSetupDefaults ());
  EXPECT_EQ (RecordOf (NoStore).SetupByte, 1);
  EXPECT_EQ (NoStore.Assertions, 0u);
  const sim::HOB_INFO *Hob = FindGuidHob (NoStore, SOCKET_COMMON_RC_CONFIG);
  ASSERT_NE (Hob, nullptr);
  std::vector<UINT8> Expected = setup_test::Counting (60, 0x40);
  Expected.resize (64, 0);
  Expected[0] = 0x0A; Expected[1] = 0; Expected[2] = 0; Expected[3] = 0;
  EXPECT_EQ (Hob->Data, Expected);
}

TEST (PlatformInfoBoot, ServicesTableWithoutPciCfgPublishesNothing)
{
  BOARD_DESCRIPTION Board;
  Board.PciCfgPresent = FALSE;

  BOOT_RESULT Result = sim::RunBoot (Board);
  EXPECT_EQ (Result.Status, 0x80000002u);
  EXPECT_FALSE (Result.Record.has_value ());
  EXPECT_EQ (CountPpis (Result, gPlatformInfoRecordGuid), 0u);
  EXPECT_TRUE (Result.CmosExtendedWrites.empty ());
  EXPECT_EQ (Result.Assertions, 1u);
  EXPECT_NE (Result.Com1.find ("\nError! PlatformInfoInit() - PeiServices is a NULL Pointer!!!\n"), std::string::npos);
  EXPECT_NE (Result.Com1.find ("ASSERT_EFI_ERROR (Status = Invalid Parameter)"), std::string::npos);
  EXPECT_NE (Result.Com1.find ("ASSERT [PlatformInfo] Platform/Pei/PlatformInfo/PlatformInfo(392): "
                               "!EFI_ERROR (((RETURN_STATUS)(0x80000000 | (2))))\n"),
             std::string::npos);
  // The constructors ran before the check.
  EXPECT_EQ (CountPpis (Result, gFpgaBoardInitPpiGuid), 1u);
}

struct PDR_CASE {
  const char    *Name;
  INT32         Type;        // -1: region holds nothing readable
  BOOLEAN       SpiPpi;
  UINT8         BoardId;
  UINT32        Flavor;
  const char    *Message;
};

VOID
PrintTo (
  const PDR_CASE  &Case,
  std::ostream    *Out
  )
{
  *Out << Case.Name;
}

class PlatformDataRegionBoot : public ::testing::TestWithParam<PDR_CASE> {};

TEST_P (PlatformDataRegionBoot, BoardIdFollowsTheRegionImage)
{
  const PDR_CASE    &Case  = GetParam ();
  BOARD_DESCRIPTION Board = PdrBoard (Case.Type, 0x00C0FFEE);
  Board.SpiPpiPresent     = Case.SpiPpi;

  sim::BOOT_OPTIONS Options;
  Options.KeepTrace  = TRUE;
  BOOT_RESULT Result = sim::RunBoot (Board, Options);
  ASSERT_EQ (Result.Status, 0u);
  // One read of the whole image: region 4, from its start, 272 bytes.
  std::vector<std::string> FlashReads;
  for (const auto &Entry : Result.Trace) {
    if (Entry.Space == sim::TRACE_SPACE::Event && Entry.Name.rfind ("SPI flash read", 0) == 0) {
      FlashReads.push_back (Entry.Name);
    }
  }
  EXPECT_EQ (FlashReads, Case.SpiPpi ? std::vector<std::string>{ "SPI flash read: region 4 offset 0 count 272" }
                                     : std::vector<std::string>{});
  PLATFORM_INFO_RECORD Record = RecordOf (Result);
  EXPECT_EQ (Record.BoardId, Case.BoardId);
  EXPECT_EQ (Record.PlatformFlavor, Case.Flavor);
  EXPECT_EQ (Record.SerialNumberType[0], '\0');   // the FRU is not read on this path
  ASSERT_FALSE (Result.CmosExtendedWrites.empty ());
  EXPECT_EQ (Result.CmosExtendedWrites[0], (std::pair<UINT8, UINT8>(0x18, Case.BoardId)));
  EXPECT_NE (Result.Com1.find ("[WARNING] Failed setting GPIO function 3\n"
                               "                             [WARNING] Reading platform information from Pdr\n"),
             std::string::npos);
  EXPECT_NE (Result.Com1.find (Case.Message), std::string::npos) << Result.Com1;
}

INSTANTIATE_TEST_SUITE_P (
  Types,
  PlatformDataRegionBoot,
  ::testing::Values (
    PDR_CASE{ "Type1", 0x01, TRUE, 0x01, 0x00C0FFEE, "Platform Info from PDR: Type = 1\n" },
    PDR_CASE{ "Type25", 0x25, TRUE, 0x25, 0x00C0FFEE, "Platform Info from PDR: Type = 25\n" },
    PDR_CASE{ "Type0", 0x00, TRUE, 0xFF, 0x00C0FFEE,
              "PIT from SPI PDR reports Platform ID as 0. This is unknown ID. Assuming Greencity Platform!\n" },
    PDR_CASE{ "Type26", 0x26, TRUE, 0xFF, 0x00C0FFEE,
              "PIT from SPI PDR reports Platform ID as 26. This is unknown ID. Assuming Greencity Platform!\n" },
    PDR_CASE{ "Unreadable", -1, TRUE, 0xFF, 0, "ASSERT [PlatformInfo] Platform/Pei/PlatformInfo/PlatformInfo(149)" },
    PDR_CASE{ "NoSpiPpi", 0x10, FALSE, 0xFF, 0, "ASSERT [PlatformInfo] Platform/Pei/PlatformInfo/PlatformInfo(133)" }),
  [](const ::testing::TestParamInfo<PDR_CASE> &Info) { return std::string (Info.param.Name); });

TEST (PlatformInfoBoot, NoRoomForTheRecordHobInstallsNoPpiButStillWritesCmos)
{
  // Room for the PHIT, the host-state table and a little more, not for the record.
  BOARD_DESCRIPTION Board;
  Board.HobBudget = 512;

  BOOT_RESULT Result = sim::RunBoot (Board);
  EXPECT_EQ (Result.Status, 0u);
  EXPECT_FALSE (Result.Record.has_value ());
  EXPECT_NE (FindGuidHob (Result, gSysHostPointerTableHobGuid), nullptr);
  EXPECT_EQ (CountPpis (Result, gPlatformInfoRecordGuid), 0u);
  EXPECT_EQ (Result.CmosExtendedWrites.size (), 2u);
  EXPECT_NE (Result.Com1.find ("no room for the platform information HOB"), std::string::npos);
}

TEST (PlatformInfoBoot, PchIdentityReads)
{
  // The SMBus base is found by the constructor list; then the device id for
  // the record, the device id again for the series, and the revision once:
  // its second use comes from the cache.
  struct CASE { BOOLEAN Writable; size_t RevisionReads; } Cases[] = {
    { TRUE,  1 },
    { FALSE, 2 },   // execute in place: the cache store is lost
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Writable);
    BOARD_DESCRIPTION Board;
    Board.ModuleGlobalsWritable = Case.Writable;
    Board.FruImage              = std::vector<UINT8>(8, 0);
    sim::BOOT_OPTIONS Options;
    Options.KeepTrace  = TRUE;
    BOOT_RESULT Result = sim::RunBoot (Board, Options);
    // Positions in the trace of the reads that matter.
    std::vector<size_t> DeviceIdReads;
    std::vector<size_t> RevisionReads;
    size_t              FirstBaseRead = std::string::npos;
    for (size_t Index = 0; Index < Result.Trace.size (); Index++) {
      const auto &Entry = Result.Trace[Index];
      if (Entry.Write) {
        continue;
      }
      if (Entry.Name == "ECAM LPC [002h] device id") {
        DeviceIdReads.push_back (Index);
      } else if (Entry.Name == "ECAM LPC [008h] revision id") {
        RevisionReads.push_back (Index);
      } else if (Entry.Name == "ECAM SMBus SBA" && FirstBaseRead == std::string::npos) {
        FirstBaseRead = Index;
      }
    }
    ASSERT_EQ (DeviceIdReads.size (), 2u);
    ASSERT_EQ (RevisionReads.size (), Case.RevisionReads);
    // The constructor list found the SMBus base before the module read the PCH.
    EXPECT_LT (FirstBaseRead, DeviceIdReads.front ());
    // Device id for the record, then for the series, then the revision.
    EXPECT_LT (DeviceIdReads.back (), RevisionReads.front ());
  }
}

TEST (PlatformInfoBoot, ExecuteInPlaceGivesTheSameRecord)
{
  BOARD_DESCRIPTION Writable;
  BOARD_DESCRIPTION Flash;
  Flash.ModuleGlobalsWritable = FALSE;

  BOOT_RESULT A = sim::RunBoot (Writable);
  BOOT_RESULT B = sim::RunBoot (Flash);
  ASSERT_TRUE (A.Record.has_value ());
  ASSERT_TRUE (B.Record.has_value ());
  EXPECT_EQ (*A.Record, *B.Record);
  EXPECT_EQ (A.CmosExtendedWrites, B.CmosExtendedWrites);
}

TEST (PlatformInfoBoot, RepeatedBootsAreIdentical)
{
  BOARD_DESCRIPTION Board;
  BOOT_RESULT       A = sim::RunBoot (Board);
  BOOT_RESULT       B = sim::RunBoot (Board);
  EXPECT_EQ (A.Com1, B.Com1);
  EXPECT_EQ (A.Record, B.Record);
  EXPECT_EQ (A.ElapsedUs, B.ElapsedUs);
}

//
// Shared host-state pointer.
//
UINT8 *
TableIn (
  VOID  *HobList
  )
{
  EFI_PEI_HOB_POINTERS Hob;
  for (Hob.Raw = static_cast<UINT8 *>(HobList); !END_OF_HOB_LIST (Hob); Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob))) {
    if (Hob.Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION && SameGuid (Hob.Guid->Name, gSysHostPointerTableHobGuid)) {
      return static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob.Raw));
    }
  }
  return nullptr;
}

TEST (SysHostPointer, TableFollowsTheHobListIntoPermanentMemoryAndOntoEveryProcessor)
{
  BOARD_DESCRIPTION Board;
  Board.ApplicationProcessors = 3;

  UINT64       PreMemoryMm7Table = 0;
  sim::BOOT_OPTIONS Options;
  Options.AfterEntry = [&](VOID *HobList) {
    UINT8 *Table = TableIn (HobList);
    ASSERT_NE (Table, nullptr);
    PreMemoryMm7Table = reinterpret_cast<UINTN>(Table);
    // Another silicon module owns slot 5 and says where it moves; slot 6 stays 0.
    UINT64 Slot5 = 0x12345678;
    UINT32 New5  = 0x87654321;
    std::memcpy (Table + 5 * 8, &Slot5, sizeof Slot5);
    std::memcpy (Table + 0x70 + 12 * 5, &New5, sizeof New5);
    // The last type, 12, prints in hex.
    UINT64 Slot12 = 0x00ABCDEF;
    UINT32 New12  = 0x00FEDCBA;
    std::memcpy (Table + 12 * 8, &Slot12, sizeof Slot12);
    std::memcpy (Table + 0x70 + 12 * 12, &New12, sizeof New12);
  };

  Options.KeepTrace  = TRUE;
  BOOT_RESULT Result = sim::RunBoot (Board, Options);
  const sim::HOB_INFO *Hob = FindGuidHob (Result, gSysHostPointerTableHobGuid);
  ASSERT_NE (Hob, nullptr);
  EXPECT_EQ (Hob->Data.size (), SYS_HOST_POINTER_TABLE_SIZE);

  UINT64 Slot5 = 0;
  UINT64 Slot6 = 1;
  std::memcpy (&Slot5, &Hob->Data[5 * 8], sizeof Slot5);
  std::memcpy (&Slot6, &Hob->Data[6 * 8], sizeof Slot6);
  EXPECT_EQ (Slot5, 0x87654321u);
  EXPECT_EQ (Slot6, 0u);

  EXPECT_NE (Result.Mm7, 0u);
  EXPECT_NE (Result.Mm7, PreMemoryMm7Table);   // reloaded with the moved table
  ASSERT_EQ (Result.ApMm7.size (), 3u);
  for (UINT64 ApMm7 : Result.ApMm7) {
    EXPECT_EQ (ApMm7, Result.Mm7);
  }
  // Pointers print with all the digits of a pointer.
  auto Pointer = [](UINT64 Value) {
    char Text[24];
    std::snprintf (Text, sizeof Text, "%0*llX", static_cast<int>(2 * sizeof (VOID *)), static_cast<unsigned long long>(Value));
    return std::string (Text);
  };
  char Sync[32];
  std::snprintf (Sync, sizeof Sync, "Sync MM7: %llx\n", static_cast<unsigned long long>(Result.Mm7));
  EXPECT_NE (Result.Com1.find ("Reload MM7 with new pointer: " + Pointer (PreMemoryMm7Table) + " => " + Pointer (Result.Mm7) +
                               "\n"),
             std::string::npos)
    << Result.Com1;
  EXPECT_NE (Result.Com1.find ("Migration pointer type 5: " + Pointer (0x12345678) + " => " + Pointer (0x87654321) + "\n"),
             std::string::npos);
  EXPECT_EQ (Result.Com1.find ("Migration pointer type 6: "), std::string::npos);
  EXPECT_NE (Result.Com1.find ("Migration pointer type c: " + Pointer (0x00ABCDEF) + " => " + Pointer (0x00FEDCBA) + "\n"),
             std::string::npos);
  UINT64 Slot12 = 0;
  std::memcpy (&Slot12, &Hob->Data[12 * 8], sizeof Slot12);
  EXPECT_EQ (Slot12, 0x00FEDCBAu);
  EXPECT_NE (Result.Com1.find (Sync), std::string::npos);

  // All application processors at once, without a time limit.
  std::vector<std::string> Startups;
  for (const auto &Entry : Result.Trace) {
    if (Entry.Space == sim::TRACE_SPACE::Event && Entry.Name.rfind ("MP services: ", 0) == 0) {
      Startups.push_back (Entry.Name);
    }
  }
  EXPECT_EQ (Startups, std::vector<std::string>{ "MP services: StartupAllAPs single-thread 0 time-out 0 us" });
}

TEST (SysHostPointer, MpServicesAlreadyThereSyncInsideTheMigration)
{
  BOARD_DESCRIPTION Board;
  Board.MpServicesBeforeMemory = TRUE;
  BOOT_RESULT Result = sim::RunBoot (Board);
  ASSERT_FALSE (Result.ApMm7.empty ());
  for (UINT64 ApMm7 : Result.ApMm7) {
    EXPECT_EQ (ApMm7, Result.Mm7);
  }
  size_t Reload = Result.Com1.find ("Reload MM7 with new pointer: ");
  size_t Sync   = Result.Com1.find ("Sync MM7: ");
  ASSERT_NE (Reload, std::string::npos);
  ASSERT_NE (Sync, std::string::npos);
  EXPECT_LT (Reload, Sync);
}

TEST (SysHostPointer, ExistingTableIsOnlyLoadedIntoMm7)
{
  BOARD_DESCRIPTION Board;
  Board.SysHostTablePresent = TRUE;

  UINT64            TableAddress = 0;
  sim::BOOT_OPTIONS Options;
  Options.AfterEntry = [&](VOID *HobList) { TableAddress = reinterpret_cast<UINTN>(TableIn (HobList)); };
  BOOT_RESULT Result = sim::RunBoot (Board, Options);

  // No call-back of ours: MM7 keeps the table that existed before memory.
  EXPECT_EQ (Result.Mm7, TableAddress);
  EXPECT_EQ (Result.Com1.find ("Reload MM7"), std::string::npos);
  EXPECT_EQ (Result.Com1.find ("Sync MM7"), std::string::npos);
  for (UINT64 ApMm7 : Result.ApMm7) {
    EXPECT_EQ (ApMm7, 0u);
  }
  size_t Tables = 0;
  for (const auto &Hob : Result.Hobs) {
    Tables += (Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION && SameGuid (Hob.Name, gSysHostPointerTableHobGuid)) ? 1 : 0;
  }
  EXPECT_EQ (Tables, 1u);
}

TEST (SysHostPointer, NoRoomForTheTableLeavesMm7AndReportsTheConstructor)
{
  BOARD_DESCRIPTION Board;
  Board.HobBudget = 128;   // the PHIT and the end of the list only
  BOOT_RESULT Result = sim::RunBoot (Board);
  EXPECT_EQ (Result.Mm7, 0u);
  EXPECT_NE (Result.Com1.find ("ASSERT [PlatformInfo] SysHostPointerLibMm7(1042): StaticPointerTable != ((void *) 0)\n"),
             std::string::npos);
  EXPECT_NE (Result.Com1.find ("\nASSERT_RETURN_ERROR (Status = Out of Resources)\n"), std::string::npos);
  EXPECT_NE (Result.Com1.find ("ASSERT [PlatformInfo] AutoGen(579): !RETURN_ERROR (Status)\n"), std::string::npos);
  EXPECT_EQ (Result.Status, 0u);
}

} // namespace

namespace {

TEST (BoardFlash, SetupDefaultsFileIsInAFirmwareVolumeTheModuleCanWalk)
{
  // A FREEFORM file named by the setup defaults GUID, with an 8-byte body.
  constexpr EFI_GUID SetupDefaultsFileGuid =
    { 0x1ae42876, 0x008f, 0x4161, { 0xb2, 0xb7, 0x1c, 0x0d, 0x15, 0xc5, 0xef, 0x43 } };
  std::vector<UINT8> File (sizeof (EFI_FFS_FILE_HEADER) + 8, 0);
  std::memcpy (File.data (), &SetupDefaultsFileGuid, sizeof (EFI_GUID));
  File[18] = EFI_FV_FILETYPE_FREEFORM;
  File[20] = static_cast<UINT8>(File.size ());
  for (UINT8 Index = 0; Index < 8; Index++) {
    File[sizeof (EFI_FFS_FILE_HEADER) + Index] = static_cast<UINT8>(0xA0 + Index);
  }

  BOARD_DESCRIPTION Board;
  Board.SetupDefaultsFile = File;
  BOOLEAN           Found = FALSE;
  sim::BOOT_OPTIONS Options;
  Options.AfterEntry = [&](VOID *) {
    EFI_PEI_FV_HANDLE   Volume = nullptr;
    EFI_PEI_FILE_HANDLE Handle = nullptr;
    ASSERT_EQ (PeiServicesFfsFindNextVolume (0, &Volume), EFI_SUCCESS);
    ASSERT_EQ (PeiServicesFfsFindNextFile (EFI_FV_FILETYPE_FREEFORM, Volume, &Handle), EFI_SUCCESS);
    auto *Header = static_cast<EFI_FFS_FILE_HEADER *>(Handle);
    EXPECT_TRUE (SameGuid (Header->Name, SetupDefaultsFileGuid));
    EXPECT_EQ (0, std::memcmp (Header + 1, &File[sizeof (EFI_FFS_FILE_HEADER)], 8));
    EXPECT_NE (PeiServicesFfsFindNextFile (EFI_FV_FILETYPE_FREEFORM, Volume, &Handle), EFI_SUCCESS);
    Found = TRUE;
  };
  sim::RunBoot (Board, Options);
  EXPECT_TRUE (Found);
}

} // namespace
