/** @file
  SUPER_IO: the board Super I/O's configuration port pair at 4Eh/4Fh.

  4Eh selects a configuration register, 4Fh reads or writes it. Registers
  00h-2Fh are global (07h selects the logical device, 20h/21h hold the chip
  id); registers 30h-FFh belong to the selected logical device: 30h bit 0
  activates it, 60h/61h hold its I/O base (high, low), 70h its IRQ.
  Logical device 3 is the UART decoded as COM1, logical device 2 the one
  decoded as COM2. The part is always in configuration mode: no entry or
  exit key is needed.

  The Super I/O sits on LPC: the board decodes 4Eh/4Fh only while its
  decode gate says so (the LPC bridge's 4Eh/4Fh enable); otherwise reads
  float and writes go nowhere.
**/
#ifndef SIMULATOR_DEVICES_SUPER_IO_H_
#define SIMULATOR_DEVICES_SUPER_IO_H_

#include <Core/DecodeCache.h>
#include <Core/Device.h>

#include <array>
#include <functional>
#include <vector>

namespace sim {

/** One software write to the data port. **/
struct SUPER_IO_WRITE {
  UINT8    Ldn;      // logical device selected at the time
  UINT8    Index;
  UINT8    Value;
};

class SUPER_IO : public IO_DEVICE {
public:
  static constexpr UINT16 PORT_BASE      = 0x4E;
  static constexpr UINT16 PORT_COUNT     = 2;
  static constexpr UINT8  LDN_COUNT      = 16;
  static constexpr UINT8  REG_LDN_SELECT = 0x07;
  static constexpr UINT8  REG_CHIP_ID_HI = 0x20;
  static constexpr UINT8  REG_CHIP_ID_LO = 0x21;
  static constexpr UINT8  REG_FIRST_LDN  = 0x30;
  static constexpr UINT8  REG_ACTIVATE   = 0x30;
  static constexpr UINT8  REG_BASE_HIGH  = 0x60;
  static constexpr UINT8  REG_BASE_LOW   = 0x61;
  static constexpr UINT8  REG_IRQ        = 0x70;
  static constexpr UINT8  ACTIVATE       = 0x01;
  static constexpr UINT8  LDN_COM1       = 3;
  static constexpr UINT8  LDN_COM2       = 2;
  static constexpr UINT16 CHIP_ID        = 0x5A21;

  SUPER_IO ();

  UINT32      IoRead (UINT16 Offset, UINT8 Width) override;
  VOID        IoWrite (UINT16 Offset, UINT8 Width, UINT32 Value) override;
  std::string RegisterName (UINT16 Offset) const override;

  /** Set a logical device up as firmware that ran before would have. **/
  VOID    ActivateLdn (UINT8 Ldn, UINT16 Base, UINT8 Irq);
  /** Logical device Ldn is active and its base is Base. **/
  BOOLEAN LdnActiveAt (UINT8 Ldn, UINT16 Base) const;
  UINT8   LdnRegister (UINT8 Ldn, UINT8 Index) const;

  VOID    SetDecodeGate (std::function<BOOLEAN ()> Gate) { mGate = DECODE_GATE (std::move (Gate)); }
  BOOLEAN Decoded () const { return !mGate || mGate (); }

  /** Every data-port write, in order (logical device selects included). **/
  const std::vector<SUPER_IO_WRITE> &ConfigWrites () const { return mWrites; }
  VOID    ClearLog () { mWrites.clear (); }

private:
  UINT8  &Register (UINT8 Index);
  UINT8   RegisterValue (UINT8 Index) const;

  DECODE_GATE                                  mGate;
  UINT8                                        mIndex = 0;
  std::array<UINT8, REG_FIRST_LDN>             mGlobal{};
  std::array<std::array<UINT8, 0x100>, LDN_COUNT> mLdn{};
  std::vector<SUPER_IO_WRITE>                  mWrites;
};

} // namespace sim

#endif // SIMULATOR_DEVICES_SUPER_IO_H_
