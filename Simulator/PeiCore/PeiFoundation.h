/** @file
  PEI Foundation model: the PEI Services table, the PPI and notify database,
  the HOB list, firmware volume and file search, pool allocation and status
  code forwarding that a PEIM sees.

  The model builds for the host and freestanding for i686: all storage is
  fixed-capacity inside the PEI_FOUNDATION object or in caller buffers, there
  is no heap, no exception and no static constructor, and it needs no
  library. The same object can therefore serve the module on the host and on
  an emulated CPU.

  Behaviour worth knowing (the choices the model makes):
  - InstallPpi and NotifyPpi are all-or-nothing: the whole descriptor list is
    checked (flags, GUID, call-back, room in the database) before any entry of
    it is installed, so a refused list leaves the database as it was.
  - After a list is installed, the call-back notifies run for each new PPI in
    list order; for one PPI they run in registration order. A notify that is
    registered while a call-back runs and whose PPI is already installed runs
    at once from NotifyPpi and is not run a second time by the outer dispatch.
  - NotifyPpi runs a CALLBACK notify at once for every installed instance of
    its PPI. DISPATCH notifies are recorded but never run: the model has no
    PEIM dispatcher.
  - CreateHob rounds the length up to 8 and stores the rounded length; the
    new HOB's body is zero-filled. An end-of-list type is refused.
  - FfsFindNextFile walks FFS files after the volume header (and after an
    extended header written straight after it), never outside the volume
    length; a file with a bad header checksum or an impossible size ends the
    walk (EFI_NOT_FOUND). Pad files are never returned. Large files (24-bit
    size field 0) count as impossible sizes. The checks and the walk step
    are in FirmwareVolumeWalk.h, shared with the host's image tools.
  - InstallPeiMemory, AllocatePages and ResetSystem return EFI_UNSUPPORTED;
    the host moves to permanent memory with InstallPermanentMemory.
**/
#ifndef SIMULATOR_PEI_CORE_PEI_FOUNDATION_H_
#define SIMULATOR_PEI_CORE_PEI_FOUNDATION_H_

#include <PiPei.h>

#include <Formats/FirmwareVolume/FirmwareVolumeWalk.h>

namespace peicore {

/** Least HOB memory Initialize takes: the PHIT and the end-of-list HOB. **/
constexpr UINTN PEI_MIN_HOB_MEMORY_SIZE = sizeof (EFI_HOB_HANDOFF_INFO_TABLE) + sizeof (EFI_HOB_GENERIC_HEADER);

/** Receiver of ReportStatusCode. Its return value is what the caller gets. **/
typedef EFI_STATUS (*PEI_STATUS_CODE_HANDLER)(
  VOID                        *Context,
  EFI_STATUS_CODE_TYPE        Type,
  EFI_STATUS_CODE_VALUE       Value,
  UINT32                      Instance,
  CONST EFI_GUID              *CallerId,
  CONST EFI_STATUS_CODE_DATA  *Data
  );

struct PEI_FOUNDATION_CONFIG {
  UINT8                      *HobMemory     = NULL;   // 8-byte aligned; holds the HOB list
  UINTN                      HobMemorySize  = 0;      // the HOB budget
  UINT8                      *PoolMemory    = NULL;   // 8-byte aligned; may be NULL when the size is 0
  UINTN                      PoolMemorySize = 0;      // the AllocatePool budget
  BOOLEAN                    PciCfgPresent  = TRUE;   // FALSE: the services PciCfg pointer is NULL
  PEI_STATUS_CODE_HANDLER    StatusCodeHandler = NULL; // NULL: ReportStatusCode returns EFI_NOT_AVAILABLE_YET
  VOID                       *StatusCodeContext = NULL;
  EFI_BOOT_MODE              BootMode       = BOOT_WITH_FULL_CONFIGURATION;
};

/**
  What the module receives as its services pointer points at this block: the
  first member is the pointer to the table, so *PeiServices is the table.
**/
struct PEI_SERVICES_BLOCK {
  CONST EFI_PEI_SERVICES    *Table;
  EFI_PEI_SERVICES          Services;
};

/** One firmware volume known to the model. **/
struct PEI_VOLUME {
  CONST UINT8    *Base;
  UINTN          Length;         // FvLength, checked against the image size
  UINTN          FirstFile;      // offset of the first FFS file
  UINT8          EraseByte;      // 0xFF with erase polarity 1, else 0x00
};

class PEI_FOUNDATION {
public:
  static constexpr UINTN  MAX_PPIS     = 64;
  static constexpr UINTN  MAX_NOTIFIES = 32;
  static constexpr UINTN  MAX_VOLUMES  = PEI_MAX_FIRMWARE_VOLUMES;
  static constexpr UINT32 SIGNATURE    = SIGNATURE_32 ('P', 'E', 'I', 'F');
  static constexpr UINT8  STALE_HOB_FILL = 0xAF;   // old HOB area after the move

  PEI_FOUNDATION () = default;
  PEI_FOUNDATION (const PEI_FOUNDATION &) = delete;             // the services pointer points inside
  PEI_FOUNDATION &operator= (const PEI_FOUNDATION &) = delete;

  /**
    Reset the model and build the PHIT and end-of-list HOBs in HobMemory.

    @retval EFI_SUCCESS            Ready; Services() may be handed to a PEIM.
    @retval EFI_INVALID_PARAMETER  HOB memory missing, misaligned or too small for
                                   the PHIT and end-of-list HOBs; pool memory
                                   misaligned or NULL with a non-zero size.
  **/
  EFI_STATUS Initialize (const PEI_FOUNDATION_CONFIG &Config);

  /** The services pointer as a PEIM gets it (pointer to the table pointer). **/
  CONST EFI_PEI_SERVICES **Services ();

  /** The model behind a services pointer, or NULL when it is not one of ours. **/
  static PEI_FOUNDATION *FromServices (CONST EFI_PEI_SERVICES **PeiServices);

  /**
    Make a volume visible to FfsFindNextVolume (in the order added).

    @retval EFI_SUCCESS            Added.
    @retval EFI_INVALID_PARAMETER  FvImage NULL or not 8-byte aligned.
    @retval EFI_VOLUME_CORRUPTED   Signature, header length, volume length or
                                   header checksum wrong.
    @retval EFI_VOLUME_FULL        MAX_VOLUMES already added.
  **/
  EFI_STATUS AddFirmwareVolume (CONST VOID *FvImage, UINTN Size);

  /**
    Permanent memory: copy the HOB list to NewHobMemory, update the PHIT, fill
    the old area with STALE_HOB_FILL, then install the memory-discovered PPI,
    which runs the notifies registered for it.

    @retval EFI_SUCCESS            Moved; the PPI is installed.
    @retval EFI_INVALID_PARAMETER  NULL, misaligned, too small for the current
                                   list, or overlapping the current HOB area.
    @retval EFI_ALREADY_STARTED    Permanent memory is already installed.
    @retval EFI_NOT_AVAILABLE_YET  Initialize has not succeeded.
    @return                        Status of installing the PPI (the list has moved).
  **/
  EFI_STATUS InstallPermanentMemory (UINT8 *NewHobMemory, UINTN NewHobMemorySize);

  /** Replace the status code receiver (NULL: none). **/
  VOID SetStatusCodeHandler (PEI_STATUS_CODE_HANDLER Handler, VOID *Context);

  //
  // The services, callable from the host as well. Same semantics as the
  // table entries.
  //
  EFI_STATUS InstallPpi (CONST EFI_PEI_PPI_DESCRIPTOR *PpiList);
  EFI_STATUS ReInstallPpi (CONST EFI_PEI_PPI_DESCRIPTOR *OldPpi, CONST EFI_PEI_PPI_DESCRIPTOR *NewPpi);
  EFI_STATUS LocatePpi (CONST EFI_GUID *Guid, UINTN Instance, EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor, VOID **Ppi);
  EFI_STATUS NotifyPpi (CONST EFI_PEI_NOTIFY_DESCRIPTOR *NotifyList);
  EFI_STATUS GetBootMode (EFI_BOOT_MODE *BootMode);
  EFI_STATUS SetBootMode (EFI_BOOT_MODE BootMode);
  EFI_STATUS GetHobList (VOID **HobList);
  EFI_STATUS CreateHob (UINT16 Type, UINT16 Length, VOID **Hob);
  EFI_STATUS FfsFindNextVolume (UINTN Instance, EFI_PEI_FV_HANDLE *VolumeHandle);
  EFI_STATUS FfsFindNextFile (EFI_FV_FILETYPE SearchType, CONST EFI_PEI_FV_HANDLE FvHandle,
                              EFI_PEI_FILE_HANDLE *FileHandle);
  EFI_STATUS FfsFindSectionData (UINT8 SectionType, EFI_PEI_FILE_HANDLE FileHandle, VOID **SectionData);
  EFI_STATUS AllocatePool (UINTN Size, VOID **Buffer);
  EFI_STATUS ReportStatusCode (EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                               CONST EFI_GUID *CallerId, CONST EFI_STATUS_CODE_DATA *Data);

  //
  // What the boot left behind.
  //
  VOID                          *HobList ();
  UINTN                         InstalledPpiCount () const { return mPpiCount; }
  CONST EFI_PEI_PPI_DESCRIPTOR  *InstalledPpi (UINTN Index) const;     // installation order
  UINTN                         NotifyCount () const { return mNotifyCount; }
  CONST EFI_PEI_NOTIFY_DESCRIPTOR *Notify (UINTN Index) const;         // registration order
  UINTN                         VolumeCount () const { return mVolumeCount; }
  UINTN                         PoolUsed () const { return mPoolUsed; }
  UINTN                         PoolSize () const { return mPoolSize; }
  UINTN                         HobUsed () const;                       // PHIT through end-of-list
  UINTN                         HobSize () const { return mHobSize; }
  BOOLEAN                       PermanentMemoryInstalled () const { return mPermanentMemory; }
  EFI_BOOT_MODE                 BootMode () const { return mBootMode; }

private:
  BOOLEAN    Ready () const { return mSignature == SIGNATURE; }
  VOID       UpdatePhit ();
  VOID       DispatchInstalled (UINTN FirstPpi, UINTN PpiEnd, UINTN NotifyEnd);
  CONST PEI_VOLUME *FindVolume (CONST VOID *FvHandle) const;

  PEI_SERVICES_BLOCK                 mBlock = {};   // first member: FromServices relies on its offset
  UINT32                             mSignature = 0;
  BOOLEAN                            mPermanentMemory = FALSE;
  EFI_BOOT_MODE                      mBootMode = BOOT_WITH_FULL_CONFIGURATION;

  UINT8                              *mHobStart = NULL;
  UINTN                              mHobSize = 0;
  UINTN                              mHobEnd = 0;   // offset of the end-of-list HOB

  UINT8                              *mPool = NULL;
  UINTN                              mPoolSize = 0;
  UINTN                              mPoolUsed = 0;

  PEI_STATUS_CODE_HANDLER            mStatusCodeHandler = NULL;
  VOID                               *mStatusCodeContext = NULL;

  EFI_PEI_PCI_CFG2_PPI               mPciCfg = {};

  CONST EFI_PEI_PPI_DESCRIPTOR       *mPpis[MAX_PPIS] = {};
  UINTN                              mPpiCount = 0;
  CONST EFI_PEI_NOTIFY_DESCRIPTOR    *mNotifies[MAX_NOTIFIES] = {};
  UINTN                              mNotifyCount = 0;
  PEI_VOLUME                         mVolumes[MAX_VOLUMES] = {};
  UINTN                              mVolumeCount = 0;

  EFI_PEI_PPI_DESCRIPTOR             mMemoryDiscoveredPpi = {};
};

} // namespace peicore

#endif // SIMULATOR_PEI_CORE_PEI_FOUNDATION_H_
