/** @file
  The board GPIO as a board part: [gpio]. Both GPIO communities sit over
  their ports of the PCR window; the pads start in the reset state the
  description gives; the board may hand the module a GPIO table of its own.
  After the boot it reports the SMBus pads and every pad the table names.
**/
#include "GpioPart.h"
#include "DeviceText.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <PeiCore/PeiFoundation.h>

#include <Library/HobLib.h>
#include <Library/PeiDxeSmmGpioLib/GpioLib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Turns the [gpio] table into a GPIO_DESCRIPTION and plays it out over one boot. ReadToml fills
// the description, and the GPIO part keeps a reference to it. Attach puts the communities on the
// board and registers the table the module may fetch. Install creates the optional name buffer
// HOB, and Collect reads the pads back for the report. Attach has to run before Collect, because
// mCommunities and mTable carry its results there; Install uses the description alone.
constexpr UINT8  P2SB_DEVICE   = 31;
constexpr UINT8  P2SB_FUNCTION = 1;
constexpr UINT32 PAD_NUMBER_MASK = 0x1FF;
constexpr UINT32 CHIPSET_ID    = 3;
/** GPP_C 23: one past the group's last pad. **/
constexpr UINT32 PAD_OUT_OF_RANGE = 0x03020017;
constexpr UINT32 NATIVE_FUNCTION3 = 0x00000007;

/** "GPP_C12" into group and pad; false when it names no pad of this PCH. **/
bool
ParsePadName (
  const std::string  &Name,
  UINT8              *Group,
  UINT8              *Pad
  )
{
  size_t Digits = Name.find_first_of ("0123456789");
  // "GPP_C12" splits at index 5 into "GPP_C" and "12". A name without digits, or one that starts
  // with a digit, has no group part. The limit of two characters after the split also keeps
  // std::stoul below far from overflow.
  if (Digits == std::string::npos || Digits == 0 || Name.size () - Digits > 2) {
    return false;
  }
  std::optional<UINT8> Index = GpioGroupByName (Name.substr (0, Digits));
  // Catches a tail such as "1x", which std::stoul would otherwise read as 1. The outputs are
  // written only after the last check, so a failed call leaves them as they were.
  if (!Index.has_value () || Name.find_first_not_of ("0123456789", Digits) != std::string::npos) {
    return false;
  }
  UINT32 Number = static_cast<UINT32>(std::stoul (Name.substr (Digits)));
  if (Number >= GPIO_GROUP_LAYOUTS[*Index].PadCount) {
    return false;
  }
  *Group = *Index;
  *Pad   = static_cast<UINT8>(Number);
  return true;
}

/** Read an array of tables Key of Parent, each element with Read; false after an error. **/
template <typename READ>
bool
ReadTableArray (
  TOML_TABLE  &Parent,
  const char  *Key,
  READ        Read
  )
{
  // An absent array is not an error: the caller's data simply stays as it was.
  if (!Parent.Has (Key)) {
    return true;
  }
  const toml::node &Node = *Parent.Table ().get (Key);
  if (!Node.is_array_of_tables ()) {
    return Parent.Fail (Node.source (), Parent.KeyName (Key) + " must be an array of tables ([[" +
                                          Parent.KeyName (Key) + "]])");
  }
  UINTN Index = 0;
  for (const toml::node &Element : *Node.as_array ()) {
    // Each element gets its own reader and error string, named with its position, so the second
    // entry of pads is reported under a name ending in "pads[1]". The text is handed to Parent
    // below, and the first bad element ends the loop.
    std::string Error;
    TOML_TABLE  Reader (*Element.as_table (), Parent.KeyName (Key) + "[" + std::to_string (Index) + "]", &Error);
    if (!Read (Reader) || !Reader.CheckUnknown ()) {
      return Parent.Fail ({}, Error.empty () ? Parent.KeyName (Key) + ": bad entry" : Error);
    }
    Index++;
  }
  return true;
}

bool
ReadToml (
  BOARD_TOML         &Toml,
  GPIO_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Gpio = Toml.Section ("gpio");
  if (Gpio == nullptr) {
    return true;
  }

  Gpio->Bool ("program_fails", &Board.GpioProgramFails);
  Gpio->Bool ("unlock_refused", &Board.GpioUnlockRefused);
  uint64_t NameBufferBytes = 0;
  if (Gpio->ReadUnsigned ("name_buffer_hob_bytes", 0, HOB_GUID_DATA_MAX, &NameBufferBytes)) {
    Board.GpioNameBufferHobBytes = static_cast<UINT32>(NameBufferBytes);
  }

  bool Ok = ReadTableArray (*Gpio, "pads", [&Board](TOML_TABLE &Entry) {
    std::string Name;
    if (!Entry.String ("pad", &Name)) {
      // String returns false both for an absent key and for a value it has already reported. Ok
      // tells them apart, so the "is missing" message does not replace an earlier error.
      return Entry.Ok () ? Entry.Fail (Entry.Table ().source (), Entry.KeyName ("pad") + " is missing") : false;
    }
    UINT8 Group = 0;
    UINT8 Pad   = 0;
    if (!ParsePadName (Name, &Group, &Pad)) {
      return Entry.Fail (Entry.Table ().get ("pad")->source (),
                         Entry.KeyName ("pad") + " = \"" + Name + "\" names no pad (GPP_A0 .. GPP_O10)");
    }
    // Compares the parsed numbers, not the text, so "GPP_C5" and "GPP_C05" count as the same pad.
    // The search covers everything already in Board.GpioPads, not just entries of this array.
    for (const auto &Earlier : Board.GpioPads) {
      if (Earlier.Group == Group && Earlier.Pad == Pad) {
        return Entry.Fail (Entry.Table ().get ("pad")->source (), "pad \"" + Name + "\" is described twice");
      }
    }
    // Starts from the default reset state so that keys left out keep it: an entry giving only dw1
    // still has DW0 44000300h, host ownership and no locks.
    GPIO_PAD_STATE State = GpioDefaultPadState (Group, Pad);
    Entry.Unsigned ("dw0", &State.Dw0);
    Entry.Unsigned ("dw1", &State.Dw1);
    Entry.Unsigned ("owner", &State.Owner, 3);
    Entry.Bool ("config_lock", &State.ConfigLocked);
    Entry.Bool ("output_lock", &State.OutputLocked);
    Board.GpioPads.push_back (State);
    return Entry.Ok ();
  });

  if (Ok && Gpio->Has ("board_table")) {
    std::vector<GPIO_TABLE_ROW> Rows;
    Ok = ReadTableArray (*Gpio, "board_table", [&Rows](TOML_TABLE &Entry) {
      // Zero-initialised, so an omitted word0 or word1 is 0; only pad is required. The pad number
      // is taken raw, without a check against the PCH's groups, and repeated rows are kept in
      // order.
      GPIO_TABLE_ROW Row{};
      if (!Entry.Has ("pad")) {
        return Entry.Fail (Entry.Table ().source (), Entry.KeyName ("pad") + " is missing");
      }
      Entry.Unsigned ("pad", &Row.GpioPad);
      Entry.Unsigned ("word0", &Row.Word0);
      Entry.Unsigned ("word1", &Row.Word1);
      Rows.push_back (Row);
      return Entry.Ok ();
    });
    // Both settings supply the one table registered under GPIO_BOARD_TABLE_NAME, so only one can
    // be in force.
    if (Ok && Board.GpioProgramFails) {
      return Gpio->Fail (Gpio->Table ().source (), "gpio.program_fails and gpio.board_table exclude each other");
    }
    Board.GpioBoardTable = Rows;
  }
  return Ok;
}

/** The pad a table row names, when it is a pad of this PCH. **/
bool
PadOfRow (
  UINT32  GpioPad,
  UINT8   *Group,
  UINT8   *Pad
  )
{
  // Example: 0302000Ch has chipset 3 in bits 27:24, group 2 in bits 20:16 and pad 12 in bits 8:0,
  // which is GPP_C12. The remaining bits are ignored. The group bound must be tested before
  // PadCount is looked up, since five bits can hold 31 and there are 15 groups.
  UINT32 Index  = (GpioPad >> 16) & 0x1F;
  UINT32 Number = GpioPad & PAD_NUMBER_MASK;
  if (((GpioPad >> 24) & 0xF) != CHIPSET_ID || Index >= GPIO_GROUPS || Number >= GPIO_GROUP_LAYOUTS[Index].PadCount) {
    return false;
  }
  *Group = static_cast<UINT8>(Index);
  *Pad   = static_cast<UINT8>(Number);
  return true;
}

class GPIO : public BOARD_PART {
public:
  // Keeps a reference, not a copy: the description must outlive the part.
  explicit GPIO (const GPIO_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Attach (
    BOOT_CONTEXT  &Boot
    ) override
  {
    auto *Bridge = dynamic_cast<P2SB *>(Boot.Board.PciFunctionAt (0, P2SB_DEVICE, P2SB_FUNCTION));
    // Covers both an empty slot and a function that is not a P2SB. No table is registered then
    // either, and the null Community0 tells Collect to report nothing.
    if (Bridge == nullptr) {
      return;
    }
    mCommunities = AttachGpioCommunities (Boot.Board, *Bridge, mDescription.GpioPads);
    mCommunities.Community0->SetUnlockRefused (mDescription.GpioUnlockRefused);
    mCommunities.Community1->SetUnlockRefused (mDescription.GpioUnlockRefused);

    if (mDescription.GpioProgramFails) {
      mTable = GpioFailingTable ();
    } else if (mDescription.GpioBoardTable.has_value ()) {
      mTable = *mDescription.GpioBoardTable;
    }
    if (mTable.has_value ()) {
      Boot.Board.SetBoardTable (GPIO_BOARD_TABLE_NAME, GpioTableBytes (*mTable));
    }
  }

  /** The GPIO name buffer HOB of another module, of the size the board gives. **/
  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // An absent value and 0 differ: 0 still creates a HOB, with the GUID and no data.
    if (!mDescription.GpioNameBufferHobBytes.has_value ()) {
      return;
    }
    const UINT32 Bytes = *mDescription.GpioNameBufferHobBytes;
    VOID         *Hob  = nullptr;
    // The length counts header, GUID and data: 24 + Bytes, so 100 data bytes ask for 124. HOB
    // lengths are 16 bits wide, which is why ReadToml bounds the size with HOB_GUID_DATA_MAX.
    EFI_STATUS   Status = Boot.Foundation->CreateHob (EFI_HOB_TYPE_GUID_EXTENSION,
                                                      static_cast<UINT16>(sizeof (EFI_HOB_GUID_TYPE) + Bytes), &Hob);
    if (CheckFoundationCall (Boot, Status, "create the GPIO name buffer HOB (" + std::to_string (Bytes) + " bytes)") &&
        Hob != nullptr) {
      static_cast<EFI_HOB_GUID_TYPE *>(Hob)->Name = gGpioNameBufferHobGuid;
      std::memset (GET_GUID_HOB_DATA (Hob), 0, Bytes);
    }
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (mCommunities.Community0 == nullptr) {
      return;
    }
    // The SMBus pads come first, with or without a table. Table rows follow in their own order,
    // less repeats and rows that name no pad of this PCH.
    std::vector<std::pair<UINT8, UINT8>> Pads = {
      { GPIO_SMBUS_GROUP, GPIO_SMBUS_CLOCK_PAD }, { GPIO_SMBUS_GROUP, GPIO_SMBUS_DATA_PAD }
    };
    // value_or returns a vector by value, and the loop keeps that copy alive until it ends.
    for (const auto &Row : mTable.value_or (std::vector<GPIO_TABLE_ROW>{})) {
      UINT8 Group = 0;
      UINT8 Pad   = 0;
      if (PadOfRow (Row.GpioPad, &Group, &Pad) && std::find (Pads.begin (), Pads.end (), std::make_pair (Group, Pad)) == Pads.end ()) {
        Pads.emplace_back (Group, Pad);
      }
    }

    nlohmann::ordered_json   Json = nlohmann::ordered_json::array ();
    std::vector<std::string> Lines;
    for (const auto &[Group, Pad] : Pads) {
      const GPIO_COMMUNITY *Community = mCommunities.ForGroup (Group);
      std::string           Name      = std::string (GPIO_GROUP_LAYOUTS[Group].Name) + std::to_string (Pad);
      UINT32                Dw0       = Community->PadDw (Group, Pad, 0);
      UINT32                Dw1       = Community->PadDw (Group, Pad, 1);
      UINT8                 Owner     = Community->PadOwner (Group, Pad);
      // A list of pairs that each start with a string becomes a JSON object, and ordered_json
      // keeps the keys in this order. The registers go in as numbers; the hexadecimal form is for
      // the text lines only.
      Json.push_back ({ { "dw0", Dw0 }, { "dw1", Dw1 }, { "owner", Owner }, { "name", Name } });
      // A pad still in its default state gives "GPP_C12: DW0 44000300h (pad mode 0), DW1
      // 00001000h, host".
      Lines.push_back (Name + ": DW0 " + DeviceHex (Dw0, 8) + "h (pad mode " + std::to_string (Community->PadMode (Group, Pad)) +
                       "), DW1 " + DeviceHex (Dw1, 8) + "h, " + (Owner == 0 ? "host" : "owner " + std::to_string (Owner)) +
                       (Community->PadConfigLocked (Group, Pad) ? ", configuration locked" : ""));
    }
    Lines.push_back (std::string ("SMBus pads in native function 3: ") +
                     (GpioSmbusPadsNative (mCommunities) ? "yes" : "no (the FRU EEPROM is not reachable)"));
    Boot.Result.Parts.push_back (MakeReportPart ("GPIO pads", std::move (Lines), "gpio_pads", std::move (Json)));
  }

private:
  const GPIO_DESCRIPTION                      &mDescription;
  GPIO_COMMUNITIES                            mCommunities;
  // Empty when the board supplies no table; SetBoardTable is then not called.
  std::optional<std::vector<GPIO_TABLE_ROW>>  mTable;
};

} // namespace

std::vector<GPIO_TABLE_ROW>
GpioFailingTable ()
{
  // One row in the order GpioPad, Word0, Word1. It reaches the module through the same
  // GpioTableBytes path as a table from the description.
  return { { PAD_OUT_OF_RANGE, NATIVE_FUNCTION3, 0 } };
}

const BOARD_PART_TYPE<GPIO_DESCRIPTION> gGpioPart = { "gpio", ReadToml, CreatePart<GPIO> };

} // namespace sim
