/** @file
  The module entry and the Platform Data region read called directly on a
  board with the PEI Foundation model: a PPI database that is already full,
  the record zeroed through the PEI Services, and the region's type check.
**/
#include "BootScenario.h"

#include <Fpga/Pei/FpgaBoardInit/FpgaBoardInit.h>
#include <Library/SetupLib/Test/SetupFixture.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>
#include <Ppi/SpiFlash.h>

#include <Devices/Cmos.h>
#include <Board/BoardParts.h>
#include <Formats/FirmwareVolume/FvBuilder.h>
#include <PeiCore/PeiFoundation.h>
#include <TestBench/TestBench.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

/** Size of the platform information record, written out: 110h bytes. **/
constexpr size_t RECORD_BYTES = 272;

// A GUID used only to occupy entries in the PPI database.
constexpr EFI_GUID FILLER_PPI_GUID = { 0x0badf00d, 0x0001, 0x0002, { 0, 1, 2, 3, 4, 5, 6, 7 } };

class ModuleEntryTest : public ::testing::Test {
protected:
  ModuleEntryTest ()
  {
    mBoard.EnableTrace (FALSE);
    mDescription.FruImage = std::vector<UINT8>(8, 0);   // a header and no board area
    mBench.WithPch (mDescription)
          .WithSmbus (mDescription, sim::SmbusWiring (mDescription))
          .WithFoundation ({ .HobBytes = 65536, .PoolBytes = 65536 });

    // The setup defaults file, in a volume of its own.
    std::vector<UINT8>     File = boot_scenario::CommonRcDefaultsFile ();
    peicore::FV_FILE_ENTRY Entry{ setup_test::DEFAULTS_FILE_NAME, setup_test::FFS_TYPE_FREEFORM, File.data () + 24,
                                  File.size () - 24 };
    mSetupVolume.assign ((File.size () + 4096) / 8, 0);
    UINTN Used = peicore::BuildFirmwareVolume (reinterpret_cast<UINT8 *>(mSetupVolume.data ()), mSetupVolume.size () * 8,
                                               &Entry, 1);
    EXPECT_EQ (mBench.Foundation ().AddFirmwareVolume (mSetupVolume.data (), Used), EFI_SUCCESS);

    mBench.Bind ();
  }

  /** The data of the last record HOB (the latest entry's), empty when there is none. **/
  std::vector<UINT8>
  RecordHob ()
  {
    EFI_PEI_HOB_POINTERS Hob;
    std::vector<UINT8>   Last;
    for (Hob.Raw = static_cast<UINT8 *>(mBench.Foundation ().HobList ()); !END_OF_HOB_LIST (Hob);
         Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob))) {
      if (Hob.Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
          std::memcmp (&Hob.Guid->Name, &gPlatformInfoRecordGuid, sizeof (EFI_GUID)) == 0) {
        auto *Data = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob.Raw));
        Last.assign (Data, Data + GET_GUID_HOB_DATA_SIZE (Hob.Raw));
      }
    }
    return Last;
  }

  sim::BOARD_DESCRIPTION   mDescription;
  std::vector<UINT64>      mSetupVolume;   // a volume of the foundation: outlives it
  sim::TEST_BENCH          mBench;
  sim::BOARD               &mBoard = mBench.Board ();
  sim::PCH_DEVICE_SET      &mPch   = mBench.Pch ();
};

TEST_F (ModuleEntryTest, FullPpiDatabaseReportsBothInstallationsAndStillBuildsTheRecord)
{
  static const EFI_PEI_PPI_DESCRIPTOR Filler = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &FILLER_PPI_GUID, nullptr
  };
  while (mBench.Foundation ().InstallPpi (&Filler) == EFI_SUCCESS) {
  }
  const UINTN Installed = mBench.Foundation ().InstalledPpiCount ();

  EXPECT_EQ (_ModuleEntryPoint (nullptr, mBench.Foundation ().Services ()), EFI_SUCCESS);

  EXPECT_EQ (mBench.Foundation ().InstalledPpiCount (), Installed);
  const std::string Com1 = mPch.Com1->Transmitted ();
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
  EXPECT_LT (BoardInitAt, RecordAt);
  EXPECT_EQ (mBoard.Cpu (0).BreakpointCount, 3u);

  // The HOB and the CMOS mirror do not depend on the PPI.
  EXPECT_EQ (RecordHob ().size (), RECORD_BYTES);
  EXPECT_EQ (mPch.Cmos->ExtendedWrites ().size (), 2u);
}

/** The setup byte end to end: the defaults file, the attribute store and byte 0xDD of the record. **/
TEST_F (ModuleEntryTest, SetupByteIsByteEightOfTheOverlaidDefaults)
{
  struct CASE {
    const char          *Name;
    const char16_t      *NodeInterleave;
    const char16_t      *MemOpMode;
    EFI_STATUS          MemOpModeStatus;
    UINT8               Byte8;
    UINT8               Byte9;
    UINT8               Byte11;
    const char          *Console;
  } Cases[] = {
    { "StoredValuesKept",   u"Other",    u"Other",         EFI_SUCCESS,      0x48, 0x49, 0x4B, "" },
    { "NearbyBytesChanged", u"Disabled", u"MirrorMode",    EFI_SUCCESS,      0x48, 0x01, 0x01, "" },
    { "OtherModes",         u"Enabled",  u"OptimizerMode", EFI_SUCCESS,      0x48, 0x00, 0x00, "" },
    { "FailedRead",         u"Enabled",  u"MirrorMode",    EFI_DEVICE_ERROR, 0x01, 0x00, 0x4B,
      "\nASSERT_EFI_ERROR (Status = Device Error)\n"
      "ASSERT [PlatformInfo] Library/SetupLib/VinqAttributeOverlay(1603): !EFI_ERROR (Status)\n" },
  };
  setup_test::FAKE_PPIS     Store;
  ATTRIBUTE_READ_PPI        ReadPpi    = { nullptr, setup_test::FakeReadAttribute };
  EFI_PEI_PPI_DESCRIPTOR    Descriptor = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                           &setup_test::ATTRIBUTE_READ_PPI_GUID, &ReadPpi };
  setup_test::mFakePpis = &Store;
  ASSERT_EQ (mBench.Foundation ().InstallPpi (&Descriptor), EFI_SUCCESS);
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    Store.SetText (u"NodeInterleave", Case.NodeInterleave);
    Store.SetText (u"MemOpMode", Case.MemOpMode);
    Store.Attributes[u"MemOpMode"].Status = Case.MemOpModeStatus;
    Store.SetText (u"MemoryMappedIOH", u"Other");
    // Each boot starts from the stored defaults: drop the HOB the last one built.
    VOID *Hob = GetFirstGuidHob (&boot_scenario::SOCKET_COMMON_RC_CONFIG);
    if (Hob != nullptr) {
      std::memcpy (GET_GUID_HOB_DATA (Hob), setup_test::Counting (60, 0x40).data (), 60);
    }
    const size_t ConsoleStart = mPch.Com1->Transmitted ().size ();

    EXPECT_EQ (_ModuleEntryPoint (nullptr, mBench.Foundation ().Services ()), EFI_SUCCESS);

    std::vector<UINT8> Record = RecordHob ();
    ASSERT_EQ (Record.size (), RECORD_BYTES);
    EXPECT_EQ (Record[0xDD], Case.Byte8);
    Hob = GetFirstGuidHob (&boot_scenario::SOCKET_COMMON_RC_CONFIG);
    ASSERT_NE (Hob, nullptr);
    const UINT8 *Data = static_cast<const UINT8 *>(GET_GUID_HOB_DATA (Hob));
    EXPECT_EQ (Data[8], 0x48);
    EXPECT_EQ (Data[9], Case.Byte9);
    EXPECT_EQ (Data[11], Case.Byte11);
    const std::string Console = mPch.Com1->Transmitted ().substr (ConsoleStart);
    EXPECT_EQ (Console.find ("ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib"), std::string::npos);
    if (*Case.Console != '\0') {
      EXPECT_TRUE (boot_scenario::Contains (Console, Case.Console)) << Console;
    } else {
      EXPECT_EQ (Console.find ("ASSERT"), std::string::npos) << Console;
    }
  }
  setup_test::mFakePpis = nullptr;
}

/** SetMem calls of the PEI Services table, recorded and carried out. **/
struct SET_MEM_CALL {
  UINT8  *Buffer;
  UINTN  Size;
  UINT8  Value;
};

// Kept at file level because the SetMem service has no context argument through which a test could
// pass its own storage.
std::vector<SET_MEM_CALL> mSetMemCalls;
EFI_PEI_SET_MEM           mSetMem = nullptr;

VOID EFIAPI
RecordSetMem (
  VOID   *Buffer,
  UINTN  Size,
  UINT8  Value
  )
{
  mSetMemCalls.push_back ({ static_cast<UINT8 *>(Buffer), Size, Value });
  // The call is passed on, since the module relies on the memory really being filled.
  mSetMem (Buffer, Size, Value);
}

TEST_F (ModuleEntryTest, RecordIsZeroedWithSetMemAndOnlyItsFieldsAreWritten)
{
  auto *Table = const_cast<EFI_PEI_SERVICES *>(*mBench.Foundation ().Services ());
  mSetMem       = Table->SetMem;
  Table->SetMem = RecordSetMem;
  mSetMemCalls.clear ();
  EXPECT_EQ (_ModuleEntryPoint (nullptr, mBench.Foundation ().Services ()), EFI_SUCCESS);
  Table->SetMem = mSetMem;

  // The whole record first, then the two words at 100h and 104h.
  const SET_MEM_CALL *Zeroed = nullptr;
  for (const auto &Call : mSetMemCalls) {
    Zeroed = (Zeroed == nullptr && Call.Size == RECORD_BYTES) ? &Call : Zeroed;
  }
  ASSERT_NE (Zeroed, nullptr);
  std::vector<std::vector<UINTN>> OnRecord;
  for (const auto &Call : mSetMemCalls) {
    if (Call.Buffer >= Zeroed->Buffer && Call.Buffer < Zeroed->Buffer + RECORD_BYTES) {
      OnRecord.push_back ({ static_cast<UINTN>(Call.Buffer - Zeroed->Buffer), Call.Size, Call.Value });
    }
  }
  EXPECT_EQ (OnRecord, (std::vector<std::vector<UINTN>>{ { 0, 0x110, 0 }, { 0x100, 4, 0 }, { 0x104, 4, 0 } }));

  std::vector<UINT8> Record = RecordHob ();
  ASSERT_EQ (Record.size (), RECORD_BYTES);

  // Offset and width of every field the module writes.
  const std::pair<size_t, size_t> Written[] = {
    { 0x10, 8 },   // "Unknown" and its NUL
    { 0x5C, 4 }, { 0x60, 1 }, { 0x64, 4 }, { 0x68, 1 }, { 0x6C, 2 }, { 0x6E, 2 }, { 0x70, 1 }, { 0x71, 1 },
    { 0x72, 1 }, { 0xDC, 1 }, { 0xDD, 1 }, { 0xE9, 1 }, { 0xEA, 1 }, { 0xEB, 2 }, { 0xED, 1 }, { 0xEF, 1 },
    { 0xF0, 1 }, { 0x100, 4 }, { 0x104, 4 },
  };
  std::vector<BOOLEAN> IsWritten (Record.size (), FALSE);
  for (const auto &[Offset, Width] : Written) {
    for (size_t Index = Offset; Index < Offset + Width; Index++) {
      IsWritten[Index] = TRUE;
    }
  }
  for (size_t Index = 0; Index < Record.size (); Index++) {
    if (!IsWritten[Index]) {
      EXPECT_EQ (Record[Index], 0) << "offset 0x" << std::hex << Index;
    }
  }
  EXPECT_EQ (std::string (reinterpret_cast<const char *>(&Record[0x10])), "Unknown");
  EXPECT_EQ (Record[0xEA], 0xFF);
  // Written fields whose value is 0 on this path.
  for (size_t Offset : { 0x64, 0x65, 0x66, 0x67, 0x6C, 0x6D, 0xDC, 0xE9, 0xEB, 0xEC, 0xEF, 0xF0, 0x100, 0x101, 0x102, 0x103,
                         0x104, 0x105, 0x106, 0x107 }) {
    EXPECT_EQ (Record[Offset], 0) << "offset 0x" << std::hex << Offset;
  }
}

//
// The Platform Data region read on its own: the image and the status the
// caller gets for each platform type.
//
std::vector<UINT8> mRegion;

// Stands in for the SPI flash. It serves only the Platform Data region out of mRegion and answers
// other regions, or reads past the end, with a device error.
EFI_STATUS EFIAPI
RegionRead (
  PCH_SPI_PPI  *This,
  UINT32       FlashRegionType,
  UINT32       Address,
  UINT32       ByteCount,
  UINT8        *Buffer
  )
{
  if (FlashRegionType != FlashRegionPlatformData || Address + ByteCount > mRegion.size ()) {
    return EFI_DEVICE_ERROR;
  }
  std::memcpy (Buffer, mRegion.data () + Address, ByteCount);
  return EFI_SUCCESS;
}

TEST_F (ModuleEntryTest, PlatformDataRegionTypeCheck)
{
  static PCH_SPI_PPI                  Spi     = { nullptr, RegionRead, nullptr, nullptr };
  static const EFI_PEI_PPI_DESCRIPTOR SpiList = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gPchSpiPpiGuid, &Spi
  };
  ASSERT_EQ (mBench.Foundation ().InstallPpi (&SpiList), EFI_SUCCESS);
  struct CASE { UINT8 Type; UINT32 Status; UINT8 BoardId; } Cases[] = {
    { 0x00, 0x80000019, 0xFF },
    { 0x01, 0x00000000, 0x01 },
    { 0x25, 0x00000000, 0x25 },
    { 0x26, 0x80000019, 0xFF },
    { 0xFF, 0x80000019, 0xFF },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (static_cast<int>(Case.Type));
    mRegion.assign (RECORD_BYTES, 0x5A);
    mRegion[0x68] = Case.Type;
    PLATFORM_INFO_RECORD Image;
    std::memset (&Image, 0, sizeof Image);
    EXPECT_EQ (StatusTo32 (ReadPlatformDataRegion (mBench.Foundation ().Services (), &Image)), Case.Status);
    EXPECT_EQ (Image.BoardId, Case.BoardId);
    EXPECT_EQ (Image.PlatformFlavor, 0x5A5A5A5Au);   // the rest of the image as read
  }
}

} // namespace
