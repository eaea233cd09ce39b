/** @file
  A host-state pointer table HOB built by a silicon module before this one,
  with that module's register-access service in slot 2: the word at F0h of
  the service block points to a function table whose fourth function turns
  a register address record into the flat memory address of a PCI
  configuration register. The service works from the whole record, as the
  real one does; each call shows in the trace and in the boot report, so
  a boot that reaches the bridge through the service and one that forms
  the address itself are told apart.
**/
#include "HostStateTable.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <PeiCore/PeiFoundation.h>

#include <Library/CpldDecode/CpldDecode.h>
#include <Library/HobLib.h>
#include <Library/SysHostPointerLib/SysHostPointerLib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sim {

namespace {

constexpr UINTN REG_ACCESS_FUNCTION_TABLE = 0xF0;
constexpr UINTN REG_ACCESS_FLAT_ADDRESS   = 3;

/**
  Register address record: word 0 the PCI location (bus 27:20, device
  19:15, function 14:12, register 11:0), word 1 segment (15:0) and count
  (31:16), word 2 access type (7:0) and width code (11:8), word 3 the
  attribute buffer.
**/
constexpr UINT32 RECORD_LOCATION_MASK   = 0x0FFFFFFF;
constexpr UINT32 RECORD_SEGMENT_MASK    = 0x0000FFFF;
constexpr UINT32 RECORD_TYPE_MASK       = 0x000000FF;
constexpr UINT32 RECORD_WIDTH_SHIFT     = 8;
constexpr UINT32 RECORD_WIDTH_MASK      = 0xF;
constexpr UINT32 ACCESS_PCI_CONFIG      = 0;
constexpr UINT32 WIDTH_CODE_64BIT       = 3;    // 0-3: 8, 16, 32, 64 bits
constexpr UINT32 PCI_REGISTER_MASK      = 0xFFF;
/** The answer for a record the service cannot resolve. **/
constexpr UINTN  NO_ADDRESS             = 0;

/** One call of the service's flat-address function, as the boot report shows it. **/
struct REG_ACCESS_CALL {
  UINT32  Record[4];
  UINTN   Answer;
};

class HOST_STATE_TABLE;
/** The part of the boot that runs (RunBoot is not reentrant); the service's functions get no context. **/
HOST_STATE_TABLE *mActiveTable = nullptr;

/**
  Flat memory address of the register a record names, as the service
  computes it: only PCI configuration accesses (type 0) of segment 0 with
  a width of 8 to 64 bits, aligned to that width, have one; every other
  record gets 0.
**/
UINTN
RegAccessAddress (
  CONST UINT32  *Record
  )
{
  const UINT32 Location = Record[0];
  const UINT32 Width    = (Record[2] >> RECORD_WIDTH_SHIFT) & RECORD_WIDTH_MASK;
  if ((Location & ~RECORD_LOCATION_MASK) != 0 || (Record[1] & RECORD_SEGMENT_MASK) != 0 ||
      (Record[2] & RECORD_TYPE_MASK) != ACCESS_PCI_CONFIG || Width > WIDTH_CODE_64BIT ||
      ((Location & PCI_REGISTER_MASK) & ((1u << Width) - 1)) != 0) {
    return NO_ADDRESS;
  }
  return static_cast<UINTN>(BOARD::PCIE_BASE + Location);
}

// The service's functions take the record as the module passes it: called
// through another function type, the call would be undefined.
UINTN EFIAPI RegAccessFlatAddress (REGISTER_ADDRESS_RECORD *Record);

UINTN EFIAPI
RegAccessUnsupported (
  REGISTER_ADDRESS_RECORD  *Record
  )
{
  return 0;
}

struct REG_ACCESS_SERVICE {
  alignas (8) UINT8 Block[0x100];
  REGISTER_FLAT_ADDRESS_GET Functions[8];
};

bool
ReadToml (
  BOARD_TOML         &Toml,
  HOST_STATE_TABLE_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Pei = Toml.Section ("pei")) {
    Pei->Bool ("sys_host_table_present", &Board.SysHostTablePresent);
    // A size says there is a table: of that many bytes.
    uint64_t Bytes = 0;
    if (Pei->ReadUnsigned ("sys_host_table_bytes", 0, HOB_GUID_DATA_MAX, &Bytes)) {
      Board.SysHostTableBytes   = static_cast<UINT32>(Bytes);
      Board.SysHostTablePresent = TRUE;
    }
  }

  return true;
}

class HOST_STATE_TABLE : public BOARD_PART {
public:
  explicit HOST_STATE_TABLE (const HOST_STATE_TABLE_DESCRIPTION &Description) : mDescription (Description)
  {
    mActiveTable = this;
  }
  ~HOST_STATE_TABLE () override { mActiveTable = nullptr; }

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (!mDescription.SysHostTablePresent) {
      return;
    }
    mBoard = &Boot.Board;

    PrepareRegAccessService ();

    CONST EFI_PEI_SERVICES **Services = Boot.Foundation->Services ();
    VOID                   *Hob       = nullptr;
    const UINT32 Bytes  = mDescription.SysHostTableBytes;
    EFI_STATUS   Status = (*Services)->CreateHob (Services, EFI_HOB_TYPE_GUID_EXTENSION,
                                                  static_cast<UINT16>(sizeof (EFI_HOB_GUID_TYPE) + Bytes), &Hob);
    if (CheckFoundationCall (Boot, Status, "create the host-state pointer table HOB") && Hob != nullptr) {
      auto *GuidHob = static_cast<EFI_HOB_GUID_TYPE *>(Hob);
      GuidHob->Name = gSysHostPointerTableHobGuid;
      auto *Table   = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob));
      std::memset (Table, 0, Bytes);
      UINT64 Slot = reinterpret_cast<UINTN>(mRegAccess.Block);
      if (Bytes >= (SYS_HOST_POINTER_REG_ACCESS + 1) * sizeof Slot) {
        std::memcpy (Table + SYS_HOST_POINTER_REG_ACCESS * 8, &Slot, sizeof Slot);
      }
    }
  }

  /** The service's answer to one call, seen in the trace and kept for the report. **/
  UINTN
  Answer (
    CONST UINT32  *Record
    )
  {
    REG_ACCESS_CALL Call = { { Record[0], Record[1], Record[2], Record[3] }, RegAccessAddress (Record) };
    mCalls.push_back (Call);
    if (mBoard != nullptr) {
      mBoard->TraceEvent ("host register-access service: " + CallText (Call));
    }
    return Call.Answer;
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (!mDescription.SysHostTablePresent) {
      return;
    }
    nlohmann::ordered_json   Json = nlohmann::ordered_json::array ();
    std::vector<std::string> Lines;
    for (const REG_ACCESS_CALL &Call : mCalls) {
      Json.push_back ({ { "record", Call.Record }, { "address", Call.Answer } });
      Lines.push_back (CallText (Call));
    }
    if (Lines.empty ()) {
      Lines.push_back ("not called");
    }
    Boot.Result.Parts.push_back (MakeReportPart ("Host register-access service (host-state table slot 2)", std::move (Lines),
                                                 "reg_access_calls", std::move (Json)));
  }

private:
  static std::string
  CallText (
    const REG_ACCESS_CALL  &Call
    )
  {
    char Text[96];
    std::snprintf (Text, sizeof Text, "record %08Xh %08Xh %08Xh %08Xh -> %08llXh", Call.Record[0], Call.Record[1],
                   Call.Record[2], Call.Record[3], static_cast<unsigned long long>(Call.Answer));
    return Text;
  }

  VOID
  PrepareRegAccessService ()
  {
    std::memset (mRegAccess.Block, 0, sizeof mRegAccess.Block);
    for (auto &Function : mRegAccess.Functions) {
      Function = RegAccessUnsupported;
    }
    mRegAccess.Functions[REG_ACCESS_FLAT_ADDRESS] = RegAccessFlatAddress;
    UINTN Table = reinterpret_cast<UINTN>(&mRegAccess.Functions[0]);
    std::memcpy (mRegAccess.Block + REG_ACCESS_FUNCTION_TABLE, &Table, sizeof Table);
  }

  const HOST_STATE_TABLE_DESCRIPTION  &mDescription;
  REG_ACCESS_SERVICE                  mRegAccess{};
  BOARD                               *mBoard = nullptr;
  std::vector<REG_ACCESS_CALL>        mCalls;
};

UINTN EFIAPI
RegAccessFlatAddress (
  REGISTER_ADDRESS_RECORD  *Record
  )
{
  const UINT32 Words[4] = { Record->Location, Record->SegmentCount, Record->AccessTypeWidth, Record->Attributes };
  return mActiveTable != nullptr ? mActiveTable->Answer (Words) : RegAccessAddress (Words);
}

} // namespace

const BOARD_PART_TYPE<HOST_STATE_TABLE_DESCRIPTION> gHostStateTable = { "host-state-table", ReadToml, CreatePart<HOST_STATE_TABLE> };

} // namespace sim
