/** @file
  The MP services PPI: the number of processors, who is running, and
  StartupAllAPs, which runs the procedure on each application processor in
  turn. Installed before permanent memory or, as usual, after it.
**/
#include "MpServicesPpi.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <Providers/ProvidedPpi.h>

#include <Ppi/MpServices.h>

namespace sim {

namespace {

// Two [pei] options choose whether the PPI is offered and at which stage, Install or LaterPei. The
// static PPI functions find the live part through mActive and take the processor count and current
// processor from its board. StartupAllAPs starts no real processors: it changes the board's
// current processor and calls the procedure synchronously, so WhoAmI called from inside the
// procedure answers with the processor being simulated.
bool
ReadToml (
  BOARD_TOML         &Toml,
  MP_SERVICES_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Pei = Toml.Section ("pei")) {
    Pei->Bool ("mp_services_ppi", &Board.MpServicesPpi);
    Pei->Bool ("mp_services_before_memory", &Board.MpServicesBeforeMemory);
  }

  return true;
}

class MP_SERVICES : public BOARD_PART {
public:
  explicit MP_SERVICES (const MP_SERVICES_DESCRIPTION &Description) : mDescription (Description) { mActive = this; }
  ~MP_SERVICES () override { mActive = nullptr; }

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Set even when nothing is installed here, because the PPI functions use mBoard after a later
    // install from LaterPei too.
    mBoard = &Boot.Board;
    if (mDescription.MpServicesPpi && mDescription.MpServicesBeforeMemory) {
      CheckFoundationCall (Boot, mPpi.Install (*Boot.Foundation), "install the MP services PPI");
    }
  }

  VOID
  LaterPei (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // The complement of the test in Install, so at most one of the two steps installs mPpi.
    if (mDescription.MpServicesPpi && !mDescription.MpServicesBeforeMemory) {
      CheckFoundationCall (Boot, mPpi.Install (*Boot.Foundation), "install the MP services PPI");
    }
  }

private:
  static EFI_STATUS EFIAPI
  GetNumberOfProcessors (
    CONST EFI_PEI_SERVICES   **PeiServices,
    EFI_PEI_MP_SERVICES_PPI  *This,
    UINTN                    *NumberOfProcessors,
    UINTN                    *NumberOfEnabledProcessors
    )
  {
    // Both pointers are checked before either is written, so a failed call leaves the outputs
    // untouched. Every processor counts as enabled.
    if (NumberOfProcessors == nullptr || NumberOfEnabledProcessors == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *NumberOfProcessors        = mActive->mBoard->ProcessorCount ();
    *NumberOfEnabledProcessors = *NumberOfProcessors;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI
  StartupAllAPs (
    CONST EFI_PEI_SERVICES   **PeiServices,
    EFI_PEI_MP_SERVICES_PPI  *This,
    EFI_AP_PROCEDURE         Procedure,
    BOOLEAN                  SingleThread,
    UINTN                    TimeoutInMicroSeconds,
    VOID                     *ProcedureArgument
    )
  {
    BOARD &Board = *mActive->mBoard;
    if (Procedure == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // A board with a single processor has no application processor to run on. A null Procedure is
    // rejected earlier, whatever the count.
    if (Board.ProcessorCount () < 2) {
      return EFI_NOT_STARTED;
    }
    // SingleThread and the time-out are only traced; the procedure runs on one processor after
    // another in either case, and each call must return before the next begins.
    Board.TraceEvent ("MP services: StartupAllAPs single-thread " + std::to_string (SingleThread) + " time-out " +
                      std::to_string (TimeoutInMicroSeconds) + " us");
    UINTN Caller = Board.CurrentCpu ();
    // Processor 0 is skipped: with four processors the procedure runs as 1, 2 and 3.
    for (UINTN Index = 1; Index < Board.ProcessorCount (); Index++) {
      Board.SetCurrentCpu (Index);
      Procedure (ProcedureArgument);
    }
    // Without this, the caller would go on as the last processor of the loop.
    Board.SetCurrentCpu (Caller);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI
  WhoAmI (
    CONST EFI_PEI_SERVICES   **PeiServices,
    EFI_PEI_MP_SERVICES_PPI  *This,
    UINTN                    *ProcessorNumber
    )
  {
    if (ProcessorNumber == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *ProcessorNumber = mActive->mBoard->CurrentCpu ();
    return EFI_SUCCESS;
  }

  static inline MP_SERVICES  *mActive = nullptr;

  const MP_SERVICES_DESCRIPTION          &mDescription;
  BOARD                                  *mBoard = nullptr;
  PROVIDED_PPI<EFI_PEI_MP_SERVICES_PPI>  mPpi{
    gEfiPeiMpServicesPpiGuid, { GetNumberOfProcessors, nullptr, StartupAllAPs, nullptr, nullptr, nullptr, WhoAmI }
  };
};

} // namespace

const BOARD_PART_TYPE<MP_SERVICES_DESCRIPTION> gMpServicesPpi = { "mp-services-ppi", ReadToml, CreatePart<MP_SERVICES> };

} // namespace sim
