/** @file
  The platform id PPI of the board module and the namespace map PPI that
  gives static setup-variable overrides per platform id. Each is optional.
**/
#ifndef SIMULATOR_PROVIDERS_PLATFORM_MAP_PPI_H_
#define SIMULATOR_PROVIDERS_PLATFORM_MAP_PPI_H_

#include <Part/BoardPart.h>

#include <optional>
#include <vector>

namespace sim {

/** One override row: Count bytes of Bytes at Offset (Count is raw: a row has room for 4). **/
struct NAMESPACE_MAP_ROW_DESCRIPTION {
  UINT32    Offset = 0;
  UINT32    Count  = 0;
  UINT8     Bytes[4] = {};
};

/** The overrides of one setup variable. **/
struct NAMESPACE_MAP_ENTRY_DESCRIPTION {
  EFI_GUID                                    VariableGuid{};
  std::vector<NAMESPACE_MAP_ROW_DESCRIPTION>  Rows;
};

/** [platform_id] [namespace_map] **/
struct PLATFORM_MAP_DESCRIPTION {
  std::optional<UINT16>                         PlatformId;           // platform id PPI with this id; none: no PPI
  BOOLEAN                                       NamespaceMapPpi = FALSE;
  std::optional<UINT16>                         NamespaceMapFor;      // the map serves only this id (others: not found)
  UINT32                                        NamespaceMapStatus = 0;   // status of every call (32-bit form)
  std::vector<NAMESPACE_MAP_ENTRY_DESCRIPTION>  NamespaceMap;
};

extern const BOARD_PART_TYPE<PLATFORM_MAP_DESCRIPTION> gPlatformMapPpi;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_PLATFORM_MAP_PPI_H_
