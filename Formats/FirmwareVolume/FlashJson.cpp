/** @file
  Flash image tool: the JSON listing of an image, and `setup show` on a
  flash image or volume (the setup defaults file the module finds in it,
  walked as a bare file is).
**/
#include "FlashImage.h"

#include <Formats/FirmwareVolume/FirmwareVolumeFormat.h>
#include <Formats/FirmwareVolume/FirmwareVolumeWalk.h>

#include <nlohmann/json.hpp>

namespace flash {

namespace {

using json = nlohmann::ordered_json;

json
ImageJson (
  const IMAGE_VIEW  &View
  )
{
  json Volumes = json::array ();
  for (const VOLUME_VIEW &Volume : View.Volumes) {
    json BlockMap = json::array ();
    for (const BLOCK_MAP_ENTRY &Entry : Volume.BlockMap) {
      BlockMap.push_back ({ { "blocks", Entry.NumBlocks }, { "length", Entry.Length } });
    }
    json Files = json::array ();
    for (const FILE_VIEW &File : Volume.Files) {
      Files.push_back ({
        { "offset",             File.Offset },
        { "name",               setup::GuidText (File.Name) },
        { "type",               File.Type },
        { "attributes",         File.Attributes },
        { "size",               File.Size },
        { "state",              File.State },
        { "header_not_valid",   File.HeaderNotValid },
        { "complete",           File.Complete },
        { "header_checksum_ok", File.HeaderChecksumOk },
        { "file_checksum_ok",   File.FileChecksumOk },
      });
    }
    json Entry = {
      { "offset",            Volume.Offset },
      { "status",            VolumeStatusKey (Volume.Status) },
      { "reason",            Volume.Reason },
      { "container",         Volume.Container < 0 ? json () : json (Volume.Container) },
      { "file_system",       Volume.FileSystemName },
      { "file_system_guid",  setup::GuidText (Volume.FileSystem) },
      { "length",            Volume.Length },
      { "header_length",     Volume.HeaderLength },
      { "attributes",        Volume.Attributes },
      { "erase_polarity",    Volume.ErasePolarity ? 1 : 0 },
      { "revision",          Volume.Revision },
      { "ext_header_offset", Volume.ExtHeaderOffset },
      { "block_map",         BlockMap },
      { "notes",             Volume.Notes },
      { "files",             Files },
      { "file_count",        Volume.FileCount },
      { "block_map_left_out", Volume.BlockMapLeftOut },
    };
    if (Volume.Status == VOLUME_STATUS::Handed) {
      Entry["walk_end"] = { { "offset", Volume.WalkEnd }, { "text", Volume.WalkEndText } };
    }
    Volumes.push_back (Entry);
  }
  return { { "bytes", View.Bytes },
           { "headers_found", View.HeadersFound },
           { "handed", HandedVolumes (View) },
           { "refused", RefusedVolumes (View) },
           { "max_volumes", peicore::PEI_MAX_FIRMWARE_VOLUMES },
           { "volumes", Volumes },
           { "left_out", { { "sound_volumes", View.SoundLeftOut },
                           { "other_headers", View.OtherLeftOut },
                           { "files", View.FilesLeftOut } } } };
}

std::string
Dump (
  const json  &Value
  )
{
  return Value.dump (2, ' ', false, json::error_handler_t::replace) + "\n";
}

/** The defaults file's bytes inside the image (at most the bytes left). **/
std::vector<uint8_t>
FileBytes (
  const std::vector<uint8_t>  &Image,
  const FOUND_FILE            &Found
  )
{
  size_t End = Found.Offset + std::min (Found.Size, Image.size () - Found.Offset);
  return std::vector<uint8_t> (Image.begin () + static_cast<std::ptrdiff_t>(Found.Offset),
                               Image.begin () + static_cast<std::ptrdiff_t>(End));
}

std::string
FoundText (
  const IMAGE_VIEW  &View,
  const FOUND_FILE  &Found
  )
{
  if (Found.Volume < 0) {
    return "No setup defaults file (FREEFORM, " + setup::GuidText (setup::gSetupDefaultsFileGuid) +
           ") in the volumes handed to the PEI Foundation: the module finds none (EFI_NOT_FOUND)\n";
  }

  const VOLUME_VIEW &Volume = View.Volumes[static_cast<size_t>(Found.Volume)];
  char              Text[160];
  std::snprintf (Text, sizeof Text, "The module takes the setup defaults file in volume #%d: at 0x%zX in the image "
                 "(0x%zX in the volume), %zu bytes\n\n", Found.Volume, Found.Offset, Found.Offset - Volume.Offset,
                 Found.Size);
  return Text;
}

/**
  The bytes are one sound FFS file (header checksum right, size field
  between a header and the bytes given) and no sound volume starts at
  their first byte: a bare defaults file, whatever volume headers its data
  happens to hold.
**/
bool
IsBareFfsFile (
  const std::vector<uint8_t>  &Bytes,
  const IMAGE_VIEW            &View
  )
{
  if (Bytes.size () < peicore::FFS_HEADER_SIZE || peicore::FfsHeaderSum (Bytes.data ()) != 0) {
    return false;
  }
  const size_t Size = peicore::FfsFileSize (Bytes.data ());
  if (Size < peicore::FFS_HEADER_SIZE || Size > Bytes.size ()) {
    return false;
  }
  return View.Volumes.empty () || View.Volumes[0].Offset != 0 ||
         (View.Volumes[0].Status == VOLUME_STATUS::Damaged || View.Volumes[0].Status == VOLUME_STATUS::Inside);
}

} // namespace

std::string
ShowSetupDefaults (
  const std::vector<uint8_t>  &Bytes
  )
{
  IMAGE_VIEW View = ScanFlashImage (Bytes);
  if (View.Volumes.empty () || IsBareFfsFile (Bytes, View)) {
    return setup::ShowSetupFile (Bytes);
  }

  FOUND_FILE  Found = FindFile (View, FFS_TYPE_FREEFORM, setup::gSetupDefaultsFileGuid);
  std::string Text  = ShowFlashImage (View) + FoundText (View, Found);
  if (Found.Volume >= 0) {
    Text += setup::ShowSetupFile (FileBytes (Bytes, Found));
  }
  return Text;
}

std::string
ShowSetupDefaultsJson (
  const std::vector<uint8_t>  &Bytes
  )
{
  IMAGE_VIEW View = ScanFlashImage (Bytes);
  if (View.Volumes.empty () || IsBareFfsFile (Bytes, View)) {
    return setup::ShowSetupFileJson (Bytes);
  }

  //
  // The keys of a bare file's walk, for the file the module finds, then the
  // image: tools that read `.hobs` read both alike.
  //
  FOUND_FILE Found = FindFile (View, FFS_TYPE_FREEFORM, setup::gSetupDefaultsFileGuid);
  json       Out   = json::object ();
  if (Found.Volume >= 0) {
    Out = json::parse (setup::ShowSetupFileJson (FileBytes (Bytes, Found)));
  }
  Out["image"]         = ImageJson (View);
  Out["defaults_file"] = Found.Volume < 0 ? json ()
                                          : json ({ { "volume", Found.Volume },
                                                    { "file", Found.File },
                                                    { "offset", Found.Offset },
                                                    { "size", Found.Size } });
  return Dump (Out);
}

} // namespace flash
