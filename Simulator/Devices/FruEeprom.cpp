/** @file
  Board FRU EEPROM model.
**/
#include "FruEeprom.h"

#include <algorithm>

namespace sim {

FRU_EEPROM::FRU_EEPROM (
  const std::vector<UINT8>  &Image
  )
{
  mData.fill (FRU_EEPROM_ERASED);
  std::copy_n (Image.begin (), std::min (Image.size (), mData.size ()), mData.begin ());
}

BOOLEAN
FRU_EEPROM::ReadByteData (
  UINT8  Command,
  UINT8  *Data
  )
{
  // The command byte is the offset; an 8-bit offset covers the whole part.
  *Data = mData[Command];
  mReads++;
  return TRUE;
}

BOOLEAN
FRU_EEPROM::WriteByteData (
  UINT8  Command,
  UINT8  Data
  )
{
  mData[Command] = Data;
  mWrites++;
  return TRUE;
}

} // namespace sim
