/** @file
  Setup defaults into HOBs, and the read of a setup field.

  The defaults file is a FREEFORM FFS file. Its sections each start with a
  default-info list of (DefaultId, BoardId) pairs, then a variable store
  header, then authenticated-variable records. The first section that lists
  (0, 0) holds the defaults of this board; each of its records becomes a
  GUID HOB named by the record's vendor GUID.

  Every length in the file comes from flash and is checked before use: a
  section, list or record that would reach past the section or the file
  ends the walk, so nothing outside the file is read.

  The top of Library/SetupLib: the field read looks the variable up in the
  table (SetupVariables.cpp) and runs the overlay dispatcher
  (VinqAttributeOverlay.cpp) on its HOB data; nothing below calls back here.
**/
#include <Library/SetupLib/SetupLib.h>
#include <Library/SetupLib/VinqAttributeOverlay.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/PerformanceLib.h>

namespace {

constexpr CONST CHAR8 *PEI_SETUP_LIB_FILE = "Library/SetupLib/PeiSetupLib";
constexpr UINTN LINE_SECTION_LENGTH_ZERO  = 347;
constexpr UINTN LINE_LOAD_DEFAULTS        = 537;
constexpr UINTN LINE_NO_SETUP_HOB         = 544;

//
// FFS file: 24-byte header, 24-bit size in the word at offset 20.
//
constexpr UINTN  FFS_HEADER_SIZE      = 24;
constexpr UINTN  FFS_SIZE_OFFSET      = 20;
constexpr UINT32 FFS_SIZE_MASK        = 0x00FFFFFF;

//
// Section: 24-bit length and type, 16-bit HeaderSize (bytes from offset 4 to
// the end of the default-info list), then the list of 4-byte entries.
//
constexpr UINTN  SECTION_ALIGNMENT         = 4;
constexpr UINTN  SECTION_HEADER_SIZE_FIELD = 4;
constexpr UINTN  SECTION_DEFAULT_INFO      = 6;
constexpr UINT32 SECTION_LENGTH_MASK       = 0x00FFFFFF;
constexpr UINTN  DEFAULT_INFO_SIZE         = 4;
constexpr UINT16 DEFAULT_ID_STANDARD       = 0;
constexpr UINT16 BOARD_ID_DEFAULT          = 0;

/** Variable store header between the default-info list and the first record. **/
constexpr UINTN VARIABLE_STORE_HEADER_SIZE = 28;

//
// Authenticated-variable record header.
//
constexpr UINTN  RECORD_ALIGNMENT      = 4;
constexpr UINTN  RECORD_HEADER_SIZE    = 60;
constexpr UINTN  RECORD_START_ID       = 0;
constexpr UINTN  RECORD_STATE          = 2;
constexpr UINTN  RECORD_ATTRIBUTES     = 4;
constexpr UINTN  RECORD_NAME_SIZE      = 36;
constexpr UINTN  RECORD_DATA_SIZE      = 40;
constexpr UINTN  RECORD_VENDOR_GUID    = 44;
constexpr UINT16 VARIABLE_START_ID     = 0x55AA;
constexpr UINT8  STATE_NO_DATA         = 0xFF;
constexpr UINT32 FIELD_NO_DATA         = 0xFFFFFFFF;

/** The defaults file in the memory-mapped volume: its bytes and size. **/
typedef struct {
  CONST UINT8    *Bytes;
  UINTN          Size;
} DEFAULTS_FILE;

/** The chosen section's records: first record and end of the section (file offsets). **/
typedef struct {
  UINTN    FirstRecord;
  UINTN    End;
} DEFAULTS_SECTION;

/**
  Find the setup defaults file in the firmware volumes: the first FREEFORM
  file with the defaults file name, volume by volume.

  @retval EFI_SUCCESS    *File describes it.
  @retval EFI_NOT_FOUND  No volume, or no volume holds it.
**/
EFI_STATUS
FindDefaultsFile (
  OUT DEFAULTS_FILE  *File
  )
{
  EFI_PEI_FV_HANDLE    Volume;
  EFI_PEI_FILE_HANDLE  FileHandle;
  UINTN                Instance;

  for (Instance = 0; !EFI_ERROR (PeiServicesFfsFindNextVolume (Instance, &Volume)); Instance++) {
    FileHandle = NULL;
    while (!EFI_ERROR (PeiServicesFfsFindNextFile (EFI_FV_FILETYPE_FREEFORM, Volume, &FileHandle)) &&
           (FileHandle != NULL))
    {
      CONST UINT8  *Header = static_cast<CONST UINT8 *>(FileHandle);

      if (CompareGuid (reinterpret_cast<CONST EFI_GUID *>(Header), &gSetupDefaultsFileGuid)) {
        File->Bytes = Header;
        File->Size  = ReadUnaligned32 (Header + FFS_SIZE_OFFSET) & FFS_SIZE_MASK;
        return EFI_SUCCESS;
      }
    }
  }

  return EFI_NOT_FOUND;
}

/**
  TRUE when the default-info list [List, ListEnd) holds (0, 0). A HeaderSize
  below 2 puts the list end before its start: the list is empty.
**/
BOOLEAN
ListsStandardDefaults (
  IN CONST DEFAULTS_FILE  *File,
  IN UINTN                List,
  IN UINTN                ListEnd
  )
{
  for ( ; (List <= ListEnd) && (ListEnd - List >= DEFAULT_INFO_SIZE); List += DEFAULT_INFO_SIZE) {
    if ((ReadUnaligned16 (File->Bytes + List) == DEFAULT_ID_STANDARD) &&
        (ReadUnaligned16 (File->Bytes + List + 2) == BOARD_ID_DEFAULT))
    {
      return TRUE;
    }
  }

  return FALSE;
}

/**
  Walk the sections from offset 24 to the first one whose default-info list
  holds (0, 0). A section of length 0 is asserted and ends the walk, before
  its list is looked at: with no length there is no section end to bound the
  list and the records by, and no way to the next section. A section that
  would reach past the file also ends the walk. A section whose own length
  is sound but whose default-info list runs past its end is damaged inside:
  it is stepped over (its records cannot be bounded by the list it claims)
  and the walk goes on with the next section.

  @retval EFI_SUCCESS    *Section describes the chosen section's records.
  @retval EFI_NOT_FOUND  No such section before the walk ended.
**/
EFI_STATUS
FindStandardDefaultsSection (
  IN  CONST DEFAULTS_FILE  *File,
  OUT DEFAULTS_SECTION     *Section
  )
{
  UINTN   Position;
  UINTN   SectionLength = 0;
  UINTN   SectionEnd;
  UINTN   ListEnd;

  //
  // Each step moves forward by the section length (at least 4 after
  // rounding), so the walk ends within the file.
  //
  for (Position = FFS_HEADER_SIZE; Position < File->Size; Position += ALIGN_VALUE (SectionLength, SECTION_ALIGNMENT)) {
    if (File->Size - Position < SECTION_DEFAULT_INFO) {
      break;
    }

    SectionLength = ReadUnaligned32 (File->Bytes + Position) & SECTION_LENGTH_MASK;
    if (SectionLength == 0) {
      DebugAssert (PEI_SETUP_LIB_FILE, LINE_SECTION_LENGTH_ZERO, "SectionLength != 0");
      break;
    }

    if (SectionLength > File->Size - Position) {
      break;
    }

    SectionEnd = Position + SectionLength;
    ListEnd    = Position + SECTION_HEADER_SIZE_FIELD + ReadUnaligned16 (File->Bytes + Position + SECTION_HEADER_SIZE_FIELD);
    if (ListEnd > SectionEnd) {
      continue;
    }

    if (ListsStandardDefaults (File, Position + SECTION_DEFAULT_INFO, ListEnd)) {
      Section->FirstRecord = ALIGN_VALUE (ListEnd + VARIABLE_STORE_HEADER_SIZE, RECORD_ALIGNMENT);
      Section->End         = SectionEnd;
      return EFI_SUCCESS;
    }
  }

  return EFI_NOT_FOUND;
}

/**
  Make one HOB per distinct vendor GUID from the records of the section,
  while records start with 0x55AA and lie inside the section. A record
  marked as holding no data (State 0xFF, or Attributes, NameSize or
  DataSize all ones) gives a HOB with no data, and the next record follows
  its 60-byte header.

  @retval EFI_SUCCESS           The walk ended.
  @retval EFI_OUT_OF_RESOURCES  A HOB could not be built.
**/
EFI_STATUS
LoadSectionRecords (
  IN CONST DEFAULTS_FILE     *File,
  IN CONST DEFAULTS_SECTION  *Section
  )
{
  UINTN        Record;
  UINTN        DataStart;
  UINTN        DataSize;
  CONST UINT8  *Header;
  UINT32       NameSize;
  EFI_GUID     VendorGuid;
  VOID         *HobData;

  //
  // Each record moves the walk forward by at least its 60-byte header.
  //
  for (Record = Section->FirstRecord; Record < Section->End; Record = ALIGN_VALUE (DataStart + DataSize, RECORD_ALIGNMENT)) {
    if (Section->End - Record < sizeof (UINT16)) {
      break;
    }

    Header = File->Bytes + Record;
    if (ReadUnaligned16 (Header + RECORD_START_ID) != VARIABLE_START_ID) {
      break;
    }

    if (Section->End - Record < RECORD_HEADER_SIZE) {
      break;
    }

    NameSize  = ReadUnaligned32 (Header + RECORD_NAME_SIZE);
    DataSize  = ReadUnaligned32 (Header + RECORD_DATA_SIZE);
    DataStart = Record + RECORD_HEADER_SIZE;
    if ((Header[RECORD_STATE] == STATE_NO_DATA) || (ReadUnaligned32 (Header + RECORD_ATTRIBUTES) == FIELD_NO_DATA) ||
        (NameSize == FIELD_NO_DATA) || (DataSize == FIELD_NO_DATA))
    {
      DataSize = 0;
    } else {
      if (NameSize > Section->End - DataStart) {
        break;
      }

      DataStart += NameSize;
      if (DataSize > Section->End - DataStart) {
        break;
      }
    }

    CopyMem (&VendorGuid, Header + RECORD_VENDOR_GUID, sizeof (VendorGuid));
    if (GetFirstGuidHob (&VendorGuid) != NULL) {
      continue;                                   // the first record of a GUID wins
    }

    HobData = BuildGuidHob (&VendorGuid, DataSize);
    if (HobData == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }

    CopyMem (HobData, File->Bytes + DataStart, DataSize);
  }

  return EFI_SUCCESS;
}

} // namespace

/**
  Fill the setup HOBs from the setup defaults file.

  @retval EFI_SUCCESS           Done.
  @retval EFI_NOT_FOUND         No volume, no file, or no section for (0, 0).
  @retval EFI_OUT_OF_RESOURCES  A HOB could not be built.
**/
EFI_STATUS
EFIAPI
LoadSetupDefaultsToHobs (
  VOID
  )
{
  DEFAULTS_FILE     File;
  DEFAULTS_SECTION  Section;
  EFI_STATUS        Status;

  Status = FindDefaultsFile (&File);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = FindStandardDefaultsSection (&File, &Section);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  return LoadSectionRecords (&File, &Section);
}

/**
  Read Count bytes at Offset of a setup variable after the overlays.

  The overlays run on the HOB data, bounded by the HOB's own data size (a
  HOB built by another module, or a default record shorter than the
  variable, may hold less than the table size); the copy is refused when
  the requested bytes lie beyond what the HOB holds.

  @retval EFI_SUCCESS            Copied.
  @retval EFI_NOT_FOUND          Unknown variable, or no HOB for it.
  @retval EFI_INVALID_PARAMETER  Request beyond the variable or its HOB data,
                                 or no destination.
  @return                        The overlays' error; nothing copied.
**/
EFI_STATUS
EFIAPI
ReadSetupField (
  IN CONST EFI_GUID  *VariableGuid,
  IN UINTN           Offset,
  IN UINTN           Count,
  OUT VOID           *Destination
  )
{
  INTN        Index;
  UINTN       VariableSize;
  VOID        *Hob;
  UINT8       *Data;
  UINTN       DataSize;
  EFI_STATUS  Status;

  Index = FindSetupVariableIndex (VariableGuid);
  if (Index < 0) {
    return EFI_NOT_FOUND;
  }

  VariableSize = SetupVariableTable[Index].Size;
  if ((Count > VariableSize) || (Offset > VariableSize - Count)) {
    return EFI_INVALID_PARAMETER;
  }

  if ((Destination == NULL) && (Count != 0)) {
    return EFI_INVALID_PARAMETER;
  }

  Hob = GetFirstGuidHob (VariableGuid);
  if (Hob == NULL) {
    PERF_INMODULE_BEGIN ("LoadSetupDefaultsToHobs");
    Status = LoadSetupDefaultsToHobs ();
    PERF_INMODULE_END ("LoadSetupDefaultsToHobs");
    ASSERT_EFI_ERROR_AT (PEI_SETUP_LIB_FILE, LINE_LOAD_DEFAULTS, Status);

    Hob = GetFirstGuidHob (VariableGuid);
    if (Hob == NULL) {
      DebugPrint (DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", EFI_NOT_FOUND);
      DebugAssert (PEI_SETUP_LIB_FILE, LINE_NO_SETUP_HOB, "!EFI_ERROR (((RETURN_STATUS)(0x80000000 | (14))))");
      return EFI_NOT_FOUND;
    }
  }

  Data     = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob));
  DataSize = GetGuidHobDataSize (Hob);
  PERF_INMODULE_BEGIN ("ApplyAttributeOverlays");
  Status   = ApplyAttributeOverlaysSized (VariableGuid, Data, DataSize);
  PERF_INMODULE_END ("ApplyAttributeOverlays");
  if (EFI_ERROR (Status)) {
    return Status;
  }

  if ((Count > DataSize) || (Offset > DataSize - Count)) {
    return EFI_INVALID_PARAMETER;
  }

  CopyMem (Destination, Data + Offset, Count);
  return Status;
}
