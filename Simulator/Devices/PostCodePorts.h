/** @file
  POST_CODE_PORTS: the board's post-code and checkpoint ports.

    80h   8-bit post code
    84h   8-bit; reads return the last byte written (firmware reads it as a
          harmless I/O delay in dead loops)
    E8h   32-bit checkpoint code
    CB0h  8-bit board post code (assertions write D2h here)

  Every write is logged with its port, value and width, in order. Each port
  is its own small I/O device (Attach maps them), so an access knows which
  port it hit.
**/
#ifndef SIMULATOR_DEVICES_POST_CODE_PORTS_H_
#define SIMULATOR_DEVICES_POST_CODE_PORTS_H_

#include <Core/Device.h>

#include <memory>
#include <vector>

namespace sim {

struct POST_CODE_WRITE {
  UINT16    Port;
  UINT32    Value;
  UINT8     Width;
};

class POST_CODE_PORTS {
public:
  static constexpr UINT16 PORT_POST80     = 0x80;
  static constexpr UINT16 PORT_DELAY84    = 0x84;
  static constexpr UINT16 PORT_CHECKPOINT = 0xE8;
  static constexpr UINT16 PORT_BOARD_POST = 0xCB0;

  POST_CODE_PORTS ();
  ~POST_CODE_PORTS ();

  /** Map the four ports on Board. **/
  VOID Attach (BOARD &Board);

  const std::vector<POST_CODE_WRITE> &Log () const { return mLog; }
  /** Writes to one port, in order. **/
  std::vector<UINT32>                 ValuesAt (UINT16 Port) const;
  VOID                                ClearLog () { mLog.clear (); }
  /** Software reads of port 84h. **/
  UINT64                              DelayReads () const { return mDelayReads; }

private:
  class PORT;
  friend class PORT;

  std::vector<std::unique_ptr<PORT>> mPorts;
  std::vector<POST_CODE_WRITE>       mLog;
  UINT8                              mLast84 = 0;
  UINT64                             mDelayReads = 0;
};

} // namespace sim

#endif // SIMULATOR_DEVICES_POST_CODE_PORTS_H_
