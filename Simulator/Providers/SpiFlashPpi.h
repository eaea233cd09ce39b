/** @file
  The SPI flash access PPI of the flash controller module, serving the
  Platform Data region (region 4) of the board's flash.
**/
#ifndef SIMULATOR_PROVIDERS_SPI_FLASH_PPI_H_
#define SIMULATOR_PROVIDERS_SPI_FLASH_PPI_H_

#include <Part/BoardPart.h>

#include <optional>
#include <vector>

namespace sim {

/** Bytes of the Platform Data region image the module reads. **/
constexpr size_t PDR_IMAGE_SIZE    = 272;
constexpr size_t PDR_FLAVOR_OFFSET = 0x64;
constexpr size_t PDR_TYPE_OFFSET   = 0x68;

/** [pdr] **/
struct SPI_FLASH_DESCRIPTION {
  std::optional<std::vector<UINT8>>  PdrImage;       // SPI flash region 4
  BOOLEAN                            SpiPpiPresent = TRUE;
  BOOLEAN                            SpiReadFails  = FALSE;
};

/** A PDR image with the given type byte (0x68) and flavour word (0x64), the rest zero. **/
std::vector<UINT8> MakePdrImage (UINT8 Type, UINT32 Flavor);

extern const BOARD_PART_TYPE<SPI_FLASH_DESCRIPTION> gSpiFlashPpi;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_SPI_FLASH_PPI_H_
