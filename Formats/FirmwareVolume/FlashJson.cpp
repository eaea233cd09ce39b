/** @file
  Flash image tool: the JSON listing of an image, and `setup show` on a
  flash image or volume (the setup defaults file the module finds in it,
  walked as a bare file is).
**/
#include "FlashImage.h"

#include "ByteFields.h"
#include "FfsTree.h"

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
      { "number",            Volume.Number < 0 ? json () : json (Volume.Number) },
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

// The replace handler writes U+FFFD for bytes that are not valid UTF-8. With the library's default
// strict handler, one such byte in a string would throw and lose the whole listing.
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
  // The size field may claim more than the image holds, so the end is clamped: with 0x1000 image
  // bytes, offset 0xF00 and size 0x200, min (0x200, 0x100) gives an end of 0x1000. Found.Offset
  // must not exceed the image size, or the unsigned subtraction wraps and the clamp is lost.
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
                 "(0x%zX in the volume), %zu bytes\n\n", Volume.Number, Found.Offset, Found.Offset - Volume.Offset,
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
  // The length test must come first: the short circuit keeps the checksum from reading a header
  // that is not fully there. A sound header sums to 0.
  if (Bytes.size () < peicore::FFS_HEADER_SIZE || peicore::FfsHeaderSum (Bytes.data ()) != 0) {
    return false;
  }
  const size_t Size = peicore::FfsFileSize (Bytes.data ());
  // The size field includes the header. Bytes after the file are allowed, so a file with trailing
  // padding still counts as bare.
  if (Size < peicore::FFS_HEADER_SIZE || Size > Bytes.size ()) {
    return false;
  }
  // Volumes are in image order, so only the first can start at offset 0. A header found deeper,
  // say at 0x48, is taken as file data. At offset 0, a Damaged or Inside entry does not outweigh
  // the sound file header, but any other status makes the bytes an image.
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
  // The bare file test comes before the listing, otherwise a defaults file whose data holds a
  // volume header would be shown as a flash image.
  if (View.Volumes.empty () || IsBareFfsFile (Bytes, View)) {
    return setup::ShowSetupFile (Bytes);
  }

  FOUND_FILE  Found = FindFile (View, FFS_TYPE_FREEFORM, setup::gSetupDefaultsFileGuid);
  // The listing is printed even when no defaults file is found, so the reasons for skipped volumes
  // remain visible.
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
  // Starts as an object so that the result has the same shape when no file is found: just image
  // and defaults_file.
  json       Out   = json::object ();
  if (Found.Volume >= 0) {
    // The walk comes back as text and is parsed to merge its keys at the top level. This replaces
    // Out as a whole, so the image keys have to be added afterwards.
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

std::string
ShowFfsTreeJson (
  const FFS_TREE  &Tree
  )
{
  json Nodes = json::array ();
  for (const TREE_NODE &Node : Tree.Nodes) {
    json Item;
    Item["kind"]    = Node.Kind == NODE_KIND::Volume ? "volume" : Node.Kind == NODE_KIND::File ? "file" : "section";
    Item["parent"]  = Node.Parent < 0 ? json () : json (Node.Parent);
    Item["depth"]   = Node.Depth;
    Item["in"]      = Node.Buffer == 0 ? "image" : "decoded";
    Item["buffer"]  = Node.Buffer;
    Item["offset"]  = Node.Offset;
    Item["size"]    = Node.Size;
    Item["problem"] = Node.Problem.empty () ? json () : json (Node.Problem);
    Item["notes"]   = Node.Notes;
    if (Node.Kind == NODE_KIND::Volume) {
      Item["number"]         = Node.VolumeNumber;
      Item["sound"]          = Node.Sound;
      Item["file_system"]    = Node.FileSystemName;
      Item["name"]           = Node.HasName ? json (setup::GuidText (Node.VolumeName)) : json ();
      Item["erase_polarity"] = Node.ErasePolarity ? 1 : 0;
      Item["free_offset"]    = Node.FreeOffset;
      Item["free_bytes"]     = Node.FreeBytes;
      Item["walk_ends_clean"] = Node.WalkEndsClean;
    } else if (Node.Kind == NODE_KIND::File) {
      Item["name"]               = setup::GuidText (Node.Name);
      Item["type"]               = Node.Type;
      Item["type_name"]          = FfsTypeName (Node.Type);
      Item["ui_name"]            = Node.UiName;
      Item["attributes"]         = Node.Attributes;
      Item["alignment"]          = Node.Alignment;
      Item["header_size"]        = Node.HeaderSize;
      Item["complete"]           = Node.Complete;
      Item["header_checksum_ok"] = Node.HeaderChecksumOk;
      Item["file_checksum_ok"]   = Node.DataChecksumOk;
      Item["after_free_space"]   = Node.AfterFreeSpace;
    } else {
      Item["type"]        = Node.SectionType;
      Item["type_name"]   = SectionTypeName (Node.SectionType);
      Item["header_size"] = Node.HeaderSize;
      Item["text"]        = Node.Text;
      if (Node.SectionType == SECTION_GUID_DEFINED && Node.DataOffset != 0) {
        Item["guid"]        = setup::GuidText (Node.DefinitionGuid);
        Item["data_offset"] = Node.DataOffset;
        Item["attributes"]  = Node.GuidAttributes;
      }
      if (Node.SectionType == SECTION_PE32 && Node.Problem.empty ()) {
        PE_FACTS Facts = PeSectionFacts (Tree, Node);
        Item["pe"] = Facts.Read ? json ({ { "format", Facts.Plus ? "PE32+" : "PE32" }, { "machine", Facts.Machine },
                                          { "machine_name", MachineName (Facts.Machine) },
                                          { "image_base", Facts.ImageBase },
                                          { "runs_in_place_at", Facts.RunsInPlace ? json (Facts.RunAddress) : json () },
                                          { "where", Facts.Where } })
                                : json ({ { "problem", Facts.Problem } });
      }
      if (Node.IsLzma) {
        Item["lzma"] = { { "properties", Node.Lzma.Properties }, { "dictionary", Node.Lzma.DictionarySize },
                         { "uncompressed_size", Node.Lzma.UncompressedSize == LZMA_SIZE_UNKNOWN
                                                ? json () : json (Node.Lzma.UncompressedSize) },
                         { "decoded_buffer", Node.DecodedBuffer < 0 ? json () : json (Node.DecodedBuffer) } };
      }
    }
    Nodes.push_back (Item);
  }
  json Out;
  Out["bytes"]         = Tree.Buffers[0].size ();
  Out["decoded_bytes"] = Tree.DecodedBytes;
  Out["address"]       = Tree.AddressKnown ? json (Tree.Address) : json ();
  json Regions = json::array ();
  for (const FLASH_REGION &Region : Tree.Descriptor.Regions) {
    Regions.push_back ({ { "index", Region.Index }, { "name", Region.Name }, { "defined", Region.Defined },
                         { "base", Region.Defined ? json (Region.Base) : json () },
                         { "limit", Region.Defined ? json (Region.Limit) : json () },
                         { "size", Region.Size () }, { "in_image", Region.InImage }, { "empty", Region.Empty } });
  }
  Out["regions"]       = Tree.Descriptor.Found ? Regions : json ();
  Out["nodes"]         = std::move (Nodes);
  Out["left_out"]      = { { "volumes", Tree.VolumesLeftOut }, { "files", Tree.FilesLeftOut },
                           { "sections", Tree.SectionsLeftOut }, { "max_nodes", Tree.MaxNodes } };
  Out["notes"]         = Tree.Notes;
  return Out.dump (2) + "\n";
}

} // namespace flash
