/** @file
  Board GPIO programming, first stage: the pad programming of the management
  SMBus pads is not part of this image yet. The step checks that the GPIO
  community of the pads (port C2h) answers; a community that reads all ones
  cannot be programmed, which sends the module to the Platform Data region.
**/
#include <Library/PeiDxeSmmGpioLib/GpioLib.h>

#include <Library/IoLib.h>

namespace {

constexpr UINTN  PCR_BASE              = 0xFD000000;
constexpr UINT8  PID_GPIO_COMMUNITY0   = 0xC2;
/** DW0 of GPP_C pad 12 ("ME_SMB0_CLK"). **/
constexpr UINT16 R_GPP_C_PAD12_DW0     = 0x0BC0;
constexpr UINT32 PCR_NOT_ANSWERING     = 0xFFFFFFFF;

constexpr UINTN
PcrAddress (
  UINT8   Port,
  UINT16  Offset
  )
{
  return PCR_BASE | ((UINTN)Port << 16) | Offset;
}

} // namespace

/**
  Program the board GPIO table.

  @retval EFI_SUCCESS      The pads' community answers.
  @retval EFI_UNSUPPORTED  The GPIO community does not answer.
**/
EFI_STATUS
EFIAPI
BoardGpioTableProgram (
  VOID
  )
{
  if (MmioRead32 (PcrAddress (PID_GPIO_COMMUNITY0, R_GPP_C_PAD12_DW0)) == PCR_NOT_ANSWERING) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

/**
  Clear every GPIO status bit of every group (not part of this image yet).
**/
VOID
EFIAPI
GpioStatusClearAll (
  VOID
  )
{
}
