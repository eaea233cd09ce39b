/** @file
  Little-endian fields and the volume header checksum, as the firmware
  volume tests write and check them. Written from the volume layout, not
  taken from the library, so the tests hold the format from outside.
**/
#ifndef FORMATS_FIRMWARE_VOLUME_TEST_VOLUME_TEST_BYTES_H_
#define FORMATS_FIRMWARE_VOLUME_TEST_VOLUME_TEST_BYTES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace volume_test {

using BYTES = std::vector<uint8_t>;

constexpr size_t HEADER_LENGTH_OFFSET = 48;   // 16-bit header length of a volume header
constexpr size_t CHECKSUM_OFFSET      = 50;   // 16-bit header checksum

/** Width bytes at Offset as a little-endian number. **/
inline uint64_t
Le (
  const BYTES  &Bytes,
  size_t       Offset,
  size_t       Width
  )
{
  uint64_t Value = 0;
  for (size_t Index = Width; Index > 0; Index--) {
    Value = (Value << 8) | Bytes[Offset + Index - 1];
  }
  return Value;
}

inline void
PutLe (
  BYTES     *Bytes,
  size_t    Offset,
  uint64_t  Value,
  size_t    Width
  )
{
  for (size_t Index = 0; Index < Width; Index++) {
    (*Bytes)[Offset + Index] = static_cast<uint8_t>(Value >> (8 * Index));
  }
}

/** Recompute the header checksum of the volume at Offset (its 16-bit words sum to 0). **/
inline void
Reseal (
  BYTES   *Image,
  size_t  Offset
  )
{
  // A noisy header length is taken no further than the image.
  const size_t Length = std::min (static_cast<size_t>(Le (*Image, Offset + HEADER_LENGTH_OFFSET, 2)), Image->size () - Offset);
  PutLe (Image, Offset + CHECKSUM_OFFSET, 0, 2);
  uint16_t Sum = 0;
  for (size_t Index = 0; Index + 1 < Length; Index += 2) {
    Sum = static_cast<uint16_t>(Sum + Le (*Image, Offset + Index, 2));
  }
  PutLe (Image, Offset + CHECKSUM_OFFSET, static_cast<uint16_t>(0x10000u - Sum), 2);
}

}  // namespace volume_test

#endif
