/** @file
  The whole tree of a firmware image: volumes, their FFS files, the
  sections of each file, and what encapsulating sections hold: the sections
  inside an LZMA-compressed GUID-defined section (decoded with liblzma), the
  volume inside a firmware-volume-image section, and so on down, with a
  bound on the depth and on the bytes decoded.

  Large files (attribute 01h: a 32-byte header whose 64-bit extended size
  replaces the 24-bit one) and large sections (24-bit size FFFFFFh, then a
  32-bit extended size) are read. Outer volumes are found by the image scan
  of FlashImage.h; a volume is walked from its first file as the PEI
  Foundation model walks it, up to the free space, and the files after the
  free space (a volume top file) are listed too.

  Every length read from the image is checked against the bytes that hold
  it before it is used.
**/
#ifndef TOOLS_FLASH_IMAGE_FFS_TREE_H_
#define TOOLS_FLASH_IMAGE_FFS_TREE_H_

#include "FlashImage.h"
#include "LzmaSection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace flash {

//
// FFS file attributes, section types and the GUIDs the tree knows.
//
constexpr uint8_t  FFS_ATTRIB_LARGE_FILE       = 0x01;
constexpr uint8_t  FFS_ATTRIB_DATA_ALIGNMENT_2 = 0x02;
constexpr uint8_t  FFS_ATTRIB_FIXED            = 0x04;
constexpr uint8_t  FFS_ATTRIB_DATA_ALIGNMENT   = 0x38;
constexpr uint8_t  FFS_ATTRIB_CHECKSUM         = 0x40;
constexpr size_t   FFS_HEADER2_SIZE            = 32;
constexpr uint8_t  FFS_TYPE_RAW                = 0x01;
constexpr uint8_t  FFS_TYPE_SECURITY_CORE      = 0x03;
constexpr uint8_t  FFS_TYPE_PEI_CORE           = 0x04;
constexpr uint8_t  FFS_TYPE_PEIM               = 0x06;
constexpr uint8_t  FFS_TYPE_COMBINED_PEIM      = 0x08;
constexpr uint8_t  FFS_TYPE_VOLUME_IMAGE       = 0x0B;

constexpr uint8_t  SECTION_COMPRESSION         = 0x01;
constexpr uint8_t  SECTION_GUID_DEFINED        = 0x02;
constexpr uint8_t  SECTION_DISPOSABLE          = 0x03;
constexpr uint8_t  SECTION_PE32                = 0x10;
constexpr uint8_t  SECTION_PIC                 = 0x11;
constexpr uint8_t  SECTION_TE                  = 0x12;
constexpr uint8_t  SECTION_VERSION             = 0x14;
constexpr uint8_t  SECTION_USER_INTERFACE      = 0x15;
constexpr uint8_t  SECTION_VOLUME_IMAGE        = 0x17;
constexpr uint8_t  SECTION_FREEFORM_SUBTYPE    = 0x18;
constexpr uint8_t  SECTION_RAW                 = 0x19;
constexpr uint8_t  SECTION_PEI_DEPEX           = 0x1B;
constexpr uint8_t  SECTION_DXE_DEPEX           = 0x13;
constexpr uint8_t  SECTION_MM_DEPEX            = 0x1C;
constexpr size_t   SECTION_HEADER_SIZE         = 4;
constexpr size_t   SECTION_HEADER2_SIZE        = 8;
constexpr uint32_t SECTION_SIZE_EXTENDED       = 0x00FFFFFF;
/** A GUID-defined section after its common header: the GUID, DataOffset and Attributes. **/
constexpr size_t   GUID_SECTION_FIELDS         = 20;
constexpr uint16_t GUIDED_SECTION_PROCESSING_REQUIRED = 0x01;

/** The PEI apriori file: a FREEFORM file whose raw section lists the files to dispatch first. **/
inline constexpr char PEI_APRIORI_FILE_GUID_TEXT[] = "1B45CC0A-156A-428A-AF62-49864DA0E6E6";
/** The DXE apriori file, laid out the same way. **/
inline constexpr char DXE_APRIORI_FILE_GUID_TEXT[] = "FC510EE7-FFDC-11D4-BD41-0080C73C8881";

/**
  A dependency expression as text: "PUSH <guid> <name> AND ... END", each
  GUID with its name when it is a PPI or protocol the listing knows;
  "(damaged: ...)" where the opcodes stop making sense.
**/
std::string DepexText (const uint8_t *Depex, size_t Size);

/** Deepest nesting looked into: volume, file, section and so on, counted one a level. **/
constexpr int      TREE_MAX_DEPTH              = 24;
/** Bytes decoded from compressed sections in one image, at most. **/
constexpr size_t   TREE_MAX_DECODED_BYTES      = 512u << 20;
/**
  Volumes, files and sections a tree keeps, at most (some 750 bytes each):
  real images hold a few thousand. Those met later are counted, not kept:
  the walk and the decoding (within the bound above) go on to count them.
**/
constexpr size_t   TREE_MAX_NODES              = 32768;

/** What one parse keeps and decodes at most. **/
struct TREE_LIMITS {
  size_t  MaxNodes        = TREE_MAX_NODES;
  size_t  MaxDecodedBytes = TREE_MAX_DECODED_BYTES;
};

/**
  The limits every later ParseFfsTree takes (the tools keep the defaults;
  a fuzz target sets smaller ones to keep each run short).
**/
void SetTreeLimits (const TREE_LIMITS &Limits);
TREE_LIMITS TreeLimits ();

enum class NODE_KIND { Volume, File, Section };

/** One volume, file or section, in the order met (a node's children follow it). **/
struct TREE_NODE {
  NODE_KIND   Kind = NODE_KIND::Volume;
  int         Parent = -1;
  int         Depth = 0;
  /** The buffer holding it: 0 the image, others decoded section data (TREE::Buffers). **/
  int         Buffer = 0;
  size_t      Offset = 0;          // in that buffer
  uint64_t    Size = 0;            // FvLength, file size or section size
  std::string Problem;             // damaged, or not looked into: why
  std::vector<std::string> Notes;  // findings that do not stop it

  //
  // Volume.
  //
  int         VolumeNumber = -1;   // "#N" of the listing, in order
  bool        Sound = false;       // header checks pass and the file system is FFS
  GUID        FileSystem;
  std::string FileSystemName;
  bool        HasName = false;     // an extended header names it
  GUID        VolumeName;
  uint16_t    HeaderLength = 0;
  uint32_t    VolumeAttributes = 0;
  bool        ErasePolarity = true;
  size_t      FreeOffset = 0;      // where the walk ended (free space, from the volume start)
  size_t      FreeBytes = 0;       // erased bytes from there
  std::string WalkEndText;
  bool        WalkEndsClean = false;  // at free space or at the volume end

  //
  // File.
  //
  GUID        Name;
  uint8_t     Type = 0;
  uint8_t     Attributes = 0;
  uint8_t     State = 0;           // stored
  size_t      HeaderSize = 0;      // 24, 32 for a large file; 4 or 8 for a section
  bool        Complete = false;    // data valid, sound header: found by the file search
  bool        HeaderChecksumOk = false;
  bool        DataChecksumOk = false;
  bool        AfterFreeSpace = false;  // past the free space: the walk does not reach it
  uint32_t    Alignment = 1;       // data alignment the attributes ask for
  std::string UiName;              // from its user-interface section

  //
  // Section.
  //
  uint8_t     SectionType = 0;
  GUID        DefinitionGuid;      // GUID-defined
  uint16_t    DataOffset = 0;
  uint16_t    GuidAttributes = 0;
  bool        IsLzma = false;
  LZMA_HEADER Lzma;
  int         DecodedBuffer = -1;  // buffer of the decoded sections
  size_t      DecodedSize = 0;     // bytes decoded (the buffer keeps less past the node bound)
  std::string Text;                // UI or version text, freeform subtype GUID
};

struct FFS_TREE {
  std::vector<std::vector<uint8_t>> Buffers;   // [0] is the image
  std::vector<TREE_NODE>            Nodes;
  size_t                            DecodedBytes = 0;
  std::vector<std::string>          Notes;     // image-wide: bounds reached
  /** Met after the node bound (TREE_LIMITS::MaxNodes): counted, not kept. **/
  size_t                            MaxNodes = TREE_MAX_NODES;
  size_t                            VolumesLeftOut  = 0;
  size_t                            FilesLeftOut    = 0;
  size_t                            SectionsLeftOut = 0;
  size_t LeftOut () const { return VolumesLeftOut + FilesLeftOut + SectionsLeftOut; }
  /**
    Where the image's first byte lies in the 4 GiB space, when that is
    known: a flash image (more than one volume, or bytes around its volume)
    ends at FFFFFFFFh. A lone volume's address is not known.
  **/
  FLASH_DESCRIPTOR                  Descriptor;    // of a full SPI image
  bool                              AddressKnown = false;
  uint64_t                          Address = 0;
  std::string                       AddressFrom;   // how it is known, for the listing
};

/** One file the walk of a volume met. **/
struct WALK_FILE {
  size_t    Offset = 0;              // from the volume start
  uint64_t  Size = 0;                // 0 for a header that is not valid
  size_t    HeaderSize = 0;
  uint8_t   StateBit = 0;
  bool      HeaderNotValid = false;  // under construction or invalid: its header is stepped over
  bool      Complete = false;
  bool      AfterFreeSpace = false;
};

/** The file walk of a volume: the PEI Foundation model's steps, large files read too. **/
struct VOLUME_WALK {
  size_t                  FirstFile = 0;
  std::vector<WALK_FILE>  Files;
  size_t                  WalkEnd = 0;     // where the walk ended
  size_t                  FreeEnd = 0;     // end of the erased bytes from WalkEnd (WalkEnd when none)
  bool                    EndsClean = false;  // free space, or the volume end
  std::string             EndText;
  std::vector<std::string> Notes;
};

/**
  Walks the files of a volume whose header passed the checks.

  @param[in] Volume         The volume bytes.
  @param[in] Length         FvLength (no more than the bytes at Volume).
  @param[in] ErasePolarity  The volume's erase polarity.
**/
VOLUME_WALK WalkVolume (const uint8_t *Volume, size_t Length, bool ErasePolarity);

/** 8-bit header sum of an FFS header of HeaderSize bytes, file checksum and state counted 0. **/
uint8_t FfsHeaderSum (const uint8_t *File, size_t HeaderSize);

/** The tree of Image (a flash image or a single volume), within TreeLimits (). **/
FFS_TREE ParseFfsTree (const std::vector<uint8_t> &Image);
/** The same, the image moved into the tree (Buffers[0]) instead of copied. **/
FFS_TREE ParseFfsTree (std::vector<uint8_t> &&Image);

/**
  "the image holds more than N volumes, files and sections (M more were
  counted): ..." for a tree that left nodes out, else empty: a command that
  needs the whole tree refuses such an image.
**/
std::string TreeLeftOutText (const FFS_TREE &Tree);

/** The data alignment FFS attributes ask for: 1, 16, 128, ... 16 MiB. **/
uint32_t FfsDataAlignment (uint8_t Attributes);

/** File size and header size of an FFS file header at File with Available bytes; false when too short. **/
bool FfsSizes (const uint8_t *File, size_t Available, uint64_t *Size, size_t *HeaderSize);

/** One section's size and header size; false when the header does not fit Available. **/
bool SectionSizes (const uint8_t *Section, size_t Available, uint64_t *Size, size_t *HeaderSize);

/** What a PE32 section's image says and where it runs, for the listings. **/
struct PE_FACTS {
  bool         Read = false;          // the headers read
  std::string  Problem;               // why not
  bool         Plus = false;          // PE32+
  uint16_t     Machine = 0;           // 14Ch i386, 8664h x64, ...
  uint64_t     ImageBase = 0;
  bool         RunsInPlace = false;   // a PEIM or core in a volume at a known address
  uint64_t     RunAddress = 0;        // where its image lies then
  std::string  Where;                 // otherwise: how it comes to run
};

/** The facts of a PE32 section node (SECTION_PE32). **/
PE_FACTS PeSectionFacts (const FFS_TREE &Tree, const TREE_NODE &Node);

/** "i386", "x64", "AArch64", ... or the number. **/
std::string MachineName (uint16_t Machine);

/**
  The "flash show" listing; at most MaxLines node lines (0: all), the rest
  counted, and the nodes past the tree's bound counted ("... N more
  sections not listed").
**/
std::string ShowFfsTree (const FFS_TREE &Tree, size_t MaxLines);
/** The same listing handed to Write a node at a time, for a listing written as it is made. **/
void ShowFfsTree (const FFS_TREE &Tree, size_t MaxLines, const std::function<void (const std::string &)> &Write);

/**
  The tree as one JSON object: "bytes", "decoded_bytes", "notes", "left_out"
  (the volumes, files and sections counted past "max_nodes") and "nodes",
  the volumes, files and sections in listing order, each with its "kind",
  "parent" (index in "nodes", null at the top), "depth", "in" ("image" or
  "decoded"), "offset" and "size" in that buffer, "problem" and the fields
  of its kind.
**/
std::string ShowFfsTreeJson (const FFS_TREE &Tree);

/** Short text of a volume for messages: "#2 6938079B-... (in file 9E21FD93-... of #0)". **/
std::string VolumeLabel (const FFS_TREE &Tree, int Node);

/** FFS type and section type names. **/
const char *FfsTypeName (uint8_t Type);
const char *SectionTypeName (uint8_t Type);

/**
  A section: header (extended when the size needs it), type, body.
**/
std::vector<uint8_t> MakeSection (uint8_t Type, const std::vector<uint8_t> &Body);

/**
  A GUID-defined LZMA section around Sections (a run of sections, each
  4-byte aligned), processing-required attribute set, encoded with Params.
**/
bool MakeLzmaSection (const std::vector<uint8_t> &Sections, const LZMA_HEADER &Params, std::vector<uint8_t> *Section,
                      std::string *Error);

/**
  The body of a volume-image file (type 0Bh) holding Volume: a GUID-defined
  LZMA section with a firmware-volume-image section in it.
**/
bool MakeCompressedVolumeImageBody (const std::vector<uint8_t> &Volume, const LZMA_HEADER &Params,
                                    std::vector<uint8_t> *Body, std::string *Error);

/** A complete FFS file: header (large when it needs it), checksums, the state of a complete file. **/
std::vector<uint8_t> MakeFfsFile (const GUID &Name, uint8_t Type, uint8_t Attributes, const std::vector<uint8_t> &Body,
                                  bool ErasePolarity = true);

} // namespace flash

#endif // TOOLS_FLASH_IMAGE_FFS_TREE_H_
