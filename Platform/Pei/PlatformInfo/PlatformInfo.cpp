/** @file
  PlatformInfoInit: early chipset decode, setup byte, PCH identity, board
  GPIO, board identification, publication of PLATFORM_INFO_RECORD and the
  CMOS mirror of the board id, in one straight line.
**/
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/BoardGpioTableLib/BoardGpioTableLib.h>
#include <Library/CpldDecode/CpldDecode.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/IoLib.h>
#include <Library/ModuleGlobal.h>
#include <Library/PciLib.h>
#include <Library/PerformanceLib.h>
#include <Library/PchInfoLib/PchInfoLib.h>
#include <Library/PeiDxeSmmGpioLib/GpioLib.h>
#include <Library/ProgressCode/ProgressCode.h>
#include <Library/SetupLib/SetupLib.h>
#include <Ppi/ReadOnlyVariable2.h>

namespace {

constexpr CONST CHAR8 *PLATFORM_INFO_FILE = "Platform/Pei/PlatformInfo/PlatformInfo";
constexpr UINTN LINE_NULL_PCI_CFG     = 392;
constexpr UINTN LINE_INSTALL_PPI      = 513;

//
// PCH LPC/eSPI bridge: bus 0, device 31, function 0.
//
constexpr UINTN PCH_LPC_BUS      = 0;
constexpr UINTN PCH_LPC_DEVICE   = 31;
constexpr UINTN PCH_LPC_FUNCTION = 0;
constexpr UINTN R_PCI_DEVICE_ID  = 0x02;
constexpr UINTN R_PCI_REVISION_ID = 0x08;

//
// Extended CMOS bank.
//
constexpr UINT16 R_CMOS_EXT_INDEX = 0x72;
constexpr UINT16 R_CMOS_EXT_DATA  = 0x73;
constexpr UINT8  CMOS_BOARD_ID    = 0x18;
constexpr UINT8  CMOS_BOARD_REV   = 0x19;

constexpr UINT8  PCH_CACHE_EMPTY     = 0xFF;
constexpr UINT8  SETUP_BYTE_DEFAULT  = 1;
constexpr UINTN  SETUP_BYTE_OFFSET   = 8;

constexpr UINT32 CPUID_VERSION_INFO  = 1;
constexpr UINT32 CPUID_STEPPING_MASK = 0x0F;

//
// PCH revision cache. Built-in 0xFF means "not read yet"; on execute-in-place
// flash the store is lost and the register is read again.
//
MODULE_GLOBAL<UINT8> mPchRevision (PCH_CACHE_EMPTY);

constexpr EFI_PEI_PPI_DESCRIPTOR mPlatformInfoPpi = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
  &gPlatformInfoRecordGuid,
  NULL
};

/**
  PCH revision id, read once through the PCI Express window and cached.
**/
UINT8
GetPchRevision (
  VOID
  )
{
  UINT8  Revision;

  Revision = mPchRevision.Get ();
  if (Revision == PCH_CACHE_EMPTY) {
    Revision = PciExpressRead8 (PCI_EXPRESS_LIB_ADDRESS (PCH_LPC_BUS, PCH_LPC_DEVICE, PCH_LPC_FUNCTION, R_PCI_REVISION_ID));
    mPchRevision.Set (Revision);
  }
  return Revision;
}

VOID
CmosExtendedWrite (
  IN UINT8  Index,
  IN UINT8  Value
  )
{
  IoWrite8 (R_CMOS_EXT_INDEX, Index);
  IoWrite8 (R_CMOS_EXT_DATA, Value);
}

} // namespace

/**
  Collect the platform information and publish it.

  @param[in] FileHandle   Handle of the module's firmware file (unused).
  @param[in] PeiServices  The PEI Services table.

  @retval EFI_SUCCESS            The record was built (publication failures are reported only).
  @retval EFI_INVALID_PARAMETER  The PEI Services table has no PCI configuration service.
**/
EFI_STATUS
EFIAPI
PlatformInfoInit (
  IN EFI_PEI_FILE_HANDLE     FileHandle,
  IN CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  EFI_STATUS            Status;
  EFI_STATUS            GpioStatus;
  CONST GPIO_INIT_ENTRY *GpioTable;
  UINTN                 GpioTableCount;
  PLATFORM_INFO_RECORD  Record;
  PLATFORM_INFO_RECORD  PdrImage;
  VOID                  *ReadOnlyVariable;
  UINT8                 SetupByte;
  UINT32                Eax;
  VOID                  *HobData;

  PERF_INMODULE_BEGIN ("ReportProgressCode");
  (VOID)ReportProgressCode (PLATFORM_INFO_PROGRESS_CODE);
  PERF_INMODULE_END ("ReportProgressCode");

  if ((*PeiServices)->PciCfg == NULL) {
    DEBUG ((DEBUG_ERROR, "\nError! PlatformInfoInit() - PeiServices is a NULL Pointer!!!\n"));
    DEBUG ((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", EFI_INVALID_PARAMETER));
    DebugAssert (PLATFORM_INFO_FILE, LINE_NULL_PCI_CFG, "!EFI_ERROR (((RETURN_STATUS)(0x80000000 | (2))))");
    return EFI_INVALID_PARAMETER;
  }

  PERF_INMODULE_BEGIN ("LocatePpi");
  Status = (*PeiServices)->LocatePpi (PeiServices, &gEfiPeiReadOnlyVariable2PpiGuid, 0, NULL, &ReadOnlyVariable);
  PERF_INMODULE_END ("LocatePpi");
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "gEfiPeiReadOnlyVariable2PpiGuid LocatePpi Error in PlatformInfo !\n"));
  }

  (*PeiServices)->SetMem (&Record, sizeof (Record), 0);

  PERF_INMODULE_BEGIN ("VinqPchIODecode");
  Status = VinqPchIODecode ();
  PERF_INMODULE_END ("VinqPchIODecode");
  DEBUG ((DEBUG_VERBOSE, "PlatformInfoInit: CPLD I/O decode: %r\n", Status));

  SetupByte = 0;
  PERF_INMODULE_BEGIN ("ReadSetupField");
  Status    = ReadSetupField (&gSocketCommonRcConfigGuid, SETUP_BYTE_OFFSET, sizeof (SetupByte), &SetupByte);
  PERF_INMODULE_END ("ReadSetupField");
  Record.SetupByte = EFI_ERROR (Status) ? SETUP_BYTE_DEFAULT : SetupByte;
  DEBUG ((DEBUG_VERBOSE, "PlatformInfoInit: setup byte 0x%x (%r)\n", Record.SetupByte, Status));

  PERF_INMODULE_BEGIN ("PchIdentity");
  Record.PchDeviceId = PciExpressRead16 (
                         PCI_EXPRESS_LIB_ADDRESS (PCH_LPC_BUS, PCH_LPC_DEVICE, PCH_LPC_FUNCTION, R_PCI_DEVICE_ID));
  Record.PchSeries     = GetPchSeries ();
  Record.PchRevisionId = GetPchRevision ();
  Record.Byte72        = 1;
  PERF_INMODULE_END ("PchIdentity");
  DEBUG ((DEBUG_VERBOSE, "PlatformInfoInit: PCH device 0x%04x revision 0x%02x\n", Record.PchDeviceId, Record.PchRevisionId));

  PERF_INMODULE_BEGIN ("BoardGpioTableProgram");
  BoardGpioTableGet (&GpioTable, &GpioTableCount);
  GpioStatus = BoardGpioTableProgram (GpioTable, GpioTableCount);
  PERF_INMODULE_END ("BoardGpioTableProgram");
  PERF_INMODULE_BEGIN ("GpioStatusClearAll");
  GpioStatusClearAll ();
  PERF_INMODULE_END ("GpioStatusClearAll");
  DEBUG ((DEBUG_VERBOSE, "PlatformInfoInit: board GPIO programming: %r\n", GpioStatus));

  if (!EFI_ERROR (GpioStatus)) {
    PERF_INMODULE_BEGIN ("IdentifyBoardFromFru");
    (VOID)IdentifyBoardFromFru (&Record);
    PERF_INMODULE_END ("IdentifyBoardFromFru");
  } else {
    DEBUG ((
      DEBUG_ERROR,
      "[WARNING] Failed setting GPIO function 3\n"
      "                             [WARNING] Reading platform information from Pdr\n"
      ));
    //
    // A failed read leaves the image as it was: zero, so the flavour word
    // copied below is 0.
    //
    ZeroMem (&PdrImage, sizeof (PdrImage));
    PERF_INMODULE_BEGIN ("ReadPlatformDataRegion");
    Status                = ReadPlatformDataRegion (PeiServices, &PdrImage);
    PERF_INMODULE_END ("ReadPlatformDataRegion");
    Record.PlatformFlavor = PdrImage.PlatformFlavor;
    Record.BoardId        = EFI_ERROR (Status) ? BOARD_ID_UNKNOWN : PdrImage.BoardId;
  }

  Record.ByteE9            = 0x00;
  Record.ByteEA            = 0xFF;
  Record.WordEB            = 0;
  Record.Reserved6C        = 0;
  Record.PchRevisionIdCopy = GetPchRevision ();
  Record.ByteDC            = 0;

  PERF_INMODULE_BEGIN ("AsmCpuid");
  AsmCpuid (CPUID_VERSION_INFO, &Eax, NULL, NULL, NULL);
  PERF_INMODULE_END ("AsmCpuid");
  Record.CpuSignature = Eax >> 4;
  Record.CpuStepping  = (UINT8)(Eax & CPUID_STEPPING_MASK);

  (*PeiServices)->SetMem (&Record.Dword100, sizeof (Record.Dword100), 0);
  (*PeiServices)->SetMem (&Record.Dword104, sizeof (Record.Dword104), 0);

  PERF_INMODULE_BEGIN ("PublishPlatformInfo");
  HobData = BuildGuidHob (&gPlatformInfoRecordGuid, sizeof (Record));
  if (HobData != NULL) {
    CopyMem (HobData, &Record, sizeof (Record));
    //
    // The PPI only announces that the HOB exists: install it only then, so
    // later modules never look for a record that is not there.
    //
    Status = (*PeiServices)->InstallPpi (PeiServices, &mPlatformInfoPpi);
    ASSERT_EFI_ERROR_AT (PLATFORM_INFO_FILE, LINE_INSTALL_PPI, Status);
  } else {
    DEBUG ((DEBUG_ERROR, "PlatformInfo: no room for the platform information HOB; its PPI is not installed\n"));
  }
  PERF_INMODULE_END ("PublishPlatformInfo");

  DEBUG ((DEBUG_VERBOSE, "PlatformInfoInit: board id 0x%x from the %a\n", Record.BoardId,
          EFI_ERROR (GpioStatus) ? "Platform Data region" : "FRU"));
  PERF_INMODULE_BEGIN ("CmosExtendedWrite");
  CmosExtendedWrite (CMOS_BOARD_ID, Record.BoardId);
  CmosExtendedWrite (CMOS_BOARD_REV, (UINT8)((Record.CmosHighNibble << 4) + Record.CmosLowNibble));
  PERF_INMODULE_END ("CmosExtendedWrite");

  return EFI_SUCCESS;
}
