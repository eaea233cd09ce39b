/** @file
  Puts an FFS file into the free space of a firmware volume of an image,
  also when that volume sits inside a compressed section of a volume-image
  file: every enclosing piece is rebuilt on the way out (the volume-image
  section, the LZMA section recompressed with its own properties and
  dictionary size and the real uncompressed size, the enclosing file's size
  and checksums), the rest of the image stays byte for byte.

  Nothing is moved but pad files: a file that changes size must be the last
  one of its volume or be followed by a pad file that absorbs the change; a
  section that changes size must be the last of its file or decoded data.
  Volumes keep their length, so volume headers and their checksums stay
  valid as they are.
**/
#ifndef TOOLS_FLASH_IMAGE_FLASH_ADD_H_
#define TOOLS_FLASH_IMAGE_FLASH_ADD_H_

#include "FfsTree.h"

#include <string>
#include <vector>

namespace flash {

struct ADD_OPTIONS {
  /** Target volume: "#N" (or N) of the listing, its name GUID, or the GUID of the volume-image file holding it; empty: chosen. **/
  std::string  Volume;
  /** Also list the file in the PEI apriori file of the volume (made when there is none). **/
  bool         Apriori = false;
};

struct ADD_RESULT {
  std::vector<uint8_t>      Image;       // the new image
  std::string               Target;      // the volume, as VolumeLabel gives it
  std::string               Reason;      // why that volume, when it was chosen
  size_t                    Offset = 0;  // of the new file in its volume
  std::vector<std::string>  Steps;       // what was rewritten, innermost first
};

/**
  Checks an FFS file given to `flash add`: header and data checksums, the
  size against the bytes, the sections tiling its data.

  @return false with the reason.
**/
bool CheckFfsFile (const std::vector<uint8_t> &File, std::string *Error);

/**
  The image with File added (see the file comment).

  @return false with the reason when the file is malformed, its GUID is
          already in the image, the volume is not found or ambiguous, it
          does not fit, or an enclosing section or file cannot be rebuilt.
**/
bool AddFfsFile (const std::vector<uint8_t> &Image, const std::vector<uint8_t> &File, const ADD_OPTIONS &Options,
                 ADD_RESULT *Result, std::string *Error);

} // namespace flash

#endif // TOOLS_FLASH_IMAGE_FLASH_ADD_H_
