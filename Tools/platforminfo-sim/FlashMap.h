/** @file
  A proportional picture (SVG) of a flash image: its volumes, their files,
  the compressed sections and the volumes decoded from them, the free
  space, and where the module and the setup defaults file sit.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_FLASH_MAP_H_
#define TOOLS_PLATFORMINFO_SIM_FLASH_MAP_H_

#include <Formats/FirmwareVolume/FfsTree.h>

#include <string>

namespace report {

/** The map of Tree, one bar for the image and one for each decoded section buffer. **/
std::string FlashMapSvg (const flash::FFS_TREE &Tree);

/** The lines under the map: where the module's file and the setup defaults file were found. **/
std::string FlashMapNotes (const flash::FFS_TREE &Tree);

} // namespace report

#endif // TOOLS_PLATFORMINFO_SIM_FLASH_MAP_H_
