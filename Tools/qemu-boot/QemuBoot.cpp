/** @file
  Boot stub: runs the unmodified module on an emulated q35 machine the way
  the simulator's boot runner runs it on a simulated board, and prints what
  the module left as a machine-readable summary on COM1.

  One boot:
  1. processor set-up (Start.cpp) and the q35 chipset set-up (Machine.cpp);
  2. the debug error level into CMOS 7Ah-7Dh, as a platform's earlier
     firmware keeps it there;
  3. the PEI Foundation model with its HOB list, pool and services table at
     the addresses the simulator's boot runner uses, the services pointer
     below the IDT, and the other modules' PPIs (read-only variable, SPI
     flash access);
  4. a setup-defaults firmware volume, when the loader handed one over as
     its first module (a raw FFS file, or a whole firmware volume);
  5. the module entry, then permanent memory (the HOB list moves and the
     module's migration call-back runs), then the MP services;
  6. the summary, and the exit through the debug exit port.

  The loader's command line "probe" selects probe mode (Probe.cpp) instead.
**/
#include "QemuBoot.h"

#include <Library/BaseMemoryLib.h>
#include <Library/PlatformHardwareLib.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>
#include <Ppi/MpServices.h>
#include <Ppi/ReadOnlyVariable2.h>
#include <Ppi/SpiFlash.h>
#include <Formats/FirmwareVolume/FvBuilder.h>
#include <Simulator/PeiCore/PeiFoundation.h>
#include <Tools/ovmf-boot/OvmfBoot.h>

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint (IN EFI_PEI_FILE_HANDLE FileHandle,
                                                IN CONST EFI_PEI_SERVICES **PeiServices);

namespace {

constexpr UINT32 MULTIBOOT_LOADER_MAGIC = 0x2BADB002;
constexpr UINT32 MULTIBOOT_INFO_CMDLINE = 0x00000004;
constexpr UINT32 MULTIBOOT_INFO_MODS    = 0x00000008;

struct MULTIBOOT_INFO {
  UINT32    Flags;
  UINT32    MemLower;
  UINT32    MemUpper;
  UINT32    BootDevice;
  UINT32    CommandLine;
  UINT32    ModuleCount;
  UINT32    ModuleAddress;
};

struct MULTIBOOT_MODULE {
  UINT32    Start;
  UINT32    End;
  UINT32    String;
  UINT32    Reserved;
};

//
// Memory the PEI Foundation hands out: the same layout as the simulator's
// boot runner with its default budgets (HOB list, pool, then the permanent
// HOB area, each 4 KiB aligned), so HOB addresses, and the console lines
// that print them, agree.
//
constexpr UINTN  BOOT_MEMORY_BASE        = 0x7E000000;
constexpr UINTN  HOB_BUDGET              = 64 * 1024;
constexpr UINTN  POOL_BUDGET             = 64 * 1024;
constexpr UINTN  PERMANENT_HOB_SIZE      = HOB_BUDGET * 2 + 4096;
constexpr UINTN  HOB_MEMORY              = BOOT_MEMORY_BASE;
constexpr UINTN  POOL_MEMORY             = HOB_MEMORY + HOB_BUDGET;
constexpr UINTN  PERMANENT_HOB_MEMORY    = POOL_MEMORY + POOL_BUDGET;

//
// The debug error level the stub leaves in CMOS 7Ah-7Dh (7Ah the least
// significant byte): errors, information and verbose messages.
//
constexpr UINT32 DEBUG_LEVEL             = 0x80400042;
constexpr UINT8  CMOS_DEBUG_LEVEL_INDEX  = 0x7A;
constexpr UINT16 CMOS_INDEX              = 0x70;
constexpr UINT16 CMOS_DATA               = 0x71;
constexpr UINT16 CMOS_EXT_INDEX          = 0x72;
constexpr UINT16 CMOS_EXT_DATA           = 0x73;
constexpr UINT8  CMOS_BOARD_ID           = 0x18;
constexpr UINT8  CMOS_BOARD_REV          = 0x19;

/** Largest setup-defaults file the stub takes, and room for its volume. **/
constexpr UINTN  SETUP_VOLUME_SIZE       = 256 * 1024;
constexpr UINTN  FV_SIGNATURE_OFFSET     = 40;
constexpr UINT32 FV_SIGNATURE            = SIGNATURE_32 ('_', 'F', 'V', 'H');

constexpr UINTN  RECORD_SIZE             = 272;
constexpr UINTN  MAX_STATUS_CODES        = 16;

peicore::PEI_FOUNDATION  mFoundation;
alignas (8) UINT8        mSetupVolume[SETUP_VOLUME_SIZE];

struct STATUS_CODE_ENTRY {
  UINT32    Type;
  UINT32    Value;
  UINT32    Instance;
};

STATUS_CODE_ENTRY  mStatusCodes[MAX_STATUS_CODES];
UINTN              mStatusCodeCount;

/** Status code service: keep what is reported, answer success. **/
EFI_STATUS
StatusCodeHandler (
  VOID                        *Context,
  EFI_STATUS_CODE_TYPE        Type,
  EFI_STATUS_CODE_VALUE       Value,
  UINT32                      Instance,
  CONST EFI_GUID              *CallerId,
  CONST EFI_STATUS_CODE_DATA  *Data
  )
{
  if (mStatusCodeCount < MAX_STATUS_CODES) {
    mStatusCodes[mStatusCodeCount++] = { Type, Value, Instance };
  }
  return EFI_SUCCESS;
}

//
// SPI flash access: this machine has no Platform Data region to read.
//
EFI_STATUS EFIAPI
SpiFlashRead (
  PCH_SPI_PPI  *This,
  UINT32       FlashRegionType,
  UINT32       Address,
  UINT32       ByteCount,
  UINT8        *Buffer
  )
{
  return EFI_DEVICE_ERROR;
}

PCH_SPI_PPI mSpiPpi = { NULL, SpiFlashRead, NULL, NULL };

EFI_PEI_READ_ONLY_VARIABLE2_PPI mReadOnlyVariablePpi = { NULL, NULL };

//
// MP services: the machine runs one processor, so there is no application
// processor to start.
//
EFI_STATUS EFIAPI
MpGetNumberOfProcessors (
  CONST EFI_PEI_SERVICES   **PeiServices,
  EFI_PEI_MP_SERVICES_PPI  *This,
  UINTN                    *NumberOfProcessors,
  UINTN                    *NumberOfEnabledProcessors
  )
{
  if ((NumberOfProcessors == NULL) || (NumberOfEnabledProcessors == NULL)) {
    return EFI_INVALID_PARAMETER;
  }
  *NumberOfProcessors        = 1;
  *NumberOfEnabledProcessors = 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
MpStartupAllAPs (
  CONST EFI_PEI_SERVICES   **PeiServices,
  EFI_PEI_MP_SERVICES_PPI  *This,
  EFI_AP_PROCEDURE         Procedure,
  BOOLEAN                  SingleThread,
  UINTN                    TimeoutInMicroSeconds,
  VOID                     *ProcedureArgument
  )
{
  return (Procedure == NULL) ? EFI_INVALID_PARAMETER : EFI_NOT_STARTED;
}

EFI_STATUS EFIAPI
MpWhoAmI (
  CONST EFI_PEI_SERVICES   **PeiServices,
  EFI_PEI_MP_SERVICES_PPI  *This,
  UINTN                    *ProcessorNumber
  )
{
  if (ProcessorNumber == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *ProcessorNumber = 0;
  return EFI_SUCCESS;
}

EFI_PEI_MP_SERVICES_PPI mMpServicesPpi = {
  MpGetNumberOfProcessors, NULL, MpStartupAllAPs, NULL, NULL, NULL, MpWhoAmI
};

CONST EFI_PEI_PPI_DESCRIPTOR mReadOnlyVariableList = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiReadOnlyVariable2PpiGuid,
  &mReadOnlyVariablePpi
};
CONST EFI_PEI_PPI_DESCRIPTOR mSpiList = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gPchSpiPpiGuid, &mSpiPpi
};
CONST EFI_PEI_PPI_DESCRIPTOR mMpServicesList = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMpServicesPpiGuid, &mMpServicesPpi
};

/** TRUE when the loader's command line holds Word as a whole word. **/
BOOLEAN
CommandLineHas (
  IN CONST MULTIBOOT_INFO  *Info,
  IN CONST CHAR8           *Word
  )
{
  if (((Info->Flags & MULTIBOOT_INFO_CMDLINE) == 0) || (Info->CommandLine == 0)) {
    return FALSE;
  }

  CONST CHAR8  *Text = (CONST CHAR8 *)(UINTN)Info->CommandLine;
  for (UINTN Start = 0; Text[Start] != '\0'; Start++) {
    if ((Start != 0) && (Text[Start - 1] != ' ')) {
      continue;
    }
    UINTN Index = 0;
    while ((Word[Index] != '\0') && (Text[Start + Index] == Word[Index])) {
      Index++;
    }
    if ((Word[Index] == '\0') && ((Text[Start + Index] == '\0') || (Text[Start + Index] == ' '))) {
      return TRUE;
    }
  }
  return FALSE;
}

/**
  Make the loader's first module, when there is one, a firmware volume the
  PEI Foundation serves: a whole volume is copied as it is, a raw FFS file
  gets a volume built around it.
**/
VOID
AddSetupDefaultsVolume (
  IN CONST MULTIBOOT_INFO  *Info
  )
{
  if (((Info->Flags & MULTIBOOT_INFO_MODS) == 0) || (Info->ModuleCount == 0)) {
    return;
  }
  // With "fru" on the command line the last module is the FRU image.
  if (CommandLineHas (Info, "fru") && Info->ModuleCount == 1) {
    return;
  }

  CONST MULTIBOOT_MODULE  *Module = (CONST MULTIBOOT_MODULE *)(UINTN)Info->ModuleAddress;
  CONST UINT8             *File   = (CONST UINT8 *)(UINTN)Module->Start;
  UINTN                   Size    = Module->End - Module->Start;
  UINTN                   Used    = 0;

  if (Module->End < Module->Start) {
    QemuBootFatal ("setup defaults module ends before it starts", Module->End);
  }

  if ((Size >= FV_SIGNATURE_OFFSET + sizeof (UINT32)) &&
      (*(CONST UINT32 *)(File + FV_SIGNATURE_OFFSET) == FV_SIGNATURE)) {
    if (Size > sizeof (mSetupVolume)) {
      QemuBootFatal ("setup defaults volume too large, bytes", (UINT32)Size);
    }
    for (UINTN Index = 0; Index < Size; Index++) {
      mSetupVolume[Index] = File[Index];
    }
    Used = Size;
  } else {
    Used = peicore::BuildFirmwareVolumeForFile (mSetupVolume, sizeof (mSetupVolume), File, Size);
  }

  if ((Used == 0) || EFI_ERROR (mFoundation.AddFirmwareVolume (mSetupVolume, Used))) {
    QemuBootFatal ("setup defaults module is no usable FFS file or volume, bytes", (UINT32)Size);
  }
}

/**
  With "fru" on the command line: the loader's last module is a FRU image
  for q35's SMBus EEPROM 57h, written there through the ICH9 SMBus
  controller as the OVMF boot's earlier-firmware PEIM does it (the q35
  build of the module reads it; Tools/ovmf-boot/FruWriter.cpp).
**/
VOID
WriteFruModule (
  IN CONST MULTIBOOT_INFO  *Info
  )
{
  if (!CommandLineHas (Info, "fru")) {
    return;
  }
  if (((Info->Flags & MULTIBOOT_INFO_MODS) == 0) || (Info->ModuleCount == 0)) {
    QemuBootFatal ("\"fru\" on the command line but no module", 0);
  }
  CONST MULTIBOOT_MODULE  *Module = (CONST MULTIBOOT_MODULE *)(UINTN)Info->ModuleAddress + (Info->ModuleCount - 1);
  if (Module->End < Module->Start) {
    QemuBootFatal ("FRU module ends before it starts", Module->End);
  }
  (VOID)OvmfBootWriteFruImage ((CONST UINT8 *)(UINTN)Module->Start, Module->End - Module->Start);
}

/** Hex text of Size bytes, no separators, printed in pieces that fit the print buffer. **/
VOID
PrintHex (
  IN CONST UINT8  *Bytes,
  IN UINTN        Size
  )
{
  for (UINTN Index = 0; Index < Size; Index++) {
    QemuBootPrint ("%02X", Bytes[Index]);
  }
}

/**
  The summary: one "key value" line per fact, between the begin and end
  lines, in the order the comparison reads them.
**/
VOID
PrintSummary (
  IN EFI_STATUS  Status
  )
{
  EFI_PEI_HOB_POINTERS  Hob;
  CONST UINT8           *Record = NULL;

  QemuBootPrint (QEMU_BOOT_SUMMARY_BEGIN);
  QemuBootPrint ("status 0x%08X\n", (UINT32)Status);

  Hob.Raw = (UINT8 *)mFoundation.HobList ();
  while ((Hob.Raw != NULL) && !END_OF_HOB_LIST (Hob) && (GET_HOB_LENGTH (Hob) >= sizeof (EFI_HOB_GENERIC_HEADER))) {
    if (GET_HOB_TYPE (Hob) == EFI_HOB_TYPE_GUID_EXTENSION) {
      QemuBootPrint ("hob 0x%04X %g %d\n", GET_HOB_TYPE (Hob), &Hob.Guid->Name,
                     (UINT32)GET_GUID_HOB_DATA_SIZE (Hob.Raw));
      if ((Record == NULL) && CompareGuid (&Hob.Guid->Name, &gPlatformInfoRecordGuid) &&
          (GET_GUID_HOB_DATA_SIZE (Hob.Raw) == RECORD_SIZE)) {
        Record = (CONST UINT8 *)GET_GUID_HOB_DATA (Hob.Raw);
      }
    } else {
      QemuBootPrint ("hob 0x%04X\n", GET_HOB_TYPE (Hob));
    }
    Hob.Raw = (UINT8 *)GET_NEXT_HOB (Hob);
  }

  if (Record != NULL) {
    QemuBootPrint ("record ");
    PrintHex (Record, RECORD_SIZE);
    QemuBootPrint ("\nboard_id 0x%02X\n", Record[0x68]);
  } else {
    QemuBootPrint ("record none\n");
  }

  for (UINTN Index = 0; Index < mFoundation.InstalledPpiCount (); Index++) {
    QemuBootPrint ("ppi %g\n", mFoundation.InstalledPpi (Index)->Guid);
  }

  //
  // The firmware volumes the PEI Foundation serves and their files: the
  // setup-defaults volume when one was handed over.
  //
  EFI_PEI_FV_HANDLE  Volume;
  for (UINTN Instance = 0; !EFI_ERROR (mFoundation.FfsFindNextVolume (Instance, &Volume)); Instance++) {
    EFI_PEI_FILE_HANDLE  File = NULL;
    while (!EFI_ERROR (mFoundation.FfsFindNextFile (EFI_FV_FILETYPE_ALL, Volume, &File))) {
      CONST EFI_FFS_FILE_HEADER  *Header = (CONST EFI_FFS_FILE_HEADER *)File;
      QemuBootPrint ("fv %d file %g type 0x%02X\n", (UINT32)Instance, &Header->Name, Header->Type);
    }
  }

  for (UINTN Index = 0; Index < mStatusCodeCount; Index++) {
    QemuBootPrint ("status_code 0x%08X 0x%08X %d\n", mStatusCodes[Index].Type, mStatusCodes[Index].Value,
                   mStatusCodes[Index].Instance);
  }

  //
  // What the CMOS holds afterwards: the extended bank's board bytes and
  // the debug level bytes.
  //
  QemuBootPrint ("cmos_extended 0x18 0x%02X 0x19 0x%02X\n", QemuBootCmosRead (CMOS_EXT_INDEX, CMOS_EXT_DATA, CMOS_BOARD_ID),
                 QemuBootCmosRead (CMOS_EXT_INDEX, CMOS_EXT_DATA, CMOS_BOARD_REV));
  QemuBootPrint ("mm7 0x%016lX\n", PlatformReadMm (7));
  QemuBootPrint ("assertions %d\n", QemuBootBreakpointCount ());
  QemuBootPrint (QEMU_BOOT_SUMMARY_END);
}

VOID
SetDebugLevel (
  IN UINT32  Level
  )
{
  for (UINT8 Index = 0; Index < sizeof (Level); Index++) {
    QemuBootCmosWrite (CMOS_INDEX, CMOS_DATA, (UINT8)(CMOS_DEBUG_LEVEL_INDEX + Index), (UINT8)(Level >> (8 * Index)));
  }
}

} // namespace

/**
  C entry of the stub, from QemuBootStart.

  @param[in] Magic  The loader's magic value.
  @param[in] Info   The loader's information block.
**/
extern "C" [[noreturn]] VOID
QemuBootMain (
  IN UINT32                Magic,
  IN CONST MULTIBOOT_INFO  *Info
  )
{
  peicore::PEI_FOUNDATION_CONFIG  Config;
  EFI_STATUS                      Status;

  QemuBootCpuSetup ();
  if (Magic != MULTIBOOT_LOADER_MAGIC) {
    QemuBootFatal ("not started by a Multiboot loader, magic", Magic);
  }

  if (CommandLineHas (Info, "probe")) {
    QemuBootProbe ();
  }

  QemuBootMachineSetup ();
  SetDebugLevel (DEBUG_LEVEL);
  WriteFruModule (Info);

  Config.HobMemory         = (UINT8 *)HOB_MEMORY;
  Config.HobMemorySize     = HOB_BUDGET;
  Config.PoolMemory        = (UINT8 *)POOL_MEMORY;
  Config.PoolMemorySize    = POOL_BUDGET;
  Config.PciCfgPresent     = TRUE;
  Config.StatusCodeHandler = StatusCodeHandler;
  Config.StatusCodeContext = NULL;
  Config.BootMode          = BOOT_WITH_FULL_CONFIGURATION;
  Status                   = mFoundation.Initialize (Config);
  if (EFI_ERROR (Status)) {
    QemuBootFatal ("PEI Foundation model refused its memory, status", (UINT32)Status);
  }

  QemuBootSetPeiServicesPointer (mFoundation.Services ());
  (VOID)mFoundation.InstallPpi (&mReadOnlyVariableList);
  (VOID)mFoundation.InstallPpi (&mSpiList);
  AddSetupDefaultsVolume (Info);

  PlatformIoWrite (QEMU_BOOT_MARKER_PORT, 4, QEMU_BOOT_MARKER_BEGIN);
  Status = _ModuleEntryPoint (NULL, mFoundation.Services ());

  (VOID)mFoundation.InstallPermanentMemory ((UINT8 *)PERMANENT_HOB_MEMORY, PERMANENT_HOB_SIZE);
  (VOID)mFoundation.InstallPpi (&mMpServicesList);
  PlatformIoWrite (QEMU_BOOT_MARKER_PORT, 4, QEMU_BOOT_MARKER_END);

  PrintSummary (Status);
  QemuBootExit (QEMU_BOOT_EXIT_SUCCESS);
}
