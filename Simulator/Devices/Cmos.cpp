/** @file
  CMOS: standard and extended banks behind index/data port pairs.
**/
#include "Cmos.h"

#include "DeviceText.h"

namespace sim {

namespace {

// Offsets count from the base the device is mapped at, so with PORT_BASE 70h offset 3 is port 73h.
constexpr UINT16 OFFSET_STANDARD_INDEX = 0;
constexpr UINT16 OFFSET_STANDARD_DATA  = 1;
constexpr UINT16 OFFSET_EXTENDED_INDEX = 2;
constexpr UINT16 OFFSET_EXTENDED_DATA  = 3;

//
// Power-on contents of the clock registers: register A with the divider
// running at 32.768 kHz, register B in 24-hour binary mode, register D with
// the valid-RAM-and-time bit set.
//
constexpr UINT8 RTC_REGISTER_A = 0x0A;
constexpr UINT8 RTC_REGISTER_B = 0x0B;
constexpr UINT8 RTC_REGISTER_D = 0x0D;
constexpr UINT8 RTC_A_DEFAULT  = 0x26;
constexpr UINT8 RTC_B_DEFAULT  = 0x02;
constexpr UINT8 RTC_D_VRT      = 0x80;

} // namespace

CMOS::CMOS ()
{
  // The other bytes of both banks stay zero from their member initialisers. Status bit 7 therefore
  // starts clear, and the debug level counts as valid until SetLevelInvalid sets it.
  mStandard[RTC_REGISTER_A] = RTC_A_DEFAULT;
  mStandard[RTC_REGISTER_B] = RTC_B_DEFAULT;
  mStandard[RTC_REGISTER_D] = RTC_D_VRT;
}

UINT32
CMOS::IoRead (
  UINT16  Offset,
  UINT8   Width
  )
{
  switch (Offset) {
    case OFFSET_STANDARD_INDEX:
      // The index register is write-only on this part; reads float.
      return 0xFF;
    case OFFSET_STANDARD_DATA:
      // Only reads through the port are counted; Standard() bypasses this. The index needs no mask
      // here because IoWrite stored it already cut to bits 6:0.
      mStandardReads[mStandardIndex]++;
      return mStandard[mStandardIndex];
    case OFFSET_EXTENDED_INDEX:
      return 0xFF;
    case OFFSET_EXTENDED_DATA:
      // The extended index is stored unmasked for the log, so it must be masked at each use to
      // stay inside the array: index 85h reads byte 05h.
      return mExtendedPresent ? mExtended[mExtendedIndex & INDEX_MASK] : 0xFF;
    default:
      return 0xFF;
  }
}

VOID
CMOS::IoWrite (
  UINT16  Offset,
  UINT8   Width,
  UINT32  Value
  )
{
  // Only the low byte counts, whatever the width.
  UINT8 Byte = static_cast<UINT8>(Value);
  switch (Offset) {
    case OFFSET_STANDARD_INDEX:
      // One write sets both: 8Eh disables NMI and selects index 0Eh, while 0Eh selects the same
      // byte and enables NMI again.
      mNmiDisabled   = (Byte & NMI_DISABLE) != 0;
      mStandardIndex = Byte & INDEX_MASK;
      break;
    case OFFSET_STANDARD_DATA:
      mStandard[mStandardIndex] = Byte;
      break;
    case OFFSET_EXTENDED_INDEX:
      mExtendedIndex = Byte;
      break;
    case OFFSET_EXTENDED_DATA:
      if (mExtendedPresent) {
        mExtended[mExtendedIndex & INDEX_MASK] = Byte;
      }
      mExtendedWrites.emplace_back (mExtendedIndex, Byte);
      break;
    default:
      break;
  }
}

std::string
CMOS::RegisterName (
  UINT16  Offset
  ) const
{
  switch (Offset) {
    case OFFSET_STANDARD_INDEX:
      return "index";
    case OFFSET_STANDARD_DATA:
      // Data accesses do not move the index, so the name is the same whether it is asked for
      // before or after one.
      return "data [" + DeviceHex (mStandardIndex, 2) + "h]";
    case OFFSET_EXTENDED_INDEX:
      return "extended index";
    case OFFSET_EXTENDED_DATA:
      return "extended data [" + DeviceHex (mExtendedIndex, 2) + "h]";
    default:
      return "?";
  }
}

VOID
CMOS::SetDebugLevel (
  UINT32  Level
  )
{
  // Least significant byte first: level 80000042h stores 42h at 7Ah, 00h at 7Bh and 7Ch, and 80h
  // at 7Dh.
  for (UINT8 Index = 0; Index < 4; Index++) {
    mStandard[DEBUG_LEVEL_INDEX + Index] = static_cast<UINT8>(Level >> (8 * Index));
  }
}

VOID
CMOS::SetLevelInvalid (
  BOOLEAN  Invalid
  )
{
  if (Invalid) {
    mStandard[STATUS_INDEX] |= STATUS_INVALID;
  } else {
    mStandard[STATUS_INDEX] &= static_cast<UINT8>(~STATUS_INVALID);
  }
}

UINT64
CMOS::StandardReadTotal () const
{
  UINT64 Total = 0;
  for (UINT64 Count : mStandardReads) {
    Total += Count;
  }
  return Total;
}

VOID
CMOS::ClearCounters ()
{
  // Bank contents and the selected indexes are left as they are.
  mStandardReads.fill (0);
  mExtendedWrites.clear ();
}

} // namespace sim
