/** @file
  Helpers shared by the module's boot scenario tests: the published record of
  a boot, GUID and console checks, and a board that takes its identity from
  the Platform Data region.
**/
#ifndef PLATFORM_PEI_PLATFORM_INFO_TEST_BOOT_SCENARIO_H_
#define PLATFORM_PEI_PLATFORM_INFO_TEST_BOOT_SCENARIO_H_

#include <Board/BoardDescription.h>
#include <Board/Boot.h>

#include <Platform/Pei/PlatformInfo/PlatformInfo.h>
#include <Library/SetupLib/Test/SetupDefaultsFile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace boot_scenario {

inline BOOLEAN
SameGuid (
  const EFI_GUID  &A,
  const EFI_GUID  &B
  )
{
  return std::memcmp (&A, &B, sizeof (EFI_GUID)) == 0;
}

inline BOOLEAN
Contains (
  const std::string  &Text,
  const std::string  &Part
  )
{
  return Text.find (Part) != std::string::npos;
}

/** The record the boot published; 0xCC bytes (and a failure) when there is none. **/
inline PLATFORM_INFO_RECORD
RecordOf (
  const sim::BOOT_RESULT  &Result
  )
{
  PLATFORM_INFO_RECORD Record;
  EXPECT_TRUE (Result.Record.has_value ());
  std::memset (&Record, 0xCC, sizeof Record);
  if (Result.Record.has_value () && Result.Record->size () == sizeof Record) {
    std::memcpy (&Record, Result.Record->data (), sizeof Record);
  }
  return Record;
}

/**
  A board whose GPIO step fails, so the module reads the Platform Data region:
  an image of the given type and flavour, or none when Type is negative.
**/
inline sim::BOARD_DESCRIPTION
PdrBoard (
  INT32   Type,
  UINT32  Flavor = 0
  )
{
  sim::BOARD_DESCRIPTION Board;
  Board.GpioProgramFails = TRUE;
  if (Type >= 0) {
    std::vector<UINT8> Image (PLATFORM_INFO_RECORD_SIZE, 0);
    Image[0x68] = static_cast<UINT8>(Type);
    std::memcpy (&Image[0x64], &Flavor, sizeof Flavor);
    Board.PdrImage = Image;
  }
  return Board;
}

/** "SocketCommonRcConfig", written out from its GUID {4402CA38-808F-4279-BCEC-5BAF8D59092F}. **/
inline constexpr EFI_GUID SOCKET_COMMON_RC_CONFIG =
  { 0x4402CA38, 0x808F, 0x4279, { 0xBC, 0xEC, 0x5B, 0xAF, 0x8D, 0x59, 0x09, 0x2F } };

/**
  A setup defaults file whose standard section holds "SocketCommonRcConfig",
  60 bytes counting up from 0x40 (byte 8 is 0x48).
**/
inline std::vector<UINT8>
CommonRcDefaultsFile ()
{
  setup_test::RECORD Record;
  Record.Guid = SOCKET_COMMON_RC_CONFIG;
  Record.Name = u"SocketCommonRcConfig";
  Record.Data = setup_test::Counting (60, 0x40);
  return setup_test::FfsFile (setup_test::FileBody ({ setup_test::SECTION ({ { 0, 0 } }, { Record }) }));
}

/** The default board with that defaults file. **/
inline sim::BOARD_DESCRIPTION
BoardWithSetupDefaults ()
{
  sim::BOARD_DESCRIPTION Board;
  Board.SetupDefaultsFile = CommonRcDefaultsFile ();
  return Board;
}

} // namespace boot_scenario

#endif
