/** @file
  The checks and the file walk that decide what the PEI Foundation model
  takes from a firmware volume: whether a volume header is sound, where the
  first FFS file starts, and one step of the walk over the files. The model
  and the host's flash image scanner share them, so a tool that lists an
  image sees the volumes and files exactly as a boot does.

  Freestanding: no library dependency. Nothing is read outside the bytes
  given.
**/
#ifndef FORMATS_FIRMWARE_VOLUME_FIRMWARE_VOLUME_WALK_H_
#define FORMATS_FIRMWARE_VOLUME_FIRMWARE_VOLUME_WALK_H_

#include <PiPei.h>

namespace peicore {

/**
  Firmware volumes the PEI Foundation holds at once: a volume handed to it
  after that many is refused with EFI_VOLUME_FULL, and no file search sees
  it.
**/
constexpr UINTN PEI_MAX_FIRMWARE_VOLUMES = 32;

/** Result of checking a volume header, in the order the checks run. **/
enum FV_HEADER_CHECK : UINT8 {
  FvHeaderOk = 0,
  FvHeaderTruncated,       // fewer bytes than a volume header with one block map entry
  FvHeaderNoSignature,     // no "_FVH" at offset 40
  FvHeaderBadLength,       // HeaderLength below 64 or odd
  FvHeaderPastImage,       // FvLength reaches past the bytes available
  FvHeaderLengthTooSmall,  // FvLength smaller than HeaderLength
  FvHeaderBadChecksum,     // the header's 16-bit words do not sum to 0
};

/**
  Check a volume header: signature, header length, FvLength against the
  bytes available and against the header, and the header checksum.

  @param[in] Image  Start of the volume.
  @param[in] Size   Bytes available from Image.

  @return FvHeaderOk, or the first check that fails.
**/
FV_HEADER_CHECK CheckFirmwareVolumeHeader (CONST UINT8 *Image, UINTN Size);

/**
  Offset of the first FFS file in a volume whose header passed
  CheckFirmwareVolumeHeader: the header length rounded up to 8, or, when an
  extended header sits directly after the header (not inside a file), the
  end of the extended header rounded up to 8.

  @param[in] Volume  The volume.
  @param[in] Length  Its FvLength.

  @return The offset; at most Length rounded up to 8.
**/
UINTN FirmwareVolumeFirstFile (CONST UINT8 *Volume, UINTN Length);

/** What one step of the file walk met. **/
enum FFS_STEP_KIND : UINT8 {
  FfsStepFile = 0,         // a file whose size is taken: the walk goes on after it
  FfsStepHeaderNotValid,   // header under construction or invalid: the walk goes on 24 bytes later
  FfsStepEndVolume,        // no room for another file header before the volume end
  FfsStepEndFreeSpace,     // an erased header: free space, no file follows
  FfsStepEndNotWritten,    // no state bit set: never written
  FfsStepEndBadSize,       // size below a header or past the volume end (large files included)
  FfsStepEndBadChecksum,   // a file whose data is valid has a bad header checksum
};

struct FFS_STEP {
  FFS_STEP_KIND    Kind;
  UINT8            State;      // the state bit that decides (after the erase polarity)
  UINTN            Size;       // the 24-bit size field, for FfsStepFile
  UINTN            Next;       // offset of the next step, for FfsStepFile and FfsStepHeaderNotValid
  BOOLEAN          Complete;   // FfsStepFile with data valid (or marked for update): the search returns it
};

/**
  The highest state bit of an FFS file after undoing the erase polarity; it
  alone decides the state of the file.

  @param[in] StoredState  The state byte as stored.
  @param[in] EraseByte    0xFF for erase polarity 1.

  @return One state bit, or 0 when no bit is set.
**/
UINT8 FfsFileState (UINT8 StoredState, UINT8 EraseByte);

/**
  One step of the walk over the files of a volume.

  @param[in] Volume     The volume.
  @param[in] Length     Its FvLength.
  @param[in] EraseByte  0xFF with erase polarity 1, else 0x00.
  @param[in] Offset     Where the step looks (a multiple of 8).

  @return What is there; an End kind ends the walk.
**/
FFS_STEP FfsWalkStep (CONST UINT8 *Volume, UINTN Length, UINT8 EraseByte, UINTN Offset);

} // namespace peicore

#endif // FORMATS_FIRMWARE_VOLUME_FIRMWARE_VOLUME_WALK_H_
