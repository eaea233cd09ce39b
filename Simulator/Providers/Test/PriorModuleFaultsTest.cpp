/** @file
  What modules that ran before this one left, as board descriptions give
  it: a GPIO name buffer HOB and a host-state pointer table HOB of a chosen
  size, and PPIs installed without an interface. Each boot is checked for
  what the HOB list holds and for what the module made of it.
**/
#include <Board/BoardToml.h>
#include <Board/Boot.h>

#include <Library/PeiDxeSmmGpioLib/GpioLib.h>
#include <Library/SysHostPointerLib/SysHostPointerLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sim::BOARD_DESCRIPTION;
using sim::BOOT_RESULT;

BOOT_RESULT
Boot (
  const std::string  &Text
  )
{
  BOARD_DESCRIPTION Board;
  std::string       Error;
  EXPECT_TRUE (sim::ParseBoardDescription (Text, ".", &Board, &Error)) << Error;
  return sim::RunBoot (Board);
}

/** Data sizes of the GUID HOBs named Guid, in list order. **/
std::vector<size_t>
HobSizes (
  const BOOT_RESULT  &Result,
  const EFI_GUID     &Guid
  )
{
  std::vector<size_t> Sizes;
  for (const sim::HOB_INFO &Hob : Result.Hobs) {
    if (Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION && std::memcmp (&Hob.Name, &Guid, sizeof Guid) == 0) {
      Sizes.push_back (Hob.Data.size ());
    }
  }
  return Sizes;
}

size_t
Count (
  const std::string  &Text,
  const std::string  &Part
  )
{
  size_t N = 0;
  for (size_t At = Text.find (Part); At != std::string::npos; At = Text.find (Part, At + Part.size ())) {
    N++;
  }
  return N;
}

TEST (PriorModuleFaults, HostStateTableOfAGivenSize)
{
  const std::string Report = "ASSERT [PlatformInfo] SysHostPointerLibMm7(186): DoesGuidMatch && DoesSizeMatch\n";
  struct CASE {
    UINT32               Bytes;
    std::vector<size_t>  Tables;     // table HOBs after the boot, in order
    size_t               Reports;    // length reports of the table check
  } Cases[] = {
    { 264, { 264 }, 0 },             // a whole table: used, nothing built
    { 104, { 104 }, 1 },             // the 13 slots only: used, its length reported
    { 16,  { 16, 264 }, 1 },         // too short for the slots: reported, a whole one built after it
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Bytes);
    BOOT_RESULT Result = Boot ("base = \"default\"\n[pei]\nsys_host_table_bytes = " + std::to_string (Case.Bytes) + "\n");
    EXPECT_TRUE (Result.BootErrors.empty ());
    ASSERT_TRUE (Result.Record.has_value ());
    EXPECT_EQ (HobSizes (Result, gSysHostPointerTableHobGuid), Case.Tables);
    EXPECT_EQ (Count (Result.Com1, Report), Case.Reports) << Result.Com1;
  }
}

TEST (PriorModuleFaults, GpioNameBufferHobOfAGivenSize)
{
  // Running in place, the reset-domain message of a board table row names
  // its pad through the GPIO name buffer HOB, whatever size another module
  // gave it: a short one is passed over for one the module builds.
  for (UINT32 Bytes : { 0u, 1u, 31u, 32u, 64u }) {
    SCOPED_TRACE (Bytes);
    BOOT_RESULT Result = Boot ("base = \"default\"\n[pei]\nmodule_globals_writable = false\n"
                               "[gpio]\nname_buffer_hob_bytes = " + std::to_string (Bytes) + "\n"
                               "[[gpio.board_table]]\npad = 0x0302000C\nword0 = 0x07000007\n");
    EXPECT_TRUE (Result.BootErrors.empty ());
    ASSERT_TRUE (Result.Record.has_value ());
    std::vector<size_t> Sizes = HobSizes (Result, gGpioNameBufferHobGuid);
    ASSERT_FALSE (Sizes.empty ());
    // HOB lengths are multiples of 8: the data takes the rest of the last 8 bytes.
    EXPECT_EQ (Sizes[0], (Bytes + 7) / 8 * 8) << "the other module's HOB first, of its size";
    EXPECT_NE (Result.Com1.find ("GPIO ERROR: Only GPD group pads can use GpioDswReset: GPIO_ME_SMB0_CLK\n"),
               std::string::npos) << Result.Com1;
  }
}

TEST (PriorModuleFaults, PpisWithoutAnInterfaceCountAsAbsent)
{
  // The SPI flash PPI without an interface on the Platform Data region path
  // boots as without the PPI at all; the MP services PPI without one is
  // reported and not called.
  const std::string GpioFails = "base = \"default\"\n[gpio]\nprogram_fails = true\n";
  BOOT_RESULT NullSpi = Boot (GpioFails + "[pei]\nnull_interface_ppis = [\"104C7177-C2E6-44F0-AEE3-9D0D9A52CADF\"]\n");
  BOOT_RESULT NoSpi   = Boot (GpioFails + "[pdr]\nspi_ppi = false\n");
  ASSERT_TRUE (NullSpi.Record.has_value ());
  ASSERT_TRUE (NoSpi.Record.has_value ());
  EXPECT_EQ ((*NullSpi.Record)[0x68], 0xFF);
  EXPECT_EQ (*NullSpi.Record, *NoSpi.Record);
  EXPECT_EQ (NullSpi.Com1, NoSpi.Com1);
  EXPECT_EQ (NullSpi.Assertions, NoSpi.Assertions);

  BOOT_RESULT NullMp = Boot ("base = \"default\"\n[pei]\nmp_services_ppi = true\n"
                             "null_interface_ppis = [\"EE16160A-E8BE-47A6-820A-C6900DB0250A\"]\n");
  EXPECT_TRUE (NullMp.BootErrors.empty ());
  EXPECT_NE (NullMp.Com1.find ("MP services PPI has no interface: MM7 not synchronized\n"), std::string::npos)
    << NullMp.Com1;

  BOARD_DESCRIPTION Board;
  std::string       Error;
  EXPECT_FALSE (sim::ParseBoardDescription ("[pei]\nnull_interface_ppis = [\"not a GUID\"]\n", ".", &Board, &Error));
  EXPECT_NE (Error.find ("pei.null_interface_ppis: \"not a GUID\" is no GUID"), std::string::npos) << Error;
}

} // namespace
