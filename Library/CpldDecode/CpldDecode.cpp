/** @file
  CPLD I/O decode. The board CPLD sits at E0h-EFh behind the LPC/eSPI
  bridge; until the bridge forwards those ports, cycles to them reach no
  device. The board windows at CA0h, CB0h and 680h are always LPC ports.
**/
#include <Library/CpldDecode/CpldDecode.h>

#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PciLib.h>
#include <Library/PeiDxeSmmPchCycleDecodingLib/PchCycleDecodingLib.h>
#include <Library/PeiDxeSmmPchPcrLib/PchPcrLib.h>
#include <Library/SysHostPointerLib/SysHostPointerLib.h>

namespace {

/** A board window: first port and length. **/
struct DECODE_WINDOW {
  UINT16  Base;
  UINT32  Length;
};

/** Windows decoded on LPC in both modes, in the order they are requested. **/
constexpr DECODE_WINDOW BOARD_LPC_WINDOWS[] = {
  //  Base    Length
  { 0x0CA0, 16 },
  { 0x0CB0,  4 },
  { 0x0680,  4 },
};

/** The CPLD window, on LPC in LPC mode. **/
constexpr DECODE_WINDOW CPLD_WINDOW = { 0x00E0, 16 };

/** LPC/eSPI bridge configuration registers, from its flat base. **/
constexpr UINTN  R_LPC_CFG_A0         = 0xA0;
constexpr UINT32 B_LPC_CFG_A0_CS1     = BIT14;
constexpr UINTN  R_LPC_CFG_CS1_GEN_DEC = 0xA4;
constexpr UINTN  R_LPC_CFG_ESPI_DC    = 0xDC;
constexpr UINT8  B_LPC_CFG_ESPI_MODE  = BIT2;

/** Base E0h, address bits 3:2 don't-care, enabled: E0h-EFh. **/
constexpr UINT32 V_CS1_GEN_DEC_CPLD   = 0x000C00E1;

/** DMI port: CS1# lock and the mirror of the CS1# range. **/
constexpr UINT32 R_PCH_DMI_PCR_CS1LOCK   = 0x2234;
constexpr UINT32 B_PCH_DMI_PCR_CS1LOCK   = BIT31;
constexpr UINT32 R_PCH_DMI_PCR_CS1GEN_DEC = 0x27BC;

/** Record for the start of bus 0 device 31 function 0, 32-bit configuration access. **/
constexpr UINT32 LPC_REGISTER_LOCATION = 0x000F8000;
constexpr UINT32 LPC_REGISTER_ACCESS   = 0x00000200;

/** Register-access service block: function table pointer, function index. **/
constexpr UINTN  REG_ACCESS_FUNCTION_TABLE  = 0xF0;
constexpr UINTN  REG_ACCESS_FLAT_ADDRESS    = 3;

} // namespace

/**
  Flat memory address of the LPC/eSPI bridge's configuration space, from the
  register-access service in slot 2 of the host-state pointer table.

  When the table, the slot, the function table or the function is missing,
  the address is formed from the PCI Express configuration base directly:
  the same address the service gives, without calling through NULL.

  @return Flat address of bus 0 device 31 function 0, register 0.
**/
UINTN
EFIAPI
LpcEspiConfigBaseGet (
  VOID
  )
{
  REGISTER_ADDRESS_RECORD           Record;
  UINT8                             *Block;
  REGISTER_FLAT_ADDRESS_GET         *Functions;
  REGISTER_FLAT_ADDRESS_GET         FlatAddressGet;

  Record.Location        = LPC_REGISTER_LOCATION;
  Record.SegmentCount    = 0;
  Record.AccessTypeWidth = LPC_REGISTER_ACCESS;
  Record.Attributes      = 0;

  FlatAddressGet = NULL;
  Block          = (UINT8 *)(UINTN)GetSysHostPointer (SYS_HOST_POINTER_REG_ACCESS);
  if (Block != NULL) {
    Functions = *(REGISTER_FLAT_ADDRESS_GET **)(Block + REG_ACCESS_FUNCTION_TABLE);
    if (Functions != NULL) {
      FlatAddressGet = Functions[REG_ACCESS_FLAT_ADDRESS];
    }
  }
  if (FlatAddressGet == NULL) {
    return PciExpressRegisterAddress (PCI_EXPRESS_LIB_ADDRESS (0, 31, 0, 0));
  }
  return FlatAddressGet (&Record);
}

/**
  Decode E0h-EFh on eSPI CS1#: the range register, its DMI mirror, then
  bit 14 of A0h. The single CS1# range is overwritten whatever it held.

  @retval EFI_SUCCESS      Written.
  @retval EFI_UNSUPPORTED  The CS1# registers are locked; nothing written.
**/
EFI_STATUS
EFIAPI
PcheSPICs1GenIoRangeSet (
  VOID
  )
{
  UINTN  LpcBase;

  DEBUG ((DEBUG_INFO, "PcheSPICs1GenIoRangeSet - Decode eSPI CS1# Generic I/O Range (Offset A4h) for CPLD/SPIVU.\n"));
  if ((PcrRead32 (PID_DMI, R_PCH_DMI_PCR_CS1LOCK) & B_PCH_DMI_PCR_CS1LOCK) != 0) {
    DEBUG ((DEBUG_ERROR, "PCH_ERROR: PcheSPICs1GenIoRangeSet returns EFI_UNSUPPORTED.\n"));
    return EFI_UNSUPPORTED;
  }
  LpcBase = LpcEspiConfigBaseGet ();
  MmioWrite32 (LpcBase + R_LPC_CFG_CS1_GEN_DEC, V_CS1_GEN_DEC_CPLD);
  PcrWrite32 (PID_DMI, R_PCH_DMI_PCR_CS1GEN_DEC, V_CS1_GEN_DEC_CPLD);
  MmioOr32 (LpcBase + R_LPC_CFG_A0, B_LPC_CFG_A0_CS1);
  return EFI_SUCCESS;
}

/**
  Decode the board windows on LPC, then the CPLD on LPC or eSPI CS1#
  according to the bridge's mode. Each request's result is left to the
  request: a window that cannot be decoded stays unreachable.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS
EFIAPI
VinqPchIODecode (
  VOID
  )
{
  UINTN  LpcBase;

  for (const DECODE_WINDOW &Window : BOARD_LPC_WINDOWS) {
    (VOID)LpcGenericIoDecodeSet (Window.Base, Window.Length);
  }

  LpcBase = LpcEspiConfigBaseGet ();
  if ((MmioRead8 (LpcBase + R_LPC_CFG_ESPI_DC) & B_LPC_CFG_ESPI_MODE) != 0) {
    DEBUG ((DEBUG_INFO, "VinqPchIODecode - Decode CPLD/SPIVU via eSPI CS1 access.\n"));
    (VOID)PcheSPICs1GenIoRangeSet ();
  } else {
    DEBUG ((DEBUG_INFO, "VinqPchIODecode - Decode CPLD/SPIVU via LPC access.\n"));
    (VOID)LpcGenericIoDecodeSet (CPLD_WINDOW.Base, CPLD_WINDOW.Length);
  }
  return EFI_SUCCESS;
}
