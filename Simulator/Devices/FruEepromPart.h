/** @file
  The board FRU EEPROM as a part of the board description: its image (from
  a raw dump, a FRU description file or inline fields) and its faults. The
  SMBus part attaches it to the controller.
**/
#ifndef SIMULATOR_DEVICES_FRU_EEPROM_PART_H_
#define SIMULATOR_DEVICES_FRU_EEPROM_PART_H_

#include "SmbusPart.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

/** Size of the board FRU EEPROM; shorter images are padded with 0xFF (erased). **/
constexpr size_t FRU_EEPROM_SIZE = 256;

/** [fru] **/
struct FRU_EEPROM_DESCRIPTION {
  std::optional<std::vector<UINT8>>  FruImage;    // 256-byte EEPROM at FruSmbusAddress; none: no device
  SMBUS_SLAVE_FAULTS                 FruFaults;
  UINT8                              FruSmbusAddress = 0xFE;   // 8-bit; q35's EEPROMs sit at A0h-AEh
};

/** Fit a raw FRU image to the EEPROM: pad with 0xFF; false when it is larger than the EEPROM. **/
bool FitFruImage (std::vector<UINT8> *Image, std::string *Error);

/** Reads [fru]; nothing of its own at boot. **/
extern const BOARD_PART_TYPE<FRU_EEPROM_DESCRIPTION> gFruEepromPart;

} // namespace sim

#endif // SIMULATOR_DEVICES_FRU_EEPROM_PART_H_
