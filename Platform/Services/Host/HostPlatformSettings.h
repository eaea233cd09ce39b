/** @file
  Host builds: patch the module's platform settings (PlatformSettings.h)
  for one boot or one test, and put the built-in values back afterwards.
**/
#ifndef PLATFORM_SERVICES_HOST_PLATFORM_SETTINGS_H_
#define PLATFORM_SERVICES_HOST_PLATFORM_SETTINGS_H_

#include <PlatformSettings.h>

/** Holds the settings it was given while it lives; the built-in ones after. **/
class HOST_PLATFORM_SETTINGS_PATCH {
public:
  explicit HOST_PLATFORM_SETTINGS_PATCH (const PLATFORM_SETTINGS &Settings) { gPlatformSettings = Settings; }
  ~HOST_PLATFORM_SETTINGS_PATCH () { gPlatformSettings = PLATFORM_SETTINGS_BUILT_IN; }
  HOST_PLATFORM_SETTINGS_PATCH (const HOST_PLATFORM_SETTINGS_PATCH &) = delete;
  HOST_PLATFORM_SETTINGS_PATCH &operator= (const HOST_PLATFORM_SETTINGS_PATCH &) = delete;
};

#endif
