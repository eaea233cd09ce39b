/** @file
  CMOS: the real-time clock's battery-backed RAM, two banks of 128 bytes.

  Ports (mapped at 70h, length 4):
    70h  standard bank index; bit 7 is the NMI disable bit and is not part
         of the index (the index is bits 6:0)
    71h  standard bank data
    72h  extended bank index, 8 bits
    73h  extended bank data

  The extended bank holds 128 bytes at indexes 00h-7Fh. Index bit 7 on port
  72h is ignored as on the standard bank, so indexes 80h-FFh alias 00h-7Fh;
  the write log keeps the index exactly as software wrote it.

  A machine without the extended bank (the emulated q35) decodes nothing at
  72h/73h: reads give FFh and the data is not kept, but the write log still
  records what software sent to the data port.
  Register 0Eh of the standard bank is the diagnostic status byte: bit 7 set
  means the CMOS contents (and so the debug level at 7Ah-7Dh) are invalid.
**/
#ifndef SIMULATOR_DEVICES_CMOS_H_
#define SIMULATOR_DEVICES_CMOS_H_

#include <Core/Device.h>

#include <array>
#include <utility>
#include <vector>

namespace sim {

class CMOS : public IO_DEVICE {
public:
  static constexpr UINT16 PORT_BASE     = 0x70;
  static constexpr UINT16 PORT_COUNT    = 4;
  static constexpr UINT8  BANK_SIZE     = 0x80;
  static constexpr UINT8  INDEX_MASK    = 0x7F;
  static constexpr UINT8  NMI_DISABLE   = 0x80;
  static constexpr UINT8  STATUS_INDEX  = 0x0E;
  static constexpr UINT8  STATUS_INVALID = 0x80;
  static constexpr UINT8  DEBUG_LEVEL_INDEX = 0x7A;   // 7Ah-7Dh, 7Ah least significant

  CMOS ();

  UINT32      IoRead (UINT16 Offset, UINT8 Width) override;
  VOID        IoWrite (UINT16 Offset, UINT8 Width, UINT32 Value) override;
  std::string RegisterName (UINT16 Offset) const override;

  //
  // Board set-up and checks (no side effects on the logs).
  //
  UINT8   Standard (UINT8 Index) const { return mStandard[Index & INDEX_MASK]; }
  VOID    SetStandard (UINT8 Index, UINT8 Value) { mStandard[Index & INDEX_MASK] = Value; }
  UINT8   Extended (UINT8 Index) const { return mExtended[Index & INDEX_MASK]; }
  VOID    SetExtended (UINT8 Index, UINT8 Value) { mExtended[Index & INDEX_MASK] = Value; }
  /** The 32-bit debug level at 7Ah-7Dh. **/
  VOID    SetDebugLevel (UINT32 Level);
  /** Bit 7 of the status byte 0Eh. **/
  VOID    SetLevelInvalid (BOOLEAN Invalid);
  BOOLEAN NmiDisabled () const { return mNmiDisabled; }
  /** FALSE: ports 72h/73h answer nothing (reads FFh, data not kept; writes still logged). **/
  VOID    SetExtendedBankPresent (BOOLEAN Present) { mExtendedPresent = Present; }

  /** Every software write to the extended bank data port: (index as written, value). **/
  const std::vector<std::pair<UINT8, UINT8>> &ExtendedWrites () const { return mExtendedWrites; }
  /** Software reads of standard-bank data at Index (bits 6:0). **/
  UINT64  StandardReads (UINT8 Index) const { return mStandardReads[Index & INDEX_MASK]; }
  /** Software reads of standard-bank data, all indexes together. **/
  UINT64  StandardReadTotal () const;
  VOID    ClearCounters ();

private:
  std::array<UINT8, BANK_SIZE>  mStandard{};
  std::array<UINT8, BANK_SIZE>  mExtended{};
  std::array<UINT64, BANK_SIZE> mStandardReads{};
  std::vector<std::pair<UINT8, UINT8>> mExtendedWrites;
  UINT8   mStandardIndex = 0;
  UINT8   mExtendedIndex = 0;
  BOOLEAN mNmiDisabled   = FALSE;
  BOOLEAN mExtendedPresent = TRUE;
};

} // namespace sim

#endif // SIMULATOR_DEVICES_CMOS_H_
