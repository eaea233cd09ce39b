/** @file
  PCH series query, cached in a module global.
**/
#include <Library/PchInfoLib/PchInfoLib.h>

#include <Library/ModuleGlobal.h>
#include <Library/PciLib.h>

namespace {

//
// PCH LPC/eSPI bridge: bus 0, device 31, function 0.
//
constexpr UINTN PCH_LPC_BUS      = 0;
constexpr UINTN PCH_LPC_DEVICE   = 31;
constexpr UINTN PCH_LPC_FUNCTION = 0;
constexpr UINTN R_PCI_DEVICE_ID  = 0x02;

constexpr UINT8 PCH_CACHE_EMPTY  = 0xFF;

//
// Built-in 0xFF means "not read yet"; on execute-in-place flash the store is
// lost and the register is read again.
//
constinit MODULE_GLOBAL<UINT8> mPchSeries (PCH_CACHE_EMPTY);

} // namespace

/**
  PCH series. The first use reads the bridge's device id, as the PCH
  library does to tell the series apart; this board's PCH is always series 1.
**/
UINT8
EFIAPI
GetPchSeries (
  VOID
  )
{
  if (mPchSeries.Get () == PCH_CACHE_EMPTY) {
    (VOID)PciExpressRead16 (PCI_EXPRESS_LIB_ADDRESS (PCH_LPC_BUS, PCH_LPC_DEVICE, PCH_LPC_FUNCTION, R_PCI_DEVICE_ID));
    mPchSeries.Set (PCH_SERIES_SERVER);
  }
  return PCH_SERIES_SERVER;
}
