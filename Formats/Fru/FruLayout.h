/** @file
  The FRU image layout and the helpers every job of the FRU library shares
  (building, decoding, the text view and the description reader): header and
  area offsets, the type/length byte, the zero checksum, dates in minutes
  since 1996-01-01 and the character sets of the text fields. Private to
  Formats/Fru: the API is FruImage.h.
**/
#ifndef FORMATS_FRU_FRU_LAYOUT_H_
#define FORMATS_FRU_FRU_LAYOUT_H_

#include "FruImage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fru::layout {


//
// Image layout.
//
inline constexpr uint8_t FRU_FORMAT_VERSION     = 0x01;
inline constexpr size_t  FRU_HEADER_SIZE        = 8;
inline constexpr size_t  FRU_UNIT               = 8;          // offsets and lengths count 8-byte units
inline constexpr size_t  FRU_UNITS_MAX          = 0xFF;
inline constexpr size_t  HDR_VERSION            = 0;
inline constexpr size_t  HDR_INTERNAL_USE       = 1;
inline constexpr size_t  HDR_CHASSIS            = 2;
inline constexpr size_t  HDR_BOARD              = 3;
inline constexpr size_t  HDR_PRODUCT            = 4;
inline constexpr size_t  HDR_MULTIRECORD        = 5;
inline constexpr size_t  HDR_CHECKSUM           = 7;
inline constexpr size_t  AREA_VERSION           = 0;
inline constexpr size_t  AREA_LENGTH            = 1;
inline constexpr size_t  BOARD_LANGUAGE         = 2;
inline constexpr size_t  BOARD_DATE             = 3;          // 3 bytes, least significant first
inline constexpr size_t  BOARD_FIRST_FIELD      = 6;
inline constexpr size_t  PRODUCT_LANGUAGE       = 2;
inline constexpr size_t  PRODUCT_FIRST_FIELD    = 3;
inline constexpr size_t  CHASSIS_TYPE           = 2;
inline constexpr size_t  CHASSIS_FIRST_FIELD    = 3;

//
// Type/length byte.
//
inline constexpr unsigned FIELD_TYPE_SHIFT      = 6;
inline constexpr uint8_t  FIELD_TYPE_BINARY     = 0;
inline constexpr uint8_t  FIELD_TYPE_BCD_PLUS   = 1;
inline constexpr uint8_t  FIELD_TYPE_ASCII6     = 2;
inline constexpr uint8_t  FIELD_TYPE_ASCII8     = 3;
inline constexpr uint8_t  FIELD_LENGTH_MASK     = 0x3F;
inline constexpr uint8_t  FIELD_END_OF_FIELDS   = 0xC1;
inline constexpr uint8_t  FIELD_FIRST_PRINTABLE = 0x20;

inline constexpr int      FRU_EPOCH_YEAR        = 1996;
inline constexpr int64_t  MINUTES_PER_DAY       = 24 * 60;

/** False, with Text in *Error when Error is given. **/
bool Fail (std::string *Error, std::string Text);

/** Days from 1970-01-01 of a proleptic Gregorian date. **/
int64_t DaysFromCivil (int64_t Year, unsigned Month, unsigned Day);

/** Date of a day count from 1970-01-01. **/
void CivilFromDays (int64_t Days, int64_t *Year, unsigned *Month, unsigned *Day);

/** The byte that makes the Count bytes at Bytes sum to zero. **/
uint8_t ZeroChecksum (const uint8_t *Bytes, size_t Count);

/** "YYYY-MM-DD HH:MM" of minutes since 1996-01-01 00:00. **/
std::string DateText (uint32_t Minutes);

/**
  Latin-1 bytes of UTF-8 text. False, with the character named, when a
  character lies beyond U+00FF or the text is not UTF-8.
**/
bool Utf8ToLatin1 (const std::string &Utf8, std::string *Latin1, std::string *Problem);

/** UTF-8 of Latin-1 bytes. **/
std::string Latin1ToUtf8 (const std::string &Latin1);

/** English (0 or 25): the only languages whose 8-bit field type is 8-bit text. **/
bool IsEnglish (uint8_t Language);

/** UTF-8 of 16-bit Unicode, least significant byte first (an odd last byte is shown as U+FFFD). **/
std::string Utf16ToUtf8 (const uint8_t *Bytes, size_t Count);

} // namespace fru::layout

#endif // FORMATS_FRU_FRU_LAYOUT_H_
