/** @file
  SPI flash access PPI of the flash controller module. Only the read is used:
  its second operation.
**/
#ifndef PLATFORM_SERVICES_PPI_SPI_FLASH_H_
#define PLATFORM_SERVICES_PPI_SPI_FLASH_H_

#include <PiPei.h>

inline constexpr EFI_GUID gPchSpiPpiGuid =
  { 0x104c7177, 0xc2e6, 0x44f0, { 0xae, 0xe3, 0x9d, 0x0d, 0x9a, 0x52, 0xca, 0xdf } };

/** Flash region types. **/
constexpr UINT32 FlashRegionPlatformData = 4;

typedef struct PCH_SPI_PPI PCH_SPI_PPI;

typedef EFI_STATUS (EFIAPI *PCH_SPI_FLASH_READ)(
  IN PCH_SPI_PPI *This, IN UINT32 FlashRegionType, IN UINT32 Address, IN UINT32 ByteCount,
  OUT UINT8 *Buffer);

struct PCH_SPI_PPI {
  VOID                  *FlashReadSfdp;
  PCH_SPI_FLASH_READ    FlashRead;
  VOID                  *FlashWrite;
  VOID                  *FlashErase;
};

#endif
