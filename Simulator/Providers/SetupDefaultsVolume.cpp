/** @file
  The setup defaults file in a firmware volume of its own. [setup]
  defaults_file names the raw FFS file; the volume is built around the
  file's name, type and body.
**/
#include "SetupDefaultsVolume.h"

#include <Board/BoardDescription.h>
#include <Board/Boot.h>
#include <Board/BoardToml.h>
#include <Board/TomlReader.h>
#include <Core/Board.h>
#include <PeiCore/FvBuilder.h>
#include <PeiCore/PeiFoundation.h>

#include <cstddef>
#include <cstring>

namespace sim {

namespace {

/** Sanity bound for a defaults file named by a description. **/
constexpr size_t MAX_SETUP_FILE_BYTES = 16u << 20;

/** Room the volume header and file alignment need around the file. **/
constexpr size_t VOLUME_SLACK_BYTES = 4096;

bool
ReadToml (
  BOARD_TOML         &Toml,
  BOARD_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Setup = Toml.Section ("setup");
  if (Setup == nullptr) {
    return true;
  }

  std::string File;
  if (Setup->String ("defaults_file", &File)) {
    std::vector<UINT8> Image;
    std::string        FileError;
    if (!ReadBinaryFile (Toml.Resolve (File), MAX_SETUP_FILE_BYTES, &Image, &FileError)) {
      return Setup->Fail (Setup->Table ().get ("defaults_file")->source (), "setup.defaults_file: " + FileError);
    }

    Board.SetupDefaultsFile = std::move (Image);
  }

  return true;
}

class SETUP_DEFAULTS : public BOARD_PART {
public:
  explicit SETUP_DEFAULTS (const SETUP_DEFAULTS_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (!mDescription.SetupDefaultsFile.has_value ()) {
      return;
    }

    const std::vector<UINT8> &File = *mDescription.SetupDefaultsFile;
    if (File.size () < sizeof (EFI_FFS_FILE_HEADER)) {
      Boot.Board.TraceEvent ("setup defaults file: shorter than an FFS file header, left out");
      return;
    }

    peicore::FV_FILE_ENTRY Entry{};
    std::memcpy (&Entry.Name, File.data (), sizeof (EFI_GUID));
    Entry.Type = File[offsetof (EFI_FFS_FILE_HEADER, Type)];
    //
    // The 24-bit size of the file header; a size that does not fit the file
    // (or the header) takes the whole file as the file.
    //
    size_t Size = File[20] | (static_cast<size_t>(File[21]) << 8) | (static_cast<size_t>(File[22]) << 16);
    if (Size < sizeof (EFI_FFS_FILE_HEADER) || Size > File.size ()) {
      Size = File.size ();
    }
    Entry.Body     = File.data () + sizeof (EFI_FFS_FILE_HEADER);
    Entry.BodySize = Size - sizeof (EFI_FFS_FILE_HEADER);

    mVolume.assign ((File.size () + VOLUME_SLACK_BYTES) / 8, 0);
    UINTN Used = peicore::BuildFirmwareVolume (reinterpret_cast<UINT8 *>(mVolume.data ()), mVolume.size () * 8,
                                               &Entry, 1);
    if (Used == 0) {
      Boot.Board.TraceEvent ("setup defaults file: no firmware volume could be built for it");
      Boot.Result.BootErrors.push_back ("build a firmware volume around the setup defaults file: it does not fit one");
    } else if (!CheckFoundationCall (Boot, Boot.Foundation->AddFirmwareVolume (mVolume.data (), Used),
                                     "add the setup defaults firmware volume")) {
      Boot.Board.TraceEvent ("setup defaults file: the PEI Foundation took no firmware volume for it");
    }
  }

private:
  const SETUP_DEFAULTS_DESCRIPTION  &mDescription;
  std::vector<UINT64>               mVolume;      // 8-byte aligned, as a volume must be
};

} // namespace

const BOARD_PART_TYPE gSetupDefaultsVolume = { "setup-defaults-volume", ReadToml, CreatePart<SETUP_DEFAULTS> };

} // namespace sim
