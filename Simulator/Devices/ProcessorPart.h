/** @file
  The board's processors: how many, and what CPUID reports.
**/
#ifndef SIMULATOR_DEVICES_PROCESSOR_PART_H_
#define SIMULATOR_DEVICES_PROCESSOR_PART_H_

#include <Part/BoardPart.h>

namespace sim {

/** [cpu] **/
struct PROCESSOR_DESCRIPTION {
  UINT32    CpuidSignature        = 0x000906A4;   // CPUID leaf 1 EAX
  UINT32    ApplicationProcessors = 3;            // processors besides the boot processor
};

/** Sets up the processors; collects the breakpoints taken and each processor's MM7. **/
extern const BOARD_PART_TYPE<PROCESSOR_DESCRIPTION> gProcessorPart;

} // namespace sim

#endif // SIMULATOR_DEVICES_PROCESSOR_PART_H_
