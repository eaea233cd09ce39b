/** @file
  What a simulated board is made of: every switch a board description file
  (TOML) can set. The defaults describe the built-in default board.

  Each part of the board (Part/BoardPart.h) declares its own description
  struct beside its model or provider; BOARD_DESCRIPTION is all of them
  together, so a part's fields are reached directly (Board.FruImage,
  Board.HobBudget) and each part reads and is built from its own slice only
  (SPI_FLASH_DESCRIPTION &). Field names are therefore distinct across
  parts. What one part takes from another's slice is wired in
  BoardParts.cpp.
**/
#ifndef SIMULATOR_BOARD_BOARD_DESCRIPTION_H_
#define SIMULATOR_BOARD_BOARD_DESCRIPTION_H_

#include <Base.h>

#include <Board/BoardExpectations.h>
#include <Board/ModuleBuildPart.h>
#include <Board/PeiFoundationPart.h>
#include <Devices/FruEepromPart.h>
#include <Devices/GpioPart.h>
#include <Devices/LpcDecodePart.h>
#include <Devices/PchDevicesPart.h>
#include <Devices/ProcessorPart.h>
#include <Devices/SidebandPart.h>
#include <Devices/SmbusPart.h>
#include <Providers/AttributeStorePpi.h>
#include <Providers/BoardDebugPpi.h>
#include <Providers/FlashVolumes.h>
#include <Providers/HostStateTable.h>
#include <Providers/MpServicesPpi.h>
#include <Providers/NullInterfacePpis.h>
#include <Providers/PcdPpi.h>
#include <Providers/PlatformMapPpi.h>
#include <Providers/ReadOnlyVariablePpi.h>
#include <Providers/SetupDefaultsVolume.h>
#include <Providers/SpiFlashPpi.h>

#include <string>

namespace sim {

struct BOARD_DESCRIPTION :
  PROCESSOR_DESCRIPTION,
  PCH_DEVICES_DESCRIPTION,
  SMBUS_DESCRIPTION,
  FRU_EEPROM_DESCRIPTION,
  GPIO_DESCRIPTION,
  PEI_FOUNDATION_DESCRIPTION,
  NULL_INTERFACE_PPIS_DESCRIPTION,
  READ_ONLY_VARIABLE_DESCRIPTION,
  SPI_FLASH_DESCRIPTION,
  BOARD_DEBUG_DESCRIPTION,
  MP_SERVICES_DESCRIPTION,
  SETUP_DEFAULTS_DESCRIPTION,
  FLASH_DESCRIPTION,
  HOST_STATE_TABLE_DESCRIPTION,
  ATTRIBUTE_STORE_DESCRIPTION,
  PLATFORM_MAP_DESCRIPTION,
  PCD_DESCRIPTION,
  LPC_DECODE_DESCRIPTION,
  SIDEBAND_DESCRIPTION,
  MODULE_BUILD_DESCRIPTION,
  EXPECT_DESCRIPTION
{
  std::string    Name        = "default";
  std::string    Description = "Default board";
};

} // namespace sim

#endif // SIMULATOR_BOARD_BOARD_DESCRIPTION_H_
