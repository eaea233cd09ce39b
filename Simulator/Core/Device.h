/** @file
  Device model interfaces of the simulated board.

  A device model is a small class with a register file and behaviour. It is
  reached through one of three address spaces: I/O ports, memory-mapped
  registers, or PCI configuration space (bus/device/function). The board
  routes each access to the device that claimed the address and charges the
  access's cost to the virtual clock.
**/
#ifndef SIMULATOR_CORE_DEVICE_H_
#define SIMULATOR_CORE_DEVICE_H_

#include <Base.h>

#include <cstdint>
#include <string>

namespace sim {

class BOARD;

/**
  How long the value of a port read stays what a repeated read returns.

  A model that polling software reads over and over may promise that a read
  of the same register with the same width, made before UntilNs with no
  write access anywhere on the board and no change of a decoding register
  (DECODE_STATE) in between, returns the same value and changes nothing in
  the model but the count in *Reads (when not null). The board then serves
  such reads itself: it still charges each one to the virtual clock, counts
  it for the model and traces it, but does not call the model. UntilNs 0
  (or not later than now) promises nothing. The model's own set-up calls
  (faults, presets) belong before the module runs.
**/
struct READ_HOLD {
  UINT64    UntilNs = 0;
  UINT64    *Reads  = nullptr;
};

/** A hold that only a write ends. **/
constexpr UINT64 READ_HOLD_UNTIL_WRITE = ~0ULL;

/** Device on I/O ports [Base, Base + Length). Offset is from Base. **/
class IO_DEVICE {
public:
  virtual ~IO_DEVICE () = default;
  virtual UINT32 IoRead (UINT16 Offset, UINT8 Width) = 0;
  virtual VOID   IoWrite (UINT16 Offset, UINT8 Width, UINT32 Value) = 0;
  /** Symbolic name of a register for the trace ("COM1 LSR"). **/
  virtual std::string RegisterName (UINT16 Offset) const = 0;
  /** TRUE when HoldRead may promise anything; the board asks once, when it maps the device. **/
  virtual BOOLEAN HoldsReads () const { return FALSE; }
  /**
    Called right after IoRead (Offset, Width) returned, before any other
    access: how long that value holds (READ_HOLD).
  **/
  virtual READ_HOLD HoldRead (UINT16 Offset, UINT8 Width) { return {}; }
};

/** Device on memory addresses [Base, Base + Length). Offset is from Base. **/
class MMIO_DEVICE {
public:
  virtual ~MMIO_DEVICE () = default;
  virtual UINT64 MmioRead (UINT64 Offset, UINT8 Width) = 0;
  virtual VOID   MmioWrite (UINT64 Offset, UINT8 Width, UINT64 Value) = 0;
  virtual std::string RegisterName (UINT64 Offset) const = 0;
};

/**
  A PCI function: 4 KiB of configuration space. Reads of an absent function
  return all ones; the board does that without a device.
**/
class PCI_FUNCTION {
public:
  virtual ~PCI_FUNCTION () = default;
  virtual UINT32 ConfigRead (UINT16 Register, UINT8 Width) = 0;
  virtual VOID   ConfigWrite (UINT16 Register, UINT8 Width, UINT32 Value) = 0;
  virtual std::string RegisterName (UINT16 Register) const = 0;
};

} // namespace sim

#endif // SIMULATOR_CORE_DEVICE_H_
