/** @file
  Thin wrappers over the PEI Services table found below the IDT base, and
  the pool allocation of the memory allocation library.

  A missing table or service is answered with an error instead of a call
  through NULL; GetPeiServicesTablePointer has already asserted it.
**/
#include <Library/PeiServicesLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PeiServicesTablePointerLib.h>

namespace {

/** The services table, or NULL when there is none. **/
CONST EFI_PEI_SERVICES *
Services (
  OUT CONST EFI_PEI_SERVICES  ***PeiServices
  )
{
  *PeiServices = GetPeiServicesTablePointer ();
  if ((*PeiServices == NULL) || (**PeiServices == NULL)) {
    return NULL;
  }

  return **PeiServices;
}

} // namespace

/**
  Install the PPIs of PpiList.

  @return The status of the InstallPpi service; EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesInstallPpi (
  IN CONST EFI_PEI_PPI_DESCRIPTOR  *PpiList
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->InstallPpi == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->InstallPpi (PeiServices, PpiList);
}

/**
  Find instance Instance of the PPI named Guid.

  @return The status of the LocatePpi service; EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesLocatePpi (
  IN     CONST EFI_GUID          *Guid,
  IN     UINTN                   Instance,
  IN OUT EFI_PEI_PPI_DESCRIPTOR  **PpiDescriptor OPTIONAL,
  IN OUT VOID                    **Ppi
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->LocatePpi == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->LocatePpi (PeiServices, Guid, Instance, PpiDescriptor, Ppi);
}

/**
  Register the notification call-backs of NotifyList.

  @return The status of the NotifyPpi service; EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesNotifyPpi (
  IN CONST EFI_PEI_NOTIFY_DESCRIPTOR  *NotifyList
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->NotifyPpi == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->NotifyPpi (PeiServices, NotifyList);
}

/**
  Start of the HOB list.

  @return The status of the GetHobList service; EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesGetHobList (
  OUT VOID  **HobList
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->GetHobList == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->GetHobList (PeiServices, HobList);
}

/**
  Add a HOB of Type and Length bytes (header included) to the HOB list.

  @return The status of the CreateHob service; EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesCreateHob (
  IN  UINT16  Type,
  IN  UINT16  Length,
  OUT VOID    **Hob
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->CreateHob == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->CreateHob (PeiServices, Type, Length, Hob);
}

/**
  Firmware volume number Instance.

  @return The status of the FfsFindNextVolume service; EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesFfsFindNextVolume (
  IN     UINTN              Instance,
  IN OUT EFI_PEI_FV_HANDLE  *VolumeHandle
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->FfsFindNextVolume == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->FfsFindNextVolume (PeiServices, Instance, VolumeHandle);
}

/**
  Next file of SearchType in VolumeHandle after *FileHandle (NULL: the first).

  @return The status of the FfsFindNextFile service; EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesFfsFindNextFile (
  IN     EFI_FV_FILETYPE      SearchType,
  IN     EFI_PEI_FV_HANDLE    VolumeHandle,
  IN OUT EFI_PEI_FILE_HANDLE  *FileHandle
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->FfsFindNextFile == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->FfsFindNextFile (PeiServices, SearchType, VolumeHandle, FileHandle);
}

/**
  Size bytes of PEI pool, kept until the end of PEI.

  @return The status of the AllocatePool service; EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesAllocatePool (
  IN  UINTN  Size,
  OUT VOID   **Buffer
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->AllocatePool == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->AllocatePool (PeiServices, Size, Buffer);
}

/**
  Report a status code through the PEI Foundation.

  @return The status of the ReportStatusCode service (EFI_NOT_AVAILABLE_YET
          while no handler is installed); EFI_NOT_READY without a table.
**/
EFI_STATUS
EFIAPI
PeiServicesReportStatusCode (
  IN EFI_STATUS_CODE_TYPE        Type,
  IN EFI_STATUS_CODE_VALUE       Value,
  IN UINT32                      Instance,
  IN CONST EFI_GUID              *CallerId OPTIONAL,
  IN CONST EFI_STATUS_CODE_DATA  *Data OPTIONAL
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;
  CONST EFI_PEI_SERVICES  *Table = Services (&PeiServices);

  if ((Table == NULL) || (Table->ReportStatusCode == NULL)) {
    return EFI_NOT_READY;
  }

  return Table->ReportStatusCode (PeiServices, Type, Value, Instance, CallerId, Data);
}

/**
  Pool buffer of AllocationSize bytes.

  @return The buffer, or NULL when the pool cannot give it.
**/
VOID *
EFIAPI
AllocatePool (
  IN UINTN  AllocationSize
  )
{
  VOID  *Buffer = NULL;

  if (EFI_ERROR (PeiServicesAllocatePool (AllocationSize, &Buffer))) {
    return NULL;
  }

  return Buffer;
}

/**
  Zero-filled pool buffer of AllocationSize bytes.

  @return The buffer, or NULL when the pool cannot give it.
**/
VOID *
EFIAPI
AllocateZeroPool (
  IN UINTN  AllocationSize
  )
{
  VOID  *Buffer = AllocatePool (AllocationSize);

  if (Buffer != NULL) {
    ZeroMem (Buffer, AllocationSize);
  }

  return Buffer;
}
