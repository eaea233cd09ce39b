/** @file
  Build-time platform settings of the module (fixed PCDs).

  A platform that ports the module sets these when it builds it, the way a
  platform description file sets a fixed-at-build PCD; the module reads
  nothing of them at run time. Each setting is a preprocessor value given
  on the compiler's command line (the CMake cache variables of the same
  meaning pass them: see cmake/FreestandingImage.cmake); left unset, it
  takes the server board's value below, which is what the default image
  is built with.

  | setting                        | compiler value                        | default | meaning |
  |--------------------------------|---------------------------------------|---------|---------|
  | PcdSmbusPciDevice              | PLATFORMINFO_SMBUS_PCI_DEVICE         | 31      | PCI device of the SMBus host controller (bus 0) |
  | PcdSmbusPciFunction            | PLATFORMINFO_SMBUS_PCI_FUNCTION       | 4       | its PCI function |
  | PcdFruSmbusAddress             | PLATFORMINFO_FRU_SMBUS_ADDRESS        | 0xFE    | 8-bit SMBus address of the board FRU EEPROM (7-bit address << 1) |
  | PcdAssertAction                | PLATFORMINFO_ASSERT_ACTION            | 1       | what an assertion does once it has printed and written post code D2h: 1 breakpoint (INT3), 0 nothing |

  Code reads a setting as FixedPcdGet8 (PcdSmbusPciFunction).

  With ASSERT_ACTION_NONE an assertion still prints its text and writes
  its post code, and its caller goes on exactly as after a breakpoint that
  returned; use it where no breakpoint handler returns (a PI Foundation
  whose exception handler stops the processor on INT3).
**/
#ifndef PLATFORM_SERVICES_PLATFORM_SETTINGS_H_
#define PLATFORM_SERVICES_PLATFORM_SETTINGS_H_

#include <Base.h>

#ifndef PLATFORMINFO_SMBUS_PCI_DEVICE
#define PLATFORMINFO_SMBUS_PCI_DEVICE  31
#endif
#ifndef PLATFORMINFO_SMBUS_PCI_FUNCTION
#define PLATFORMINFO_SMBUS_PCI_FUNCTION  4
#endif
#ifndef PLATFORMINFO_FRU_SMBUS_ADDRESS
#define PLATFORMINFO_FRU_SMBUS_ADDRESS  0xFE
#endif
#ifndef PLATFORMINFO_ASSERT_ACTION
#define PLATFORMINFO_ASSERT_ACTION  1
#endif

/** What an assertion does after its text and post code. **/
constexpr UINT8 ASSERT_ACTION_NONE       = 0;
constexpr UINT8 ASSERT_ACTION_BREAKPOINT = 1;

/** The four settings as one row (the host build's patchable copy). **/
struct PLATFORM_SETTINGS {
  UINT8    PcdSmbusPciDevice;
  UINT8    PcdSmbusPciFunction;
  UINT8    PcdFruSmbusAddress;
  UINT8    PcdAssertAction;
};

/** The values this build was given (or the server board's). **/
constexpr PLATFORM_SETTINGS PLATFORM_SETTINGS_BUILT_IN = {
  PLATFORMINFO_SMBUS_PCI_DEVICE, PLATFORMINFO_SMBUS_PCI_FUNCTION, PLATFORMINFO_FRU_SMBUS_ADDRESS, PLATFORMINFO_ASSERT_ACTION
};

#if __STDC_HOSTED__
//
// Host builds (the simulator and the tests) run one module for many
// boards, so there a setting is patchable in the module, as a
// PatchableInModule PCD is: one global row, built-in values until the
// simulated board patches it before the boot (Platform/Services/Host/
// HostPlatformSettings.cpp). The firmware image keeps them fixed.
//
extern PLATFORM_SETTINGS  gPlatformSettings;
#define FixedPcdGet8(TokenName)  (gPlatformSettings.TokenName)
#else
#define FixedPcdGet8(TokenName)  (PLATFORM_SETTINGS_BUILT_IN.TokenName)
#endif

static_assert (PLATFORMINFO_SMBUS_PCI_DEVICE >= 0 && PLATFORMINFO_SMBUS_PCI_DEVICE <= 31,
               "PLATFORMINFO_SMBUS_PCI_DEVICE is a PCI device number, 0-31");
static_assert (PLATFORMINFO_SMBUS_PCI_FUNCTION >= 0 && PLATFORMINFO_SMBUS_PCI_FUNCTION <= 7,
               "PLATFORMINFO_SMBUS_PCI_FUNCTION is a PCI function number, 0-7");
static_assert (PLATFORMINFO_FRU_SMBUS_ADDRESS >= 0 && PLATFORMINFO_FRU_SMBUS_ADDRESS <= 0xFE &&
               (PLATFORMINFO_FRU_SMBUS_ADDRESS & 1) == 0,
               "PLATFORMINFO_FRU_SMBUS_ADDRESS is an 8-bit SMBus address: the 7-bit address shifted left, bit 0 clear");
static_assert (PLATFORMINFO_ASSERT_ACTION == ASSERT_ACTION_NONE || PLATFORMINFO_ASSERT_ACTION == ASSERT_ACTION_BREAKPOINT,
               "PLATFORMINFO_ASSERT_ACTION is 1 (breakpoint) or 0 (none)");

#endif
