/** @file
  Input and output files of platforminfo-sim: `-` for standard input and
  output, pipes and process substitutions read like files, warnings on
  standard error, and telling board descriptions from FRU descriptions.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_CLI_FILES_H_
#define TOOLS_PLATFORMINFO_SIM_CLI_FILES_H_

#include <Board/BoardDescription.h>

#include <string>
#include <vector>

namespace cli {


/** Bound of a FRU description file. **/
constexpr size_t MAX_FRU_TOML_BYTES = 1u << 20;

/** "platforminfo-sim: warning: Text" on standard error. **/
void Warn (const std::string &Text);

/** "platforminfo-sim: notice: Text" on standard error. **/
void Notice (const std::string &Text);

/** Name of a path in messages: "standard input" for `-`. **/
std::string InputName (const std::string &Path);

/** The bytes of Path (`-`: standard input), at most MaxBytes. **/
bool ReadInput (const std::string &Path, size_t MaxBytes, std::vector<UINT8> *Out, std::string *Error);

/**
  Bytes to Path (`-`: standard output); Error gives the reason on failure.
  A file is written whole or not at all: into a temporary file beside it,
  renamed over Path once flushed; a failed or interrupted write leaves Path
  as it was.
**/
bool WriteOutput (const std::string &Path, const std::vector<UINT8> &Bytes, std::string *Error);

/**
  False, with Error naming the input, when Output (the value of -o) names
  one of Inputs: the same path, a symbolic link to it or a hard link of it.
  A command refuses that before it reads anything: inputs are never changed.
**/
bool CheckOutputIsNoInput (const std::string &Output, const std::vector<std::string> &Inputs, std::string *Error);

/**
  --board: a value with a `/` or ending in `.toml` is a description file;
  any other value names a built-in board, even when a file of that name
  exists. A FRU description given here is named as such.
**/
bool ResolveBoard (const std::string &Argument, sim::BOARD_DESCRIPTION *Board, std::string *Error);

/**
  A FRU image from a FRU description (TOML): notices go to standard error;
  a description without any area gets a warning. A board description given
  here is named as such.
**/
bool BuildFruFromToml (const std::string &Path, std::vector<UINT8> *Image, std::string *Error,
                       bool *HasArea = nullptr);

/** A FRU image from the text of a FRU description; Path names it in messages. **/
bool BuildFruFromText (const std::string &Path, const std::string &Text, std::vector<UINT8> *Image,
                       std::string *Error, bool *HasArea = nullptr);

/**
  --fru: a FRU description when Path ends in `.toml`, else a raw dump
  (`-`: standard input). A dump larger than the 256-byte EEPROM (from a
  larger device) gives its first 256 bytes, with a notice; an empty dump a
  warning. The image is padded to the EEPROM with FFh.
**/
bool LoadFruImage (const std::string &Path, std::vector<UINT8> *Image, std::string *Error);

/** True when Image holds at least one firmware volume header (sound or not). **/
bool HasVolumeHeader (const std::vector<UINT8> &Image);

/**
  --flash: a flash image or one firmware volume (`-`: standard input) as the
  board's flash, in place of its built-in defaults file. Bytes without any
  volume header (an empty file, an FFS file, a FRU image, a description) are
  refused with what they look like and the option that takes them.
**/
bool LoadFlashImage (const std::string &Path, sim::BOARD_DESCRIPTION *Board, std::string *Error);


/**
  --setup-defaults (`-`: standard input): an FFS file replaces the board's
  defaults file (a damaged one too, with a warning); a firmware volume or
  flash image becomes the board's flash in place of it, as
  scripts/run-qemu.sh --setup-defaults takes one; a defaults file
  description is built. An empty file, a FRU image and the other
  descriptions are refused with the option that takes them.
**/
bool LoadSetupDefaults (const std::string &Path, sim::BOARD_DESCRIPTION *Board, std::string *Error);

/** The attribute names the module's overlays read (OverlayAttributeName), each once, in the order they read them. **/
const std::vector<std::string> &KnownAttributeNames ();

/**
  A warning, starting with Where, when Name is no attribute the module's
  overlays read: most often a slip of the keyboard, so the closest name
  they read is suggested.
**/
void CheckAttributeName (const std::string &Where, const std::string &Name);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_CLI_FILES_H_
