/** @file
  FRU image tool: the layout helpers shared by its jobs (checksum, dates,
  the character sets of the text fields), and dates as the board area keeps them.
**/
#include "FruLayout.h"

#include <cstdio>

namespace fru {

namespace layout {

bool
Fail (
  std::string  *Error,
  std::string  Text
  )
{
  if (Error != nullptr) {
    *Error = std::move (Text);
  }
  return false;
}

/** Days from 1970-01-01 of a proleptic Gregorian date. **/
int64_t
DaysFromCivil (
  int64_t   Year,
  unsigned  Month,
  unsigned  Day
  )
{
  Year -= Month <= 2 ? 1 : 0;
  const int64_t  Era = (Year >= 0 ? Year : Year - 399) / 400;
  const unsigned Yoe = static_cast<unsigned>(Year - Era * 400);
  const unsigned Doy = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + static_cast<int64_t>(Doe) - 719468;
}

/** Date of a day count from 1970-01-01. **/
void
CivilFromDays (
  int64_t   Days,
  int64_t   *Year,
  unsigned  *Month,
  unsigned  *Day
  )
{
  Days += 719468;
  const int64_t  Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const unsigned Doe = static_cast<unsigned>(Days - Era * 146097);
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp  = (5 * Doy + 2) / 153;
  *Day   = Doy - (153 * Mp + 2) / 5 + 1;
  *Month = Mp < 10 ? Mp + 3 : Mp - 9;
  *Year  = static_cast<int64_t>(Yoe) + Era * 400 + (*Month <= 2 ? 1 : 0);
}

uint8_t
ZeroChecksum (
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < Count; Index++) {
    Sum = static_cast<uint8_t>(Sum + Bytes[Index]);
  }
  return static_cast<uint8_t>(0x100 - Sum);
}

/** "YYYY-MM-DD HH:MM" of minutes since 1996-01-01 00:00. **/
std::string
DateText (
  uint32_t  Minutes
  )
{
  int64_t  Year;
  unsigned Month;
  unsigned Day;
  CivilFromDays (DaysFromCivil (FRU_EPOCH_YEAR, 1, 1) + Minutes / MINUTES_PER_DAY, &Year, &Month, &Day);
  unsigned Of = static_cast<unsigned>(Minutes % MINUTES_PER_DAY);
  char     Text[32];
  std::snprintf (Text, sizeof Text, "%04lld-%02u-%02u %02u:%02u", static_cast<long long>(Year), Month, Day, Of / 60,
                 Of % 60);
  return Text;
}

/**
  Latin-1 bytes of UTF-8 text. False, with the character named, when a
  character lies beyond U+00FF or the text is not UTF-8.
**/
bool
Utf8ToLatin1 (
  const std::string  &Utf8,
  std::string        *Latin1,
  std::string        *Problem
  )
{
  std::string Out;
  for (size_t Index = 0; Index < Utf8.size ();) {
    uint8_t  Lead = static_cast<uint8_t>(Utf8[Index]);
    size_t   More = Lead < 0x80 ? 0 : (Lead & 0xE0) == 0xC0 ? 1 : (Lead & 0xF0) == 0xE0 ? 2 : (Lead & 0xF8) == 0xF0 ? 3 : 4;
    if (More == 4 || Index + More >= Utf8.size ()) {
      return Fail (Problem, "is not valid UTF-8 at byte " + std::to_string (Index));
    }
    uint32_t Code = More == 0 ? Lead : Lead & (0x3F >> More);
    for (size_t Next = 1; Next <= More; Next++) {
      uint8_t Continuation = static_cast<uint8_t>(Utf8[Index + Next]);
      if ((Continuation & 0xC0) != 0x80) {
        return Fail (Problem, "is not valid UTF-8 at byte " + std::to_string (Index));
      }
      Code = (Code << 6) | (Continuation & 0x3F);
    }
    if (Code > 0xFF) {
      char Name[16];
      std::snprintf (Name, sizeof Name, "U+%04X", static_cast<unsigned>(Code));
      return Fail (Problem, "character " + std::string (Name) + " '" + Utf8.substr (Index, More + 1) +
                   "' does not fit an 8-bit (Latin-1) text field");
    }
    Out += static_cast<char>(Code);
    Index += More + 1;
  }
  *Latin1 = std::move (Out);
  return true;
}

/** UTF-8 of Latin-1 bytes. **/
std::string
Latin1ToUtf8 (
  const std::string  &Latin1
  )
{
  std::string Out;
  for (unsigned char Character : Latin1) {
    if (Character < 0x80) {
      Out += static_cast<char>(Character);
    } else {
      Out += static_cast<char>(0xC0 | (Character >> 6));
      Out += static_cast<char>(0x80 | (Character & 0x3F));
    }
  }
  return Out;
}

/** English (0 or 25): the only languages whose 8-bit field type is 8-bit text. **/
bool
IsEnglish (
  uint8_t  Language
  )
{
  return Language == FRU_LANGUAGE_ENGLISH || Language == FRU_LANGUAGE_ENGLISH_CODE;
}

/** UTF-8 of 16-bit Unicode, least significant byte first (an odd last byte is shown as U+FFFD). **/
std::string
Utf16ToUtf8 (
  const uint8_t  *Bytes,
  size_t         Count
  )
{
  std::string Out;
  for (size_t Index = 0; Index < Count; Index += 2) {
    uint32_t Code = Index + 1 < Count ? static_cast<uint32_t>(Bytes[Index] | (Bytes[Index + 1] << 8)) : 0xFFFD;
    if (Code < 0x80) {
      Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
      Out += static_cast<char>(0xC0 | (Code >> 6));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      Out += static_cast<char>(0xE0 | (Code >> 12));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }
  return Out;
}

} // namespace layout

using namespace layout;

bool
FruMinutesFromDate (
  int       Year,
  int       Month,
  int       Day,
  int       Hour,
  int       Minute,
  uint32_t  *Minutes
  )
{
  if (Month < 1 || Month > 12 || Day < 1 || Day > 31 || Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59) {
    return false;
  }
  int64_t Days  = DaysFromCivil (Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) -
                  DaysFromCivil (FRU_EPOCH_YEAR, 1, 1);
  int64_t Total = Days * MINUTES_PER_DAY + Hour * 60 + Minute;
  if (Total < 0 || Total > FRU_MINUTES_MAX) {
    return false;
  }
  *Minutes = static_cast<uint32_t>(Total);
  return true;
}

std::string
FruDateText (
  uint32_t  Minutes
  )
{
  return DateText (Minutes);
}

} // namespace fru
