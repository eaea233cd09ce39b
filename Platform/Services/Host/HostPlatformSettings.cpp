/** @file
  The host build's patchable copy of the module's platform settings
  (PlatformSettings.h): built-in values until a simulated board sets its
  own before the boot.
**/
#include <PlatformSettings.h>

PLATFORM_SETTINGS  gPlatformSettings = PLATFORM_SETTINGS_BUILT_IN;
