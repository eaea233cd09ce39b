/** @file
  Fuzz target: any bytes as a flash image, through the image scanner,
  `setup show` (text and JSON) and a boot of the default board with the
  image as its flash (`boot --flash`).

  What must hold:
  - the scan stays inside the bytes and in its bounds: listed volumes in
    image order on 8-byte boundaries, at most 40 of them and 256 files
    (the fuzz target's scan limits: the tools' 256 and 4096 make a run of
    an input full of volume headers cost a tenth of a second in the
    listings; 40 still reaches the PEI Foundation's refusal past 32);
    every header found is listed or counted;
  - a volume listed as sound (handed, refused, not FFS) passes the PEI
    Foundation model's own header check, a damaged one fails it; at most 32
    are handed, and refused ones only after 32 handed;
  - the files of a handed volume lie inside it;
  - both views of `setup show` are produced (the JSON parses);
  - the boot hands the PEI Foundation exactly the volumes the scan calls
    handed, and the module builds setup HOBs only when the scan finds a
    defaults file in them.
**/
#include "FuzzSupport.h"

#include <Board/BuiltinBoards.h>
#include <Formats/FirmwareVolume/FirmwareVolumeWalk.h>
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/SetupDefaults/SetupImage.h>
#include <Providers/SetupDefaultsVolume.h>

#include <nlohmann/json.hpp>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  //
  // The scan's bounds and the boot are reached with small images; larger
  // ones only cost time (the 64 MiB images are held by a test).
  //
  if (Size > 64 * 1024) {
    return 0;
  }
  static const bool Limited = [] {
    flash::SCAN_LIMITS Limits;
    Limits.MaxVolumes = 40;
    Limits.MaxFiles   = 256;
    flash::SetScanLimits (Limits);
    return true;
  }();
  (void)Limited;
  const std::vector<uint8_t> Image (Data, Data + Size);
  const flash::IMAGE_VIEW    View = flash::ScanFlashImage (Image);

  FUZZ_CHECK (View.Bytes == Size, "image size");
  FUZZ_CHECK (View.Volumes.size () <= flash::ScanLimits ().MaxVolumes, std::to_string (View.Volumes.size ()) + " volumes listed");
  FUZZ_CHECK (View.HeadersFound == View.Volumes.size () + View.SoundLeftOut + View.OtherLeftOut,
              "headers found and counted disagree");
  size_t Listed = 0, Handed = 0, Previous = 0;
  for (size_t Index = 0; Index < View.Volumes.size (); Index++) {
    const flash::VOLUME_VIEW &Volume = View.Volumes[Index];
    FUZZ_CHECK (Volume.Offset % 8 == 0 && Volume.Offset + 44 <= Size, "volume at " + std::to_string (Volume.Offset));
    FUZZ_CHECK (Index == 0 || Volume.Offset > Previous, "volumes out of order");
    Previous = Volume.Offset;
    const bool Sound = Volume.Status == flash::VOLUME_STATUS::Handed || Volume.Status == flash::VOLUME_STATUS::Refused ||
                       Volume.Status == flash::VOLUME_STATUS::NotFfs;
    const peicore::FV_HEADER_CHECK Check = peicore::CheckFirmwareVolumeHeader (Image.data () + Volume.Offset,
                                                                               Size - Volume.Offset);
    if (Sound) {
      FUZZ_CHECK (Check == peicore::FvHeaderOk, "volume #" + std::to_string (Index) + " listed sound, the model's check says " +
                                                  std::to_string (Check));
    }
    if (Volume.Status == flash::VOLUME_STATUS::Damaged) {
      FUZZ_CHECK (Check != peicore::FvHeaderOk, "volume #" + std::to_string (Index) + " listed damaged, the model takes it");
    }
    if (Volume.Status == flash::VOLUME_STATUS::Handed) {
      Handed++;
      FUZZ_CHECK (Volume.Offset + Volume.Length <= Size, "handed volume past the image");
      for (const flash::FILE_VIEW &File : Volume.Files) {
        FUZZ_CHECK (File.Offset + 24 <= Volume.Length, "file header past its volume");
      }
      FUZZ_CHECK (Volume.FileCount >= Volume.Files.size (), "file count");
    }
    if (Volume.Status == flash::VOLUME_STATUS::Refused) {
      FUZZ_CHECK (Handed == peicore::PEI_MAX_FIRMWARE_VOLUMES, "a volume refused after " + std::to_string (Handed) + " handed");
    }
    Listed += Volume.Files.size ();
  }
  FUZZ_CHECK (Handed <= peicore::PEI_MAX_FIRMWARE_VOLUMES, std::to_string (Handed) + " volumes handed");
  FUZZ_CHECK (Listed <= flash::ScanLimits ().MaxFiles, std::to_string (Listed) + " files listed");

  (void)flash::ShowSetupDefaults (Image);
  FUZZ_CHECK (nlohmann::json::accept (flash::ShowSetupDefaultsJson (Image)), "setup show --json is not JSON");

  //
  // The boot: the default board with this image as its flash, its built-in
  // defaults file dropped as `--flash` does.
  //
  static const sim::BOARD_DESCRIPTION Default = [] {
    sim::BOARD_DESCRIPTION Board = sim::FindBuiltinBoard ("default")->Make ();
    sim::DropBuiltinSetupDefaults (Board);
    return Board;
  }();
  sim::BOARD_DESCRIPTION Board = Default;
  Board.FlashImage             = Image;
  sim::BOOT_RESULT Result      = sim::RunBoot (Board);
  FUZZ_CHECK (Result.ModuleRan, "the module did not run");
  fuzz::CheckPublishedRecord (Result);

  const sim::REPORT_PART *Flash = nullptr;
  for (const sim::REPORT_PART &Part : Result.Parts) {
    Flash = Part.JsonKey == "flash" ? &Part : Flash;
  }
  FUZZ_CHECK (Flash != nullptr && Flash->Json != nullptr, "no flash report");
  FUZZ_CHECK ((*Flash->Json)["handed"] == Handed,
              "the boot handed " + (*Flash->Json)["handed"].dump () + " volumes, the scan " + std::to_string (Handed));

  const bool FileFound = flash::FindFile (View, flash::FFS_TYPE_FREEFORM, setup::gSetupDefaultsFileGuid).Volume >= 0;
  size_t     SetupHobs = 0;
  for (size_t Index = Result.HobsBeforeEntry; Index < Result.Hobs.size (); Index++) {
    const sim::HOB_INFO &Hob = Result.Hobs[Index];
    if (Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      setup::GUID Name;
      std::memcpy (Name.Bytes.data (), &Hob.Name, Name.Bytes.size ());
      SetupHobs += setup::FindSetupVariable (Name) >= 0 ? 1 : 0;
    }
  }
  FUZZ_CHECK (FileFound || SetupHobs == 0,
              std::to_string (SetupHobs) + " setup HOBs built from an image in which the scan finds no defaults file");
  return 0;
}
