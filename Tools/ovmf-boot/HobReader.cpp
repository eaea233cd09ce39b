/** @file
  OvmfHobReader: a UEFI application (IA32) that OVMF's boot manager starts
  after DXE. It finds the HOB list in the system configuration table and
  prints on COM1, in the summary format qemu-boot-compare reads:

    @@ qemu-boot summary
    hob 0x0004 GUID SIZE          one line per HOB of the module, in list order
    hob_data GUID HEX             its data
    hob_address GUID 0xADDR       where its data lies (the host-state table's is what MM7 holds)
    record HEX                    the record HOB's 272 bytes (or "record none")
    board_id 0xNN
    assertions N                  breakpoints the earlier-firmware PEIM counted
    ovmf_pciexbar / ovmf_pmbase   what OVMF had set before that PEIM moved them
    ppi GUID                      the module's PPIs that were installed at the end of PEI
    step begin|end NAME           the module's step markers in order, when it was built with
                                  them recorded (PlatformInfoTimed.ffs: its performance HOB)
    step_records N / step_dropped N   markers recorded and markers that found no room
    @@ qemu-boot end

  Then it leaves the machine through the isa-debug-exit port: 2Ah (QEMU
  status 85) when the record HOB was there, 15h (status 43) when not.
**/
#include "OvmfBoot.h"

#include <Guid/PerformanceHob.h>

#include <Library/PeiDxeSmmGpioLib/GpioLib.h>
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

using namespace ovmfboot;

namespace {

constexpr UINT16 DEBUG_EXIT_PORT     = 0xF4;
constexpr UINT32 EXIT_RECORD_SEEN    = 0x2A;
constexpr UINT32 EXIT_NO_RECORD      = 0x15;
constexpr UINTN  RECORD_SIZE         = 272;
constexpr UINTN  RECORD_BOARD_ID     = 0x68;

//
// EFI_SYSTEM_TABLE on IA32: the table header (24 bytes), then 4-byte
// pointers and counts; the configuration table count at 40h and its
// address at 44h. Each configuration entry is a GUID and a pointer.
//
constexpr UINTN  SYSTEM_TABLE_CONFIG_COUNT   = 0x40;
constexpr UINTN  SYSTEM_TABLE_CONFIG_ADDRESS = 0x44;
/** A HOB list with more entries than this is not walked further. **/
constexpr UINTN  CONFIG_TABLE_LIMIT          = 256;
constexpr UINTN  HOB_LIMIT                   = 100000;

struct CONFIGURATION_TABLE {
  EFI_GUID    VendorGuid;
  VOID        *VendorTable;
};

constexpr EFI_GUID gEfiHobListGuid =
  { 0x7739F24C, 0x93D7, 0x11D4, { 0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D } };

/** The HOBs the module builds: record, host-state table, GPIO data, setup variables. **/
CONST EFI_GUID  *CONST  mModuleHobs[] = {
  &gPlatformInfoRecordGuid,      &gSysHostPointerTableHobGuid,      &gGpioUnlockDataHobGuid,
  &gGpioNameBufferHobGuid,       &gEfiSocketIioVariableGuid,        &gSocketCommonRcConfigGuid,
  &gSocketMpLinkConfigGuid,      &gSocketMemoryConfigGuid,          &gSocketPowerManagementConfigGuid,
  &gSocketProcessorCoreConfigGuid, &gSetupVariableGuid,             &gPchSetupVariableGuid,
  &gMemBootHealthConfigGuid,     &gMeRcConfigurationGuid,
};

/** The same order as the earlier-firmware PEIM's bit mask. **/
CONST EFI_GUID  *CONST  mModulePpis[] = {
  &gEfiPeiReadOnlyVariable2PpiGuid, &gPchSpiPpiGuid,          &gAttributeReadPpiGuid,
  &gAttributeDirectPpiGuid,         &gPlatformIdPpiGuid,      &gPlatformNamespaceMapPpiGuid,
  &gPcdPpiGuid,                     &gEfiPeiPcdPpiGuid,       &gEfiPeiMpServicesPpiGuid,
  &gEfiPeiMemoryDiscoveredPpiGuid,  &gBoardDebugPpiGuid,
};

VOID
PutHex (
  UINT32  Value,
  UINTN   Digits
  )
{
  CHAR8  Text[9];
  for (UINTN Index = 0; Index < Digits; Index++) {
    UINT8 Nibble = (UINT8)((Value >> (4 * (Digits - 1 - Index))) & 0xF);
    Text[Index]  = (CHAR8)(Nibble < 10 ? '0' + Nibble : 'A' + Nibble - 10);
  }
  Text[Digits] = '\0';
  SerialWrite (Text);
}

VOID
PutDecimal (
  UINT32  Value
  )
{
  CHAR8  Text[11];
  UINTN  At = sizeof (Text) - 1;
  Text[At]  = '\0';
  do {
    Text[--At] = (CHAR8)('0' + Value % 10);
    Value     /= 10;
  } while (Value != 0);
  SerialWrite (Text + At);
}

VOID
PutGuid (
  CONST EFI_GUID  *Guid
  )
{
  PutHex (Guid->Data1, 8);
  SerialWrite ("-");
  PutHex (Guid->Data2, 4);
  SerialWrite ("-");
  PutHex (Guid->Data3, 4);
  SerialWrite ("-");
  PutHex (Guid->Data4[0], 2);
  PutHex (Guid->Data4[1], 2);
  SerialWrite ("-");
  for (UINTN Index = 2; Index < 8; Index++) {
    PutHex (Guid->Data4[Index], 2);
  }
}

VOID
PutBytes (
  CONST UINT8  *Bytes,
  UINTN        Size
  )
{
  for (UINTN Index = 0; Index < Size; Index++) {
    PutHex (Bytes[Index], 2);
  }
}

BOOLEAN
IsModuleHob (
  CONST EFI_GUID  *Name
  )
{
  for (CONST EFI_GUID *Guid : mModuleHobs) {
    if (SameGuid (Name, Guid)) {
      return TRUE;
    }
  }
  return FALSE;
}

[[noreturn]] VOID
Exit (
  UINT32  Value
  )
{
  Out32 (DEBUG_EXIT_PORT, Value);
  for (;;) {
    __asm__ __volatile__ ("cli\n\thlt");
  }
}

} // namespace

/**
  Entry of the application.

  @param[in] ImageHandle  This image.
  @param[in] SystemTable  The EFI system table.

  @return Does not return when the machine has the debug exit device.
**/
extern "C" EFI_STATUS EFIAPI
OvmfHobReaderEntry (
  IN VOID  *ImageHandle,
  IN VOID  *SystemTable
  )
{
  CONST UINT8                *Table   = (CONST UINT8 *)SystemTable;
  UINTN                      Count    = *(CONST UINT32 *)(Table + SYSTEM_TABLE_CONFIG_COUNT);
  CONST CONFIGURATION_TABLE  *Entries = *(CONST CONFIGURATION_TABLE *CONST *)(Table + SYSTEM_TABLE_CONFIG_ADDRESS);
  EFI_PEI_HOB_POINTERS       Hob;

  Hob.Raw = NULL;
  for (UINTN Index = 0; Index < Count && Index < CONFIG_TABLE_LIMIT; Index++) {
    if (SameGuid (&Entries[Index].VendorGuid, &gEfiHobListGuid)) {
      Hob.Raw = (UINT8 *)Entries[Index].VendorTable;
    }
  }

  SerialWrite ("\n" "@@ qemu-boot summary\n");
  if (Hob.Raw == NULL) {
    SerialWrite ("record none\nhob_list none\n@@ qemu-boot end\n");
    Exit (EXIT_NO_RECORD);
  }

  CONST UINT8                   *Record       = NULL;
  CONST OVMF_BOOT_OBSERVATIONS  *Observations = NULL;
  UINT32                        PpiPresent    = 0;
  CONST PERFORMANCE_HOB         *Performance  = NULL;
  UINTN                         Hobs          = 0;
  for (UINTN Walked = 0; Walked < HOB_LIMIT && !END_OF_HOB_LIST (Hob) &&
       GET_HOB_LENGTH (Hob) >= sizeof (EFI_HOB_GENERIC_HEADER); Walked++) {
    Hobs++;
    if (GET_HOB_TYPE (Hob) == EFI_HOB_TYPE_GUID_EXTENSION && GET_HOB_LENGTH (Hob) >= sizeof (EFI_HOB_GUID_TYPE)) {
      CONST UINT8  *Data = (CONST UINT8 *)GET_GUID_HOB_DATA (Hob.Raw);
      UINTN        Size  = GET_HOB_LENGTH (Hob) - sizeof (EFI_HOB_GUID_TYPE);
      if (IsModuleHob (&Hob.Guid->Name)) {
        //
        // The HOB length is rounded up to 8 bytes: the record's 272 bytes
        // fill it exactly, the others may carry padding the module did not ask for.
        //
        SerialWrite ("hob 0x0004 ");
        PutGuid (&Hob.Guid->Name);
        SerialWrite (" ");
        PutDecimal ((UINT32)Size);
        SerialWrite ("\nhob_data ");
        PutGuid (&Hob.Guid->Name);
        SerialWrite (" ");
        PutBytes (Data, Size);
        SerialWrite ("\nhob_address ");
        PutGuid (&Hob.Guid->Name);
        SerialWrite (" 0x");
        PutHex ((UINT32)(UINTN)Data, 8);
        SerialWrite ("\n");
        if (Record == NULL && SameGuid (&Hob.Guid->Name, &gPlatformInfoRecordGuid) && Size == RECORD_SIZE) {
          Record = Data;
        }
      } else if (SameGuid (&Hob.Guid->Name, &gPlatformInfoPerformanceHobGuid) && Size >= sizeof (PERFORMANCE_HOB) &&
                 ((CONST PERFORMANCE_HOB *)Data)->Signature == PERFORMANCE_HOB_SIGNATURE) {
        Performance = (CONST PERFORMANCE_HOB *)Data;
      } else if (SameGuid (&Hob.Guid->Name, &gOvmfBootObservationsHobGuid) &&
                 Size >= sizeof (OVMF_BOOT_OBSERVATIONS) + sizeof (UINT32)) {
        Observations = (CONST OVMF_BOOT_OBSERVATIONS *)Data;
        PpiPresent   = *(CONST UINT32 *)(Data + sizeof (OVMF_BOOT_OBSERVATIONS));
      }
    }
    Hob.Raw = (UINT8 *)GET_NEXT_HOB (Hob);
  }

  if (Record != NULL) {
    SerialWrite ("record ");
    PutBytes (Record, RECORD_SIZE);
    SerialWrite ("\nboard_id 0x");
    PutHex (Record[RECORD_BOARD_ID], 2);
    SerialWrite ("\n");
  } else {
    SerialWrite ("record none\n");
  }

  if (Observations != NULL) {
    SerialWrite ("assertions ");
    PutDecimal (Observations->Breakpoints);
    SerialWrite ("\novmf_pciexbar 0x");
    PutHex (Observations->PciExpressBarLow, 8);
    SerialWrite ("\novmf_pmbase 0x");
    PutHex (Observations->PmBase, 8);
    struct {
      CONST CHAR8  *Name;
      UINT32       Value;
    } CONST  Probes[] = {
      { "cpuid_1_eax", Observations->CpuidSignature },   { "lpc_id", Observations->LpcIdentity },
      { "lpc_class_rev", Observations->LpcClassRevision }, { "pci_1f1_id", Observations->SidebandIdentity },
      { "pci_1f4_id", Observations->SmbusIdentity },     { "pci_1f3_bar20", Observations->Smbus1f3Base },
      { "cmos_7a_7d", Observations->DebugLevelCmos },    { "cmos_ext_18", Observations->ExtendedCmosBoardId },
      { "com1_lcr", Observations->Com1LineControl },     { "com2_lcr", Observations->Com2LineControl },
    };
    for (CONST auto &Probe : Probes) {
      SerialWrite ("\nprobe ");
      SerialWrite (Probe.Name);
      SerialWrite (" 0x");
      PutHex (Probe.Value, 8);
    }
    SerialWrite ("\nmm7 0x");
    PutHex (Observations->Mm7High, 8);
    PutHex (Observations->Mm7Low, 8);
    SerialWrite ("\nhost_state_table_in_pei 0x");
    PutHex (Observations->TableAddress, 8);
    SerialWrite ("\nrecord_at_end_of_pei ");
    PutDecimal (Observations->ModuleRecordSeen);
    SerialWrite ("\n");
    for (UINTN Index = 0; Index < sizeof (mModulePpis) / sizeof (mModulePpis[0]); Index++) {
      if ((PpiPresent & (1u << Index)) != 0) {
        SerialWrite ("ppi ");
        PutGuid (mModulePpis[Index]);
        SerialWrite ("\n");
      }
    }
  } else {
    SerialWrite ("observations none\n");
  }
  if (Performance != NULL) {
    UINT32  Records = Performance->Records <= PERFORMANCE_HOB_RECORDS ? Performance->Records : (UINT32)PERFORMANCE_HOB_RECORDS;
    SerialWrite ("step_records ");
    PutDecimal (Records);
    SerialWrite ("\nstep_dropped ");
    PutDecimal (Performance->Dropped);
    SerialWrite ("\n");
    for (UINT32 Index = 0; Index < Records; Index++) {
      CONST PERFORMANCE_HOB_RECORD  &Step = Performance->Record[Index];
      CHAR8                         Name[PERFORMANCE_HOB_NAME_SIZE];
      for (UINTN Character = 0; Character < PERFORMANCE_HOB_NAME_SIZE; Character++) {
        Name[Character] = (Step.Name < PERFORMANCE_HOB_NAMES) ? Performance->Name[Step.Name][Character] : '\0';
      }
      Name[PERFORMANCE_HOB_NAME_SIZE - 1] = '\0';
      SerialWrite (Step.Kind == PERFORMANCE_HOB_BEGIN ? "step begin " : "step end ");
      SerialWrite (Name[0] != '\0' ? Name : "?");
      SerialWrite ("\n");
    }
  }
  SerialWrite ("hob_count ");
  PutDecimal ((UINT32)Hobs);
  SerialWrite ("\n@@ qemu-boot end\n");

  Exit (Record != NULL ? EXIT_RECORD_SEEN : EXIT_NO_RECORD);
}
