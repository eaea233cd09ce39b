/** @file
  Builds a firmware volume image with FFS files into a caller buffer, in the
  layout the PEI Foundation model walks: a "_FVH" header with one block map
  entry and its terminator (72 bytes), erase polarity 1, files 8-byte aligned
  with the 24-byte header, header checksum, fixed file checksum 0xAA and the
  stored state 0xF8 (header constructed, header valid, data valid, bits
  inverted). Gaps and free space are 0xFF.

  Freestanding: no library dependency, no heap.
**/
#ifndef FORMATS_FIRMWARE_VOLUME_FV_BUILDER_H_
#define FORMATS_FIRMWARE_VOLUME_FV_BUILDER_H_

#include <PiPei.h>

namespace peicore {

/** One file to place; Body is what follows the 24-byte FFS header. **/
struct FV_FILE_ENTRY {
  EFI_GUID           Name;
  EFI_FV_FILETYPE    Type;
  const UINT8        *Body;       // may be NULL when BodySize is 0
  UINTN              BodySize;
};

/**
  Build a volume that is just long enough for the files.

  @param[out] Out        Target buffer.
  @param[in]  OutSize    Its size.
  @param[in]  Files      Files in volume order.
  @param[in]  FileCount  Number of files.

  @return Bytes used (the volume length), or 0 when it does not fit or a
          file is larger than the 24-bit size field can express.
**/
UINTN BuildFirmwareVolume (UINT8 *Out, UINTN OutSize, const FV_FILE_ENTRY *Files, UINTN FileCount);

/**
  Build a volume of a given length; the bytes after the last file are free
  space (0xFF).

  @param[in] VolumeLength  Volume length, a multiple of 8; 0 for just long
                           enough.

  @return Bytes used (the volume length), or 0 when the files do not fit in
          VolumeLength or OutSize, or VolumeLength is not a multiple of 8.
**/
UINTN BuildFirmwareVolumeSized (UINT8 *Out, UINTN OutSize, const FV_FILE_ENTRY *Files, UINTN FileCount,
                                UINTN VolumeLength);

/**
  Build a volume around one raw FFS file as it is stored in a flash image
  (its 24-byte header followed by its body): the file's name and type are
  kept, the body is the rest of the file up to the size its header gives
  (the whole buffer when that size is impossible).

  @return Bytes used (the volume length), or 0 when the file is shorter
          than an FFS header or the volume does not fit OutSize.
**/
UINTN BuildFirmwareVolumeForFile (UINT8 *Out, UINTN OutSize, const UINT8 *File, UINTN FileSize);

} // namespace peicore

#endif // FORMATS_FIRMWARE_VOLUME_FV_BUILDER_H_
