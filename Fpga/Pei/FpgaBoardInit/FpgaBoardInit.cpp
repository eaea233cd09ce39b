/** @file
  Board-init PPI of the FPGA board support, installed as the last library
  constructor. This board carries no FPGA: the operations answer "none".
**/
#include <Fpga/Pei/FpgaBoardInit/FpgaBoardInit.h>

#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>

namespace {

constexpr CONST CHAR8 *FPGA_BOARD_INIT_FILE = "Fpga/Pei/FpgaBoardInit/FpgaBoardInit";
constexpr UINTN LINE_INSTALL_PPI = 72;
constexpr UINT8 FPGA_NONE        = 0xFF;

UINT8 EFIAPI
FpgaGetBoardType (
  VOID
  )
{
  return FPGA_NONE;
}

EFI_STATUS EFIAPI
FpgaBoardInit (
  VOID
  )
{
  return EFI_UNSUPPORTED;
}

UINT8 EFIAPI
FpgaGetSocketConfig (
  VOID
  )
{
  return FPGA_NONE;
}

constexpr FPGA_BOARD_INIT_PPI mFpgaBoardInitPpi = {
  FpgaGetBoardType,
  FpgaBoardInit,
  FpgaGetSocketConfig
};

constexpr EFI_PEI_PPI_DESCRIPTOR mFpgaBoardInitPpiList = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
  &gFpgaBoardInitPpiGuid,
  const_cast<FPGA_BOARD_INIT_PPI *>(&mFpgaBoardInitPpi)
};

} // namespace

/**
  Install the board-init PPI.

  @return The status of the installation (reported when it fails).
**/
EFI_STATUS
EFIAPI
FpgaBoardInitConstructor (
  VOID
  )
{
  EFI_STATUS  Status;

  Status = PeiServicesInstallPpi (&mFpgaBoardInitPpiList);
  ASSERT_EFI_ERROR_AT (FPGA_BOARD_INIT_FILE, LINE_INSTALL_PPI, Status);
  return Status;
}
