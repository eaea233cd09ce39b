/** @file
  Which build of the module a board runs, as a part of the board
  description: the module's platform settings ([module]), patched into the
  host module for the board's boot (RunBoot).
**/
#ifndef SIMULATOR_BOARD_MODULE_BUILD_PART_H_
#define SIMULATOR_BOARD_MODULE_BUILD_PART_H_

#include <Part/BoardPart.h>

#include <PlatformSettings.h>

namespace sim {

/** [module] **/
struct MODULE_BUILD_DESCRIPTION {
  PLATFORM_SETTINGS  ModuleSettings = PLATFORM_SETTINGS_BUILT_IN;   // the default build's
};

/** Reads [module]; RunBoot applies the settings, the part has nothing to do at boot. **/
extern const BOARD_PART_TYPE<MODULE_BUILD_DESCRIPTION> gModuleBuildPart;

} // namespace sim

#endif // SIMULATOR_BOARD_MODULE_BUILD_PART_H_
