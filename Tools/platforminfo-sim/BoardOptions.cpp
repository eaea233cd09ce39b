/** @file
  The options that describe the board a command boots (see BoardOptions.h).
**/
#include "BoardOptions.h"

#include "AttributeValues.h"
#include "CliFiles.h"

#include <Board/BoardParts.h>
#include <Board/FileInputs.h>
#include <Part/TomlReader.h>
#include <Devices/GpioPart.h>
#include <Providers/AttributeStorePpi.h>
#include <Providers/SpiFlashPpi.h>

namespace cli {

namespace {

/** Bound of a Platform Data region file. **/
constexpr size_t MAX_PDR_BYTES  = 64u << 20;

/** "NAME=VALUE" split at the first '='; false when there is none or NAME is empty. **/
bool
SplitAssignment (
  const std::string  &Text,
  std::string        *Name,
  std::string        *Value
  )
{
  // Only the first '=' separates, so "A=B=C" gives the name "A" and the value "B=C". "A=" is
  // accepted with an empty value; "=B" is refused.
  size_t Equals = Text.find ('=');
  if (Equals == std::string::npos || Equals == 0) {
    return false;
  }

  *Name  = Text.substr (0, Equals);
  *Value = Text.substr (Equals + 1);
  return true;
}

/** The setup options of boot and setup apply, applied to the board in the order given. **/
bool
ApplySetupOptions (
  const BOARD_ARGS        &Args,
  sim::BOARD_DESCRIPTION  &Board,
  std::string             *Error
  )
{
  // The defaults file comes first, then the text attributes, the byte attributes and the PPI
  // switch. Board is changed in place, so after a failure it may hold part of the options and must
  // not be booted.
  if (!Args.SetupDefaults.empty () && !LoadSetupDefaults (Args.SetupDefaults, &Board, Error)) {
    *Error = "--setup-defaults: " + *Error;
    return false;
  }

  for (const std::string &Text : Args.Attributes) {
    std::string Name;
    std::string Value;
    if (!SplitAssignment (Text, &Name, &Value)) {
      *Error = "--attribute '" + Text + "': write NAME=TEXT, for example NodeInterleave=Disabled";
      return false;
    }
    // Each UTF-8 byte gives at most one UTF-16 unit; the NUL adds one.
    if ((Value.size () + 1) * 2 > sim::MAX_ATTRIBUTE_VALUE_BYTES) {
      *Error = "--attribute '" + Name + "': the value is too long for the attribute PPIs (16-bit size)";
      return false;
    }
    // The name and value checks do not stop the command: whatever they report, the attribute is
    // set below.
    CheckAttributeName ("--attribute '" + Name + "'", Name);
    CheckAttributeValue ("--attribute '" + Name + "'", Name, Value);
    sim::SetAttributeText (Board, Name, Value);
  }

  for (const std::string &Text : Args.AttributeBytes) {
    std::string        Name;
    std::string        Value;
    std::vector<UINT8> Bytes;
    // The hex text is parsed only when the split worked, since Value is not filled otherwise. Both
    // failures give the same message, which shows the form expected.
    if (!SplitAssignment (Text, &Name, &Value) || !sim::ParseHexBytes (Value, &Bytes)) {
      *Error = "--attribute-bytes '" + Text + "': write NAME=HEX, for example NvdimmErrInj=02";
      return false;
    }
    // The bytes are stored as given with no terminator added, so their count is compared with the
    // limit directly, unlike the text above.
    if (Bytes.size () > sim::MAX_ATTRIBUTE_VALUE_BYTES) {
      *Error = "--attribute-bytes '" + Name + "': more than 65535 bytes";
      return false;
    }
    CheckAttributeName ("--attribute-bytes '" + Name + "'", Name);
    // This loop runs after the one for --attribute, so when both options name the same attribute
    // the bytes are set last, whatever their order on the command line. The size check must stay
    // above, as the move empties Bytes.
    sim::SetAttributeBytes (Board, Name, std::move (Bytes));
  }

  // Only the two PPI switches are cleared; attributes set above stay in the board description.
  if (Args.NoAttributePpi) {
    Board.AttributeReadPpi   = FALSE;
    Board.AttributeDirectPpi = FALSE;
  }

  return true;
}

} // namespace

/** The options of `boot` that describe the board; `setup apply` takes them too. **/
VOID
AddBoardOptions (
  CLI::App    *Command,
  BOARD_ARGS  &Args
  )
{
  // CLI11 keeps references to the fields of Args and fills them when the command line is parsed,
  // so Args must live at least until then.
  Command->add_option ("-b,--board", Args.Board,
                       "Board to boot: a description file (TOML; see docs/board-description.md) or a built-in board "
                       "name (see 'platforminfo-sim boards'); default: default")
    ->type_name ("FILE|NAME");
  Command->add_option ("--fru", Args.Fru,
                       "FRU EEPROM contents replacing the board's: a raw dump (as 'ipmitool fru read' writes it; of a "
                       "larger device the first 256 bytes are used) or a FRU description; - reads standard input")
    ->type_name ("FILE");
  Command->add_option ("--pdr", Args.Pdr,
                       "Platform Data region image (raw, at least 272 bytes) replacing the board's; the module reads "
                       "it only when the GPIO step fails (see --gpio-fails); - reads standard input")
    ->type_name ("FILE");
  Command->add_option ("--flash", Args.Flash,
                       "Flash image (.bin, .fd, .rom) or one firmware volume: every sound volume in it is handed to "
                       "the PEI Foundation in image order; damaged and overlapping volumes are reported and left out. "
                       "A file without any volume header is refused; - reads standard input")
    ->type_name ("FILE");
  Command->add_flag ("--gpio-fails", Args.GpioFails,
                     "Give the module a board GPIO table with a pad number out of range (GPP_C 23), so the GPIO "
                     "step fails and the identity comes from the Platform Data region");
  Command->add_option ("--setup-defaults", Args.SetupDefaults,
                       "Setup defaults file replacing the board's: a raw FREEFORM FFS file (as 'setup build' writes "
                       "it), a firmware volume or flash image holding one (handed to the PEI Foundation, as "
                       "scripts/run-qemu.sh does), or a defaults file description; - reads standard input")
    ->type_name ("FILE");
  Command->add_option ("--attribute", Args.Attributes,
                       "Add a text attribute to the board's attribute store, or replace the one of that name "
                       "(repeatable): NodeInterleave=Disabled. A name the module never reads gets a warning")
    ->type_name ("NAME=TEXT");
  Command->add_option ("--attribute-bytes", Args.AttributeBytes,
                       "Add a raw-byte attribute, or replace the one of that name (repeatable): NvdimmErrInj=02")
    ->type_name ("NAME=HEX");
  Command->add_flag ("--no-attribute-ppi", Args.NoAttributePpi,
                     "Install neither the attribute read PPI nor the attribute direct PPI");
}

bool
PrepareBoard (
  const BOARD_ARGS        &Args,
  sim::BOARD_DESCRIPTION  &Board,
  std::string             *Error
  )
{
  // The board must be resolved before anything else, because each option below replaces a part of
  // it.
  if (!ResolveBoard (Args.Board, &Board, Error)) {
    return false;
  }

  if (!Args.Fru.empty ()) {
    // The image is loaded into a local first, so a file that cannot be read leaves the board's own
    // FRU contents as they were.
    std::vector<UINT8> Image;
    if (!LoadFruImage (Args.Fru, &Image, Error)) {
      *Error = "--fru: " + *Error;
      return false;
    }

    Board.FruImage = std::move (Image);
  }

  if (!Args.Pdr.empty ()) {
    std::vector<UINT8> Image;
    // Input is bounded by MAX_PDR_BYTES, 64 << 20 = 67108864 bytes. The check of what kind of file
    // it is needs the bytes, so it follows the read, and the board gets the image only after both.
    if (!ReadInput (Args.Pdr, MAX_PDR_BYTES, &Image, Error)) {
      *Error = "--pdr: " + *Error;
      return false;
    }

    // The same kind check as [pdr] file.
    if (!sim::CheckPdrImage (sim::LookAtFile (Image, std::string ()), Image.size (), InputName (Args.Pdr), Error)) {
      *Error = "--pdr: " + *Error;
      return false;
    }

    Board.PdrImage = std::move (Image);
  }

  if (!Args.Flash.empty () && !LoadFlashImage (Args.Flash, &Board, Error)) {
    *Error = "--flash: " + *Error;
    return false;
  }

  if (Args.GpioFails) {
    // The flag is set before the check, which is handed the board as it will be booted. Without
    // the option the board keeps its own setting, so the command line can turn the failure on but
    // not off.
    Board.GpioProgramFails = TRUE;
    if (!sim::CheckGpioSwitchesCanAct (Board, "--gpio-fails", Error)) {
      return false;
    }
  }

  // This test has to follow --gpio-fails to see the final setting. A board whose description
  // already makes the GPIO step fail gets no notice, and the image stays in place either way.
  if (!Args.Pdr.empty () && !Board.GpioProgramFails) {
    Notice ("--pdr: the module reads the Platform Data region only when the board GPIO step fails, and on "
                 "this board it does not; add --gpio-fails to take that path");
  }

  // Setup options go last, so they act on the board after its other parts have been replaced.
  return ApplySetupOptions (Args, Board, Error);
}

/** The parts of the board the options replaced, for the report's Override lines and *_source keys. **/
std::vector<report::REPORT_OVERRIDE>
BoardOverrides (
  const BOARD_ARGS  &Args
  )
{
  // The list is made from the arguments alone, without looking at the board, and its order is the
  // order of the entries in the report. It tells what was asked for, so it fits the board only
  // after PrepareBoard has succeeded with the same Args.
  std::vector<report::REPORT_OVERRIDE> List;
  if (!Args.Fru.empty ()) {
    List.push_back ({ "fru_source", "FRU EEPROM", Args.Fru, false, "" });
  }
  if (!Args.Pdr.empty ()) {
    List.push_back ({ "pdr_source", "Platform Data region", Args.Pdr, false, "" });
  }
  if (!Args.Flash.empty ()) {
    List.push_back ({ "flash_source", "flash image", Args.Flash, false, "" });
  }
  if (!Args.SetupDefaults.empty ()) {
    List.push_back ({ "setup_defaults_source", "setup defaults file", Args.SetupDefaults, false, "" });
  }
  // Each use of the option gives its own entry, so an attribute given twice is listed twice
  // although the later one replaces the earlier in the store.
  for (const std::string &Text : Args.Attributes) {
    // The split at the first '=' matches SplitAssignment. It relies on PrepareBoard having refused
    // texts without '=': for those, find gives npos, npos + 1 wraps to 0, and name and value would
    // both be the whole text.
    std::string Name  = Text.substr (0, Text.find ('='));
    std::string Value = Text.substr (Text.find ('=') + 1);
    List.push_back ({ "attribute_source", "attribute " + Name + " = \"" + Value + "\"", Text, true, "--attribute" });
  }
  for (const std::string &Text : Args.AttributeBytes) {
    std::string Name  = Text.substr (0, Text.find ('='));
    std::string Value = Text.substr (Text.find ('=') + 1);
    // The value is shown as the hex text typed, not as the parsed bytes.
    List.push_back ({ "attribute_bytes_source", "attribute " + Name + " = bytes " + Value, Text, true,
                      "--attribute-bytes" });
  }
  if (Args.NoAttributePpi) {
    List.push_back ({ "", "attribute PPIs: none installed", "", false, "--no-attribute-ppi" });
  }
  return List;
}

} // namespace cli
