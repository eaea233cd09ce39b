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
  /**
    Address of the image's first byte in the 4 GiB space, for rebasing a
    PEIM that runs in place; without it a flash image's last byte is at
    FFFFFFFFh (FFS_TREE::Address) and a lone volume's address is unknown.
  **/
  bool         HaveBase = false;
  uint64_t     Base = 0;
  /**
    Recompress LZMA sections at liblzma's fast level (LZMA_LEVEL_FAST),
    and at the default level only when the faster, longer stream does not
    fit: for images that are booted in tests rather than shipped.
  **/
  bool         FastCompression = false;
};

enum class EDIT_KIND { Add, Replace, Remove };

/** One change to the files of an image. **/
struct FILE_EDIT {
  EDIT_KIND             Kind = EDIT_KIND::Add;
  std::vector<uint8_t>  File;     // Add, Replace: the FFS file
  GUID                  Name;     // Remove: the file taken out (Add, Replace: set from File)
};

/** What one edit did. **/
struct EDIT_DONE {
  std::string  Target;            // the volume, as VolumeLabel gives it
  std::string  Reason;            // why that volume, when it was chosen
  size_t       Offset = 0;        // of the file in its volume
};

struct ADD_RESULT {
  std::vector<uint8_t>      Image;       // the new image
  std::string               Target;      // the first edit's volume, as VolumeLabel gives it
  std::string               Reason;      // why that volume, when it was chosen
  size_t                    Offset = 0;  // of the first edit's file in its volume
  std::vector<EDIT_DONE>    Done;        // one for each edit, in order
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

/**
  The image with every edit made: files added (as AddFfsFile), files
  replaced by a file of the same name in place (growing into the free space
  or a pad file after it, a pad file taking up what it gives back), files
  removed (their space free or a pad file, their apriori entry gone too).
  The edits that land in one volume are made in one rebuild, so an
  enclosing compressed section is decoded and encoded once for all of them.
  A PEIM added or replaced in a volume that runs in place (not inside a
  compressed section, at a known address) is rebased to where it runs.

  @return false with the reason; nothing is given back then.
**/
bool EditFfsFiles (const std::vector<uint8_t> &Image, const std::vector<FILE_EDIT> &Edits, const ADD_OPTIONS &Options,
                   ADD_RESULT *Result, std::string *Error);

struct EXTRACT_REQUEST {
  std::string  File;              // GUID of the file; empty with Volume: the whole volume
  int          SectionType = -1;  // with File: the body of its first section of this type (nested ones too)
  std::string  Volume;            // "#N" or a GUID, as ADD_OPTIONS::Volume; with File: where to look
};

/**
  Bytes cut from an image: an FFS file as stored, one section's body, or a
  whole volume (decoded when it lies in a compressed section).

  @param[out] What  What was taken, for the report.
**/
bool ExtractFromImage (const std::vector<uint8_t> &Image, const EXTRACT_REQUEST &Request, std::vector<uint8_t> *Out,
                       std::string *What, std::string *Error);

/** A section type from "0x10", "16" or its name ("PE32", "pe32", "USER_INTERFACE", "UI"); -1 when none. **/
int ParseSectionType (const std::string &Text);

} // namespace flash

#endif // TOOLS_FLASH_IMAGE_FLASH_ADD_H_
