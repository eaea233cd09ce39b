/** @file
  The PEI Foundation of a boot: its services and budgets as a part of the
  board description, and the object that runs it for RunBoot (the memory it
  hands out, start, permanent memory, the HOBs and PPIs left at the end).
**/
#ifndef SIMULATOR_BOARD_PEI_FOUNDATION_PART_H_
#define SIMULATOR_BOARD_PEI_FOUNDATION_PART_H_

#include <Part/BoardPart.h>

#include <PiPei.h>

#include <memory>

namespace sim {

/** Keys of [pei] that belong to the PEI Foundation itself. **/
struct PEI_FOUNDATION_DESCRIPTION {
  BOOLEAN   ModuleGlobalsWritable  = TRUE;      // FALSE: execute-in-place, stores lost
  BOOLEAN   PciCfgPresent          = TRUE;
  BOOLEAN   StatusCodePresent      = TRUE;
  BOOLEAN   InstallPermanentMemory = TRUE;      // after the entry returns
  BOOLEAN   PermanentMemoryBeforeEntry = FALSE; // TRUE: installed before the module is dispatched (it runs from RAM)
  UINT32    HobBudget              = 64 * 1024; // bytes of HOB space
  UINT32    PoolBudget             = 64 * 1024; // bytes of pool
};

/** Reads the PEI Foundation keys of [pei]; RunBoot itself runs the foundation. **/
extern const BOARD_PART_TYPE<PEI_FOUNDATION_DESCRIPTION> gPeiFoundationPart;

class BOOT_MEMORY;

/**
  The PEI Foundation model of one boot with its HOB, pool and permanent HOB
  memory. Status codes reported to it land in the boot result.
**/
class BOOT_FOUNDATION {
public:
  BOOT_FOUNDATION (const PEI_FOUNDATION_DESCRIPTION &Description, BOOT_RESULT &Result);
  ~BOOT_FOUNDATION ();
  BOOT_FOUNDATION (const BOOT_FOUNDATION &)            = delete;
  BOOT_FOUNDATION &operator= (const BOOT_FOUNDATION &) = delete;

  peicore::PEI_FOUNDATION &Foundation () { return *mFoundation; }

  /** What the model's Initialize returned: an error means there is no PEI Services table to boot with. **/
  EFI_STATUS StartStatus () const { return mStartStatus; }

  /**
    The later PEI event of the foundation: permanent memory, when the board
    installs it (once: before the entry or after it). A failure is recorded
    in the boot result's BootErrors.
  **/
  VOID InstallPermanentMemory (BOOT_RESULT &Result);

  /** The HOB list (the record HOB found in it) and the PPIs in installation order. **/
  VOID Collect (BOOT_RESULT &Result);

private:
  const PEI_FOUNDATION_DESCRIPTION          &mDescription;
  std::unique_ptr<BOOT_MEMORY>              mMemory;
  std::unique_ptr<peicore::PEI_FOUNDATION>  mFoundation;
  UINT8                                     *mPermanentHobMemory = nullptr;
  size_t                                    mPermanentHobSize    = 0;
  EFI_STATUS                                mStartStatus         = EFI_NOT_STARTED;
  BOOLEAN                                   mMemoryInstalled     = FALSE;
};

} // namespace sim

#endif // SIMULATOR_BOARD_PEI_FOUNDATION_PART_H_
