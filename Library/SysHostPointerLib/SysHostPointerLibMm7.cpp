/** @file
  Shared host-state pointer table of the silicon modules.

  The table lives in a GUID HOB; its address is kept in MMX register MM7 so
  that every module can reach it. When permanent memory is installed the HOB
  list moves: the call-back reloads MM7 and the migrated slots, and once the
  MP services are there every application processor gets the same MM7.
**/
#include <Library/SysHostPointerLib/SysHostPointerLib.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/IoLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/PerformanceLib.h>
#include <Library/PlatformHardwareLib.h>
#include <Ppi/MemoryDiscovered.h>
#include <Ppi/MpServices.h>

namespace {

constexpr CONST CHAR8 *SYS_HOST_FILE = "SysHostPointerLibMm7";
constexpr UINTN LINE_NULL_TABLE        = 168;
constexpr UINTN LINE_NULL_TABLE_HOB    = 179;
constexpr UINTN LINE_TABLE_MISMATCH    = 186;
constexpr UINTN LINE_MIGRATION_NO_HOB  = 961;
constexpr UINTN LINE_SYNC_NOTIFY       = 997;
constexpr UINTN LINE_BUILD_TABLE       = 1042;
constexpr UINTN LINE_MIGRATION_NOTIFY  = 1055;

constexpr UINTN  SYS_HOST_TABLE_HOB_LENGTH = sizeof (EFI_HOB_GUID_TYPE) + SYS_HOST_POINTER_TABLE_SIZE;
constexpr UINTN  SLOT_SIZE                 = 8;
/** The pointer slots: the least of a table that MM7 may point to. **/
constexpr UINTN  SYS_HOST_POINTER_SLOTS_SIZE = SYS_HOST_POINTER_TYPES * SLOT_SIZE;
/** Word of a migration record that holds the slot's new value. **/
constexpr UINTN  MIGRATION_NEW_VALUE       = 8;

//
// Dead stop: a wait, two post codes, then a spin that only a debugger ends.
//
constexpr UINT16 R_DUMMY_WAIT_PORT  = 0x84;
constexpr UINT32 DEAD_STOP_WAIT_READS = 200000;
constexpr UINT16 R_POST_CODE_PORT   = 0xCB0;
constexpr UINT8  POST_CODE_DEAD_STOP = 0xD2;
constexpr UINT16 R_CHECKPOINT_PORT  = 0xE8;
constexpr UINT32 CHECKPOINT_LOOP    = 0x4C6F6F70;   // "Loop"
constexpr UINT32 CHECKPOINT_LOOP_END = 0x4C456E64;  // "LEnd"

/** Reported when the MP services PPI is found without an interface. **/
constexpr CONST CHAR8 MP_SERVICES_NO_INTERFACE_TEXT[] = "MP services PPI has no interface: MM7 not synchronized\n";

EFI_STATUS EFIAPI MigrationCallback (
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, IN VOID *Ppi);
EFI_STATUS EFIAPI SyncCallback (
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, IN VOID *Ppi);

constexpr EFI_PEI_NOTIFY_DESCRIPTOR mMigrationNotify = {
  EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
  &gEfiPeiMemoryDiscoveredPpiGuid,
  MigrationCallback
};

constexpr EFI_PEI_NOTIFY_DESCRIPTOR mSyncNotify = {
  EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
  &gEfiPeiMpServicesPpiGuid,
  SyncCallback
};

/** MM7 holds the table address (on the 32-bit target the high half is 0). **/
VOID
LoadMm7 (
  IN VOID  *Table
  )
{
  AsmWriteMm7 ((UINT64)(UINTN)Table);
}

UINT64
ReadSlot (
  IN CONST UINT8  *Table,
  IN UINTN        Type
  )
{
  return ReadUnaligned64 (Table + Type * SLOT_SIZE);
}

/**
  TRUE when Length bytes at Offset lie inside the TableSize data bytes of the
  table HOB. A table HOB built by another module may be shorter than this
  library's table, and then only its own bytes are read or written.
**/
BOOLEAN
InTable (
  IN UINTN  TableSize,
  IN UINTN  Offset,
  IN UINTN  Length
  )
{
  return (Offset <= TableSize) && (Length <= TableSize - Offset);
}

/**
  Check that Table is the data of a pointer-table HOB. A NULL table, or one
  whose HOB would sit at NULL, stops in the dead loop; a wrong GUID or length
  is reported, and stops only when both are wrong.
**/
VOID
CheckTable (
  IN VOID  *Table
  )
{
  EFI_HOB_GUID_TYPE  *Hob;
  BOOLEAN            DoesGuidMatch;
  BOOLEAN            DoesSizeMatch;

  if (Table == NULL) {
    DebugAssert (SYS_HOST_FILE, LINE_NULL_TABLE, "StaticPointerTable != ((void *) 0)");
    SysHostDeadStop ();
    return;
  }
  Hob = (EFI_HOB_GUID_TYPE *)((UINT8 *)Table - sizeof (EFI_HOB_GUID_TYPE));
  if ((UINTN)Table == sizeof (EFI_HOB_GUID_TYPE)) {
    DebugAssert (SYS_HOST_FILE, LINE_NULL_TABLE_HOB, "StaticPointerTableHob != ((void *) 0)");
    SysHostDeadStop ();
    return;
  }
  DoesGuidMatch = CompareGuid (&Hob->Name, &gSysHostPointerTableHobGuid);
  DoesSizeMatch = (Hob->Header.HobLength == SYS_HOST_TABLE_HOB_LENGTH);
  if (!(DoesGuidMatch && DoesSizeMatch)) {
    DebugAssert (SYS_HOST_FILE, LINE_TABLE_MISMATCH, "DoesGuidMatch && DoesSizeMatch");
    if (!DoesGuidMatch && !DoesSizeMatch) {
      SysHostDeadStop ();
    }
  }
}

/**
  First table HOB whose data holds the pointer slots that MM7 readers index.
  The constructor and the migration call-back both choose the table this
  way, so pointers stored in it before memory are the ones that migrate.

  @param[in] ReportShort  TRUE to report each shorter table HOB passed over
                          (the constructor does; the call-back passes over
                          the same HOBs again and stays quiet).

  @return The HOB (header), or NULL when no table HOB is large enough.
**/
VOID *
FindUsableTableHob (
  IN BOOLEAN  ReportShort
  )
{
  EFI_PEI_HOB_POINTERS  Hob;

  Hob.Raw = (UINT8 *)GetFirstGuidHob (&gSysHostPointerTableHobGuid);
  while ((Hob.Raw != NULL) && (GetGuidHobDataSize (Hob.Raw) < SYS_HOST_POINTER_SLOTS_SIZE)) {
    if (ReportShort) {
      CheckTable (GET_GUID_HOB_DATA (Hob.Raw));
    }
    Hob.Raw = (UINT8 *)GetNextGuidHob (&gSysHostPointerTableHobGuid, GET_NEXT_HOB (Hob));
  }
  return Hob.Raw;
}

/** Runs on each application processor: load the boot processor's MM7 value. **/
VOID EFIAPI
ApLoadMm7 (
  IN OUT VOID  *Buffer
  )
{
  AsmWriteMm7 (*(UINT64 *)Buffer);
}

EFI_STATUS EFIAPI
SyncCallback (
  IN CONST EFI_PEI_SERVICES   **PeiServices,
  IN EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
  IN VOID                      *Ppi
  )
{
  EFI_PEI_MP_SERVICES_PPI  *MpServices;
  UINT64                   Mm7;

  PERF_SCOPE ("SyncCallback");
  MpServices = (EFI_PEI_MP_SERVICES_PPI *)Ppi;
  if (MpServices == NULL) {
    // A PPI installed without an interface offers nothing to call.
    DEBUG ((DEBUG_ERROR, MP_SERVICES_NO_INTERFACE_TEXT));
    return EFI_NOT_FOUND;
  }
  Mm7        = AsmReadMm7 ();
  DEBUG ((DEBUG_INFO, "Sync MM7: %x\n", (UINT32)Mm7));
  return MpServices->StartupAllAPs (PeiServices, MpServices, ApLoadMm7, FALSE, 0, &Mm7);
}

EFI_STATUS EFIAPI
MigrationCallback (
  IN CONST EFI_PEI_SERVICES   **PeiServices,
  IN EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
  IN VOID                      *Ppi
  )
{
  EFI_STATUS  Status;
  VOID        *GuidHob;
  UINT8       *Table;
  UINT64      OldMm7;
  UINT64      OldValue;
  UINT32      NewValue;
  UINTN       Type;
  UINTN       TableSize;
  UINTN       RecordValue;
  VOID        *MpServices = NULL;

  PERF_SCOPE ("MigrationCallback");
  GuidHob = FindUsableTableHob (FALSE);
  if (GuidHob == NULL) {
    DebugAssert (SYS_HOST_FILE, LINE_MIGRATION_NO_HOB, "GuidHob != ((void *) 0)");
    return EFI_INVALID_PARAMETER;
  }
  Table = (UINT8 *)GET_GUID_HOB_DATA (GuidHob);
  CheckTable (Table);

  OldMm7 = AsmReadMm7 ();
  DEBUG ((DEBUG_INFO, "Reload MM7 with new pointer: %p => %p\n", (VOID *)(UINTN)OldMm7, (VOID *)Table));
  LoadMm7 (Table);

  TableSize = GetGuidHobDataSize (GuidHob);
  for (Type = 0; Type < SYS_HOST_POINTER_TYPES; Type++) {
    RecordValue = SYS_HOST_MIGRATION_RECORDS + Type * SYS_HOST_MIGRATION_RECORD_SIZE + MIGRATION_NEW_VALUE;
    if (!InTable (TableSize, Type * SLOT_SIZE, SLOT_SIZE) || !InTable (TableSize, RecordValue, sizeof (UINT32))) {
      continue;
    }
    OldValue = ReadSlot (Table, Type);
    if (OldValue == 0) {
      continue;
    }
    NewValue = ReadUnaligned32 (Table + RecordValue);
    DEBUG ((DEBUG_INFO, "Migration pointer type %x: %p => %p\n", (UINT32)Type, (VOID *)(UINTN)OldValue,
            (VOID *)(UINTN)NewValue));
    WriteUnaligned64 (Table + Type * SLOT_SIZE, (UINT64)NewValue);
  }

  Status = PeiServicesLocatePpi (&gEfiPeiMpServicesPpiGuid, 0, NULL, &MpServices);
  if (!EFI_ERROR (Status) && (MpServices == NULL)) {
    // Installed without an interface: as good as absent. Wait for a real
    // instance to be installed.
    DEBUG ((DEBUG_ERROR, MP_SERVICES_NO_INTERFACE_TEXT));
    Status = EFI_NOT_FOUND;
  }
  if (!EFI_ERROR (Status)) {
    (VOID)SyncCallback (PeiServices, NULL, MpServices);
  } else {
    Status = PeiServicesNotifyPpi (&mSyncNotify);
    ASSERT_EFI_ERROR_AT (SYS_HOST_FILE, LINE_SYNC_NOTIFY, Status);
  }
  return EFI_SUCCESS;
}

} // namespace

/**
  Find or create the pointer table and load MM7 with its address.

  @retval EFI_SUCCESS           MM7 holds the table address.
  @retval EFI_OUT_OF_RESOURCES  The table HOB cannot be created; MM7 is untouched.
**/
EFI_STATUS
EFIAPI
SysHostPointerLibConstructor (
  VOID
  )
{
  EFI_STATUS  Status;
  VOID        *GuidHob;
  VOID        *Table;

  //
  // A table HOB that another module built is checked and used, and then the
  // HOB list's move is that module's to follow: only MM7 is loaded here. A
  // table HOB too short to hold the pointer slots that MM7 readers index is
  // reported and passed over, so no reader goes past its data.
  //
  GuidHob = FindUsableTableHob (TRUE);
  if (GuidHob != NULL) {
    Table = GET_GUID_HOB_DATA (GuidHob);
    CheckTable (Table);
    LoadMm7 (Table);
    return EFI_SUCCESS;
  }

  Table = BuildGuidHob (&gSysHostPointerTableHobGuid, SYS_HOST_POINTER_TABLE_SIZE);
  if (Table == NULL) {
    DebugAssert (SYS_HOST_FILE, LINE_BUILD_TABLE, "StaticPointerTable != ((void *) 0)");
    return EFI_OUT_OF_RESOURCES;
  }
  ZeroMem (Table, SYS_HOST_POINTER_TABLE_SIZE);

  Status = PeiServicesNotifyPpi (&mMigrationNotify);
  ASSERT_EFI_ERROR_AT (SYS_HOST_FILE, LINE_MIGRATION_NOTIFY, Status);

  LoadMm7 (Table);
  return EFI_SUCCESS;
}

/**
  Table address held in MM7.
**/
VOID *
EFIAPI
GetSysHostPointerTable (
  VOID
  )
{
  return (VOID *)(UINTN)AsmReadMm7 ();
}

/**
  Slot Type of the table in MM7; only the low pointer-size bits are used.
**/
UINT64
EFIAPI
GetSysHostPointer (
  IN UINTN  Type
  )
{
  UINT8  *Table;

  Table = (UINT8 *)GetSysHostPointerTable ();
  if ((Table == NULL) || (Type >= SYS_HOST_POINTER_TYPES)) {
    return 0;
  }
  return (UINTN)ReadSlot (Table, Type);
}

/**
  Stop and wait for a debugger. Returns only when a debugger releases it.
**/
VOID
EFIAPI
SysHostDeadStop (
  VOID
  )
{
  volatile UINTN  Released;
  UINT32          Index;

  for (Index = 0; Index < DEAD_STOP_WAIT_READS; Index++) {
    (VOID)IoRead8 (R_DUMMY_WAIT_PORT);
  }
  IoWrite8 (R_POST_CODE_PORT, POST_CODE_DEAD_STOP);
  IoWrite32 (R_CHECKPOINT_PORT, CHECKPOINT_LOOP);

  Released = 0;
  while (!PlatformDeadLoopPoll (&Released)) {
  }
  IoWrite32 (R_CHECKPOINT_PORT, CHECKPOINT_LOOP_END);
}
