/** @file
  The board assembly: the list of board parts and the wiring between them.
  The list's order is the order in which the parts attach their devices,
  install what they provide (so the order of the PPIs in the database),
  collect, report, and read their TOML tables.

  Wiring: what one part's device models take from another part's settings.
  - the SMBus controller exists only where the machine has B0:D31:F4 (the
    machine shape of [machine]);
  - its function's revision id is the PCH's ([pch] revision_id);
  - the board FRU EEPROM of [fru] (image and faults) sits on it at 0xFE;
  - a flash image of [flash] replaces the built-in setup defaults of
    [setup];
  - the SPI flash PPI of [pdr] reads the regions of a full SPI image of
    [flash] (one with a flash descriptor) at their descriptor offsets; a
    [pdr] image still stands for region 4;
  - GPIO settings need the sideband bridge of the machine shape (checked
    when a description is read).
**/
#include "BoardParts.h"

#include <Devices/FruEeprom.h>
#include <Formats/FirmwareVolume/FlashDescriptor.h>
#include <Part/TomlReader.h>

namespace sim {

namespace {

/** A part's ReadToml over its slice, when it has one. **/
template <const auto &TYPE>
bool
ReadSlice (
  BOARD_TOML         &Toml,
  BOARD_DESCRIPTION  &Board
  )
{
  return TYPE.ReadToml == nullptr || TYPE.ReadToml (Toml, Board);
}

/** A part's object built from its slice, when it has one. **/
template <const auto &TYPE>
std::unique_ptr<BOARD_PART>
CreateFromSlice (
  const BOARD_DESCRIPTION  &Board
  )
{
  return TYPE.Create == nullptr ? nullptr : TYPE.Create (Board);
}

/** The list entry of a part that sees only its slice. **/
template <const auto &TYPE>
constexpr PART_ENTRY
Slice ()
{
  return { TYPE.Name, ReadSlice<TYPE>, CreateFromSlice<TYPE> };
}

/** The list entry of a part whose object the wiring builds (Create). **/
template <const auto &TYPE>
constexpr PART_ENTRY
Wired (
  std::unique_ptr<BOARD_PART>  (*Create)(const BOARD_DESCRIPTION &Board)
  )
{
  return { TYPE.Name, ReadSlice<TYPE>, Create };
}

/**
  A flash image brings its own setup defaults: the built-in defaults
  volume gives way to the image's (a file of [setup] stays).
**/
bool
ReadWiredFlash (
  BOARD_TOML         &Toml,
  BOARD_DESCRIPTION  &Board
  )
{
  if (!ReadSlice<gFlashVolumes>(Toml, Board)) {
    return false;
  }
  const TOML_TABLE *Flash = Toml.Section ("flash");
  if (Toml.Ok () && Flash != nullptr && Flash->Table ().contains ("image")) {
    DropBuiltinSetupDefaults (Board);
  }
  return true;
}

/** The SPI flash PPI, reading the regions of the flash image when it is a full SPI image. **/
std::unique_ptr<BOARD_PART>
CreateWiredSpiFlash (
  const BOARD_DESCRIPTION  &Board
  )
{
  SPI_FLASH_WIRING Wiring;
  if (Board.FlashImage.has_value ()) {
    const std::vector<UINT8>      &Image      = *Board.FlashImage;
    const flash::FLASH_DESCRIPTOR Descriptor = flash::ReadFlashDescriptor (Image.data (), Image.size ());
    if (Descriptor.Found && Descriptor.Problem.empty ()) {
      Wiring.Image = &Image;
      for (const flash::FLASH_REGION &Region : Descriptor.Regions) {
        Wiring.Regions.push_back ({ Region.Defined ? TRUE : FALSE, Region.Base, Region.Limit });
      }
    }
  }
  return CreateSpiFlashPart (Board, std::move (Wiring));
}

/** The SMBus controller's part, wired as SmbusWiring says. **/
std::unique_ptr<BOARD_PART>
CreateWiredSmbus (
  const BOARD_DESCRIPTION  &Board
  )
{
  return CreateSmbusPart (Board, SmbusWiring (Board));
}

} // namespace

SMBUS_WIRING
SmbusWiring (
  const BOARD_DESCRIPTION  &Board
  )
{
  SMBUS_WIRING Wiring;
  Wiring.Present    = Board.SmbusPresentSet ? Board.SmbusPresent : Board.Machine.SmbusFunction;
  Wiring.RevisionId = Board.PchRevisionId;
  if (Board.FruImage.has_value ()) {
    const std::vector<UINT8> *Image = &*Board.FruImage;
    Wiring.Slaves.push_back ({ Board.FruSmbusAddress, Board.FruFaults,
                               [Image](BOARD &On) -> SMBUS_SLAVE * { return On.Own<FRU_EEPROM>(*Image); } });
  }
  return Wiring;
}

std::span<const PART_ENTRY>
BoardParts ()
{
  /**
    Devices attach in this order, providers install in this order (so their
    PPIs are in the database in this order), and a description's tables are
    read in this order, which is the order of its known tables in messages.
    A new part goes at the end unless it must come before one of these.
  **/
  static const PART_ENTRY Parts[] = {
    Slice<gProcessorPart> (),                   // [cpu]            devices: processors
    Slice<gPchDevicesPart> (),                  // [pch] [machine] [cmos] [superio] [uart]  CMOS, post codes, PM timer, bridges, Super I/O, UARTs
    Slice<gPeiFoundationPart> (),               // [pei]            the PEI Foundation's own keys (RunBoot runs it)
    Slice<gNullInterfacePpis> (),               // [pei]            provider: PPIs another module installed without an
                                                //                  interface, before the board's own instances
    Slice<gReadOnlyVariablePpi> (),             // [pei]            provider: read-only variable PPI
    Wired<gSmbusPart> (CreateWiredSmbus),       // [smbus]          devices: SMBus host controller, FRU EEPROM on it
    Slice<gFruEepromPart> (),                   // [fru]            the FRU EEPROM image and faults (on the SMBus: above)
    Wired<gSpiFlashPpi> (CreateWiredSpiFlash),  // [pdr]            provider: SPI flash PPI, Platform Data region (or a full SPI image's regions)
    Slice<gBoardDebugPpi> (),                   // [pei]            provider: board debug PPI
    Slice<gMpServicesPpi> (),                   // [pei]            provider: MP services PPI
    Slice<gGpioPart> (),                        // [gpio]           devices: GPIO community 0 fault
    Slice<gSetupDefaultsVolume> (),             // [setup]          provider: setup defaults firmware volume
    { gFlashVolumes.Name, ReadWiredFlash, CreateFromSlice<gFlashVolumes> },
                                                // [flash]          provider: the volumes of the flash image, after the one above
    Slice<gHostStateTable> (),                  // [pei]            provider: host-state pointer table HOB
    Slice<gLpcDecodePart> (),                   // [lpc_decode] [cpld]  devices: CPLD and board windows behind the LPC/eSPI bridge
    Slice<gSidebandPart> (),                    // [sideband]       the sideband bridge's busy time and fault
    Slice<gAttributeStorePpi> (),               // [attributes]     provider: attribute read and attribute direct PPIs
    Slice<gPlatformMapPpi> (),                  // [platform_id] [namespace_map]  provider: platform id and namespace map PPIs
    Slice<gPcdPpi> (),                          // [pcd]            provider: PCD PPI
    Slice<gModuleBuildPart> (),                 // [module]         the module build's platform settings (RunBoot applies them)
    Slice<gExpectPart> (),                      // [expect]         what the boot should give (checked by the programs)
  };
  return Parts;
}

bool
CheckGpioSwitchesCanAct (
  const BOARD_DESCRIPTION  &Board,
  const std::string        &Switch,
  std::string              *Error
  )
{
  if (Board.Machine.SidebandBridge) {
    return true;
  }
  const bool Asked = Board.GpioProgramFails || Board.GpioBoardTable.has_value () || !Board.GpioPads.empty () ||
                     Board.GpioUnlockRefused;
  if (!Asked) {
    return true;
  }
  *Error = Switch + ": this machine has no sideband bridge (B0:D31:F1) and so no GPIO communities (as on [machine] "
           "kind = \"q35\"); a GPIO fault, board table or pad state cannot act there";
  return false;
}

} // namespace sim
