/** @file
  The sideband bridge (D31:F1) as a part of the board description: its busy
  time and its fault ([sideband]); after the boot, the messages it carried
  (JSON "sideband_messages").
**/
#ifndef SIMULATOR_DEVICES_SIDEBAND_PART_H_
#define SIMULATOR_DEVICES_SIDEBAND_PART_H_

#include "PchPci.h"

#include <Part/BoardPart.h>

namespace sim {

/** [sideband] **/
struct SIDEBAND_DESCRIPTION {
  SIDEBAND_FAULT  SidebandFault     = SIDEBAND_FAULT::None;
  /** Virtual time from the start of a message until the busy bit clears, in nanoseconds. **/
  UINT64          SidebandBusyNs = P2SB::BUSY_NS_DEFAULT;
};

/** Applies the fault and busy time to the bridge; reports its messages. **/
extern const BOARD_PART_TYPE<SIDEBAND_DESCRIPTION> gSidebandPart;

} // namespace sim

#endif // SIMULATOR_DEVICES_SIDEBAND_PART_H_
