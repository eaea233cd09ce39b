/** @file
  The kind check of every file the simulator takes, shared by the options
  of platforminfo-sim (--fru, --setup-defaults, --pdr) and the keys of a
  board description that name the same files ([fru] file, [setup]
  defaults_file, [pdr] file): the same recognition (FileKind.h), the same
  size rules and the same messages.
**/
#ifndef SIMULATOR_BOARD_FILE_INPUTS_H_
#define SIMULATOR_BOARD_FILE_INPUTS_H_

#include "FileKind.h"

#include <Part/TomlReader.h>

#include <string>
#include <vector>

namespace sim {

/** Largest FRU dump taken: a 64 KiB device, the largest the 16-bit offsets of FRU EEPROMs reach. **/
constexpr size_t MAX_FRU_DUMP_BYTES   = 64u << 10;
/** Bound of a bare setup defaults file. **/
constexpr size_t MAX_SETUP_FILE_BYTES = 16u << 20;
/**
  How far a file for any of them is read: as far as a flash image goes, so
  that a flash image given in the wrong place is named rather than cut.
**/
constexpr size_t MAX_FILE_INPUT_BYTES = 64u << 20;

/**
  FRU dump: refuses what is no FRU dump, naming what it is and what takes
  it. A FRU image, a FRU description (built by the caller), an empty file
  and bytes of no known kind pass.
**/
bool CheckFruDumpKind (const FILE_LOOK &Look, const std::string &Shown, std::string *Error);

/**
  FRU dump sizes: more than MAX_FRU_DUMP_BYTES refused; an empty dump
  warned about; a larger device's dump cut to the 256-byte EEPROM with a
  notice; padded with FFh. A damaged image (a checksum, a length, a format
  version) is warned about with each problem the FRU decoder finds: the
  module reads it as it is.
**/
bool FitFruDump (std::vector<UINT8> *Bytes, const std::string &Shown, std::string *Error, DESCRIPTION_NOTES *Notes);

/**
  Setup defaults file: an FFS file is taken (a warning when it is not named
  as the setup defaults file, or when no FFS header is sound: a damaged
  defaults file), at most MAX_SETUP_FILE_BYTES. An empty file and every other
  kind are refused. Volumes, flash images and descriptions are the caller's
  (they mean something else for an option and a key).
**/
bool CheckSetupDefaultsKind (const FILE_LOOK &Look, size_t Size, const std::string &Shown, std::string *Error,
                             DESCRIPTION_NOTES *Notes);

/**
  Platform Data region image: raw bytes, at least PDR_IMAGE_SIZE; a file of
  any kind the simulator knows (an FFS file, a volume, a FRU image, a
  description, text, an empty file) is refused with what it is.
**/
bool CheckPdrImage (const FILE_LOOK &Look, size_t Size, const std::string &Shown, std::string *Error);

/** The board loader's kind check of a file a description key names (FILE_KIND_CHECK). **/
bool CheckDescriptionFile (FILE_USE Use, const std::string &Shown, const std::string &BaseDir,
                           std::vector<UINT8> *Bytes, std::string *Error, DESCRIPTION_NOTES *Notes);

} // namespace sim

#endif // SIMULATOR_BOARD_FILE_INPUTS_H_
