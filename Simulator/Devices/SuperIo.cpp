/** @file
  SUPER_IO: index/data configuration of the board Super I/O.
**/
#include "SuperIo.h"

#include "DeviceText.h"

namespace sim {

namespace {

// The index port; the port after it is the data port.
constexpr UINT16 OFFSET_INDEX = 0;

} // namespace

// Splits CHIP_ID 5A21h into 5Ah at 20h and 21h at 21h. The array is filled directly because
// IoWrite refuses both registers.
SUPER_IO::SUPER_IO ()
{
  mGlobal[REG_CHIP_ID_HI] = static_cast<UINT8>(CHIP_ID >> 8);
  mGlobal[REG_CHIP_ID_LO] = static_cast<UINT8>(CHIP_ID);
}

UINT8 &
SUPER_IO::Register (
  UINT8  Index
  )
{
  // The caller may change the register: activation and base decide what
  // the UARTs decode.
  DECODE_STATE::Changed ();
  if (Index < REG_FIRST_LDN) {
    return mGlobal[Index];
  }
  // The select register keeps the raw byte written; the remainder keeps the array index in range,
  // so 13h (19) selects logical device 3.
  return mLdn[mGlobal[REG_LDN_SELECT] % LDN_COUNT][Index];
}

// Same lookup as Register without the DECODE_STATE call, so a read does not announce a decode
// change.
UINT8
SUPER_IO::RegisterValue (
  UINT8  Index
  ) const
{
  if (Index < REG_FIRST_LDN) {
    return mGlobal[Index];
  }
  return mLdn[mGlobal[REG_LDN_SELECT] % LDN_COUNT][Index];
}

UINT32
SUPER_IO::IoRead (
  UINT16  Offset,
  UINT8   Width
  )
{
  if (!Decoded ()) {
    return 0xFFFFFFFFu;
  }
  return Offset == OFFSET_INDEX ? mIndex : RegisterValue (mIndex);
}

VOID
SUPER_IO::IoWrite (
  UINT16  Offset,
  UINT8   Width,
  UINT32  Value
  )
{
  if (!Decoded ()) {
    return;
  }
  UINT8 Byte = static_cast<UINT8>(Value);
  if (Offset == OFFSET_INDEX) {
    mIndex = Byte;
    return;
  }
  // Logged before the read-only check, so refused chip id writes appear too. A write to 07h is
  // logged with the device selected before it.
  mWrites.push_back ({ mGlobal[REG_LDN_SELECT], mIndex, Byte });
  if (mIndex == REG_CHIP_ID_HI || mIndex == REG_CHIP_ID_LO) {
    return;   // read-only
  }
  Register (mIndex) = Byte;
}

std::string
SUPER_IO::RegisterName (
  UINT16  Offset
  ) const
{
  std::string Name;
  if (Offset == OFFSET_INDEX) {
    Name = "index";
  } else if (mIndex < REG_FIRST_LDN) {
    Name = "data [" + DeviceHex (mIndex, 2) + "h]";
  } else {
    Name = "data LDN" + std::to_string (mGlobal[REG_LDN_SELECT] % LDN_COUNT) + " [" + DeviceHex (mIndex, 2) + "h]";
  }
  if (!Decoded ()) {
    Name += " (not decoded)";
  }
  return Name;
}

// Bypasses Register and the write log, so it must announce the decode change itself; the current
// device selection stays untouched. Base 3F8h is stored as 03h and F8h.
VOID
SUPER_IO::ActivateLdn (
  UINT8   Ldn,
  UINT16  Base,
  UINT8   Irq
  )
{
  DECODE_STATE::Changed ();
  auto &Regs          = mLdn[Ldn % LDN_COUNT];
  Regs[REG_BASE_HIGH] = static_cast<UINT8>(Base >> 8);
  Regs[REG_BASE_LOW]  = static_cast<UINT8>(Base);
  Regs[REG_IRQ]       = Irq;
  Regs[REG_ACTIVATE]  = ACTIVATE;
}

BOOLEAN
SUPER_IO::LdnActiveAt (
  UINT8   Ldn,
  UINT16  Base
  ) const
{
  const auto &Regs = mLdn[Ldn % LDN_COUNT];
  UINT16 Programmed = static_cast<UINT16>((Regs[REG_BASE_HIGH] << 8) | Regs[REG_BASE_LOW]);
  // Only bit 0 of the activate register counts, and the base must match exactly.
  return (Regs[REG_ACTIVATE] & ACTIVATE) != 0 && Programmed == Base;
}

UINT8
SUPER_IO::LdnRegister (
  UINT8  Ldn,
  UINT8  Index
  ) const
{
  // Reads the device's own bank even below 30h, where it yields 0 rather than the global register.
  return mLdn[Ldn % LDN_COUNT][Index];
}

} // namespace sim
