/** @file
  PCI functions of the PCH cluster: the host bridge (B0:D0:F0), the
  LPC/eSPI bridge (B0:D31:F0) and the sideband bridge P2SB (B0:D31:F1).

  Each keeps its registers in a CONFIG_SPACE with read-only and
  write-1-to-clear masks, so software sees the same register behaviour
  through 0xCF8/0xCFC and through the ECAM window.
**/
#ifndef SIMULATOR_DEVICES_PCH_PCI_H_
#define SIMULATOR_DEVICES_PCH_PCI_H_

#include "ConfigSpace.h"

#include <Core/Board.h>
#include <Core/Device.h>

#include <functional>
#include <vector>

namespace sim {

/** Vendor id of every function of the simulated PCH cluster. **/
constexpr UINT16 SIM_PCH_VENDOR_ID = 0x1F0A;

/** A named register for the trace. **/
struct CONFIG_REGISTER_NAME {
  UINT16         Register;
  UINT8          Width;
  const char     *Name;
};

/** A PCI function backed by a CONFIG_SPACE; subclasses add behaviour. **/
class CONFIG_SPACE_FUNCTION : public PCI_FUNCTION {
public:
  UINT32      ConfigRead (UINT16 Register, UINT8 Width) override { return mSpace.Read (Register, Width); }
  VOID        ConfigWrite (UINT16 Register, UINT8 Width, UINT32 Value) override { mSpace.Write (Register, Width, Value); }
  std::string RegisterName (UINT16 Register) const override;

  CONFIG_SPACE       &Space () { return mSpace; }
  const CONFIG_SPACE &Space () const { return mSpace; }

protected:
  /** Vendor, device, revision, class code and header type (all read-only). **/
  VOID Identify (UINT16 DeviceId, UINT8 Revision, UINT32 ClassCode, UINT8 HeaderType);

  CONFIG_SPACE                         mSpace;
  std::vector<CONFIG_REGISTER_NAME>    mNames;
};

/** B0:D0:F0. Register FCh is a board-specific byte, read-only to software. **/
class HOST_BRIDGE : public CONFIG_SPACE_FUNCTION {
public:
  static constexpr UINT16 DEVICE_ID    = 0x3C10;
  static constexpr UINT16 R_BOARD_BYTE = 0xFC;

  HOST_BRIDGE ();
  VOID  SetRegisterFc (UINT8 Value) { mSpace.Set (R_BOARD_BYTE, 1, Value); }
};

/**
  B0:D31:F0, the LPC/eSPI bridge.

    80h  16-bit I/O decode ranges: bits 2:0 COM A range, bits 6:4 COM B
         range (0 = 3F8h, 1 = 2F8h, 2 = 220h, 3 = 228h, 4 = 238h, 5 = 2E8h,
         6 = 338h, 7 = 3E8h), bits 9:8 LPT, bit 12 FDD
    82h  16-bit I/O decode enables: bit 0 COM A, bit 1 COM B, bit 13 the
         Super I/O configuration pair 4Eh/4Fh (others: LPT, FDD, KBC, ...)
    84h, 88h, 8Ch, 90h  LPC generic I/O ranges 0-3 (bit 0 enable, bits 15:2
         base, bits 23:18 address mask)
    A0h  control; bit 14 is set by the eSPI CS1# set-up
    A4h  eSPI CS1# generic I/O range (same layout as a generic range)
    DCh  bit 2: the bridge runs in eSPI mode (strap, read-only)

  A write lock (set by the decode, LpcDecode.h: the DMI lock bits) makes
  the registers it covers read-only to every software write, whichever
  way it arrives; refused writes are kept in a list.
**/
class LPC_BRIDGE : public CONFIG_SPACE_FUNCTION {
public:
  static constexpr UINT16 R_IOD          = 0x80;
  static constexpr UINT16 R_IOE          = 0x82;
  static constexpr UINT16 R_LGIR0        = 0x84;
  static constexpr UINT16 R_CONTROL_A0   = 0xA0;
  static constexpr UINT16 R_CS1_RANGE    = 0xA4;
  static constexpr UINT16 R_STRAP_DC     = 0xDC;
  static constexpr UINT16 IOE_COMA_EN    = 0x0001;
  static constexpr UINT16 IOE_COMB_EN    = 0x0002;
  static constexpr UINT16 IOE_CNF2_EN    = 0x2000;   // 4Eh/4Fh
  static constexpr UINT32 DC_ESPI_MODE   = 0x04;
  static constexpr UINT8  GENERIC_RANGES = 4;

  /** TRUE when a lock keeps software from changing the register (dword) at Register. **/
  using WRITE_LOCK = std::function<BOOLEAN (UINT16 Register)>;

  /** A software write a lock refused. **/
  struct REFUSED_WRITE {
    UINT16  Register;
    UINT8   Width;
    UINT32  Value;
  };

  LPC_BRIDGE (UINT16 DeviceId, UINT8 Revision, BOOLEAN EspiMode);

  VOID    ConfigWrite (UINT16 Register, UINT8 Width, UINT32 Value) override;
  /** The register's name, with " (locked)" while a lock covers it. **/
  std::string RegisterName (UINT16 Register) const override;
  VOID    SetWriteLock (WRITE_LOCK Lock) { mWriteLock = std::move (Lock); }
  const std::vector<REFUSED_WRITE> &RefusedWrites () const { return mRefused; }

  UINT16  IoDecodeRanges () const { return static_cast<UINT16>(mSpace.Get (R_IOD, 2)); }
  UINT16  IoDecodeEnables () const { return static_cast<UINT16>(mSpace.Get (R_IOE, 2)); }
  UINT32  GenericRange (UINT8 Index) const { return mSpace.Get (static_cast<UINT16>(R_LGIR0 + 4 * Index), 4); }
  UINT32  Cs1Range () const { return mSpace.Get (R_CS1_RANGE, 4); }
  UINT32  ControlA0 () const { return mSpace.Get (R_CONTROL_A0, 4); }
  BOOLEAN EspiMode () const { return (mSpace.Get (R_STRAP_DC, 1) & DC_ESPI_MODE) != 0; }
  /** Set a generic range (0-3) or the CS1# range as firmware that ran before left it. **/
  VOID    SetGenericRange (UINT8 Index, UINT32 Value);
  VOID    SetCs1Range (UINT32 Value);
  /** Set the decode as firmware that ran before left it. **/
  VOID    SetIoDecode (UINT16 Ranges, UINT16 Enables);

  /** The bridge forwards the 8-port UART range starting at Base to LPC. **/
  BOOLEAN DecodesComRange (UINT16 Base) const;
  /** The bridge forwards the Super I/O configuration pair 4Eh/4Fh. **/
  BOOLEAN DecodesSuperIoConfig () const { return (IoDecodeEnables () & IOE_CNF2_EN) != 0; }
  /** Port lies in an enabled LPC generic range (or, with Cs1, the CS1# range). **/
  BOOLEAN DecodesGenericIo (UINT16 Port, BOOLEAN Cs1 = FALSE) const;
  /**
    A generic range value covers Port: enabled, and Port matches the base
    (bits 15:2) in every bit that the mask (23:18 for address bits 7:2)
    does not make a don't-care bit; bits 1:0 are always don't-care.
  **/
  static BOOLEAN RangeCovers (UINT32 Range, UINT16 Port);

private:
  WRITE_LOCK                  mWriteLock;
  std::vector<REFUSED_WRITE>  mRefused;
};

/** Response field of a message that has not completed (the busy bit never cleared). **/
constexpr UINT8 SBI_NOT_COMPLETED = 4;

/** One sideband message as the bridge sent it. **/
struct SBI_MESSAGE {
  UINT8     Port;        // destination port id (D0h bits 31:24)
  UINT64    Offset;      // DCh << 16 | D0h bits 15:0
  UINT8     Opcode;      // D8h bits 15:8
  UINT32    Data;        // D4h
  UINT16    Routing;     // DAh
  BOOLEAN   Posted;      // D8h bit 7
  UINT8     Response = SBI_NOT_COMPLETED;   // D8h bits 2:1 once the busy bit cleared
};

/** What can go wrong with the sideband bridge. **/
enum class SIDEBAND_FAULT : UINT8 {
  None,            // messages complete with response 0 (or the handler's)
  Hidden,          // the bridge answers no configuration cycle (vendor id FFFFh)
  BusyStuck,       // the busy bit is set before any message and never clears
  NeverCompletes,  // a started message keeps the busy bit set forever
  Refuses,         // every message completes with response 1 (unsuccessful)
  PoweredDown,     // every message completes with response 2 (target powered down)
};

/**
  B0:D31:F1, the sideband bridge.

    10h  sideband register base (PCR window), FD000000h; a 64-bit memory
         BAR, so the read-only type bits 2:1 read 10b (the value reads
         FD000004h) and software masks the low bits off
    D0h  message address, D4h data, D8h status/control (bit 0 busy/start,
         bits 2:1 response, bit 7 posted, bits 15:8 opcode), DAh routing,
         DCh extended address

  Setting D8h bit 0 sends the message: it is logged (and passed to the
  message handler, when set) and the busy bit then reads 1 until the
  bridge's busy time has passed in virtual time, however often it is read;
  then it clears with the response code in bits 2:1. Opcodes
  the bridge does not know (other than 00h, 01h, 04h-07h, 13h) complete
  with response 1 without reaching the handler. With a refusing or
  powered-down fault every message completes with that response and none
  reaches the handler. A hidden bridge answers no configuration
  cycle (all ones).
**/
class P2SB : public CONFIG_SPACE_FUNCTION {
public:
  static constexpr UINT16 DEVICE_ID     = 0x3C20;
  static constexpr UINT16 R_SBREG_BAR   = 0x10;
  static constexpr UINT16 R_SBREG_BARH  = 0x14;
  static constexpr UINT32 SBREG_BASE    = 0xFD000000;
  static constexpr UINT32 SBREG_BAR_TYPE_64BIT = 0x00000004;   // bits 2:1 = 10b
  static constexpr UINT16 R_SBI_ADDR    = 0xD0;
  static constexpr UINT16 R_SBI_DATA    = 0xD4;
  static constexpr UINT16 R_SBI_STAT    = 0xD8;
  static constexpr UINT16 R_SBI_RID     = 0xDA;
  static constexpr UINT16 R_SBI_EXTADDR = 0xDC;
  static constexpr UINT16 SBI_BUSY      = 0x0001;
  static constexpr UINT16 SBI_RESPONSE_MASK  = 0x0006;
  static constexpr UINT8  SBI_RESPONSE_SHIFT = 1;
  static constexpr UINT16 SBI_POSTED    = 0x0080;
  /** Time from the start of a message until its response: 2 us. **/
  static constexpr UINT64 BUSY_NS_DEFAULT = 2000;
  /** Busy time that means "never completes". **/
  static constexpr UINT64 BUSY_FOREVER  = ~0ULL;

  using MESSAGE_HANDLER = std::function<UINT8 (const SBI_MESSAGE &)>;

  /** The bridge's busy time passes on Clock. **/
  explicit P2SB (const VIRTUAL_CLOCK &Clock);

  UINT32 ConfigRead (UINT16 Register, UINT8 Width) override;
  VOID   ConfigWrite (UINT16 Register, UINT8 Width, UINT32 Value) override;

  VOID   SetHidden (BOOLEAN Hidden) { mHidden = Hidden; }
  /** Virtual time a started message keeps the busy bit set (BUSY_FOREVER: it never clears). **/
  VOID   SetBusyNs (UINT64 Ns) { mBusyNs = Ns; }
  /** Leave the busy bit set now, as a bridge stuck from an earlier message. **/
  VOID   SetStuckBusy ();
  /** Response code (0-3) for messages when no handler is set. **/
  VOID   SetResponse (UINT8 Response) { mResponse = Response & 3; }
  /** The response code set with SetResponse (0 unless the bridge is set to refuse or be powered down). **/
  UINT8  ConfiguredResponse () const { return mResponse; }
  /** Handler that acts on each message and returns its response code. **/
  VOID   SetMessageHandler (MESSAGE_HANDLER Handler) { mHandler = std::move (Handler); }
  /** Apply a board description's fault and busy time (nanoseconds). **/
  VOID   Configure (SIDEBAND_FAULT Fault, UINT64 BusyNs = BUSY_NS_DEFAULT);
  /** A sideband opcode the bridge knows. **/
  static BOOLEAN OpcodeKnown (UINT8 Opcode);

  const std::vector<SBI_MESSAGE> &Messages () const { return mMessages; }
  VOID   ClearMessages () { mMessages.clear (); }

private:
  VOID   StartMessage ();
  /** The message in flight completes once its busy time has passed. **/
  VOID   CompleteWhenDue ();
  VOID   Complete ();

  const VIRTUAL_CLOCK      &mClock;
  BOOLEAN                  mHidden = FALSE;
  UINT64                   mBusyNs = BUSY_NS_DEFAULT;
  BOOLEAN                  mInFlight = FALSE;
  UINT64                   mDoneAtNs = 0;       // BUSY_FOREVER: never
  UINT8                    mResponse = 0;
  UINT8                    mPendingResponse = 0;
  /** Response that every message gets whatever the handler says (a fault), or none. **/
  INT32                    mForcedResponse = -1;
  MESSAGE_HANDLER          mHandler;
  std::vector<SBI_MESSAGE> mMessages;
};

} // namespace sim

#endif // SIMULATOR_DEVICES_PCH_PCI_H_
