/** @file
  The board's flash image: every firmware volume found in it is handed to
  the PEI Foundation, in image order, as the volumes of the flash device.
**/
#ifndef SIMULATOR_PROVIDERS_FLASH_VOLUMES_H_
#define SIMULATOR_PROVIDERS_FLASH_VOLUMES_H_

#include <Part/BoardPart.h>

#include <optional>
#include <string>
#include <vector>

namespace sim {

/** [flash] **/
struct FLASH_DESCRIPTION {
  std::optional<std::vector<UINT8>>  FlashImage;       // a whole flash image or one volume; none: no flash volumes
  std::string                        FlashImageName;   // where it came from, for the report
};

/** Bound of a flash image file: two 32 MiB SPI flash parts. **/
constexpr size_t MAX_FLASH_IMAGE_BYTES = 64u << 20;

extern const BOARD_PART_TYPE<FLASH_DESCRIPTION> gFlashVolumes;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_FLASH_VOLUMES_H_
