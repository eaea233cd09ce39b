/** @file
  The host-state pointer table that a silicon module running before this
  one may already have built, with its register-access service in slot 2.
**/
#ifndef SIMULATOR_PROVIDERS_HOST_STATE_TABLE_H_
#define SIMULATOR_PROVIDERS_HOST_STATE_TABLE_H_

#include <Part/BoardPart.h>

namespace sim {

/** [pei] sys_host_table_present **/
struct HOST_STATE_TABLE_DESCRIPTION {
  BOOLEAN   SysHostTablePresent = FALSE;   // another module already built the pointer table
};

extern const BOARD_PART_TYPE<HOST_STATE_TABLE_DESCRIPTION> gHostStateTable;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_HOST_STATE_TABLE_H_
