/** @file
  The tree of a firmware image: volumes, files, sections, and what
  compressed and volume-image sections hold (see FfsTree.h).
**/
#include "FfsTree.h"

#include "ByteFields.h"

#include <Formats/FirmwareVolume/FirmwareVolumeFormat.h>
#include <Formats/FirmwareVolume/FirmwareVolumeWalk.h>
#include <Formats/PeImage/PeRebase.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace flash {

namespace {

using namespace bytes;

constexpr size_t FVH_FILE_SYSTEM       = 16;
constexpr size_t FVH_ATTRIBUTES        = 44;
constexpr size_t FVH_HEADER_LENGTH     = 48;
constexpr size_t FVH_EXT_HEADER_OFFSET = 52;
/** Extended header: FvName and the 32-bit ExtHeaderSize. **/
constexpr size_t FV_EXT_HEADER_MIN     = 20;
constexpr size_t FFS_ALIGNMENT         = 8;
constexpr size_t SECTION_ALIGNMENT     = 4;
/** The compression section: UncompressedLength (32 bits) and CompressionType after the header. **/
constexpr size_t COMPRESSION_FIELDS    = 5;
constexpr uint8_t COMPRESSION_NONE     = 0;
/** Text read from a user-interface or version section, at most. **/
constexpr size_t MAX_UI_CHARS          = 128;
/** Entries of an apriori file listed, at most (each is looked up among the volume's files). **/
constexpr size_t MAX_APRIORI_ENTRIES   = 256;

// Both tables are indexed by the same three attribute bits; FfsDataAlignment picks the second one
// when the extra alignment bit is set. Each must keep its eight entries in bit order, since the
// index is not checked.
constexpr uint32_t FFS_ALIGNMENTS[]   = { 1, 16, 128, 512, 1024, 4096, 32768, 65536 };
constexpr uint32_t FFS_ALIGNMENTS_2[] = { 128u << 10, 256u << 10, 512u << 10, 1u << 20,
                                          2u << 20,   4u << 20,   8u << 20,   16u << 20 };

struct GUID_NAME {
  const char  *Guid;
  const char  *Name;
};

/** Section definition GUIDs of the PI specification and of common build tools, for the listing. **/
constexpr GUID_NAME SECTION_GUIDS[] = {
  { "EE4E5898-3914-4259-9D6E-DC7BD79403CF", "LZMA"                   },
  { "D42AE6BD-1352-4BFB-909A-CA72A6EAE889", "LZMA with x86 filter"   },
  { "A31280AD-481E-41B6-95E8-127F4C984779", "EFI custom compression" },
  { "3D532050-5CDA-4FD0-879E-0F7F630D5AFB", "Brotli"                 },
  { "FC1BCDB0-7D31-49AA-936A-A4600D9DD083", "CRC32"                  },
};

/** PPIs and protocols a depex names often: EDK II names, and this board's PPIs. **/
constexpr GUID_NAME DEPEX_GUIDS[] = {
  { "2AB86EF5-ECB5-4134-B556-3854CA1FE1B4", "gEfiPeiReadOnlyVariable2PpiGuid" },
  { "F894643D-C449-42D1-8EA8-85BDD8C65BDE", "gEfiPeiMemoryDiscoveredPpiGuid"  },
  { "7408D748-FC8C-4EE6-9288-C4BEC092A410", "gEfiPeiMasterBootModePpiGuid"    },
  { "06E81C58-4AD7-44BC-8390-F10265F72480", "gPcdPpiGuid"                     },
  { "01F34D25-4DE2-23AD-3FF3-36353FF323F1", "gEfiPeiPcdPpiGuid"               },
  { "EE16160A-E8BE-47A6-820A-C6900DB0250A", "gEfiPeiMpServicesPpiGuid"        },
  { "104C7177-C2E6-44F0-AEE3-9D0D9A52CADF", "SPI flash access PPI"            },
  { "A6432638-32A1-487A-B98D-B3733D0620B4", "board-init PPI"                  },
  { "1E2ACC41-E26A-483D-AFC7-A056C34E087B", "platform information PPI"        },
};

struct TYPE_NAME {
  uint8_t     Type;
  const char  *Name;
};

// Only the single-value types are rows here; FfsTypeName handles the OEM and debug ranges itself.
constexpr TYPE_NAME FFS_TYPES[] = {
  { 0x01, "RAW"                   },
  { 0x02, "FREEFORM"              },
  { 0x03, "SECURITY_CORE"         },
  { 0x04, "PEI_CORE"              },
  { 0x05, "DXE_CORE"              },
  { 0x06, "PEIM"                  },
  { 0x07, "DRIVER"                },
  { 0x08, "COMBINED_PEIM_DRIVER"  },
  { 0x09, "APPLICATION"           },
  { 0x0A, "MM"                    },
  { 0x0B, "FIRMWARE_VOLUME_IMAGE" },
  { 0x0C, "COMBINED_MM_DXE"       },
  { 0x0D, "MM_CORE"               },
  { 0x0E, "MM_STANDALONE"         },
  { 0x0F, "MM_CORE_STANDALONE"    },
  { 0xF0, "FFS_PAD"               },
};

constexpr TYPE_NAME SECTION_TYPES[] = {
  { 0x01, "COMPRESSION"           },
  { 0x02, "GUID_DEFINED"          },
  { 0x03, "DISPOSABLE"            },
  { 0x10, "PE32"                  },
  { 0x11, "PIC"                   },
  { 0x12, "TE"                    },
  { 0x13, "DXE_DEPEX"             },
  { 0x14, "VERSION"               },
  { 0x15, "USER_INTERFACE"        },
  { 0x16, "COMPATIBILITY16"       },
  { 0x17, "FIRMWARE_VOLUME_IMAGE" },
  { 0x18, "FREEFORM_SUBTYPE_GUID" },
  { 0x19, "RAW"                   },
  { 0x1B, "PEI_DEPEX"             },
  { 0x1C, "MM_DEPEX"              },
};

// Compares GUIDs as text, so the rows must be spelled exactly as setup::GuidText prints them.
// Gives nullptr for a GUID without a row, which callers must test before building a string from
// it.
const char *
SectionGuidName (
  const GUID  &Guid
  )
{
  std::string Text = setup::GuidText (Guid);
  for (const GUID_NAME &Row : SECTION_GUIDS) {
    if (Text == Row.Guid) {
      return Row.Name;
    }
  }
  return nullptr;
}

/** A UCS-2 string of Size bytes as ASCII ('?' for other characters), up to its NUL. **/
std::string
Ucs2Text (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::string Text;
  // The bound Index + 1 < Size drops an odd last byte and also handles a size of 0 or 1. Text
  // without a NUL ends at the data's end or at the character cap.
  for (size_t Index = 0; Index + 1 < Size && Text.size () < MAX_UI_CHARS; Index += 2) {
    uint16_t Char = static_cast<uint16_t>(Data[Index] | (Data[Index + 1] << 8));
    if (Char == 0) {
      break;
    }
    Text += (Char >= 0x20 && Char < 0x7F) ? static_cast<char>(Char) : '?';
  }
  return Text;
}

// Tells whether a file's body is parsed as sections. RAW (0x01), pad files (0xF0) and the OEM and
// debug ranges fall outside 0x02 to 0x0F, so their bodies stay opaque and the file gets no
// children.
bool
FileHoldsSections (
  uint8_t  Type
  )
{
  return Type >= 0x02 && Type <= 0x0F;
}

/**
  The file walk of a volume (see WalkVolume), each file handed to Visit as
  it is met instead of kept: a volume of millions of files costs no memory.
**/
template <typename VISIT>
void
WalkFiles (
  const uint8_t  *Volume,
  size_t         Length,
  bool           ErasePolarity,
  VOLUME_WALK    *Walk,
  VISIT          &&Visit
  )
{
  const uint8_t Erase  = ErasePolarity ? 0xFF : 0x00;
  size_t        Offset = peicore::FirmwareVolumeFirstFile (Volume, Length);
  bool          After  = false;

  Walk->FirstFile = Offset;
  for (;;) {
    peicore::FFS_STEP Step = peicore::FfsWalkStep (Volume, Length, Erase, Offset);
    WALK_FILE         File;
    File.Offset         = Offset;
    File.StateBit       = Step.State;
    File.AfterFreeSpace = After;

    //
    // A large file: the model's step stops at its 24-bit size (0); its
    // 64-bit extended size is taken here, with the checks the step makes.
    //
    bool Large = (Step.Kind == peicore::FfsStepFile || Step.Kind == peicore::FfsStepEndBadSize ||
                  Step.Kind == peicore::FfsStepEndBadChecksum) &&
                 (Volume[Offset + peicore::FFS_OFFSET_ATTRIBUTES] & FFS_ATTRIB_LARGE_FILE) != 0;
    if (Large) {
      uint64_t Size = Length - Offset >= FFS_HEADER2_SIZE ? GetLe (Volume + Offset + peicore::FFS_HEADER_SIZE, 8) : 0;
      bool     Valid = Step.State == EFI_FILE_DATA_VALID || Step.State == peicore::EFI_FILE_MARKED_FOR_UPDATE;
      if (Size < FFS_HEADER2_SIZE || Size > Length - Offset) {
        Step.Kind = peicore::FfsStepEndBadSize;
      } else if (Valid && FfsHeaderSum (Volume + Offset, FFS_HEADER2_SIZE) != 0) {
        Step.Kind = peicore::FfsStepEndBadChecksum;
      } else {
        Step.Kind     = peicore::FfsStepFile;
        Step.Size     = static_cast<UINTN>(Size);
        Step.Complete = Valid ? TRUE : FALSE;
        Step.Next     = AlignUp (Offset + static_cast<size_t>(Size), FFS_ALIGNMENT);
      }
    }

    if (Step.Kind == peicore::FfsStepFile) {
      File.Size       = Step.Size;
      File.HeaderSize = Large ? FFS_HEADER2_SIZE : peicore::FFS_HEADER_SIZE;
      File.Complete   = Step.Complete != FALSE;
      Visit (File);
      Offset = Step.Next;
      continue;
    }
    if (Step.Kind == peicore::FfsStepHeaderNotValid) {
      File.HeaderNotValid = true;
      Visit (File);
      Offset = Step.Next;
      continue;
    }

    if (!After) {
      Walk->WalkEnd   = std::min (Offset, Length);
      Walk->FreeEnd   = Walk->WalkEnd;
      Walk->EndsClean = Step.Kind == peicore::FfsStepEndFreeSpace || Step.Kind == peicore::FfsStepEndVolume;
      switch (Step.Kind) {
        case peicore::FfsStepEndVolume:      Walk->EndText = "the end of the volume"; break;
        case peicore::FfsStepEndFreeSpace:   Walk->EndText = "free space"; break;
        case peicore::FfsStepEndNotWritten:  Walk->EndText = "a header with no state bit set"; break;
        case peicore::FfsStepEndBadSize:     Walk->EndText = "a file size below a header or past the volume end"; break;
        case peicore::FfsStepEndBadChecksum: Walk->EndText = "a file header checksum wrong"; break;
        default:                             Walk->EndText = "?"; break;
      }
      if (Step.Kind != peicore::FfsStepEndFreeSpace) {
        return;
      }

      //
      // The free space runs up to the first byte that is not erased; a file
      // that starts there (a volume top file) is listed, though the walk
      // does not reach it.
      //
      size_t End = Walk->WalkEnd;
      while (End < Length && Volume[End] == Erase) {
        End++;
      }
      Walk->FreeEnd = End == Length ? Length : End / FFS_ALIGNMENT * FFS_ALIGNMENT;
      if (Walk->FreeEnd >= Length) {
        return;
      }
      After  = true;
      Offset = Walk->FreeEnd;
      if (peicore::FfsWalkStep (Volume, Length, Erase, Offset).Kind != peicore::FfsStepFile) {
        Walk->Notes.push_back (Hex (Length - Offset) + " bytes after the free space at " + Hex (Offset) +
                              " are not a file");
        return;
      }
      continue;
    }
    return;
  }
}

class TREE_PARSER {
public:
  TREE_PARSER (FFS_TREE *Tree, const TREE_LIMITS &Limits) : mTree (Tree), mLimits (Limits) {}

  void ParseVolume (int Buffer, size_t Offset, size_t Available, int Parent, int Depth, const VOLUME_VIEW *Scanned);

private:
  FFS_TREE     *mTree;
  TREE_LIMITS  mLimits;
  int          mVolumes = 0;
  bool         mDecodeBoundNoted = false;

  /** The node bound reached: what follows is counted, not kept. **/
  bool Full () const { return mTree->Nodes.size () >= mLimits.MaxNodes; }

  // Look the pointer up again after anything that may add a buffer, rather than keeping it across
  // a recursive call.
  const uint8_t *Bytes (int Buffer) const { return mTree->Buffers[static_cast<size_t>(Buffer)].data (); }

  // Gives back the index of the new node. Indexes stay good for the life of the tree, but adding a
  // node can move the others in memory, so no reference into Nodes may be used after a call that
  // can reach this one.
  int
  Add (
    TREE_NODE  &&Node
    )
  {
    mTree->Nodes.push_back (std::move (Node));
    return static_cast<int>(mTree->Nodes.size () - 1);
  }

  void ParseFile (int Buffer, size_t VolumeOffset, const WALK_FILE &File, int Parent, int Depth, bool Polarity);
  void ParseSections (int Buffer, size_t Start, size_t End, int Parent, int Depth);
  void LookInside (int Buffer, int Node, int Depth);
  bool Decode (const uint8_t *Stream, size_t Size, LZMA_HEADER *Header, std::vector<uint8_t> *Decoded,
               std::string *Error);

  //
  // Past the node bound: the same walk and the same looks inside, counted.
  //
  void CountVolume (const uint8_t *Base, size_t Offset, size_t Available, int Depth, bool Handed);
  void CountFile (const uint8_t *Base, size_t VolumeOffset, const WALK_FILE &File, int Depth);
  void CountSections (const uint8_t *Base, size_t Start, size_t End, int Depth);
  void CountInside (const uint8_t *Base, size_t Offset, size_t Size, size_t Header, uint8_t Type, int Depth);
};

/** Large files noted one by one in a volume, at most; the rest are counted in one note. **/
constexpr size_t MAX_LARGE_FILE_NOTES = 16;

bool
TREE_PARSER::Decode (
  const uint8_t         *Stream,
  size_t                Size,
  LZMA_HEADER           *Header,
  std::vector<uint8_t>  *Decoded,
  std::string           *Error
  )
{
  size_t Left = mLimits.MaxDecodedBytes - std::min (mTree->DecodedBytes, mLimits.MaxDecodedBytes);
  if (!LzmaDecode (Stream, Size, Left, Decoded, Header, Error)) {
    if (Header->UncompressedSize != LZMA_SIZE_UNKNOWN && Header->UncompressedSize > Left && !mDecodeBoundNoted) {
      mDecodeBoundNoted = true;
      mTree->Notes.push_back ("decoding stopped at " + std::to_string (mLimits.MaxDecodedBytes) +
                              " bytes decoded in all");
    }
    return false;
  }
  mTree->DecodedBytes += Decoded->size ();
  return true;
}

void
TREE_PARSER::CountVolume (
  const uint8_t  *Base,
  size_t         Offset,
  size_t         Available,
  int            Depth,
  bool           Handed
  )
{
  mTree->VolumesLeftOut++;
  const uint8_t *Header = Base + Offset;
  if (!Handed || peicore::CheckFirmwareVolumeHeader (Header, Available) != peicore::FvHeaderOk ||
      Depth + 1 > TREE_MAX_DEPTH) {
    return;
  }
  std::string Fs = setup::GuidText (GuidAt (Header + FVH_FILE_SYSTEM));
  if (Fs != "8C8CE578-8A3D-4F1C-9935-896185C32DD3" && Fs != "5473C07A-3DCB-4DCA-BD6F-1E9689E7349A") {
    return;
  }
  const bool  Polarity = (GetLe (Header + FVH_ATTRIBUTES, 4) & peicore::EFI_FVB2_ERASE_POLARITY) != 0;
  VOLUME_WALK Walk;
  WalkFiles (Header, static_cast<size_t>(GetLe (Header + 32, 8)), Polarity, &Walk,
             [&](const WALK_FILE &File) { CountFile (Base, Offset, File, Depth + 1); });
}

void
TREE_PARSER::CountFile (
  const uint8_t    *Base,
  size_t           VolumeOffset,
  const WALK_FILE  &File,
  int              Depth
  )
{
  mTree->FilesLeftOut++;
  const size_t Start = VolumeOffset + File.Offset;
  if (!File.HeaderNotValid && File.Complete && FileHoldsSections (Base[Start + peicore::FFS_OFFSET_TYPE])) {
    CountSections (Base, Start + File.HeaderSize, Start + static_cast<size_t>(File.Size), Depth + 1);
  }
}

void
TREE_PARSER::CountSections (
  const uint8_t  *Base,
  size_t         Start,
  size_t         End,
  int            Depth
  )
{
  //
  // Millions of sections may follow one another here (a decoded stream of
  // 4-byte sections): the common header is read in place.
  //
  size_t Offset = Start;
  while (Offset < End && End - Offset >= SECTION_HEADER_SIZE) {
    const uint8_t *Data   = Base + Offset;
    uint64_t      Size    = static_cast<uint32_t>(Data[0] | (Data[1] << 8) | (Data[2] << 16));
    size_t        Header  = SECTION_HEADER_SIZE;
    const uint8_t Type    = Data[3];
    if (Size == SECTION_SIZE_EXTENDED && !SectionSizes (Data, End - Offset, &Size, &Header)) {
      Size = 0;
    }
    if (Size < Header || Size > End - Offset) {
      if (!std::all_of (Data, Base + End, [](uint8_t Byte) { return Byte == 0xFF || Byte == 0; })) {
        mTree->SectionsLeftOut++;
      }
      return;
    }
    mTree->SectionsLeftOut++;
    if (Type == SECTION_VOLUME_IMAGE || Type == SECTION_COMPRESSION || Type == SECTION_GUID_DEFINED) {
      CountInside (Base, Offset, static_cast<size_t>(Size), Header, Type, Depth);
    }
    Offset = Start + AlignUp (Offset - Start + static_cast<size_t>(Size), SECTION_ALIGNMENT);
  }
}

void
TREE_PARSER::CountInside (
  const uint8_t  *Base,
  size_t         Offset,
  size_t         Size,
  size_t         Header,
  uint8_t        Type,
  int            Depth
  )
{
  const uint8_t *Data = Base + Offset;
  if (Depth + 1 > TREE_MAX_DEPTH) {
    return;
  }
  if (Type == SECTION_VOLUME_IMAGE) {
    CountVolume (Base, Offset + Header, Size - Header, Depth + 1, true);
    return;
  }
  if (Type == SECTION_COMPRESSION) {
    if (Size >= Header + COMPRESSION_FIELDS && Data[Header + 4] == COMPRESSION_NONE) {
      CountSections (Base, Offset + Header + COMPRESSION_FIELDS, Offset + Size, Depth + 1);
    }
    return;
  }
  if (Size < Header + GUID_SECTION_FIELDS) {
    return;
  }
  const size_t   DataOffset = static_cast<size_t>(GetLe (Data + Header + 16, 2));
  const uint16_t Attributes = static_cast<uint16_t>(GetLe (Data + Header + 18, 2));
  if (DataOffset < Header + GUID_SECTION_FIELDS || DataOffset > Size) {
    return;
  }
  if (setup::GuidText (GuidAt (Data + Header)) == LZMA_SECTION_GUID_TEXT) {
    LZMA_HEADER          Lzma;
    std::vector<uint8_t> Decoded;
    std::string          Error;
    if (Decode (Data + DataOffset, Size - DataOffset, &Lzma, &Decoded, &Error)) {
      CountSections (Decoded.data (), 0, Decoded.size (), Depth + 1);
    }
    return;     // the decoded bytes are not kept: no node refers to them
  }
  if ((Attributes & GUIDED_SECTION_PROCESSING_REQUIRED) == 0) {
    CountSections (Base, Offset + DataOffset, Offset + Size, Depth + 1);
  }
}

void
TREE_PARSER::ParseVolume (
  int                Buffer,
  size_t             Offset,
  size_t             Available,
  int                Parent,
  int                Depth,
  const VOLUME_VIEW  *Scanned
  )
{
  const uint8_t *Header = Bytes (Buffer) + Offset;
  if (Full ()) {
    CountVolume (Bytes (Buffer), Offset, Available, Depth, Scanned == nullptr || Scanned->Status == VOLUME_STATUS::Handed);
    return;
  }
  TREE_NODE     Node;
  Node.Kind         = NODE_KIND::Volume;
  Node.Parent       = Parent;
  Node.Depth        = Depth;
  Node.Buffer       = Buffer;
  Node.Offset       = Offset;
  Node.VolumeNumber = mVolumes++;

  peicore::FV_HEADER_CHECK Check = peicore::CheckFirmwareVolumeHeader (Header, Available);
  if (Available >= sizeof (EFI_FIRMWARE_VOLUME_HEADER)) {
    Node.FileSystem       = GuidAt (Header + FVH_FILE_SYSTEM);
    Node.Size             = GetLe (Header + 32, 8);
    Node.VolumeAttributes = static_cast<uint32_t>(GetLe (Header + FVH_ATTRIBUTES, 4));
    Node.HeaderLength     = static_cast<uint16_t>(GetLe (Header + FVH_HEADER_LENGTH, 2));
    Node.ErasePolarity    = (Node.VolumeAttributes & peicore::EFI_FVB2_ERASE_POLARITY) != 0;
  }
  std::string Fs = setup::GuidText (Node.FileSystem);
  Node.FileSystemName = Fs == "8C8CE578-8A3D-4F1C-9935-896185C32DD3"   ? "FFSv2"
                        : Fs == "5473C07A-3DCB-4DCA-BD6F-1E9689E7349A" ? "FFSv3"
                                                                       : Fs;

  if (Scanned != nullptr && Scanned->Status != VOLUME_STATUS::Handed) {
    Node.Problem = Scanned->Reason;
    Add (std::move (Node));
    return;
  }
  if (Check != peicore::FvHeaderOk) {
    Node.Problem = Check == peicore::FvHeaderBadChecksum ? "header checksum wrong"
                   : Check == peicore::FvHeaderPastImage ? "FvLength reaches past the bytes that hold it"
                                                         : "volume header damaged";
    Add (std::move (Node));
    return;
  }
  if (Node.FileSystemName != "FFSv2" && Node.FileSystemName != "FFSv3") {
    Node.Problem = "file system " + Fs + " is not FFS version 2 or 3";
    Add (std::move (Node));
    return;
  }

  const size_t Length = static_cast<size_t>(Node.Size);
  uint16_t     Ext    = static_cast<uint16_t>(GetLe (Header + FVH_EXT_HEADER_OFFSET, 2));
  if (Ext != 0) {
    if (Ext >= Node.HeaderLength && Ext <= Length && Length - Ext >= FV_EXT_HEADER_MIN) {
      Node.HasName    = true;
      Node.VolumeName = GuidAt (Header + Ext);
    } else {
      Node.Notes.push_back ("ExtHeaderOffset " + Hex (Ext) + " lies outside the volume");
    }
  }

  //
  // The node goes in first (its files follow it); what the walk finds is
  // filled in after it, the files parsed as the walk meets them.
  //
  Node.Sound = true;
  const bool Polarity = Node.ErasePolarity;
  const bool Ffs2     = Node.FileSystemName == "FFSv2";
  const bool Deep     = Depth + 1 > TREE_MAX_DEPTH;
  int        Index    = Add (std::move (Node));
  std::vector<std::string> Large;
  size_t                   LargeCount = 0;
  VOLUME_WALK              Walk;
  WalkFiles (Header, Length, Polarity, &Walk, [&](const WALK_FILE &File) {
    if (Ffs2 && File.HeaderSize == FFS_HEADER2_SIZE && LargeCount++ < MAX_LARGE_FILE_NOTES) {
      Large.push_back ("a large file at " + Hex (File.Offset) + " in an FFSv2 volume (FFSv3 holds them)");
    }
    if (!Deep) {
      ParseFile (Buffer, Offset, File, Index, Depth + 1, Polarity);
    }
  });
  if (LargeCount > MAX_LARGE_FILE_NOTES) {
    Large.push_back (std::to_string (LargeCount - MAX_LARGE_FILE_NOTES) + " more large files in this FFSv2 volume");
  }
  TREE_NODE &Stored    = mTree->Nodes[static_cast<size_t>(Index)];
  Stored.FreeOffset    = Walk.WalkEnd;
  Stored.FreeBytes     = Walk.FreeEnd - Walk.WalkEnd;
  Stored.WalkEndText   = Walk.EndText;
  Stored.WalkEndsClean = Walk.EndsClean;
  Stored.Notes.insert (Stored.Notes.end (), Walk.Notes.begin (), Walk.Notes.end ());
  Stored.Notes.insert (Stored.Notes.end (), Large.begin (), Large.end ());

  if (Deep) {
    mTree->Notes.push_back ("the volume at " + Hex (Offset) + (Buffer != 0 ? " of decoded data" : "") +
                            ": nested deeper than " + std::to_string (TREE_MAX_DEPTH) + " levels: not looked into");
  }
}

void
TREE_PARSER::ParseFile (
  int               Buffer,
  size_t            VolumeOffset,
  const WALK_FILE   &File,
  int               Parent,
  int               Depth,
  bool              Polarity
  )
{
  if (Full ()) {
    CountFile (Bytes (Buffer), VolumeOffset, File, Depth);
    return;
  }
  const uint8_t *Data = Bytes (Buffer) + VolumeOffset + File.Offset;
  TREE_NODE     Node;
  Node.Kind           = NODE_KIND::File;
  Node.Parent         = Parent;
  Node.Depth          = Depth;
  Node.Buffer         = Buffer;
  Node.Offset         = VolumeOffset + File.Offset;
  Node.Name           = GuidAt (Data);
  Node.Type           = Data[peicore::FFS_OFFSET_TYPE];
  Node.Attributes     = Data[peicore::FFS_OFFSET_ATTRIBUTES];
  Node.State          = Data[peicore::FFS_OFFSET_STATE];
  Node.Complete       = File.Complete;
  Node.AfterFreeSpace = File.AfterFreeSpace;
  Node.Alignment      = FfsDataAlignment (Node.Attributes);
  (void)Polarity;
  if (File.HeaderNotValid) {
    Node.Problem = "header not valid: stepped over";
    Add (std::move (Node));
    return;
  }

  Node.Size             = File.Size;
  Node.HeaderSize       = File.HeaderSize;
  Node.HeaderChecksumOk = FfsHeaderSum (Data, File.HeaderSize) == 0;
  if ((Node.Attributes & FFS_ATTRIB_CHECKSUM) != 0) {
    uint8_t Sum = Data[peicore::FFS_OFFSET_FILE_CHECKSUM];
    for (size_t Index = File.HeaderSize; Index < File.Size; Index++) {
      Sum = static_cast<uint8_t>(Sum + Data[Index]);
    }
    Node.DataChecksumOk = Sum == 0;
  } else {
    Node.DataChecksumOk = Data[peicore::FFS_OFFSET_FILE_CHECKSUM] == peicore::FFS_FIXED_CHECKSUM;
  }
  if ((File.Offset + File.HeaderSize) % Node.Alignment != 0) {
    Node.Notes.push_back ("its data is not aligned to " + Hex (Node.Alignment) + " as its attributes ask");
  }
  const bool Sections = Node.Complete && FileHoldsSections (Node.Type);
  int        Index    = Add (std::move (Node));
  if (Sections) {
    ParseSections (Buffer, VolumeOffset + File.Offset + File.HeaderSize, VolumeOffset + File.Offset + File.Size, Index,
                   Depth + 1);
    //
    // The file's name for the listing, from its user-interface section.
    //
    for (size_t Child = static_cast<size_t>(Index) + 1; Child < mTree->Nodes.size (); Child++) {
      const TREE_NODE &Section = mTree->Nodes[Child];
      if (Section.Parent == Index && Section.SectionType == SECTION_USER_INTERFACE) {
        mTree->Nodes[static_cast<size_t>(Index)].UiName = Section.Text;
        break;
      }
    }
  }
}

void
TREE_PARSER::ParseSections (
  int     Buffer,
  size_t  Start,
  size_t  End,
  int     Parent,
  int     Depth
  )
{
  size_t Offset = Start;
  while (Offset < End && End - Offset >= SECTION_HEADER_SIZE) {
    if (Full ()) {
      CountSections (Bytes (Buffer), Offset, End, Depth);
      return;
    }
    const uint8_t *Data = Bytes (Buffer) + Offset;
    uint64_t      Size  = 0;
    size_t        HeaderSize = 0;
    TREE_NODE     Node;
    Node.Kind        = NODE_KIND::Section;
    Node.Parent      = Parent;
    Node.Depth       = Depth;
    Node.Buffer      = Buffer;
    Node.Offset      = Offset;
    Node.SectionType = Data[3];
    if (!SectionSizes (Data, End - Offset, &Size, &HeaderSize) || Size < HeaderSize || Size > End - Offset) {
      //
      // Bytes that are all erased (or zero) after the last section are padding.
      //
      bool Padding = std::all_of (Data, Bytes (Buffer) + End, [](uint8_t Byte) { return Byte == 0xFF || Byte == 0; });
      if (!Padding) {
        Node.Problem = "section size " + Hex (Size) + " does not fit the " + Hex (End - Offset) + " bytes left";
        Node.Size    = End - Offset;
        Add (std::move (Node));
      }
      return;
    }
    Node.Size       = Size;
    Node.HeaderSize = HeaderSize;
    int Index       = Add (std::move (Node));
    LookInside (Buffer, Index, Depth);
    Offset = Start + AlignUp (Offset - Start + static_cast<size_t>(Size), SECTION_ALIGNMENT);
  }
}

void
TREE_PARSER::LookInside (
  int  Buffer,
  int  Index,
  int  Depth
  )
{
  TREE_NODE      &Node  = mTree->Nodes[static_cast<size_t>(Index)];
  const size_t   Start  = Node.Offset;
  const size_t   Size   = static_cast<size_t>(Node.Size);
  const size_t   Header = Node.HeaderSize;
  const uint8_t  *Data  = Bytes (Buffer) + Start;

  if (Depth + 1 > TREE_MAX_DEPTH) {
    Node.Problem = "nested deeper than " + std::to_string (TREE_MAX_DEPTH) + " levels: not looked into";
    return;
  }

  switch (Node.SectionType) {
    case SECTION_USER_INTERFACE:
      Node.Text = Ucs2Text (Data + Header, Size - Header);
      return;

    case SECTION_VERSION:
      if (Size >= Header + 2) {
        Node.Text = "\"" + Ucs2Text (Data + Header + 2, Size - Header - 2) + "\" build " +
                    std::to_string (GetLe (Data + Header, 2));
      }
      return;

    case SECTION_PEI_DEPEX:
    case SECTION_DXE_DEPEX:
    case SECTION_MM_DEPEX:
      Node.Text = DepexText (Data + Header, Size - Header);
      return;

    case SECTION_FREEFORM_SUBTYPE:
      if (Size >= Header + 16) {
        Node.Text = setup::GuidText (GuidAt (Data + Header));
      }
      return;

    case SECTION_VOLUME_IMAGE:
      ParseVolume (Buffer, Start + Header, Size - Header, Index, Depth + 1, nullptr);
      return;

    case SECTION_COMPRESSION:
      if (Size < Header + COMPRESSION_FIELDS) {
        Node.Problem = "compression section shorter than its fields";
      } else if (Data[Header + 4] == COMPRESSION_NONE) {
        ParseSections (Buffer, Start + Header + COMPRESSION_FIELDS, Start + Size, Index, Depth + 1);
      } else {
        Node.Problem = "EFI-compressed: not looked into";
      }
      return;

    case SECTION_GUID_DEFINED:
      break;

    default:
      return;
  }

  if (Size < Header + 16 + 4) {
    Node.Problem = "GUID-defined section shorter than its fields";
    return;
  }
  Node.DefinitionGuid = GuidAt (Data + Header);
  Node.DataOffset     = static_cast<uint16_t>(GetLe (Data + Header + 16, 2));
  Node.GuidAttributes = static_cast<uint16_t>(GetLe (Data + Header + 18, 2));
  if (Node.DataOffset < Header + 20 || Node.DataOffset > Size) {
    Node.Problem = "DataOffset " + Hex (Node.DataOffset) + " lies outside the section";
    return;
  }

  if (setup::GuidText (Node.DefinitionGuid) == LZMA_SECTION_GUID_TEXT) {
    Node.IsLzma = true;
    std::string Error;
    if (!ReadLzmaHeader (Data + Node.DataOffset, Size - Node.DataOffset, &Node.Lzma, &Error)) {
      Node.Problem = Error;
      return;
    }
    std::vector<uint8_t> Decoded;
    if (!Decode (Data + Node.DataOffset, Size - Node.DataOffset, &Node.Lzma, &Decoded, &Error)) {
      Node.Problem = Error + ": not looked into";
      return;
    }
    if (Node.Lzma.UncompressedSize == LZMA_SIZE_UNKNOWN) {
      Node.Notes.push_back ("the LZMA header gives no uncompressed size (all FFh): firmware decoders need it");
    }
    mTree->Buffers.push_back (std::move (Decoded));
    int DecodedBuffer  = static_cast<int>(mTree->Buffers.size () - 1);
    Node.DecodedBuffer = DecodedBuffer;
    size_t DecodedSize = mTree->Buffers.back ().size ();
    Node.DecodedSize   = DecodedSize;
    ParseSections (DecodedBuffer, 0, DecodedSize, Index, Depth + 1);
    if (Full ()) {
      //
      // The bound was reached in these bytes: what follows the last kept
      // node was only counted, and is not kept either.
      //
      std::vector<uint8_t> &Kept   = mTree->Buffers[static_cast<size_t>(DecodedBuffer)];
      size_t               Needed  = 0;
      for (size_t Later = static_cast<size_t>(Index) + 1; Later < mTree->Nodes.size (); Later++) {
        const TREE_NODE &Inside = mTree->Nodes[Later];
        if (Inside.Buffer == DecodedBuffer) {
          Needed = std::max (Needed, Inside.Offset + static_cast<size_t>(std::min<uint64_t> (Inside.Size, DecodedSize)));
        }
      }
      Needed = std::min (Needed, DecodedSize);
      if (Needed < DecodedSize / 2) {
        std::vector<uint8_t> (Kept.begin (), Kept.begin () + static_cast<std::ptrdiff_t>(Needed)).swap (Kept);
      }
    }
    return;
  }

  if ((Node.GuidAttributes & GUIDED_SECTION_PROCESSING_REQUIRED) == 0) {
    ParseSections (Buffer, Start + Node.DataOffset, Start + Size, Index, Depth + 1);
    return;
  }
  const char *Name = SectionGuidName (Node.DefinitionGuid);
  Node.Problem = std::string (Name != nullptr ? Name : "unknown GUID") + ": not looked into";
}

/** Where a PE32 image is based and whether that is where it runs. **/
std::string
PeNote (
  const FFS_TREE   &Tree,
  const TREE_NODE  &Node
  )
{
  PE_FACTS Facts = PeSectionFacts (Tree, Node);
  if (!Facts.Read) {
    return ", not a PE image: " + Facts.Problem;
  }
  std::string Note = std::string (", ") + (Facts.Plus ? "PE32+" : "PE32") + " (" + MachineName (Facts.Machine) +
                     ") based at " + Hex (Facts.ImageBase);
  if (!Facts.RunsInPlace) {
    return Note + ", " + Facts.Where;
  }
  if (Facts.RunAddress == Facts.ImageBase) {
    return Note + ", where it runs in place";
  }
  return Note + "; runs in place at " + Hex (Facts.RunAddress) + ", not where it is based" +
         (Facts.Where.empty () ? std::string () : " (" + Facts.Where + ")");
}

/**
  The entries of an apriori file's list (its raw section), each with the
  UI name of the file of that name in the same volume.
**/
std::string
AprioriEntries (
  const FFS_TREE     &Tree,
  const TREE_NODE    &Node,
  const std::string  &Indent
  )
{
  if (Node.Kind != NODE_KIND::Section || Node.SectionType != SECTION_RAW || Node.Parent < 0 ||
      !Node.Problem.empty ()) {
    return std::string ();
  }
  const TREE_NODE   &File = Tree.Nodes[static_cast<size_t>(Node.Parent)];
  const std::string Name  = setup::GuidText (File.Name);
  if (File.Kind != NODE_KIND::File || (Name != PEI_APRIORI_FILE_GUID_TEXT && Name != DXE_APRIORI_FILE_GUID_TEXT)) {
    return std::string ();
  }
  const uint8_t *List  = Tree.Buffers[static_cast<size_t>(Node.Buffer)].data () + Node.Offset + Node.HeaderSize;
  const size_t  Bytes  = static_cast<size_t>(Node.Size) - Node.HeaderSize;
  std::string   Text;
  for (size_t At = 0; At + 16 <= Bytes; At += 16) {
    if (At / 16 >= MAX_APRIORI_ENTRIES) {
      Text += Indent + "... " + std::to_string (Bytes / 16 - MAX_APRIORI_ENTRIES) + " more apriori entries not listed\n";
      break;
    }
    const GUID  Entry = GuidAt (List + At);
    std::string What  = "not in this volume";
    for (const TREE_NODE &Other : Tree.Nodes) {
      if (Other.Kind == NODE_KIND::File && Other.Parent == File.Parent && Other.Name == Entry) {
        What = Other.UiName.empty () ? std::string (FfsTypeName (Other.Type)) : "\"" + Other.UiName + "\"";
        break;
      }
    }
    Text += Indent + "apriori entry " + std::to_string (At / 16) + ": " + setup::GuidText (Entry) + " " + What + "\n";
  }
  if (Bytes % 16 != 0) {
    Text += Indent + "note: the list holds " + std::to_string (Bytes) + " bytes, not a whole number of GUIDs\n";
  }
  return Text;
}

std::string
NodeLine (
  const FFS_TREE   &Tree,
  const TREE_NODE  &Node
  )
{
  //
  // In the image: image offsets. In decoded data: a file from its volume's
  // start, a volume or section from the start of the decoded data.
  //
  std::string Where = "at " + Hex (Node.Offset);
  if (Node.Buffer != 0) {
    Where = Node.Kind == NODE_KIND::File
            ? "at volume+" + Hex (Node.Offset - Tree.Nodes[static_cast<size_t>(Node.Parent)].Offset)
            : "at decoded+" + Hex (Node.Offset);
  }
  std::string Line;
  if (Node.Kind == NODE_KIND::Volume) {
    Line = "volume #" + std::to_string (Node.VolumeNumber) + " " + Where + ": " + Node.FileSystemName;
    if (Node.HasName) {
      Line += " " + setup::GuidText (Node.VolumeName);
    }
    Line += ", " + Hex (Node.Size) + " bytes";
    if (!Node.Problem.empty ()) {
      return Line + ": " + Node.Problem;
    }
    Line += std::string (", erase polarity ") + (Node.ErasePolarity ? "1" : "0") + ", " + Hex (Node.FreeBytes) +
            " bytes free at " + Hex (Node.FreeOffset);
    if (!Node.WalkEndsClean) {
      Line += "; the walk ends at " + Hex (Node.FreeOffset) + ": " + Node.WalkEndText;
    }
    return Line;
  }

  if (Node.Kind == NODE_KIND::File) {
    char Type[8];
    std::snprintf (Type, sizeof Type, "0x%02X", Node.Type);
    Line = "file " + Where + ": " + setup::GuidText (Node.Name) + " " + Type + " " + FfsTypeName (Node.Type);
    const std::string Name = setup::GuidText (Node.Name);
    if (Name == PEI_APRIORI_FILE_GUID_TEXT || Name == DXE_APRIORI_FILE_GUID_TEXT) {
      Line += Name == PEI_APRIORI_FILE_GUID_TEXT ? " (PEI apriori file: dispatched first, in this order)"
                                                 : " (DXE apriori file)";
    }
    if (!Node.UiName.empty ()) {
      Line += " \"" + Node.UiName + "\"";
    }
    if (!Node.Problem.empty ()) {
      return Line + ": " + Node.Problem;
    }
    Line += ", " + Hex (Node.Size) + " bytes";
    if (Node.HeaderSize == FFS_HEADER2_SIZE) {
      Line += " (large file)";
    }
    if (Node.Alignment > 1) {
      Line += ", data aligned " + Hex (Node.Alignment);
    }
    if (!Node.HeaderChecksumOk) {
      Line += ", header checksum wrong";
    }
    if (!Node.DataChecksumOk) {
      Line += ", file checksum wrong";
    }
    if (!Node.Complete) {
      Line += ": not complete, not found by the file search";
    }
    if (Node.AfterFreeSpace) {
      Line += " (after the free space: the file walk does not reach it)";
    }
    return Line;
  }

  char Type[8];
  std::snprintf (Type, sizeof Type, "0x%02X", Node.SectionType);
  Line = "section " + Where + ": " + Type + " " + SectionTypeName (Node.SectionType) + ", " + Hex (Node.Size) +
         " bytes";
  if (Node.HeaderSize == SECTION_HEADER2_SIZE) {
    Line += " (extended size)";
  }
  if (Node.SectionType == SECTION_GUID_DEFINED && Node.DataOffset != 0) {
    const char *Name = SectionGuidName (Node.DefinitionGuid);
    Line += ", " + setup::GuidText (Node.DefinitionGuid) + (Name != nullptr ? std::string (" (") + Name + ")" : "");
    if (Node.IsLzma && Node.Problem.empty ()) {
      Line += ": lc " + std::to_string (Node.Lzma.Lc ()) + " lp " + std::to_string (Node.Lzma.Lp ()) + " pb " +
              std::to_string (Node.Lzma.Pb ()) + ", dictionary " + Hex (Node.Lzma.DictionarySize) + ", " +
              Hex (Node.DecodedSize) + " bytes decoded";
    }
  }
  if (Node.SectionType == SECTION_PE32 && Node.Problem.empty ()) {
    Line += PeNote (Tree, Node);
  }
  if (Node.SectionType == SECTION_USER_INTERFACE) {
    Line += " \"" + Node.Text + "\"";
  } else if (!Node.Text.empty ()) {
    Line += " " + Node.Text;
  }
  if (!Node.Problem.empty ()) {
    Line += ": " + Node.Problem;
  }
  return Line;
}

} // namespace

std::string
MachineName (
  uint16_t  Machine
  )
{
  switch (Machine) {
    case 0x014C: return "i386";
    case 0x8664: return "x64";
    case 0xAA64: return "AArch64";
    case 0x01C2: return "ARM";
    case 0x0EBC: return "EBC";
    default:     return "machine " + Hex (Machine);
  }
}

PE_FACTS
PeSectionFacts (
  const FFS_TREE   &Tree,
  const TREE_NODE  &Node
  )
{
  PE_FACTS                   Facts;
  const std::vector<uint8_t> &Buffer = Tree.Buffers[static_cast<size_t>(Node.Buffer)];
  peimage::PE_HEADERS        Headers;
  if (Node.Size < Node.HeaderSize ||
      !peimage::ReadPeHeaders (Buffer.data () + Node.Offset + Node.HeaderSize,
                               static_cast<size_t>(Node.Size) - Node.HeaderSize, &Headers, &Facts.Problem)) {
    return Facts;
  }
  Facts.Read      = true;
  Facts.Plus      = Headers.Plus;
  Facts.Machine   = Headers.Machine;
  Facts.ImageBase = Headers.ImageBase;
  uint8_t Type = 0;
  for (int Up = Node.Parent; Up >= 0; Up = Tree.Nodes[static_cast<size_t>(Up)].Parent) {
    if (Tree.Nodes[static_cast<size_t>(Up)].Kind == NODE_KIND::File) {
      Type = Tree.Nodes[static_cast<size_t>(Up)].Type;
      break;
    }
  }
  //
  // PEIMs and the cores run in place from their volume; other images are
  // loaded to memory.
  //
  if (Type != FFS_TYPE_PEIM && Type != FFS_TYPE_COMBINED_PEIM && Type != FFS_TYPE_PEI_CORE &&
      Type != FFS_TYPE_SECURITY_CORE) {
    Facts.Where = "loaded to memory and relocated there";
  } else if (Node.Buffer != 0) {
    Facts.Where = "in decoded data: runs where its volume is decoded to";
  } else if (!Tree.AddressKnown) {
    Facts.Where = "where it runs is not known for a lone volume";
  } else {
    Facts.RunsInPlace = true;
    Facts.RunAddress  = Tree.Address + Node.Offset + Node.HeaderSize;
    if (!Headers.RunsInPlace) {
      Facts.Where = "its sections do not lie at their addresses: it cannot run in place";
    }
  }
  return Facts;
}

std::string
DepexText (
  const uint8_t  *Depex,
  size_t         Size
  )
{
  //
  // Opcodes: BEFORE, AFTER and PUSH take a GUID; AND, OR, NOT, TRUE,
  // FALSE, END and SOR stand alone.
  //
  static constexpr const char *OPCODES[] = { "BEFORE", "AFTER", "PUSH", "AND", "OR", "NOT", "TRUE", "FALSE", "END",
                                             "SOR" };
  constexpr uint8_t OPCODE_END = 0x08;
  std::string       Text;
  size_t            At = 0;
  while (At < Size) {
    const uint8_t Opcode = Depex[At++];
    if (!Text.empty ()) {
      Text += ' ';
    }
    if (Opcode >= sizeof OPCODES / sizeof OPCODES[0]) {
      return Text + "(damaged: opcode " + Hex (Opcode) + ")";
    }
    Text += OPCODES[Opcode];
    if (Opcode <= 0x02) {
      if (Size - At < 16) {
        return Text + " (damaged: the GUID is cut off)";
      }
      const std::string Guid = setup::GuidText (GuidAt (Depex + At));
      Text += " " + Guid;
      for (const GUID_NAME &Row : DEPEX_GUIDS) {
        if (Guid == Row.Guid) {
          Text += std::string (" ") + Row.Name;
        }
      }
      At += 16;
    }
    if (Opcode == OPCODE_END) {
      return At == Size ? Text : Text + " (" + std::to_string (Size - At) + " bytes after END)";
    }
  }
  return Text + " (damaged: no END)";
}

uint32_t
FfsDataAlignment (
  uint8_t  Attributes
  )
{
  // The three alignment bits give 0 to 7. Attributes 18h give index 3 and so 512; with the second
  // alignment bit also set, the same index gives 1 MiB.
  size_t Index = (Attributes & FFS_ATTRIB_DATA_ALIGNMENT) >> 3;
  return (Attributes & FFS_ATTRIB_DATA_ALIGNMENT_2) != 0 ? FFS_ALIGNMENTS_2[Index] : FFS_ALIGNMENTS[Index];
}

// Reads the size and header length a file claims. A true result means only that the header fits in
// Available; the size is not compared with it, so the caller must do that.
bool
FfsSizes (
  const uint8_t  *File,
  size_t         Available,
  uint64_t       *Size,
  size_t         *HeaderSize
  )
{
  if (Available < peicore::FFS_HEADER_SIZE) {
    return false;
  }
  // A large file keeps its size in 64 bits right behind the normal header, and the 24-bit field is
  // ignored.
  if ((File[peicore::FFS_OFFSET_ATTRIBUTES] & FFS_ATTRIB_LARGE_FILE) != 0) {
    if (Available < FFS_HEADER2_SIZE) {
      return false;
    }
    *Size       = GetLe (File + peicore::FFS_HEADER_SIZE, 8);
    *HeaderSize = FFS_HEADER2_SIZE;
    return true;
  }
  *Size       = peicore::FfsFileSize (File);
  *HeaderSize = peicore::FFS_HEADER_SIZE;
  return true;
}

// The counterpart for sections, with the same contract: the size may still be smaller than the
// header or larger than Available, and the outputs are untouched on failure.
bool
SectionSizes (
  const uint8_t  *Section,
  size_t         Available,
  uint64_t       *Size,
  size_t         *HeaderSize
  )
{
  if (Available < SECTION_HEADER_SIZE) {
    return false;
  }
  uint32_t Size24 = static_cast<uint32_t>(GetLe (Section, 3));
  // FFFFFFh in the 24-bit field is a marker, not a size; the real one is in the 32 bits after the
  // type byte.
  if (Size24 == SECTION_SIZE_EXTENDED) {
    if (Available < SECTION_HEADER2_SIZE) {
      return false;
    }
    *Size       = GetLe (Section + SECTION_HEADER_SIZE, 4);
    *HeaderSize = SECTION_HEADER2_SIZE;
    return true;
  }
  *Size       = Size24;
  *HeaderSize = SECTION_HEADER_SIZE;
  return true;
}

// Extends the base header's sum over the extra bytes of a large file's header. A sound header
// gives 0; MakeFfsFile uses the same sum to work out the checksum byte.
uint8_t
FfsHeaderSum (
  const uint8_t  *File,
  size_t         HeaderSize
  )
{
  uint8_t Sum = peicore::FfsHeaderSum (File);
  for (size_t Index = peicore::FFS_HEADER_SIZE; Index < HeaderSize; Index++) {
    Sum = static_cast<uint8_t>(Sum + File[Index]);
  }
  return Sum;
}

VOLUME_WALK
WalkVolume (
  const uint8_t  *Volume,
  size_t         Length,
  bool           ErasePolarity
  )
{
  VOLUME_WALK Walk;
  WalkFiles (Volume, Length, ErasePolarity, &Walk, [&Walk](const WALK_FILE &File) { Walk.Files.push_back (File); });
  return Walk;
}

namespace {

TREE_LIMITS  gTreeLimits;

FFS_TREE
ParseTree (
  std::vector<uint8_t>  &&Bytes
  )
{
  FFS_TREE Tree;
  Tree.MaxNodes = gTreeLimits.MaxNodes;
  Tree.Buffers.push_back (std::move (Bytes));
  const size_t ImageSize = Tree.Buffers[0].size ();     // Buffers grows as sections are decoded
  TREE_PARSER  Parser (&Tree, gTreeLimits);
  IMAGE_VIEW   View = ScanFlashImage (Tree.Buffers[0]);
  size_t      TopLevel = 0;
  bool        Lone     = false;
  for (const VOLUME_VIEW &Volume : View.Volumes) {
    if (Volume.Status == VOLUME_STATUS::Inside) {
      continue;     // part of the volume that holds it, found through its files when it is in one
    }
    Lone = TopLevel == 0 && Volume.Offset == 0 && Volume.Length == ImageSize;
    TopLevel++;
    Parser.ParseVolume (0, Volume.Offset, ImageSize - Volume.Offset, -1, 0, &Volume);
  }
  //
  // One numbering for every listing: the image's volumes in image order,
  // then the volumes inside files in the order the walk meets them.
  //
  int Number = 0;
  for (TREE_NODE &Node : Tree.Nodes) {
    if (Node.Kind == NODE_KIND::Volume && Node.Parent < 0) {
      Node.VolumeNumber = Number++;
    }
  }
  for (TREE_NODE &Node : Tree.Nodes) {
    if (Node.Kind == NODE_KIND::Volume && Node.Parent >= 0) {
      Node.VolumeNumber = Number++;
    }
  }

  //
  // A flash image is mapped with its last byte at FFFFFFFFh; a lone volume
  // could be anywhere.
  //
  Tree.Descriptor = View.Descriptor;
  if (const FLASH_REGION *Bios = View.Descriptor.Region (RegionBios)) {
    Tree.AddressKnown = true;
    Tree.Address      = (1ull << 32) - (static_cast<uint64_t>(Bios->Limit) + 1);
    Tree.AddressFrom  = "the BIOS region ends at 0xFFFFFFFF";
  } else if (TopLevel > 0 && !(TopLevel == 1 && Lone) && static_cast<uint64_t>(ImageSize) <= (1ull << 32)) {
    Tree.AddressKnown = true;
    Tree.Address      = (1ull << 32) - ImageSize;
    Tree.AddressFrom  = "a flash image ends at 0xFFFFFFFF";
  }
  return Tree;
}

} // namespace

void
SetTreeLimits (
  const TREE_LIMITS  &Limits
  )
{
  gTreeLimits = Limits;
}

TREE_LIMITS
TreeLimits ()
{
  return gTreeLimits;
}

FFS_TREE
ParseFfsTree (
  const std::vector<uint8_t>  &Image
  )
{
  return ParseTree (std::vector<uint8_t> (Image));
}

FFS_TREE
ParseFfsTree (
  std::vector<uint8_t>  &&Image
  )
{
  return ParseTree (std::move (Image));
}

std::string
TreeLeftOutText (
  const FFS_TREE  &Tree
  )
{
  if (Tree.LeftOut () == 0) {
    return std::string ();
  }
  return "the image holds more than " + std::to_string (Tree.MaxNodes) + " volumes, files and sections (" +
         std::to_string (Tree.LeftOut ()) + " more were counted, not read)";
}

const char *
FfsTypeName (
  uint8_t  Type
  )
{
  for (const TYPE_NAME &Row : FFS_TYPES) {
    if (Row.Type == Type) {
      return Row.Name;
    }
  }
  return Type >= 0xC0 && Type <= 0xDF ? "OEM" : Type >= 0xE0 && Type <= 0xEF ? "DEBUG" : "unknown";
}

const char *
SectionTypeName (
  uint8_t  Type
  )
{
  for (const TYPE_NAME &Row : SECTION_TYPES) {
    if (Row.Type == Type) {
      return Row.Name;
    }
  }
  return "unknown";
}

// Names a volume by number, GUID if it has one, and the nearest file around it. Index must be that
// of a volume node.
std::string
VolumeLabel (
  const FFS_TREE  &Tree,
  int             Index
  )
{
  const TREE_NODE &Node  = Tree.Nodes[static_cast<size_t>(Index)];
  std::string     Label  = "#" + std::to_string (Node.VolumeNumber);
  if (Node.HasName) {
    Label += " " + setup::GuidText (Node.VolumeName);
  }
  for (int Up = Node.Parent; Up >= 0; Up = Tree.Nodes[static_cast<size_t>(Up)].Parent) {
    const TREE_NODE &Above = Tree.Nodes[static_cast<size_t>(Up)];
    if (Above.Kind == NODE_KIND::File) {
      // Files are added only by ParseVolume, so the parent of a file is a volume and has a number.
      int Volume = Above.Parent;
      Label += " (in file " + setup::GuidText (Above.Name) + " of volume #" +
               std::to_string (Tree.Nodes[static_cast<size_t>(Volume)].VolumeNumber) + ")";
      break;
    }
  }
  // An offset in decoded data would mean nothing in the image, so it is left out there.
  if (Node.Buffer == 0) {
    Label += " at " + Hex (Node.Offset);
  }
  return Label;
}

void
ShowFfsTree (
  const FFS_TREE                                   &Tree,
  size_t                                           MaxLines,
  const std::function<void (const std::string &)>  &Write
  )
{
  size_t Volumes = Tree.VolumesLeftOut, Files = Tree.FilesLeftOut, Sections = Tree.SectionsLeftOut;
  for (const TREE_NODE &Node : Tree.Nodes) {
    Volumes  += Node.Kind == NODE_KIND::Volume ? 1 : 0;
    Files    += Node.Kind == NODE_KIND::File ? 1 : 0;
    Sections += Node.Kind == NODE_KIND::Section ? 1 : 0;
  }

  Write (ShowFlashDescriptor (Tree.Descriptor) +
         "Firmware image: " + std::to_string (Tree.Buffers[0].size ()) + " bytes, " +
         std::to_string (Volumes) + " volume(s), " + std::to_string (Files) + " file(s), " +
         std::to_string (Sections) + " section(s); " + std::to_string (Tree.DecodedBytes) +
         " bytes decoded from compressed sections\n");
  size_t Shown = 0;
  for (const TREE_NODE &Node : Tree.Nodes) {
    if (MaxLines != 0 && Shown >= MaxLines) {
      break;
    }
    std::string Indent (2 + 2 * static_cast<size_t>(Node.Depth), ' ');
    std::string Text = Indent + NodeLine (Tree, Node) + "\n";
    for (const std::string &Note : Node.Notes) {
      Text += Indent + "  note: " + Note + "\n";
    }
    Text += AprioriEntries (Tree, Node, Indent + "  ");
    Write (Text);
    Shown++;
  }
  std::string Text;
  if (Shown < Tree.Nodes.size ()) {
    Text += "  ... " + std::to_string (Tree.Nodes.size () - Shown) + " more volumes, files and sections not shown "
            "(--limit 0 shows all)\n";
  }
  //
  // Past the tree's bound: counted, never listed, whatever --limit says.
  //
  const std::pair<size_t, const char *> LeftOut[] = {
    { Tree.VolumesLeftOut, "volumes" }, { Tree.FilesLeftOut, "files" }, { Tree.SectionsLeftOut, "sections" }
  };
  for (const auto &[Count, What] : LeftOut) {
    if (Count != 0) {
      Text += "  ... " + std::to_string (Count) + " more " + What + " not listed (the tree keeps " +
              std::to_string (Tree.MaxNodes) + " volumes, files and sections at most)\n";
    }
  }
  for (const std::string &Note : Tree.Notes) {
    Text += "note: " + Note + "\n";
  }
  Write (Text);
}

std::string
ShowFfsTree (
  const FFS_TREE  &Tree,
  size_t          MaxLines
  )
{
  std::string Text;
  ShowFfsTree (Tree, MaxLines, [&Text](const std::string &Part) { Text += Part; });
  return Text;
}

// Puts the shortest header that can state the size in front of Body. No padding is added, so
// whoever joins several sections must align them to 4 bytes.
std::vector<uint8_t>
MakeSection (
  uint8_t                     Type,
  const std::vector<uint8_t>  &Body
  )
{
  std::vector<uint8_t> Section;
  size_t               Size = SECTION_HEADER_SIZE + Body.size ();
  // The size FFFFFFh itself must go the long way, since it is the marker. A body of FFFFFAh bytes
  // still gets the short header; one more byte makes a total of 1000003h with the long one.
  if (Size >= SECTION_SIZE_EXTENDED) {
    Size = SECTION_HEADER2_SIZE + Body.size ();
    Section.assign (SECTION_HEADER2_SIZE, 0);
    PutLe (Section.data (), SECTION_SIZE_EXTENDED, 3);
    PutLe (Section.data () + SECTION_HEADER_SIZE, Size, 4);
  } else {
    Section.assign (SECTION_HEADER_SIZE, 0);
    PutLe (Section.data (), Size, 3);
  }
  Section[3] = Type;
  Section.insert (Section.end (), Body.begin (), Body.end ());
  return Section;
}

// Encodes Sections and wraps the stream in a GUID-defined section that LookInside can open again.
// If encoding fails, Section is left untouched.
bool
MakeLzmaSection (
  const std::vector<uint8_t>  &Sections,
  const LZMA_HEADER           &Params,
  std::vector<uint8_t>        *Section,
  std::string                 *Error
  )
{
  std::vector<uint8_t> Stream;
  if (!LzmaEncode (Sections, Params, &Stream, Error)) {
    return false;
  }

  GUID Lzma;
  setup::ParseGuid (LZMA_SECTION_GUID_TEXT, &Lzma);
  // DataOffset includes the header that MakeSection adds later, so this test must make the same
  // choice as the one there. The data starts at 24 with the short header and at 28 with the long
  // one.
  bool   Large      = SECTION_HEADER_SIZE + GUID_SECTION_FIELDS + Stream.size () >= SECTION_SIZE_EXTENDED;
  size_t DataOffset = (Large ? SECTION_HEADER2_SIZE : SECTION_HEADER_SIZE) + GUID_SECTION_FIELDS;
  std::vector<uint8_t> Body (GUID_SECTION_FIELDS, 0);
  std::memcpy (Body.data (), Lzma.Bytes.data (), Lzma.Bytes.size ());
  PutLe (Body.data () + 16, DataOffset, 2);
  PutLe (Body.data () + 18, GUIDED_SECTION_PROCESSING_REQUIRED, 2);
  Body.insert (Body.end (), Stream.begin (), Stream.end ());
  *Section = MakeSection (SECTION_GUID_DEFINED, Body);
  return true;
}

bool
MakeCompressedVolumeImageBody (
  const std::vector<uint8_t>  &Volume,
  const LZMA_HEADER           &Params,
  std::vector<uint8_t>        *Body,
  std::string                 *Error
  )
{
  // The plain volume-image section is built first and then compressed, so its header is inside the
  // stream. The result can serve as a file's body.
  return MakeLzmaSection (MakeSection (SECTION_VOLUME_IMAGE, Volume), Params, Body, Error);
}

// Builds a complete file: header, checksums, state and body. Padding to the next file boundary and
// placing the data at the alignment asked for in Attributes are left to the caller.
std::vector<uint8_t>
MakeFfsFile (
  const GUID                  &Name,
  uint8_t                     Type,
  uint8_t                     Attributes,
  const std::vector<uint8_t>  &Body,
  bool                        ErasePolarity
  )
{
  bool   Large      = peicore::FFS_HEADER_SIZE + Body.size () > peicore::FFS_MAX_FILE_SIZE;
  size_t HeaderSize = Large ? FFS_HEADER2_SIZE : peicore::FFS_HEADER_SIZE;
  size_t Size       = HeaderSize + Body.size ();
  std::vector<uint8_t> File (HeaderSize, 0);
  std::memcpy (File.data (), Name.Bytes.data (), Name.Bytes.size ());
  File[peicore::FFS_OFFSET_TYPE]       = Type;
  // The large-file bit follows the actual size and overrides what the caller passed, because
  // readers choose the header length by this bit.
  File[peicore::FFS_OFFSET_ATTRIBUTES] = static_cast<uint8_t>(Large ? (Attributes | FFS_ATTRIB_LARGE_FILE)
                                                                    : (Attributes & ~FFS_ATTRIB_LARGE_FILE));
  if (Large) {
    PutLe (File.data () + peicore::FFS_HEADER_SIZE, Size, 8);     // the 24-bit size stays 0
  } else {
    PutLe (File.data () + peicore::FFS_OFFSET_SIZE, Size, 3);
  }
  // Must come after name, type, attributes and size, which it covers, and before the file checksum
  // and state are filled in, since the PI specification counts those two as 0. The cast turns 100h
  // into 0 when the sum is already 0.
  File[peicore::FFS_OFFSET_HEADER_CHECKSUM] = static_cast<uint8_t>(0x100u - FfsHeaderSum (File.data (), HeaderSize));
  if ((File[peicore::FFS_OFFSET_ATTRIBUTES] & FFS_ATTRIB_CHECKSUM) != 0) {
    uint8_t Sum = 0;
    for (uint8_t Byte : Body) {
      Sum = static_cast<uint8_t>(Sum + Byte);
    }
    File[peicore::FFS_OFFSET_FILE_CHECKSUM] = static_cast<uint8_t>(0x100u - Sum);
  } else {
    File[peicore::FFS_OFFSET_FILE_CHECKSUM] = peicore::FFS_FIXED_CHECKSUM;
  }
  constexpr uint8_t COMPLETE = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;
  // State bits are stored inverted where erased flash reads as ones: the three bits make 07h,
  // written as F8h for polarity 1.
  File[peicore::FFS_OFFSET_STATE] = ErasePolarity ? static_cast<uint8_t>(~COMPLETE) : COMPLETE;
  File.insert (File.end (), Body.begin (), Body.end ());
  return File;
}

} // namespace flash
