/** @file
  The module id: the name GUID of the module's firmware file
  (PlatformInfo.ffs), which the step markers of every library carry.

  In a file of its own, so that a library linked without the module entry
  (a fuzz target, a library test) finds it without pulling in the entry and
  the constructors it calls.
**/
#include <Library/PerformanceLib.h>

CONST EFI_GUID gEfiCallerIdGuid = {
  0x520A70E3, 0x92D2, 0x4A8D, { 0xA4, 0x15, 0x8F, 0x58, 0x90, 0x30, 0x81, 0xDA }
};
