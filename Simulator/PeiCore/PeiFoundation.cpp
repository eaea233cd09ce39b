/** @file
  PEI Foundation model: services table, PPI and notify database, HOB list,
  firmware volume and file search, pool, status codes.

  Freestanding: no library, no heap; byte loops stand in for the memory
  routines so that the model links into any image.
**/
#include "PeiFoundation.h"

#include <Formats/FirmwareVolume/FirmwareVolumeFormat.h>
#include <Formats/FirmwareVolume/FirmwareVolumeWalk.h>
#include <Ppi/MemoryDiscovered.h>

namespace peicore {

namespace {

constexpr UINTN  HOB_ALIGNMENT  = 8;
constexpr UINTN  POOL_ALIGNMENT = 8;
constexpr UINTN  PHIT_SIZE      = sizeof (EFI_HOB_HANDOFF_INFO_TABLE);
constexpr UINTN  END_HOB_SIZE   = sizeof (EFI_HOB_GENERIC_HEADER);

/**
  Byte copy that is correct for overlapping buffers.

  @param[out] Destination  Target.
  @param[in]  Source       Source.
  @param[in]  Length       Bytes.
**/
VOID
MoveBytes (
  OUT VOID       *Destination,
  IN  CONST VOID *Source,
  IN  UINTN      Length
  )
{
  UINT8        *To   = (UINT8 *)Destination;
  CONST UINT8  *From = (CONST UINT8 *)Source;

  if ((To == From) || (Length == 0)) {
    return;
  }

  if ((To < From) || (To >= From + Length)) {
    for (UINTN Index = 0; Index < Length; Index++) {
      To[Index] = From[Index];
    }
  } else {
    for (UINTN Index = Length; Index > 0; Index--) {
      To[Index - 1] = From[Index - 1];
    }
  }
}

/**
  Fill bytes.

  @param[out] Buffer  Target.
  @param[in]  Length  Bytes.
  @param[in]  Value   Fill value.
**/
VOID
FillBytes (
  OUT VOID   *Buffer,
  IN  UINTN  Length,
  IN  UINT8  Value
  )
{
  UINT8  *To = (UINT8 *)Buffer;

  for (UINTN Index = 0; Index < Length; Index++) {
    To[Index] = Value;
  }
}

/**
  @return TRUE when both GUIDs hold the same 16 bytes.
**/
BOOLEAN
SameGuid (
  IN CONST EFI_GUID  *Guid1,
  IN CONST EFI_GUID  *Guid2
  )
{
  CONST UINT8  *A = (CONST UINT8 *)Guid1;
  CONST UINT8  *B = (CONST UINT8 *)Guid2;

  for (UINTN Index = 0; Index < sizeof (EFI_GUID); Index++) {
    if (A[Index] != B[Index]) {
      return FALSE;
    }
  }

  return TRUE;
}

/** @return TRUE when Address is a multiple of Alignment (a power of two). **/
BOOLEAN
IsAligned (
  IN CONST VOID  *Address,
  IN UINTN       Alignment
  )
{
  return ((UINTN)Address & (Alignment - 1)) == 0;
}

EFI_PHYSICAL_ADDRESS
AddressOf (
  IN CONST VOID  *Pointer
  )
{
  return (EFI_PHYSICAL_ADDRESS)(UINTN)Pointer;
}

//
// Services table entries. Each one finds the model behind the pointer; a
// pointer that is not ours gets EFI_INVALID_PARAMETER.
//

EFI_STATUS EFIAPI
ServiceInstallPpi (
  IN CONST EFI_PEI_SERVICES        **PeiServices,
  IN CONST EFI_PEI_PPI_DESCRIPTOR  *PpiList
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->InstallPpi (PpiList);
}

EFI_STATUS EFIAPI
ServiceReInstallPpi (
  IN CONST EFI_PEI_SERVICES        **PeiServices,
  IN CONST EFI_PEI_PPI_DESCRIPTOR  *OldPpi,
  IN CONST EFI_PEI_PPI_DESCRIPTOR  *NewPpi
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->ReInstallPpi (OldPpi, NewPpi);
}

EFI_STATUS EFIAPI
ServiceLocatePpi (
  IN CONST EFI_PEI_SERVICES         **PeiServices,
  IN CONST EFI_GUID                 *Guid,
  IN UINTN                          Instance,
  IN OUT EFI_PEI_PPI_DESCRIPTOR     **PpiDescriptor OPTIONAL,
  IN OUT VOID                       **Ppi
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->LocatePpi (Guid, Instance, PpiDescriptor, Ppi);
}

EFI_STATUS EFIAPI
ServiceNotifyPpi (
  IN CONST EFI_PEI_SERVICES           **PeiServices,
  IN CONST EFI_PEI_NOTIFY_DESCRIPTOR  *NotifyList
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->NotifyPpi (NotifyList);
}

EFI_STATUS EFIAPI
ServiceGetBootMode (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  OUT EFI_BOOT_MODE          *BootMode
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->GetBootMode (BootMode);
}

EFI_STATUS EFIAPI
ServiceSetBootMode (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN EFI_BOOT_MODE           BootMode
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->SetBootMode (BootMode);
}

EFI_STATUS EFIAPI
ServiceGetHobList (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  OUT VOID                   **HobList
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->GetHobList (HobList);
}

EFI_STATUS EFIAPI
ServiceCreateHob (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN UINT16                  Type,
  IN UINT16                  Length,
  IN OUT VOID                **Hob
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  if (Foundation == NULL) {
    if (Hob != NULL) {
      *Hob = NULL;
    }

    return EFI_INVALID_PARAMETER;
  }

  return Foundation->CreateHob (Type, Length, Hob);
}

EFI_STATUS EFIAPI
ServiceFfsFindNextVolume (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN UINTN                   Instance,
  OUT EFI_PEI_FV_HANDLE      *VolumeHandle
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->FfsFindNextVolume (Instance, VolumeHandle);
}

EFI_STATUS EFIAPI
ServiceFfsFindNextFile (
  IN CONST EFI_PEI_SERVICES    **PeiServices,
  IN EFI_FV_FILETYPE           SearchType,
  IN CONST EFI_PEI_FV_HANDLE   FvHandle,
  IN OUT EFI_PEI_FILE_HANDLE   *FileHandle
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->FfsFindNextFile (SearchType, FvHandle, FileHandle);
}

EFI_STATUS EFIAPI
ServiceFfsFindSectionData (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN UINT8                   SectionType,
  IN EFI_PEI_FILE_HANDLE     FileHandle,
  OUT VOID                   **SectionData
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->FfsFindSectionData (SectionType, FileHandle, SectionData);
}

EFI_STATUS EFIAPI
ServiceInstallPeiMemory (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN EFI_PHYSICAL_ADDRESS    MemoryBegin,
  IN UINT64                  MemoryLength
  )
{
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI
ServiceAllocatePages (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN UINT32                  MemoryType,
  IN UINTN                   Pages,
  OUT EFI_PHYSICAL_ADDRESS   *Memory
  )
{
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI
ServiceAllocatePool (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN UINTN                   Size,
  OUT VOID                   **Buffer
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER : Foundation->AllocatePool (Size, Buffer);
}

VOID EFIAPI
ServiceCopyMem (
  IN VOID   *Destination,
  IN VOID   *Source,
  IN UINTN  Length
  )
{
  MoveBytes (Destination, Source, Length);
}

VOID EFIAPI
ServiceSetMem (
  IN VOID   *Buffer,
  IN UINTN  Size,
  IN UINT8  Value
  )
{
  FillBytes (Buffer, Size, Value);
}

EFI_STATUS EFIAPI
ServiceReportStatusCode (
  IN CONST EFI_PEI_SERVICES      **PeiServices,
  IN EFI_STATUS_CODE_TYPE        Type,
  IN EFI_STATUS_CODE_VALUE       Value,
  IN UINT32                      Instance,
  IN CONST EFI_GUID              *CallerId OPTIONAL,
  IN CONST EFI_STATUS_CODE_DATA  *Data OPTIONAL
  )
{
  PEI_FOUNDATION  *Foundation = PEI_FOUNDATION::FromServices (PeiServices);

  return Foundation == NULL ? EFI_INVALID_PARAMETER
                            : Foundation->ReportStatusCode (Type, Value, Instance, CallerId, Data);
}

EFI_STATUS EFIAPI
ServiceResetSystem (
  IN CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  return EFI_UNSUPPORTED;
}

//
// PCI configuration PPI: present so that its pointer is valid; the model has
// no PCI space of its own, so every access is refused.
//
EFI_STATUS EFIAPI
PciCfgAccess (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN EFI_PEI_PCI_CFG2_PPI    *This,
  IN UINT32                  Width,
  IN UINT64                  Address,
  IN OUT VOID                *Buffer
  )
{
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI
PciCfgModify (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN EFI_PEI_PCI_CFG2_PPI    *This,
  IN UINT32                  Width,
  IN UINT64                  Address,
  IN VOID                    *SetBits,
  IN VOID                    *ClearBits
  )
{
  return EFI_UNSUPPORTED;
}

} // namespace

/**
  Reset the model and lay out the HOB list.

  @param[in] Config  Memory budgets, PCI configuration presence, status code
                     receiver and boot mode.

  @retval EFI_SUCCESS            Ready.
  @retval EFI_INVALID_PARAMETER  The HOB or pool memory cannot be used.
**/
EFI_STATUS
PEI_FOUNDATION::Initialize (
  const PEI_FOUNDATION_CONFIG  &Config
  )
{
  if ((Config.HobMemory == NULL) || !IsAligned (Config.HobMemory, HOB_ALIGNMENT) ||
      (Config.HobMemorySize < PEI_MIN_HOB_MEMORY_SIZE)) {
    return EFI_INVALID_PARAMETER;
  }

  if (((Config.PoolMemory == NULL) && (Config.PoolMemorySize != 0)) ||
      !IsAligned (Config.PoolMemory, POOL_ALIGNMENT)) {
    return EFI_INVALID_PARAMETER;
  }

  mSignature       = 0;
  mPermanentMemory = FALSE;
  mBootMode        = Config.BootMode;
  mHobStart        = Config.HobMemory;
  mHobSize         = Config.HobMemorySize & ~(HOB_ALIGNMENT - 1);
  mHobEnd          = PHIT_SIZE;
  mPool            = Config.PoolMemory;
  mPoolSize        = Config.PoolMemorySize & ~(POOL_ALIGNMENT - 1);
  mPoolUsed        = 0;
  mStatusCodeHandler = Config.StatusCodeHandler;
  mStatusCodeContext = Config.StatusCodeContext;
  mPpiCount        = 0;
  mNotifyCount     = 0;
  mVolumeCount     = 0;
  for (UINTN Index = 0; Index < MAX_PPIS; Index++) {
    mPpis[Index] = NULL;
  }

  for (UINTN Index = 0; Index < MAX_NOTIFIES; Index++) {
    mNotifies[Index] = NULL;
  }

  for (UINTN Index = 0; Index < MAX_VOLUMES; Index++) {
    mVolumes[Index] = PEI_VOLUME {};
  }

  mPciCfg.Read    = reinterpret_cast<VOID *>(&PciCfgAccess);
  mPciCfg.Write   = reinterpret_cast<VOID *>(&PciCfgAccess);
  mPciCfg.Modify  = reinterpret_cast<VOID *>(&PciCfgModify);
  mPciCfg.Segment = 0;

  mMemoryDiscoveredPpi.Flags = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  mMemoryDiscoveredPpi.Guid  = &gEfiPeiMemoryDiscoveredPpiGuid;
  mMemoryDiscoveredPpi.Ppi   = NULL;

  EFI_PEI_SERVICES  &Table = mBlock.Services;

  FillBytes (&Table, sizeof (Table), 0);
  Table.Hdr.Signature   = PEI_SERVICES_SIGNATURE;
  Table.Hdr.Revision    = PEI_SERVICES_REVISION;
  Table.Hdr.HeaderSize  = (UINT32)sizeof (EFI_PEI_SERVICES);
  Table.Hdr.CRC32       = 0;
  Table.Hdr.Reserved    = 0;
  Table.InstallPpi         = ServiceInstallPpi;
  Table.ReInstallPpi       = ServiceReInstallPpi;
  Table.LocatePpi          = ServiceLocatePpi;
  Table.NotifyPpi          = ServiceNotifyPpi;
  Table.GetBootMode        = ServiceGetBootMode;
  Table.SetBootMode        = ServiceSetBootMode;
  Table.GetHobList         = ServiceGetHobList;
  Table.CreateHob          = ServiceCreateHob;
  Table.FfsFindNextVolume  = ServiceFfsFindNextVolume;
  Table.FfsFindNextFile    = ServiceFfsFindNextFile;
  Table.FfsFindSectionData = ServiceFfsFindSectionData;
  Table.InstallPeiMemory   = ServiceInstallPeiMemory;
  Table.AllocatePages      = ServiceAllocatePages;
  Table.AllocatePool       = ServiceAllocatePool;
  Table.CopyMem            = ServiceCopyMem;
  Table.SetMem             = ServiceSetMem;
  Table.ReportStatusCode   = ServiceReportStatusCode;
  Table.ResetSystem        = ServiceResetSystem;
  Table.CpuIo              = NULL;
  Table.PciCfg             = Config.PciCfgPresent ? &mPciCfg : NULL;
  Table.FfsFindFileByName  = NULL;
  Table.FfsGetFileInfo     = NULL;
  Table.FfsGetVolumeInfo   = NULL;
  Table.RegisterForShadow  = NULL;
  Table.FindSectionData3   = NULL;
  Table.FfsGetFileInfo2    = NULL;
  Table.ResetSystem2       = NULL;
  Table.FreePages          = NULL;
  mBlock.Table = &Table;

  //
  // PHIT first, end-of-list right behind it. The whole HOB memory is the
  // PHIT's memory range; what lies beyond the end-of-list HOB is free.
  //
  FillBytes (mHobStart, PHIT_SIZE + END_HOB_SIZE, 0);
  EFI_HOB_HANDOFF_INFO_TABLE  *Phit = (EFI_HOB_HANDOFF_INFO_TABLE *)mHobStart;

  Phit->Header.HobType   = EFI_HOB_TYPE_HANDOFF;
  Phit->Header.HobLength = (UINT16)PHIT_SIZE;
  Phit->Header.Reserved  = 0;
  Phit->Version          = EFI_HOB_HANDOFF_TABLE_VERSION;
  Phit->BootMode         = mBootMode;

  mSignature = SIGNATURE;
  UpdatePhit ();
  return EFI_SUCCESS;
}

/**
  Rewrite the end-of-list HOB and the PHIT memory fields from the model's
  own bookkeeping (the PHIT is an output; a PEIM that scribbles on it does
  not move the list end).
**/
VOID
PEI_FOUNDATION::UpdatePhit ()
{
  EFI_HOB_GENERIC_HEADER      *End  = (EFI_HOB_GENERIC_HEADER *)(mHobStart + mHobEnd);
  EFI_HOB_HANDOFF_INFO_TABLE  *Phit = (EFI_HOB_HANDOFF_INFO_TABLE *)mHobStart;

  End->HobType   = EFI_HOB_TYPE_END_OF_HOB_LIST;
  End->HobLength = (UINT16)END_HOB_SIZE;
  End->Reserved  = 0;

  Phit->BootMode            = mBootMode;
  Phit->EfiMemoryTop        = AddressOf (mHobStart + mHobSize);
  Phit->EfiMemoryBottom     = AddressOf (mHobStart);
  Phit->EfiFreeMemoryTop    = AddressOf (mHobStart + mHobSize);
  Phit->EfiFreeMemoryBottom = AddressOf (mHobStart + mHobEnd + END_HOB_SIZE);
  Phit->EfiEndOfHobList     = AddressOf (End);
}

CONST EFI_PEI_SERVICES **
PEI_FOUNDATION::Services ()
{
  return &mBlock.Table;
}

/**
  The model whose services block PeiServices points at.

  @param[in] PeiServices  Services pointer as a PEIM holds it.

  @return The model, or NULL when the pointer is NULL or the object behind it
          is not an initialized model.
**/
PEI_FOUNDATION *
PEI_FOUNDATION::FromServices (
  CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  static_assert (__is_standard_layout (PEI_FOUNDATION), "offset arithmetic needs a standard-layout object");
  static_assert (__is_standard_layout (PEI_SERVICES_BLOCK), "offset arithmetic needs a standard-layout block");

  if (PeiServices == NULL) {
    return NULL;
  }

  UINT8  *Address = (UINT8 *)PeiServices - offsetof (PEI_SERVICES_BLOCK, Table) - offsetof (PEI_FOUNDATION, mBlock);
  PEI_FOUNDATION  *Foundation = (PEI_FOUNDATION *)Address;

  if ((Foundation->mSignature != SIGNATURE) || (*PeiServices != &Foundation->mBlock.Services)) {
    return NULL;
  }

  return Foundation;
}

VOID
PEI_FOUNDATION::SetStatusCodeHandler (
  PEI_STATUS_CODE_HANDLER  Handler,
  VOID                     *Context
  )
{
  mStatusCodeHandler = Handler;
  mStatusCodeContext = Context;
}

/**
  Run the CALLBACK notifies among the first NotifyEnd registrations for the
  installed PPIs FirstPpi .. PpiEnd-1, PPI by PPI, each PPI's notifies in
  registration order. The bounds are taken before any call-back runs: what a
  call-back installs or registers is dispatched by that nested call.

  @param[in] FirstPpi   First database index to announce.
  @param[in] PpiEnd     One past the last database index to announce.
  @param[in] NotifyEnd  Number of registrations to consider.
**/
VOID
PEI_FOUNDATION::DispatchInstalled (
  UINTN  FirstPpi,
  UINTN  PpiEnd,
  UINTN  NotifyEnd
  )
{
  for (UINTN PpiIndex = FirstPpi; PpiIndex < PpiEnd; PpiIndex++) {
    CONST EFI_PEI_PPI_DESCRIPTOR  *Ppi = mPpis[PpiIndex];

    for (UINTN NotifyIndex = 0; NotifyIndex < NotifyEnd; NotifyIndex++) {
      CONST EFI_PEI_NOTIFY_DESCRIPTOR  *Notify = mNotifies[NotifyIndex];

      if (((Notify->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK) != 0) && SameGuid (Notify->Guid, Ppi->Guid)) {
        Notify->Notify (Services (), (EFI_PEI_NOTIFY_DESCRIPTOR *)Notify, Ppi->Ppi);
      }
    }
  }
}

/**
  Install a list of PPIs and announce them to the call-back notifies.

  @param[in] PpiList  Descriptors up to the one with TERMINATE_LIST.

  @retval EFI_SUCCESS            All installed and announced.
  @retval EFI_INVALID_PARAMETER  PpiList NULL, or a descriptor without the PPI
                                 flag or without a GUID; nothing of the list
                                 is installed.
  @retval EFI_OUT_OF_RESOURCES   The database cannot hold the whole list;
                                 nothing of it is installed.
  @retval EFI_NOT_AVAILABLE_YET  The model is not initialized.
**/
EFI_STATUS
PEI_FOUNDATION::InstallPpi (
  CONST EFI_PEI_PPI_DESCRIPTOR  *PpiList
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if (PpiList == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  //
  // Check the whole list first. The walk stops at the terminator, at the first
  // bad entry, or once the list is longer than the free room, so an
  // unterminated list is never followed far.
  //
  UINTN  Room  = MAX_PPIS - mPpiCount;
  UINTN  Count = 0;

  for (;;) {
    CONST EFI_PEI_PPI_DESCRIPTOR  *Entry = &PpiList[Count];

    if (((Entry->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0) || (Entry->Guid == NULL)) {
      return EFI_INVALID_PARAMETER;
    }

    Count++;
    if (Count > Room) {
      return EFI_OUT_OF_RESOURCES;
    }

    if ((Entry->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) {
      break;
    }
  }

  UINTN  First = mPpiCount;

  for (UINTN Index = 0; Index < Count; Index++) {
    mPpis[mPpiCount++] = &PpiList[Index];
  }

  DispatchInstalled (First, mPpiCount, mNotifyCount);
  return EFI_SUCCESS;
}

/**
  Replace an installed PPI with a new one and announce the new one.

  @param[in] OldPpi  Descriptor that was installed (compared by address).
  @param[in] NewPpi  Its replacement (a single descriptor).

  @retval EFI_SUCCESS            Replaced.
  @retval EFI_INVALID_PARAMETER  A pointer NULL, or NewPpi lacks the PPI flag or a GUID.
  @retval EFI_NOT_FOUND          OldPpi is not installed.
  @retval EFI_NOT_AVAILABLE_YET  The model is not initialized.
**/
EFI_STATUS
PEI_FOUNDATION::ReInstallPpi (
  CONST EFI_PEI_PPI_DESCRIPTOR  *OldPpi,
  CONST EFI_PEI_PPI_DESCRIPTOR  *NewPpi
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if ((OldPpi == NULL) || (NewPpi == NULL) || (NewPpi->Guid == NULL) ||
      ((NewPpi->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0)) {
    return EFI_INVALID_PARAMETER;
  }

  for (UINTN Index = 0; Index < mPpiCount; Index++) {
    if (mPpis[Index] == OldPpi) {
      mPpis[Index] = NewPpi;
      DispatchInstalled (Index, Index + 1, mNotifyCount);
      return EFI_SUCCESS;
    }
  }

  return EFI_NOT_FOUND;
}

/**
  Find the Instance-th installed PPI of a GUID, in installation order.

  @param[in]      Guid           PPI GUID.
  @param[in]      Instance       0 for the first match.
  @param[out]     PpiDescriptor  Receives the descriptor; may be NULL.
  @param[out]     Ppi            Receives the interface.

  @retval EFI_SUCCESS            Found.
  @retval EFI_INVALID_PARAMETER  Guid or Ppi NULL.
  @retval EFI_NOT_FOUND          No such instance.
  @retval EFI_NOT_AVAILABLE_YET  The model is not initialized.
**/
EFI_STATUS
PEI_FOUNDATION::LocatePpi (
  CONST EFI_GUID          *Guid,
  UINTN                   Instance,
  EFI_PEI_PPI_DESCRIPTOR  **PpiDescriptor,
  VOID                    **Ppi
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if ((Guid == NULL) || (Ppi == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  UINTN  Seen = 0;

  for (UINTN Index = 0; Index < mPpiCount; Index++) {
    if (!SameGuid (mPpis[Index]->Guid, Guid)) {
      continue;
    }

    if (Seen++ == Instance) {
      if (PpiDescriptor != NULL) {
        *PpiDescriptor = (EFI_PEI_PPI_DESCRIPTOR *)mPpis[Index];
      }

      *Ppi = mPpis[Index]->Ppi;
      return EFI_SUCCESS;
    }
  }

  return EFI_NOT_FOUND;
}

/**
  Register notifies; a CALLBACK notify whose PPI is already installed runs at
  once, for every installed instance, in installation order.

  @param[in] NotifyList  Descriptors up to the one with TERMINATE_LIST.

  @retval EFI_SUCCESS            All registered.
  @retval EFI_INVALID_PARAMETER  NotifyList NULL, or an entry without a notify
                                 type, GUID or call-back; nothing registered.
  @retval EFI_OUT_OF_RESOURCES   The database cannot hold the whole list;
                                 nothing registered.
  @retval EFI_NOT_AVAILABLE_YET  The model is not initialized.
**/
EFI_STATUS
PEI_FOUNDATION::NotifyPpi (
  CONST EFI_PEI_NOTIFY_DESCRIPTOR  *NotifyList
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if (NotifyList == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  UINTN  Room  = MAX_NOTIFIES - mNotifyCount;
  UINTN  Count = 0;

  for (;;) {
    CONST EFI_PEI_NOTIFY_DESCRIPTOR  *Entry = &NotifyList[Count];

    if (((Entry->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES) == 0) || (Entry->Guid == NULL) ||
        (Entry->Notify == NULL)) {
      return EFI_INVALID_PARAMETER;
    }

    Count++;
    if (Count > Room) {
      return EFI_OUT_OF_RESOURCES;
    }

    if ((Entry->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) {
      break;
    }
  }

  UINTN  First = mNotifyCount;

  for (UINTN Index = 0; Index < Count; Index++) {
    mNotifies[mNotifyCount++] = &NotifyList[Index];
  }

  //
  // The PPIs present now, for the notifies of this list only. A call-back
  // that installs more PPIs has them dispatched by its own InstallPpi.
  //
  UINTN  PpiEnd    = mPpiCount;
  UINTN  NotifyEnd = mNotifyCount;

  for (UINTN PpiIndex = 0; PpiIndex < PpiEnd; PpiIndex++) {
    CONST EFI_PEI_PPI_DESCRIPTOR  *Ppi = mPpis[PpiIndex];

    for (UINTN NotifyIndex = First; NotifyIndex < NotifyEnd; NotifyIndex++) {
      CONST EFI_PEI_NOTIFY_DESCRIPTOR  *Notify = mNotifies[NotifyIndex];

      if (((Notify->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK) != 0) && SameGuid (Notify->Guid, Ppi->Guid)) {
        Notify->Notify (Services (), (EFI_PEI_NOTIFY_DESCRIPTOR *)Notify, Ppi->Ppi);
      }
    }
  }

  return EFI_SUCCESS;
}

EFI_STATUS
PEI_FOUNDATION::GetBootMode (
  EFI_BOOT_MODE  *BootMode
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if (BootMode == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *BootMode = mBootMode;
  return EFI_SUCCESS;
}

EFI_STATUS
PEI_FOUNDATION::SetBootMode (
  EFI_BOOT_MODE  BootMode
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  mBootMode = BootMode;
  ((EFI_HOB_HANDOFF_INFO_TABLE *)mHobStart)->BootMode = BootMode;
  return EFI_SUCCESS;
}

EFI_STATUS
PEI_FOUNDATION::GetHobList (
  VOID  **HobList
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if (HobList == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *HobList = mHobStart;
  return EFI_SUCCESS;
}

/**
  Append a HOB in front of the end-of-list HOB.

  @param[in]  Type    HOB type; the end-of-list type is refused.
  @param[in]  Length  HOB length with its header; rounded up to 8.
  @param[out] Hob     Receives the new HOB, NULL on failure.

  @retval EFI_SUCCESS            Created; header filled, body zeroed.
  @retval EFI_INVALID_PARAMETER  Hob NULL, Length shorter than a HOB header or
                                 too long once rounded, or the end-of-list type.
  @retval EFI_OUT_OF_RESOURCES   The HOB budget cannot hold it.
  @retval EFI_NOT_AVAILABLE_YET  The model is not initialized.
**/
EFI_STATUS
PEI_FOUNDATION::CreateHob (
  UINT16  Type,
  UINT16  Length,
  VOID    **Hob
  )
{
  if (Hob == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *Hob = NULL;
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if ((Length < sizeof (EFI_HOB_GENERIC_HEADER)) || (Type == EFI_HOB_TYPE_END_OF_HOB_LIST)) {
    return EFI_INVALID_PARAMETER;
  }

  UINTN  Rounded = ALIGN_VALUE ((UINTN)Length, HOB_ALIGNMENT);

  if (Rounded > MAX_UINT16) {
    return EFI_INVALID_PARAMETER;
  }

  UINTN  Free = mHobSize - (mHobEnd + END_HOB_SIZE);

  if (Rounded > Free) {
    return EFI_OUT_OF_RESOURCES;
  }

  EFI_HOB_GENERIC_HEADER  *Header = (EFI_HOB_GENERIC_HEADER *)(mHobStart + mHobEnd);

  FillBytes (Header, Rounded, 0);
  Header->HobType   = Type;
  Header->HobLength = (UINT16)Rounded;
  Header->Reserved  = 0;
  mHobEnd += Rounded;
  UpdatePhit ();

  *Hob = Header;
  return EFI_SUCCESS;
}

/**
  @retval EFI_SUCCESS            *VolumeHandle is the Instance-th volume added.
  @retval EFI_INVALID_PARAMETER  VolumeHandle NULL.
  @retval EFI_NOT_FOUND          No such volume.
**/
EFI_STATUS
PEI_FOUNDATION::FfsFindNextVolume (
  UINTN              Instance,
  EFI_PEI_FV_HANDLE  *VolumeHandle
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if (VolumeHandle == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  if (Instance >= mVolumeCount) {
    *VolumeHandle = NULL;
    return EFI_NOT_FOUND;
  }

  *VolumeHandle = (EFI_PEI_FV_HANDLE)mVolumes[Instance].Base;
  return EFI_SUCCESS;
}

CONST PEI_VOLUME *
PEI_FOUNDATION::FindVolume (
  CONST VOID  *FvHandle
  ) const
{
  for (UINTN Index = 0; Index < mVolumeCount; Index++) {
    if (mVolumes[Index].Base == (CONST UINT8 *)FvHandle) {
      return &mVolumes[Index];
    }
  }

  return NULL;
}

/**
  Add a firmware volume after checking its header.

  @param[in] FvImage  The volume, 8-byte aligned.
  @param[in] Size     Bytes available at FvImage.
**/
EFI_STATUS
PEI_FOUNDATION::AddFirmwareVolume (
  CONST VOID  *FvImage,
  UINTN       Size
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if ((FvImage == NULL) || !IsAligned (FvImage, FFS_FILE_ALIGNMENT)) {
    return EFI_INVALID_PARAMETER;
  }

  if (CheckFirmwareVolumeHeader ((CONST UINT8 *)FvImage, Size) != FvHeaderOk) {
    return EFI_VOLUME_CORRUPTED;
  }

  CONST EFI_FIRMWARE_VOLUME_HEADER  *Header = (CONST EFI_FIRMWARE_VOLUME_HEADER *)FvImage;

  if (mVolumeCount >= MAX_VOLUMES) {
    return EFI_VOLUME_FULL;
  }

  PEI_VOLUME  &Volume = mVolumes[mVolumeCount++];

  Volume.Base      = (CONST UINT8 *)FvImage;
  Volume.Length    = (UINTN)Header->FvLength;
  Volume.FirstFile = FirmwareVolumeFirstFile (Volume.Base, Volume.Length);
  Volume.EraseByte = (Header->Attributes & EFI_FVB2_ERASE_POLARITY) != 0 ? 0xFF : 0x00;
  return EFI_SUCCESS;
}

/**
  Next FFS file of a type in a volume.

  @param[in]     SearchType  File type, or EFI_FV_FILETYPE_ALL for any but pad files.
  @param[in]     FvHandle    A volume from FfsFindNextVolume.
  @param[in,out] FileHandle  NULL to start; the previous file to go on. Set
                             to the file found, NULL at the end.

  @retval EFI_SUCCESS            Found.
  @retval EFI_NOT_FOUND          No further file of that type, or the walk met
                                 a corrupted header or an impossible size.
  @retval EFI_INVALID_PARAMETER  FileHandle NULL, FvHandle not a known volume,
                                 or *FileHandle not a file position in it.
**/
EFI_STATUS
PEI_FOUNDATION::FfsFindNextFile (
  EFI_FV_FILETYPE          SearchType,
  CONST EFI_PEI_FV_HANDLE  FvHandle,
  EFI_PEI_FILE_HANDLE      *FileHandle
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if (FileHandle == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  CONST PEI_VOLUME  *Volume = FindVolume (FvHandle);

  if (Volume == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  CONST UINT8  *Base   = Volume->Base;
  UINTN        Length = Volume->Length;
  UINTN        Offset;

  if (*FileHandle == NULL) {
    Offset = Volume->FirstFile;
  } else {
    CONST UINT8  *Previous = (CONST UINT8 *)*FileHandle;

    if ((Previous < Base + Volume->FirstFile) || (Previous >= Base + Length) ||
        (((UINTN)(Previous - Base) & (FFS_FILE_ALIGNMENT - 1)) != 0)) {
      return EFI_INVALID_PARAMETER;
    }

    Offset = (UINTN)(Previous - Base);
    if (Length - Offset < FFS_HEADER_SIZE) {
      *FileHandle = NULL;
      return EFI_NOT_FOUND;
    }

    UINTN  PreviousSize = FfsFileSize (Previous);

    if ((PreviousSize < FFS_HEADER_SIZE) || (PreviousSize > Length - Offset)) {
      *FileHandle = NULL;
      return EFI_NOT_FOUND;
    }

    Offset += PreviousSize;
    Offset  = ALIGN_VALUE (Offset, FFS_FILE_ALIGNMENT);
  }

  //
  // Each step moves forward by at least one header, so the walk ends within
  // Length / 24 steps.
  //
  for (;;) {
    FFS_STEP  Step = FfsWalkStep (Base, Length, Volume->EraseByte, Offset);

    if ((Step.Kind != FfsStepFile) && (Step.Kind != FfsStepHeaderNotValid)) {
      break;                                  // free space, never written, impossible size, bad header
    }

    if (Step.Complete) {
      EFI_FV_FILETYPE  Type = Base[Offset + FFS_OFFSET_TYPE];

      if ((Type != EFI_FV_FILETYPE_FFS_PAD) && ((SearchType == EFI_FV_FILETYPE_ALL) || (SearchType == Type))) {
        *FileHandle = (EFI_PEI_FILE_HANDLE)(Base + Offset);
        return EFI_SUCCESS;
      }
    }

    Offset = Step.Next;
  }

  *FileHandle = NULL;
  return EFI_NOT_FOUND;
}

/**
  Data of the first section of a type in a file of a known volume.

  @retval EFI_SUCCESS            *SectionData points after the section header.
  @retval EFI_INVALID_PARAMETER  A pointer NULL, or the file is not inside a known volume.
  @retval EFI_NOT_FOUND          No such section, or a malformed section ended the walk.
**/
EFI_STATUS
PEI_FOUNDATION::FfsFindSectionData (
  UINT8                SectionType,
  EFI_PEI_FILE_HANDLE  FileHandle,
  VOID                 **SectionData
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if ((FileHandle == NULL) || (SectionData == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  *SectionData = NULL;

  CONST UINT8       *File   = (CONST UINT8 *)FileHandle;
  CONST PEI_VOLUME  *Volume = NULL;

  for (UINTN Index = 0; Index < mVolumeCount; Index++) {
    CONST PEI_VOLUME  &Candidate = mVolumes[Index];

    if ((File >= Candidate.Base + Candidate.FirstFile) && (File < Candidate.Base + Candidate.Length) &&
        ((UINTN)(Candidate.Base + Candidate.Length - File) >= FFS_HEADER_SIZE)) {
      Volume = &Candidate;
      break;
    }
  }

  if (Volume == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  UINTN  FileSize = FfsFileSize (File);

  if ((FileSize < FFS_HEADER_SIZE) || (FileSize > (UINTN)(Volume->Base + Volume->Length - File))) {
    return EFI_NOT_FOUND;
  }

  UINTN  Offset = FFS_HEADER_SIZE;

  while ((Offset <= FileSize) && (FileSize - Offset >= SECTION_HEADER_SIZE)) {
    CONST UINT8  *Section     = File + Offset;
    UINTN        SectionSize  = (UINTN)Section[0] | ((UINTN)Section[1] << 8) | ((UINTN)Section[2] << 16);

    if ((SectionSize < SECTION_HEADER_SIZE) || (SectionSize > FileSize - Offset)) {
      break;
    }

    if (Section[3] == SectionType) {
      *SectionData = (VOID *)(Section + SECTION_HEADER_SIZE);
      return EFI_SUCCESS;
    }

    Offset += SectionSize;
    Offset  = ALIGN_VALUE (Offset, SECTION_ALIGNMENT);
  }

  return EFI_NOT_FOUND;
}

/**
  Pool memory, 8-byte aligned, never freed.

  @retval EFI_SUCCESS            *Buffer holds Size bytes (Size 0 gives a valid pointer).
  @retval EFI_INVALID_PARAMETER  Buffer NULL.
  @retval EFI_OUT_OF_RESOURCES   The pool budget cannot hold it; *Buffer NULL.
**/
EFI_STATUS
PEI_FOUNDATION::AllocatePool (
  UINTN  Size,
  VOID   **Buffer
  )
{
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *Buffer = NULL;
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  UINTN  Free = mPoolSize - mPoolUsed;

  if ((Size > Free) || (mPool == NULL)) {
    return EFI_OUT_OF_RESOURCES;
  }

  //
  // Free is a multiple of the alignment, so the rounded size still fits.
  //
  UINTN  Rounded = ALIGN_VALUE (Size, POOL_ALIGNMENT);

  *Buffer    = mPool + mPoolUsed;
  mPoolUsed += Rounded;
  return EFI_SUCCESS;
}

/**
  Forward a status code to the receiver.

  @retval EFI_NOT_AVAILABLE_YET  No receiver.
  @return                        What the receiver returned.
**/
EFI_STATUS
PEI_FOUNDATION::ReportStatusCode (
  EFI_STATUS_CODE_TYPE        Type,
  EFI_STATUS_CODE_VALUE       Value,
  UINT32                      Instance,
  CONST EFI_GUID              *CallerId,
  CONST EFI_STATUS_CODE_DATA  *Data
  )
{
  if (!Ready () || (mStatusCodeHandler == NULL)) {
    return EFI_NOT_AVAILABLE_YET;
  }

  return mStatusCodeHandler (mStatusCodeContext, Type, Value, Instance, CallerId, Data);
}

/**
  Move the HOB list to permanent memory and announce it.
**/
EFI_STATUS
PEI_FOUNDATION::InstallPermanentMemory (
  UINT8  *NewHobMemory,
  UINTN  NewHobMemorySize
  )
{
  if (!Ready ()) {
    return EFI_NOT_AVAILABLE_YET;
  }

  if (mPermanentMemory) {
    return EFI_ALREADY_STARTED;
  }

  UINTN  Used    = HobUsed ();
  UINTN  NewSize = NewHobMemorySize & ~(HOB_ALIGNMENT - 1);

  if ((NewHobMemory == NULL) || !IsAligned (NewHobMemory, HOB_ALIGNMENT) || (NewSize < Used)) {
    return EFI_INVALID_PARAMETER;
  }

  //
  // The old area is poisoned after the copy, so the two must be apart.
  //
  if ((NewHobMemory < mHobStart + mHobSize) && (mHobStart < NewHobMemory + NewSize)) {
    return EFI_INVALID_PARAMETER;
  }

  UINT8  *OldStart = mHobStart;
  UINTN  OldSize   = mHobSize;

  MoveBytes (NewHobMemory, OldStart, Used);
  mHobStart = NewHobMemory;
  mHobSize  = NewSize;
  UpdatePhit ();
  FillBytes (OldStart, OldSize, STALE_HOB_FILL);

  mPermanentMemory = TRUE;
  return InstallPpi (&mMemoryDiscoveredPpi);
}

VOID *
PEI_FOUNDATION::HobList ()
{
  return mHobStart;
}

CONST EFI_PEI_PPI_DESCRIPTOR *
PEI_FOUNDATION::InstalledPpi (
  UINTN  Index
  ) const
{
  return Index < mPpiCount ? mPpis[Index] : NULL;
}

CONST EFI_PEI_NOTIFY_DESCRIPTOR *
PEI_FOUNDATION::Notify (
  UINTN  Index
  ) const
{
  return Index < mNotifyCount ? mNotifies[Index] : NULL;
}

UINTN
PEI_FOUNDATION::HobUsed () const
{
  return mHobStart == NULL ? 0 : mHobEnd + END_HOB_SIZE;
}

} // namespace peicore
