/** @file
  GUIDs written as text in tests ("{1E2ACC41-E26A-483D-AFC7-A056C34E087B}"),
  so that a test states a GUID a second time instead of reusing the code's
  constant.
**/
#ifndef PLATFORM_SERVICES_TEST_GUID_TEXT_H_
#define PLATFORM_SERVICES_TEST_GUID_TEXT_H_

#include <Base.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace guid_text {

// Reads Digits hexadecimal digits of either case, starting at At, most significant first. Any
// other character throws, and at() throws when the text ends early. The result holds at most 8
// digits; further ones would push the first out of the UINT32.
inline UINT32
HexField (
  const std::string  &Text,
  size_t             At,
  size_t             Digits
  )
{
  UINT32 Value = 0;
  for (size_t Index = 0; Index < Digits; Index++) {
    char Digit = Text.at (At + Index);
    UINT32 Nibble;
    if (Digit >= '0' && Digit <= '9') {
      Nibble = static_cast<UINT32>(Digit - '0');
    } else if (Digit >= 'A' && Digit <= 'F') {
      Nibble = static_cast<UINT32>(Digit - 'A' + 10);
    } else if (Digit >= 'a' && Digit <= 'f') {
      Nibble = static_cast<UINT32>(Digit - 'a' + 10);
    } else {
      throw std::invalid_argument ("not a GUID text: " + Text);
    }
    // Each digit moves the earlier ones up by four bits: "1B" gives 1, then (1 << 4) | 11 = 0x1B.
    Value = (Value << 4) | Nibble;
  }
  return Value;
}

/** The GUID that a registry-format text names, braces included. **/
inline EFI_GUID
GuidFromText (
  const std::string  &Text
  )
{
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (Text.size () != 38 || Text[0] != '{' || Text[9] != '-' || Text[14] != '-' || Text[19] != '-' ||
      Text[24] != '-' || Text[37] != '}') {
    throw std::invalid_argument ("not a GUID text: " + Text);
  }
  EFI_GUID Guid{};
  // The fields start just after the brace or a dash, at 1, 10, 15, 20 and 25.
  Guid.Data1    = HexField (Text, 1, 8);
  Guid.Data2    = static_cast<UINT16>(HexField (Text, 10, 4));
  Guid.Data3    = static_cast<UINT16>(HexField (Text, 15, 4));
  Guid.Data4[0] = static_cast<UINT8>(HexField (Text, 20, 2));
  Guid.Data4[1] = static_cast<UINT8>(HexField (Text, 22, 2));
  for (size_t Index = 0; Index < 6; Index++) {
    // Index 5 reads positions 35 and 36, the last two before the closing brace.
    Guid.Data4[2 + Index] = static_cast<UINT8>(HexField (Text, 25 + 2 * Index, 2));
  }
  return Guid;
}

inline BOOLEAN
SameGuid (
  const EFI_GUID  &A,
  const EFI_GUID  &B
  )
{
  // Comparing raw bytes works because the fields, 4 + 2 + 2 + 8 bytes, leave no padding.
  return std::memcmp (&A, &B, sizeof (EFI_GUID)) == 0;
}

} // namespace guid_text

#endif
