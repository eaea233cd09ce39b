/** @file
  LPC/eSPI bridge routing and the CPLD and board windows behind it.
**/
#include "LpcDecode.h"

#include "DeviceText.h"
#include "PostCodePorts.h"

#include <Core/Board.h>

namespace sim {

namespace {

/** Board windows decoded on LPC in both modes. **/
struct WINDOW_ROW {
  UINT16  Base;
  UINT16  Length;
};

// Order is a contract: AttachLpcDecode pairs row N with Windows[N] of LPC_DECODE_SET, whose header
// fixes the order CA0h, CB0h, 680h. The loop runs over the array's size, so a row added here is
// mapped only once that array grows with it.
constexpr WINDOW_ROW BOARD_WINDOWS[] = {
  //  Base    Length
  { 0x0CA0, 16 },
  { 0x0CB0,  4 },
  { 0x0680,  4 },
};

// What a single byte lane reads when its port is not forwarded or lies past the end of the block.
constexpr UINT8 ALL_ONES = 0xFF;

/**
  LPC bridge registers a DMI lock bit (bit 31 of its register) makes
  read-only, besides the DMI mirrors it locks (PcrSpace.h): the CS1# lock
  covers the whole CS1# set, the generic range lock the four LPC ranges.
**/
struct LOCK_COVER {
  UINT16  Lock;     // DMI register holding the lock bit
  UINT16  First;    // first and last LPC bridge register covered
  UINT16  Last;
};

// Both ends are inclusive and count bytes: the last generic range register starts at 90h and ends
// at 93h. The write lock set in ApplyPchDecodeState walks these rows for each register it is asked
// about.
constexpr LOCK_COVER LPC_LOCK_COVERS[] = {
  //  Lock                         First  Last
  { PCR_SPACE::DMI_CS1_LOCK,       0xA0,  0xA7 },   // control A0h, CS1# range A4h
  { PCR_SPACE::DMI_GEN_LOCK,       0x84,  0x93 },   // LPC generic ranges 0-3
};

} // namespace

//
// Routing.
//
BOOLEAN
LPC_IO_ROUTING::EspiMode () const
{
  return mLpc.EspiMode ();
}

BOOLEAN
LPC_IO_ROUTING::ReachesLpc (
  UINT16  Port
  ) const
{
  // Range and mirror are paired by index: range 0 covering the port while only mirror 1 covers it
  // does not forward the cycle. One complete pair is enough.
  for (UINT8 Index = 0; Index < LPC_BRIDGE::GENERIC_RANGES; Index++) {
    // The mirrors are 4 bytes apart, so index 2 gives E30h + 8 = E38h.
    UINT16 Mirror = static_cast<UINT16>(PCR_SPACE::DMI_GEN_MIRROR0 + DMI_GEN_MIRROR_STRIDE * Index);
    if (LPC_BRIDGE::RangeCovers (mLpc.GenericRange (Index), Port) &&
        LPC_BRIDGE::RangeCovers (mPcr.Get (PCR_SPACE::PORT_DMI, Mirror), Port)) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN
LPC_IO_ROUTING::ReachesCs1 (
  UINT16  Port
  ) const
{
  // With 000C00E1h in both registers, bit 0 enables the range, the base is E0h and mask bits 19:18
  // free address bits 3:2. Together with the free bits 1:0 that covers E0h-EFh, the whole CPLD
  // window.
  return EspiMode () && LPC_BRIDGE::RangeCovers (mLpc.Cs1Range (), Port) &&
         LPC_BRIDGE::RangeCovers (mPcr.Get (PCR_SPACE::PORT_DMI, PCR_SPACE::DMI_CS1_MIRROR), Port);
}

//
// Byte registers behind the bridge.
//
LPC_PORT_BLOCK::LPC_PORT_BLOCK (
  UINT16       Base,
  UINT16       Length,
  DECODE_GATE  Gate
  )
  : mBase (Base), mLength (Length), mGate (std::move (Gate)), mBytes (Length, 0),
    mReadOnly (Length, FALSE)
{
}

// Splits the access into bytes and asks the gate for each port, so one wide read can mix register
// values and FFh. A 2-byte read at offset 15 of a 16-port block whose last byte holds 12h returns
// FF12h: the second byte is past the end.
UINT32
LPC_PORT_BLOCK::IoRead (
  UINT16  Offset,
  UINT8   Width
  )
{
  UINT32 Value = 0;
  for (UINT8 Byte = 0; Byte < Width; Byte++) {
    // Widened to 32 bits so that Offset + Byte cannot wrap at 64K and pass the length check as a
    // low offset.
    UINT32 At   = static_cast<UINT32>(Offset) + Byte;
    UINT8  Read = ALL_ONES;
    if (At < mLength && mGate (static_cast<UINT16>(mBase + At))) {
      Read = mBytes[At];
    }
    Value |= static_cast<UINT32>(Read) << (8 * Byte);
  }
  return Value;
}

VOID
LPC_PORT_BLOCK::IoWrite (
  UINT16  Offset,
  UINT8   Width,
  UINT32  Value
  )
{
  for (UINT8 Byte = 0; Byte < Width; Byte++) {
    UINT32 At = static_cast<UINT32>(Offset) + Byte;
    // Each byte is accepted or dropped by itself. A 2-byte write of 1234h at CPLD offset 0 leaves
    // the id byte alone and still stores 12h at E1h if that port is forwarded.
    if (At < mLength && !mReadOnly[At] && mGate (static_cast<UINT16>(mBase + At))) {
      mBytes[At] = static_cast<UINT8>(Value >> (8 * Byte));
    }
  }
}

std::string
LPC_PORT_BLOCK::RegisterName (
  UINT16  Offset
  ) const
{
  std::string Text = "[" + DeviceHex (mBase + Offset, 2) + "h]";
  // The gate is asked at the time of the call, so the same register can change its name as
  // software reprograms the decode.
  return mGate (static_cast<UINT16>(mBase + Offset)) ? Text : Text + " (not decoded)";
}

BOOLEAN
LPC_PORT_BLOCK::Decoded () const
{
  // One port that is not forwarded makes the answer FALSE: a range covering just CA0h-CA3h leaves
  // the 16-port window at CA0h not decoded.
  for (UINT16 Offset = 0; Offset < mLength; Offset++) {
    if (!mGate (static_cast<UINT16>(mBase + Offset))) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID
LPC_PORT_BLOCK::SetReadOnly (
  UINT16  Offset,
  UINT8   Value
  )
{
  // Stores directly, past the gate and the read-only flag, so the value is in place even while the
  // port is not forwarded. at() throws for an offset outside the block.
  mBytes.at (Offset)    = Value;
  mReadOnly.at (Offset) = TRUE;
}

CPLD::CPLD (
  UINT8        Id,
  DECODE_GATE  Gate
  )
  : LPC_PORT_BLOCK (PORT_BASE, PORT_COUNT, std::move (Gate))
{
  // Runs after the base constructor has sized the byte arrays; the id must be set here because
  // IoWrite can no longer change it.
  SetReadOnly (R_ID, Id);
}

std::string
CPLD::RegisterName (
  UINT16  Offset
  ) const
{
  std::string Text = LPC_PORT_BLOCK::RegisterName (Offset);
  return Offset == R_ID ? Text + " id" : Text;
}

//
// Attach.
//
VOID
ApplyPchDecodeState (
  LPC_BRIDGE                    &Lpc,
  PCR_SPACE                     &Pcr,
  const LPC_DECODE_DESCRIPTION  &Description
  )
{
  // Range and mirror get the same value because ReachesLpc needs both to cover a port; setting one
  // alone would leave the window closed.
  for (UINT8 Index = 0; Index < LPC_BRIDGE::GENERIC_RANGES; Index++) {
    UINT32 Range = Description.LpcGenericRanges[Index];
    Lpc.SetGenericRange (Index, Range);
    Pcr.Set (PCR_SPACE::PORT_DMI, static_cast<UINT16>(PCR_SPACE::DMI_GEN_MIRROR0 + LPC_IO_ROUTING::DMI_GEN_MIRROR_STRIDE * Index),
             Range);
  }
  Lpc.SetCs1Range (Description.EspiCs1Range);
  Pcr.Set (PCR_SPACE::PORT_DMI, PCR_SPACE::DMI_CS1_MIRROR, Description.EspiCs1Range);
  // A lock is only ever set here: a FALSE flag leaves the lock register as it was.
  if (Description.EspiCs1Locked) {
    Pcr.Set (PCR_SPACE::PORT_DMI, PCR_SPACE::DMI_CS1_LOCK, PCR_SPACE::LOCK_BIT);
  }
  if (Description.LpcRangesLocked) {
    Pcr.Set (PCR_SPACE::PORT_DMI, PCR_SPACE::DMI_GEN_LOCK, PCR_SPACE::LOCK_BIT);
  }
  //
  // The lock bits live in the DMI port; the bridge's registers they cover
  // follow them for every software write.
  //
  PCR_SPACE *DmiPort = &Pcr;
  Lpc.SetWriteLock ([DmiPort](UINT16 Register) {
    // The lock bit is read at each call, so a lock that software sets during the boot takes effect
    // from then on. A write to 8Ch falls in 84h-93h and is refused once DMI_GEN_LOCK has its lock
    // bit. The captured pointer requires Pcr to stay alive as long as the bridge can call this.
    for (const LOCK_COVER &Cover : LPC_LOCK_COVERS) {
      if (Register >= Cover.First && Register <= Cover.Last &&
          (DmiPort->Get (PCR_SPACE::PORT_DMI, Cover.Lock) & PCR_SPACE::LOCK_BIT) != 0) {
        return TRUE;
      }
    }
    return FALSE;
  });
}

LPC_DECODE_SET
AttachLpcDecode (
  BOARD                         &Board,
  LPC_BRIDGE                    &Lpc,
  PCR_SPACE                     &Pcr,
  const LPC_DECODE_DESCRIPTION  &Description
  )
{
  ApplyPchDecodeState (Lpc, Pcr, Description);

  LPC_DECODE_SET Set;
  // The gates below capture this raw pointer, so the routing object is handed to the board like
  // the devices that call it. It holds references to Lpc and Pcr, which must live as long.
  LPC_IO_ROUTING *Routing = Board.Own<LPC_IO_ROUTING> (Lpc, Pcr);
  Set.Routing             = Routing;
  Set.Cpld = Board.Own<CPLD> (Description.CpldId, [Routing](UINT16 Port) { return Routing->ReachesCpld (Port); });
  Board.MapIoBeneath (CPLD::PORT_BASE, CPLD::PORT_COUNT, Set.Cpld, "CPLD");
  //
  // The checkpoint port E8h lies in the CPLD window and the board post-code
  // port CB0h in the board window CB0h-CB3h: a write reaches the capture
  // only when the bridge forwards it there.
  //
  if (POST_CODE_PORTS *PostCodes = POST_CODE_PORTS::OwnerOf (Board.IoDeviceAt (POST_CODE_PORTS::PORT_CHECKPOINT))) {
    // The device was looked up through E8h after the CPLD was mapped over the same port; that
    // works because the CPLD went beneath it. The post-code ports must therefore be mapped before
    // this function runs, or their gates are not set.
    PostCodes->SetDecodeGate (POST_CODE_PORTS::PORT_CHECKPOINT, [Routing](UINT16 Port) { return Routing->ReachesCpld (Port); });
    PostCodes->SetDecodeGate (POST_CODE_PORTS::PORT_BOARD_POST, [Routing](UINT16 Port) { return Routing->ReachesLpc (Port); });
  }
  for (size_t Index = 0; Index < Set.Windows.size (); Index++) {
    const WINDOW_ROW &Row = BOARD_WINDOWS[Index];
    Set.Windows[Index] = Board.Own<LPC_PORT_BLOCK> (Row.Base, Row.Length,
                                                    [Routing](UINT16 Port) { return Routing->ReachesLpc (Port); });
    Board.MapIoBeneath (Row.Base, Row.Length, Set.Windows[Index], "LPC");
  }
  return Set;
}

PCH_DECODE_STATE
CapturePchDecode (
  const LPC_BRIDGE      &Lpc,
  const PCR_SPACE       &Pcr,
  const LPC_DECODE_SET  &Decode
  )
{
  PCH_DECODE_STATE State;
  State.EspiMode = Lpc.EspiMode ();
  for (UINT8 Index = 0; Index < LPC_BRIDGE::GENERIC_RANGES; Index++) {
    State.LpcGenericRanges[Index] = Lpc.GenericRange (Index);
    State.LpcRangeMirrors[Index]  =
      Pcr.Get (PCR_SPACE::PORT_DMI, static_cast<UINT16>(PCR_SPACE::DMI_GEN_MIRROR0 + LPC_IO_ROUTING::DMI_GEN_MIRROR_STRIDE * Index));
  }
  State.EspiCs1Range  = Lpc.Cs1Range ();
  State.EspiCs1Mirror = Pcr.Get (PCR_SPACE::PORT_DMI, PCR_SPACE::DMI_CS1_MIRROR);
  State.LpcA0         = Lpc.ControlA0 ();
  // A null entry is skipped, so a default-constructed set yields a state without windows.
  for (const LPC_PORT_BLOCK *Window : Decode.Windows) {
    if (Window != nullptr) {
      State.Windows.emplace_back (Window->Base (), Window->Decoded ());
    }
  }
  // Appended last, which gives the order CA0h, CB0h, 680h, E0h that PCH_DECODE_STATE documents.
  if (Decode.Cpld != nullptr) {
    State.Windows.emplace_back (Decode.Cpld->Base (), Decode.Cpld->Decoded ());
  }
  for (const LPC_BRIDGE::REFUSED_WRITE &Write : Lpc.RefusedWrites ()) {
    // Two hex digits per byte written: a 4-byte write shows as 000C00E1h.
    State.RefusedWrites.push_back ("LPC " + DeviceHex (Write.Register, 2) + "h <- " + DeviceHex (Write.Value, 2 * Write.Width) + "h");
  }
  for (const PCR_WRITE &Write : Pcr.Writes ()) {
    // The PCR log also holds accepted writes and other ports, hence the filter. These entries
    // follow the bridge's, so the list is grouped by source and not in the order the writes
    // happened.
    if (!Write.Taken && Write.Port == PCR_SPACE::PORT_DMI) {
      State.RefusedWrites.push_back ("PCR[4Dh] " + DeviceHex (Write.Offset, 1) + "h <- " + DeviceHex (Write.Value, 2 * Write.Width) + "h");
    }
  }
  return State;
}

} // namespace sim
