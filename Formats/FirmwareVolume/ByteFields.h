/** @file
  Little-endian fields, GUIDs and hex text of the firmware volume code on
  the host: the small helpers the scanner, the tree and the file adder
  share. Private to this folder.
**/
#ifndef FORMATS_FIRMWARE_VOLUME_BYTE_FIELDS_H_
#define FORMATS_FIRMWARE_VOLUME_BYTE_FIELDS_H_

#include <Formats/SetupDefaults/SetupImage.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace flash::bytes {

/** Bytes at From as a little-endian number. **/
inline uint64_t
GetLe (
  const uint8_t  *From,
  size_t         Bytes
  )
{
  uint64_t Value = 0;
  for (size_t Index = Bytes; Index > 0; Index--) {
    Value = (Value << 8) | From[Index - 1];
  }
  return Value;
}

inline void
PutLe (
  uint8_t   *To,
  uint64_t  Value,
  size_t    Bytes
  )
{
  for (size_t Index = 0; Index < Bytes; Index++) {
    To[Index] = static_cast<uint8_t>(Value >> (8 * Index));
  }
}

inline setup::GUID
GuidAt (
  const uint8_t  *From
  )
{
  setup::GUID Guid;
  std::memcpy (Guid.Bytes.data (), From, Guid.Bytes.size ());
  return Guid;
}

/** "0x1A2B". **/
inline std::string
Hex (
  uint64_t  Value
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

inline size_t
AlignUp (
  size_t  Value,
  size_t  Alignment
  )
{
  return (Value + Alignment - 1) / Alignment * Alignment;
}

} // namespace flash::bytes

#endif // FORMATS_FIRMWARE_VOLUME_BYTE_FIELDS_H_
