/** @file
  One PPI a provider installs: the interface structure and the one-entry
  descriptor list that points at it, kept together for as long as the
  provider exists (the PPI database holds the descriptor's address).
**/
#ifndef SIMULATOR_PROVIDERS_PROVIDED_PPI_H_
#define SIMULATOR_PROVIDERS_PROVIDED_PPI_H_

#include <PeiCore/PeiFoundation.h>

namespace sim {

template <typename PPI>
class PROVIDED_PPI {
public:
  PROVIDED_PPI (
    const EFI_GUID  &Guid,
    const PPI       &Interface
    )
    : mPpi (Interface),
      mList{ EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &Guid, &mPpi }
  {
  }

  PROVIDED_PPI (const PROVIDED_PPI &)            = delete;
  PROVIDED_PPI &operator= (const PROVIDED_PPI &) = delete;

  [[nodiscard]] EFI_STATUS Install (peicore::PEI_FOUNDATION &Foundation) { return Foundation.InstallPpi (&mList); }

private:
  PPI                     mPpi;
  EFI_PEI_PPI_DESCRIPTOR  mList;
};

} // namespace sim

#endif // SIMULATOR_PROVIDERS_PROVIDED_PPI_H_
