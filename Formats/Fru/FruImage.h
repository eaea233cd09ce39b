/** @file
  FRU image tool: build a Platform Management FRU image (common header,
  chassis, board and product info areas) from a description, and show an
  image as text.

  A description comes from TOML (keys in README.md beside this file) or is
  filled in directly. BuildFruImage returns the exact image; padding it to
  the size of an EEPROM is the writer's business. ShowFruImage takes any
  bytes (a dump read from a board included) and never reads past them.
**/
#ifndef FORMATS_FRU_FRU_IMAGE_H_
#define FORMATS_FRU_FRU_IMAGE_H_

#include <Formats/Toml/TomlConfig.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platforminfo_toml {
class TOML_TABLE;
} // namespace platforminfo_toml

namespace fru {

/** Largest image the board EEPROM holds. **/
constexpr size_t FRU_EEPROM_BYTES      = 256;
/** Longest text a type/length byte can describe. **/
constexpr size_t FRU_FIELD_MAX_LENGTH  = 63;
/** Manufacturing time is kept in 3 bytes of minutes since 1996-01-01 00:00. **/
constexpr uint32_t FRU_MINUTES_MAX     = 0xFFFFFF;
constexpr uint8_t  FRU_LANGUAGE_ENGLISH = 0;
/** English by its language code; areas may give 0 or 25. **/
constexpr uint8_t  FRU_LANGUAGE_ENGLISH_CODE = 25;
constexpr uint8_t  FRU_CHASSIS_RACK_MOUNT = 0x17;

struct BOARD_AREA {
  uint8_t                     Language = FRU_LANGUAGE_ENGLISH;
  uint32_t                    ManufacturedMinutes = 0;   // 0: unspecified
  std::string                 Manufacturer;
  std::string                 ProductName;
  std::string                 SerialNumber;
  std::string                 PartNumber;
  std::string                 FruFileId;
  std::vector<std::string>    Custom;

  bool operator== (const BOARD_AREA &) const = default;
};

struct PRODUCT_AREA {
  uint8_t                     Language = FRU_LANGUAGE_ENGLISH;
  std::string                 Manufacturer;
  std::string                 ProductName;
  std::string                 PartNumber;     // part / model number
  std::string                 Version;
  std::string                 SerialNumber;
  std::string                 AssetTag;
  std::string                 FruFileId;
  std::vector<std::string>    Custom;

  bool operator== (const PRODUCT_AREA &) const = default;
};

struct CHASSIS_AREA {
  uint8_t                     Type = FRU_CHASSIS_RACK_MOUNT;   // SMBIOS chassis type
  std::string                 PartNumber;
  std::string                 SerialNumber;
  std::vector<std::string>    Custom;

  bool operator== (const CHASSIS_AREA &) const = default;
};

struct FRU_DESCRIPTION {
  std::optional<BOARD_AREA>     Board;
  std::optional<PRODUCT_AREA>   Product;
  std::optional<CHASSIS_AREA>   Chassis;

  bool operator== (const FRU_DESCRIPTION &) const = default;
};

/**
  Description from a TOML table with the sub-tables [board], [product] and
  [chassis] (each optional), read with the checked table reader of
  Formats/Toml. An unknown key or a value of the wrong type or out of range
  is an error naming the line, column and key ("line 2, column 12:
  board.language = 0x100 is out of range (0x0 to 0xFF)"). Texts are UTF-8
  and must fit Latin-1, the character set of the 8-bit text fields.
  Notices, when given, collect what was adjusted (seconds rounded, a date
  converted to UTC).
**/
bool ParseFruTable (const toml::table &Table, FRU_DESCRIPTION *Out, std::string *Error,
                    std::vector<std::string> *Notices = nullptr);

/**
  The area tables [board], [product] and [chassis] of the table Reader reads,
  for a description inside another file (a board's [fru], whose other keys
  are the board's): the errors are Reader's, named as in that file
  ("fru.board.language"). Keys of the table other than the three are
  Reader's owner's business. False after the first problem.
**/
bool ReadFruAreas (platforminfo_toml::TOML_TABLE &Reader, FRU_DESCRIPTION *Out,
                   std::vector<std::string> *Notices = nullptr);

/** ParseFruTable of a whole TOML document; every error names its line and column. **/
bool ParseFruToml (const std::string &Text, FRU_DESCRIPTION *Out, std::string *Error,
                   std::vector<std::string> *Notices = nullptr);

/**
  The FRU image: common header, then the chassis, board and product info
  areas that are present, each padded to 8 bytes and checksummed. Texts
  longer than 63 characters, one-character texts (C1h marks the end of the
  fields) and images larger than the 256-byte EEPROM are errors.
**/
bool BuildFruImage (const FRU_DESCRIPTION &Description, std::vector<uint8_t> *Image, std::string *Error);

/**
  The description an image holds: the inverse of BuildFruImage. Strict: the
  header and every area must be whole and checksummed, every field 8-bit
  ASCII, every area's fields closed by C1h; internal use and multirecord
  areas cannot be described and are refused. Error names the first problem.
**/
bool DecodeFruImage (const std::vector<uint8_t> &Image, FRU_DESCRIPTION *Out, std::string *Error);

/** Minutes since 1996-01-01 00:00 of a date and time; false when outside 3 bytes of minutes. **/
bool FruMinutesFromDate (int Year, int Month, int Day, int Hour, int Minute, uint32_t *Minutes);

/** One field of an info area as a flat listing shows it. **/
struct FRU_FIELD {
  std::string    Area;            // "chassis", "board" or "product"
  std::string    Name;            // "product name", "custom 1", ...
  std::string    Type;            // "8-bit", "6-bit ASCII", "BCD plus" or "binary"
  std::string    Text;            // UTF-8 text of the field; binary data as hex bytes
};

/** What an image holds and whether it is sound. **/
struct FRU_IMAGE_VIEW {
  std::string                  Text;         // the text view (ShowFruImage)
  std::vector<std::string>     Problems;     // what makes it unsound; empty for a sound image
  bool                         Blank = false;   // every byte FFh: an erased EEPROM
  std::optional<uint8_t>       ChassisType;
  std::optional<uint32_t>      BoardMinutes;    // manufacturing time, 0: unspecified
  std::vector<FRU_FIELD>       Fields;          // fields of the info areas in image order
};

/**
  Walks any bytes as a FRU image: the common header with its checksum, every
  area it points to (internal use and multirecord areas as hex, each
  multirecord record with its type, format, length and both checksums) and
  the fields of the info areas. Damage is named where it is met and listed
  in Problems; nothing is read beyond the bytes given.
**/
FRU_IMAGE_VIEW ViewFruImage (const std::vector<uint8_t> &Image);

/** "sound", "blank (erased) EEPROM" or "damaged (N problems)". **/
std::string FruVerdict (const FRU_IMAGE_VIEW &View);

/** ViewFruImage (Image).Text. **/
std::string ShowFruImage (const std::vector<uint8_t> &Image);

/**
  The flat listing engineers grep ("Board Product", "Board Serial", ...),
  one line per field that holds something; the chassis type by name.
**/
std::string IpmitoolFruText (const FRU_IMAGE_VIEW &View);

/** Name of an SMBIOS chassis type ("Rack Mount Chassis"), or "Unknown (0xNN)". **/
std::string ChassisTypeName (uint8_t Type);

/** "YYYY-MM-DD HH:MM" (UTC) of minutes since 1996-01-01 00:00. **/
std::string FruDateText (uint32_t Minutes);

} // namespace fru

#endif // FORMATS_FRU_FRU_IMAGE_H_
