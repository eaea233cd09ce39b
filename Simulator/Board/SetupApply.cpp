/** @file
  ReadSetupField of the module, called for each named setup variable after
  the module entry, the way a later module of the boot would read it.
**/
#include "SetupApply.h"
#include "BoardDescription.h"

#include <Library/SetupLib/SetupLib.h>
#include <Providers/SetupDefaultsVolume.h>

#include <Formats/SetupDefaults/SetupImage.h>

#include <cstring>

namespace sim {

std::vector<std::string>
SetupVariableNames ()
{
  std::vector<std::string> Names;
  for (const setup::SETUP_VARIABLE &Variable : setup::SetupVariables ()) {
    Names.push_back (Variable.Name);
  }

  return Names;
}

bool
IsSetupVariableName (
  const std::string  &Name
  )
{
  return setup::FindSetupVariableByName (Name) >= 0;
}

std::vector<SETUP_APPLY_RESULT>
ApplySetupVariables (
  const BOARD_DESCRIPTION         &Board,
  const std::vector<std::string>  &Variables,
  BOOT_RESULT                     *Boot
  )
{
  std::vector<SETUP_APPLY_RESULT> Results;
  for (const std::string &Name : Variables) {
    SETUP_APPLY_RESULT Result;
    Result.Variable = Name;
    Result.Guid     = SetupVariableGuid (Name);
    Results.push_back (std::move (Result));
  }

  BOOT_OPTIONS Options;
  Options.AfterEntry = [&Results](VOID *HobList) {
    for (SETUP_APPLY_RESULT &Result : Results) {
      UINT8 Byte = 0;
      Result.Status = StatusTo32 (ReadSetupField (&Result.Guid, 0, 1, &Byte));
    }
  };
  BOOT_RESULT Outcome = RunBoot (Board, Options);

  // The first HOB of a GUID is the one the module reads and changes.
  for (SETUP_APPLY_RESULT &Result : Results) {
    for (const HOB_INFO &Hob : Outcome.Hobs) {
      if (Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION && std::memcmp (&Hob.Name, &Result.Guid, sizeof (EFI_GUID)) == 0) {
        Result.Data = Hob.Data;
        break;
      }
    }
  }

  if (Boot != nullptr) {
    *Boot = std::move (Outcome);
  }
  return Results;
}

} // namespace sim
