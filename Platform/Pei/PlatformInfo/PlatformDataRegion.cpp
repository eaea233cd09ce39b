/** @file
  Platform Data region of the SPI flash: a 272-byte copy of the platform
  information kept by the flash image, used when the FRU cannot be reached.
**/
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <Library/DebugLib.h>
#include <Ppi/SpiFlash.h>

namespace {

constexpr CONST CHAR8 *PLATFORM_INFO_FILE = "Platform/Pei/PlatformInfo/PlatformInfo";
constexpr UINTN LINE_LOCATE_SPI = 133;
constexpr UINTN LINE_READ_PDR   = 149;

/** Platform types a Platform Data region may carry. **/
constexpr UINT8 PDR_TYPE_FIRST = 0x01;
constexpr UINT8 PDR_TYPE_LAST  = 0x25;

} // namespace

/**
  Read the Platform Data region image and check its platform type.

  @param[in]  PeiServices  The PEI Services table.
  @param[out] Image        272-byte image in the record layout.

  @retval EFI_SUCCESS               The type is one of 1..0x25.
  @retval EFI_INCOMPATIBLE_VERSION  The type is outside 1..0x25; byte 0x68 becomes 0xFF.
  @return                           The error of locating the SPI PPI or of the read.
**/
EFI_STATUS
EFIAPI
ReadPlatformDataRegion (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  OUT PLATFORM_INFO_RECORD   *Image
  )
{
  EFI_STATUS   Status;
  PCH_SPI_PPI  *SpiPpi;
  UINT8        Type;

  SpiPpi = NULL;
  Status = (*PeiServices)->LocatePpi (PeiServices, &gPchSpiPpiGuid, 0, NULL, (VOID **)&SpiPpi);
  if (!EFI_ERROR (Status) && (SpiPpi == NULL)) {
    // Installed without an interface: as good as absent.
    Status = EFI_NOT_FOUND;
  }
  ASSERT_EFI_ERROR_AT (PLATFORM_INFO_FILE, LINE_LOCATE_SPI, Status);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = SpiPpi->FlashRead (SpiPpi, FlashRegionPlatformData, 0, sizeof (*Image), (UINT8 *)Image);
  ASSERT_EFI_ERROR_AT (PLATFORM_INFO_FILE, LINE_READ_PDR, Status);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Type = Image->BoardId;
  if ((Type >= PDR_TYPE_FIRST) && (Type <= PDR_TYPE_LAST)) {
    DEBUG ((DEBUG_ERROR, "Platform Info from PDR: Type = %x\n", Type));
    return EFI_SUCCESS;
  }

  DEBUG ((
    DEBUG_ERROR,
    "PIT from SPI PDR reports Platform ID as %x. This is unknown ID. Assuming Greencity Platform!\n",
    Type
    ));
  Image->BoardId = BOARD_ID_UNKNOWN;
  return EFI_INCOMPATIBLE_VERSION;
}
