/** @file
  CONFIG_SPACE: per-byte masked register file of a PCI function.
**/
#include "ConfigSpace.h"

#include <Core/DecodeCache.h>

namespace sim {

CONFIG_SPACE::CONFIG_SPACE () = default;

UINT32
CONFIG_SPACE::Read (
  UINT16  Register,
  UINT8   Width
  ) const
{
  UINT32 Value = 0;
  for (UINT32 Index = 0; Index < Width; Index++) {
    // The sum is 32 bits wide so that a Register near FFFFh cannot wrap round to offset 0. Bytes
    // past the end read as zero: four bytes at FFEh give two real bytes in the low half.
    UINT32 At = static_cast<UINT32>(Register) + Index;
    if (At < SIZE) {
      Value |= static_cast<UINT32>(mBytes[At]) << (8 * Index);
    }
  }
  return Value;
}

VOID
CONFIG_SPACE::Write (
  UINT16  Register,
  UINT8   Width,
  UINT32  Value
  )
{
  // Counted even when no bit ends up changing; the cost is one fresh evaluation per decode gate.
  DECODE_STATE::Changed ();
  for (UINT32 Index = 0; Index < Width; Index++) {
    UINT32 At = static_cast<UINT32>(Register) + Index;
    if (At >= SIZE) {
      break;
    }
    UINT8 Data   = static_cast<UINT8>(Value >> (8 * Index));
    // Example: stored 93h, writable 0Fh, write-1-to-clear 80h. Writing 85h keeps 10h, takes 05h
    // and clears bit 7, giving 15h; writing 05h leaves bit 7 set, giving 95h.
    UINT8 Keep   = static_cast<UINT8>(~(mWritable[At] | mWriteOneToClear[At]));
    UINT8 Result = static_cast<UINT8>((mBytes[At] & Keep) | (Data & mWritable[At]));
    // A 1 written to a write-1-to-clear bit clears it; a 0 leaves it alone.
    Result |= static_cast<UINT8>(mBytes[At] & mWriteOneToClear[At] & ~Data);
    mBytes[At] = Result;
  }
}

VOID
CONFIG_SPACE::Set (
  UINT16  Register,
  UINT8   Width,
  UINT32  Value
  )
{
  // Device-side changes can alter a decode too, so cached answers must be dropped here as well.
  DECODE_STATE::Changed ();
  for (UINT32 Index = 0; Index < Width; Index++) {
    UINT32 At = static_cast<UINT32>(Register) + Index;
    if (At < SIZE) {
      mBytes[At] = static_cast<UINT8>(Value >> (8 * Index));
    }
  }
}

VOID
CONFIG_SPACE::SetWritable (
  UINT16  Register,
  UINT8   Width,
  UINT32  Mask
  )
{
  for (UINT32 Index = 0; Index < Width; Index++) {
    UINT32 At = static_cast<UINT32>(Register) + Index;
    if (At < SIZE) {
      // The mask replaces the byte's earlier one rather than adding to it, so one call must name
      // all the writable bits of a byte.
      mWritable[At]        = static_cast<UINT8>(Mask >> (8 * Index));
      // A bit is in at most one of the two masks, and the later declaration wins.
      mWriteOneToClear[At] = static_cast<UINT8>(mWriteOneToClear[At] & ~mWritable[At]);
    }
  }
}

VOID
CONFIG_SPACE::SetWriteOneToClear (
  UINT16  Register,
  UINT8   Width,
  UINT32  Mask
  )
{
  for (UINT32 Index = 0; Index < Width; Index++) {
    UINT32 At = static_cast<UINT32>(Register) + Index;
    if (At < SIZE) {
      mWriteOneToClear[At] = static_cast<UINT8>(Mask >> (8 * Index));
      // A byte writable as FFh and then declared write-1-to-clear with 80h ends up writable as
      // 7Fh.
      mWritable[At]        = static_cast<UINT8>(mWritable[At] & ~mWriteOneToClear[At]);
    }
  }
}

} // namespace sim
