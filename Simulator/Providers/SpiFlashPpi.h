/** @file
  The SPI flash access PPI of the flash controller module, serving the
  Platform Data region (region 4) of the board's flash.
**/
#ifndef SIMULATOR_PROVIDERS_SPI_FLASH_PPI_H_
#define SIMULATOR_PROVIDERS_SPI_FLASH_PPI_H_

#include <Part/BoardPart.h>

#include <memory>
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

/**
  A full SPI image's regions, wired from the board's flash image: each
  region type reads at its descriptor offset, as the PCH's flash
  controller reads it; a region the descriptor does not define cannot be
  read.
**/
struct SPI_FLASH_WIRING {
  const std::vector<UINT8>  *Image = nullptr;      // none: no descriptor image
  struct REGION {
    BOOLEAN  Defined = FALSE;
    UINT32   Base = 0;
    UINT32   Limit = 0;
  };
  std::vector<REGION>       Regions;               // by region type
};

/** The SPI flash part reading the board's [pdr] and, where wired, the regions of a full SPI image. **/
std::unique_ptr<BOARD_PART> CreateSpiFlashPart (const SPI_FLASH_DESCRIPTION &Description, SPI_FLASH_WIRING Wiring);

/** A PDR image with the given type byte (0x68) and flavour word (0x64), the rest zero. **/
std::vector<UINT8> MakePdrImage (UINT8 Type, UINT32 Flavor);

extern const BOARD_PART_TYPE<SPI_FLASH_DESCRIPTION> gSpiFlashPpi;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_SPI_FLASH_PPI_H_
