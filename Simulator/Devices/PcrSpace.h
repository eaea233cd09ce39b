/** @file
  PCR_SPACE: the PCH private configuration window, 16 MiB at FD000000h.

  Address = FD000000h | port id << 16 | register offset. Each port holds a
  sparse file of 32-bit registers (0 until written). 32-bit accesses are the
  normal case; 8- and 16-bit accesses read or update the part of the dword
  they cover. Every software write is logged.

  Ports modelled with behaviour:
    EFh  LPC decode mirrors at 2770h (I/O ranges) and 2774h (enables)
    4Dh  DMI: 2234h bit 31 locks the eSPI CS1# set (the mirror at 27BCh
         here, A0h and A4h of the LPC bridge); EFCh bit 31 locks the
         generic ranges (the mirrors at E30h-E3Ch here, 84h-90h of the LPC
         bridge). A lock bit, once set, stays set; writes to a locked
         mirror are ignored (and logged as not taken). The LPC bridge's
         side of each lock is applied by the decode (LpcDecode.h).
    C2h, C5h  GPIO communities: their models (GpioCommunity.h) are mapped
              over these two ports and take their accesses.
**/
#ifndef SIMULATOR_DEVICES_PCR_SPACE_H_
#define SIMULATOR_DEVICES_PCR_SPACE_H_

#include <Core/Device.h>

#include <map>
#include <vector>

namespace sim {

struct PCR_WRITE {
  UINT8      Port;
  UINT16     Offset;
  UINT8      Width;
  UINT32     Value;
  BOOLEAN    Taken;     // FALSE: the register was locked
};

class PCR_SPACE : public MMIO_DEVICE {
public:
  static constexpr UINT64 WINDOW_BASE   = 0xFD000000;
  static constexpr UINT64 WINDOW_LENGTH = 0x01000000;
  static constexpr UINT8  PORT_LPC      = 0xEF;
  static constexpr UINT8  PORT_DMI      = 0x4D;
  static constexpr UINT8  PORT_GPIO_COM0 = 0xC2;
  static constexpr UINT8  PORT_GPIO_COM1 = 0xC5;
  static constexpr UINT16 LPC_IOD_MIRROR = 0x2770;
  static constexpr UINT16 LPC_IOE_MIRROR = 0x2774;
  static constexpr UINT16 DMI_CS1_LOCK   = 0x2234;
  static constexpr UINT16 DMI_CS1_MIRROR = 0x27BC;
  static constexpr UINT16 DMI_GEN_LOCK   = 0x0EFC;
  static constexpr UINT16 DMI_GEN_MIRROR0 = 0x0E30;
  static constexpr UINT32 LOCK_BIT       = 0x80000000u;

  static constexpr UINT64 Address (UINT8 Port, UINT16 Offset)
  {
    return WINDOW_BASE | (static_cast<UINT64>(Port) << 16) | Offset;
  }

  UINT64      MmioRead (UINT64 Offset, UINT8 Width) override;
  VOID        MmioWrite (UINT64 Offset, UINT8 Width, UINT64 Value) override;
  std::string RegisterName (UINT64 Offset) const override;

  /** Register value (dword at Offset & ~3), without an access. **/
  UINT32  Get (UINT8 Port, UINT16 Offset) const;
  /** Set a register as the hardware or earlier firmware would. **/
  VOID    Set (UINT8 Port, UINT16 Offset, UINT32 Value);
  BOOLEAN Locked (UINT8 Port, UINT16 Offset) const;

  const std::vector<PCR_WRITE> &Writes () const { return mWrites; }
  /** Writes to one port, in order. **/
  std::vector<PCR_WRITE>        WritesTo (UINT8 Port) const;
  VOID                          ClearLog () { mWrites.clear (); }

private:
  VOID    Store (UINT8 Port, UINT16 Offset, UINT8 Width, UINT32 Value);

  std::map<UINT32, UINT32>  mRegisters;   // key: port << 16 | dword offset
  std::vector<PCR_WRITE>    mWrites;
};

} // namespace sim

#endif // SIMULATOR_DEVICES_PCR_SPACE_H_
