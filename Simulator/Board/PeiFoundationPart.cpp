/** @file
  The PEI Foundation of a boot: the [pei] keys of the foundation itself, the
  memory it hands out, start-up, permanent memory and what is left in it.
**/
#include "PeiFoundationPart.h"

#include <Part/TomlReader.h>

#include <PeiCore/PeiFoundation.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <sys/mman.h>

#include <cstring>
#include <string>

namespace sim {

/**
  Memory the PEI Foundation hands out (HOB lists and pool), mapped at a fixed
  address when it is free there, so that every boot of the same board sees
  the same addresses, as a real board does, and the console text (which
  prints some of them) is the same from run to run.
**/
class BOOT_MEMORY {
public:
  static constexpr UINTN FIXED_BASE = 0x7E000000;

  explicit BOOT_MEMORY (size_t Size) : mSize ((Size + 0xFFF) & ~static_cast<size_t>(0xFFF))
  {
    //
    // The arena of the last boot is kept mapped for the next one of the same
    // size: cleared, it holds what a new mapping would (zeros, at the same
    // address), without faulting every page in again.
    //
    if (mSpare != nullptr && mSpareSize == mSize) {
      mBase  = mSpare;
      mSpare = nullptr;
      std::memset (mBase, 0, mSize);
      return;
    }
    VOID *Want = reinterpret_cast<VOID *>(FIXED_BASE);
    mBase      = mmap (Want, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mBase == MAP_FAILED || mBase != Want) {
      if (mBase != MAP_FAILED) {
        munmap (mBase, mSize);
      }
      mBase = mmap (nullptr, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (mBase == MAP_FAILED) {
      mBase = nullptr;
      mSize = 0;
    }
  }
  ~BOOT_MEMORY ()
  {
    if (mBase == nullptr) {
      return;
    }
    // Only an arena at the fixed address is kept: a new one would be there too.
    if (mBase != reinterpret_cast<VOID *>(FIXED_BASE)) {
      munmap (mBase, mSize);
      return;
    }
    if (mSpare != nullptr) {
      munmap (mSpare, mSpareSize);
    }
    mSpare     = mBase;
    mSpareSize = mSize;
  }
  BOOT_MEMORY (const BOOT_MEMORY &)            = delete;
  BOOT_MEMORY &operator= (const BOOT_MEMORY &) = delete;

  /** Next Size bytes, 4 KiB aligned; nullptr when the arena is exhausted. **/
  UINT8 *
  Take (size_t Size)
  {
    size_t Rounded = (Size + 0xFFF) & ~static_cast<size_t>(0xFFF);
    if (mBase == nullptr || mUsed + Rounded > mSize) {
      return nullptr;
    }
    UINT8 *Block = static_cast<UINT8 *>(mBase) + mUsed;
    mUsed += Rounded;
    return Block;
  }

private:
  VOID    *mBase = nullptr;
  size_t  mSize  = 0;
  size_t  mUsed  = 0;
  /** The last boot's arena, kept for the next; boots run one at a time. **/
  static inline VOID    *mSpare     = nullptr;
  static inline size_t  mSpareSize  = 0;
};

namespace {

/** HOB and pool budgets beyond this are mistakes, not boards. **/
constexpr UINT64 MAX_BUDGET_BYTES = 16u << 20;

bool
ReadToml (
  BOARD_TOML         &Toml,
  PEI_FOUNDATION_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Pei = Toml.Section ("pei")) {
    Pei->Bool ("module_globals_writable", &Board.ModuleGlobalsWritable);
    Pei->Bool ("pci_cfg", &Board.PciCfgPresent);
    Pei->Bool ("status_code", &Board.StatusCodePresent);
    Pei->Bool ("install_permanent_memory", &Board.InstallPermanentMemory);
    Pei->Bool ("permanent_memory_before_entry", &Board.PermanentMemoryBeforeEntry);
    // The PEI Foundation needs room for its PHIT and end-of-list HOBs at least.
    Pei->Unsigned ("hob_budget", &Board.HobBudget, MAX_BUDGET_BYTES, peicore::PEI_MIN_HOB_MEMORY_SIZE);
    Pei->Unsigned ("pool_budget", &Board.PoolBudget, MAX_BUDGET_BYTES);
  }

  return true;
}

//
// Status code service of the PEI Foundation.
//
EFI_STATUS
StatusCodeHandler (
  VOID                        *Context,
  EFI_STATUS_CODE_TYPE        Type,
  EFI_STATUS_CODE_VALUE       Value,
  UINT32                      Instance,
  CONST EFI_GUID              *CallerId,
  CONST EFI_STATUS_CODE_DATA  *Data
  )
{
  static_cast<BOOT_RESULT *>(Context)->StatusCodes.push_back ({ Type, Value, Instance });
  return EFI_SUCCESS;
}

VOID
CollectHobs (
  VOID         *HobList,
  BOOT_RESULT  &Result
  )
{
  EFI_PEI_HOB_POINTERS Hob;
  Hob.Raw = static_cast<UINT8 *>(HobList);
  // The list is bounded by its end HOB; a zero-length HOB would be corrupt.
  for (size_t Guard = 0; Hob.Raw != nullptr && Guard < 100000; Guard++) {
    if (END_OF_HOB_LIST (Hob) || GET_HOB_LENGTH (Hob) < sizeof (EFI_HOB_GENERIC_HEADER)) {
      break;
    }
    HOB_INFO Info{};
    Info.HobType = GET_HOB_TYPE (Hob);
    if (Info.HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      Info.Name = Hob.Guid->Name;
      auto *Data = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob.Raw));
      Info.Data.assign (Data, Data + GET_GUID_HOB_DATA_SIZE (Hob.Raw));
      //
      // The module builds its record last of its HOBs: the record is the
      // last HOB of its GUID built after the entry was called. Any other of
      // that GUID (another module's from before, or a setup HOB the module
      // built from a defaults record under that GUID) is counted, not taken
      // for it.
      //
      if (std::memcmp (&Info.Name, &gPlatformInfoRecordGuid, sizeof (EFI_GUID)) == 0) {
        if (Result.Hobs.size () < Result.HobsBeforeEntry) {
          Result.ForeignRecordHobs++;
        } else {
          Result.ForeignRecordHobs += Result.Record.has_value () ? 1 : 0;
          Result.Record = Info.Data;
        }
      }
    }
    Result.Hobs.push_back (std::move (Info));
    Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob));
  }
}

} // namespace

const BOARD_PART_TYPE<PEI_FOUNDATION_DESCRIPTION> gPeiFoundationPart = { "pei-foundation", ReadToml, nullptr };

BOOT_FOUNDATION::BOOT_FOUNDATION (
  const PEI_FOUNDATION_DESCRIPTION  &Description,
  BOOT_RESULT                       &Result
  )
  : mDescription (Description)
{
  //
  // The buffers outlive the boot's call-backs; the pre-memory HOB area is
  // poisoned when the list moves.
  //
  const size_t HobSize  = (Description.HobBudget + 7) & ~static_cast<size_t>(7);
  const size_t PoolSize = (Description.PoolBudget + 7) & ~static_cast<size_t>(7);
  mPermanentHobSize     = HobSize * 2 + 4096;
  mMemory               = std::make_unique<BOOT_MEMORY>(HobSize + PoolSize + mPermanentHobSize + 3 * 4096);
  UINT8 *HobMemory      = mMemory->Take (HobSize);
  UINT8 *PoolMemory     = mMemory->Take (PoolSize);
  mPermanentHobMemory   = mMemory->Take (mPermanentHobSize);

  mFoundation = std::make_unique<peicore::PEI_FOUNDATION> ();
  peicore::PEI_FOUNDATION_CONFIG Config{};
  Config.HobMemory         = HobMemory;
  Config.HobMemorySize     = HobMemory != nullptr ? HobSize : 0;
  Config.PoolMemory        = PoolMemory;
  Config.PoolMemorySize    = PoolMemory != nullptr ? PoolSize : 0;
  Config.PciCfgPresent     = Description.PciCfgPresent;
  Config.StatusCodeHandler = Description.StatusCodePresent ? StatusCodeHandler : nullptr;
  Config.StatusCodeContext = &Result;
  Config.BootMode          = BOOT_WITH_FULL_CONFIGURATION;
  mStartStatus             = mFoundation->Initialize (Config);
}

BOOT_FOUNDATION::~BOOT_FOUNDATION () = default;

VOID
BOOT_FOUNDATION::InstallPermanentMemory (
  BOOT_RESULT  &Result
  )
{
  if ((mDescription.InstallPermanentMemory || mDescription.PermanentMemoryBeforeEntry) && !mMemoryInstalled) {
    mMemoryInstalled = TRUE;
    EFI_STATUS Status = mFoundation->InstallPermanentMemory (mPermanentHobMemory,
                                                             mPermanentHobMemory != nullptr ? mPermanentHobSize : 0);
    CheckFoundationCall (Result, Status, "install permanent memory");
  }
}

VOID
BOOT_FOUNDATION::Collect (
  BOOT_RESULT  &Result
  )
{
  CollectHobs (mFoundation->HobList (), Result);
  for (UINTN Index = 0; Index < mFoundation->InstalledPpiCount (); Index++) {
    Result.Ppis.push_back (*mFoundation->InstalledPpi (Index)->Guid);
  }
}

} // namespace sim
