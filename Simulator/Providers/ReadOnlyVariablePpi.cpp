/** @file
  The read-only variable PPI: installed when the board has it; the module
  only locates it.
**/
#include "ReadOnlyVariablePpi.h"

#include <Part/TomlReader.h>
#include <Providers/ProvidedPpi.h>

#include <Ppi/ReadOnlyVariable2.h>

namespace sim {

namespace {

bool
ReadToml (
  BOARD_TOML         &Toml,
  READ_ONLY_VARIABLE_DESCRIPTION  &Board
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
      CheckFoundationCall (Boot, mPpi.Install (*Boot.Foundation), "install the read-only variable PPI");
    }
  }

private:
  const READ_ONLY_VARIABLE_DESCRIPTION           &mDescription;
  // Both service pointers are null, so a module may locate this interface but must not call
  // through it.
  PROVIDED_PPI<EFI_PEI_READ_ONLY_VARIABLE2_PPI>  mPpi{ gEfiPeiReadOnlyVariable2PpiGuid, { nullptr, nullptr } };
};

} // namespace

const BOARD_PART_TYPE<READ_ONLY_VARIABLE_DESCRIPTION> gReadOnlyVariablePpi = { "read-only-variable-ppi", ReadToml, CreatePart<READ_ONLY_VARIABLE> };

} // namespace sim
