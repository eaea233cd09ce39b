/** @file
  platforminfo-sim flash show, add, replace, remove and extract: the tree
  of a firmware image, compressed sections included, and FFS files put
  into, replaced in, taken out of or cut from its volumes.

  The commands that write an image never change their input: the result is
  parsed back, then written to a temporary file beside OUT and renamed to
  OUT when complete, so OUT is either the old file or the whole new one.

  Exit status 0 when done, 2 for bad input or an edit that cannot be made
  (the reason on standard error; nothing is written then).
**/
#ifndef TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_
#define TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

/** Listing lines `flash show` prints unless --limit says otherwise. **/
constexpr size_t FLASH_SHOW_DEFAULT_LIMIT = 5000;

/** flash show IMAGE [--limit N] [--json] [--html FILE]. **/
int FlashShowCommand (const std::string &Path, size_t Limit, bool Json, const std::string &Html = "");

/** What flash add, replace and remove are given. **/
struct FLASH_EDIT_ARGS {
  std::string               Image;
  std::vector<std::string>  Files;     // FFS files (add, replace) or GUIDs (remove)
  std::string               Output;
  std::string               Volume;
  bool                      Apriori = false;
  std::string               Base;      // --base: the image's first byte in the 4 GiB space
  bool                      Fast = false;   // --fast: liblzma's fast level, the default level where that does not fit
};

/** flash add IMAGE FILE.ffs... -o OUT [--volume V] [--apriori] [--base ADDRESS]. **/
int FlashAddCommand (const FLASH_EDIT_ARGS &Args);

/** flash replace IMAGE FILE.ffs... -o OUT [--volume V] [--base ADDRESS]. **/
int FlashReplaceCommand (const FLASH_EDIT_ARGS &Args);

/** flash remove IMAGE GUID... -o OUT [--volume V]. **/
int FlashRemoveCommand (const FLASH_EDIT_ARGS &Args);

/** flash extract IMAGE [GUID] -o OUT [--section TYPE] [--volume V]. **/
int FlashExtractCommand (const std::string &Image, const std::string &Guid, const std::string &Output,
                         const std::string &Section, const std::string &Volume);

/** `flash` and its commands with their options under App; a callback leaves the exit status in Status. **/
void RegisterFlashCommands (CLI::App &App, int &Status);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_FLASH_COMMANDS_H_
