/** @file
  Setup defaults file tool: build a setup defaults firmware file (a FREEFORM
  FFS file of sections, each with a default-info list, a variable store
  header and variable records) from a description, and decode any such file
  the way the PlatformInfo module walks it.

  A description comes from TOML (keys in README.md beside this file) or is
  filled in directly. BuildSetupFile lays the bytes out exactly as the
  module reads them. DecodeSetupFile takes any bytes (a damaged or foreign
  file included), never reads past them, and says which section the module
  chooses, which HOBs it builds and where and why its walk ends.
**/
#ifndef FORMATS_SETUP_DEFAULTS_SETUP_IMAGE_H_
#define FORMATS_SETUP_DEFAULTS_SETUP_IMAGE_H_

#include <Formats/Toml/TomlConfig.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace setup {

/** A GUID as its 16 bytes in file order (Data1..Data3 little-endian). **/
struct GUID {
  std::array<uint8_t, 16>  Bytes{};

  bool operator== (const GUID &) const = default;
};

/** "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case. **/
std::string GuidText (const GUID &Guid);
/** Parses the registry form, with or without braces; false when malformed. **/
bool ParseGuid (const std::string &Text, GUID *Out);

//
// File layout.
//
constexpr size_t   FFS_HEADER_SIZE            = 24;
constexpr uint8_t  FFS_TYPE_FREEFORM          = 0x02;
constexpr uint8_t  FFS_FIXED_FILE_CHECKSUM    = 0xAA;
/** Header constructed, header valid and data valid, stored inverted (erase polarity 1). **/
constexpr uint8_t  FFS_STATE_COMPLETE         = 0xF8;
constexpr uint32_t FFS_MAX_SIZE               = 0x00FFFFFF;
constexpr uint8_t  SECTION_TYPE_RAW           = 0x19;
constexpr size_t   SECTION_ALIGNMENT          = 4;
constexpr size_t   DEFAULT_INFO_ENTRY_SIZE    = 4;
constexpr size_t   VARIABLE_STORE_HEADER_SIZE = 28;
constexpr size_t   RECORD_HEADER_SIZE         = 60;
constexpr size_t   RECORD_ALIGNMENT           = 4;
constexpr uint16_t RECORD_START_ID            = 0x55AA;
/** Word written after the last record of a section: erased flash. **/
constexpr uint16_t RECORD_LIST_END            = 0xFFFF;
constexpr uint8_t  RECORD_STATE_WRITTEN       = 0x00;
/** Non-volatile, boot-service and runtime access. **/
constexpr uint32_t RECORD_ATTRIBUTES_NV_BS_RT = 0x00000007;

//
// The four no-data marks of a record. Any one of them gives the record no
// data, and the next record follows its 60-byte header directly.
//
constexpr uint8_t  MARK_STATE                 = 0x01;   // State 0xFF
constexpr uint8_t  MARK_ATTRIBUTES            = 0x02;   // Attributes 0xFFFFFFFF
constexpr uint8_t  MARK_NAME_SIZE             = 0x04;   // NameSize 0xFFFFFFFF
constexpr uint8_t  MARK_DATA_SIZE             = 0x08;   // DataSize 0xFFFFFFFF

/** Setup defaults firmware file name {1AE42876-008F-4161-B2B7-1C0D15C5EF43}. **/
extern const GUID gSetupDefaultsFileGuid;
/**
  The platform information record's GUID {1E2ACC41-E26A-483D-AFC7-A056C34E087B}:
  a setup record under it builds a HOB that comes before the module's record.
**/
extern const GUID gPlatformInfoRecordHobGuid;

/** One setup variable the module knows: its name, GUID and size. **/
struct SETUP_VARIABLE {
  const char  *Name;
  GUID        Guid;
  uint32_t    Size;
};

/** The ten setup variables, in table order. **/
const std::vector<SETUP_VARIABLE> &SetupVariables ();
/** Index of the variable with that GUID in SetupVariables (), or -1. **/
int FindSetupVariable (const GUID &Guid);
/** Index of the variable with that name, or -1. **/
int FindSetupVariableByName (const std::string &Name);

// ------------------------------------------------------------ description

struct DEFAULT_INFO {
  uint16_t  DefaultId = 0;
  uint16_t  BoardId   = 0;

  bool operator== (const DEFAULT_INFO &) const = default;
};

struct SETUP_RECORD {
  GUID                     VendorGuid;
  /** UTF-8; written as UTF-16 with a terminating NUL. **/
  std::string              Name;
  std::vector<uint8_t>     Data;
  uint8_t                  State      = RECORD_STATE_WRITTEN;
  uint32_t                 Attributes = RECORD_ATTRIBUTES_NV_BS_RT;
  /** MARK_* bits. A marked record is its header alone: no name, no data. **/
  uint8_t                  Marks      = 0;
  uint16_t                 StartId    = RECORD_START_ID;
  /** Raw field values in place of the sizes of Name and Data (damaged files). **/
  std::optional<uint32_t>  NameSize;
  std::optional<uint32_t>  DataSize;

  bool operator== (const SETUP_RECORD &) const = default;
};

struct SETUP_SECTION {
  uint8_t                    Type = SECTION_TYPE_RAW;
  std::vector<DEFAULT_INFO>  DefaultInfo{ DEFAULT_INFO{} };   // (0, 0): the entry the module chooses
  /** Variable store header fields; not examined by the module. **/
  GUID                       StoreSignature;
  uint8_t                    StoreFormat = 0;
  uint8_t                    StoreState  = 0;
  std::vector<SETUP_RECORD>  Records;
  /** Word after the last record (any value but 0x55AA); none: the section ends after the last record. **/
  std::optional<uint16_t>    End = RECORD_LIST_END;
  /** Raw field values in place of the computed ones (damaged files). **/
  std::optional<uint32_t>    Length;       // 24 bits
  std::optional<uint16_t>    HeaderSize;
  std::optional<uint32_t>    StoreSize;

  bool operator== (const SETUP_SECTION &) const = default;
};

struct SETUP_FILE {
  GUID                        Name = gSetupDefaultsFileGuid;
  uint8_t                     Type       = FFS_TYPE_FREEFORM;
  uint8_t                     Attributes = 0;
  uint8_t                     State      = FFS_STATE_COMPLETE;
  std::vector<SETUP_SECTION>  Sections;
  /** Raw size field (24 bits) in place of the file's size (damaged files). **/
  std::optional<uint32_t>     Size;

  bool operator== (const SETUP_FILE &) const = default;
};

/**
  The file bytes: the 24-byte FFS header (header checksum, file checksum
  0xAA, size in the low 24 bits of the word at offset 20), then each section
  4-byte aligned: 24-bit length and type, HeaderSize, the default-info
  entries, the 28-byte variable store header, the records from the next
  multiple of 4, each record 4-byte aligned, then the end word. Gaps are 0xFF.
  Errors: a file or section larger than 24 bits, more default-info entries
  than HeaderSize can count, a record with a mark that holds a name or data,
  an end word of 0x55AA.
**/
bool BuildSetupFile (const SETUP_FILE &File, std::vector<uint8_t> *Bytes, std::string *Error);

/**
  Description from TOML ([file], [[section]], [[section.record]]). An
  unknown key, a value of the wrong type or out of range is an error naming
  the line, column and key.
**/
bool ParseSetupToml (const std::string &Text, SETUP_FILE *Out, std::string *Error);
/** The same from an already parsed table (for example one inside a board description). **/
bool ParseSetupTable (const toml::table &Table, SETUP_FILE *Out, std::string *Error);

// ------------------------------------------------------- built-in contents

/**
  Default data of variable Index of SetupVariables (): Size bytes, byte k
  = (0x11 * Index + k) mod 256, except byte 8 of "SocketCommonRcConfig",
  which is SOCKET_COMMON_RC_CONFIG_BYTE8.
**/
std::vector<uint8_t> DefaultVariableData (size_t Index, uint32_t Size);
constexpr uint8_t SOCKET_COMMON_RC_CONFIG_BYTE8 = 0xA5;

/** The built-in defaults file: one section with default-info (0, 0) holding all ten variables. **/
SETUP_FILE DefaultSetupFile ();
/** BuildSetupFile (DefaultSetupFile ()). **/
std::vector<uint8_t> DefaultSetupFileBytes ();

// ----------------------------------------------------------------- decoding

/** Why the module's walk over the file ended. **/
enum class WALK_STOP {
  FileTooShort,                // fewer bytes than an FFS header
  NoChosenSection,             // sections walked to the file end, none with default-info (0, 0)
  ZeroSectionLength,           // "SectionLength != 0" is raised and the walk ends
  SectionPastFileEnd,          // a section header or length reaches past the file end
  HeaderSizePastSectionEnd,    // HeaderSize (or the field itself) reaches past the section end
  StorePastSectionEnd,         // the store header leaves no room for the first record
  RecordListEnd,               // a StartId other than 0x55AA
  SectionEnd,                  // no room for another StartId before the section end
  RecordHeaderPastSectionEnd,  // a record header reaches past the section end
  NameSizePastSectionEnd,
  DataSizePastSectionEnd,
};

/** Short key of a stop reason ("record_list_end", ...). **/
const char *WalkStopKey (WALK_STOP Stop);

struct SECTION_VIEW {
  size_t                     Offset = 0;
  uint32_t                   Length = 0;
  uint8_t                    Type   = 0;
  bool                       HasHeaderSize = false;
  uint16_t                   HeaderSize    = 0;
  std::vector<DEFAULT_INFO>  DefaultInfo;        // at most MAX_LISTED_DEFAULT_INFO
  size_t                     DefaultInfoLeftOut = 0;
  bool                       Chosen = false;
  /** False for sections after the chosen one: listed, not read by the module. **/
  bool                       Examined = true;
};

struct RECORD_VIEW {
  size_t                Offset = 0;
  GUID                  VendorGuid;
  int                   Variable = -1;     // index in SetupVariables (), or -1
  uint8_t               State = 0;
  uint32_t              Attributes = 0;
  uint32_t              NameSize = 0;
  uint32_t              DataSize = 0;
  uint8_t               Marks = 0;         // MARK_* bits present
  std::string           Name;              // UTF-8 of the UTF-16 name (none when marked)
  size_t                DataOffset = 0;
  std::vector<uint8_t>  Data;              // the bytes a HOB would copy
  bool                  BuildsHob = false; // first record of its GUID
  int                   FirstOfGuid = -1;  // for a later record of a GUID: the record that won
};

/**
  Listing bounds of the decoder: a file may hold millions of sections or
  records. The walk still runs to its end in one pass; past these numbers
  it only counts.
**/
constexpr size_t MAX_LISTED_SECTIONS     = 256;
constexpr size_t MAX_LISTED_DEFAULT_INFO = 64;    // entries kept per section
constexpr size_t MAX_LISTED_RECORDS      = 4096;

struct SETUP_FILE_VIEW {
  size_t                     Bytes = 0;
  bool                       HasHeader = false;
  GUID                       Name;
  uint8_t                    HeaderChecksum = 0;
  bool                       HeaderChecksumOk = false;
  uint8_t                    FileChecksum = 0;
  uint8_t                    Type = 0;
  uint8_t                    Attributes = 0;
  uint32_t                   Size = 0;          // the 24-bit size field
  uint8_t                    State = 0;
  /** The module searches for FREEFORM files named gSetupDefaultsFileGuid. **/
  bool                       ModuleFindsFile = false;
  /** Where the walk ends: min (size field, bytes given). **/
  size_t                     FileEnd = 0;
  std::vector<SECTION_VIEW>  Sections;          // the first MAX_LISTED_SECTIONS, and the chosen one
  size_t                     SectionsLeftOut = 0;
  int                        ChosenSection = -1;
  std::vector<RECORD_VIEW>   Records;           // the first MAX_LISTED_RECORDS of the chosen section
  /** Records the walk met past those listed, and how many of them build a HOB. **/
  size_t                     RecordsLeftOut = 0;
  size_t                     HobsLeftOut = 0;
  /** HOB space the HOBs of the walk take together (listed or not). **/
  size_t                     HobSpace = 0;
  /** Of those HOBs, how many fit DEFAULT_BOARD_HOB_SPACE, in walk order. **/
  size_t                     HobsInDefaultSpace = 0;
  WALK_STOP                  Stop = WALK_STOP::FileTooShort;
  size_t                     StopOffset = 0;
  std::string                StopText;
  /** Other findings (size field and bytes given disagree, ...). **/
  std::vector<std::string>   Notes;
};

/** Walks File like the module; never reads outside File. **/
SETUP_FILE_VIEW DecodeSetupFile (const std::vector<uint8_t> &File);

/**
  HOB space of the default board's PEI Foundation, for every HOB of a boot
  (the simulator's default [pei] hob_budget). The setup HOBs share it with
  the HOBs built before them; the module stops at the first that does not
  fit (EFI_OUT_OF_RESOURCES).
**/
constexpr size_t DEFAULT_BOARD_HOB_SPACE = 64 * 1024;
/** Bytes of HOB space a GUID HOB of DataSize data bytes takes: its 24-byte header and the data, to 8. **/
constexpr size_t
GuidHobSpace (
  size_t  DataSize
  )
{
  return (24 + DataSize + 7) / 8 * 8;
}
/** Text view of DecodeSetupFile: header, sections, records, HOBs, stop. **/
std::string ShowSetupFile (const std::vector<uint8_t> &File);
/** The same as one JSON object (keys in README.md). **/
std::string ShowSetupFileJson (const std::vector<uint8_t> &File);

} // namespace setup

#endif // FORMATS_SETUP_DEFAULTS_SETUP_IMAGE_H_
