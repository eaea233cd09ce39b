/** @file
  platforminfo-sim flash show and flash add: the tree of a firmware image,
  compressed sections included, and an FFS file put into one of its volumes.

  Exit status 0 when done, 2 for bad input or a file that cannot be added
  (the reason on standard error; nothing is written then).
**/
#ifndef TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_
#define TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_

#include <cstddef>
#include <string>

namespace cli {

/** Listing lines `flash show` prints unless --limit says otherwise. **/
constexpr size_t FLASH_SHOW_DEFAULT_LIMIT = 5000;

/** flash show IMAGE [--limit N] [--json]. **/
int FlashShowCommand (const std::string &Path, size_t Limit, bool Json);

/** flash add IMAGE FILE.ffs -o OUT [--volume V] [--apriori]. **/
int FlashAddCommand (const std::string &Image, const std::string &File, const std::string &Output,
                     const std::string &Volume, bool Apriori);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_
