/** @file
  The board's flash image ([flash] image, or `boot --flash`). The image is
  scanned for firmware volumes (Formats/FirmwareVolume): each sound FFS volume is
  handed to the PEI Foundation in image order; damaged volumes, volumes
  that overlap an earlier one and volumes of another file system are
  reported and left out. The module then finds its setup defaults file in
  whichever volume holds it.
**/
#include "FlashVolumes.h"
#include "SetupDefaultsVolume.h"

#include <Part/BinaryFile.h>
#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <PeiCore/PeiFoundation.h>
#include <Formats/FirmwareVolume/FlashImage.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

bool
ReadToml (
  BOARD_TOML         &Toml,
  FLASH_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Flash = Toml.Section ("flash");
  if (Flash == nullptr) {
    return true;
  }

  std::string File;
  if (Flash->String ("image", &File)) {
    std::vector<UINT8> Image;
    if (!Toml.ReadFile (*Flash, "image", File, MAX_FLASH_IMAGE_BYTES, &Image)) {
      return false;
    }

    Board.FlashImage     = std::move (Image);
    Board.FlashImageName = File;
  }

  return true;
}

std::string
Hex (
  UINT64  Value
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

class FLASH_VOLUMES : public BOARD_PART {
public:
  explicit FLASH_VOLUMES (const FLASH_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (!mDescription.FlashImage.has_value ()) {
      return;
    }

    //
    // The image in 8-byte aligned storage: volumes start on 8-byte
    // boundaries of the image, so their headers are aligned as the PEI
    // Foundation wants them.
    //
    const std::vector<UINT8> &Image = *mDescription.FlashImage;
    mImage.assign ((Image.size () + 7) / 8, ~static_cast<UINT64>(0));
    if (!Image.empty ()) {
      std::memcpy (mImage.data (), Image.data (), Image.size ());
    }
    mView = flash::ScanFlashImage (Image);

    //
    // Sound FFS volumes are handed in image order, also those past the
    // number the PEI Foundation holds: its answer is what the report shows.
    //
    const UINT8 *Base = reinterpret_cast<const UINT8 *>(mImage.data ());
    for (size_t Index = 0; Index < mView.Volumes.size (); Index++) {
      const flash::VOLUME_VIEW &Volume = mView.Volumes[Index];
      if (Volume.Status != flash::VOLUME_STATUS::Handed && Volume.Status != flash::VOLUME_STATUS::Refused) {
        mLines.push_back ("#" + std::to_string (Index) + " at " + Hex (Volume.Offset) + ": " +
                          flash::VolumeStatusKey (Volume.Status) + ", " + Volume.Reason + ": not handed");
        Boot.Board.TraceEvent ("flash image: volume at " + Hex (Volume.Offset) + " left out: " + Volume.Reason);
        continue;
      }

      EFI_STATUS Status = Boot.Foundation->AddFirmwareVolume (Base + Volume.Offset, Image.size () - Volume.Offset);
      std::string Line  = "#" + std::to_string (Index) + " at " + Hex (Volume.Offset) + ": " + Volume.FileSystemName +
                          ", " + Hex (Volume.Length) + " bytes, ";
      if (Volume.Status == flash::VOLUME_STATUS::Handed) {
        Line += std::to_string (Volume.FileCount) + (Volume.FileCount == 1 ? " file: " : " files: ");
      }
      if (EFI_ERROR (Status)) {
        Line += "refused by the PEI Foundation (" + Hex (StatusTo32 (Status)) +
                (StatusTo32 (Status) == VOLUME_FULL ? " EFI_VOLUME_FULL: it holds " +
                                                        std::to_string (peicore::PEI_MAX_FIRMWARE_VOLUMES) + " volumes"
                                                    : std::string ()) + ")";
        mRefused++;
      } else {
        Line += "volume instance " + std::to_string (Boot.Foundation->VolumeCount () - 1);
        mHanded++;
      }
      mLines.push_back (Line);
      mStatus.push_back ({ Index, StatusTo32 (Status) });
    }

    if (mView.HeadersFound > mView.Volumes.size ()) {
      mLines.push_back ("... " + std::to_string (mView.HeadersFound - mView.Volumes.size ()) +
                        " more volume header(s) not listed: " + std::to_string (mView.SoundLeftOut) +
                        " sound volume(s) not handed (the PEI Foundation holds " +
                        std::to_string (peicore::PEI_MAX_FIRMWARE_VOLUMES) + "), " +
                        std::to_string (mView.OtherLeftOut) + " damaged or inside an earlier volume");
    }

    //
    // The file the module finds: the first in the volumes the PEI
    // Foundation took.
    //
    flash::FOUND_FILE Found = flash::FindFile (mView, flash::FFS_TYPE_FREEFORM, setup::gSetupDefaultsFileGuid);
    if (Found.Volume >= 0 && !Accepted (static_cast<size_t>(Found.Volume))) {
      Found = flash::FOUND_FILE{};
    }
    mLines.insert (mLines.begin (), std::to_string (Image.size ()) + " bytes" +
                   (mDescription.FlashImageName.empty () ? "" : " from " + mDescription.FlashImageName) + ": " +
                   std::to_string (mView.HeadersFound) + " volume header(s), " + std::to_string (mHanded) +
                   " handed to the PEI Foundation" +
                   (mRefused + mView.SoundLeftOut > 0 ? ", " + std::to_string (mRefused + mView.SoundLeftOut) +
                                                          " refused or not handed"
                                                      : std::string ()) +
                   "; setup defaults file " +
                   (Found.Volume < 0 ? std::string ("in none of them")
                                     : "in volume #" + std::to_string (Found.Volume) + " at " + Hex (Found.Offset)));
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (!mDescription.FlashImage.has_value ()) {
      return;
    }

    nlohmann::ordered_json Volumes = nlohmann::ordered_json::array ();
    for (size_t Index = 0; Index < mView.Volumes.size (); Index++) {
      const flash::VOLUME_VIEW &Volume = mView.Volumes[Index];
      nlohmann::ordered_json   Entry   = {
        { "offset",      Volume.Offset },
        { "length",      Volume.Length },
        { "file_system", Volume.FileSystemName },
        { "status",      flash::VolumeStatusKey (Volume.Status) },
        { "reason",      Volume.Reason },
        { "files",       Volume.FileCount },
      };
      auto Handed = std::find_if (mStatus.begin (), mStatus.end (), [Index](const auto &Each) { return Each.first == Index; });
      if (Handed != mStatus.end ()) {
        char Text[16];
        std::snprintf (Text, sizeof Text, "0x%08X", Handed->second);
        Entry["pei_status"] = Text;
        //
        // The PEI Foundation's answer decides: a volume it refused is
        // reported as refused whatever the scan expected.
        //
        if (Handed->second != 0) {
          Entry["status"] = "refused";
          if (Volume.Reason.empty ()) {
            Entry["reason"] = std::string ("refused by the PEI Foundation (") + Text + ")";
          }
        }
      }
      Volumes.push_back (Entry);
    }

    Boot.Result.Parts.push_back (MakeReportPart ("Flash image", mLines, "flash",
                                                 nlohmann::ordered_json{ { "image", mDescription.FlashImageName },
                                                                         { "bytes", mView.Bytes },
                                                                         { "handed", mHanded },
                                                                         { "refused", mRefused },
                                                                         { "headers_found", mView.HeadersFound },
                                                                         { "not_listed",
                                                                           mView.HeadersFound - mView.Volumes.size () },
                                                                         { "volumes", Volumes } }));
  }

private:
  const FLASH_DESCRIPTION                  &mDescription;
  std::vector<UINT64>                      mImage;      // the volumes the PEI Foundation holds point into it
  flash::IMAGE_VIEW                        mView;
  std::vector<std::string>                 mLines;
  std::vector<std::pair<size_t, UINT32>>   mStatus;     // volume index, status of AddFirmwareVolume
  size_t                                   mHanded = 0;
  size_t                                   mRefused = 0;

  /** Volume Index was handed and the PEI Foundation took it. **/
  bool
  Accepted (
    size_t  Index
    ) const
  {
    for (const auto &[Volume, Status] : mStatus) {
      if (Volume == Index) {
        return Status == 0;
      }
    }
    return false;
  }

  /** EFI_VOLUME_FULL as 32 bits. **/
  static constexpr UINT32 VOLUME_FULL = 0x8000000B;
};

} // namespace

const BOARD_PART_TYPE<FLASH_DESCRIPTION> gFlashVolumes = { "flash-volumes", ReadToml, CreatePart<FLASH_VOLUMES> };

} // namespace sim
