/** @file
  Flash image tool: find the firmware volumes in a flash image (or a single
  volume cut from one), list their FFS files the way the PEI Foundation
  model walks them, find the file the module searches for, and build
  volumes.

  ScanFlashImage takes any bytes (a damaged or foreign image included) and
  never reads outside them. A volume starts on an 8-byte boundary with the
  "_FVH" signature at offset 40 of its header; its header checksum must be
  right and its FvLength must stay within the file. Damaged volumes, and
  volumes that overlap an earlier one, are listed with the reason and are not
  handed to the PEI Foundation. The volume checks and the file walk are those
  of the PEI Foundation model (FirmwareVolumeWalk.h beside this file), so a
  listing shows what a boot sees.
**/
#ifndef FORMATS_FIRMWARE_VOLUME_FLASH_IMAGE_H_
#define FORMATS_FIRMWARE_VOLUME_FLASH_IMAGE_H_

#include <Formats/FirmwareVolume/FlashDescriptor.h>
#include <Formats/SetupDefaults/SetupImage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace flash {

using setup::GUID;

/** FFS file types named in listings. **/
constexpr uint8_t  FFS_TYPE_FREEFORM = 0x02;
constexpr uint8_t  FFS_TYPE_PAD      = 0xF0;

/** Erase block of the volumes `setup build --fv` writes: their length is a multiple of it. **/
constexpr size_t   FLASH_BLOCK_SIZE  = 0x1000;

/**
  Listing bounds. An image may hold anything, so the scan stays one pass
  and what it keeps is bounded: the first MAX_LISTED_VOLUMES volume headers
  are kept in full, later ones are only counted; at most MAX_LISTED_FILES
  files are kept over all volumes (the walk still runs to its end and counts
  the rest); a block map keeps its first MAX_LISTED_BLOCK_MAP entries.
**/
constexpr size_t   MAX_LISTED_VOLUMES   = 256;
constexpr size_t   MAX_LISTED_FILES     = 4096;

/** What one scan keeps at most. **/
struct SCAN_LIMITS {
  size_t  MaxVolumes = MAX_LISTED_VOLUMES;
  size_t  MaxFiles   = MAX_LISTED_FILES;
};

/**
  The limits every later scan takes: the tools keep the defaults; a fuzz
  target sets smaller ones (above the PEI Foundation's 32 volumes) to keep
  each run short.
**/
void SetScanLimits (const SCAN_LIMITS &Limits);
SCAN_LIMITS ScanLimits ();
constexpr size_t   MAX_LISTED_BLOCK_MAP = 64;

/** What becomes of a volume header found in the image. **/
enum class VOLUME_STATUS {
  Handed,        // sound FFS volume: handed to the PEI Foundation
  Refused,       // sound FFS volume past the PEI Foundation's PEI_MAX_FIRMWARE_VOLUMES: refused (EFI_VOLUME_FULL)
  NotFfs,        // sound header, but not an FFS (version 2 or 3) file system: no file search serves it
  Damaged,       // the header fails a check: skipped
  Overlapping,   // sound header, but the volume runs past the end of an earlier one: skipped
  Inside,        // lies within an earlier volume (in one of its files): part of that volume, not a volume of its own
};

/** Short key of a status ("handed", ...). **/
const char *VolumeStatusKey (VOLUME_STATUS Status);

/** One FFS file the walk met, in volume order. **/
struct FILE_VIEW {
  size_t    Offset = 0;              // from the volume start
  GUID      Name;
  uint8_t   Type = 0;
  uint8_t   Attributes = 0;
  uint32_t  Size = 0;                // the 24-bit size field
  uint8_t   State = 0;               // as stored
  uint8_t   StateBit = 0;            // the state bit that decides, after the erase polarity
  /** Header under construction or invalid: the walk steps over its header only. **/
  bool      HeaderNotValid = false;
  /** Data valid with a sound header: the file search returns it (pad files excepted). **/
  bool      Complete = false;
  bool      HeaderChecksumOk = false;
  /** The file checksum: the data's 8-bit sum with the checksum attribute, else 0xAA. **/
  bool      FileChecksumOk = false;
};

struct BLOCK_MAP_ENTRY {
  uint32_t  NumBlocks = 0;
  uint32_t  Length    = 0;
};

/** A volume header found in the image, sound or not. **/
struct VOLUME_VIEW {
  size_t                        Offset = 0;         // in the image
  VOLUME_STATUS                 Status = VOLUME_STATUS::Damaged;
  std::string                   Reason;             // why it is skipped or not handed; empty when handed
  /** For Overlapping and Inside: index of the earlier volume. **/
  int                           Container = -1;
  /**
    "#N" of every listing (flash show, boot --flash, setup show, flash add
    --volume): the volumes of the image in image order, then those inside
    files; -1 for a header inside an earlier volume, which is part of it.
  **/
  int                           Number = -1;
  //
  // Header fields as read (those past the image end stay 0).
  //
  GUID                          FileSystem;
  std::string                   FileSystemName;     // "FFSv2", "FFSv3", "FFSv1" or "unknown"
  uint64_t                      Length = 0;         // FvLength
  uint32_t                      Attributes = 0;
  uint16_t                      HeaderLength = 0;
  uint16_t                      Checksum = 0;
  uint16_t                      ExtHeaderOffset = 0;
  uint8_t                       Revision = 0;
  bool                          ErasePolarity = false;
  std::vector<BLOCK_MAP_ENTRY>  BlockMap;           // up to the (0, 0) entry, at most MAX_LISTED_BLOCK_MAP
  size_t                        BlockMapLeftOut = 0; // entries past those
  uint64_t                      BlockMapCovered = 0; // bytes the whole block map covers
  /** Findings that do not stop the volume (block map and FvLength disagree, ...). **/
  std::vector<std::string>      Notes;
  //
  // Files, for handed volumes.
  //
  size_t                        FirstFile = 0;
  std::vector<FILE_VIEW>        Files;              // as far as the image's listing bound allows
  size_t                        FileCount = 0;      // files the walk met, listed or not
  /**
    The first complete setup defaults file (FREEFORM, gSetupDefaultsFileGuid)
    among the files left out of Files, with its place in the walk: the
    module's search still finds it.
  **/
  int                           LateSetupFileIndex = -1;
  FILE_VIEW                     LateSetupFile;
  size_t                        WalkEnd = 0;        // offset where the walk ended
  std::string                   WalkEndText;        // why
};

struct IMAGE_VIEW {
  size_t                    Bytes = 0;
  /**
    A full SPI image's flash descriptor: then only the BIOS region is
    searched for volumes (the region the processor maps below 4 GiB), from
    RegionStart to RegionEnd.
  **/
  FLASH_DESCRIPTOR          Descriptor;
  size_t                    RegionStart = 0;
  size_t                    RegionEnd = 0;
  /** The first MAX_LISTED_VOLUMES volume headers found, in image order. **/
  std::vector<VOLUME_VIEW>  Volumes;
  /** Every volume header found, listed or not. **/
  size_t                    HeadersFound = 0;
  /** Of the headers left out of Volumes: sound top-level volumes (FFS or not), the rest. **/
  size_t                    SoundLeftOut = 0;
  size_t                    OtherLeftOut = 0;
  /** Files the walks met beyond the MAX_LISTED_FILES listed. **/
  size_t                    FilesLeftOut = 0;
};

/** Sound FFS volumes of the listing the PEI Foundation takes (status Handed). **/
size_t HandedVolumes (const IMAGE_VIEW &View);
/** Those it refuses because it holds PEI_MAX_FIRMWARE_VOLUMES already (status Refused). **/
size_t RefusedVolumes (const IMAGE_VIEW &View);

/** Finds and checks every volume in Image. **/
IMAGE_VIEW ScanFlashImage (const std::vector<uint8_t> &Image);

/** Where the module's search finds a file: the first complete file of the type and name in handed volumes. **/
struct FOUND_FILE {
  int     Volume = -1;      // index in IMAGE_VIEW::Volumes, -1 when not found
  int     File   = -1;      // index in its Files
  size_t  Offset = 0;       // of the file in the image
  size_t  Size   = 0;       // bytes (the size field)
};

/**
  The search of the module: volumes handed to the PEI Foundation in image
  order, in each the files of Type from the start of the volume, the first
  whose name is Name.
**/
FOUND_FILE FindFile (const IMAGE_VIEW &View, uint8_t Type, const GUID &Name);

/** Text listing: one line a volume (reason when skipped), its files, where the walk ended. **/
std::string ShowFlashImage (const IMAGE_VIEW &View);

/** One file to place in a volume; Body is what follows the 24-byte header. **/
struct VOLUME_FILE {
  GUID                  Name;
  uint8_t               Type = FFS_TYPE_FREEFORM;
  std::vector<uint8_t>  Body;
};

/**
  A firmware volume holding Files, written by the PEI Foundation model's
  volume builder: FFS2 file system, erase polarity 1, block map, header
  checksum, files 8-byte aligned with header checksum, file checksum 0xAA
  and state 0xF8, free space 0xFF.

  @param[in]  Length  Volume length, a multiple of 8; 0: the files' length
                      rounded up to FLASH_BLOCK_SIZE.

  @return false (with Error) when the files do not fit Length, a file is
          larger than 24 bits can hold, or Length is not a multiple of 8.
**/
bool BuildVolume (const std::vector<VOLUME_FILE> &Files, size_t Length, std::vector<uint8_t> *Volume,
                  std::string *Error);

/**
  A volume around one complete FFS file (header included), placed byte for
  byte: the file's own header, damaged or not, is kept.
**/
bool BuildVolumeAroundFile (const std::vector<uint8_t> &FfsFile, size_t Length, std::vector<uint8_t> *Volume,
                            std::string *Error);

/**
  `setup show` on any file: a flash image or volume (when a volume header
  is found in it) is listed, and the setup defaults file the module finds
  in it is walked as a bare file is; any other file is walked as a bare
  setup defaults file.
**/
std::string ShowSetupDefaults (const std::vector<uint8_t> &Bytes);
std::string ShowSetupDefaultsJson (const std::vector<uint8_t> &Bytes);

} // namespace flash

#endif // FORMATS_FIRMWARE_VOLUME_FLASH_IMAGE_H_
