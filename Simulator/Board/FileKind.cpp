/** @file
  What a file given to the simulator looks like.
**/
#include "FileKind.h"

#include "BoardToml.h"
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/Fru/FruImage.h>
#include <Formats/SetupDefaults/SetupImage.h>
#include <Formats/Toml/TomlConfig.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace sim {

namespace {

//
// FFS file header: name (16 bytes), header checksum, file checksum, type,
// attributes, 24-bit size, state; 8 more bytes of 64-bit size for a large
// file (attribute bit 0, 24-bit size 0).
//
constexpr size_t FFS_HEADER_SIZE        = 24;
constexpr size_t FFS_HEADER2_SIZE       = 32;
constexpr size_t FFS_FILE_CHECKSUM      = 17;
constexpr size_t FFS_TYPE               = 18;
constexpr size_t FFS_ATTRIBUTES         = 19;
constexpr size_t FFS_SIZE               = 20;
constexpr size_t FFS_STATE              = 23;
constexpr size_t FFS_EXTENDED_SIZE      = 24;
constexpr UINT8  FFS_ATTRIB_LARGE_FILE  = 0x01;

//
// IPMI FRU common header: format version 1 in the low nibble of byte 0,
// the zero checksum of its eight bytes in byte 7.
//
constexpr size_t FRU_COMMON_HEADER_SIZE = 8;
constexpr UINT8  FRU_FORMAT_VERSION     = 0x01;

/** A text larger than this is no description (they are read with a 1 MiB bound). **/
constexpr size_t MAX_DESCRIPTION_BYTES  = 1u << 20;

// Uppercase digits after a lowercase 0x, so 12288 gives 0x3000. The longest result is 0x with 16
// digits and the terminator, 19 characters, which fits the buffer for any 64-bit value.
std::string
Hex (
  UINT64  Value
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

// Reads Width bytes at Offset, least significant first: 00 30 00 gives 0x3000. There is no bounds
// check here, so the caller must have made sure that Offset + Width lies within Bytes, and Width
// must not exceed 8.
UINT64
Little (
  const std::vector<UINT8>  &Bytes,
  size_t                    Offset,
  size_t                    Width
  )
{
  UINT64 Value = 0;
  for (size_t Index = 0; Index < Width; Index++) {
    // The cast comes before the shift because a UINT8 is promoted to int, and a shift by 32 or
    // more would then be undefined.
    Value |= static_cast<UINT64>(Bytes[Offset + Index]) << (8 * Index);
  }
  return Value;
}

/** An FFS file header whose checksum is right and whose size lies within the bytes. **/
bool
IsFfsFile (
  const std::vector<UINT8>  &Bytes,
  size_t                    *Size
  )
{
  if (Bytes.size () < FFS_HEADER_SIZE) {
    return false;
  }

  size_t Header = FFS_HEADER_SIZE;
  UINT64 Length = Little (Bytes, FFS_SIZE, 3);
  // Both conditions are needed: a file with the attribute set but a nonzero 24-bit size is
  // measured with the short header.
  if ((Bytes[FFS_ATTRIBUTES] & FFS_ATTRIB_LARGE_FILE) != 0 && Length == 0) {
    // The 64-bit size occupies bytes 24 to 31, which the first length check does not cover.
    if (Bytes.size () < FFS_HEADER2_SIZE) {
      return false;
    }
    Header = FFS_HEADER2_SIZE;
    Length = Little (Bytes, FFS_EXTENDED_SIZE, 8);
  }
  // The size counts the header too, so anything smaller than the header is refused. A size below
  // that of Bytes is accepted: bytes after the file do not keep it from being recognised.
  if (Length < Header || Length > Bytes.size ()) {
    return false;
  }

  // The header sums to zero with the state and the file checksum taken as 0.
  UINT8 Sum = 0;
  for (size_t Index = 0; Index < Header; Index++) {
    if (Index != FFS_FILE_CHECKSUM && Index != FFS_STATE) {
      Sum = static_cast<UINT8>(Sum + Bytes[Index]);
    }
  }
  *Size = static_cast<size_t>(Length);
  // Size is already written when the sum turns out wrong, so it counts only together with a true
  // result.
  return Sum == 0;
}

// Checks the common header alone and none of the areas it points to, so an image with a damaged
// area is still recognised. For example 01 00 00 01 00 00 00 FE adds up to 0x100, which wraps to 0
// in eight bits.
bool
IsFruImage (
  const std::vector<UINT8>  &Bytes
  )
{
  // The length is tested first so that byte 0 is not read from an empty vector.
  if (Bytes.size () < FRU_COMMON_HEADER_SIZE || (Bytes[0] & 0x0F) != FRU_FORMAT_VERSION) {
    return false;
  }

  UINT8 Sum = 0;
  for (size_t Index = 0; Index < FRU_COMMON_HEADER_SIZE; Index++) {
    Sum = static_cast<UINT8>(Sum + Bytes[Index]);
  }
  return Sum == 0;
}

} // namespace

// Walks the bytes once, taking ASCII one at a time and longer UTF-8 sequences as a whole. C3 A9
// passes: C3 announces one continuation byte and A9 has the 10 bit pattern on top. A lone 80
// announces none and fails. An empty vector is text.
bool
IsTextBytes (
  const std::vector<UINT8>  &Bytes
  )
{
  for (size_t Index = 0; Index < Bytes.size (); Index++) {
    UINT8 Byte = Bytes[Index];
    if ((Byte < 0x20 && Byte != '\t' && Byte != '\n' && Byte != '\r' && Byte != '\f') || Byte == 0x7F) {
      return false;
    }
    if (Byte < 0x80) {
      continue;
    }
    // UTF-8: a lead byte and its continuation bytes (an erased FFh is none).
    size_t More = (Byte & 0xE0) == 0xC0 ? 1 : (Byte & 0xF0) == 0xE0 ? 2 : (Byte & 0xF8) == 0xF0 ? 3 : 0;
    // C0 and C1 could only begin an overlong form of an ASCII character, which UTF-8 forbids.
    if (More == 0 || Byte == 0xC0 || Byte == 0xC1) {
      return false;
    }
    for (size_t Next = 1; Next <= More; Next++) {
      // A sequence cut off by the end of the bytes is refused before anything past the end is
      // read.
      if (Index + Next >= Bytes.size () || (Bytes[Index + Next] & 0xC0) != 0x80) {
        return false;
      }
    }
    // Skips the continuation bytes; the loop's own increment then steps over the lead byte.
    Index += More;
  }
  return true;
}

namespace {

// Tells syntax only: the parsed table is dropped, and a parse error becomes false. Other
// exceptions pass through to the caller.
bool
ParsesAsToml (
  const std::string  &Text
  )
{
  try {
    (VOID)toml::parse (Text);
    return true;
  } catch (const toml::parse_error &) {
    return false;
  }
}

// Tries the readers from the most specific to the plainest and keeps the first that accepts the
// text; their error messages are dropped. Empty text has to be settled first, because the board
// parser accepts it as a board with default values.
FILE_LOOK
LookAtToml (
  const std::string  &Text,
  const std::string  &BaseDir
  )
{
  FILE_LOOK Look;
  if (IsEmptyToml (Text)) {
    Look.Kind = FILE_KIND::Empty;
    Look.Text = "empty (nothing but blanks and comments)";
    return Look;
  }

  std::string          Error;
  fru::FRU_DESCRIPTION Fru;
  // Success of the parser is not enough: without at least one area the text goes on to the next
  // reader.
  if (fru::ParseFruToml (Text, &Fru, &Error) &&
      (Fru.Board.has_value () || Fru.Product.has_value () || Fru.Chassis.has_value ())) {
    Look.Kind = FILE_KIND::FruDescription;
    Look.Text = "a FRU description (TOML)";
    return Look;
  }

  setup::SETUP_FILE Setup;
  if (setup::ParseSetupToml (Text, &Setup, &Error) && !Setup.Sections.empty ()) {
    Look.Kind = FILE_KIND::SetupDescription;
    Look.Text = "a setup defaults file description (TOML)";
    return Look;
  }

  // The files it names are not looked at again: a description that names
  // itself would never end.
  BOARD_DESCRIPTION Board;
  if (ParseBoardDescription (Text, BaseDir, &Board, &Error, nullptr, false)) {
    Look.Kind = FILE_KIND::BoardDescription;
    Look.Text = "a board description (TOML)";
    return Look;
  }

  // A board description with a mistake, such as a misspelt key, can end up here: it is valid TOML
  // although the board parser refuses it.
  if (ParsesAsToml (Text)) {
    Look.Kind = FILE_KIND::OtherToml;
    Look.Text = "a TOML file that is no description platforminfo-sim knows";
    return Look;
  }

  Look.Kind = FILE_KIND::Text;
  Look.Text = "a text file";
  return Look;
}

} // namespace

// A '#' opens a comment that lasts to the next newline. One inside a quoted string cannot mislead
// the scan, since the quote before it has already returned false. Text without characters counts
// as empty.
bool
IsEmptyToml (
  const std::string  &Text
  )
{
  bool Comment = false;
  for (char Character : Text) {
    if (Character == '\n') {
      Comment = false;
    } else if (Character == '#') {
      Comment = true;
    } else if (!Comment && Character != ' ' && Character != '\t' && Character != '\r') {
      return false;
    }
  }
  return true;
}

// The first test that matches decides. The checksummed headers are tried before the scan for
// volumes, and text comes after all the binary formats.
FILE_LOOK
LookAtFile (
  const std::vector<UINT8>  &Bytes,
  const std::string         &BaseDir
  )
{
  FILE_LOOK Look;
  if (Bytes.empty ()) {
    Look.Kind = FILE_KIND::Empty;
    Look.Text = "empty";
    return Look;
  }

  size_t FfsSize = 0;
  if (IsFfsFile (Bytes, &FfsSize)) {
    setup::GUID Name;
    // The name is the first 16 bytes of the header, which IsFfsFile has shown to be present.
    std::memcpy (Name.Bytes.data (), Bytes.data (), Name.Bytes.size ());
    Look.Kind              = FILE_KIND::FfsFile;
    Look.SetupDefaultsName = Name == setup::gSetupDefaultsFileGuid;
    Look.Text              = "an FFS file (" + setup::GuidText (Name) +
                             (Look.SetupDefaultsName ? ", the setup defaults file" : "") + ", type " +
                             Hex (Bytes[FFS_TYPE]) + ", " + std::to_string (FfsSize) + " bytes)";
    return Look;
  }

  if (IsFruImage (Bytes)) {
    Look.Kind = FILE_KIND::FruImage;
    Look.Text = "a FRU image (IPMI common header at byte 0)";
    return Look;
  }

  static_assert (std::is_same_v<UINT8, uint8_t>, "the image bytes are the scanner's bytes");
  flash::IMAGE_VIEW View = flash::ScanFlashImage (Bytes);
  size_t            Own  = 0;
  for (const flash::VOLUME_VIEW &Volume : View.Volumes) {
    // Volumes nested in another are left out, so an outer volume with two inner ones still counts
    // as one.
    Own += Volume.Status == flash::VOLUME_STATUS::Inside ? 0 : 1;
  }
  if (Own == 1 && View.Volumes[0].Offset == 0 && View.Volumes[0].Length == Bytes.size ()) {
    // The text adds the scanner's reason unless the volume's status is Handed.
    const flash::VOLUME_VIEW &Volume = View.Volumes[0];
    Look.Kind = FILE_KIND::FirmwareVolume;
    Look.Text = "a firmware volume (" + Volume.FileSystemName + ", " + Hex (Volume.Length) + " bytes" +
                (Volume.Status == flash::VOLUME_STATUS::Handed ? std::string () : ", " + Volume.Reason) + ")";
    return Look;
  }
  // Also reached with a single volume that starts later or does not fill the file, such as one of
  // 0x3000 bytes followed by padding.
  if (Own != 0) {
    Look.Kind = FILE_KIND::FlashImage;
    Look.Text = "a flash image (" + std::to_string (Bytes.size ()) + " bytes, " + std::to_string (Own) +
                " volume header(s))";
    return Look;
  }

  if (IsTextBytes (Bytes)) {
    // A text of exactly 1048576 bytes is still parsed; one byte more and no parser sees it.
    if (Bytes.size () > MAX_DESCRIPTION_BYTES) {
      Look.Kind = FILE_KIND::Text;
      Look.Text = "a text file of " + std::to_string (Bytes.size ()) + " bytes (larger than any description)";
      return Look;
    }
    return LookAtToml (std::string (Bytes.begin (), Bytes.end ()), BaseDir);
  }

  Look.Kind = FILE_KIND::Other;
  Look.Text = "none of the kinds platforminfo-sim reads (no FFS file, firmware volume, FRU image or TOML text)";
  return Look;
}

// Gives an empty string for a kind that no option takes, which includes OtherToml and Text.
std::string
WhereItGoes (
  const FILE_LOOK  &Look
  )
{
  switch (Look.Kind) {
    case FILE_KIND::FfsFile:
      return Look.SetupDefaultsName ? "give it to --setup-defaults, or to 'setup show'"
                                    : "an FFS file goes into a firmware volume; a setup defaults file to "
                                      "--setup-defaults";
    case FILE_KIND::FirmwareVolume:
    case FILE_KIND::FlashImage:
      return "give it to --flash or --setup-defaults, or to 'setup show'";
    case FILE_KIND::FruImage:
      return "give it to --fru, or to 'fru show'";
    case FILE_KIND::BoardDescription:
      return "give it to --board";
    case FILE_KIND::FruDescription:
      return "give it to --fru, or to 'fru build'";
    case FILE_KIND::SetupDescription:
      return "give it to --setup-defaults, or to 'setup build'";
    default:
      return "";
  }
}

} // namespace sim
