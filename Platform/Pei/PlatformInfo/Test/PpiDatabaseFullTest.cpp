/** @file
  A boot whose PPI database is already full when the module runs: both PPI
  installations fail, are reported, and the module goes on.
**/
#include <Fpga/Pei/FpgaBoardInit/FpgaBoardInit.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <Devices/Cmos.h>
#include <Devices/PchDevices.h>
#include <Devices/SmbusController.h>
#include <Host/HostPlatform.h>
#include <PeiCore/PeiFoundation.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr EFI_GUID FILLER_PPI_GUID = { 0x0badf00d, 0x0001, 0x0002, { 0, 1, 2, 3, 4, 5, 6, 7 } };

// The order of the setup matters: devices first, then the PEI foundation and its services pointer,
// then the binding, and only then the loop that uses up every PPI slot. The module therefore
// starts with no room left. The checks show that it still returns success, logs each failed
// installation, and builds its HOB and CMOS copy.
TEST (PpiDatabaseFull, BothInstallationsAreReportedAndTheRecordIsStillBuilt)
{
  sim::BOARD             Board;
  sim::BOARD_DESCRIPTION Description;
  Board.EnableTrace (FALSE);
  // Stores to module globals made by an earlier test in the same process would otherwise carry
  // over into this boot.
  HostModuleGlobalsReset ();
  sim::PCH_DEVICE_SET Pch = sim::AttachPchDevices (Board, Description);
  sim::AttachSmbus (Board, Description);

  // UINT64 elements give both buffers 8-byte alignment; 8192 of them make 65536 bytes, hence the
  // factor of 8 in the sizes below.
  std::vector<UINT64>            Hobs (8192, 0);
  std::vector<UINT64>            Pool (8192, 0);
  peicore::PEI_FOUNDATION        Foundation;
  peicore::PEI_FOUNDATION_CONFIG Config;
  Config.HobMemory      = reinterpret_cast<UINT8 *>(Hobs.data ());
  Config.HobMemorySize  = Hobs.size () * 8;
  Config.PoolMemory     = reinterpret_cast<UINT8 *>(Pool.data ());
  Config.PoolMemorySize = Pool.size () * 8;
  ASSERT_EQ (Foundation.Initialize (Config), EFI_SUCCESS);
  Board.SetPeiServicesPointer (Foundation.Services ());
  HostPlatformBind (&Board);

  static const EFI_PEI_PPI_DESCRIPTOR Filler = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &FILLER_PPI_GUID, nullptr
  };
  // The same one-entry list goes in again and again until the first refusal, so the loop needs a
  // database that accepts duplicates and has a fixed limit.
  while (Foundation.InstallPpi (&Filler) == EFI_SUCCESS) {
  }
  const UINTN Installed = Foundation.InstalledPpiCount ();

  EFI_STATUS Status = _ModuleEntryPoint (nullptr, Foundation.Services ());
  // Board is a local object, so it is unbound before it goes out of scope; the checks below read
  // the devices and the foundation directly.
  HostPlatformBind (nullptr);

  EXPECT_EQ (Status, EFI_SUCCESS);
  EXPECT_EQ (Foundation.InstalledPpiCount (), Installed);
  const std::string Com1 = Pch.Com1->Transmitted ();
  // Searched for as one piece, so the two reports must follow each other with nothing in between.
  // The numbers in parentheses are matched literally.
  const std::string BoardInit =
    "\nASSERT_EFI_ERROR (Status = Out of Resources)\n"
    "ASSERT [PlatformInfo] Fpga/Pei/FpgaBoardInit/FpgaBoardInit(72): !EFI_ERROR (Status)\n"
    "\nASSERT_EFI_ERROR (Status = Out of Resources)\n"
    "ASSERT [PlatformInfo] AutoGen(585): !EFI_ERROR (Status)\n";
  const std::string Record =
    "\nASSERT_EFI_ERROR (Status = Out of Resources)\n"
    "ASSERT [PlatformInfo] Platform/Pei/PlatformInfo/PlatformInfo(513): !EFI_ERROR (Status)\n";
  size_t BoardInitAt = Com1.find (BoardInit);
  size_t RecordAt    = Com1.find (Record);
  EXPECT_NE (BoardInitAt, std::string::npos) << Com1;
  EXPECT_NE (RecordAt, std::string::npos) << Com1;
  // A missing Record would give npos, the largest size_t, and pass this comparison, so the npos
  // checks above are needed as well.
  EXPECT_LT (BoardInitAt, RecordAt);
  // One breakpoint for each expected ASSERT line: two from BoardInit and one from Record.
  EXPECT_EQ (Board.Cpu (0).BreakpointCount, 3u);

  // The HOB and the CMOS mirror do not depend on the PPI.
  BOOLEAN HobFound = FALSE;
  EFI_PEI_HOB_POINTERS Hob;
  for (Hob.Raw = static_cast<UINT8 *>(Foundation.HobList ()); !END_OF_HOB_LIST (Hob);
       Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob))) {
    if (Hob.Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        std::memcmp (&Hob.Guid->Name, &gPlatformInfoRecordGuid, sizeof (EFI_GUID)) == 0) {
      // Plain assignment: if several HOBs carried this GUID, the last one would decide the result.
      HobFound = GET_GUID_HOB_DATA_SIZE (Hob.Raw) == PLATFORM_INFO_RECORD_SIZE;
    }
  }
  EXPECT_TRUE (HobFound);
  EXPECT_EQ (Pch.Cmos->ExtendedWrites ().size (), 2u);
}

} // namespace
