/** @file
  A host-state pointer table HOB built by a silicon module before this one,
  with that module's register-access service in slot 2: the word at F0h of
  the service block points to a function table whose fourth function turns
  a register address record into the flat memory address of a PCI
  configuration register.
**/
#include "HostStateTable.h"

#include <Board/BoardDescription.h>
#include <Board/TomlReader.h>
#include <Core/Board.h>
#include <PeiCore/PeiFoundation.h>

#include <Library/SysHostPointerLib/SysHostPointerLib.h>

#include <cstring>

namespace sim {

namespace {

constexpr UINTN REG_ACCESS_FUNCTION_TABLE = 0xF0;
constexpr UINTN REG_ACCESS_FLAT_ADDRESS   = 3;

UINTN EFIAPI
RegAccessFlatAddress (
  CONST UINT32  *Record
  )
{
  // Word 0: bus 27:20, device 19:15, function 14:12, register 11:0.
  return static_cast<UINTN>(BOARD::PCIE_BASE + (Record[0] & 0x0FFFFFFF));
}

UINTN EFIAPI
RegAccessUnsupported (
  CONST UINT32  *Record
  )
{
  return 0;
}

struct REG_ACCESS_SERVICE {
  alignas (8) UINT8 Block[0x100];
  UINTN (EFIAPI *Functions[8])(CONST UINT32 *Record);
};

bool
ReadToml (
  BOARD_TOML         &Toml,
  BOARD_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Pei = Toml.Section ("pei")) {
    Pei->Bool ("sys_host_table_present", &Board.SysHostTablePresent);
  }

  return true;
}

class HOST_STATE_TABLE : public BOARD_PART {
public:
  explicit HOST_STATE_TABLE (const HOST_STATE_TABLE_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (!mDescription.SysHostTablePresent) {
      return;
    }

    PrepareRegAccessService ();

    CONST EFI_PEI_SERVICES **Services = Boot.Foundation->Services ();
    VOID                   *Hob       = nullptr;
    EFI_STATUS Status = (*Services)->CreateHob (Services, EFI_HOB_TYPE_GUID_EXTENSION,
                                                static_cast<UINT16>(sizeof (EFI_HOB_GUID_TYPE) +
                                                                    SYS_HOST_POINTER_TABLE_SIZE), &Hob);
    if (CheckFoundationCall (Boot, Status, "create the host-state pointer table HOB") && Hob != nullptr) {
      auto *GuidHob = static_cast<EFI_HOB_GUID_TYPE *>(Hob);
      GuidHob->Name = gSysHostPointerTableHobGuid;
      auto *Table   = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob));
      std::memset (Table, 0, SYS_HOST_POINTER_TABLE_SIZE);
      UINT64 Slot = reinterpret_cast<UINTN>(mRegAccess.Block);
      std::memcpy (Table + SYS_HOST_POINTER_REG_ACCESS * 8, &Slot, sizeof Slot);
    }
  }

private:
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
};

} // namespace

const BOARD_PART_TYPE gHostStateTable = { "host-state-table", ReadToml, CreatePart<HOST_STATE_TABLE> };

} // namespace sim
