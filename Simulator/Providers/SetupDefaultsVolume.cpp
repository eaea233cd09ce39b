/** @file
  The setup defaults file in a firmware volume of its own, and the setup
  HOBs an earlier module built. The volume is built around the file's name,
  type and body.

  [setup] defaults_file (a raw FFS file), defaults = "builtin" | "none",
  [setup.build] (a defaults file description, built when the board is read),
  [[setup.hob]] variable or guid, data.
**/
#include "SetupDefaultsVolume.h"

#include <Part/BinaryFile.h>
#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <Formats/FirmwareVolume/FvBuilder.h>
#include <PeiCore/PeiFoundation.h>

#include <Formats/SetupDefaults/SetupImage.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

/**
  A defaults file named by a description is read as far as a flash image
  goes, so that one given there is named rather than cut; the kind check
  bounds a defaults file to 16 MiB.
**/
constexpr size_t MAX_SETUP_READ_BYTES = 64u << 20;

/** Room the volume header and file alignment need around the file. **/
constexpr size_t VOLUME_SLACK_BYTES = 4096;

/** Data bytes of a setup HOB: a GUID HOB's length is 16 bits, its header 24 bytes. **/
constexpr size_t MAX_SETUP_HOB_DATA = 0xFFE0;

/** Record offset of the setup byte (byte 8 of "SocketCommonRcConfig"). **/
constexpr size_t RECORD_SETUP_BYTE = 0xDD;

/** Data bytes the text report shows of each setup HOB. **/
constexpr size_t REPORT_DATA_BYTES = 16;

// Serves as a marker as well as report text: DropBuiltinSetupDefaults compares the source with it
// to recognise the file that UseBuiltinSetupDefaults stored.
constexpr const char *BUILTIN_SOURCE = "built-in";

EFI_GUID
ToEfiGuid (
  const setup::GUID  &Guid
  )
{
  EFI_GUID Out;
  std::memcpy (&Out, Guid.Bytes.data (), sizeof Out);   // file order is the in-memory order
  return Out;
}

bool
ReadToml (
  BOARD_TOML         &Toml,
  SETUP_DEFAULTS_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Setup = Toml.Section ("setup");
  if (Setup == nullptr) {
    return true;
  }

  const toml::table &Table   = Setup->Table ();
  int                Sources = (Table.contains ("defaults_file") ? 1 : 0) + (Table.contains ("defaults") ? 1 : 0) +
                               (Table.contains ("build") ? 1 : 0);
  if (Sources > 1) {
    return Setup->Fail (Table.source (), "[setup] takes one of 'defaults_file', 'defaults' and [setup.build]");
  }

  std::string File;
  if (Setup->String ("defaults_file", &File)) {
    std::vector<UINT8> Image;
    // The same kind check as --setup-defaults (a description is built).
    if (!Toml.ReadFileFor (*Setup, "defaults_file", File, FILE_USE::SetupDefaults, MAX_SETUP_READ_BYTES, &Image)) {
      return false;
    }

    Board.SetupDefaultsFile   = std::move (Image);
    Board.SetupDefaultsSource = File;
  }

  std::string Defaults;
  if (Setup->String ("defaults", &Defaults)) {
    if (Defaults == "builtin") {
      UseBuiltinSetupDefaults (Board);
    } else if (Defaults == "none") {
      Board.SetupDefaultsFile.reset ();
      Board.SetupDefaultsSource.clear ();
    } else {
      return Setup->Fail (Table.get ("defaults")->source (), "setup.defaults = \"" + Defaults +
                          "\" is neither \"builtin\" nor \"none\"");
    }
  }

  if (Setup->Has ("build") && Setup->Ok ()) {
    const toml::node *Node = Table.get ("build");
    setup::SETUP_FILE    Description;
    std::vector<uint8_t> Bytes;
    std::string          Error;
    if (!Node->is_table ()) {
      return Setup->Fail (Node->source (), "setup.build must be a table (a defaults file description)");
    }
    if (!setup::ParseSetupTable (*Node->as_table (), &Description, &Error) ||
        !setup::BuildSetupFile (Description, &Bytes, &Error)) {
      return Setup->Fail (Node->source (), "setup.build: " + Error);
    }

    Board.SetupDefaultsFile   = std::vector<UINT8>(Bytes.begin (), Bytes.end ());
    Board.SetupDefaultsSource = "[setup.build]";
  }

  std::vector<std::unique_ptr<TOML_TABLE>> Hobs = Setup->TableArray ("hob");
  if (!Hobs.empty ()) {
    Board.SetupHobs.clear ();
  }
  for (auto &Hob : Hobs) {
    SETUP_HOB_DESCRIPTION Description;
    if (!ReadSetupVariableGuid (*Hob, &Description.VariableGuid)) {
      return false;
    }
    if (!Hob->HexBytes ("data", &Description.Data)) {
      return Hob->Fail (Hob->Table ().source (), "a setup HOB needs 'data' (hex bytes)");
    }
    if (Description.Data.size () > MAX_SETUP_HOB_DATA) {
      return Hob->Fail (Hob->Table ().get ("data")->source (), "setup HOB data is limited to 65504 bytes");
    }
    if (!Hob->CheckUnknown ()) {
      return false;
    }
    Board.SetupHobs.push_back (std::move (Description));
  }

  return Setup->Ok () && Setup->CheckUnknown ();
}

class SETUP_DEFAULTS : public BOARD_PART {
public:
  explicit SETUP_DEFAULTS (const SETUP_DEFAULTS_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Comes before the file check, so a board without a defaults file still gets its setup HOBs.
    InstallHobs (Boot);
    if (!mDescription.SetupDefaultsFile.has_value ()) {
      return;
    }

    const std::vector<UINT8> &File = *mDescription.SetupDefaultsFile;
    // A file this short has no complete header to take a name and type from. It is traced and left
    // out without being recorded as a boot error.
    if (File.size () < sizeof (EFI_FFS_FILE_HEADER)) {
      Boot.Board.TraceEvent ("setup defaults file: shorter than an FFS file header, left out");
      return;
    }

    //
    // The file keeps its name, type and body; a size field that does not fit
    // the file (or the header) takes the whole file as the file.
    //
    mVolume.assign ((File.size () + VOLUME_SLACK_BYTES) / 8, 0);
    // The buffer is counted in 8-byte elements, hence the multiplication. A file of 1000 bytes
    // gives (1000 + 4096) / 8 = 637 elements, or 5096 bytes; rounding down costs at most 7 bytes
    // of the slack. Used is the part of the buffer that is handed on as the volume.
    UINTN Used = peicore::BuildFirmwareVolumeForFile (reinterpret_cast<UINT8 *>(mVolume.data ()), mVolume.size () * 8,
                                                      File.data (), File.size ());
    // Zero means that no volume was built. The failure goes into the trace and the boot errors,
    // and Install returns normally.
    if (Used == 0) {
      Boot.Board.TraceEvent ("setup defaults file: no firmware volume could be built for it");
      Boot.Result.BootErrors.push_back ("build a firmware volume around the setup defaults file: it does not fit one");
    } else if (!CheckFoundationCall (Boot, Boot.Foundation->AddFirmwareVolume (mVolume.data (), Used),
                                     "add the setup defaults firmware volume")) {
      Boot.Board.TraceEvent ("setup defaults file: the PEI Foundation took no firmware volume for it");
    }
  }

  /** The setup HOBs, the setup byte and where the defaults came from. **/
  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    const BOOT_RESULT        &Result = Boot.Result;
    std::vector<std::string> Lines;
    nlohmann::ordered_json   Hobs = nlohmann::ordered_json::array ();
    char                     Line[256];

    if (mDescription.SetupDefaultsFile.has_value ()) {
      Lines.push_back ("defaults file: " + mDescription.SetupDefaultsSource + ", " +
                       std::to_string (mDescription.SetupDefaultsFile->size ()) + " bytes");
    } else {
      Lines.push_back ("defaults file: none");
    }
    for (size_t Index = 0; Index < mDescription.SetupHobs.size (); Index++) {
      const SETUP_HOB_DESCRIPTION &Hob   = mDescription.SetupHobs[Index];
      const bool                  Built = Index < mBuilt.size () && mBuilt[Index];
      Lines.push_back (std::string (Built ? "HOB built before the module: "
                                          : "HOB not built before the module (no room in the HOB list): ") +
                       HobName (Hob) + ", " + std::to_string (Hob.Data.size ()) + " bytes");
    }

    nlohmann::ordered_json SetupByte = nullptr;
    if (Result.Record.has_value () && Result.Record->size () > RECORD_SETUP_BYTE) {
      SetupByte = (*Result.Record)[RECORD_SETUP_BYTE];
      std::snprintf (Line, sizeof Line, "setup byte (record 0xDD): 0x%02X", (*Result.Record)[RECORD_SETUP_BYTE]);
      Lines.push_back (Line);
    } else {
      Lines.push_back ("setup byte (record 0xDD): no record");
    }

    for (const HOB_INFO &Hob : Result.Hobs) {
      std::string Name = SetupVariableName (Hob.Name);
      if (Hob.HobType != EFI_HOB_TYPE_GUID_EXTENSION || Name.empty ()) {
        continue;
      }

      std::string Bytes;
      for (size_t Index = 0; Index < Hob.Data.size () && Index < REPORT_DATA_BYTES; Index++) {
        std::snprintf (Line, sizeof Line, " %02x", Hob.Data[Index]);
        Bytes += Line;
      }
      std::snprintf (Line, sizeof Line, "HOB %-28s %5zu bytes:%s%s", Name.c_str (), Hob.Data.size (), Bytes.c_str (),
                     Hob.Data.size () > REPORT_DATA_BYTES ? " ..." : "");
      Lines.push_back (Line);
      Hobs.push_back ({ { "variable", Name }, { "guid", GuidToString (Hob.Name) },
                        { "data_length", Hob.Data.size () } });
    }

    nlohmann::ordered_json Json = { { "defaults_file", nullptr }, { "defaults_bytes", nullptr },
                                    { "setup_byte", std::move (SetupByte) }, { "hobs", std::move (Hobs) } };
    if (mDescription.SetupDefaultsFile.has_value ()) {
      Json["defaults_file"]  = mDescription.SetupDefaultsSource;
      Json["defaults_bytes"] = mDescription.SetupDefaultsFile->size ();
    }
    Boot.Result.Parts.push_back (MakeReportPart ("Setup defaults", std::move (Lines), "setup", std::move (Json)));
  }

private:
  VOID
  InstallHobs (
    BOOT_CONTEXT  &Boot
    )
  {
    mBuilt.assign (mDescription.SetupHobs.size (), false);
    for (size_t Index = 0; Index < mDescription.SetupHobs.size (); Index++) {
      const SETUP_HOB_DESCRIPTION &Hob  = mDescription.SetupHobs[Index];
      VOID                        *Made = nullptr;
      Boot.Foundation->CreateHob (EFI_HOB_TYPE_GUID_EXTENSION,
                                  static_cast<UINT16>(sizeof (EFI_HOB_GUID_TYPE) + Hob.Data.size ()), &Made);
      if (Made == nullptr) {
        // The board asked for it: the boot is not the one described, and says so.
        Boot.Board.TraceEvent ("setup HOB " + HobName (Hob) + ": no room in the HOB list");
        Boot.Result.BootErrors.push_back ("build the HOB " + HobName (Hob) + " (" + std::to_string (Hob.Data.size ()) +
                                          " bytes) before the module: no room in the HOB list");
        continue;
      }
      mBuilt[Index] = true;

      static_cast<EFI_HOB_GUID_TYPE *>(Made)->Name = Hob.VariableGuid;
      if (!Hob.Data.empty ()) {
        std::memcpy (GET_GUID_HOB_DATA (Made), Hob.Data.data (), Hob.Data.size ());
      }
    }
  }

  /** A setup variable's name, else the GUID of a HOB of another kind. **/
  static std::string
  HobName (
    const SETUP_HOB_DESCRIPTION  &Hob
    )
  {
    std::string Name = SetupVariableName (Hob.VariableGuid);
    return Name.empty () ? GuidToString (Hob.VariableGuid) : Name;
  }

  const SETUP_DEFAULTS_DESCRIPTION  &mDescription;
  std::vector<UINT64>               mVolume;      // 8-byte aligned, as a volume must be
  std::vector<bool>                 mBuilt;       // which of the HOBs before the module were built
};

} // namespace

// Replaces whatever file was set before. File and source have to change together, because
// DropBuiltinSetupDefaults judges the file by its source text.
VOID
UseBuiltinSetupDefaults (
  SETUP_DEFAULTS_DESCRIPTION  &Setup
  )
{
  std::vector<uint8_t> Bytes = setup::DefaultSetupFileBytes ();
  Setup.SetupDefaultsFile    = std::vector<UINT8>(Bytes.begin (), Bytes.end ());
  Setup.SetupDefaultsSource  = BUILTIN_SOURCE;
}

// Does nothing when the source is any other text, so calling it again or on a board without a file
// changes nothing.
VOID
DropBuiltinSetupDefaults (
  SETUP_DEFAULTS_DESCRIPTION  &Setup
  )
{
  if (Setup.SetupDefaultsSource == BUILTIN_SOURCE) {
    Setup.SetupDefaultsFile.reset ();
    Setup.SetupDefaultsSource.clear ();
  }
}

// Guid is written only on success; after a false return the caller must not use it.
bool
ReadSetupVariableGuid (
  TOML_TABLE  &Table,
  EFI_GUID    *Guid
  )
{
  std::string Variable;
  std::string Text;
  bool        ByName = Table.String ("variable", &Variable);
  bool        ByGuid = Table.String ("guid", &Text);
  // Checked before the either-or rule, so that an error already reported on the table is not
  // followed by a misleading message about missing keys.
  if (!Table.Ok ()) {
    return false;
  }
  // Equal flags cover both mistakes at once: neither key given, or both given.
  if (ByName == ByGuid) {
    return Table.Fail (Table.Table ().source (), "give either 'variable' (a setup variable name) or 'guid'");
  }

  if (ByName) {
    int Index = setup::FindSetupVariableByName (Variable);
    if (Index < 0) {
      return Table.Fail (Table.Table ().get ("variable")->source (), "'" + Variable + "' is not a setup variable "
                         "(SocketIioConfig, SocketCommonRcConfig, ... MeRcConfiguration)");
    }
    *Guid = ToEfiGuid (setup::SetupVariables ()[static_cast<size_t>(Index)].Guid);
    return true;
  }

  setup::GUID Parsed;
  if (!setup::ParseGuid (Text, &Parsed)) {
    return Table.Fail (Table.Table ().get ("guid")->source (), "guid = \"" + Text + "\" is not a GUID "
                       "(XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
  }
  *Guid = ToEfiGuid (Parsed);
  return true;
}

// Reports no error for an unknown name, unlike ReadSetupVariableGuid, so the caller has to check
// the result where the name is not fixed.
EFI_GUID
SetupVariableGuid (
  const std::string  &Name
  )
{
  int Index = setup::FindSetupVariableByName (Name);
  return Index < 0 ? EFI_GUID{} : ToEfiGuid (setup::SetupVariables ()[static_cast<size_t>(Index)].Guid);
}

// Copies the GUID bytes unchanged, the reverse of ToEfiGuid, so the lookup compares them in the
// same order. Collect uses the empty result to skip HOBs that are not setup HOBs.
std::string
SetupVariableName (
  const EFI_GUID  &Guid
  )
{
  setup::GUID Key;
  std::memcpy (Key.Bytes.data (), &Guid, sizeof Guid);
  int Index = setup::FindSetupVariable (Key);
  return Index < 0 ? std::string () : std::string (setup::SetupVariables ()[static_cast<size_t>(Index)].Name);
}

const BOARD_PART_TYPE<SETUP_DEFAULTS_DESCRIPTION> gSetupDefaultsVolume = { "setup-defaults-volume", ReadToml, CreatePart<SETUP_DEFAULTS> };

} // namespace sim
