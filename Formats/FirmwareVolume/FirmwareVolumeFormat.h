/** @file
  Firmware volume and FFS file layout details shared by the volume builder
  and the file walk of the PEI Foundation model: attribute and state bits,
  the header checksum and the 24-bit file size.

  Volumes are written with erase polarity 1: free space reads 0xFF, and the
  file state byte is stored inverted, so a file whose header is constructed,
  whose header is valid and whose data is valid stores
  ~(0x01 | 0x02 | 0x04) = 0xF8. The walk inverts the stored byte back before
  it looks at the state bits.

  Freestanding: no library dependency.
**/
#ifndef FORMATS_FIRMWARE_VOLUME_FIRMWARE_VOLUME_FORMAT_H_
#define FORMATS_FIRMWARE_VOLUME_FIRMWARE_VOLUME_FORMAT_H_

#include <PiPei.h>

namespace peicore {

//
// Volume attributes.
//
constexpr UINT32 EFI_FVB2_READ_STATUS    = 0x00000004;
constexpr UINT32 EFI_FVB2_MEMORY_MAPPED  = 0x00000200;
constexpr UINT32 EFI_FVB2_ERASE_POLARITY = 0x00000800;

/** File system of the volumes this model reads and writes (FFS version 2). **/
inline constexpr EFI_GUID gEfiFirmwareFileSystem2Guid =
  { 0x8c8ce578, 0x8a3d, 0x4f1c, { 0x99, 0x35, 0x89, 0x61, 0x85, 0xc3, 0x2d, 0xd3 } };

/** Header bytes before the block map. **/
constexpr UINTN FV_HEADER_FIXED_SIZE = 56;
/** Fixed header, one block map entry and the zero terminator entry. **/
constexpr UINTN FV_HEADER_LENGTH     = FV_HEADER_FIXED_SIZE + 2 * sizeof (EFI_FV_BLOCK_MAP_ENTRY);

//
// FFS file attributes and state bits beyond those in PiPei.h.
//
constexpr UINT8 FFS_ATTRIB_LARGE_FILE       = 0x01;
constexpr UINT8 FFS_ATTRIB_CHECKSUM         = 0x40;
constexpr UINT8 FFS_FIXED_CHECKSUM          = 0xAA;
constexpr UINT8 EFI_FILE_MARKED_FOR_UPDATE  = 0x08;
constexpr UINT8 EFI_FILE_DELETED            = 0x10;
constexpr UINT8 EFI_FILE_HEADER_INVALID     = 0x20;
constexpr UINT8 EFI_FILE_STATE_BITS         = 0x3F;

/** Stored state of a complete file on an erase-polarity-1 volume. **/
constexpr UINT8 FFS_STATE_COMPLETE_STORED =
  (UINT8)~(EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID);

//
// Byte offsets inside the 24-byte FFS header.
//
constexpr UINTN FFS_OFFSET_HEADER_CHECKSUM = 16;
constexpr UINTN FFS_OFFSET_FILE_CHECKSUM   = 17;
constexpr UINTN FFS_OFFSET_TYPE            = 18;
constexpr UINTN FFS_OFFSET_ATTRIBUTES      = 19;
constexpr UINTN FFS_OFFSET_SIZE            = 20;
constexpr UINTN FFS_OFFSET_STATE           = 23;
constexpr UINTN FFS_HEADER_SIZE            = sizeof (EFI_FFS_FILE_HEADER);
constexpr UINTN FFS_MAX_FILE_SIZE          = 0x00FFFFFF;
constexpr UINTN FFS_FILE_ALIGNMENT         = 8;

/** Common section header: 24-bit size and a type byte. **/
constexpr UINTN SECTION_HEADER_SIZE        = 4;
constexpr UINTN SECTION_ALIGNMENT          = 4;

/**
  The 24-bit size field of an FFS header (header included).

  @param[in] Header  The 24 header bytes.

  @return The file size in bytes.
**/
inline UINTN
FfsFileSize (
  IN CONST UINT8  *Header
  )
{
  return (UINTN)Header[FFS_OFFSET_SIZE] |
         ((UINTN)Header[FFS_OFFSET_SIZE + 1] << 8) |
         ((UINTN)Header[FFS_OFFSET_SIZE + 2] << 16);
}

/**
  8-bit sum of an FFS header with the file checksum and the state byte
  counted as 0. A valid header sums to 0.

  @param[in] Header  The 24 header bytes.

  @return The sum.
**/
inline UINT8
FfsHeaderSum (
  IN CONST UINT8  *Header
  )
{
  UINT8  Sum = 0;

  for (UINTN Index = 0; Index < FFS_HEADER_SIZE; Index++) {
    if ((Index != FFS_OFFSET_FILE_CHECKSUM) && (Index != FFS_OFFSET_STATE)) {
      Sum = (UINT8)(Sum + Header[Index]);
    }
  }

  return Sum;
}

/**
  16-bit sum of a volume header of Length bytes (little-endian words).
  A valid header sums to 0.

  @param[in] Header  The header bytes.
  @param[in] Length  Header length in bytes, even.

  @return The sum.
**/
inline UINT16
FvHeaderSum (
  IN CONST UINT8  *Header,
  IN UINTN        Length
  )
{
  UINT16  Sum = 0;

  for (UINTN Index = 0; Index + 1 < Length; Index += 2) {
    Sum = (UINT16)(Sum + (UINT16)(Header[Index] | (Header[Index + 1] << 8)));
  }

  return Sum;
}

} // namespace peicore

#endif // FORMATS_FIRMWARE_VOLUME_FIRMWARE_VOLUME_FORMAT_H_
