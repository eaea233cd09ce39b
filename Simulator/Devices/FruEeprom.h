/** @file
  Board FRU EEPROM model: 256 bytes on the SMBus at 8-bit address 0xFE.

  A byte-data read sends the EEPROM offset as the command byte, so offsets
  are 8-bit and wrap at 256. An image shorter than 256 bytes reads as erased
  (0xFF) past its end; bytes beyond 256 do not fit the part and are dropped.
**/
#ifndef SIMULATOR_DEVICES_FRU_EEPROM_H_
#define SIMULATOR_DEVICES_FRU_EEPROM_H_

#include "FruEepromPart.h"
#include "SmbusController.h"

#include <array>
#include <vector>

namespace sim {

constexpr UINT8  FRU_EEPROM_ADDRESS = 0xFE;
constexpr UINT8  FRU_EEPROM_ERASED  = 0xFF;

class FRU_EEPROM : public SMBUS_SLAVE {
public:
  explicit FRU_EEPROM (const std::vector<UINT8> &Image);

  BOOLEAN ReadByteData (UINT8 Command, UINT8 *Data) override;
  /** The byte lands at once (no write cycle is modelled), as QEMU's SMBus EEPROMs take it. **/
  BOOLEAN WriteByteData (UINT8 Command, UINT8 Data) override;

  const std::array<UINT8, FRU_EEPROM_SIZE> &Contents () const { return mData; }
  /** Bytes read over the bus so far. **/
  UINT64 ReadCount () const { return mReads; }
  /** Bytes written over the bus so far. **/
  UINT64 WriteCount () const { return mWrites; }

private:
  std::array<UINT8, FRU_EEPROM_SIZE> mData;
  UINT64                             mReads = 0;
  UINT64                             mWrites = 0;
};

} // namespace sim

#endif // SIMULATOR_DEVICES_FRU_EEPROM_H_
