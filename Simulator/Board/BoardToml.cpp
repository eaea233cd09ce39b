/** @file
  Board descriptions in TOML: parsing with toml++, key and range checks,
  image files relative to the description's folder.
**/
#include "BoardToml.h"
#include "BuiltinBoards.h"

#include <Tools/FruImage/FruImage.h>

#include <Tools/Common/TomlConfig.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace sim {

namespace {

/** Sanity bounds for files named by a description. **/
constexpr size_t MAX_PDR_FILE_BYTES   = 64u << 20;
constexpr size_t MAX_SETUP_FILE_BYTES = 16u << 20;
constexpr size_t MAX_FRU_TOML_BYTES   = 1u << 20;
/** HOB and pool budgets beyond this are mistakes, not boards. **/
constexpr UINT64 MAX_BUDGET_BYTES     = 16u << 20;
constexpr UINT64 MAX_PROCESSORS       = 255;
/** CMOS banks: the standard index port keeps bit 7 for NMI masking. **/
constexpr UINT64 MAX_CMOS_STANDARD_INDEX = 0x7F;
constexpr UINT64 MAX_CMOS_EXTENDED_INDEX = 0xFF;

std::string
Hex (
  UINT64  Value
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

std::string
Where (
  const toml::source_region &Source
  )
{
  if (Source.begin.line == 0) {
    return "";
  }

  return "line " + std::to_string (Source.begin.line) + ", column " + std::to_string (Source.begin.column) + ": ";
}

std::string
TypeName (
  toml::node_type Type
  )
{
  switch (Type) {
    case toml::node_type::table:           return "a table";
    case toml::node_type::array:           return "an array";
    case toml::node_type::string:          return "a string";
    case toml::node_type::integer:         return "an integer";
    case toml::node_type::floating_point:  return "a floating-point number";
    case toml::node_type::boolean:         return "a boolean";
    case toml::node_type::date:            return "a date";
    case toml::node_type::time:            return "a time";
    case toml::node_type::date_time:       return "a date-time";
    default:                               return "nothing";
  }
}

/**
  Reads the keys of one table, remembers which keys are known and reports the
  first problem. Every accessor is a no-op after the first error.
**/
class TABLE_READER {
public:
  TABLE_READER (const toml::table &Table, std::string TableName, std::string *Error)
    : mTable (Table), mName (std::move (TableName)), mError (Error) {}

  bool Ok () const { return mOk; }

  bool
  Has (
    const char  *Key
    )
  {
    mKnown.push_back (Key);
    return mTable.contains (Key);
  }

  /** Unsigned integer in [Min, Max]. **/
  template <typename T>
  VOID
  Unsigned (
    const char  *Key,
    T           *Out,
    UINT64      Max = std::numeric_limits<T>::max (),
    UINT64      Min = 0
    )
  {
    UINT64 Value;
    if (ReadUnsigned (Key, Min, Max, &Value)) {
      *Out = static_cast<T>(Value);
    }
  }

  bool
  ReadUnsigned (
    const char  *Key,
    UINT64      Min,
    UINT64      Max,
    UINT64      *Value
    )
  {
    if (!Has (Key) || !mOk) {
      return false;
    }

    const toml::node &Node = *mTable.get (Key);
    if (!Node.is_integer ()) {
      return Fail (Node.source (), KeyName (Key) + " must be an integer, not " + TypeName (Node.type ()));
    }

    int64_t Raw = Node.as_integer ()->get ();
    if (Raw < 0 || static_cast<UINT64>(Raw) < Min || static_cast<UINT64>(Raw) > Max) {
      return Fail (Node.source (), KeyName (Key) + " = " + std::to_string (Raw) + " is out of range (" + Hex (Min) +
                   " to " + Hex (Max) + ")");
    }

    *Value = static_cast<UINT64>(Raw);
    return true;
  }

  VOID
  Bool (
    const char  *Key,
    BOOLEAN     *Out
    )
  {
    if (!Has (Key) || !mOk) {
      return;
    }

    const toml::node &Node = *mTable.get (Key);
    if (!Node.is_boolean ()) {
      Fail (Node.source (), KeyName (Key) + " must be true or false, not " + TypeName (Node.type ()));
      return;
    }

    *Out = Node.as_boolean ()->get () ? TRUE : FALSE;
  }

  bool
  String (
    const char   *Key,
    std::string  *Out
    )
  {
    if (!Has (Key) || !mOk) {
      return false;
    }

    const toml::node &Node = *mTable.get (Key);
    if (!Node.is_string ()) {
      return Fail (Node.source (), KeyName (Key) + " must be a string, not " + TypeName (Node.type ()));
    }

    *Out = Node.as_string ()->get ();
    return true;
  }

  /** A sub-table of index = value bytes, keys written "0x18" or "24". **/
  VOID
  ByteMap (
    const char                            *Key,
    UINT64                                MaxIndex,
    std::vector<std::pair<UINT8, UINT8>>  *Out
    )
  {
    if (!Has (Key) || !mOk) {
      return;
    }

    const toml::node &Node = *mTable.get (Key);
    if (!Node.is_table ()) {
      Fail (Node.source (), KeyName (Key) + " must be a table of index = value pairs, for example { 0x40 = 0x12 }");
      return;
    }

    for (auto &&[Index, Value] : *Node.as_table ()) {
      const std::string Text (Index.str ());
      UINT64            Number = 0;
      if (!ParseIndex (Text, &Number) || Number > MaxIndex) {
        Fail (Index.source (), KeyName (Key) + ": index '" + Text + "' is not a number from 0x0 to " + Hex (MaxIndex));
        return;
      }

      if (!Value.is_integer () || Value.as_integer ()->get () < 0 || Value.as_integer ()->get () > 0xFF) {
        Fail (Value.source (), KeyName (Key) + "." + Text + " must be a byte (0x0 to 0xFF)");
        return;
      }

      Out->emplace_back (static_cast<UINT8>(Number), static_cast<UINT8>(Value.as_integer ()->get ()));
    }
  }

  /** After the accessors: any key nobody asked for is an error. **/
  bool
  CheckUnknown ()
  {
    if (!mOk) {
      return false;
    }

    for (auto &&[Key, Value] : mTable) {
      bool Known = false;
      for (const char *Name : mKnown) {
        Known = Known || Key.str () == Name;
      }

      if (!Known) {
        std::string List;
        for (const char *Name : mKnown) {
          List += (List.empty () ? "" : ", ") + std::string (Name);
        }

        std::string What = Value.is_table () && mName.empty () ? "unknown table [" + std::string (Key.str ()) + "]"
                                                                : "unknown key '" + std::string (Key.str ()) + "'" +
                                                                    (mName.empty () ? "" : " in [" + mName + "]");
        return Fail (Key.source (), What + " (known: " + List + ")");
      }
    }

    return true;
  }

  bool
  Fail (
    const toml::source_region  &Source,
    const std::string          &Message
    )
  {
    if (mOk) {
      *mError = Where (Source) + Message;
      mOk     = false;
    }

    return false;
  }

  std::string
  KeyName (
    const char  *Key
    ) const
  {
    return mName.empty () ? std::string (Key) : mName + "." + Key;
  }

private:
  static bool
  ParseIndex (
    const std::string  &Text,
    UINT64             *Value
    )
  {
    if (Text.empty () || Text.size () > 10) {
      return false;
    }

    bool        IsHex  = Text.size () > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
    size_t      Start  = IsHex ? 2 : 0;
    UINT64      Result = 0;
    for (size_t Index = Start; Index < Text.size (); Index++) {
      char C = Text[Index];
      int  Digit;
      if (C >= '0' && C <= '9') {
        Digit = C - '0';
      } else if (IsHex && C >= 'a' && C <= 'f') {
        Digit = C - 'a' + 10;
      } else if (IsHex && C >= 'A' && C <= 'F') {
        Digit = C - 'A' + 10;
      } else {
        return false;
      }

      Result = Result * (IsHex ? 16 : 10) + static_cast<UINT64>(Digit);
    }

    *Value = Result;
    return true;
  }

  const toml::table         &mTable;
  std::string               mName;
  std::string               *mError;
  std::vector<const char *> mKnown;
  bool                      mOk = true;
};

std::string
Resolve (
  const std::string  &BaseDir,
  const std::string  &Name
  )
{
  std::filesystem::path Path (Name);
  if (Path.is_absolute () || BaseDir.empty ()) {
    return Path.string ();
  }

  return (std::filesystem::path (BaseDir) / Path).string ();
}

/** Fetch [Name] as a table; a key of that name that is not a table is an error. **/
const toml::table *
SubTable (
  TABLE_READER       &Top,
  const toml::table  &Root,
  const char         *Name
  )
{
  if (!Top.Has (Name) || !Top.Ok ()) {
    return nullptr;
  }

  const toml::node &Node = *Root.get (Name);
  if (!Node.is_table ()) {
    Top.Fail (Node.source (), std::string ("'") + Name + "' must be a table ([" + Name + "])");
    return nullptr;
  }

  return Node.as_table ();
}

/**
  Where an error of the FRU description parser points: it names the key as
  'board.product_nam', a path that is the same in the [fru] table of the file.
**/
toml::source_region
FruErrorSource (
  const toml::table  &Inline,
  const toml::table  &Fallback,
  const std::string  &Message
  )
{
  size_t Open  = Message.find ('\'');
  size_t Close = Open == std::string::npos ? std::string::npos : Message.find ('\'', Open + 1);
  if (Close != std::string::npos) {
    std::string_view Path (Message.data () + Open + 1, Close - Open - 1);
    if (const toml::node *Node = Inline.at_path (Path).node ()) {
      if (Node->source ().begin.line != 0) {
        return Node->source ();
      }
    }

    //
    // An unknown key: point at the table that holds it.
    //
    size_t Dot = Path.rfind ('.');
    if (Dot != std::string_view::npos) {
      if (const toml::node *Node = Inline.at_path (Path.substr (0, Dot)).node ()) {
        if (Node->source ().begin.line != 0) {
          return Node->source ();
        }
      }
    }
  }

  return Fallback.source ();
}

bool
ParseFru (
  const toml::table  &Table,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Board,
  std::string        *Error
  )
{
  //
  // The device keys are ours; whatever else the table holds is an inline FRU
  // description for the image builder.
  //
  static const char *const DeviceKeys[] = { "present", "file", "toml", "nak", "fail_first", "crc_error" };
  toml::table Inline = Table;
  for (const char *Key : DeviceKeys) {
    Inline.erase (Key);
  }

  TABLE_READER Reader (Table, "fru", Error);
  BOOLEAN      Present = TRUE;
  std::string  File;
  std::string  TomlFile;
  Reader.Bool ("present", &Present);
  bool HasFile = Reader.String ("file", &File);
  bool HasToml = Reader.String ("toml", &TomlFile);
  Reader.Bool ("nak", &Board->FruFaults.Nak);
  Reader.Unsigned ("fail_first", &Board->FruFaults.FailFirst, 1000000);
  Reader.Bool ("crc_error", &Board->FruFaults.CrcError);
  if (!Reader.Ok ()) {
    return false;
  }

  //
  // Inline fields are the FRU description's area tables; any other key left
  // over is a mistake in [fru] itself.
  //
  static const char *const AreaTables[] = { "board", "product", "chassis" };
  for (auto &&[Key, Value] : Inline) {
    bool Area = false;
    for (const char *Name : AreaTables) {
      Area = Area || Key.str () == Name;
    }

    if (!Area) {
      return Reader.Fail (Table.get (Key.str ())->source (), "unknown key '" + std::string (Key.str ()) +
                          "' in [fru] (known: present, file, toml, nak, fail_first, crc_error, "
                          "[fru.board], [fru.product], [fru.chassis])");
    }
  }

  const bool HasInline = !Inline.empty ();
  const int  Sources   = (HasFile ? 1 : 0) + (HasToml ? 1 : 0) + (HasInline ? 1 : 0);
  if (Sources > 1) {
    return Reader.Fail (Table.source (), "[fru] takes one image source: 'file', 'toml' or inline fields, not several");
  }

  if (!Present) {
    if (Sources != 0) {
      return Reader.Fail (Table.source (), "[fru] present = false cannot take an image as well");
    }

    Board->FruImage.reset ();
    return true;
  }

  std::vector<UINT8> Image;
  if (HasFile) {
    std::string FileError;
    if (!ReadBinaryFile (Resolve (BaseDir, File), FRU_EEPROM_SIZE, &Image, &FileError)) {
      return Reader.Fail (Table.get ("file")->source (), "fru.file: " + FileError);
    }
  } else if (HasToml || HasInline) {
    fru::FRU_DESCRIPTION Description;
    std::string          FruError;
    if (HasToml) {
      std::vector<UINT8> Text;
      if (!ReadBinaryFile (Resolve (BaseDir, TomlFile), MAX_FRU_TOML_BYTES, &Text, &FruError)) {
        return Reader.Fail (Table.get ("toml")->source (), "fru.toml: " + FruError);
      }

      if (!fru::ParseFruToml (std::string (Text.begin (), Text.end ()), &Description, &FruError)) {
        return Reader.Fail (Table.get ("toml")->source (), "fru.toml " + TomlFile + ": " + FruError);
      }
    } else if (!fru::ParseFruTable (Inline, &Description, &FruError)) {
      return Reader.Fail (FruErrorSource (Table, Table, FruError), "[fru]: " + FruError);
    }

    if (!fru::BuildFruImage (Description, &Image, &FruError)) {
      return Reader.Fail (Table.source (), "[fru]: " + FruError);
    }
  } else {
    //
    // Only device keys: the board keeps the image it had (from `base`). A
    // device asked for without any image is a blank, erased EEPROM.
    //
    if (Table.contains ("present") && !Board->FruImage.has_value ()) {
      Board->FruImage = std::vector<UINT8>(FRU_EEPROM_SIZE, 0xFF);
    }

    return true;
  }

  std::string FitError;
  if (!FitFruImage (&Image, &FitError)) {
    return Reader.Fail (Table.source (), "[fru]: " + FitError);
  }

  Board->FruImage = std::move (Image);
  return true;
}

bool
ParsePdr (
  const toml::table  &Table,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Board,
  std::string        *Error
  )
{
  TABLE_READER Reader (Table, "pdr", Error);
  std::string  File;
  UINT8        Type   = 0;
  UINT32       Flavor = 0;
  bool         HasFile   = Reader.String ("file", &File);
  bool         HasType   = Reader.Has ("type");
  bool         HasFlavor = Reader.Has ("flavor");
  Reader.Unsigned ("type", &Type);
  Reader.Unsigned ("flavor", &Flavor);
  Reader.Bool ("spi_ppi", &Board->SpiPpiPresent);
  Reader.Bool ("read_fails", &Board->SpiReadFails);
  if (!Reader.CheckUnknown ()) {
    return false;
  }

  if (HasFile && (HasType || HasFlavor)) {
    return Reader.Fail (Table.source (), "[pdr] takes either 'file' or 'type'/'flavor', not both");
  }

  if (HasFile) {
    std::vector<UINT8> Image;
    std::string        FileError;
    if (!ReadBinaryFile (Resolve (BaseDir, File), MAX_PDR_FILE_BYTES, &Image, &FileError)) {
      return Reader.Fail (Table.get ("file")->source (), "pdr.file: " + FileError);
    }

    if (Image.size () < PDR_IMAGE_SIZE) {
      return Reader.Fail (Table.get ("file")->source (), "pdr.file: " + File + " holds " +
                          std::to_string (Image.size ()) + " bytes; the region image is " +
                          std::to_string (PDR_IMAGE_SIZE));
    }

    Board->PdrImage = std::move (Image);
  } else if (HasType || HasFlavor) {
    Board->PdrImage = MakePdrImage (Type, Flavor);
  }

  return true;
}

bool
ParseRoot (
  const toml::table  &Root,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Board,
  std::string        *Error
  )
{
  TABLE_READER Top (Root, "", Error);

  //
  // The starting point first: every other key changes it.
  //
  std::string Base;
  if (Top.String ("base", &Base)) {
    const BUILTIN_BOARD *Builtin = FindBuiltinBoard (Base);
    if (Builtin == nullptr) {
      return Top.Fail (Root.get ("base")->source (), "base = \"" + Base + "\" is not a built-in board (known: " +
                       BuiltinBoardNames () + ")");
    }

    *Board = Builtin->Make ();
  }

  Top.String ("name", &Board->Name);
  Top.String ("description", &Board->Description);

  if (const toml::table *Cpu = SubTable (Top, Root, "cpu")) {
    TABLE_READER Reader (*Cpu, "cpu", Error);
    Reader.Unsigned ("signature", &Board->CpuidSignature);
    Reader.Unsigned ("application_processors", &Board->ApplicationProcessors, MAX_PROCESSORS);
    if (!Reader.CheckUnknown ()) {
      return false;
    }
  }

  if (const toml::table *Pch = SubTable (Top, Root, "pch")) {
    TABLE_READER Reader (*Pch, "pch", Error);
    Reader.Unsigned ("device_id", &Board->PchDeviceId);
    Reader.Unsigned ("revision_id", &Board->PchRevisionId);
    Reader.Bool ("espi", &Board->EspiMode);
    if (!Reader.CheckUnknown ()) {
      return false;
    }
  }

  if (const toml::table *Cmos = SubTable (Top, Root, "cmos")) {
    TABLE_READER Reader (*Cmos, "cmos", Error);
    Reader.Unsigned ("debug_level", &Board->DebugLevel);
    Reader.Bool ("status_bit7", &Board->CmosStatusBit7);
    Reader.ByteMap ("standard", MAX_CMOS_STANDARD_INDEX, &Board->CmosStandard);
    Reader.ByteMap ("extended", MAX_CMOS_EXTENDED_INDEX, &Board->CmosExtended);
    if (!Reader.CheckUnknown ()) {
      return false;
    }
  }

  if (const toml::table *SuperIo = SubTable (Top, Root, "superio")) {
    TABLE_READER Reader (*SuperIo, "superio", Error);
    Reader.Bool ("uarts_active", &Board->SuperIoUartsActive);
    Reader.Bool ("uarts_115200", &Board->UartsPreset115200);
    if (!Reader.CheckUnknown ()) {
      return false;
    }
  }

  if (const toml::table *Pei = SubTable (Top, Root, "pei")) {
    TABLE_READER Reader (*Pei, "pei", Error);
    Reader.Bool ("module_globals_writable", &Board->ModuleGlobalsWritable);
    Reader.Bool ("pci_cfg", &Board->PciCfgPresent);
    Reader.Bool ("status_code", &Board->StatusCodePresent);
    Reader.Bool ("board_debug_ppi", &Board->BoardDebugPpi);
    Reader.Bool ("read_only_variable_ppi", &Board->ReadOnlyVariablePpi);
    Reader.Bool ("mp_services_ppi", &Board->MpServicesPpi);
    Reader.Bool ("mp_services_before_memory", &Board->MpServicesBeforeMemory);
    Reader.Bool ("install_permanent_memory", &Board->InstallPermanentMemory);
    Reader.Unsigned ("hob_budget", &Board->HobBudget, MAX_BUDGET_BYTES);
    Reader.Unsigned ("pool_budget", &Board->PoolBudget, MAX_BUDGET_BYTES);
    Reader.Bool ("sys_host_table_present", &Board->SysHostTablePresent);
    if (!Reader.CheckUnknown ()) {
      return false;
    }
  }

  if (const toml::table *Smbus = SubTable (Top, Root, "smbus")) {
    TABLE_READER Reader (*Smbus, "smbus", Error);
    Reader.Unsigned ("io_base", &Board->SmbusIoBase);
    UINT64 BarRaw = 0;
    if (Reader.ReadUnsigned ("bar_raw", 0, 0xFFFFFFFF, &BarRaw)) {
      Board->SmbusBarRaw    = static_cast<UINT32>(BarRaw);
      Board->SmbusBarRawSet = TRUE;
    }

    Reader.Bool ("controller_stuck_busy", &Board->SmbusFaults.ControllerStuckBusy);
    Reader.Bool ("controller_stuck_in_use", &Board->SmbusFaults.ControllerStuckInUse);
    Reader.Bool ("clock_held_low", &Board->SmbusFaults.ClockHeldLow);
    Reader.Bool ("clock_low_forever", &Board->SmbusFaults.ClockLowForever);
    Reader.Bool ("data_held_low", &Board->SmbusFaults.DataHeldLow);
    Reader.Bool ("never_completes", &Board->SmbusFaults.NeverCompletes);
    if (!Reader.CheckUnknown ()) {
      return false;
    }
  }

  if (const toml::table *Fru = SubTable (Top, Root, "fru")) {
    if (!ParseFru (*Fru, BaseDir, Board, Error)) {
      return false;
    }
  }

  if (const toml::table *Pdr = SubTable (Top, Root, "pdr")) {
    if (!ParsePdr (*Pdr, BaseDir, Board, Error)) {
      return false;
    }
  }

  if (const toml::table *Gpio = SubTable (Top, Root, "gpio")) {
    TABLE_READER Reader (*Gpio, "gpio", Error);
    Reader.Bool ("program_fails", &Board->GpioProgramFails);
    if (!Reader.CheckUnknown ()) {
      return false;
    }
  }

  if (const toml::table *Setup = SubTable (Top, Root, "setup")) {
    TABLE_READER Reader (*Setup, "setup", Error);
    std::string  File;
    if (Reader.String ("defaults_file", &File)) {
      std::vector<UINT8> Image;
      std::string        FileError;
      if (!ReadBinaryFile (Resolve (BaseDir, File), MAX_SETUP_FILE_BYTES, &Image, &FileError)) {
        return Reader.Fail (Setup->get ("defaults_file")->source (), "setup.defaults_file: " + FileError);
      }

      Board->SetupDefaultsFile = std::move (Image);
    }

    if (!Reader.CheckUnknown ()) {
      return false;
    }
  }

  return Top.CheckUnknown ();
}

} // namespace

bool
ReadBinaryFile (
  const std::string   &Path,
  size_t              MaxBytes,
  std::vector<UINT8>  *Out,
  std::string         *Error
  )
{
  std::error_code Code;
  if (!std::filesystem::is_regular_file (Path, Code)) {
    *Error = "cannot read '" + Path + "': " + (std::filesystem::exists (Path, Code) ? "not a regular file"
                                                                                    : "no such file");
    return false;
  }

  std::ifstream File (Path, std::ios::binary);
  if (!File) {
    *Error = "cannot open '" + Path + "'";
    return false;
  }

  std::vector<UINT8> Data;
  char               Chunk[4096];
  while (File.read (Chunk, sizeof Chunk) || File.gcount () > 0) {
    Data.insert (Data.end (), Chunk, Chunk + File.gcount ());
    if (Data.size () > MaxBytes) {
      *Error = "'" + Path + "' is larger than " + std::to_string (MaxBytes) + " bytes";
      return false;
    }
  }

  if (File.bad ()) {
    *Error = "error reading '" + Path + "'";
    return false;
  }

  *Out = std::move (Data);
  return true;
}

std::vector<UINT8>
MakePdrImage (
  UINT8   Type,
  UINT32  Flavor
  )
{
  std::vector<UINT8> Image (PDR_IMAGE_SIZE, 0);
  for (size_t Index = 0; Index < sizeof Flavor; Index++) {
    Image[PDR_FLAVOR_OFFSET + Index] = static_cast<UINT8>(Flavor >> (8 * Index));
  }

  Image[PDR_TYPE_OFFSET] = Type;
  return Image;
}

bool
FitFruImage (
  std::vector<UINT8>  *Image,
  std::string         *Error
  )
{
  if (Image->size () > FRU_EEPROM_SIZE) {
    *Error = "FRU image is " + std::to_string (Image->size ()) + " bytes; the EEPROM holds " +
             std::to_string (FRU_EEPROM_SIZE);
    return false;
  }

  Image->resize (FRU_EEPROM_SIZE, 0xFF);
  return true;
}

bool
ParseBoardDescription (
  const std::string  &Text,
  const std::string  &BaseDir,
  BOARD_DESCRIPTION  *Out,
  std::string        *Error
  )
{
  toml::table Root;
  try {
    Root = toml::parse (Text);
  } catch (const toml::parse_error &Failure) {
    *Error = Where (Failure.source ()) + std::string (Failure.description ());
    return false;
  }

  BOARD_DESCRIPTION Board;
  std::string       Message;
  if (!ParseRoot (Root, BaseDir, &Board, &Message)) {
    *Error = Message;
    return false;
  }

  *Out = std::move (Board);
  return true;
}

bool
LoadBoardDescription (
  const std::string  &Path,
  BOARD_DESCRIPTION  *Out,
  std::string        *Error
  )
{
  std::vector<UINT8> Text;
  if (!ReadBinaryFile (Path, MAX_FRU_TOML_BYTES, &Text, Error)) {
    return false;
  }

  std::string Message;
  std::string BaseDir = std::filesystem::path (Path).parent_path ().string ();
  if (!ParseBoardDescription (std::string (Text.begin (), Text.end ()), BaseDir, Out, &Message)) {
    *Error = Path + ": " + Message;
    return false;
  }

  if (Out->Name == BOARD_DESCRIPTION{}.Name) {
    //
    // A file that names no board is known by its file name.
    //
    Out->Name = std::filesystem::path (Path).stem ().string ();
  }

  return true;
}

} // namespace sim
