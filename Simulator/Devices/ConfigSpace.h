/** @file
  CONFIG_SPACE: the 4 KiB configuration register file of a PCI function,
  with a writable mask and a write-1-to-clear mask per byte.

  Software writes go through Write(): bits outside both masks are read-only
  and keep their value, writable bits take the written value, and a 1
  written to a write-1-to-clear bit clears it. The device model itself sets
  any bit with Set() (a strap, a status bit the hardware raises).
**/
#ifndef SIMULATOR_DEVICES_CONFIG_SPACE_H_
#define SIMULATOR_DEVICES_CONFIG_SPACE_H_

#include <Base.h>

#include <array>

namespace sim {

class CONFIG_SPACE {
public:
  static constexpr UINT32 SIZE = 0x1000;

  /** All registers read 0 and are read-only until declared otherwise. **/
  CONFIG_SPACE ();

  /** Software read of Width (1, 2 or 4) bytes at Register (little endian). **/
  UINT32 Read (UINT16 Register, UINT8 Width) const;
  /** Software write: honours the read-only and write-1-to-clear masks. **/
  VOID   Write (UINT16 Register, UINT8 Width, UINT32 Value);

  /** Hardware-side access: no masks. **/
  UINT32 Get (UINT16 Register, UINT8 Width) const { return Read (Register, Width); }
  VOID   Set (UINT16 Register, UINT8 Width, UINT32 Value);

  /** Declare the bits of Mask (Width bytes at Register) writable by software. **/
  VOID   SetWritable (UINT16 Register, UINT8 Width, UINT32 Mask);
  /** Declare the bits of Mask write-1-to-clear. **/
  VOID   SetWriteOneToClear (UINT16 Register, UINT8 Width, UINT32 Mask);

private:
  std::array<UINT8, SIZE> mBytes{};
  std::array<UINT8, SIZE> mWritable{};
  std::array<UINT8, SIZE> mWriteOneToClear{};
};

} // namespace sim

#endif // SIMULATOR_DEVICES_CONFIG_SPACE_H_
