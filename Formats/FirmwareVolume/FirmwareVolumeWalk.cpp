/** @file
  Volume header checks and the FFS file walk (see FirmwareVolumeWalk.h).

  Fields are read byte by byte, little-endian, so the bytes need no
  alignment.
**/
#include "FirmwareVolumeWalk.h"
#include "FirmwareVolumeFormat.h"

namespace peicore {

namespace {

//
// Byte offsets inside the volume header and the extended header.
//
constexpr UINTN FVH_OFFSET_FV_LENGTH         = 32;
constexpr UINTN FVH_OFFSET_SIGNATURE         = 40;
constexpr UINTN FVH_OFFSET_HEADER_LENGTH     = 48;
constexpr UINTN FVH_OFFSET_EXT_HEADER_OFFSET = 52;
constexpr UINTN FVH_MIN_HEADER_LENGTH        = sizeof (EFI_FIRMWARE_VOLUME_HEADER);
/** FvName GUID and the 32-bit ExtHeaderSize. **/
constexpr UINTN FV_EXT_HEADER_MIN_SIZE       = 20;
constexpr UINTN FV_EXT_OFFSET_SIZE           = 16;

// Goes from the highest byte down, shifting each lower byte in below it, so the bytes 48 00 give
// 0x0048. Bytes is at most 8; with more, the top ones would be shifted out of the 64-bit value.
UINT64
GetLe (
  IN CONST UINT8  *From,
  IN UINTN        Bytes
  )
{
  UINT64  Value = 0;

  for (UINTN Index = Bytes; Index > 0; Index--) {
    Value = (Value << 8) | From[Index - 1];
  }

  return Value;
}

} // namespace

FV_HEADER_CHECK
CheckFirmwareVolumeHeader (
  CONST UINT8  *Image,
  UINTN        Size
  )
{
  // Comes first because the signature and length fields below are read at fixed offsets with no
  // further bound.
  if ((Image == NULL) || (Size < FVH_MIN_HEADER_LENGTH)) {
    return FvHeaderTruncated;
  }

  if ((UINT32)GetLe (Image + FVH_OFFSET_SIGNATURE, 4) != EFI_FVH_SIGNATURE) {
    return FvHeaderNoSignature;
  }

  UINTN   HeaderLength = (UINTN)GetLe (Image + FVH_OFFSET_HEADER_LENGTH, 2);
  UINT64  FvLength     = GetLe (Image + FVH_OFFSET_FV_LENGTH, 8);

  // An odd length would leave its last byte out of the word sum in FvHeaderSum.
  if ((HeaderLength < FVH_MIN_HEADER_LENGTH) || ((HeaderLength & 1) != 0)) {
    return FvHeaderBadLength;
  }

  if (FvLength > (UINT64)Size) {
    return FvHeaderPastImage;
  }

  if (FvLength < (UINT64)HeaderLength) {
    return FvHeaderLengthTooSmall;
  }

  // The two tests before this give HeaderLength <= FvLength <= Size, so the sum stays inside the
  // bytes given. It must not run ahead of them.
  if (FvHeaderSum (Image, HeaderLength) != 0) {
    return FvHeaderBadChecksum;
  }

  return FvHeaderOk;
}

UINTN
FirmwareVolumeFirstFile (
  CONST UINT8  *Volume,
  UINTN        Length
  )
{
  UINTN  HeaderLength = (UINTN)GetLe (Volume + FVH_OFFSET_HEADER_LENGTH, 2);
  UINTN  ExtOffset    = (UINTN)GetLe (Volume + FVH_OFFSET_EXT_HEADER_OFFSET, 2);
  UINTN  First        = ALIGN_VALUE (HeaderLength, FFS_FILE_ALIGNMENT);

  //
  // An extended header written straight after the block map comes before
  // the first file. One kept inside a (pad) file is passed over by the walk
  // with that file.
  //
  if ((ExtOffset >= HeaderLength) && (ALIGN_VALUE (ExtOffset, FFS_FILE_ALIGNMENT) == First) &&
      (ExtOffset <= Length) && (Length - ExtOffset >= FV_EXT_HEADER_MIN_SIZE)) {
    // With HeaderLength 72, an extended header at 72 gets here; one at 96, behind the 24-byte
    // header of a pad file at 72, does not.
    UINTN  ExtSize = (UINTN)GetLe (Volume + ExtOffset + FV_EXT_OFFSET_SIZE, 4);

    if ((ExtSize >= FV_EXT_HEADER_MIN_SIZE) && (ExtSize <= Length - ExtOffset)) {
      // An extended header at 72 with ExtSize 20 ends at 92, so the first file starts at 96. An
      // ExtSize that fails the test leaves First at the rounded header length.
      First = ALIGN_VALUE (ExtOffset + ExtSize, FFS_FILE_ALIGNMENT);
    }
  }

  return First;
}

UINT8
FfsFileState (
  UINT8  StoredState,
  UINT8  EraseByte
  )
{
  // Stored 0xF8 with erase byte 0xFF becomes 0x07, and the loop then settles on 0x04, data valid.
  UINT8  State   = (UINT8)((EraseByte != 0 ? (UINT8)~StoredState : StoredState) & EFI_FILE_STATE_BITS);
  UINT8  Highest = 0;

  for (UINT8 Bit = 1; Bit != 0 && Bit <= EFI_FILE_STATE_BITS; Bit = (UINT8)(Bit << 1)) {
    if ((State & Bit) != 0) {
      Highest = Bit;
    }
  }

  return Highest;
}

FFS_STEP
FfsWalkStep (
  CONST UINT8  *Volume,
  UINTN        Length,
  UINT8        EraseByte,
  UINTN        Offset
  )
{
  FFS_STEP  Step = { FfsStepEndVolume, 0, 0, 0, FALSE };

  // Offset can lie up to 7 past Length, since Next is rounded up after a file that ends unaligned.
  // Testing that first keeps the subtraction from wrapping.
  if ((Offset > Length) || (Length - Offset < FFS_HEADER_SIZE)) {
    return Step;
  }

  CONST UINT8  *File  = Volume + Offset;
  BOOLEAN      Erased = TRUE;

  for (UINTN Index = 0; Index < FFS_HEADER_SIZE; Index++) {
    if (File[Index] != EraseByte) {
      Erased = FALSE;
      break;
    }
  }

  if (Erased) {
    Step.Kind = FfsStepEndFreeSpace;
    return Step;
  }

  Step.State = FfsFileState (File[FFS_OFFSET_STATE], EraseByte);
  if (Step.State == 0) {
    Step.Kind = FfsStepEndNotWritten;
    return Step;
  }

  if ((Step.State == EFI_FILE_HEADER_CONSTRUCTION) || (Step.State == EFI_FILE_HEADER_INVALID)) {
    Step.Kind = FfsStepHeaderNotValid;          // the size field cannot be trusted
    Step.Next = Offset + ALIGN_VALUE (FFS_HEADER_SIZE, FFS_FILE_ALIGNMENT);
    return Step;
  }

  Step.Size = FfsFileSize (File);
  if ((Step.Size < FFS_HEADER_SIZE) || (Step.Size > Length - Offset)) {
    Step.Kind = FfsStepEndBadSize;
    return Step;
  }

  // A deleted file, or one whose header alone is valid, skips the checksum and stays incomplete,
  // yet its size still carries the walk past it.
  if ((Step.State == EFI_FILE_DATA_VALID) || (Step.State == EFI_FILE_MARKED_FOR_UPDATE)) {
    if (FfsHeaderSum (File) != 0) {
      Step.Kind = FfsStepEndBadChecksum;
      return Step;
    }

    Step.Complete = TRUE;
  }

  Step.Kind = FfsStepFile;
  Step.Next = ALIGN_VALUE (Offset + Step.Size, FFS_FILE_ALIGNMENT);
  return Step;
}

} // namespace peicore
