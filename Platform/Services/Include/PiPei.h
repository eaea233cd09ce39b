/** @file
  PEI phase definitions: HOBs, PPI and notify descriptors, firmware volume
  and FFS file layouts, status code types and the PEI Services table.

  Written from the public UEFI Platform Initialization specification,
  volumes 1 (PEI) and 3 (firmware storage). Binary layouts are the
  specification's; sizes are checked where later code depends on them.
**/
#ifndef PLATFORM_SERVICES_PI_PEI_H_
#define PLATFORM_SERVICES_PI_PEI_H_

#include <Base.h>

//
// Table header of every service table.
//
typedef struct {
  // The header takes 24 bytes (8 + 4 * 4), the offset at which the first service pointer follows
  // in EFI_PEI_SERVICES.
  UINT64    Signature;
  UINT32    Revision;
  UINT32    HeaderSize;
  UINT32    CRC32;
  UINT32    Reserved;
} EFI_TABLE_HEADER;

// The text reads backwards in the constant because the low byte is stored first on a little-endian
// processor: 0x50 'P', 0x45 'E', 0x49 'I', and so on.
#define PEI_SERVICES_SIGNATURE  0x5652455320494550ULL   // "PEI SERV"
// Major revision in the upper 16 bits, minor in the lower: 1 and 70 give 0x00010046.
#define PEI_SERVICES_REVISION   ((1u << 16) | 70u)

//
// HOBs.
//
#define EFI_HOB_TYPE_HANDOFF              0x0001
#define EFI_HOB_TYPE_MEMORY_ALLOCATION    0x0002
#define EFI_HOB_TYPE_RESOURCE_DESCRIPTOR  0x0003
#define EFI_HOB_TYPE_GUID_EXTENSION       0x0004
#define EFI_HOB_TYPE_FV                   0x0005
#define EFI_HOB_TYPE_CPU                  0x0006
#define EFI_HOB_TYPE_MEMORY_POOL          0x0007
// A discarded HOB is retyped to this value and keeps its length, so a walk can still step over it.
#define EFI_HOB_TYPE_UNUSED               0xFFFE
#define EFI_HOB_TYPE_END_OF_HOB_LIST      0xFFFF

// HobLength counts this header as well as the body, which makes it the distance to the next HOB.
typedef struct {
  UINT16    HobType;
  UINT16    HobLength;
  UINT32    Reserved;
} EFI_HOB_GENERIC_HEADER;

typedef UINT32 EFI_BOOT_MODE;
#define BOOT_WITH_FULL_CONFIGURATION  0x00

// First HOB of the list. The free memory fields bound the space that remains: HOBs grow up from
// EfiFreeMemoryBottom while page allocations come down from EfiFreeMemoryTop.
typedef struct {
  EFI_HOB_GENERIC_HEADER    Header;
  UINT32                    Version;
  EFI_BOOT_MODE             BootMode;
  EFI_PHYSICAL_ADDRESS      EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS      EfiMemoryBottom;
  EFI_PHYSICAL_ADDRESS      EfiFreeMemoryTop;
  EFI_PHYSICAL_ADDRESS      EfiFreeMemoryBottom;
  EFI_PHYSICAL_ADDRESS      EfiEndOfHobList;
} EFI_HOB_HANDOFF_INFO_TABLE;

#define EFI_HOB_HANDOFF_TABLE_VERSION  0x0009

typedef struct {
  EFI_HOB_GENERIC_HEADER    Header;
  EFI_GUID                  Name;
  // Data follows.
} EFI_HOB_GUID_TYPE;

// These sizes are offsets that walkers rely on, since HOBs pass between separately built modules.
// The last is 8 + 4 + 4 + 5 * 8 = 56.
static_assert (sizeof (EFI_HOB_GENERIC_HEADER) == 8, "HOB header is 8 bytes");
static_assert (sizeof (EFI_HOB_GUID_TYPE) == 24, "GUID HOB header is 24 bytes");
static_assert (sizeof (EFI_HOB_HANDOFF_INFO_TABLE) == 56, "PHIT is 56 bytes");

// Views of one address. Read Header first to learn the type, then use the member that matches it;
// Raw serves for byte arithmetic.
typedef union {
  EFI_HOB_GENERIC_HEADER        *Header;
  EFI_HOB_HANDOFF_INFO_TABLE    *HandoffInformationTable;
  EFI_HOB_GUID_TYPE             *Guid;
  UINT8                         *Raw;
} EFI_PEI_HOB_POINTERS;

#define GET_HOB_TYPE(Hob)    ((Hob).Header->HobType)
#define GET_HOB_LENGTH(Hob)  ((Hob).Header->HobLength)
// Advances by HobLength bytes, so test END_OF_HOB_LIST before stepping: nothing valid follows the
// end marker. A 24-byte HOB at 0x1000 leads to 0x1018.
#define GET_NEXT_HOB(Hob)    ((VOID *)((Hob).Raw + GET_HOB_LENGTH (Hob)))
#define END_OF_HOB_LIST(Hob) (GET_HOB_TYPE (Hob) == EFI_HOB_TYPE_END_OF_HOB_LIST)
#define GET_GUID_HOB_DATA(HobStart)  ((VOID *)(((UINT8 *)(HobStart)) + sizeof (EFI_HOB_GUID_TYPE)))
// Includes any padding added to round the HOB up to 8 bytes. A HobLength of 40 gives 16, and
// HobLength must be at least 24 for the result to mean anything.
#define GET_GUID_HOB_DATA_SIZE(HobStart) \
  (UINT16)(((EFI_HOB_GENERIC_HEADER *)(HobStart))->HobLength - sizeof (EFI_HOB_GUID_TYPE))

//
// PPI and notify descriptors.
//
#define EFI_PEI_PPI_DESCRIPTOR_PIC              0x00000001
#define EFI_PEI_PPI_DESCRIPTOR_PPI              0x00000010
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK  0x00000020
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH  0x00000040
// Mask of both notify kinds (0x20 | 0x40), for testing whether a descriptor is a notification of
// either sort.
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES     0x00000060
// Set on the last real entry, not on an extra empty one. Without it, a reader of the list runs on
// past the array.
#define EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST   0x80000000

typedef struct {
  UINTN             Flags;
  CONST EFI_GUID    *Guid;
  VOID              *Ppi;
} EFI_PEI_PPI_DESCRIPTOR;

// Declared ahead because the notify function type below takes pointers to both structures, while
// their definitions in turn use function types.
struct EFI_PEI_SERVICES;
struct EFI_PEI_NOTIFY_DESCRIPTOR;

// PeiServices is a pointer to the table pointer, as in the services below. Ppi is the interface
// whose installation triggered the notification.
typedef EFI_STATUS (EFIAPI *EFI_PEIM_NOTIFY_ENTRY_POINT)(
  IN CONST EFI_PEI_SERVICES           **PeiServices,
  IN struct EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
  IN VOID                             *Ppi
  );

typedef struct EFI_PEI_NOTIFY_DESCRIPTOR {
  UINTN                          Flags;
  CONST EFI_GUID                 *Guid;
  EFI_PEIM_NOTIFY_ENTRY_POINT    Notify;
} EFI_PEI_NOTIFY_DESCRIPTOR;

//
// Firmware volumes and FFS files.
//
typedef UINT8 EFI_FV_FILETYPE;
// Used as a search filter that matches files of different types, rather than as the type of a
// stored file.
#define EFI_FV_FILETYPE_ALL       0x00
#define EFI_FV_FILETYPE_RAW       0x01
#define EFI_FV_FILETYPE_FREEFORM  0x02
#define EFI_FV_FILETYPE_PEIM      0x06
#define EFI_FV_FILETYPE_FFS_PAD   0xF0

// Describes a run of NumBlocks equal blocks of Length bytes each. An entry with both fields zero
// ends the map.
typedef struct {
  UINT32    NumBlocks;
  UINT32    Length;
} EFI_FV_BLOCK_MAP_ENTRY;

// BlockMap is declared with one entry but varies in length, so find the end of the header through
// HeaderLength, not sizeof. One run plus the zero terminator makes 56 + 2 * 8 = 72 bytes.
typedef struct {
  UINT8                     ZeroVector[16];
  EFI_GUID                  FileSystemGuid;
  UINT64                    FvLength;
  UINT32                    Signature;
  UINT32                    Attributes;
  UINT16                    HeaderLength;
  // Chosen so that the 16-bit words of the whole header, HeaderLength bytes, add up to zero.
  // Changing any header field means recomputing it.
  UINT16                    Checksum;
  // Offset from the start of the volume to the extended header; 0 when there is none.
  UINT16                    ExtHeaderOffset;
  UINT8                     Reserved[1];
  UINT8                     Revision;
  EFI_FV_BLOCK_MAP_ENTRY    BlockMap[1];
} EFI_FIRMWARE_VOLUME_HEADER;

#define EFI_FVH_SIGNATURE  SIGNATURE_32 ('_', 'F', 'V', 'H')
#define EFI_FVH_REVISION   0x02

static_assert (sizeof (EFI_FIRMWARE_VOLUME_HEADER) == 64, "FV header with one block map entry");

typedef struct {
  EFI_GUID           Name;
  UINT16             IntegrityCheck;
  EFI_FV_FILETYPE    Type;
  UINT8              Attributes;
  // A 24-bit little-endian byte count that includes this header. Bytes 0x34, 0x12, 0x00 mean
  // 0x1234, or 4660 bytes, of which 4636 follow the 24-byte header.
  UINT8              Size[3];
  UINT8              State;
} EFI_FFS_FILE_HEADER;

static_assert (sizeof (EFI_FFS_FILE_HEADER) == 24, "FFS file header is 24 bytes");

// State bits are set in rising order as a file is written, so an interrupted write can be
// recognized. They are read relative to the volume's erase polarity: where erased flash reads as
// ones, a finished file with all three bits set shows 0xF8 instead of 0x07.
#define EFI_FILE_HEADER_CONSTRUCTION  0x01
#define EFI_FILE_HEADER_VALID         0x02
#define EFI_FILE_DATA_VALID           0x04

//
// Status codes.
//
typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;
#define EFI_PROGRESS_CODE  0x00000001
#define EFI_ERROR_CODE     0x00000002
#define EFI_DEBUG_CODE     0x00000003

// HeaderSize covers this structure (2 + 2 + 16 = 20 bytes), and Size counts only the data after
// it.
typedef struct {
  UINT16      HeaderSize;
  UINT16      Size;
  EFI_GUID    Type;
} EFI_STATUS_CODE_DATA;

//
// PCI configuration PPI (only its pointer is used by the module).
//
typedef struct {
  VOID    *Read;
  VOID    *Write;
  VOID    *Modify;
  UINT8   Segment;
} EFI_PEI_PCI_CFG2_PPI;

//
// PEI Services table, in the order of the PI specification.
//
typedef EFI_STATUS (EFIAPI *EFI_PEI_INSTALL_PPI)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN CONST EFI_PEI_PPI_DESCRIPTOR *PpiList);
typedef EFI_STATUS (EFIAPI *EFI_PEI_REINSTALL_PPI)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN CONST EFI_PEI_PPI_DESCRIPTOR *OldPpi,
  IN CONST EFI_PEI_PPI_DESCRIPTOR *NewPpi);
// Instance counts from 0 among the PPIs installed under the same GUID, so 0 finds the first.
typedef EFI_STATUS (EFIAPI *EFI_PEI_LOCATE_PPI)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN CONST EFI_GUID *Guid, IN UINTN Instance,
  IN OUT EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor OPTIONAL, IN OUT VOID **Ppi);
typedef EFI_STATUS (EFIAPI *EFI_PEI_NOTIFY_PPI)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN CONST EFI_PEI_NOTIFY_DESCRIPTOR *NotifyList);
typedef EFI_STATUS (EFIAPI *EFI_PEI_GET_BOOT_MODE)(
  IN CONST EFI_PEI_SERVICES **PeiServices, OUT EFI_BOOT_MODE *BootMode);
typedef EFI_STATUS (EFIAPI *EFI_PEI_SET_BOOT_MODE)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_BOOT_MODE BootMode);
typedef EFI_STATUS (EFIAPI *EFI_PEI_GET_HOB_LIST)(
  IN CONST EFI_PEI_SERVICES **PeiServices, OUT VOID **HobList);
typedef EFI_STATUS (EFIAPI *EFI_PEI_CREATE_HOB)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN UINT16 Type, IN UINT16 Length, IN OUT VOID **Hob);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_FIND_NEXT_VOLUME2)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN UINTN Instance, OUT EFI_PEI_FV_HANDLE *VolumeHandle);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_FIND_NEXT_FILE2)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_FV_FILETYPE SearchType,
  IN CONST EFI_PEI_FV_HANDLE FvHandle, IN OUT EFI_PEI_FILE_HANDLE *FileHandle);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_FIND_SECTION_DATA2)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN UINT8 SectionType,
  IN EFI_PEI_FILE_HANDLE FileHandle, OUT VOID **SectionData);
typedef EFI_STATUS (EFIAPI *EFI_PEI_INSTALL_PEI_MEMORY)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_PHYSICAL_ADDRESS MemoryBegin, IN UINT64 MemoryLength);
typedef EFI_STATUS (EFIAPI *EFI_PEI_ALLOCATE_PAGES)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN UINT32 MemoryType, IN UINTN Pages,
  OUT EFI_PHYSICAL_ADDRESS *Memory);
typedef EFI_STATUS (EFIAPI *EFI_PEI_ALLOCATE_POOL)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN UINTN Size, OUT VOID **Buffer);
// This service and EFI_PEI_SET_MEM take no PeiServices argument and return no status, unlike the
// other service types here.
typedef VOID (EFIAPI *EFI_PEI_COPY_MEM)(
  IN VOID *Destination, IN VOID *Source, IN UINTN Length);
typedef VOID (EFIAPI *EFI_PEI_SET_MEM)(
  IN VOID *Buffer, IN UINTN Size, IN UINT8 Value);
typedef EFI_STATUS (EFIAPI *EFI_PEI_REPORT_STATUS_CODE)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_STATUS_CODE_TYPE Type,
  IN EFI_STATUS_CODE_VALUE Value, IN UINT32 Instance, IN CONST EFI_GUID *CallerId OPTIONAL,
  IN CONST EFI_STATUS_CODE_DATA *Data OPTIONAL);
typedef EFI_STATUS (EFIAPI *EFI_PEI_RESET_SYSTEM)(
  IN CONST EFI_PEI_SERVICES **PeiServices);

// Callers reach each service by its offset, so the order and size of the members are a binary
// interface with the PEI core. Never reorder or remove one.
struct EFI_PEI_SERVICES {
  EFI_TABLE_HEADER                  Hdr;
  EFI_PEI_INSTALL_PPI               InstallPpi;
  EFI_PEI_REINSTALL_PPI             ReInstallPpi;
  EFI_PEI_LOCATE_PPI                LocatePpi;
  EFI_PEI_NOTIFY_PPI                NotifyPpi;
  EFI_PEI_GET_BOOT_MODE             GetBootMode;
  EFI_PEI_SET_BOOT_MODE             SetBootMode;
  EFI_PEI_GET_HOB_LIST              GetHobList;
  EFI_PEI_CREATE_HOB                CreateHob;
  EFI_PEI_FFS_FIND_NEXT_VOLUME2     FfsFindNextVolume;
  EFI_PEI_FFS_FIND_NEXT_FILE2       FfsFindNextFile;
  EFI_PEI_FFS_FIND_SECTION_DATA2    FfsFindSectionData;
  EFI_PEI_INSTALL_PEI_MEMORY        InstallPeiMemory;
  EFI_PEI_ALLOCATE_PAGES            AllocatePages;
  EFI_PEI_ALLOCATE_POOL             AllocatePool;
  EFI_PEI_COPY_MEM                  CopyMem;
  EFI_PEI_SET_MEM                   SetMem;
  EFI_PEI_REPORT_STATUS_CODE        ReportStatusCode;
  EFI_PEI_RESET_SYSTEM              ResetSystem;
  // Members typed VOID * still hold their slots so that later ones keep their offsets. With 8-byte
  // pointers, 18 services precede this one, which puts it at 24 + 18 * 8 = 168.
  VOID                              *CpuIo;
  EFI_PEI_PCI_CFG2_PPI              *PciCfg;
  VOID                              *FfsFindFileByName;
  VOID                              *FfsGetFileInfo;
  VOID                              *FfsGetVolumeInfo;
  VOID                              *RegisterForShadow;
  VOID                              *FindSectionData3;
  VOID                              *FfsGetFileInfo2;
  VOID                              *ResetSystem2;
  VOID                              *FreePages;
};

typedef struct EFI_PEI_SERVICES EFI_PEI_SERVICES;

// Catches a lost or added member, for example 24 + 28 * 8 = 248 bytes with 8-byte pointers. Two
// swapped members would still pass, so check the order by hand.
static_assert (sizeof (EFI_PEI_SERVICES) == sizeof (EFI_TABLE_HEADER) + 28 * sizeof (VOID *),
               "PEI Services table holds 28 pointer-size members after its header");

#endif // PLATFORM_SERVICES_PI_PEI_H_
