/** @file
  Thin wrappers over the PEI Services table found through the IDT.
**/
#ifndef PLATFORM_SERVICES_PEI_SERVICES_LIB_H_
#define PLATFORM_SERVICES_PEI_SERVICES_LIB_H_

#include <PiPei.h>

// PpiList is an array that ends at the entry flagged EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST. The
// PEI core keeps pointers to the descriptors, so they must outlive the call.
EFI_STATUS EFIAPI PeiServicesInstallPpi (IN CONST EFI_PEI_PPI_DESCRIPTOR *PpiList);
EFI_STATUS EFIAPI PeiServicesLocatePpi (IN CONST EFI_GUID *Guid, IN UINTN Instance,
                                        IN OUT EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor OPTIONAL,
                                        IN OUT VOID **Ppi);
EFI_STATUS EFIAPI PeiServicesNotifyPpi (IN CONST EFI_PEI_NOTIFY_DESCRIPTOR *NotifyList);
EFI_STATUS EFIAPI PeiServicesGetHobList (OUT VOID **HobList);
// Length is 16 bits wide and counts the HOB header. HOBs are sized in multiples of 8, so the
// largest is 0xFFF8 bytes: 0xFFE0 bytes of GUID HOB data plus the 24-byte header.
EFI_STATUS EFIAPI PeiServicesCreateHob (IN UINT16 Type, IN UINT16 Length, OUT VOID **Hob);
EFI_STATUS EFIAPI PeiServicesFfsFindNextVolume (IN UINTN Instance, IN OUT EFI_PEI_FV_HANDLE *VolumeHandle);
// A NULL *FileHandle starts the search at the first file. Passing the returned handle back in
// continues after it.
EFI_STATUS EFIAPI PeiServicesFfsFindNextFile (IN EFI_FV_FILETYPE SearchType, IN EFI_PEI_FV_HANDLE VolumeHandle,
                                              IN OUT EFI_PEI_FILE_HANDLE *FileHandle);
EFI_STATUS EFIAPI PeiServicesAllocatePool (IN UINTN Size, OUT VOID **Buffer);
EFI_STATUS EFIAPI PeiServicesReportStatusCode (IN EFI_STATUS_CODE_TYPE Type, IN EFI_STATUS_CODE_VALUE Value,
                                               IN UINT32 Instance, IN CONST EFI_GUID *CallerId OPTIONAL,
                                               IN CONST EFI_STATUS_CODE_DATA *Data OPTIONAL);

/** Zero-filled pool buffer, or NULL (MemoryAllocationLib). **/
VOID *EFIAPI AllocateZeroPool (IN UINTN AllocationSize);
// Unlike AllocateZeroPool, this promises no contents, so fill the buffer before reading it.
VOID *EFIAPI AllocatePool (IN UINTN AllocationSize);

#endif // PLATFORM_SERVICES_PEI_SERVICES_LIB_H_
