/** @file
  Firmware volume image builder (layout in FvBuilder.h).
**/
#include "FvBuilder.h"
#include "FirmwareVolumeFormat.h"

namespace peicore {

namespace {

constexpr UINT8  ERASED_BYTE   = 0xFF;   // erase polarity 1
// The erase polarity bit tells readers that erased bits are 1, so it has to agree with ERASED_BYTE
// and with the inverted file state stored below; change them together.
constexpr UINT32 FV_ATTRIBUTES = EFI_FVB2_ERASE_POLARITY | EFI_FVB2_READ_STATUS | EFI_FVB2_MEMORY_MAPPED;

// Stores the low Bytes bytes of Value, lowest first, whatever the host order and with no alignment
// needed for To. Higher bytes are dropped: 0x012345 with Bytes 3 gives 45 23 01. Bytes must not
// exceed 8, since a wider shift of a UINT64 is undefined.
VOID
PutLe (
  OUT UINT8  *To,
  IN  UINT64 Value,
  IN  UINTN  Bytes
  )
{
  for (UINTN Index = 0; Index < Bytes; Index++) {
    To[Index] = (UINT8)(Value >> (8 * Index));
  }
}

VOID
PutGuid (
  OUT UINT8           *To,
  IN  CONST EFI_GUID  &Guid
  )
{
  PutLe (To, Guid.Data1, 4);
  PutLe (To + 4, Guid.Data2, 2);
  PutLe (To + 6, Guid.Data3, 2);
  for (UINTN Index = 0; Index < sizeof (Guid.Data4); Index++) {
    To[8 + Index] = Guid.Data4[Index];
  }
}

/**
  End of the last file (rounded up to 8) with each file starting 8-byte
  aligned after the volume header.

  @retval FALSE  A file is too large for the 24-bit size field, has a NULL
                 body with a non-zero size, or the sum overflows.
**/
BOOLEAN
FilesLength (
  IN  CONST FV_FILE_ENTRY  *Files,
  IN  UINTN               FileCount,
  OUT UINTN               *End
  )
{
  UINTN  Offset = FV_HEADER_LENGTH;

  for (UINTN Index = 0; Index < FileCount; Index++) {
    // The header size is taken off the limit rather than added to BodySize, so a huge BodySize
    // cannot wrap past the check.
    if ((Files[Index].BodySize > FFS_MAX_FILE_SIZE - FFS_HEADER_SIZE) ||
        ((Files[Index].Body == NULL) && (Files[Index].BodySize != 0))) {
      return FALSE;
    }

    UINTN  Size = FFS_HEADER_SIZE + Files[Index].BodySize;

    Offset = ALIGN_VALUE (Offset, FFS_FILE_ALIGNMENT);
    // Leaves room for this file and for one more rounding up, so neither the addition below nor
    // the final alignment can wrap.
    if (Offset > MAX_UINTN - Size - FFS_FILE_ALIGNMENT) {
      return FALSE;
    }

    Offset += Size;
  }

  *End = ALIGN_VALUE (Offset, FFS_FILE_ALIGNMENT);
  // With a 72-byte volume header, one 10-byte body takes 24 + 10 = 34 bytes and ends at 106, so
  // End is 112. With no files End is 72.
  return TRUE;
}

} // namespace

UINTN
BuildFirmwareVolume (
  UINT8               *Out,
  UINTN               OutSize,
  const FV_FILE_ENTRY  *Files,
  UINTN               FileCount
  )
{
  return BuildFirmwareVolumeSized (Out, OutSize, Files, FileCount, 0);
}

UINTN
BuildFirmwareVolumeSized (
  UINT8               *Out,
  UINTN               OutSize,
  const FV_FILE_ENTRY  *Files,
  UINTN               FileCount,
  UINTN               VolumeLength
  )
{
  UINTN  Needed;

  // FilesLength comes last because it reads Files, which the earlier test has checked for NULL.
  // Needed is set only when it succeeds.
  if ((Out == NULL) || ((Files == NULL) && (FileCount != 0)) ||
      ((VolumeLength & (FFS_FILE_ALIGNMENT - 1)) != 0) ||
      !FilesLength (Files, FileCount, &Needed)) {
    return 0;
  }

  UINTN  Length = VolumeLength == 0 ? Needed : VolumeLength;

  // The 32-bit limit comes from the block map entry, which stores Length in 4 bytes. Every refusal
  // happens before the first write, so Out is then unchanged.
  if ((Length < Needed) || (Length > OutSize) || (Length > MAX_UINT32)) {
    return 0;
  }

  // Alignment gaps and free space are not written again, so they keep this value.
  for (UINTN Index = 0; Index < Length; Index++) {
    Out[Index] = ERASED_BYTE;
  }

  //
  // Volume header: zero vector, file system GUID, length, "_FVH",
  // attributes, header length, checksum, no extended header, revision 2,
  // one block covering the volume, then the terminating block map entry.
  //
  for (UINTN Index = 0; Index < FV_HEADER_LENGTH; Index++) {
    Out[Index] = 0;
  }

  PutGuid (Out + offsetof (EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid), gEfiFirmwareFileSystem2Guid);
  PutLe (Out + offsetof (EFI_FIRMWARE_VOLUME_HEADER, FvLength), Length, 8);
  PutLe (Out + offsetof (EFI_FIRMWARE_VOLUME_HEADER, Signature), EFI_FVH_SIGNATURE, 4);
  PutLe (Out + offsetof (EFI_FIRMWARE_VOLUME_HEADER, Attributes), FV_ATTRIBUTES, 4);
  PutLe (Out + offsetof (EFI_FIRMWARE_VOLUME_HEADER, HeaderLength), FV_HEADER_LENGTH, 2);
  PutLe (Out + offsetof (EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset), 0, 2);
  Out[offsetof (EFI_FIRMWARE_VOLUME_HEADER, Revision)] = EFI_FVH_REVISION;
  PutLe (Out + FV_HEADER_FIXED_SIZE, 1, 4);                 // NumBlocks
  PutLe (Out + FV_HEADER_FIXED_SIZE + 4, Length, 4);        // Length
  // The terminator entry (0, 0) is already zero.
  UINT16  Sum = FvHeaderSum (Out, FV_HEADER_LENGTH);

  // The field was still zero while summing, so storing the negated sum brings the 16-bit total to
  // zero: 0x1234 gives 0xEDCC.
  PutLe (Out + offsetof (EFI_FIRMWARE_VOLUME_HEADER, Checksum), (UINT16)(0x10000u - Sum), 2);

  UINTN  Offset = FV_HEADER_LENGTH;

  // No bounds are checked here. The alignment and size steps must stay the same as in FilesLength,
  // whose result was compared with Length.
  for (UINTN FileIndex = 0; FileIndex < FileCount; FileIndex++) {
    const FV_FILE_ENTRY  &FileEntry = Files[FileIndex];
    UINT8               *File;
    UINTN               Size = FFS_HEADER_SIZE + FileEntry.BodySize;

    Offset = ALIGN_VALUE (Offset, FFS_FILE_ALIGNMENT);
    File   = Out + Offset;

    PutGuid (File, FileEntry.Name);
    File[FFS_OFFSET_HEADER_CHECKSUM] = 0;
    File[FFS_OFFSET_FILE_CHECKSUM]   = FFS_FIXED_CHECKSUM;    // no data checksum attribute
    File[FFS_OFFSET_TYPE]            = FileEntry.Type;
    File[FFS_OFFSET_ATTRIBUTES]      = 0;
    PutLe (File + FFS_OFFSET_SIZE, Size, 3);
    File[FFS_OFFSET_STATE]           = FFS_STATE_COMPLETE_STORED;
    // Computed once the name, type and size are in place, with its own byte zeroed above so that
    // it adds nothing.
    File[FFS_OFFSET_HEADER_CHECKSUM] = (UINT8)(0x100u - FfsHeaderSum (File));

    for (UINTN Index = 0; Index < FileEntry.BodySize; Index++) {
      File[FFS_HEADER_SIZE + Index] = FileEntry.Body[Index];
    }

    Offset += Size;
  }

  return Length;
}

UINTN
BuildFirmwareVolumeForFile (
  UINT8        *Out,
  UINTN        OutSize,
  const UINT8  *File,
  UINTN        FileSize
  )
{
  FV_FILE_ENTRY  Entry;
  UINTN          Size;

  if ((File == NULL) || (FileSize < FFS_HEADER_SIZE)) {
    return 0;
  }

  for (UINTN Index = 0; Index < sizeof (Entry.Name); Index++) {
    reinterpret_cast<UINT8 *>(&Entry.Name)[Index] = File[Index];
  }

  Entry.Type = File[FFS_OFFSET_TYPE];
  Size       = FfsFileSize (File);
  // For a 100-byte buffer, a header size of 60 gives a 36-byte body; 0 or 200 falls back to the
  // buffer and gives 76.
  if ((Size < FFS_HEADER_SIZE) || (Size > FileSize)) {
    Size = FileSize;
  }

  // Body points into File without a copy, and Out is erased before bodies are copied, so the two
  // buffers must not overlap.
  Entry.Body     = File + FFS_HEADER_SIZE;
  Entry.BodySize = Size - FFS_HEADER_SIZE;
  return BuildFirmwareVolume (Out, OutSize, &Entry, 1);
}

} // namespace peicore
