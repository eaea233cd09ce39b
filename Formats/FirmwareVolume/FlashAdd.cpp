/** @file
  `flash add`: an FFS file into a volume's free space, enclosing sections
  and files rebuilt (see FlashAdd.h).
**/
#include "FlashAdd.h"

#include "ByteFields.h"

#include <Formats/FirmwareVolume/FirmwareVolumeFormat.h>

#include <Formats/PeImage/PeRebase.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace flash {

namespace {

using namespace bytes;

constexpr size_t  FFS_ALIGNMENT     = 8;
constexpr size_t  SECTION_ALIGNMENT = 4;
constexpr size_t  GUID_SIZE         = 16;
// The state before erase polarity is applied: 0x01 | 0x02 | 0x04 = 0x07.
constexpr uint8_t STATE_COMPLETE    = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;

// The parse result is not looked at, so Text must be a well-formed GUID, such as the apriori
// constant passed by AprioriFile.
GUID
GuidOf (
  const char  *Text
  )
{
  GUID Guid;
  setup::ParseGuid (Text, &Guid);
  return Guid;
}

uint8_t
StoredState (
  bool  ErasePolarity
  )
{
  // Polarity 1 stores 0x07 as 0xF8; polarity 0 stores it as it is.
  return ErasePolarity ? static_cast<uint8_t>(~STATE_COMPLETE) : STATE_COMPLETE;
}

/** A pad file of Size bytes (at least a header): erased body, fixed checksum, complete. **/
std::vector<uint8_t>
MakePadFile (
  size_t  Size,
  bool    ErasePolarity
  )
{
  const uint8_t        Erase = ErasePolarity ? 0xFF : 0x00;
  std::vector<uint8_t> Pad (Size, Erase);
  // Size must be at least the 24 header bytes, or this fill runs past the buffer. The attributes
  // stay 0, which goes with the fixed file checksum below.
  std::fill (Pad.begin (), Pad.begin () + peicore::FFS_HEADER_SIZE, 0);
  std::fill (Pad.begin (), Pad.begin () + GUID_SIZE, 0xFF);         // pad files carry no name
  Pad[peicore::FFS_OFFSET_FILE_CHECKSUM] = peicore::FFS_FIXED_CHECKSUM;
  Pad[peicore::FFS_OFFSET_TYPE]          = FFS_TYPE_PAD;
  PutLe (Pad.data () + peicore::FFS_OFFSET_SIZE, Size, 3);
  Pad[peicore::FFS_OFFSET_STATE]           = StoredState (ErasePolarity);
  // Computed after the name, type and size are in place, and while this byte is still 0, because
  // the sum covers them all. The cast turns 0x100 - 0 back into 0.
  Pad[peicore::FFS_OFFSET_HEADER_CHECKSUM] = static_cast<uint8_t>(0x100u - FfsHeaderSum (Pad.data (),
                                                                                         peicore::FFS_HEADER_SIZE));
  return Pad;
}

/**
  Where a file of HeaderSize whose data wants Alignment goes at or after
  Start: its offset, and the pad file (0, or at least a header) before it.
**/
void
Place (
  size_t    Start,
  size_t    HeaderSize,
  uint32_t  Alignment,
  size_t    *FileOffset,
  size_t    *PadSize
  )
{
  // The alignment applies to the file's data, counted from the volume start, not to its header. An
  // Alignment of 1 always ends here.
  if ((Start + HeaderSize) % Alignment == 0) {
    *FileOffset = Start;
    *PadSize    = 0;
    return;
  }
  // Room for a pad header is reserved before rounding, so the gap can hold a valid pad file. With
  // Start 0x100, HeaderSize 24 and Alignment 16, the data goes to 0x130, the file to 0x118, and
  // the pad takes 0x18 bytes.
  size_t Data = AlignUp (Start + peicore::FFS_HEADER_SIZE + HeaderSize, Alignment);
  *FileOffset = Data - HeaderSize;
  *PadSize    = *FileOffset - Start;
}

/** The sections of a file's data, each as its offset and size; false with the reason when they do not tile it. **/
bool
SplitSections (
  const uint8_t                              *Data,
  size_t                                     Size,
  std::vector<std::pair<size_t, size_t>>     *Sections,
  std::string                                *Error
  )
{
  // Offsets are relative to Data, and the recorded sizes leave out the alignment bytes between
  // sections. Empty data succeeds with no sections, so a caller that needs one has to test for
  // that.
  size_t Offset = 0;
  while (Offset < Size) {
    uint64_t SectionSize = 0;
    size_t   HeaderSize  = 0;
    // A size below the header is refused as well as one past the end: a size of 0 would otherwise
    // keep the loop at the same offset.
    if (!SectionSizes (Data + Offset, Size - Offset, &SectionSize, &HeaderSize) || SectionSize < HeaderSize ||
        SectionSize > Size - Offset) {
      *Error = "the section at data offset " + Hex (Offset) + " gives size " + Hex (SectionSize) + " with " +
               Hex (Size - Offset) + " bytes left in the file";
      return false;
    }
    Sections->push_back ({ Offset, static_cast<size_t>(SectionSize) });
    // A section of 0x16 bytes at offset 0 puts the next one at 0x18. If the data ends at 0x16,
    // that is past the end and the section was the last.
    size_t Next = AlignUp (Offset + static_cast<size_t>(SectionSize), SECTION_ALIGNMENT);
    if (Next > Size) {
      break;        // the last section, its alignment past the file end
    }
    Offset = Next;
  }
  return true;
}

/** The header size of File; false with the reason when its large-file header is not for this volume's file system. **/
bool
HeaderFits (
  const std::vector<uint8_t>  &File,
  const TREE_NODE             &VolumeNode,
  const std::string           &Label,
  size_t                      *HeaderSize,
  std::string                 *Error
  )
{
  uint64_t Size = 0;
  FfsSizes (File.data (), File.size (), &Size, HeaderSize);
  if (*HeaderSize == FFS_HEADER2_SIZE && VolumeNode.FileSystemName != "FFSv3") {
    *Error = "the file has a large-file header, which only an FFSv3 volume holds; volume " + Label + " is " +
             VolumeNode.FileSystemName;
    return false;
  }
  return true;
}

class ADDER {
public:
  ADDER (const FFS_TREE &Tree, const std::vector<const FILE_EDIT *> &Edits, bool Apriori, ADD_RESULT *Result,
         std::string *Error)
    : mTree (Tree), mEdits (Edits), mApriori (Apriori), mResult (Result), mError (Error) {}

  // Must be set before RebuildVolume (0, ...) is called. It starts and ends with a volume; below
  // each volume but the last come a file and then one or more sections.
  std::vector<int>  Chain;     // nodes from the outer volume to the target

  //
  // Where the target volume runs in place (RunInPlace), else why its PEIMs
  // are not rebased (NoRebase).
  //
  bool              RunInPlace = false;
  uint64_t          VolumeAddress = 0;
  std::string       NoRebase;

  std::vector<size_t> Offsets;  // of each edit's file in the target volume
  unsigned            Level = LZMA_LEVEL_DEFAULT;   // liblzma level of the recompression

  // Changes Volume in place and keeps its length, which lets the level above copy it back over the
  // old bytes. After a false return Volume may be partly changed and has to be dropped.
  bool RebuildVolume (size_t Step, std::vector<uint8_t> &Volume);

private:
  const FFS_TREE                       &mTree;
  const std::vector<const FILE_EDIT *> &mEdits;
  bool                                 mApriori;
  ADD_RESULT                           *mResult;
  std::string                          *mError;

  // Step is a position in Chain, not an index into the tree's nodes.
  const TREE_NODE &Node (size_t Step) const { return mTree.Nodes[static_cast<size_t>(Chain[Step])]; }

  bool RebuildSection (size_t Step, std::vector<uint8_t> &Sections, size_t Base);
  bool EditVolume (std::vector<uint8_t> &Volume, const TREE_NODE &VolumeNode);
  bool Insert (std::vector<uint8_t> &Volume, const TREE_NODE &VolumeNode, const std::vector<uint8_t> &FileBytes);
  bool Replace (std::vector<uint8_t> &Volume, const TREE_NODE &VolumeNode, const std::vector<uint8_t> &FileBytes);
  bool Remove (std::vector<uint8_t> &Volume, const TREE_NODE &VolumeNode, const GUID &Name, bool Apriori);
  bool Rebase (std::vector<uint8_t> &File, size_t FileOffset);
  bool Resize (std::vector<uint8_t> &Volume, bool ErasePolarity, size_t FileOffset, const std::vector<uint8_t> &New,
               const std::string &What);
  bool AprioriFile (const std::vector<uint8_t> &Volume, const VOLUME_WALK &Walk, bool ErasePolarity,
                    const GUID &Name, int *Index, std::vector<uint8_t> *New);
};

/** The file with its header rewritten for a new data size (header and data checksums included). **/
bool
RebuildFile (
  const uint8_t               *Header,
  size_t                      HeaderSize,
  const std::vector<uint8_t>  &Data,
  std::vector<uint8_t>        *File,
  std::string                 *Error
  )
{
  size_t Size = HeaderSize + Data.size ();
  // Name, type, attributes and state are carried over from the old header. Header must not point
  // into *File, which is overwritten here.
  File->assign (Header, Header + HeaderSize);
  // The header keeps its kind, so the data starts at the same offset as before. A large file holds
  // its size in the 8 bytes after the first 24; the other kind has to fit 24 bits.
  if (HeaderSize == FFS_HEADER2_SIZE) {
    PutLe (File->data () + peicore::FFS_HEADER_SIZE, Size, 8);
  } else if (Size > peicore::FFS_MAX_FILE_SIZE) {
    *Error = "file " + setup::GuidText (GuidAt (Header)) + " would grow to " + Hex (Size) +
             " bytes, past its 24-bit size field; a large-file header would move its data";
    return false;
  } else {
    PutLe (File->data () + peicore::FFS_OFFSET_SIZE, Size, 3);
  }
  (*File)[peicore::FFS_OFFSET_HEADER_CHECKSUM] = 0;
  (*File)[peicore::FFS_OFFSET_HEADER_CHECKSUM] = static_cast<uint8_t>(0x100u - FfsHeaderSum (File->data (),
                                                                                             HeaderSize));
  // Without the attribute, the checksum byte copied from the old header stays. With it, data bytes
  // summing to 0x02 store 0xFE, so that both add up to 0. Writing it after the header checksum is
  // fine because FfsHeaderSum counts this byte as 0.
  if (((*File)[peicore::FFS_OFFSET_ATTRIBUTES] & FFS_ATTRIB_CHECKSUM) != 0) {
    uint8_t Sum = 0;
    for (uint8_t Byte : Data) {
      Sum = static_cast<uint8_t>(Sum + Byte);
    }
    (*File)[peicore::FFS_OFFSET_FILE_CHECKSUM] = static_cast<uint8_t>(0x100u - Sum);
  }
  File->insert (File->end (), Data.begin (), Data.end ());
  return true;
}

bool
ADDER::RebuildVolume (
  size_t                Step,
  std::vector<uint8_t>  &Volume
  )
{
  const TREE_NODE &VolumeNode = Node (Step);
  if (Step + 1 == Chain.size ()) {
    return EditVolume (Volume, VolumeNode);
  }

  const TREE_NODE &FileNode = Node (Step + 1);
  const size_t    At        = FileNode.Offset - VolumeNode.Offset;
  const size_t    Header    = FileNode.HeaderSize;
  const uint8_t   *File     = Volume.data () + At;
  std::vector<uint8_t> Data (File + Header, File + FileNode.Size);
  if (!RebuildSection (Step + 2, Data, FileNode.Offset + Header)) {
    return false;
  }
  std::vector<uint8_t> Header0 (File, File + Header);
  std::vector<uint8_t> New;
  if (!RebuildFile (Header0.data (), Header, Data, &New, mError)) {
    return false;
  }
  std::string What = "file " + setup::GuidText (FileNode.Name) + " of volume " +
                     VolumeLabel (mTree, Chain[Step]);
  if (New.size () != FileNode.Size) {
    mResult->Steps.push_back (What + ": " + Hex (FileNode.Size) + " -> " + Hex (New.size ()) +
                              " bytes, header and file checksums rewritten");
  } else {
    mResult->Steps.push_back (What + ": size kept (" + Hex (New.size ()) + " bytes), checksums rewritten");
  }
  return Resize (Volume, VolumeNode.ErasePolarity, At, New, What);
}

bool
ADDER::RebuildSection (
  size_t                Step,
  std::vector<uint8_t>  &Sections,
  size_t                Base
  )
{
  const TREE_NODE &SectionNode = Node (Step);
  const size_t    At           = SectionNode.Offset - Base;
  const size_t    OldSize      = static_cast<size_t>(SectionNode.Size);
  std::vector<uint8_t> Section (Sections.begin () + static_cast<std::ptrdiff_t>(At),
                                Sections.begin () + static_cast<std::ptrdiff_t>(At + OldSize));
  const std::string Where = std::string (SectionTypeName (SectionNode.SectionType)) + " section" +
                            (SectionNode.SectionType == SECTION_GUID_DEFINED
                             ? " " + setup::GuidText (SectionNode.DefinitionGuid) : std::string ());

  if (SectionNode.SectionType == SECTION_VOLUME_IMAGE) {
    const TREE_NODE &Inner = Node (Step + 1);
    const size_t    Start  = Inner.Offset - SectionNode.Offset;
    std::vector<uint8_t> Volume (Section.begin () + static_cast<std::ptrdiff_t>(Start),
                                 Section.begin () + static_cast<std::ptrdiff_t>(Start + Inner.Size));
    if (!RebuildVolume (Step + 1, Volume)) {
      return false;
    }
    std::copy (Volume.begin (), Volume.end (), Section.begin () + static_cast<std::ptrdiff_t>(Start));
  } else if (SectionNode.SectionType == SECTION_GUID_DEFINED && SectionNode.IsLzma && SectionNode.DecodedBuffer >= 0) {
    std::vector<uint8_t> Decoded = mTree.Buffers[static_cast<size_t>(SectionNode.DecodedBuffer)];
    if (!RebuildSection (Step + 1, Decoded, 0)) {
      return false;
    }
    std::vector<uint8_t> Stream;
    std::string          Error;
    if (!LzmaEncode (Decoded, SectionNode.Lzma, &Stream, &Error, Level)) {
      *mError = "cannot rebuild the LZMA section at " + Hex (SectionNode.Offset) + ": " + Error;
      return false;
    }
    Section.resize (SectionNode.DataOffset);
    Section.insert (Section.end (), Stream.begin (), Stream.end ());
    if (SectionNode.HeaderSize == SECTION_HEADER2_SIZE) {
      PutLe (Section.data () + SECTION_HEADER_SIZE, Section.size (), 4);
    } else if (Section.size () >= SECTION_SIZE_EXTENDED) {
      *mError = "the LZMA section would grow to " + Hex (Section.size ()) +
                " bytes, past its 24-bit size field; an extended header would move its data";
      return false;
    } else {
      PutLe (Section.data (), Section.size (), 3);
    }
    char Params[96];
    std::snprintf (Params, sizeof Params, "properties 0x%02X, dictionary 0x%X", SectionNode.Lzma.Properties,
                   SectionNode.Lzma.DictionarySize);
    mResult->Steps.push_back ("LZMA section: " + Hex (Decoded.size ()) + " bytes recompressed (" + Params +
                              (Level != LZMA_LEVEL_DEFAULT ? ", fast level " + std::to_string (Level) : std::string ()) +
                              ", uncompressed size in the header), " + Hex (OldSize) + " -> " +
                              Hex (Section.size ()) + " bytes");
  } else {
    const char *Why = SectionNode.SectionType == SECTION_GUID_DEFINED
                      ? (SectionNode.IsLzma ? "its LZMA data could not be decoded"
                                            : "its GUID is not one this tool can rebuild (only LZMA "
                                              "EE4E5898-3914-4259-9D6E-DC7BD79403CF is)")
                      : "sections of this type are not rebuilt";
    *mError = "cannot rebuild the " + Where + " at " + Hex (SectionNode.Offset) + " that holds the volume: " + Why;
    return false;
  }

  if (Section.size () != OldSize) {
    size_t After = AlignUp (At + OldSize, SECTION_ALIGNMENT);
    bool   Last  = After >= Sections.size () ||
                   std::all_of (Sections.begin () + static_cast<std::ptrdiff_t>(After), Sections.end (),
                                [](uint8_t Byte) { return Byte == 0 || Byte == 0xFF; });
    if (!Last) {
      *mError = "the " + Where + " at " + Hex (SectionNode.Offset) + " changes size (" + Hex (OldSize) + " -> " +
                Hex (Section.size ()) + " bytes) and other sections follow it; they would have to move";
      return false;
    }
    Sections.resize (At);
  } else {
    Sections.erase (Sections.begin () + static_cast<std::ptrdiff_t>(At),
                    Sections.begin () + static_cast<std::ptrdiff_t>(At + OldSize));
  }
  Sections.insert (Sections.begin () + static_cast<std::ptrdiff_t>(At), Section.begin (), Section.end ());
  return true;
}

bool
ADDER::Resize (
  std::vector<uint8_t>        &Volume,
  bool                        ErasePolarity,
  size_t                      FileOffset,
  const std::vector<uint8_t>  &New,
  const std::string           &What
  )
{
  const uint8_t Erase = ErasePolarity ? 0xFF : 0x00;
  VOLUME_WALK   Walk  = WalkVolume (Volume.data (), Volume.size (), ErasePolarity);
  size_t        Index = 0;
  while (Index < Walk.Files.size () && Walk.Files[Index].Offset != FileOffset) {
    Index++;
  }
  if (Index == Walk.Files.size ()) {
    *mError = What + ": not found by the walk of its volume";
    return false;
  }

  const WALK_FILE &File    = Walk.Files[Index];
  const size_t    OldSlot  = AlignUp (FileOffset + static_cast<size_t>(File.Size), FFS_ALIGNMENT);
  const size_t    NewEnd   = FileOffset + New.size ();
  const size_t    NewSlot  = AlignUp (NewEnd, FFS_ALIGNMENT);
  auto            Write    = [&](size_t ClearTo) {
    std::fill (Volume.begin () + static_cast<std::ptrdiff_t>(FileOffset),
               Volume.begin () + static_cast<std::ptrdiff_t>(std::max (ClearTo, NewEnd)), Erase);
    std::copy (New.begin (), New.end (), Volume.begin () + static_cast<std::ptrdiff_t>(FileOffset));
  };

  if (NewSlot == OldSlot) {
    Write (OldSlot);
    return true;
  }

  const bool Last = Index + 1 == Walk.Files.size () || Walk.Files[Index + 1].AfterFreeSpace;
  if (Last && Walk.WalkEnd == OldSlot) {
    size_t Limit = Walk.EndsClean ? std::max (Walk.FreeEnd, OldSlot) : OldSlot;
    if (NewEnd > Limit) {
      *mError = What + " grows to " + Hex (New.size ()) + " bytes; its volume has " + Hex (Limit - FileOffset) +
                " bytes from the file's start to the end of the free space";
      return false;
    }
    Write (OldSlot);
    return true;
  }

  //
  // A pad file right after it absorbs the change, so nothing else moves.
  //
  if (!Last) {
    const WALK_FILE &Next   = Walk.Files[Index + 1];
    const uint8_t   *Pad    = Volume.data () + Next.Offset;
    bool            Erased  = Next.Complete && Pad[peicore::FFS_OFFSET_TYPE] == FFS_TYPE_PAD &&
                              Next.Offset == OldSlot &&
                              std::all_of (Pad + Next.HeaderSize, Pad + Next.Size, [&](uint8_t B) { return B == Erase; });
    size_t          PadEnd  = Next.Offset + static_cast<size_t>(Next.Size);
    size_t          NextUse = AlignUp (PadEnd, FFS_ALIGNMENT);
    if (Erased && NewSlot <= NextUse && (NextUse == NewSlot || PadEnd - NewSlot >= peicore::FFS_HEADER_SIZE)) {
      Write (NextUse);
      if (NextUse != NewSlot) {
        std::vector<uint8_t> NewPad = MakePadFile (PadEnd - NewSlot, ErasePolarity);
        std::copy (NewPad.begin (), NewPad.end (), Volume.begin () + static_cast<std::ptrdiff_t>(NewSlot));
      }
      mResult->Steps.push_back ("pad file after it: " + Hex (Next.Size) + " -> " +
                                Hex (NextUse == NewSlot ? 0 : PadEnd - NewSlot) + " bytes");
      return true;
    }
    //
    // A file that shrinks by a pad file's header or more leaves a pad file
    // where it ended.
    //
    if (NewSlot < OldSlot && OldSlot - NewSlot >= peicore::FFS_HEADER_SIZE) {
      Write (OldSlot);
      std::vector<uint8_t> NewPad = MakePadFile (OldSlot - NewSlot, ErasePolarity);
      std::copy (NewPad.begin (), NewPad.end (), Volume.begin () + static_cast<std::ptrdiff_t>(NewSlot));
      mResult->Steps.push_back ("pad file of " + Hex (OldSlot - NewSlot) + " bytes where it ended");
      return true;
    }
    *mError = What + " changes size (" + Hex (File.Size) + " -> " + Hex (New.size ()) + " bytes) and file " +
              setup::GuidText (GuidAt (Volume.data () + Next.Offset)) + " at " + Hex (Next.Offset) +
              " follows it with no pad file to take up the difference; the files after it would have to move";
    return false;
  }

  *mError = What + ": the walk of its volume ends at " + Hex (Walk.WalkEnd) + " (" + Walk.EndText + ")";
  return false;
}

// Builds the apriori file with Name added and returns it in New, leaving Volume untouched; the
// caller writes it. Index is the file's position in Walk.Files, or -1 when the volume has none and
// New is a fresh file listing just Name.
bool
ADDER::AprioriFile (
  const std::vector<uint8_t>  &Volume,
  const VOLUME_WALK           &Walk,
  bool                        ErasePolarity,
  const GUID                  &Name,
  int                         *Index,
  std::vector<uint8_t>        *New
  )
{
  const GUID Apriori = GuidOf (PEI_APRIORI_FILE_GUID_TEXT);
  *Index = -1;
  for (size_t Each = 0; Each < Walk.Files.size (); Each++) {
    const WALK_FILE &File = Walk.Files[Each];
    // Files beyond the free space are passed over, as the walk does not reach them.
    if (File.Complete && !File.AfterFreeSpace && GuidAt (Volume.data () + File.Offset) == Apriori) {
      *Index = static_cast<int>(Each);
    }
  }

  // The GUID's 16 bytes as a list entry. It goes to the end of the list, behind the files already
  // there.
  std::vector<uint8_t> Entry (Name.Bytes.begin (), Name.Bytes.end ());
  if (*Index < 0) {
    *New = MakeFfsFile (Apriori, FFS_TYPE_FREEFORM, 0, MakeSection (SECTION_RAW, Entry), ErasePolarity);
    return true;
  }

  //
  // The list is the data of the file's raw section; other sections stay.
  //
  const WALK_FILE &File  = Walk.Files[static_cast<size_t>(*Index)];
  const uint8_t   *Bytes = Volume.data () + File.Offset;
  const uint8_t   *Data  = Bytes + File.HeaderSize;
  const size_t    Size   = static_cast<size_t>(File.Size) - File.HeaderSize;
  std::vector<std::pair<size_t, size_t>> Sections;
  std::string                            Error;
  if (!SplitSections (Data, Size, &Sections, &Error)) {
    *mError = "the PEI apriori file of the volume is damaged: " + Error;
    return false;
  }
  std::vector<uint8_t> Body;
  bool                 Listed = false;
  for (const auto &[Offset, SectionSize] : Sections) {
    // Alignment is added before a section rather than after it, so the rebuilt data does not end
    // in filler.
    Body.resize (AlignUp (Body.size (), SECTION_ALIGNMENT), 0);
    const uint8_t *Section = Data + Offset;
    uint64_t      Whole    = 0;
    size_t        Header   = 0;
    // Called again for the header size, 4 or 8, which the split did not keep. The section has
    // already passed the same checks there.
    SectionSizes (Section, SectionSize, &Whole, &Header);
    // Byte 3 of the header is the section type. The first raw section is taken as the list; a
    // later one is copied like any other section.
    if (Section[3] == SECTION_RAW && !Listed) {
      std::vector<uint8_t> List (Section + Header, Section + SectionSize);
      if (List.size () % GUID_SIZE != 0) {
        *mError = "the PEI apriori file's list holds " + std::to_string (List.size ()) +
                  " bytes, not a whole number of GUIDs";
        return false;
      }
      // Two GUIDs make 32 bytes; with the new one the list is 48, and the section with its 4-byte
      // header is 52.
      List.insert (List.end (), Entry.begin (), Entry.end ());
      std::vector<uint8_t> Raw = MakeSection (SECTION_RAW, List);
      Body.insert (Body.end (), Raw.begin (), Raw.end ());
      Listed = true;
    } else {
      Body.insert (Body.end (), Section, Section + SectionSize);
    }
  }
  // An apriori file without a raw section gets one at its end, holding just the new entry.
  if (!Listed) {
    std::vector<uint8_t> Raw = MakeSection (SECTION_RAW, Entry);
    Body.resize (AlignUp (Body.size (), SECTION_ALIGNMENT), 0);
    Body.insert (Body.end (), Raw.begin (), Raw.end ());
  }
  return RebuildFile (Bytes, File.HeaderSize, Body, New, mError);
}

bool
ADDER::Insert (
  std::vector<uint8_t>        &Volume,
  const TREE_NODE             &VolumeNode,
  const std::vector<uint8_t>  &FileBytes
  )
{
  const bool     Polarity = VolumeNode.ErasePolarity;
  const std::string Label = VolumeLabel (mTree, Chain.back ());
  GUID           Name     = GuidAt (FileBytes.data ());

  //
  // An apriori file that exists grows first (in place, or into the free
  // space when it is the last file); then the new file goes into the free
  // space, and a new apriori file after it.
  //
  std::vector<uint8_t> NewApriori;
  int                  AprioriIndex = -1;
  if (mApriori) {
    VOLUME_WALK Walk = WalkVolume (Volume.data (), Volume.size (), Polarity);
    if (!AprioriFile (Volume, Walk, Polarity, Name, &AprioriIndex, &NewApriori)) {
      return false;
    }
    if (AprioriIndex >= 0) {
      const WALK_FILE &File = Walk.Files[static_cast<size_t>(AprioriIndex)];
      mResult->Steps.push_back ("PEI apriori file of volume " + Label + ": " + setup::GuidText (Name) +
                                " added to its list (" + Hex (File.Size) + " -> " + Hex (NewApriori.size ()) +
                                " bytes)");
      if (!Resize (Volume, Polarity, File.Offset, NewApriori, "the PEI apriori file of volume " + Label)) {
        return false;
      }
    }
  }

  VOLUME_WALK Walk = WalkVolume (Volume.data (), Volume.size (), Polarity);
  if (!Walk.EndsClean) {
    *mError = "the walk of volume " + Label + " ends at " + Hex (Walk.WalkEnd) + " on " + Walk.EndText +
              ": no file can be added after it";
    return false;
  }

  std::vector<uint8_t> File       = FileBytes;
  size_t               HeaderSize = 0;
  if (!HeaderFits (File, VolumeNode, Label, &HeaderSize, mError)) {
    return false;
  }
  File[peicore::FFS_OFFSET_STATE] = StoredState (Polarity);
  const uint32_t Alignment = FfsDataAlignment (File[peicore::FFS_OFFSET_ATTRIBUTES]);

  size_t FileOffset = 0, PadSize = 0;
  Place (Walk.WalkEnd, HeaderSize, Alignment, &FileOffset, &PadSize);
  size_t End = FileOffset + File.size ();
  size_t Need = End - Walk.WalkEnd;
  if (mApriori && AprioriIndex < 0) {
    Need = AlignUp (End, FFS_ALIGNMENT) + NewApriori.size () - Walk.WalkEnd;
  }
  size_t Free = Walk.FreeEnd - Walk.WalkEnd;
  if (Need > Free) {
    *mError = "the file (" + Hex (File.size ()) + " bytes" +
              (PadSize != 0 ? ", " + Hex (PadSize) + " of pad file before it for its data alignment " +
                              Hex (Alignment) : std::string ()) +
              (mApriori && AprioriIndex < 0 ? ", and a new PEI apriori file" : "") + ") does not fit the " +
              Hex (Free) + " bytes of free space of volume " + Label;
    return false;
  }

  if (!Rebase (File, FileOffset)) {
    return false;
  }
  if (PadSize != 0) {
    std::vector<uint8_t> Pad = MakePadFile (PadSize, Polarity);
    std::copy (Pad.begin (), Pad.end (), Volume.begin () + static_cast<std::ptrdiff_t>(Walk.WalkEnd));
  }
  std::copy (File.begin (), File.end (), Volume.begin () + static_cast<std::ptrdiff_t>(FileOffset));
  Offsets.push_back (FileOffset);
  mResult->Steps.push_back ("file " + setup::GuidText (Name) + " written at " + Hex (FileOffset) + " of volume " +
                            Label + (PadSize != 0 ? " after a " + Hex (PadSize) + "-byte pad file" : ""));
  if (mApriori && AprioriIndex < 0) {
    size_t At = AlignUp (End, FFS_ALIGNMENT);
    std::copy (NewApriori.begin (), NewApriori.end (), Volume.begin () + static_cast<std::ptrdiff_t>(At));
    mResult->Steps.push_back ("PEI apriori file made at " + Hex (At) + " of volume " + Label + ", listing " +
                              setup::GuidText (Name));
  }
  return true;
}

bool
ADDER::Rebase (
  std::vector<uint8_t>  &File,
  size_t                FileOffset
  )
{
  const uint8_t Type = File[peicore::FFS_OFFSET_TYPE];
  if (Type != FFS_TYPE_PEIM && Type != FFS_TYPE_COMBINED_PEIM && Type != FFS_TYPE_PEI_CORE &&
      Type != FFS_TYPE_SECURITY_CORE) {
    return true;        // loaded to memory before it runs
  }
  uint64_t Size       = 0;
  size_t   HeaderSize = 0;
  FfsSizes (File.data (), File.size (), &Size, &HeaderSize);
  std::vector<std::pair<size_t, size_t>> Sections;
  std::string                            Error;
  if (!SplitSections (File.data () + HeaderSize, File.size () - HeaderSize, &Sections, &Error)) {
    return true;        // checked before: cannot happen
  }
  const std::string Name    = setup::GuidText (GuidAt (File.data ()));
  bool              Changed = false;
  for (const auto &[Offset, SectionSize] : Sections) {
    uint8_t  *Section       = File.data () + HeaderSize + Offset;
    uint64_t Whole          = 0;
    size_t   SectionHeader  = 0;
    SectionSizes (Section, SectionSize, &Whole, &SectionHeader);
    if (Section[3] != SECTION_PE32) {
      continue;
    }
    uint8_t                *Pe     = Section + SectionHeader;
    const size_t           PeSize  = SectionSize - SectionHeader;
    peimage::PE_HEADERS    Headers;
    if (!peimage::ReadPeHeaders (Pe, PeSize, &Headers, &Error)) {
      mResult->Steps.push_back ("PE32 section of " + Name + " not rebased: " + Error);
      continue;
    }
    if (!RunInPlace) {
      mResult->Steps.push_back ("PE32 image of " + Name + " left at ImageBase " + Hex (Headers.ImageBase) + ": " +
                                NoRebase);
      continue;
    }
    const uint64_t Run = VolumeAddress + FileOffset + HeaderSize + Offset + SectionHeader;
    uint32_t       Applied = 0;
    if (!peimage::RebasePeImage (Pe, PeSize, Run, &Applied, &Error)) {
      *mError = "the PE32 image of " + Name + " runs in place at " + Hex (Run) + " and is based at " +
                Hex (Headers.ImageBase) + ", but cannot be rebased: " + Error;
      return false;
    }
    mResult->Steps.push_back (Headers.ImageBase == Run
                              ? "PE32 image of " + Name + " already based at " + Hex (Run) + ", where it runs in place"
                              : "PE32 image of " + Name + " rebased from " + Hex (Headers.ImageBase) + " to " +
                                Hex (Run) + ", where it runs in place (" + std::to_string (Applied) +
                                " relocations applied)");
    Changed = Changed || Headers.ImageBase != Run;
  }
  if (Changed && (File[peicore::FFS_OFFSET_ATTRIBUTES] & FFS_ATTRIB_CHECKSUM) != 0) {
    uint8_t Sum = 0;
    for (size_t Index = HeaderSize; Index < File.size (); Index++) {
      Sum = static_cast<uint8_t>(Sum + File[Index]);
    }
    File[peicore::FFS_OFFSET_FILE_CHECKSUM] = static_cast<uint8_t>(0x100u - Sum);
  }
  return true;
}

/** Index in Walk of the complete file named Name before the free space; -1 when none. **/
int
FindInWalk (
  const std::vector<uint8_t>  &Volume,
  const VOLUME_WALK           &Walk,
  const GUID                  &Name
  )
{
  for (size_t Each = 0; Each < Walk.Files.size (); Each++) {
    const WALK_FILE &File = Walk.Files[Each];
    if (File.Complete && GuidAt (Volume.data () + File.Offset) == Name &&
        Volume[File.Offset + peicore::FFS_OFFSET_TYPE] != FFS_TYPE_PAD) {
      return static_cast<int>(Each);
    }
  }
  return -1;
}

bool
ADDER::Replace (
  std::vector<uint8_t>        &Volume,
  const TREE_NODE             &VolumeNode,
  const std::vector<uint8_t>  &FileBytes
  )
{
  const bool        Polarity = VolumeNode.ErasePolarity;
  const std::string Label    = VolumeLabel (mTree, Chain.back ());
  const GUID        Name     = GuidAt (FileBytes.data ());
  VOLUME_WALK       Walk     = WalkVolume (Volume.data (), Volume.size (), Polarity);
  int               Index    = FindInWalk (Volume, Walk, Name);
  if (Index < 0) {
    *mError = "file " + setup::GuidText (Name) + " is not in volume " + Label;
    return false;
  }
  const WALK_FILE &Old = Walk.Files[static_cast<size_t>(Index)];

  std::vector<uint8_t> File       = FileBytes;
  size_t               HeaderSize = 0;
  if (!HeaderFits (File, VolumeNode, Label, &HeaderSize, mError)) {
    return false;
  }
  const uint32_t Alignment = FfsDataAlignment (File[peicore::FFS_OFFSET_ATTRIBUTES]);
  if ((Old.Offset + HeaderSize) % Alignment != 0) {
    *mError = "the new file's data asks for alignment " + Hex (Alignment) + "; at the place of the old file (" +
              Hex (Old.Offset) + " of volume " + Label + ") its data would start at " + Hex (Old.Offset + HeaderSize) +
              ": remove the old file and add the new one";
    return false;
  }
  File[peicore::FFS_OFFSET_STATE] = StoredState (Polarity);
  if (!Rebase (File, Old.Offset)) {
    return false;
  }
  const std::string What = "file " + setup::GuidText (Name) + " of volume " + Label;
  if (!Resize (Volume, Polarity, Old.Offset, File, What)) {
    return false;
  }
  mResult->Steps.push_back (What + " replaced at " + Hex (Old.Offset) + ": " + Hex (Old.Size) + " -> " +
                            Hex (File.size ()) + " bytes");
  Offsets.push_back (Old.Offset);
  return true;
}

bool
ADDER::Remove (
  std::vector<uint8_t>  &Volume,
  const TREE_NODE       &VolumeNode,
  const GUID            &Name,
  bool                  Apriori
  )
{
  const bool        Polarity = VolumeNode.ErasePolarity;
  const uint8_t     Erase    = Polarity ? 0xFF : 0x00;
  const std::string Label    = VolumeLabel (mTree, Chain.back ());
  VOLUME_WALK       Walk     = WalkVolume (Volume.data (), Volume.size (), Polarity);
  int               Index    = FindInWalk (Volume, Walk, Name);
  if (Index < 0) {
    *mError = "file " + setup::GuidText (Name) + " is not in volume " + Label;
    return false;
  }
  const WALK_FILE   File    = Walk.Files[static_cast<size_t>(Index)];
  const size_t      Slot    = AlignUp (File.Offset + static_cast<size_t>(File.Size), FFS_ALIGNMENT);
  const bool        Last    = static_cast<size_t>(Index) + 1 == Walk.Files.size () ||
                              Walk.Files[static_cast<size_t>(Index) + 1].AfterFreeSpace;
  Offsets.push_back (File.Offset);
  if (Last && !File.AfterFreeSpace && Walk.WalkEnd == Slot) {
    //
    // The last file: its bytes become free space, and so does a pad file
    // right before it (one that aligned its data).
    //
    size_t From = File.Offset;
    if (Index > 0) {
      const WALK_FILE &Before = Walk.Files[static_cast<size_t>(Index) - 1];
      const uint8_t   *Pad    = Volume.data () + Before.Offset;
      if (Before.Complete && Pad[peicore::FFS_OFFSET_TYPE] == FFS_TYPE_PAD &&
          AlignUp (Before.Offset + static_cast<size_t>(Before.Size), FFS_ALIGNMENT) == File.Offset &&
          std::all_of (Pad + Before.HeaderSize, Pad + Before.Size, [&](uint8_t B) { return B == Erase; })) {
        From = Before.Offset;
      }
    }
    std::fill (Volume.begin () + static_cast<std::ptrdiff_t>(From), Volume.begin () + static_cast<std::ptrdiff_t>(Slot),
               Erase);
    mResult->Steps.push_back ("file " + setup::GuidText (Name) + " removed from volume " + Label + ": " +
                              Hex (Slot - From) + " bytes from " + Hex (From) + " free space again");
  } else {
    if (File.Size > peicore::FFS_MAX_FILE_SIZE) {
      *mError = "file " + setup::GuidText (Name) + " of volume " + Label + " holds " + Hex (File.Size) +
                " bytes, more than a pad file with a 24-bit size covers";
      return false;
    }
    std::vector<uint8_t> Pad = MakePadFile (static_cast<size_t>(File.Size), Polarity);
    std::fill (Volume.begin () + static_cast<std::ptrdiff_t>(File.Offset),
               Volume.begin () + static_cast<std::ptrdiff_t>(Slot), Erase);
    std::copy (Pad.begin (), Pad.end (), Volume.begin () + static_cast<std::ptrdiff_t>(File.Offset));
    mResult->Steps.push_back ("file " + setup::GuidText (Name) + " removed from volume " + Label + ": a " +
                              Hex (File.Size) + "-byte pad file at " + Hex (File.Offset) + " in its place");
  }
  if (!Apriori) {
    return true;
  }

  //
  // Its entry in the volume's PEI apriori file goes too; an apriori file
  // that listed nothing else goes with it.
  //
  const GUID AprioriName = GuidOf (PEI_APRIORI_FILE_GUID_TEXT);
  Walk  = WalkVolume (Volume.data (), Volume.size (), Polarity);
  Index = FindInWalk (Volume, Walk, AprioriName);
  if (Index < 0) {
    return true;
  }
  const WALK_FILE &List    = Walk.Files[static_cast<size_t>(Index)];
  const uint8_t   *Bytes   = Volume.data () + List.Offset;
  const uint8_t   *Data    = Bytes + List.HeaderSize;
  const size_t    DataSize = static_cast<size_t>(List.Size) - List.HeaderSize;
  std::vector<std::pair<size_t, size_t>> Sections;
  std::string                            Error;
  if (!SplitSections (Data, DataSize, &Sections, &Error)) {
    return true;        // a damaged apriori file is left as it is
  }
  std::vector<uint8_t> Body;
  bool                 Dropped = false, Empty = false;
  for (const auto &[Offset, SectionSize] : Sections) {
    Body.resize (AlignUp (Body.size (), SECTION_ALIGNMENT), 0);
    const uint8_t *Section = Data + Offset;
    uint64_t      Whole    = 0;
    size_t        Header   = 0;
    SectionSizes (Section, SectionSize, &Whole, &Header);
    if (Section[3] == SECTION_RAW && !Dropped) {
      std::vector<uint8_t> Kept;
      for (size_t At = Header; At + GUID_SIZE <= SectionSize; At += GUID_SIZE) {
        if (GuidAt (Section + At) == Name && !Dropped) {
          Dropped = true;
          continue;
        }
        Kept.insert (Kept.end (), Section + At, Section + At + GUID_SIZE);
      }
      Empty = Kept.empty ();
      std::vector<uint8_t> Raw = MakeSection (SECTION_RAW, Kept);
      Body.insert (Body.end (), Raw.begin (), Raw.end ());
    } else {
      Body.insert (Body.end (), Section, Section + SectionSize);
    }
  }
  if (!Dropped) {
    return true;
  }
  if (Empty && Sections.size () == 1) {
    mResult->Steps.push_back ("the PEI apriori file of volume " + Label + " listed nothing else: removed too");
    std::vector<size_t> Kept = Offsets;
    bool                Done = Remove (Volume, VolumeNode, AprioriName, false);
    Offsets = Kept;
    return Done;
  }
  std::vector<uint8_t> New;
  if (!RebuildFile (Bytes, List.HeaderSize, Body, &New, mError)) {
    return false;
  }
  mResult->Steps.push_back ("PEI apriori file of volume " + Label + ": " + setup::GuidText (Name) +
                            " taken off its list (" + Hex (List.Size) + " -> " + Hex (New.size ()) + " bytes)");
  return Resize (Volume, Polarity, List.Offset, New, "the PEI apriori file of volume " + Label);
}

bool
ADDER::EditVolume (
  std::vector<uint8_t>  &Volume,
  const TREE_NODE       &VolumeNode
  )
{
  for (const FILE_EDIT *Edit : mEdits) {
    bool Done = false;
    switch (Edit->Kind) {
      case EDIT_KIND::Add:
        Done = Insert (Volume, VolumeNode, Edit->File);
        break;
      case EDIT_KIND::Replace:
        Done = Replace (Volume, VolumeNode, Edit->File);
        break;
      case EDIT_KIND::Remove:
        Done = Remove (Volume, VolumeNode, Edit->Name, true);
        break;
    }
    if (!Done) {
      return false;
    }
  }
  return true;
}

/** The nodes from the outer volume down to Target. **/
std::vector<int>
ChainTo (
  const FFS_TREE  &Tree,
  int             Target
  )
{
  std::vector<int> Chain;
  // Follows the parents up until the -1 of an outermost node, then reverses, since ADDER works
  // from the outside in.
  for (int Up = Target; Up >= 0; Up = Tree.Nodes[static_cast<size_t>(Up)].Parent) {
    Chain.push_back (Up);
  }
  std::reverse (Chain.begin (), Chain.end ());
  return Chain;
}

/** Empty when every section between the outer volume and Target can be rebuilt; else why not. **/
std::string
Unrebuildable (
  const FFS_TREE  &Tree,
  int             Target
  )
{
  for (int Up : ChainTo (Tree, Target)) {
    const TREE_NODE &Node = Tree.Nodes[static_cast<size_t>(Up)];
    // Volumes and files pass, and so do the two section kinds that ADDER::RebuildSection handles.
    // The two conditions must stay in step, or a target could be chosen that then fails to
    // rebuild.
    if (Node.Kind != NODE_KIND::Section || Node.SectionType == SECTION_VOLUME_IMAGE ||
        (Node.SectionType == SECTION_GUID_DEFINED && Node.IsLzma && Node.DecodedBuffer >= 0)) {
      continue;
    }
    return std::string ("it lies inside a ") + SectionTypeName (Node.SectionType) + " section" +
           (Node.SectionType == SECTION_GUID_DEFINED ? " " + setup::GuidText (Node.DefinitionGuid) : std::string ()) +
           ", which this tool does not rebuild";
  }
  return std::string ();
}

/** Room for the file (and a new apriori file) in the volume's free space, alignment included. **/
bool
Fits (
  const TREE_NODE             &Volume,
  const std::vector<uint8_t>  &File,
  bool                        Apriori
  )
{
  // Judges by the free space recorded in the tree, so that a volume can be chosen without
  // rebuilding anything. Insert tests again on the actual bytes.
  uint64_t Size = 0;
  size_t   HeaderSize = 0;
  FfsSizes (File.data (), File.size (), &Size, &HeaderSize);
  size_t FileOffset = 0, PadSize = 0;
  Place (Volume.FreeOffset, HeaderSize, FfsDataAlignment (File[peicore::FFS_OFFSET_ATTRIBUTES]), &FileOffset,
         &PadSize);
  size_t Need = FileOffset + File.size () - Volume.FreeOffset;
  if (Apriori) {
    // Counts a whole new 44-byte apriori file, even when the volume already has one that would
    // grow by just one entry.
    Need = AlignUp (Need, FFS_ALIGNMENT) + peicore::FFS_HEADER_SIZE + SECTION_HEADER_SIZE + GUID_SIZE;
  }
  return Volume.WalkEndsClean && Need <= Volume.FreeBytes;
}

bool
IsPeim (
  uint8_t  Type
  )
{
  return Type == FFS_TYPE_PEIM || Type == FFS_TYPE_COMBINED_PEIM;
}

/** The target volume node, chosen or named; -1 with Error. **/
int
FindTarget (
  const FFS_TREE              &Tree,
  const std::vector<uint8_t>  &File,
  const ADD_OPTIONS           &Options,
  std::string                 *Reason,
  std::string                 *Error
  )
{
  // Gathers the volumes in tree order, which is what "first" means in the choice below.
  std::vector<int> Volumes;
  for (size_t Index = 0; Index < Tree.Nodes.size (); Index++) {
    if (Tree.Nodes[Index].Kind == NODE_KIND::Volume) {
      Volumes.push_back (static_cast<int>(Index));
    }
  }
  if (Volumes.empty ()) {
    *Error = "the image holds no firmware volume";
    return -1;
  }

  if (!Options.Volume.empty ()) {
    std::string      Text = Options.Volume;
    std::vector<int> Matches;
    GUID             Guid;
    // The GUID form is tried first; text that does not parse as one has to be a volume number.
    if (setup::ParseGuid (Text, &Guid)) {
      for (int Index : Volumes) {
        const TREE_NODE &Node = Tree.Nodes[static_cast<size_t>(Index)];
        bool            Named = Node.HasName && Node.VolumeName == Guid;
        // A volume also answers to the name of the nearest file around it. The climb stops at that
        // file, so names further out do not count.
        for (int Up = Node.Parent; !Named && Up >= 0; Up = Tree.Nodes[static_cast<size_t>(Up)].Parent) {
          const TREE_NODE &Above = Tree.Nodes[static_cast<size_t>(Up)];
          if (Above.Kind == NODE_KIND::File) {
            Named = Above.Name == Guid;
            break;
          }
        }
        if (Named) {
          Matches.push_back (Index);
        }
      }
    } else {
      std::string Digits = !Text.empty () && Text[0] == '#' ? Text.substr (1) : Text;
      // Both "#2" and "2" are taken. The limit of six digits keeps std::stoi in range, with 999999
      // as the largest value.
      if (Digits.empty () || Digits.find_first_not_of ("0123456789") != std::string::npos || Digits.size () > 6) {
        *Error = "--volume '" + Text + "' is neither a volume number (#N of 'flash show') nor a GUID";
        return -1;
      }
      int Number = std::stoi (Digits);
      for (int Index : Volumes) {
        if (Tree.Nodes[static_cast<size_t>(Index)].VolumeNumber == Number) {
          Matches.push_back (Index);
        }
      }
    }
    if (Matches.empty ()) {
      *Error = "no volume " + Text + " in the image (see 'flash show')";
      return -1;
    }
    // Several volumes can share a GUID, for instance two held in one file, so the caller is asked
    // for a number instead of getting the first.
    if (Matches.size () > 1) {
      std::string List;
      for (int Index : Matches) {
        List += (List.empty () ? "" : ", ") + VolumeLabel (Tree, Index);
      }
      *Error = "--volume " + Text + " names " + std::to_string (Matches.size ()) + " volumes (" + List +
               "); give the number of one";
      return -1;
    }
    const TREE_NODE &Node = Tree.Nodes[static_cast<size_t>(Matches[0])];
    if (!Node.Sound) {
      *Error = "volume " + VolumeLabel (Tree, Matches[0]) + " cannot take files: " + Node.Problem;
      return -1;
    }
    std::string Why = Unrebuildable (Tree, Matches[0]);
    if (!Why.empty ()) {
      *Error = "cannot rebuild volume " + VolumeLabel (Tree, Matches[0]) + ": " + Why;
      return -1;
    }
    // Room is not tested for a named volume at this point; Insert does so and reports the sizes if
    // the file does not fit.
    return Matches[0];
  }

  //
  // Chosen: for a PEIM the first volume holding PEIMs with room, for any
  // other file the first volume holding files of its type with room; else
  // the first volume with room.
  //
  const uint8_t Type = File[peicore::FFS_OFFSET_TYPE];
  auto Holds = [&](int Volume, bool Peim) {
    // The nodes below a volume follow it directly and are deeper, so the scan ends at the first
    // node that is not. The parent test leaves out files of volumes nested inside.
    for (size_t Index = static_cast<size_t>(Volume) + 1;
         Index < Tree.Nodes.size () && Tree.Nodes[Index].Depth > Tree.Nodes[static_cast<size_t>(Volume)].Depth;
         Index++) {
      const TREE_NODE &Node = Tree.Nodes[Index];
      if (Node.Kind == NODE_KIND::File && Node.Parent == Volume &&
          (Peim ? IsPeim (Node.Type) : Node.Type == Type)) {
        return true;
      }
    }
    return false;
  };
  auto Usable = [&](int Volume) {
    const TREE_NODE &Node = Tree.Nodes[static_cast<size_t>(Volume)];
    // Unrebuildable is asked before Fits, so a volume whose surroundings cannot be rebuilt is
    // passed over however much room it has.
    return Node.Sound && Unrebuildable (Tree, Volume).empty () && Fits (Node, File, Options.Apriori);
  };
  // The first pass looks for a volume with similar files; the second settles for any usable one,
  // so an image without such files still gets a target.
  for (int Volume : Volumes) {
    if (Usable (Volume) && Holds (Volume, IsPeim (Type))) {
      *Reason = IsPeim (Type) ? "it holds PEIMs and has room" : std::string ("it holds ") + FfsTypeName (Type) +
                                                                " files and has room";
      return Volume;
    }
  }
  for (int Volume : Volumes) {
    if (Usable (Volume)) {
      *Reason = "the first volume with room";
      return Volume;
    }
  }
  *Error = "no volume of the image has room for the file (" + Hex (File.size ()) + " bytes" +
           (Options.Apriori ? " and an apriori entry" : "") + ") that this tool can rebuild; 'flash show' lists "
           "each volume's free space";
  return -1;
}

} // namespace

// Checks the input file by itself, before any image is looked at. The sizes are settled first,
// because the checksum and section tests read as far as they say.
bool
CheckFfsFile (
  const std::vector<uint8_t>  &File,
  std::string                 *Error
  )
{
  uint64_t Size       = 0;
  size_t   HeaderSize = 0;
  if (!FfsSizes (File.data (), File.size (), &Size, &HeaderSize)) {
    *Error = "it holds " + std::to_string (File.size ()) + " bytes, fewer than an FFS file header";
    return false;
  }
  // Must match exactly: trailing bytes would be written into the volume but would not belong to
  // the file there.
  if (Size != File.size ()) {
    *Error = "its header gives " + std::to_string (Size) + " bytes, the file holds " + std::to_string (File.size ());
    return false;
  }
  if (Size < HeaderSize) {
    *Error = "its size " + std::to_string (Size) + " is smaller than its header";
    return false;
  }
  const uint8_t Type = File[peicore::FFS_OFFSET_TYPE];
  // Pad files are turned away because they serve as filler and carry no name to find them by.
  if (Type == 0x00 || Type == FFS_TYPE_PAD) {
    *Error = Type == 0 ? "its type is 0x00, which no file has" : "it is a pad file";
    return false;
  }
  if (FfsHeaderSum (File.data (), HeaderSize) != 0) {
    *Error = "its header checksum is wrong (the header sums to " + Hex (FfsHeaderSum (File.data (), HeaderSize)) +
             ", not 0)";
    return false;
  }
  if ((File[peicore::FFS_OFFSET_ATTRIBUTES] & FFS_ATTRIB_CHECKSUM) != 0) {
    // Starts from the stored checksum, so correct data brings the total to 0: data summing to 0x02
    // with checksum 0xFE gives 0x100, which is 0 in 8 bits.
    uint8_t Sum = File[peicore::FFS_OFFSET_FILE_CHECKSUM];
    for (size_t Index = HeaderSize; Index < File.size (); Index++) {
      Sum = static_cast<uint8_t>(Sum + File[Index]);
    }
    if (Sum != 0) {
      *Error = "its file checksum is wrong (the data with the checksum sums to " + Hex (Sum) + ", not 0)";
      return false;
    }
  } else if (File[peicore::FFS_OFFSET_FILE_CHECKSUM] != peicore::FFS_FIXED_CHECKSUM) {
    *Error = "its file checksum is " + Hex (File[peicore::FFS_OFFSET_FILE_CHECKSUM]) +
             ", not 0xAA, with no checksum attribute";
    return false;
  }
  // Files of these types are made of sections, so their data has to split into at least one. RAW
  // files, 0x01, and types from 0x10 up are taken without looking inside.
  if (Type >= 0x02 && Type <= 0x0F) {
    std::vector<std::pair<size_t, size_t>> Sections;
    if (!SplitSections (File.data () + HeaderSize, File.size () - HeaderSize, &Sections, Error)) {
      return false;
    }
    if (Sections.empty ()) {
      *Error = "a " + std::string (FfsTypeName (Type)) + " file with no section";
      return false;
    }
  }
  return true;
}

namespace {

/** The volume nodes holding a complete file named Name (pad files aside), within Only when it is not -1. **/
std::vector<int>
VolumesHolding (
  const FFS_TREE  &Tree,
  const GUID      &Name,
  int             Only
  )
{
  std::vector<int> Volumes;
  for (const TREE_NODE &Node : Tree.Nodes) {
    if (Node.Kind == NODE_KIND::File && Node.Type != FFS_TYPE_PAD && Node.Problem.empty () && Node.Complete &&
        Node.Name == Name && (Only < 0 || Node.Parent == Only)) {
      Volumes.push_back (Node.Parent);
    }
  }
  return Volumes;
}

/** The volume named by Text ("#N", N or a GUID); -1 with Error. **/
int
NamedVolume (
  const FFS_TREE     &Tree,
  const std::string  &Text,
  std::string        *Error
  )
{
  ADD_OPTIONS Options;
  Options.Volume = Text;
  std::string Reason;
  // FindTarget names volumes this way; a file of one header is enough for its checks.
  std::vector<uint8_t> Probe (peicore::FFS_HEADER_SIZE, 0);
  Probe[peicore::FFS_OFFSET_TYPE] = FFS_TYPE_RAW;
  return FindTarget (Tree, Probe, Options, &Reason, Error);
}

/** Where the edit goes; -1 with Error. **/
int
EditTarget (
  const FFS_TREE     &Tree,
  const FILE_EDIT    &Edit,
  const ADD_OPTIONS  &Options,
  std::string        *Reason,
  std::string        *Error
  )
{
  if (Edit.Kind == EDIT_KIND::Add) {
    return FindTarget (Tree, Edit.File, Options, Reason, Error);
  }
  int Only = -1;
  if (!Options.Volume.empty ()) {
    Only = NamedVolume (Tree, Options.Volume, Error);
    if (Only < 0) {
      return -1;
    }
  }
  std::vector<int> Volumes = VolumesHolding (Tree, Edit.Name, Only);
  if (Volumes.empty ()) {
    *Error = "no file named " + setup::GuidText (Edit.Name) + " in " +
             (Only < 0 ? std::string ("the image") : "volume " + VolumeLabel (Tree, Only)) + " (see 'flash show')";
    return -1;
  }
  if (Volumes.size () > 1) {
    std::string List;
    for (int Volume : Volumes) {
      List += (List.empty () ? "" : ", ") + VolumeLabel (Tree, Volume);
    }
    *Error = "a file named " + setup::GuidText (Edit.Name) + " is in " + std::to_string (Volumes.size ()) +
             " places (" + List + "); --volume names the one meant";
    return -1;
  }
  std::string Why = Unrebuildable (Tree, Volumes[0]);
  if (!Why.empty ()) {
    *Error = "cannot rebuild volume " + VolumeLabel (Tree, Volumes[0]) + ": " + Why;
    return -1;
  }
  return Volumes[0];
}

size_t
CountComplete (
  const FFS_TREE  &Tree,
  const GUID      &Name
  )
{
  return VolumesHolding (Tree, Name, -1).size ();
}

} // namespace

bool
AddFfsFile (
  const std::vector<uint8_t>  &Image,
  const std::vector<uint8_t>  &File,
  const ADD_OPTIONS           &Options,
  ADD_RESULT                  *Result,
  std::string                 *Error
  )
{
  FILE_EDIT Edit;
  Edit.Kind = EDIT_KIND::Add;
  Edit.File = File;
  return EditFfsFiles (Image, { Edit }, Options, Result, Error);
}

bool
EditFfsFiles (
  const std::vector<uint8_t>    &Image,
  const std::vector<FILE_EDIT>  &Given,
  const ADD_OPTIONS             &Options,
  ADD_RESULT                    *Result,
  std::string                   *Error
  )
{
  std::vector<FILE_EDIT> Edits = Given;
  FFS_TREE               Tree  = ParseFfsTree (Image);
  if (!TreeLeftOutText (Tree).empty ()) {
    *Error = TreeLeftOutText (Tree) + ": a file is put in, replaced or removed only where every file is known";
    return false;
  }
  for (size_t Index = 0; Index < Edits.size (); Index++) {
    FILE_EDIT &Edit = Edits[Index];
    if (Edit.Kind != EDIT_KIND::Remove) {
      std::string Why;
      if (!CheckFfsFile (Edit.File, &Why)) {
        *Error = "the FFS file is malformed: " + Why;
        return false;
      }
      Edit.Name = GuidAt (Edit.File.data ());
    }
    const std::string Text = setup::GuidText (Edit.Name);
    for (size_t Earlier = 0; Earlier < Index; Earlier++) {
      if (Edits[Earlier].Name == Edit.Name) {
        *Error = "file " + Text + " is given twice";
        return false;
      }
    }
    if (Edit.Kind == EDIT_KIND::Add) {
      const uint8_t Type = Edit.File[peicore::FFS_OFFSET_TYPE];
      if (Options.Apriori && !IsPeim (Type)) {
        *Error = std::string ("--apriori: the PEI apriori file lists PEIMs; the file is of type ") + FfsTypeName (Type);
        return false;
      }
      for (const TREE_NODE &Node : Tree.Nodes) {
        if (Node.Kind == NODE_KIND::File && Node.Type != FFS_TYPE_PAD && Node.Problem.empty () && Node.Name == Edit.Name) {
          *Error = "a file named " + Text + " is already in volume " + VolumeLabel (Tree, Node.Parent) +
                   (Node.Buffer == 0 ? " at " + Hex (Node.Offset) : std::string ()) +
                   "; 'flash replace' puts a rebuilt file in its place";
          return false;
        }
      }
    } else if (Edit.Kind == EDIT_KIND::Replace && Edit.File[peicore::FFS_OFFSET_TYPE] == FFS_TYPE_PAD) {
      *Error = "a pad file replaces nothing";
      return false;
    }
  }

  //
  // The edits that go to one volume are made in one rebuild of everything
  // around it; the image is parsed again before the next volume's.
  //
  //
  // What the read-back check compares with, taken before the first edit
  // takes the tree over (it holds the decoded sections: one copy at most).
  //
  size_t              CleanBefore = 0;
  std::vector<size_t> CompleteBefore;
  for (const TREE_NODE &Node : Tree.Nodes) {
    CleanBefore += Node.Kind == NODE_KIND::Volume && Node.Sound && Node.WalkEndsClean ? 1 : 0;
  }
  for (const FILE_EDIT &Edit : Edits) {
    CompleteBefore.push_back (CountComplete (Tree, Edit.Name));
  }

  std::vector<uint8_t>   Current = Image;
  std::vector<bool>      Made (Edits.size (), false);
  Result->Done.assign (Edits.size (), EDIT_DONE ());
  for (size_t First = 0; First < Edits.size (); First++) {
    if (Made[First]) {
      continue;
    }
    FFS_TREE Now = First == 0 ? std::move (Tree) : ParseFfsTree (Current);
    if (Options.HaveBase) {
      Now.AddressKnown = true;
      Now.Address      = Options.Base;
      Now.AddressFrom  = "--base";
    }
    std::vector<const FILE_EDIT *> Group;
    std::vector<size_t>            Members;
    int                            Target = -1;
    for (size_t Index = First; Index < Edits.size (); Index++) {
      if (Made[Index]) {
        continue;
      }
      std::string Reason;
      int         Volume = EditTarget (Now, Edits[Index], Options, &Reason, Error);
      if (Volume < 0) {
        return false;
      }
      if (Index == First) {
        Target = Volume;
      }
      if (Volume == Target) {
        Group.push_back (&Edits[Index]);
        Members.push_back (Index);
        Result->Done[Index].Target = VolumeLabel (Now, Volume);
        Result->Done[Index].Reason = Reason;
      }
    }

    //
    // The fast level first when asked; the default level when the longer
    // stream does not fit (or the rebuild fails for another reason, which
    // it then reports).
    //
    const std::vector<int> Chain = ChainTo (Now, Target);
    const TREE_NODE        &Outer = Now.Nodes[static_cast<size_t>(Chain[0])];
    const size_t           StepsBefore = Result->Steps.size ();
    std::vector<uint8_t>   Volume;
    std::vector<size_t>    Offsets;
    bool                   Built = false;
    for (unsigned Level : { Options.FastCompression ? LZMA_LEVEL_FAST : LZMA_LEVEL_DEFAULT, LZMA_LEVEL_DEFAULT }) {
      Result->Steps.resize (StepsBefore);
      ADDER Adder (Now, Group, Options.Apriori, Result, Error);
      Adder.Chain = Chain;
      Adder.Level = Level;
      const TREE_NODE &Inner = Now.Nodes[static_cast<size_t>(Target)];
      if (Inner.Buffer != 0) {
        Adder.NoRebase = "its volume lies inside a compressed section: it is copied to memory before it runs";
      } else if (!Now.AddressKnown) {
        Adder.NoRebase = "the address of a lone volume is not known (--base gives it)";
      } else {
        Adder.RunInPlace    = true;
        Adder.VolumeAddress = Now.Address + Inner.Offset;
      }
      Volume.assign (Current.begin () + static_cast<std::ptrdiff_t>(Outer.Offset),
                     Current.begin () + static_cast<std::ptrdiff_t>(Outer.Offset + Outer.Size));
      Built   = Adder.RebuildVolume (0, Volume);
      Offsets = Adder.Offsets;
      if (Built || Level == LZMA_LEVEL_DEFAULT) {
        break;
      }
    }
    if (!Built) {
      return false;
    }
    std::copy (Volume.begin (), Volume.end (), Current.begin () + static_cast<std::ptrdiff_t>(Outer.Offset));
    for (size_t Member = 0; Member < Members.size (); Member++) {
      Made[Members[Member]] = true;
      if (Member < Offsets.size ()) {
        Result->Done[Members[Member]].Offset = Offsets[Member];
      }
    }
  }

  //
  // The result must read back: each added or replaced file complete in its
  // volume, each removed one gone, and every volume that walked cleanly
  // before still does.
  //
  FFS_TREE Check = ParseFfsTree (Current);
  size_t   CleanAfter = 0;
  for (const TREE_NODE &Node : Check.Nodes) {
    CleanAfter += Node.Kind == NODE_KIND::Volume && Node.Sound && Node.WalkEndsClean ? 1 : 0;
  }
  for (size_t Index = 0; Index < Edits.size (); Index++) {
    const FILE_EDIT &Edit  = Edits[Index];
    bool            Sound = false;
    if (Edit.Kind == EDIT_KIND::Remove) {
      Sound = CountComplete (Check, Edit.Name) + 1 == CompleteBefore[Index];
    } else {
      for (const TREE_NODE &Node : Check.Nodes) {
        Sound = Sound || (Node.Kind == NODE_KIND::File && Node.Name == Edit.Name && Node.Complete &&
                          Node.HeaderChecksumOk && Node.DataChecksumOk);
      }
    }
    if (!Sound || CleanAfter < CleanBefore) {
      *Error = "the rebuilt image does not read back (file " + setup::GuidText (Edit.Name) +
               (Edit.Kind == EDIT_KIND::Remove ? " gone: " : " found: ") + std::string (Sound ? "yes" : "no") +
               ", volumes walking cleanly: " + std::to_string (CleanAfter) + " of " + std::to_string (CleanBefore) +
               "); nothing written";
      return false;
    }
  }
  Result->Image  = std::move (Current);
  Result->Target = Result->Done.empty () ? std::string () : Result->Done[0].Target;
  Result->Reason = Result->Done.empty () ? std::string () : Result->Done[0].Reason;
  Result->Offset = Result->Done.empty () ? 0 : Result->Done[0].Offset;
  return true;
}

int
ParseSectionType (
  const std::string  &Text
  )
{
  if (Text.empty ()) {
    return -1;
  }
  char        *End   = nullptr;
  const bool  IsHex  = Text.size () > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  if (IsHex || Text.find_first_not_of ("0123456789") == std::string::npos) {
    unsigned long Value = std::strtoul (Text.c_str (), &End, IsHex ? 16 : 10);
    return End != nullptr && *End == 0 && Value <= 0xFF ? static_cast<int>(Value) : -1;
  }
  std::string Upper;
  for (char Letter : Text) {
    Upper += static_cast<char>(std::toupper (static_cast<unsigned char>(Letter)));
  }
  if (Upper == "UI") {
    return SECTION_USER_INTERFACE;
  }
  if (Upper == "FV_IMAGE" || Upper == "FV") {
    return SECTION_VOLUME_IMAGE;
  }
  for (int Type = 0; Type <= 0xFF; Type++) {
    if (Upper == SectionTypeName (static_cast<uint8_t>(Type))) {
      return Type;
    }
  }
  return -1;
}

bool
ExtractFromImage (
  const std::vector<uint8_t>  &Image,
  const EXTRACT_REQUEST       &Request,
  std::vector<uint8_t>        *Out,
  std::string                 *What,
  std::string                 *Error
  )
{
  FFS_TREE Tree = ParseFfsTree (Image);
  int      Only = -1;
  if (!TreeLeftOutText (Tree).empty ()) {
    *Error = TreeLeftOutText (Tree) + ": a file or volume is taken out only where every name is known";
    return false;
  }
  if (!Request.Volume.empty ()) {
    std::string Text   = Request.Volume;
    std::string Digits = !Text.empty () && Text[0] == '#' ? Text.substr (1) : Text;
    GUID        Guid;
    for (size_t Index = 0; Index < Tree.Nodes.size () && Only < 0; Index++) {
      const TREE_NODE &Node = Tree.Nodes[Index];
      if (Node.Kind != NODE_KIND::Volume) {
        continue;
      }
      bool Named = setup::ParseGuid (Text, &Guid)
                   ? Node.HasName && Node.VolumeName == Guid
                   : !Digits.empty () && Digits.size () <= 6 &&
                     Digits.find_first_not_of ("0123456789") == std::string::npos &&
                     Node.VolumeNumber == std::stoi (Digits);
      if (Named) {
        Only = static_cast<int>(Index);
      }
    }
    if (Only < 0) {
      *Error = "no volume " + Text + " in the image (see 'flash show')";
      return false;
    }
  }

  if (Request.File.empty ()) {
    if (Only < 0) {
      *Error = "name a file (its GUID) or a volume (--volume)";
      return false;
    }
    const TREE_NODE   &Node   = Tree.Nodes[static_cast<size_t>(Only)];
    const auto        &Buffer = Tree.Buffers[static_cast<size_t>(Node.Buffer)];
    Out->assign (Buffer.begin () + static_cast<std::ptrdiff_t>(Node.Offset),
                 Buffer.begin () + static_cast<std::ptrdiff_t>(Node.Offset + Node.Size));
    *What = "volume " + VolumeLabel (Tree, Only);
    return true;
  }

  GUID Name;
  if (!setup::ParseGuid (Request.File, &Name)) {
    *Error = "'" + Request.File + "' is not a GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)";
    return false;
  }
  std::vector<int> Files;
  for (size_t Index = 0; Index < Tree.Nodes.size (); Index++) {
    const TREE_NODE &Node = Tree.Nodes[Index];
    if (Node.Kind == NODE_KIND::File && Node.Type != FFS_TYPE_PAD && Node.Name == Name &&
        (Only < 0 || Node.Parent == Only)) {
      Files.push_back (static_cast<int>(Index));
    }
  }
  if (Files.empty ()) {
    *Error = "no file named " + Request.File + " in " +
             (Only < 0 ? std::string ("the image") : "volume " + VolumeLabel (Tree, Only)) + " (see 'flash show')";
    return false;
  }
  if (Files.size () > 1) {
    std::string List;
    for (int File : Files) {
      List += (List.empty () ? "" : ", ") + VolumeLabel (Tree, Tree.Nodes[static_cast<size_t>(File)].Parent);
    }
    *Error = "a file named " + Request.File + " is in " + std::to_string (Files.size ()) + " places (" + List +
             "); --volume names the one meant";
    return false;
  }
  const int       FileIndex = Files[0];
  const TREE_NODE &File     = Tree.Nodes[static_cast<size_t>(FileIndex)];
  if (Request.SectionType < 0) {
    const auto &Buffer = Tree.Buffers[static_cast<size_t>(File.Buffer)];
    Out->assign (Buffer.begin () + static_cast<std::ptrdiff_t>(File.Offset),
                 Buffer.begin () + static_cast<std::ptrdiff_t>(File.Offset + File.Size));
    *What = "file " + Request.File + " of volume " + VolumeLabel (Tree, File.Parent);
    return true;
  }
  for (size_t Index = static_cast<size_t>(FileIndex) + 1;
       Index < Tree.Nodes.size () && Tree.Nodes[Index].Depth > File.Depth; Index++) {
    const TREE_NODE &Section = Tree.Nodes[Index];
    if (Section.Kind != NODE_KIND::Section || Section.SectionType != Request.SectionType || !Section.Problem.empty ()) {
      continue;
    }
    const auto   &Buffer = Tree.Buffers[static_cast<size_t>(Section.Buffer)];
    const size_t Body    = Section.SectionType == SECTION_GUID_DEFINED ? Section.DataOffset : Section.HeaderSize;
    Out->assign (Buffer.begin () + static_cast<std::ptrdiff_t>(Section.Offset + Body),
                 Buffer.begin () + static_cast<std::ptrdiff_t>(Section.Offset + Section.Size));
    *What = std::string (SectionTypeName (Section.SectionType)) + " section body of file " + Request.File;
    return true;
  }
  *Error = "file " + Request.File + " holds no sound " + SectionTypeName (static_cast<uint8_t>(Request.SectionType)) +
           " section (type " + Hex (static_cast<uint64_t>(Request.SectionType)) + ")";
  return false;
}

} // namespace flash
