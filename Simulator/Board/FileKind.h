/** @file
  What a file given to the simulator looks like: an FFS file, a firmware
  volume, a flash image, a FRU image, one of the TOML descriptions, empty,
  or none of these. Each option of platforminfo-sim and each key of a board
  description that takes a file checks the kind (FileInputs.h), takes the
  plain meaning where there is one, and otherwise names what it was given
  and which option takes it.
**/
#ifndef SIMULATOR_BOARD_FILE_KIND_H_
#define SIMULATOR_BOARD_FILE_KIND_H_

#include <Base.h>

#include <string>
#include <vector>

namespace sim {

enum class FILE_KIND {
  Empty,              // no bytes, or a text of nothing but blanks and comments
  FfsFile,            // an FFS file header with a right checksum and a size within the file
  FirmwareVolume,     // one volume header at the start, its FvLength the whole file
  FlashImage,         // volume headers elsewhere, or more than one
  FruImage,           // an IPMI FRU common header (format version 1, right checksum) at byte 0
  BoardDescription,   // TOML that parses as a board description
  FruDescription,     // TOML that parses as a FRU description with an area
  SetupDescription,   // TOML that parses as a setup defaults file description with a section
  OtherToml,          // TOML that is none of the descriptions
  Text,               // text that is not TOML
  Other,              // bytes that are none of the above (a damaged file, a foreign dump)
};

struct FILE_LOOK {
  FILE_KIND      Kind = FILE_KIND::Other;
  /** "a firmware volume (FFSv2, 0x3000 bytes)": what the file looks like, for messages. **/
  std::string    Text;
  /** For FfsFile: the file is named as the setup defaults file. **/
  bool           SetupDefaultsName = false;
};

/**
  The kind of Bytes. BaseDir is the folder that file names in a board
  description are relative to.
**/
FILE_LOOK LookAtFile (const std::vector<UINT8> &Bytes, const std::string &BaseDir);

/** Text: no NUL and no control character other than tab, CR, LF and form feed. **/
bool IsTextBytes (const std::vector<UINT8> &Bytes);

/** True when Text holds nothing but blanks and comments. **/
bool IsEmptyToml (const std::string &Text);

/**
  Which option or command takes a file of that kind, for messages: "give it
  to --flash, or to 'setup show'". "" for Other and Empty.
**/
std::string WhereItGoes (const FILE_LOOK &Look);

} // namespace sim

#endif // SIMULATOR_BOARD_FILE_KIND_H_
