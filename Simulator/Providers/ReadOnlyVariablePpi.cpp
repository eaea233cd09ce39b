/** @file
  The read-only variable PPI: installed when the board has it; the module
  only locates it.
**/
#include "ReadOnlyVariablePpi.h"

#include <Board/BoardDescription.h>
#include <Board/TomlReader.h>
#include <PeiCore/PeiFoundation.h>

#include <Ppi/ReadOnlyVariable2.h>

namespace sim {

namespace {

bool
ReadToml (
  BOARD_TOML         &Toml,
  BOARD_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Pei = Toml.Section ("pei")) {
    Pei->Bool ("read_only_variable_ppi", &Board.ReadOnlyVariablePpi);
  }

  return true;
}

class READ_ONLY_VARIABLE : public BOARD_PART {
public:
  explicit READ_ONLY_VARIABLE (const READ_ONLY_VARIABLE_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (mDescription.ReadOnlyVariablePpi) {
      Boot.Foundation->InstallPpi (&mList);
    }
  }

private:
  const READ_ONLY_VARIABLE_DESCRIPTION  &mDescription;
  EFI_PEI_READ_ONLY_VARIABLE2_PPI       mPpi  = { nullptr, nullptr };
  EFI_PEI_PPI_DESCRIPTOR                mList = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiReadOnlyVariable2PpiGuid, &mPpi
  };
};

std::unique_ptr<BOARD_PART>
Create (
  const BOARD_DESCRIPTION  &Board
  )
{
  return std::make_unique<READ_ONLY_VARIABLE>(Board);
}

} // namespace

const BOARD_PART_TYPE gReadOnlyVariablePpi = { "read-only-variable-ppi", ReadToml, Create };

} // namespace sim
