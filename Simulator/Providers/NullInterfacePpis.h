/** @file
  PPIs that another module installed without an interface (a descriptor
  whose interface pointer is NULL), before this module runs and before the
  board's own instances of them: a module that locates one of them gets
  the NULL instance first.
**/
#ifndef SIMULATOR_PROVIDERS_NULL_INTERFACE_PPIS_H_
#define SIMULATOR_PROVIDERS_NULL_INTERFACE_PPIS_H_

#include <Part/BoardPart.h>

#include <vector>

namespace sim {

/** [pei] null_interface_ppis: the GUIDs, in installation order. **/
struct NULL_INTERFACE_PPIS_DESCRIPTION {
  std::vector<EFI_GUID>  NullInterfacePpis;
};

extern const BOARD_PART_TYPE<NULL_INTERFACE_PPIS_DESCRIPTION> gNullInterfacePpis;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_NULL_INTERFACE_PPIS_H_
