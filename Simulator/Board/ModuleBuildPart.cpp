/** @file
  [module]: the platform settings of the module build a board runs.
**/
#include "ModuleBuildPart.h"

#include <Part/TomlReader.h>

#include <string>

namespace sim {

namespace {

// PCI numbers devices with five bits and functions with three, hence 31 and 7.
constexpr UINT64 MAX_PCI_DEVICE   = 31;
constexpr UINT64 MAX_PCI_FUNCTION = 7;
// The highest byte with bit 0 clear.
constexpr UINT64 MAX_SMBUS_8BIT   = 0xFE;

// Keys that are left out keep the value already in ModuleSettings, and a description without
// [module] changes nothing.
bool
ReadToml (
  BOARD_TOML                &Toml,
  MODULE_BUILD_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Module = Toml.Section ("module");
  if (Module == nullptr) {
    return true;
  }

  PLATFORM_SETTINGS &Settings = Board.ModuleSettings;
  Module->Unsigned ("smbus_pci_device", &Settings.PcdSmbusPciDevice, MAX_PCI_DEVICE);
  Module->Unsigned ("smbus_pci_function", &Settings.PcdSmbusPciFunction, MAX_PCI_FUNCTION);
  UINT64 Address = 0;
  // The address goes through a local so that it reaches the settings only after the check of bit
  // 0. 0xAE passes and stands for the 7-bit address 0x57; giving 0x57 itself is refused because it
  // is odd.
  if (Module->ReadUnsigned ("fru_smbus_address", 0, MAX_SMBUS_8BIT, &Address)) {
    if ((Address & 1) != 0) {
      return Module->Fail (Module->Table ().get ("fru_smbus_address")->source (),
                           Module->KeyName ("fru_smbus_address") +
                           " is an 8-bit SMBus address (the 7-bit address shifted left): bit 0 must be 0");
    }
    Settings.PcdFruSmbusAddress = static_cast<UINT8>(Address);
  }
  std::string Action;
  if (Module->String ("assert_action", &Action)) {
    if (Action == "breakpoint") {
      Settings.PcdAssertAction = ASSERT_ACTION_BREAKPOINT;
    } else if (Action == "none") {
      Settings.PcdAssertAction = ASSERT_ACTION_NONE;
    } else {
      return Module->Fail (Module->Table ().get ("assert_action")->source (),
                           Module->KeyName ("assert_action") + " = \"" + Action +
                           "\" is not an assertion action (known: breakpoint, none)");
    }
  }
  // Reports whether the reads above succeeded, as they do not return early on their own.
  return Module->Ok ();
}

} // namespace

const BOARD_PART_TYPE<MODULE_BUILD_DESCRIPTION> gModuleBuildPart = { "module-build", ReadToml, nullptr };

} // namespace sim
