/** @file
  Boots where the board GPIO decides the identification path: the FRU is
  read only when both SMBus pads end in native function 3, and a board table
  error sends the module to the Platform Data region.
**/
#include "BootScenario.h"

#include <Board/BuiltinBoards.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using boot_scenario::Contains;
using boot_scenario::RecordOf;
using sim::BOOT_RESULT;

// Names the HOB that holds the pad name text when the module's own globals cannot be written.
constexpr EFI_GUID NAME_HOB_GUID   = { 0x9AE3138D, 0x4EBF, 0x4E90, { 0x87, 0x96, 0x11, 0xD3, 0x10, 0x04, 0x60, 0x0A } };
// Names a HOB that must not appear in any of the boots that take the FRU path.
constexpr EFI_GUID UNLOCK_HOB_GUID = { 0xA7892E49, 0x0F9F, 0x4166, { 0xB8, 0xD6, 0x8A, 0x9B, 0xD9, 0x8B, 0x17, 0x38 } };
constexpr const char *NOT_REACHABLE = "FRU device not reachable. Setting default board id : 0xe\n";
constexpr const char *PDR_WARNING   = "[WARNING] Failed setting GPIO function 3\n"
                                      "                             [WARNING] Reading platform information from Pdr\n";

// An unknown name is reported as a failure and replaced by a default board, so callers can boot
// the result without a null check.
sim::BOARD_DESCRIPTION
Builtin (
  const char  *Name
  )
{
  const sim::BUILTIN_BOARD *Board = sim::FindBuiltinBoard (Name);
  EXPECT_NE (Board, nullptr) << Name;
  return Board != nullptr ? Board->Make () : sim::BOARD_DESCRIPTION{};
}

/** The "gpio_pads" report of a boot. **/
nlohmann::ordered_json
GpioPads (
  const BOOT_RESULT  &Result
  )
{
  for (const auto &Part : Result.Parts) {
    if (Part.JsonKey == "gpio_pads") {
      return *Part.Json;
    }
  }
  ADD_FAILURE () << "no gpio_pads report";
  // The empty array lets the caller carry on; PadMode then finds no pad in it and adds a failure
  // of its own.
  return nlohmann::ordered_json::array ();
}

UINT32
PadMode (
  const nlohmann::ordered_json  &Pads,
  const std::string             &Name
  )
{
  for (const auto &Pad : Pads) {
    if (Pad["name"] == Name) {
      // The pad mode sits in bits 10 to 12 of the first configuration word: a word of 0x0C00 gives
      // 3, native function 3. The 0xFF returned for an unknown pad lies outside this 3-bit range
      // and cannot pass for a real mode.
      return (Pad["dw0"].get<UINT32>() >> 10) & 7;
    }
  }
  ADD_FAILURE () << Name << " not reported";
  return 0xFF;
}

size_t
GuidHobCount (
  const BOOT_RESULT  &Result,
  const EFI_GUID     &Guid
  )
{
  size_t Count = 0;
  for (const auto &Hob : Result.Hobs) {
    // The comparison adds 1 or 0. The type is tested first because the GUID is meaningful only for
    // GUID extension HOBs.
    Count += Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION && boot_scenario::SameGuid (Hob.Name, Guid);
  }
  return Count;
}

// In the three faulty boards the pads stay in mode 0, yet the GPIO step still reports success. The
// module therefore goes on to the FRU, cannot reach it and settles for 0x0E. A pad problem thus
// shows up as an unreachable FRU and not as a switch to the Platform Data region.
TEST (GpioBoot, TheFruIsReadOnlyWhenBothSmbusPadsEndInNativeFunction3)
{
  struct CASE {
    const char   *Board;
    UINT8        BoardId;
    UINT32       PadMode;
    BOOLEAN      FruReached;
    std::vector<std::string> Console;
  } Cases[] = {
    { "default", 0x14, 3, TRUE, {} },
    { "gpio-owned", 0x0E, 0, FALSE,
      { "GPIO ERROR: Accessing pad not owned by host (Group=2, Pad=12)!\n"
        "** Please make sure the GPIO usage in sync between CSME and BIOS configuration. \n"
        "** All the GPIO occupied by CSME should not do any configuration by BIOS.\n",
        "GPIO ERROR: Accessing pad not owned by host (Group=2, Pad=13)!\n" } },
    { "gpio-locked", 0x0E, 0, FALSE,
      { "\nASSERT_EFI_ERROR (Status = Device Error)\n"
        "ASSERT [PlatformInfo] Library/PeiDxeSmmGpioLib/PeiDxeSmmGpioLib(" } },
    { "gpio-bad-reset", 0x0E, 0, FALSE,
      { "GPIO ERROR: Only GPD group pads can use GpioDswReset: GPIO_ME_SMB0_CLK\n",
        "GPIO ERROR: Only GPD group pads can use GpioDswReset: GPIO_ME_SMB0_DATA\n" } },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Board);
    BOOT_RESULT Result = sim::RunBoot (Builtin (Case.Board));
    EXPECT_EQ (RecordOf (Result).BoardId, Case.BoardId);
    nlohmann::ordered_json Pads = GpioPads (Result);
    EXPECT_EQ (PadMode (Pads, "GPP_C12"), Case.PadMode);
    EXPECT_EQ (PadMode (Pads, "GPP_C13"), Case.PadMode);
    // The GPIO step succeeded in every case: the FRU path was taken.
    EXPECT_FALSE (Contains (Result.Com1, "Failed setting GPIO function 3"));
    // The controller is driven even when the pads are not connected to it, so this count shows
    // that the FRU was tried, not that it answered.
    EXPECT_GT (Result.SmbusTransactions, 0u);
    EXPECT_EQ (Contains (Result.Com1, NOT_REACHABLE), !Case.FruReached);
    for (const auto &Text : Case.Console) {
      EXPECT_TRUE (Contains (Result.Com1, Text)) << Text;
    }
    EXPECT_EQ (GuidHobCount (Result, UNLOCK_HOB_GUID), 0u);
  }
}

// Here the table itself is wrong, with pin 23 beyond the end of group 2, and the GPIO step fails.
// The id 0x1A then comes from the Platform Data region, and zero SMBus transactions show that the
// FRU was not even tried.
TEST (GpioBoot, PadOutOfRangeInTheBoardTableTakesThePlatformDataRegionPath)
{
  for (const char *Name : { "gpio-pad-range", "pdr" }) {
    SCOPED_TRACE (Name);
    BOOT_RESULT Result = sim::RunBoot (Builtin (Name));
    EXPECT_EQ (RecordOf (Result).BoardId, 0x1A);
    EXPECT_TRUE (Contains (Result.Com1, std::string ("GPIO ERROR: Pin number (23) exceeds possible range for group 2\n") +
                                          PDR_WARNING))
      << Result.Com1;
    EXPECT_EQ (Result.SmbusTransactions, 0u);
  }
  // The pads before the bad row stay programmed.
  EXPECT_EQ (PadMode (GpioPads (sim::RunBoot (Builtin ("gpio-pad-range"))), "GPP_C12"), 3u);
}

TEST (GpioBoot, EveryStatusRegisterIsClearedOnBothPaths)
{
  sim::BOOT_OPTIONS Options;
  // The register trace examined below has to be requested before the boot.
  Options.KeepTrace = TRUE;
  for (const char *Name : { "default", "gpio-pad-range" }) {
    SCOPED_TRACE (Name);
    BOOT_RESULT Result = sim::RunBoot (Builtin (Name), Options);
    std::vector<UINT64> Cleared;
    for (const auto &Entry : Result.Trace) {
      // The upper half of the address selects the register block: 0xFDC20200 >> 16 is 0xFDC2.
      // Writing all ones is the clearing operation being counted, so other writes to the same
      // blocks are ignored.
      UINT64 Port = Entry.Address >> 16;
      if (Entry.Space == sim::TRACE_SPACE::Mmio && Entry.Write && Entry.Value == 0xFFFFFFFF &&
          (Port == 0xFDC2 || Port == 0xFDC5)) {
        Cleared.push_back (Entry.Address);
      }
    }
    // Interrupt, GPE, SMI and NMI status of 15 groups, from GPP_A's interrupt status to GPP_O's NMI status.
    ASSERT_EQ (Cleared.size (), 60u);
    // Beyond the count, the first, second and last addresses pin the order in which the registers
    // are cleared.
    EXPECT_EQ (Cleared.front (), 0xFDC20200u);
    EXPECT_EQ (Cleared[1], 0xFDC20260u);
    EXPECT_EQ (Cleared.back (), 0xFDC5032Cu);
  }
}

TEST (GpioBoot, ExecuteInPlaceNamesThePadInTheNameBufferHob)
{
  sim::BOARD_DESCRIPTION Board = Builtin ("gpio-bad-reset");
  EXPECT_EQ (GuidHobCount (sim::RunBoot (Board), NAME_HOB_GUID), 0u);   // writable data: the module's own buffer

  // Models a module running in place from flash, where the name buffer cannot live in its globals
  // and has to be a HOB.
  Board.ModuleGlobalsWritable = FALSE;
  BOOT_RESULT Result = sim::RunBoot (Board);
  ASSERT_EQ (GuidHobCount (Result, NAME_HOB_GUID), 1u);
  for (const auto &Hob : Result.Hobs) {
    if (Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION && boot_scenario::SameGuid (Hob.Name, NAME_HOB_GUID)) {
      ASSERT_EQ (Hob.Data.size (), 32u);
      EXPECT_STREQ (reinterpret_cast<const char *>(Hob.Data.data ()), "GPIO_ME_SMB0_DATA");   // the last name formed
    }
  }
  // Both names pass through the same 32-byte buffer. The first one is gone from the HOB by the end
  // of the boot, but it must already have reached the console.
  EXPECT_TRUE (Contains (Result.Com1, "GPIO ERROR: Only GPD group pads can use GpioDswReset: GPIO_ME_SMB0_CLK\n"));
}

} // namespace
