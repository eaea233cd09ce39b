/** @file
  POST_CODE_PORTS: the board's post-code and checkpoint ports.

    80h   8-bit post code
    84h   8-bit; reads return the last byte written (firmware reads it as a
          harmless I/O delay in dead loops)
    E8h   32-bit checkpoint code
    CB0h  8-bit board post code (assertions write D2h here)

  Every write that reaches a port is logged with its port, value and width,
  in order. Each port is its own small I/O device (Attach maps them), so an
  access knows which port it hit.

  On the server board E8h and CB0h are LPC ports: a write reaches the
  capture only while the bridge forwards the window that carries it (E8h
  the CPLD window E0h-EFh, CB0h the board window CB0h-CB3h). The decode
  part sets that gate (LpcDecode.h); without one, as on a machine with no
  LPC decode, every write the processor issues is captured. A write that is
  not forwarded is lost and shows in the trace as "(not decoded)".
**/
#ifndef SIMULATOR_DEVICES_POST_CODE_PORTS_H_
#define SIMULATOR_DEVICES_POST_CODE_PORTS_H_

#include <Core/Device.h>

#include <functional>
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

  /** TRUE when a write to Port reaches the port now. **/
  using DECODE_GATE = std::function<BOOLEAN (UINT16 Port)>;

  POST_CODE_PORTS ();
  ~POST_CODE_PORTS ();

  /** Deliver writes to the port at Base only while Gate says it is forwarded. **/
  VOID SetDecodeGate (UINT16 Base, DECODE_GATE Gate);

  /** The post-code ports that Device (a device mapped at one of the ports) belongs to, or nullptr. **/
  static POST_CODE_PORTS *OwnerOf (IO_DEVICE *Device);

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
