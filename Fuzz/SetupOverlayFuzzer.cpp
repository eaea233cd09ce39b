/** @file
  Fuzz target: the module's setup defaults walk and attribute overlays, run
  on the small firmware machine instead of the simulated board, with the
  defaults file and the attribute store as the input.

  Input: a 16-bit length L (low byte first), then L bytes of a setup
  defaults file (a raw FFS file, placed alone in a firmware volume of the
  exact size), then records until the end:
    01h N V   attribute: name N (below FFh: the N-th name of the overlay
              tables; FFh: a length byte and that many ASCII characters),
              value V (below FDh: the V-th value text of the overlay tables;
              FDh: a length byte and that many raw bytes; FEh: every read of
              the attribute fails with EFI_DEVICE_ERROR; FFh: a length byte
              and that many ASCII characters, stored as UTF-16 text)
    02h I O O C B B B B   a namespace map row for setup variable I (modulo
              10): 16-bit offset, count, four bytes (the map PPI is
              installed once a row is given)
    03h P P   the platform id PPI, with that 16-bit id
    04h T     PCD token 29 reads T
    05h       no attribute read PPI; 06h: no attribute direct PPI
  Any other tag byte is skipped.

  The module loads the defaults into HOBs, then every setup variable of its
  table is read (byte 0), which runs its overlays. What must hold:
  - the HOBs are the records of the chosen section as the setup defaults
    tool decodes the same file (one HOB per vendor GUID, the first record's
    data), and none when the tool finds no file or no chosen section;
  - a read changes no byte of the HOB list outside the data of the read
    variable's own HOB;
  - a successful read returns the HOB's byte;
  - the only assertions are those of bad input: a zero section length, a
    failed load or a missing HOB, and a failing attribute read.
**/
#include "FirmwareMachine.h"
#include "FuzzSupport.h"

#include <Formats/FirmwareVolume/FvBuilder.h>
#include <Formats/SetupDefaults/SetupImage.h>
#include <Library/SetupLib/SetupLib.h>
#include <Library/SetupLib/VinqAttributeOverlayInternal.h>
#include <Ppi/AttributeDirect.h>
#include <Ppi/AttributeRead.h>
#include <Ppi/Pcd.h>
#include <Ppi/PlatformId.h>
#include <Ppi/PlatformNamespaceMap.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr UINT8  TAG_ATTRIBUTE   = 0x01;
constexpr UINT8  TAG_MAP_ROW     = 0x02;
constexpr UINT8  TAG_PLATFORM_ID = 0x03;
constexpr UINT8  TAG_PCD         = 0x04;
constexpr UINT8  TAG_NO_READ     = 0x05;
constexpr UINT8  TAG_NO_DIRECT   = 0x06;
constexpr UINT8  RAW_TEXT        = 0xFF;
constexpr UINT8  FAILING         = 0xFE;
constexpr UINT8  RAW_BYTES       = 0xFD;
constexpr UINTN  PCD_TOKEN_IIO   = 29;
constexpr size_t MAX_MAP_ROWS    = 16;
constexpr size_t HOB_BYTES       = 64 * 1024;

struct STORED {
  std::vector<UINT8>  Value;
  bool                Fails = false;
};

/** What the other modules' PPIs give for one input. **/
struct STORE {
  std::map<std::u16string, STORED>              Attributes;
  bool                                          ReadPpi   = true;
  bool                                          DirectPpi = true;
  bool                                          PlatformIdPpi = false;
  UINT16                                        PlatformId    = 0;
  UINT8                                         Pcd29         = 0;
  std::vector<std::vector<PLATFORM_NAMESPACE_MAP_ROW>> MapRows = std::vector<std::vector<PLATFORM_NAMESPACE_MAP_ROW>>(SETUP_VARIABLE_COUNT);
  std::vector<PLATFORM_NAMESPACE_MAP_ENTRY>     Map;
  bool                                          MapPpi = false;
};

STORE mStore;

std::u16string
FromTable (
  CONST CHAR16  *Text
  )
{
  std::u16string Out;
  for (; *Text != 0; Text++) {
    Out.push_back (static_cast<char16_t>(*Text));
  }
  return Out;
}

/** Names and value texts of the attribute-choice table, each once, in table order. **/
struct TEXTS {
  std::vector<std::u16string> Names;
  std::vector<std::u16string> Values;

  TEXTS ()
  {
    for (const ATTRIBUTE_CHOICE_ENTRY &Entry : AttributeChoiceTable) {
      for (UINT32 Row = 0; Row < Entry.RowCount; Row++) {
        Add (Names, Entry.Rows[Row].Name);
        Add (Values, Entry.Rows[Row].Value);
      }
    }
  }

  static VOID
  Add (
    std::vector<std::u16string>  &List,
    CONST CHAR16                 *Text
    )
  {
    if (Text != NULL) {
      std::u16string One = FromTable (Text);
      if (std::find (List.begin (), List.end (), One) == List.end ()) {
        List.push_back (One);
      }
    }
  }
};

std::vector<UINT8>
Utf16Value (
  const std::u16string  &Text
  )
{
  std::vector<UINT8> Bytes;
  for (char16_t Character : Text) {
    Bytes.push_back (static_cast<UINT8>(Character));
    Bytes.push_back (static_cast<UINT8>(Character >> 8));
  }
  Bytes.push_back (0);
  Bytes.push_back (0);
  return Bytes;
}

EFI_STATUS EFIAPI
StoreRead (
  IN ATTRIBUTE_READ_PPI  *This,
  IN CONST EFI_GUID      *Namespace,
  IN CONST CHAR16        *Name,
  OUT UINT32             *Attributes,
  IN OUT UINT16          *Size,
  OUT VOID               *Buffer
  )
{
  auto Found = mStore.Attributes.find (FromTable (Name));
  if (Found == mStore.Attributes.end ()) {
    return EFI_NOT_FOUND;
  }
  if (Found->second.Fails) {
    return EFI_DEVICE_ERROR;
  }
  const std::vector<UINT8> &Value = Found->second.Value;
  if (*Size < Value.size ()) {
    *Size = static_cast<UINT16>(Value.size ());
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy (Value.begin (), Value.end (), static_cast<UINT8 *>(Buffer));
  *Size = static_cast<UINT16>(Value.size ());
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
StoreDirect (
  IN ATTRIBUTE_DIRECT_PPI  *This,
  IN CONST EFI_GUID        *Namespace,
  IN CONST CHAR16          *Name,
  OUT UINT16               *Size,
  OUT VOID                 **Value
  )
{
  auto Found = mStore.Attributes.find (FromTable (Name));
  if (Found == mStore.Attributes.end ()) {
    return EFI_NOT_FOUND;
  }
  if (Found->second.Fails) {
    return EFI_DEVICE_ERROR;
  }
  *Size  = static_cast<UINT16>(Found->second.Value.size ());
  *Value = Found->second.Value.data ();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
StorePlatformId (
  OUT UINT16  *PlatformId
  )
{
  *PlatformId = mStore.PlatformId;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
StoreMap (
  IN PLATFORM_NAMESPACE_MAP_PPI           *This,
  IN UINT16                               PlatformId,
  OUT CONST PLATFORM_NAMESPACE_MAP_ENTRY  **Map,
  OUT UINT32                              *Count
  )
{
  *Map   = mStore.Map.data ();
  *Count = static_cast<UINT32>(mStore.Map.size ());
  return EFI_SUCCESS;
}

UINT8 EFIAPI StorePcdGet8 (IN UINTN TokenNumber) { return TokenNumber == PCD_TOKEN_IIO ? mStore.Pcd29 : 0; }

EFI_STATUS EFIAPI
StorePcdSet8 (
  IN UINTN  TokenNumber,
  IN UINT8  Value
  )
{
  if (TokenNumber == PCD_TOKEN_IIO) {
    mStore.Pcd29 = Value;
  }
  return EFI_SUCCESS;
}

ATTRIBUTE_READ_PPI          mReadPpi   = { NULL, StoreRead };
ATTRIBUTE_DIRECT_PPI        mDirectPpi = { NULL, StoreDirect };
PLATFORM_NAMESPACE_MAP_PPI  mMapPpi    = { NULL, StoreMap };
PLATFORM_ID_PPI             mIdPpi     = {};
PCD_PPI                     mPcdPpi    = {};

EFI_PEI_PPI_DESCRIPTOR mReadList   = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                       &gAttributeReadPpiGuid, &mReadPpi };
EFI_PEI_PPI_DESCRIPTOR mDirectList = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                       &gAttributeDirectPpiGuid, &mDirectPpi };
EFI_PEI_PPI_DESCRIPTOR mMapList    = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                       &gPlatformNamespaceMapPpiGuid, &mMapPpi };
EFI_PEI_PPI_DESCRIPTOR mIdList     = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                       &gPlatformIdPpiGuid, &mIdPpi };
EFI_PEI_PPI_DESCRIPTOR mPcdList    = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                       &gPcdPpiGuid, &mPcdPpi };

/** Reads input bytes; past the end every read gives 0 and Ok () turns false. **/
struct CURSOR {
  const uint8_t  *Data;
  size_t         Size;
  size_t         At = 0;

  bool    More () const { return At < Size; }
  UINT8   Byte () { return At < Size ? Data[At++] : 0; }
  UINT16  Word () { UINT16 Low = Byte (); return static_cast<UINT16>(Low | (Byte () << 8)); }
  std::vector<UINT8>
  Bytes (
    size_t  Count
    )
  {
    Count = std::min (Count, Size - std::min (At, Size));
    std::vector<UINT8> Out (Data + At, Data + At + Count);
    At += Count;
    return Out;
  }
};

/** One GUID HOB of the list: its GUID, where its data starts and ends in the HOB memory. **/
struct GUID_HOB {
  EFI_GUID  Name;
  size_t    DataStart;
  size_t    DataEnd;
};

std::vector<GUID_HOB>
GuidHobs (
  const UINT8  *List,
  size_t       ListSize
  )
{
  std::vector<GUID_HOB> Hobs;
  size_t At = 0;
  while (At + sizeof (EFI_HOB_GENERIC_HEADER) <= ListSize) {
    EFI_HOB_GENERIC_HEADER Header;
    std::memcpy (&Header, List + At, sizeof (Header));
    if (Header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      return Hobs;
    }
    FUZZ_CHECK (Header.HobLength >= sizeof (Header) && At + Header.HobLength <= ListSize && Header.HobLength % 8 == 0,
                "HOB of " + std::to_string (Header.HobLength) + " bytes at " + std::to_string (At));
    if (Header.HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      FUZZ_CHECK (Header.HobLength >= sizeof (EFI_HOB_GUID_TYPE), "GUID HOB shorter than its header");
      GUID_HOB Hob;
      std::memcpy (&Hob.Name, List + At + sizeof (Header), sizeof (EFI_GUID));
      Hob.DataStart = At + sizeof (EFI_HOB_GUID_TYPE);
      Hob.DataEnd   = At + Header.HobLength;
      Hobs.push_back (Hob);
    }
    At += Header.HobLength;
  }
  FUZZ_CHECK (false, "HOB list without its end");
}

bool
AllowedAssertion (
  const std::string  &Line,
  bool               ZeroSection,
  bool               FailingAttribute
  )
{
  const char *PREFIX = "ASSERT [PlatformInfo] ";
  if (Line.rfind (PREFIX, 0) != 0) {
    return true;
  }
  const std::string Site = Line.substr (std::strlen (PREFIX));
  return (ZeroSection && Site == "Library/SetupLib/PeiSetupLib(347): SectionLength != 0") ||
         Site == "Library/SetupLib/PeiSetupLib(537): !EFI_ERROR (Status)" ||
         Site == "Library/SetupLib/PeiSetupLib(544): !EFI_ERROR (((RETURN_STATUS)(0x80000000 | (14))))" ||
         (FailingAttribute && Site == "Library/SetupLib/VinqAttributeOverlay(1603): !EFI_ERROR (Status)");
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  static fuzz::FIRMWARE_MACHINE Machine (64 * 1024, HOB_BYTES);
  static const TEXTS Texts;

  CURSOR Input{ Data, Size };
  const std::vector<UINT8> File = Input.Bytes (Input.Word ());

  mStore = STORE ();
  bool FailingAttribute = false;
  while (Input.More ()) {
    switch (Input.Byte ()) {
      case TAG_ATTRIBUTE: {
        const UINT8 NameChoice = Input.Byte ();
        std::u16string Name;
        if (NameChoice == RAW_TEXT) {
          for (UINT8 Character : Input.Bytes (Input.Byte ())) {
            Name.push_back (Character);
          }
        } else {
          Name = Texts.Names[NameChoice % Texts.Names.size ()];
        }
        const UINT8 ValueChoice = Input.Byte ();
        STORED Value;
        if (ValueChoice == RAW_TEXT) {
          std::u16string Text;
          for (UINT8 Character : Input.Bytes (Input.Byte ())) {
            Text.push_back (Character);
          }
          Value.Value = Utf16Value (Text);
        } else if (ValueChoice == RAW_BYTES) {
          Value.Value = Input.Bytes (Input.Byte ());
        } else if (ValueChoice == FAILING) {
          Value.Fails      = true;
          FailingAttribute = true;
        } else {
          Value.Value = Utf16Value (Texts.Values[ValueChoice % Texts.Values.size ()]);
        }
        mStore.Attributes[Name] = Value;
        break;
      }
      case TAG_MAP_ROW: {
        auto &Rows = mStore.MapRows[Input.Byte () % SETUP_VARIABLE_COUNT];
        PLATFORM_NAMESPACE_MAP_ROW Row{};
        Row.Offset = Input.Word ();
        Row.Count  = Input.Byte ();
        for (UINT8 &Byte : Row.Bytes) {
          Byte = Input.Byte ();
        }
        if (Rows.size () < MAX_MAP_ROWS) {
          Rows.push_back (Row);
        }
        mStore.MapPpi = true;
        break;
      }
      case TAG_PLATFORM_ID:
        mStore.PlatformIdPpi = true;
        mStore.PlatformId    = Input.Word ();
        break;
      case TAG_PCD:
        mStore.Pcd29 = Input.Byte ();
        break;
      case TAG_NO_READ:
        mStore.ReadPpi = false;
        break;
      case TAG_NO_DIRECT:
        mStore.DirectPpi = false;
        break;
      default:
        break;
    }
  }
  for (UINTN Index = 0; Index < SETUP_VARIABLE_COUNT; Index++) {
    if (!mStore.MapRows[Index].empty ()) {
      mStore.Map.push_back ({ SetupVariableTable[Index].Guid, mStore.MapRows[Index].data (),
                              static_cast<UINT32>(mStore.MapRows[Index].size ()) });
    }
  }

  // The file alone in a volume of its exact size, so that a read past it is a finding.
  std::vector<UINT64> Scratch ((File.size () + 256) / 8 + 1);
  const UINTN VolumeSize = peicore::BuildFirmwareVolumeForFile (reinterpret_cast<UINT8 *>(Scratch.data ()),
                                                                Scratch.size () * 8, File.data (), File.size ());
  std::vector<UINT64> Volume ((VolumeSize + 7) / 8);
  std::copy_n (reinterpret_cast<const UINT8 *>(Scratch.data ()), VolumeSize, reinterpret_cast<UINT8 *>(Volume.data ()));

  FUZZ_CHECK (Machine.Start (), "the PEI Foundation model did not start");
  peicore::PEI_FOUNDATION &Foundation = Machine.Foundation ();
  if (VolumeSize != 0) {
    FUZZ_CHECK (Foundation.AddFirmwareVolume (Volume.data (), VolumeSize) == EFI_SUCCESS, "volume not taken");
  }
  mIdPpi.GetPlatformId = StorePlatformId;
  mPcdPpi.Get8         = StorePcdGet8;
  mPcdPpi.Set8         = StorePcdSet8;
  FUZZ_CHECK (Foundation.InstallPpi (&mPcdList) == EFI_SUCCESS, "PCD PPI");
  if (mStore.ReadPpi) {
    FUZZ_CHECK (Foundation.InstallPpi (&mReadList) == EFI_SUCCESS, "attribute read PPI");
  }
  if (mStore.DirectPpi) {
    FUZZ_CHECK (Foundation.InstallPpi (&mDirectList) == EFI_SUCCESS, "attribute direct PPI");
  }
  if (mStore.PlatformIdPpi) {
    FUZZ_CHECK (Foundation.InstallPpi (&mIdList) == EFI_SUCCESS, "platform id PPI");
  }
  if (mStore.MapPpi) {
    FUZZ_CHECK (Foundation.InstallPpi (&mMapList) == EFI_SUCCESS, "namespace map PPI");
  }

  // The file as it sits in the volume, decoded by the setup defaults tool.
  std::vector<UINT8> Stored;
  if (VolumeSize != 0) {
    const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Volume.data ());
    const size_t First = 72;   // the builder's volume header; the file follows it
    if (First + 24 <= VolumeSize) {
      size_t FileSize = Bytes[First + 20] | (Bytes[First + 21] << 8) | (Bytes[First + 22] << 16);
      Stored.assign (Bytes + First, Bytes + First + std::min (FileSize, VolumeSize - First));
    }
  }
  const setup::SETUP_FILE_VIEW View = setup::DecodeSetupFile (Stored);
  bool ZeroSection = false;
  for (const auto &Section : View.Sections) {
    ZeroSection = ZeroSection || (Section.Examined && Section.Length == 0);
  }

  VOID *ListStart = NULL;
  FUZZ_CHECK (Foundation.GetHobList (&ListStart) == EFI_SUCCESS, "no HOB list");
  const UINT8  *List   = static_cast<const UINT8 *>(ListStart);
  const size_t ListMax = HOB_BYTES;   // the list starts the HOB memory

  const EFI_STATUS Load = LoadSetupDefaultsToHobs ();
  std::vector<GUID_HOB> Hobs = GuidHobs (List, ListMax);
  if (Load == EFI_SUCCESS) {
    FUZZ_CHECK (View.ModuleFindsFile && View.ChosenSection >= 0, "defaults loaded where the tool finds none");
    size_t Next = 0;
    for (const auto &Record : View.Records) {
      if (!Record.BuildsHob) {
        continue;
      }
      FUZZ_CHECK (Next < Hobs.size (), "fewer HOBs than the tool's records");
      const GUID_HOB &Hob = Hobs[Next++];
      FUZZ_CHECK (std::memcmp (&Hob.Name, Record.VendorGuid.Bytes.data (), sizeof (EFI_GUID)) == 0, "HOB GUID");
      FUZZ_CHECK (Hob.DataEnd - Hob.DataStart >= Record.Data.size () && Hob.DataEnd - Hob.DataStart < Record.Data.size () + 8,
                  "HOB of " + std::to_string (Hob.DataEnd - Hob.DataStart) + " bytes for a record of " +
                    std::to_string (Record.Data.size ()));
      FUZZ_CHECK (Record.Data.empty () || std::memcmp (Record.Data.data (), List + Hob.DataStart, Record.Data.size ()) == 0,
                  "HOB data");
    }
    FUZZ_CHECK (Next == Hobs.size (), "more HOBs than the tool's records");
  } else if (Load == EFI_NOT_FOUND) {
    FUZZ_CHECK (!(View.ModuleFindsFile && View.ChosenSection >= 0), "no defaults loaded where the tool finds a section");
    FUZZ_CHECK (Hobs.empty (), "HOBs built for a load that found nothing");
  } else {
    FUZZ_CHECK (Load == EFI_OUT_OF_RESOURCES, "load returned " + std::to_string (Load));
  }

  // Each variable in table order (the module's own first), byte 0 after its overlays.
  for (UINTN Order = 0; Order < SETUP_VARIABLE_COUNT; Order++) {
    const UINTN Index = Order == 0 ? 1 : (Order == 1 ? 0 : Order);
    const EFI_GUID *Guid = SetupVariableTable[Index].Guid;
    Hobs = GuidHobs (List, ListMax);
    // A read may add HOBs (a second load); the bytes before them change only inside the variable's data.
    const size_t OldEnd = Hobs.empty () ? 0 : Hobs.back ().DataEnd;
    const std::vector<UINT8> Before (List, List + OldEnd);
    UINT8 Byte = 0xA5;
    const EFI_STATUS Status = ReadSetupField (Guid, 0, 1, &Byte);
    const std::vector<GUID_HOB> After = GuidHobs (List, ListMax);
    const GUID_HOB *Own = NULL;
    for (const GUID_HOB &Hob : After) {
      if (std::memcmp (&Hob.Name, Guid, sizeof (EFI_GUID)) == 0) {
        Own = &Hob;
        break;
      }
    }
    // (memcmp over the stretches outside the variable's data: one comparison, not one a byte.)
    size_t OwnStart = OldEnd;
    size_t OwnEnd   = OldEnd;
    if (Own != NULL && Own->DataStart < OldEnd) {
      OwnStart = Own->DataStart;
      OwnEnd   = std::min (Own->DataEnd, OldEnd);
    }
    FUZZ_CHECK (OldEnd == 0 || (std::memcmp (Before.data (), List, OwnStart) == 0 &&
                                std::memcmp (Before.data () + OwnEnd, List + OwnEnd, OldEnd - OwnEnd) == 0),
                "the read of variable " + std::to_string (Index) + " changed the HOB list outside its data");
    if (Status == EFI_SUCCESS) {
      FUZZ_CHECK (Own != NULL && Own->DataEnd > Own->DataStart && Byte == List[Own->DataStart],
                  "read byte is not the HOB's");
    }
  }

  // Assertions only for bad input.
  size_t Start = 0;
  while (Start < Machine.Console.size ()) {
    size_t End = Machine.Console.find ('\n', Start);
    if (End == std::string::npos) {
      End = Machine.Console.size ();
    }
    const std::string Line = Machine.Console.substr (Start, End - Start);
    FUZZ_CHECK (AllowedAssertion (Line, ZeroSection, FailingAttribute), "assertion: " + Line);
    Start = End + 1;
  }
  return 0;
}
