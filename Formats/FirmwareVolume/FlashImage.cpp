/** @file
  Flash image tool: volume scan, file listing, the module's file search and
  the volume builder (see FlashImage.h).
**/
#include "FlashImage.h"

#include "ByteFields.h"
#include "FfsTree.h"

#include <Formats/FirmwareVolume/FirmwareVolumeFormat.h>
#include <Formats/FirmwareVolume/FirmwareVolumeWalk.h>
#include <Formats/FirmwareVolume/FvBuilder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace flash {

namespace {

SCAN_LIMITS  gScanLimits;

using namespace bytes;

//
// Volume header: byte offsets of the fields, and the least that is read.
//
constexpr size_t FVH_SIGNATURE_OFFSET  = 40;
constexpr size_t FVH_FILE_SYSTEM       = 16;
constexpr size_t FVH_FV_LENGTH         = 32;
constexpr size_t FVH_ATTRIBUTES        = 44;
constexpr size_t FVH_HEADER_LENGTH     = 48;
constexpr size_t FVH_CHECKSUM          = 50;
constexpr size_t FVH_EXT_HEADER_OFFSET = 52;
constexpr size_t FVH_REVISION          = 55;
constexpr size_t FVH_BLOCK_MAP         = 56;
// The signature at offset 40 plus its own 4 bytes, 44 in all. The scan asks for no more than this,
// so a header cut short right after its signature is still listed, as truncated.
constexpr size_t FVH_MIN_BYTES         = FVH_SIGNATURE_OFFSET + 4;
// Headers are looked for at multiples of 8 from the image start. This also keeps every scanned
// offset even, which the word sums of HEADER_SUMS rely on.
constexpr size_t VOLUME_ALIGNMENT      = 8;
constexpr size_t BLOCK_MAP_ENTRY_SIZE  = 8;

/** File systems of the PI specification, as GUID text. **/
struct FILE_SYSTEM {
  const char  *Guid;
  const char  *Name;
  bool        Ffs;      // FFS version 2 or 3: the PEI Foundation's file search serves it
};

// Entries are matched by exact string comparison with setup::GuidText, so a new GUID must be
// written in the form that function returns.
constexpr FILE_SYSTEM FILE_SYSTEMS[] = {
  { "8C8CE578-8A3D-4F1C-9935-896185C32DD3", "FFSv2", true  },
  { "5473C07A-3DCB-4DCA-BD6F-1E9689E7349A", "FFSv3", true  },
  { "7A9354D9-0468-444A-81CE-0BF617D890DF", "FFSv1", false },
};

const char *
HeaderCheckText (
  peicore::FV_HEADER_CHECK  Check
  )
{
  switch (Check) {
    case peicore::FvHeaderOk:             return "sound";
    case peicore::FvHeaderTruncated:      return "the image ends inside the volume header";
    case peicore::FvHeaderNoSignature:    return "no _FVH signature";
    case peicore::FvHeaderBadLength:      return "HeaderLength is below 64 or odd";
    case peicore::FvHeaderPastImage:      return "FvLength reaches past the end of the image";
    case peicore::FvHeaderLengthTooSmall: return "FvLength is smaller than HeaderLength";
    case peicore::FvHeaderBadChecksum:    return "header checksum wrong";
  }
  return "unknown";
}

const char *
WalkEndText (
  peicore::FFS_STEP_KIND  Kind
  )
{
  switch (Kind) {
    case peicore::FfsStepEndVolume:      return "the end of the volume";
    case peicore::FfsStepEndFreeSpace:   return "free space (erased header)";
    case peicore::FfsStepEndNotWritten:  return "a header with no state bit set (never written)";
    case peicore::FfsStepEndBadSize:     return "a file size below a header or past the volume end: the walk ends";
    case peicore::FfsStepEndBadChecksum: return "a file header checksum wrong: the walk ends";
    // The kinds that carry a walk on have no end text; WalkFiles asks only after it has ruled them
    // out.
    default:                             return "";
  }
}

/** Header fields that can be read, whatever the checks say. **/
VOID
ReadHeaderFields (
  const uint8_t  *Header,
  size_t         Available,
  VOLUME_VIEW    *Volume
  )
{
  // With fewer than 56 bytes only the GUID (bytes 16 to 31) and the length (32 to 39) are taken,
  // and the other fields keep their initial values. The file system name stays "unknown" here even
  // for a GUID that is in the table.
  if (Available < FVH_BLOCK_MAP) {
    Volume->FileSystemName = "unknown";
    if (Available >= FVH_SIGNATURE_OFFSET) {
      Volume->FileSystem = GuidAt (Header + FVH_FILE_SYSTEM);
      Volume->Length     = GetLe (Header + FVH_FV_LENGTH, 8);
    }
    return;
  }

  Volume->FileSystem      = GuidAt (Header + FVH_FILE_SYSTEM);
  Volume->Length          = GetLe (Header + FVH_FV_LENGTH, 8);
  Volume->Attributes      = static_cast<uint32_t>(GetLe (Header + FVH_ATTRIBUTES, 4));
  Volume->HeaderLength    = static_cast<uint16_t>(GetLe (Header + FVH_HEADER_LENGTH, 2));
  Volume->Checksum        = static_cast<uint16_t>(GetLe (Header + FVH_CHECKSUM, 2));
  Volume->ExtHeaderOffset = static_cast<uint16_t>(GetLe (Header + FVH_EXT_HEADER_OFFSET, 2));
  Volume->Revision        = Header[FVH_REVISION];
  Volume->ErasePolarity   = (Volume->Attributes & peicore::EFI_FVB2_ERASE_POLARITY) != 0;
  Volume->FileSystemName  = "unknown";
  std::string Text = setup::GuidText (Volume->FileSystem);
  for (const FILE_SYSTEM &System : FILE_SYSTEMS) {
    if (Text == System.Guid) {
      Volume->FileSystemName = System.Name;
    }
  }

  //
  // The block map runs to its (0, 0) entry, within the header and the bytes.
  //
  size_t End = std::min<size_t>(Available, std::max<size_t>(Volume->HeaderLength, FVH_BLOCK_MAP));
  // End never passes the available bytes, so a wrong HeaderLength cannot lead the loop outside the
  // image. A 72-byte header allows entries at 56 and 64, since 64 + 8 = 72; a HeaderLength of 56
  // or less allows none. A map without its closing entry simply stops at End.
  for (size_t Offset = FVH_BLOCK_MAP; Offset + BLOCK_MAP_ENTRY_SIZE <= End; Offset += BLOCK_MAP_ENTRY_SIZE) {
    BLOCK_MAP_ENTRY Entry;
    Entry.NumBlocks = static_cast<uint32_t>(GetLe (Header + Offset, 4));
    Entry.Length    = static_cast<uint32_t>(GetLe (Header + Offset + 4, 4));
    // Both halves must be zero to close the map. An entry with only one zero is kept and adds
    // nothing to the covered bytes.
    if (Entry.NumBlocks == 0 && Entry.Length == 0) {
      break;
    }
    // One factor is widened before the multiplication, as 0x10000 blocks of 0x10000 bytes would
    // wrap to 0 in 32 bits. Entries beyond the listing limit are added too, so that AddHeaderNotes
    // compares the whole map with FvLength.
    Volume->BlockMapCovered += static_cast<uint64_t>(Entry.NumBlocks) * Entry.Length;
    if (Volume->BlockMap.size () < MAX_LISTED_BLOCK_MAP) {
      Volume->BlockMap.push_back (Entry);
    } else {
      Volume->BlockMapLeftOut++;
    }
  }
}

// False both for a GUID missing from the table and for FFSv1, which is in the table for its name
// only.
bool
IsFfs (
  const VOLUME_VIEW  &Volume
  )
{
  std::string Text = setup::GuidText (Volume.FileSystem);
  for (const FILE_SYSTEM &System : FILE_SYSTEMS) {
    if (Text == System.Guid) {
      return System.Ffs;
    }
  }
  return false;
}

/** Notes on a sound header that do not keep the volume from the PEI Foundation. **/
VOID
AddHeaderNotes (
  VOLUME_VIEW  *Volume
  )
{
  const uint64_t Covered = Volume->BlockMapCovered;
  if (Covered != Volume->Length) {
    Volume->Notes.push_back ("the block map covers " + Hex (Covered) + " bytes, FvLength is " + Hex (Volume->Length));
  }
  if (Volume->Revision != EFI_FVH_REVISION) {
    Volume->Notes.push_back ("revision " + std::to_string (Volume->Revision) + " (2 expected)");
  }
}

/** The data checksum rule of an FFS file: the data's 8-bit sum with the checksum attribute, else 0xAA. **/
bool
FileChecksumOk (
  const uint8_t  *File,
  size_t         Size
  )
{
  uint8_t Stored = File[peicore::FFS_OFFSET_FILE_CHECKSUM];
  if ((File[peicore::FFS_OFFSET_ATTRIBUTES] & peicore::FFS_ATTRIB_CHECKSUM) == 0) {
    return Stored == peicore::FFS_FIXED_CHECKSUM;
  }

  // The stored checksum makes the sum of itself and the data zero modulo 256. Data bytes 0x10 and
  // 0x20 sum to 0x30, so 0xD0 must be stored: 0x30 + 0xD0 = 0x100, which is 0 in eight bits. Size
  // counts the header as well; for a file without data the loop does not run and the stored byte
  // itself must be 0.
  uint8_t Sum = Stored;
  for (size_t Index = peicore::FFS_HEADER_SIZE; Index < Size; Index++) {
    Sum = static_cast<uint8_t>(Sum + File[Index]);
  }
  return Sum == 0;
}

/** The file walk of the PEI Foundation model over a handed volume. **/
VOID
WalkFiles (
  const uint8_t  *Base,
  VOLUME_VIEW    *Volume,
  IMAGE_VIEW     *Image,
  size_t         *FilesListed
  )
{
  const UINTN Length = static_cast<UINTN>(Volume->Length);
  const UINT8 Erase  = Volume->ErasePolarity ? 0xFF : 0x00;
  UINTN       Offset = peicore::FirmwareVolumeFirstFile (Base, Length);

  Volume->FirstFile = Offset;
  for (;;) {
    peicore::FFS_STEP Step = peicore::FfsWalkStep (Base, Length, Erase, Offset);
    if (Step.Kind != peicore::FfsStepFile && Step.Kind != peicore::FfsStepHeaderNotValid) {
      Volume->WalkEnd     = Offset;
      Volume->WalkEndText = WalkEndText (Step.Kind);
      return;
    }

    const uint8_t *File = Base + Offset;
    FILE_VIEW     View;
    View.Offset           = Offset;
    View.Name             = GuidAt (File);
    View.Type             = File[peicore::FFS_OFFSET_TYPE];
    View.Attributes       = File[peicore::FFS_OFFSET_ATTRIBUTES];
    View.Size             = static_cast<uint32_t>(peicore::FfsFileSize (File));
    View.State            = File[peicore::FFS_OFFSET_STATE];
    View.StateBit         = Step.State;
    View.HeaderNotValid   = Step.Kind == peicore::FfsStepHeaderNotValid;
    View.Complete         = Step.Complete != FALSE;
    View.HeaderChecksumOk = peicore::FfsHeaderSum (File) == 0;
    View.FileChecksumOk   = !View.HeaderNotValid && FileChecksumOk (File, Step.Size);
    if (*FilesListed < gScanLimits.MaxFiles) {
      Volume->Files.push_back (View);
      (*FilesListed)++;
    } else {
      Image->FilesLeftOut++;
      if (Volume->LateSetupFileIndex < 0 && View.Complete && View.Type == FFS_TYPE_FREEFORM &&
          View.Name == setup::gSetupDefaultsFileGuid) {
        Volume->LateSetupFileIndex = static_cast<int>(Volume->FileCount);
        Volume->LateSetupFile      = View;
      }
    }
    Volume->FileCount++;
    Offset = Step.Next;
  }
}

const char *
StateText (
  const FILE_VIEW  &File
  )
{
  switch (File.StateBit) {
    case EFI_FILE_HEADER_CONSTRUCTION:        return "header under construction";
    case EFI_FILE_HEADER_VALID:               return "header valid, data not valid";
    case EFI_FILE_DATA_VALID:                 return "data valid";
    case peicore::EFI_FILE_MARKED_FOR_UPDATE: return "marked for update";
    case peicore::EFI_FILE_DELETED:           return "deleted";
    case peicore::EFI_FILE_HEADER_INVALID:    return "header invalid";
    default:                                  return "never written";
  }
}

/**
  Header checksums of every candidate header in time linear in the image.
  Headers may overlap (one every 8 bytes, each up to 64 KiB long), so after
  1 MiB summed directly the sums come from a table of running 16-bit word
  sums over the whole image: one pass, two bytes a word.
**/
class HEADER_SUMS {
public:
  explicit HEADER_SUMS (const std::vector<uint8_t> &Image) : mImage (Image), mBudget (16 * 0x10000) {}

  /** The 16-bit word sum of Length bytes at the even Offset, as peicore::FvHeaderSum gives it. **/
  uint16_t
  Sum (
    size_t  Offset,
    size_t  Length
    )
  {
    // Adding up direct sums is bounded by the budget; the first header that would exceed it has
    // the table built, and from then on every sum is two lookups. Callers must pass an even Offset
    // and Length that lie within the image, as nothing here checks them.
    if (mRunning.empty () && mSpent + Length <= mBudget) {
      mSpent += Length;
      return peicore::FvHeaderSum (mImage.data () + Offset, Length);
    }
    if (mRunning.empty ()) {
      // The last byte of an image of odd size belongs to no word. No valid request can reach it,
      // because a range with even start and even length ends at or before it.
      const size_t   Words = mImage.size () / 2;
      const uint8_t  *From = mImage.data ();
      // One entry more than there are words, so that a header ending exactly at the end of the
      // image still finds its upper bound.
      mRunning.resize (Words + 1);
      uint16_t       *To    = mRunning.data ();
      uint16_t       Total  = 0;
      for (size_t Word = 0; Word < Words; Word++, From += 2) {
        To[Word] = Total;
        // Words are little-endian and the total wraps at 16 bits, which is the arithmetic of the
        // header checksum itself.
        Total    = static_cast<uint16_t>(Total + (From[0] | (From[1] << 8)));
      }
      To[Words] = Total;
    }
    // The sum of a range is the total before its end minus the total before its start. For 72
    // bytes at offset 8 that is entry 40 minus entry 4. A wrapped total does no harm: 0x0005 -
    // 0xFFF0 gives 0x0015 once cut to 16 bits.
    return static_cast<uint16_t>(mRunning[(Offset + Length) / 2] - mRunning[Offset / 2]);
  }

private:
  // Held by reference, so the image must outlive this object and stay unchanged, or the table
  // would no longer match it.
  const std::vector<uint8_t>  &mImage;
  size_t                      mBudget;
  size_t                      mSpent = 0;
  std::vector<uint16_t>       mRunning;   // sum of the words before each word
};

/**
  The header checks of peicore::CheckFirmwareVolumeHeader, in its order, with
  the checksum from Sums.
**/
peicore::FV_HEADER_CHECK
CheckHeader (
  const std::vector<uint8_t>  &Image,
  size_t                      Offset,
  HEADER_SUMS                 &Sums
  )
{
  const size_t  Available = Image.size () - Offset;
  const uint8_t *Header   = Image.data () + Offset;
  // This must come first: the scan guarantees only 44 bytes, while the length fields read below
  // reach up to byte 49.
  if (Available < sizeof (EFI_FIRMWARE_VOLUME_HEADER)) {
    return peicore::FvHeaderTruncated;
  }
  if (GetLe (Header + FVH_SIGNATURE_OFFSET, 4) != EFI_FVH_SIGNATURE) {
    return peicore::FvHeaderNoSignature;
  }
  const size_t   HeaderLength = static_cast<size_t>(GetLe (Header + FVH_HEADER_LENGTH, 2));
  const uint64_t FvLength     = GetLe (Header + FVH_FV_LENGTH, 8);
  if (HeaderLength < sizeof (EFI_FIRMWARE_VOLUME_HEADER) || (HeaderLength & 1) != 0) {
    return peicore::FvHeaderBadLength;
  }
  if (FvLength > Available) {
    return peicore::FvHeaderPastImage;
  }
  if (FvLength < HeaderLength) {
    return peicore::FvHeaderLengthTooSmall;
  }
  // Summed last because the earlier checks make it possible: HeaderLength is even and no larger
  // than FvLength, which is no larger than Available, so the range stays inside the image.
  if (Sums.Sum (Offset, HeaderLength) != 0) {
    return peicore::FvHeaderBadChecksum;
  }
  return peicore::FvHeaderOk;
}

} // namespace

size_t
HandedVolumes (
  const IMAGE_VIEW  &View
  )
{
  // Counts listed volumes only; sound ones past MAX_LISTED_VOLUMES have no view and are found in
  // SoundLeftOut.
  return static_cast<size_t>(std::count_if (View.Volumes.begin (), View.Volumes.end (), [](const VOLUME_VIEW &Volume) {
    return Volume.Status == VOLUME_STATUS::Handed;
  }));
}

size_t
RefusedVolumes (
  const IMAGE_VIEW  &View
  )
{
  return static_cast<size_t>(std::count_if (View.Volumes.begin (), View.Volumes.end (), [](const VOLUME_VIEW &Volume) {
    return Volume.Status == VOLUME_STATUS::Refused;
  }));
}

const char *
VolumeStatusKey (
  VOLUME_STATUS  Status
  )
{
  switch (Status) {
    case VOLUME_STATUS::Handed:      return "handed";
    case VOLUME_STATUS::Refused:     return "refused";
    case VOLUME_STATUS::NotFfs:      return "not_ffs";
    case VOLUME_STATUS::Damaged:     return "damaged";
    case VOLUME_STATUS::Overlapping: return "overlapping";
    case VOLUME_STATUS::Inside:      return "inside";
  }
  return "unknown";
}

IMAGE_VIEW
ScanFlashImage (
  const std::vector<uint8_t>  &Image
  )
{
  IMAGE_VIEW  View;
  HEADER_SUMS Sums (Image);
  int         Numbered = 0;
  View.Bytes = Image.size ();
  //
  // Volumes that stand on their own (sound header, not inside another) do
  // not overlap and come in image order, so a later header can only lie in
  // the last of them: that one is kept (its header number and bytes).
  //
  int      Top      = -1;
  size_t   TopStart = 0;
  uint64_t TopEnd   = 0;
  size_t   Handed   = 0;
  size_t   Listed   = 0;   // files kept so far

  //
  // A full SPI image: the volumes are those of its BIOS region.
  //
  View.Descriptor  = ReadFlashDescriptor (Image.data (), Image.size ());
  View.RegionStart = 0;
  View.RegionEnd   = Image.size ();
  if (const FLASH_REGION *Bios = View.Descriptor.Region (RegionBios)) {
    View.RegionStart = Bios->Base;
    View.RegionEnd   = static_cast<size_t>(Bios->Limit) + 1;
  }

  static constexpr char SIGNATURE[4] = { '_', 'F', 'V', 'H' };
  for (size_t Offset = View.RegionStart;
       View.RegionEnd >= FVH_MIN_BYTES && Offset <= View.RegionEnd - FVH_MIN_BYTES;
       Offset += VOLUME_ALIGNMENT) {
    if (std::memcmp (Image.data () + Offset + FVH_SIGNATURE_OFFSET, SIGNATURE, sizeof SIGNATURE) != 0) {
      continue;
    }

    const size_t Number = View.HeadersFound++;
    const bool   InTop  = Top >= 0 && Offset < TopEnd;
    if (Number >= gScanLimits.MaxVolumes) {
      //
      // Past the listing: only what decides the later headers is worked out.
      // A header inside the last volume is part of its bytes.
      //
      if (InTop || CheckHeader (Image, Offset, Sums) != peicore::FvHeaderOk) {
        View.OtherLeftOut++;
        continue;
      }
      Top      = static_cast<int>(Number);
      TopStart = Offset;
      TopEnd   = Offset + GetLe (Image.data () + Offset + FVH_FV_LENGTH, 8);
      View.SoundLeftOut++;
      continue;
    }

    const uint8_t *Header    = Image.data () + Offset;
    const size_t  Available  = Image.size () - Offset;
    VOLUME_VIEW   Volume;
    Volume.Offset = Offset;
    ReadHeaderFields (Header, Available, &Volume);

    peicore::FV_HEADER_CHECK Check = CheckHeader (Image, Offset, Sums);
    if (InTop) {
      Volume.Container = Top;
      if (Check == peicore::FvHeaderOk && Offset + Volume.Length > TopEnd) {
        Volume.Status = VOLUME_STATUS::Overlapping;
        Volume.Reason = "runs past the end of volume #" + std::to_string (View.Volumes[static_cast<size_t>(Top)].Number) + " (" +
                        Hex (TopStart) + "-" + Hex (TopEnd - 1) + ") it starts in";
      } else {
        Volume.Status = VOLUME_STATUS::Inside;
        Volume.Reason = std::string ("inside volume #") + std::to_string (View.Volumes[static_cast<size_t>(Top)].Number) +
                        " at " + Hex (TopStart) +
                        (Check == peicore::FvHeaderOk ? " (a volume in one of its files)"
                                                      : std::string (" (file data: ") + HeaderCheckText (Check) + ")");
      }
    } else if (Check != peicore::FvHeaderOk) {
      Volume.Status = VOLUME_STATUS::Damaged;
      Volume.Reason = HeaderCheckText (Check);
      if (Check == peicore::FvHeaderBadChecksum) {
        Volume.Reason += " (words sum to " + Hex (Sums.Sum (Offset, Volume.HeaderLength)) + ", not 0)";
      }
    } else {
      AddHeaderNotes (&Volume);
      Top      = static_cast<int>(Number);
      TopStart = Offset;
      TopEnd   = Offset + Volume.Length;
      if (!IsFfs (Volume)) {
        Volume.Status = VOLUME_STATUS::NotFfs;
        Volume.Reason = "file system " + setup::GuidText (Volume.FileSystem) +
                        " is not FFS version 2 or 3: no file search serves it";
      } else if (Handed < peicore::PEI_MAX_FIRMWARE_VOLUMES) {
        Volume.Status = VOLUME_STATUS::Handed;
        Handed++;
        WalkFiles (Header, &Volume, &View, &Listed);
      } else {
        Volume.Status = VOLUME_STATUS::Refused;
        Volume.Reason = "the PEI Foundation holds " + std::to_string (peicore::PEI_MAX_FIRMWARE_VOLUMES) +
                        " volumes already: refused (EFI_VOLUME_FULL), no file search sees it";
      }
    }

    if (Volume.Status != VOLUME_STATUS::Inside) {
      Volume.Number = Numbered++;
    }
    View.Volumes.push_back (std::move (Volume));
  }

  return View;
}

// Returns the first match in image order, by volume and then by file, looking at handed volumes
// only. Without a match the result keeps its initial values.
FOUND_FILE
FindFile (
  const IMAGE_VIEW  &View,
  uint8_t           Type,
  const GUID        &Name
  )
{
  FOUND_FILE Found;
  for (size_t VolumeIndex = 0; VolumeIndex < View.Volumes.size (); VolumeIndex++) {
    const VOLUME_VIEW &Volume = View.Volumes[VolumeIndex];
    if (Volume.Status != VOLUME_STATUS::Handed) {
      continue;
    }
    for (size_t FileIndex = 0; FileIndex < Volume.Files.size (); FileIndex++) {
      const FILE_VIEW &File = Volume.Files[FileIndex];
      // Pad files are never returned, even when the caller asks for that type, and neither are
      // files the walk did not mark complete.
      if (File.Complete && File.Type != FFS_TYPE_PAD && File.Type == Type && File.Name == Name) {
        Found.Volume = static_cast<int>(VolumeIndex);
        Found.File   = static_cast<int>(FileIndex);
        // Turned into an offset in the image: a file at 0x48 of a volume at 0x20000 is reported at
        // 0x20048.
        Found.Offset = Volume.Offset + File.Offset;
        Found.Size   = File.Size;
        return Found;
      }
    }
    // Tested after the listed files of this volume and before the next volume, which keeps the
    // order of the walk: a file left out of the listing comes after all the listed ones of its
    // volume.
    if (Volume.LateSetupFileIndex >= 0 && Type == FFS_TYPE_FREEFORM && Name == setup::gSetupDefaultsFileGuid) {
      Found.Volume = static_cast<int>(VolumeIndex);
      Found.File   = Volume.LateSetupFileIndex;
      Found.Offset = Volume.Offset + Volume.LateSetupFile.Offset;
      Found.Size   = Volume.LateSetupFile.Size;
      return Found;
    }
  }
  return Found;
}

std::string
ShowFlashImage (
  const IMAGE_VIEW  &View
  )
{
  const size_t Refused = RefusedVolumes (View);
  std::string  Text    = ShowFlashDescriptor (View.Descriptor) + "Flash image: " + std::to_string (View.Bytes) + " bytes, " +
                         std::to_string (View.HeadersFound) + " volume header(s), " +
                         std::to_string (HandedVolumes (View)) + " handed to the PEI Foundation";
  if (Refused + View.SoundLeftOut > 0) {
    Text += ", " + std::to_string (Refused + View.SoundLeftOut) + " more sound volume(s) it never sees (it holds " +
            std::to_string (peicore::PEI_MAX_FIRMWARE_VOLUMES) + " volumes: EFI_VOLUME_FULL)";
  }
  Text += "\n";
  for (size_t Index = 0; Index < View.Volumes.size (); Index++) {
    const VOLUME_VIEW &Volume = View.Volumes[Index];
    Text += (Volume.Number >= 0 ? "  #" + std::to_string (Volume.Number) : std::string ("  header")) + " at " +
            Hex (Volume.Offset) + ": ";
    if (Volume.Status == VOLUME_STATUS::Damaged || Volume.Status == VOLUME_STATUS::Inside) {
      Text += std::string (Volume.Status == VOLUME_STATUS::Damaged ? "damaged: " : "") + Volume.Reason +
              (Volume.Status == VOLUME_STATUS::Damaged ? ": skipped\n" : "\n");
      continue;
    }

    Text += Volume.FileSystemName + ", " + Hex (Volume.Length) + " bytes, header " +
            std::to_string (Volume.HeaderLength) + ", erase polarity " + (Volume.ErasePolarity ? "1" : "0") +
            ", block map";
    for (const BLOCK_MAP_ENTRY &Entry : Volume.BlockMap) {
      Text += " " + std::to_string (Entry.NumBlocks) + " x " + Hex (Entry.Length);
    }
    if (Volume.BlockMapLeftOut > 0) {
      Text += " and " + std::to_string (Volume.BlockMapLeftOut) + " more entries";
    }
    if (Volume.Status == VOLUME_STATUS::Refused) {
      Text += ": " + Volume.Reason + "\n";
      continue;
    }
    if (Volume.Status == VOLUME_STATUS::Overlapping) {
      Text += ": " + Volume.Reason + ": skipped\n";
      continue;
    }
    if (Volume.Status == VOLUME_STATUS::NotFfs) {
      Text += ": " + Volume.Reason + ": not handed\n";
      continue;
    }
    Text += ": handed to the PEI Foundation\n";
    for (const std::string &Note : Volume.Notes) {
      Text += "      note: " + Note + "\n";
    }
    for (const FILE_VIEW &File : Volume.Files) {
      Text += "      file at " + Hex (File.Offset) + ": " + setup::GuidText (File.Name);
      if (File.HeaderNotValid) {
        Text += std::string (", ") + StateText (File) + ": passed over by its header\n";
        continue;
      }
      char Type[8];
      std::snprintf (Type, sizeof Type, "0x%02X", File.Type);
      Text += std::string (" ") + Type + " (" + FfsTypeName (File.Type) + "), " + std::to_string (File.Size) +
              " bytes, " + StateText (File);
      if (!File.HeaderChecksumOk) {
        Text += ", header checksum wrong";
      }
      if (!File.FileChecksumOk) {
        Text += ", file checksum wrong";
      }
      Text += File.Complete ? "\n" : ": not returned by the file search\n";
    }
    if (Volume.FileCount > Volume.Files.size ()) {
      Text += "      ... " + std::to_string (Volume.FileCount - Volume.Files.size ()) + " more file(s) not listed\n";
    }
    Text += "      walk ends at " + Hex (Volume.WalkEnd) + ": " + Volume.WalkEndText + "\n";
  }
  if (View.HeadersFound > View.Volumes.size ()) {
    Text += "  ... " + std::to_string (View.HeadersFound - View.Volumes.size ()) + " more volume header(s) not listed: " +
            std::to_string (View.SoundLeftOut) + " sound volume(s) the PEI Foundation never sees, " +
            std::to_string (View.OtherLeftOut) + " damaged or inside an earlier volume\n";
  }
  return Text;
}

// Lays the files out in the order given. A Length of 0 picks the smallest whole number of flash
// blocks that holds them; any other Length is used as it is and must fit.
bool
BuildVolume (
  const std::vector<VOLUME_FILE>  &Files,
  size_t                          Length,
  std::vector<uint8_t>            *Volume,
  std::string                     *Error
  )
{
  std::vector<peicore::FV_FILE_ENTRY> Entries;
  size_t                              Needed = peicore::FV_HEADER_LENGTH;
  for (const VOLUME_FILE &File : Files) {
    peicore::FV_FILE_ENTRY Entry{};
    std::memcpy (&Entry.Name, File.Name.Bytes.data (), sizeof Entry.Name);
    Entry.Type     = File.Type;
    // Only the address is kept, so Files must stay alive and unchanged until the builder below has
    // copied the data.
    Entry.Body     = File.Body.data ();
    Entry.BodySize = File.Body.size ();
    Entries.push_back (Entry);
    // Each file starts at a multiple of 8 and takes a 24-byte header plus its body. After the
    // 72-byte volume header a body of 100 bytes ends at 72 + 24 + 100 = 196, so the next file
    // starts at 200. The padding is added before a file, so nothing is counted after the last one.
    Needed = (Needed + 7) / 8 * 8 + peicore::FFS_HEADER_SIZE + File.Body.size ();
  }

  if (Length == 0) {
    // Rounds up to whole blocks; a size that is already a multiple of the block size stays as it
    // is.
    Length = (Needed + FLASH_BLOCK_SIZE - 1) / FLASH_BLOCK_SIZE * FLASH_BLOCK_SIZE;
  }

  Volume->assign (Length, 0);
  UINTN Used = peicore::BuildFirmwareVolumeSized (Volume->data (), Volume->size (), Entries.data (), Entries.size (),
                                                  Length);
  // Anything but the full length means failure. The buffer is then emptied so that a half-built
  // volume cannot be taken for a result.
  if (Used != Length) {
    *Error = "the files (" + std::to_string (Needed) + " bytes with the volume header) do not fit a volume of " +
             std::to_string (Length) + " bytes, a file exceeds the 24-bit size, or the length is not a multiple of 8";
    Volume->clear ();
    return false;
  }
  return true;
}

bool
BuildVolumeAroundFile (
  const std::vector<uint8_t>  &FfsFile,
  size_t                      Length,
  std::vector<uint8_t>        *Volume,
  std::string                 *Error
  )
{
  // The name and the type are read from the header right below, so a shorter input has to be
  // turned away first.
  if (FfsFile.size () < peicore::FFS_HEADER_SIZE) {
    *Error = "the file holds " + std::to_string (FfsFile.size ()) + " bytes, fewer than an FFS file header";
    return false;
  }

  VOLUME_FILE File;
  File.Name = GuidAt (FfsFile.data ());
  File.Type = FfsFile[peicore::FFS_OFFSET_TYPE];
  // Everything after the header counts as the body. The size comes from the number of bytes handed
  // in and not from the size field of the file's header.
  File.Body.assign (FfsFile.begin () + static_cast<std::ptrdiff_t>(peicore::FFS_HEADER_SIZE), FfsFile.end ());
  if (!BuildVolume ({ File }, Length, Volume, Error)) {
    return false;
  }

  //
  // The first file sits right after the 72-byte header; its own header
  // replaces the one the builder wrote (the same bytes for a sound file).
  //
  std::memcpy (Volume->data () + peicore::FV_HEADER_LENGTH, FfsFile.data (), peicore::FFS_HEADER_SIZE);
  return true;
}

void
SetScanLimits (
  const SCAN_LIMITS  &Limits
  )
{
  gScanLimits = Limits;
}

SCAN_LIMITS
ScanLimits ()
{
  return gScanLimits;
}

} // namespace flash
