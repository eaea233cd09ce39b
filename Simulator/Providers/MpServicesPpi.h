/** @file
  The MP services PPI of the CPU module: the board's processors 1..n are
  the application processors.
**/
#ifndef SIMULATOR_PROVIDERS_MP_SERVICES_PPI_H_
#define SIMULATOR_PROVIDERS_MP_SERVICES_PPI_H_

#include <Part/BoardPart.h>

namespace sim {

/** [pei] mp_services_ppi, mp_services_before_memory **/
struct MP_SERVICES_DESCRIPTION {
  BOOLEAN   MpServicesPpi          = TRUE;    // installed after permanent memory
  BOOLEAN   MpServicesBeforeMemory = FALSE;   // installed before permanent memory
};

extern const BOARD_PART_TYPE<MP_SERVICES_DESCRIPTION> gMpServicesPpi;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_MP_SERVICES_PPI_H_
