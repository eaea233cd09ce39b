/** @file
  One boot of the module on a simulated board.

  The board gets its devices, the PEI Foundation model its HOB and pool
  memory, the other modules' PPIs are installed as the board description
  asks, and the module entry runs. Afterwards permanent memory is installed
  (the HOB list moves) and the MP services appear, so the module's
  call-backs run as on a real boot. Then the results are collected. Each
  board part (BoardParts()) does its share of every phase.

  RunBoot binds the board to the host backend for the duration of the boot;
  it is not reentrant.
**/
#include "Boot.h"

#include "BoardParts.h"

#include <Core/BootProfile.h>
#include <Host/HostPlatformSettings.h>
#include <PeiCore/PeiFoundation.h>

#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace sim {

namespace {

using PART_LIST = std::vector<std::unique_ptr<BOARD_PART>>;

/** A new power-on: module globals back at their built-in values, a board with no devices yet. **/
std::unique_ptr<BOARD>
PowerOn (
  const BOARD_DESCRIPTION  &Description,
  const BOOT_OPTIONS       &Options
  )
{
  HostModuleGlobalsReset ();
  auto Board = std::make_unique<BOARD> ();
  Board->EnableTrace (Options.KeepTrace || Options.Profile);
  if (Options.Profile && !Options.KeepTrace) {
    // Names for the profile, no entries kept.
    Board->SetTraceLimit (0);
  }
  Board->SetReadHolds (Options.ReadHolds);
  Board->SetModuleGlobalsWritable (Description.ModuleGlobalsWritable);
  return Board;
}

PART_LIST
CreateParts (
  const BOARD_DESCRIPTION  &Description
  )
{
  PART_LIST Parts;
  for (const PART_ENTRY &Type : BoardParts ()) {
    if (auto Part = Type.Create (Description)) {
      Parts.push_back (std::move (Part));
    }
  }

  return Parts;
}

/** Run one hook of every part, in part order. **/
VOID
EachPart (
  PART_LIST     &Parts,
  BOOT_CONTEXT  &Boot,
  VOID          (BOARD_PART::*Hook)(BOOT_CONTEXT &)
  )
{
  for (auto &Part : Parts) {
    ((*Part).*Hook) (Boot);
  }
}

} // namespace

/** What an assertion of the module writes after its text (DebugAssert). **/
constexpr UINT16 ASSERT_POST_CODE_PORT = 0xCB0;
constexpr UINT32 ASSERT_POST_CODE      = 0xD2;

BOOT_RESULT
RunBoot (
  const BOARD_DESCRIPTION  &Description,
  const BOOT_OPTIONS       &Options
  )
{
  BOOT_RESULT  Result;
  // The module of this boot is the build the board runs (its platform settings).
  HOST_PLATFORM_SETTINGS_PATCH Settings (Description.ModuleSettings);
  auto         Board = PowerOn (Description, Options);
  PART_LIST    Parts = CreateParts (Description);
  BOOT_CONTEXT Boot{ *Board, nullptr, Result };

  EachPart (Parts, Boot, &BOARD_PART::Attach);

  BOOT_FOUNDATION Pei (Description, Result);
  if (!CheckFoundationCall (Boot, Pei.StartStatus (), "start the PEI Foundation with " +
                                                       std::to_string (Description.HobBudget) + " bytes of HOB space and " +
                                                       std::to_string (Description.PoolBudget) + " bytes of pool")) {
    // No PEI Services table: nothing of PEI can run, the module included,
    // and nothing is left to collect.
    return Result;
  }
  Boot.Foundation = &Pei.Foundation ();
  HostPlatformBind (Board.get ());
  Board->SetPeiServicesPointer (Pei.Foundation ().Services ());

  //
  // A module dispatched after memory (as a real PEI Foundation does with a
  // PEIM whose dependencies appear only then) finds the HOB list already
  // in permanent memory and the memory PPI installed.
  //
  if (Description.PermanentMemoryBeforeEntry) {
    Pei.InstallPermanentMemory (Result);
  }
  EachPart (Parts, Boot, &BOARD_PART::Install);

  EFI_PEI_HOB_POINTERS Hob;
  for (Hob.Raw = static_cast<UINT8 *>(Pei.Foundation ().HobList ());
       Hob.Raw != nullptr && !END_OF_HOB_LIST (Hob) && GET_HOB_LENGTH (Hob) >= sizeof (EFI_HOB_GENERIC_HEADER);
       Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob))) {
    Result.HobsBeforeEntry++;
  }

  UINT64                        Start   = Board->Clock ().NowNs ();
  std::shared_ptr<BOOT_PROFILE> Profile = Options.Profile ? std::make_shared<BOOT_PROFILE> () : nullptr;
  Board->AttachProfile (Profile.get ());
  Result.ModuleRan = TRUE;
  Result.Status    = StatusTo32 (_ModuleEntryPoint (nullptr, Pei.Foundation ().Services ()));
  if (Options.AfterEntry) {
    Options.AfterEntry (Pei.Foundation ().HobList ());
  }

  Pei.InstallPermanentMemory (Result);
  EachPart (Parts, Boot, &BOARD_PART::LaterPei);
  Result.ElapsedUs = (Board->Clock ().NowNs () - Start) / 1000;
  if (Profile != nullptr) {
    Board->AttachProfile (nullptr);
    Profile->Finish (Board->Clock ().NowNs () - Start);
    Result.Profile = Profile;
  }
  Result.HeldReads = Board->HeldReads ();

  Pei.Collect (Result);
  EachPart (Parts, Boot, &BOARD_PART::Collect);
  if (Description.ModuleSettings.PcdAssertAction == ASSERT_ACTION_NONE) {
    // That build takes no breakpoint: its assertions show as their post code D2h at CB0h.
    Result.Assertions = static_cast<UINT64>(std::count_if (Result.PostCodes.begin (), Result.PostCodes.end (),
      [] (const POST_CODE &Code) { return Code.Port == ASSERT_POST_CODE_PORT && Code.Value == ASSERT_POST_CODE; }));
  }
  if (Options.KeepTrace) {
    Result.Trace        = Board->Trace ();
    Result.TraceDropped = Board->TraceDropped ();
  }

  HostPlatformBind (nullptr);
  return Result;
}

} // namespace sim
