/** @file
  Installed by the PEI Foundation once permanent memory is in use and the HOB
  list has moved there.
**/
#ifndef PLATFORM_SERVICES_PPI_MEMORY_DISCOVERED_H_
#define PLATFORM_SERVICES_PPI_MEMORY_DISCOVERED_H_

#include <PiPei.h>

inline constexpr EFI_GUID gEfiPeiMemoryDiscoveredPpiGuid =
  { 0xf894643d, 0xc449, 0x42d1, { 0x8e, 0xa8, 0x85, 0xbd, 0xd8, 0xc6, 0x5b, 0xde } };

#endif
