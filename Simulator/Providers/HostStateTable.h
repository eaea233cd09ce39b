/** @file
  The host-state pointer table that a silicon module running before this
  one may already have built, with its register-access service in slot 2.
**/
#ifndef SIMULATOR_PROVIDERS_HOST_STATE_TABLE_H_
#define SIMULATOR_PROVIDERS_HOST_STATE_TABLE_H_

#include <Part/BoardPart.h>

namespace sim {

/** [pei] sys_host_table_present, sys_host_table_bytes **/
struct HOST_STATE_TABLE_DESCRIPTION {
  BOOLEAN   SysHostTablePresent = FALSE;   // another module already built the pointer table
  /**
    Data bytes of that table HOB (264 for a whole table; a shorter one holds
    only the slots that fit, slot 2 the service when it fits).
  **/
  UINT32    SysHostTableBytes   = 264;
};

extern const BOARD_PART_TYPE<HOST_STATE_TABLE_DESCRIPTION> gHostStateTable;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_HOST_STATE_TABLE_H_
