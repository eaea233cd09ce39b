/** @file
  The setup defaults file of the board's flash image, served in a firmware
  volume of its own, and setup HOBs that an earlier module already built.
**/
#ifndef SIMULATOR_PROVIDERS_SETUP_DEFAULTS_VOLUME_H_
#define SIMULATOR_PROVIDERS_SETUP_DEFAULTS_VOLUME_H_

#include <Part/BoardPart.h>

#include <optional>
#include <string>
#include <vector>

namespace platforminfo_toml {
class TOML_TABLE;
} // namespace platforminfo_toml

namespace sim {

using platforminfo_toml::TOML_TABLE;

/** A setup HOB (GUID extension HOB named by a setup variable's GUID) built before the module runs. **/
struct SETUP_HOB_DESCRIPTION {
  EFI_GUID              VariableGuid{};
  std::vector<UINT8>    Data;
};

/** [setup] **/
struct SETUP_DEFAULTS_DESCRIPTION {
  std::optional<std::vector<UINT8>>   SetupDefaultsFile;       // raw FFS file; none: no volume
  std::string                         SetupDefaultsSource;     // where the file came from, for the report
  std::vector<SETUP_HOB_DESCRIPTION>  SetupHobs;               // in HOB list order
};

/** The built-in defaults file (Formats/SetupDefaults: all ten variables, documented contents). **/
VOID UseBuiltinSetupDefaults (SETUP_DEFAULTS_DESCRIPTION &Setup);

/**
  A flash image given to a board is the board's flash: it takes the place of
  the built-in defaults file. A defaults file named on its own (a raw file or
  one built from a description) is kept and still comes first.
**/
VOID DropBuiltinSetupDefaults (SETUP_DEFAULTS_DESCRIPTION &Setup);

/**
  The setup variable a table names: `variable = "SocketCommonRcConfig"` or
  `guid = "4402CA38-..."`. False after reporting a problem on Table.
**/
bool ReadSetupVariableGuid (TOML_TABLE &Table, EFI_GUID *Guid);

/** GUID of the setup variable of that table name; all zero for a name outside the table. **/
EFI_GUID SetupVariableGuid (const std::string &Name);

/** Table name of the setup variable with that GUID ("SocketCommonRcConfig"), or "". **/
std::string SetupVariableName (const EFI_GUID &Guid);

extern const BOARD_PART_TYPE<SETUP_DEFAULTS_DESCRIPTION> gSetupDefaultsVolume;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_SETUP_DEFAULTS_VOLUME_H_
