/** @file
  The setup defaults file of the board's flash image, served in a firmware
  volume of its own.
**/
#ifndef SIMULATOR_PROVIDERS_SETUP_DEFAULTS_VOLUME_H_
#define SIMULATOR_PROVIDERS_SETUP_DEFAULTS_VOLUME_H_

#include <Board/BoardPart.h>

#include <optional>
#include <vector>

namespace sim {

/** [setup] **/
struct SETUP_DEFAULTS_DESCRIPTION {
  std::optional<std::vector<UINT8>>  SetupDefaultsFile;   // raw FFS file; none: no volume
};

extern const BOARD_PART_TYPE gSetupDefaultsVolume;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_SETUP_DEFAULTS_VOLUME_H_
