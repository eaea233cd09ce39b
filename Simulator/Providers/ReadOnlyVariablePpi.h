/** @file
  The read-only variable PPI of the variable module. The module only locates
  it, so it has no services.
**/
#ifndef SIMULATOR_PROVIDERS_READ_ONLY_VARIABLE_PPI_H_
#define SIMULATOR_PROVIDERS_READ_ONLY_VARIABLE_PPI_H_

#include <Part/BoardPart.h>

namespace sim {

/** [pei] read_only_variable_ppi **/
struct READ_ONLY_VARIABLE_DESCRIPTION {
  BOOLEAN   ReadOnlyVariablePpi = TRUE;
};

extern const BOARD_PART_TYPE<READ_ONLY_VARIABLE_DESCRIPTION> gReadOnlyVariablePpi;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_READ_ONLY_VARIABLE_PPI_H_
