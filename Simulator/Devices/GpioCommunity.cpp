/** @file
  GPIO_COMMUNITY: the pad and group registers of one GPIO community.
**/
#include "GpioCommunity.h"

#include "DeviceText.h"

namespace sim {

namespace {

// Models a sideband port's GPIO registers as dword storage in which the effect of a write depends
// on the kind of register. MmioWrite turns an access into whole dwords for Store, which asks
// Locate what each dword is, applies the lock, write-1-to-clear or read-only rule, logs the write
// and then calls Set. SetPadState and SidebandMessage call Set directly, so reset states and lock
// messages bypass those rules and the log. An index into GPIO_GROUP_LAYOUTS is the group number
// used throughout. AttachGpioCommunities creates the communities, applies the pad states, maps the
// ports and routes the bridge's messages.
constexpr UINT8  PORT_COMMUNITY0 = 0xC2;
constexpr UINT8  PORT_COMMUNITY1 = 0xC5;
constexpr UINT64 PORT_WINDOW     = 0x10000;
constexpr UINT64 PCR_BASE        = 0xFD000000;
constexpr UINT16 DWORD_MASK      = 0xFFFC;
constexpr UINT16 PAD_STRIDE      = 16;
constexpr UINT8  OWNER_PADS_PER_DW = 8;
constexpr UINT8  OWNER_BITS      = 4;
constexpr UINT32 OWNER_MASK      = 0x3;
constexpr UINT32 DEFAULT_DW0     = 0x44000300;
constexpr UINT32 DEFAULT_DW1     = 0x00001000;

} // namespace

//
// Name, port, Ownership, HostSwOwnership, IntStatus, IntEnable, GpeStatus, GpeEnable, SmiStatus, SmiEnable,
// NmiStatus, NmiEnable, ConfigLock, OutputLock, PadConfig, PadCount.
//
const std::array<GPIO_GROUP_LAYOUT, GPIO_GROUPS> GPIO_GROUP_LAYOUTS = { {
  { "GPP_A", 0xC2, 0x020, 0x120, 0x200, 0x230, 0x260, 0x290, 0x2C0, 0x2F0, 0x320, 0x350, 0x0C0, 0x0C4, 0x0800, 24 },
  { "GPP_B", 0xC2, 0x02C, 0x124, 0x204, 0x234, 0x264, 0x294, 0x2C4, 0x2F4, 0x324, 0x354, 0x0C8, 0x0CC, 0x0980, 24 },
  { "GPP_C", 0xC2, 0x038, 0x128, 0x208, 0x238, 0x268, 0x298, 0x2C8, 0x2F8, 0x328, 0x358, 0x0D0, 0x0D4, 0x0B00, 23 },
  { "GPP_D", 0xC2, 0x044, 0x12C, 0x20C, 0x23C, 0x26C, 0x29C, 0x2CC, 0x2FC, 0x32C, 0x35C, 0x0D8, 0x0DC, 0x0C70, 20 },
  { "GPP_E", 0xC2, 0x050, 0x130, 0x210, 0x240, 0x270, 0x2A0, 0x2D0, 0x300, 0x330, 0x360, 0x0E0, 0x0E4, 0x0DB0,  6 },
  { "GPP_F", 0xC2, 0x054, 0x134, 0x214, 0x244, 0x274, 0x2A4, 0x2D4, 0x304, 0x334, 0x364, 0x0E8, 0x0EC, 0x0E10,  5 },
  { "GPP_G", 0xC2, 0x058, 0x138, 0x218, 0x248, 0x278, 0x2A8, 0x2D8, 0x308, 0x338, 0x368, 0x0F0, 0x0F4, 0x0E60, 10 },
  { "GPP_H", 0xC2, 0x060, 0x13C, 0x21C, 0x24C, 0x27C, 0x2AC, 0x2DC, 0x30C, 0x33C, 0x36C, 0x0F8, 0x0FC, 0x0F00, 12 },
  { "GPP_I", 0xC2, 0x068, 0x140, 0x220, 0x250, 0x280, 0x2B0, 0x2E0, 0x310, 0x340, 0x370, 0x100, 0x104, 0x0FC0, 20 },
  { "GPP_J", 0xC2, 0x074, 0x144, 0x224, 0x254, 0x284, 0x2B4, 0x2E4, 0x314, 0x344, 0x374, 0x108, 0x10C, 0x1100,  1 },
  { "GPP_K", 0xC2, 0x078, 0x148, 0x228, 0x258, 0x288, 0x2B8, 0x2E8, 0x318, 0x348, 0x378, 0x110, 0x114, 0x1110, 23 },
  { "GPP_L", 0xC5, 0x020, 0x120, 0x200, 0x230, 0x260, 0x290, 0x2C0, 0x2F0, 0x320, 0x350, 0x0C0, 0x0C4, 0x0800, 24 },
  { "GPP_M", 0xC5, 0x02C, 0x124, 0x204, 0x234, 0x264, 0x294, 0x2C4, 0x2F4, 0x324, 0x354, 0x0C8, 0x0CC, 0x0980, 11 },
  { "GPP_N", 0xC5, 0x034, 0x128, 0x208, 0x238, 0x268, 0x298, 0x2C8, 0x2F8, 0x328, 0x358, 0x0D0, 0x0D4, 0x0A30, 23 },
  { "GPP_O", 0xC5, 0x040, 0x12C, 0x20C, 0x23C, 0x26C, 0x29C, 0x2CC, 0x2FC, 0x32C, 0x35C, 0x0D8, 0x0DC, 0x0BA0, 11 },
} };

// The match is exact and case-sensitive. The index returned is the row in GPIO_GROUP_LAYOUTS, so
// reordering the rows changes group numbers, including GPIO_SMBUS_GROUP, which relies on GPP_C
// being row 2.
std::optional<UINT8>
GpioGroupByName (
  const std::string  &Name
  )
{
  for (UINT8 Index = 0; Index < GPIO_GROUPS; Index++) {
    if (Name == GPIO_GROUP_LAYOUTS[Index].Name) {
      return Index;
    }
  }
  return std::nullopt;
}

GPIO_PAD_STATE
GpioDefaultPadState (
  UINT8  Group,
  UINT8  Pad
  )
{
  GPIO_PAD_STATE State;
  State.Group = Group;
  State.Pad   = Pad;
  State.Dw0   = DEFAULT_DW0;
  State.Dw1   = DEFAULT_DW1;
  return State;
}

GPIO_COMMUNITY::GPIO_COMMUNITY (
  UINT8  Port
  ) : mPort (Port)
{
  for (UINT8 Group = 0; Group < GPIO_GROUPS; Group++) {
    // The two ports reuse the same offsets (GPP_A and GPP_L both have their pads at 0x0800), so a
    // group of the other port must be skipped or it would overwrite this one's registers.
    if (GPIO_GROUP_LAYOUTS[Group].Port != Port) {
      continue;
    }
    for (UINT8 Pad = 0; Pad < GPIO_GROUP_LAYOUTS[Group].PadCount; Pad++) {
      SetPadState (GpioDefaultPadState (Group, Pad));
    }
  }
}

UINT32
GPIO_COMMUNITY::Get (
  UINT16  Offset
  ) const
{
  // Clearing the low two bits lets any byte offset select its dword: 0x0BC1 and 0x0BC3 both give
  // 0x0BC0. An offset above the array that was not written before reads as 0 and adds no map
  // entry.
  UINT16 Dword = Offset & DWORD_MASK;
  if (Dword < DIRECT_BYTES) {
    return mDirect[Dword / 4];
  }
  auto It = mRegisters.find (Dword);
  return It == mRegisters.end () ? 0 : It->second;
}

VOID
GPIO_COMMUNITY::Set (
  UINT16  Offset,
  UINT32  Value
  )
{
  UINT16 Dword = Offset & DWORD_MASK;
  if (Dword < DIRECT_BYTES) {
    mDirect[Dword / 4] = Value;
  } else {
    mRegisters[Dword] = Value;
  }
}

VOID
GPIO_COMMUNITY::SetPadState (
  const GPIO_PAD_STATE  &State
  )
{
  // at() throws for a group outside the table, while a group of the other port or a pad past the
  // group's count is ignored without a trace.
  const GPIO_GROUP_LAYOUT &Layout = GPIO_GROUP_LAYOUTS.at (State.Group);
  if (Layout.Port != mPort || State.Pad >= Layout.PadCount) {
    return;
  }
  // For GPP_C 12 the block is 0x0B00 + 16 * 12 = 0x0BC0, so DW0 goes to 0x0BC0 and DW1 to 0x0BC4.
  // DW2 and DW3 are left as they are.
  UINT16 Block = static_cast<UINT16>(Layout.PadConfig + PAD_STRIDE * State.Pad);
  Set (Block, State.Dw0);
  Set (static_cast<UINT16>(Block + 4), State.Dw1);

  // For GPP_C 12 the ownership word is 0x038 + 4 * (12 / 8) = 0x03C and the shift is 4 * (12 % 8)
  // = 16. The whole 4-bit slot is cleared before the owner goes in, and the other seven pads of
  // the word keep theirs.
  UINT16 OwnerOffset = static_cast<UINT16>(Layout.Ownership + 4 * (State.Pad / OWNER_PADS_PER_DW));
  UINT32 Shift       = OWNER_BITS * (State.Pad % OWNER_PADS_PER_DW);
  Set (OwnerOffset, (Get (OwnerOffset) & ~(0xFu << Shift)) | (static_cast<UINT32>(State.Owner & OWNER_MASK) << Shift));

  // A lock word has one bit per pad. The largest PadCount is 24, so the shift stays within 32
  // bits. Both branches write the bit, so a later call with an unlocked state also removes an
  // earlier lock.
  UINT32 Bit = 1u << State.Pad;
  Set (Layout.ConfigLock, State.ConfigLocked ? (Get (Layout.ConfigLock) | Bit) : (Get (Layout.ConfigLock) & ~Bit));
  Set (Layout.OutputLock, State.OutputLocked ? (Get (Layout.OutputLock) | Bit) : (Get (Layout.OutputLock) & ~Bit));
}

UINT32
GPIO_COMMUNITY::PadDw (
  UINT8  Group,
  UINT8  Pad,
  UINT8  Dw
  ) const
{
  const GPIO_GROUP_LAYOUT &Layout = GPIO_GROUP_LAYOUTS.at (Group);
  return Get (static_cast<UINT16>(Layout.PadConfig + PAD_STRIDE * Pad + 4 * Dw));
}

UINT8
GPIO_COMMUNITY::PadOwner (
  UINT8  Group,
  UINT8  Pad
  ) const
{
  // Uses the same word and shift as SetPadState, and must change together with it.
  const GPIO_GROUP_LAYOUT &Layout = GPIO_GROUP_LAYOUTS.at (Group);
  UINT32 Word = Get (static_cast<UINT16>(Layout.Ownership + 4 * (Pad / OWNER_PADS_PER_DW)));
  return static_cast<UINT8>((Word >> (OWNER_BITS * (Pad % OWNER_PADS_PER_DW))) & OWNER_MASK);
}

BOOLEAN
GPIO_COMMUNITY::PadConfigLocked (
  UINT8  Group,
  UINT8  Pad
  ) const
{
  return (Get (GPIO_GROUP_LAYOUTS.at (Group).ConfigLock) >> Pad) & 1;
}

GPIO_COMMUNITY::WHERE
GPIO_COMMUNITY::Locate (
  UINT16       Offset,
  std::string  *Name
  ) const
{
  // The register's name is built only when asked for (the trace).
  UINT16 Dword = Offset & DWORD_MASK;
  // An offset that matches no register of the port keeps these defaults, Plain with Group -1, so
  // Store treats it as ordinary read/write storage. Group is set on each match, but Pad only for a
  // pad dword.
  WHERE  Where;
  for (UINT8 Group = 0; Group < GPIO_GROUPS; Group++) {
    const GPIO_GROUP_LAYOUT &L = GPIO_GROUP_LAYOUTS[Group];
    if (L.Port != mPort) {
      continue;
    }
    // End is exclusive. For GPP_C it is 0x0B00 + 16 * 23 = 0x0C70, which is exactly where GPP_D's
    // pads begin.
    UINT16 End = static_cast<UINT16>(L.PadConfig + PAD_STRIDE * L.PadCount);
    if (Dword >= L.PadConfig && Dword < End) {
      // For offset 0x0BC4 in GPP_C the distance is 0xC4 = 196, which gives pad 196 / 16 = 12 and
      // Dw (196 % 16) / 4 = 1.
      UINT32 Pad  = (Dword - L.PadConfig) / PAD_STRIDE;
      UINT32 Dw   = ((Dword - L.PadConfig) % PAD_STRIDE) / 4;
      Where.Group = Group;
      Where.Pad   = Pad;
      // DW2 and DW3 count as Plain, so the pad's locks do not hold back writes to them.
      Where.Kind  = Dw == 0 ? KIND::PadDw0 : (Dw == 1 ? KIND::PadDw1 : KIND::Plain);
      if (Name != nullptr) {
        *Name = L.Name + std::to_string (Pad) + " DW" + std::to_string (Dw);
      }
      return Where;
    }
    const struct { UINT16 Offset; KIND Kind; const char *What; } Registers[] = {
      { L.HostSwOwnership, KIND::Plain,  " host software ownership" },
      { L.IntStatus,       KIND::Status, " interrupt status" },
      { L.IntEnable,       KIND::Plain,  " interrupt enable" },
      { L.GpeStatus,       KIND::Status, " GPE status" },
      { L.GpeEnable,       KIND::Plain,  " GPE enable" },
      { L.SmiStatus,       KIND::Status, " SMI status" },
      { L.SmiEnable,       KIND::Plain,  " SMI enable" },
      { L.NmiStatus,       KIND::Status, " NMI status" },
      { L.NmiEnable,       KIND::Plain,  " NMI enable" },
      { L.ConfigLock,      KIND::Lock,   " configuration lock" },
      { L.OutputLock,      KIND::Lock,   " output lock" },
    };
    for (const auto &R : Registers) {
      if (Dword == R.Offset) {
        Where.Group = Group;
        Where.Kind  = R.Kind;
        if (Name != nullptr) {
          *Name = std::string (L.Name) + R.What;
        }
        return Where;
      }
    }
    // Rounds up, so a partly filled last word still counts: GPP_C's 23 pads need (23 + 7) / 8 = 3
    // words, 0x038 to 0x040, and GPP_D's ownership follows at 0x044.
    UINT16 OwnerWords = static_cast<UINT16>((L.PadCount + OWNER_PADS_PER_DW - 1) / OWNER_PADS_PER_DW);
    if (Dword >= L.Ownership && Dword < L.Ownership + 4 * OwnerWords) {
      Where.Group = Group;
      Where.Kind  = KIND::Ownership;
      if (Name != nullptr) {
        *Name = std::string (L.Name) + " pad ownership " + std::to_string ((Dword - L.Ownership) / 4);
      }
      return Where;
    }
  }
  return Where;
}

UINT64
GPIO_COMMUNITY::MmioRead (
  UINT64  Offset,
  UINT8   Width
  )
{
  UINT16 Reg = static_cast<UINT16>(Offset);
  if (Width == 8) {
    // An 8-byte read joins two neighbouring dwords, the lower offset in the low half. Reads change
    // no state and are not logged.
    return Get (Reg) | (static_cast<UINT64>(Get (static_cast<UINT16>(Reg + 4))) << 32);
  }
  return Get (Reg) >> (8 * (Reg & 3));
}

VOID
GPIO_COMMUNITY::Store (
  UINT16  Offset,
  UINT32  Value
  )
{
  // Locate and Get come first because the rules below need both the register's kind and its old
  // value. Value must already be a full dword; MmioWrite sees to that.
  WHERE   Where = Locate (Offset);
  UINT32  Old   = Get (Offset);
  UINT32  New   = Value;
  BOOLEAN Taken = TRUE;

  switch (Where.Kind) {
    case KIND::Ownership:
    case KIND::Lock:
      // Set by the hardware and by sideband messages only.
      Taken = FALSE;
      break;
    // With old status 0x5, writing 0x1 leaves 0x4, and writing 0 changes nothing.
    case KIND::Status:
      // Writing 1 clears the status bit.
      New = Old & ~Value;
      break;
    case KIND::PadDw0:
    case KIND::PadDw1: {
      const GPIO_GROUP_LAYOUT &L = GPIO_GROUP_LAYOUTS[Where.Group];
      // The configuration lock is tested first because it drops the whole write, whereas the
      // output lock alone just preserves one bit of DW0 and the write still counts as taken.
      if ((Get (L.ConfigLock) >> Where.Pad) & 1) {
        Taken = FALSE;
      } else if (Where.Kind == KIND::PadDw0 && ((Get (L.OutputLock) >> Where.Pad) & 1)) {
        // The output state stays while the output lock is set.
        New = (Value & ~DW0_TX_STATE) | (Old & DW0_TX_STATE);
      }
      break;
    }
    case KIND::Plain:
      break;
  }
  // Logged whether or not it takes effect, with the value as written and not the one stored after
  // the status or output-lock rule. The log grows until ClearLog.
  mWrites.push_back ({ mPort, static_cast<UINT16>(Offset & DWORD_MASK), Value, Taken });
  if (Taken) {
    Set (Offset, New);
  }
}

VOID
GPIO_COMMUNITY::MmioWrite (
  UINT64  Offset,
  UINT8   Width,
  UINT64  Value
  )
{
  UINT16 Reg = static_cast<UINT16>(Offset);
  if (Width == 8) {
    // Each half goes through Store separately, low dword first, so it is judged by its own
    // register's rule and gets its own log entry.
    Store (Reg, static_cast<UINT32>(Value));
    Store (static_cast<UINT16>(Reg + 4), static_cast<UINT32>(Value >> 32));
    return;
  }
  if (Width < 4) {
    // A narrow write updates its part of the dword.
    UINT32 Shift = 8 * (Reg & 3);
    // A 1-byte write at 0x0BC1 has Shift 8 and Mask 0xFF00. Widths below 4 keep 8 * Width at 24 or
    // less; a width of 4 would shift a 32-bit value by 32, which is undefined.
    UINT32 Mask  = ((1u << (8 * Width)) - 1) << Shift;
    Value        = (Get (Reg) & ~Mask) | ((static_cast<UINT32>(Value) << Shift) & Mask);
  }
  Store (Reg, static_cast<UINT32>(Value));
}

std::string
GPIO_COMMUNITY::RegisterName (
  UINT64  Offset
  ) const
{
  UINT16      Reg  = static_cast<UINT16>(Offset);
  std::string Text = "PCR[" + DeviceHex (mPort, 2) + "h]+" + DeviceHex (Reg, 1) + "h";
  std::string Name;
  Locate (Reg, &Name);
  return Name.empty () ? Text + " GPIO community" : Text + " " + Name;
}

UINT8
GPIO_COMMUNITY::SidebandMessage (
  const SBI_MESSAGE  &Message
  )
{
  // The range test must come before the narrowing below, since 0x100D0 would otherwise be cut to
  // 0x00D0, GPP_C's configuration lock.
  if (mUnlockRefused || Message.Port != mPort || Message.Opcode != OPCODE_GPIO_LOCK || Message.Offset > 0xFFFF) {
    return RESPONSE_UNSUCCESSFUL;
  }
  UINT16 Offset = static_cast<UINT16>(Message.Offset);
  // Locate rounds down to a dword, so an unaligned offset such as 0x00D1 would pass as a lock word
  // without the separate alignment test.
  if ((Offset & 3) != 0 || Locate (Offset).Kind != KIND::Lock) {
    return RESPONSE_UNSUCCESSFUL;
  }
  // Set is used because Store refuses lock words. The data replaces the whole word, so a message
  // meant for one pad must carry the bits of the group's other pads too.
  Set (Offset, Message.Data);
  return RESPONSE_SUCCESSFUL;
}

GPIO_COMMUNITY *
GPIO_COMMUNITIES::ForGroup (
  UINT8  Group
  )
{
  return GPIO_GROUP_LAYOUTS.at (Group).Port == PORT_COMMUNITY0 ? Community0 : Community1;
}

const GPIO_COMMUNITY *
GPIO_COMMUNITIES::ForGroup (
  UINT8  Group
  ) const
{
  return GPIO_GROUP_LAYOUTS.at (Group).Port == PORT_COMMUNITY0 ? Community0 : Community1;
}

BOOLEAN
GpioSmbusPadsNative (
  const GPIO_COMMUNITY  &Community
  )
{
  return Community.PadMode (GPIO_SMBUS_GROUP, GPIO_SMBUS_CLOCK_PAD) == GPIO_SMBUS_PAD_MODE &&
         Community.PadMode (GPIO_SMBUS_GROUP, GPIO_SMBUS_DATA_PAD) == GPIO_SMBUS_PAD_MODE;
}

BOOLEAN
GpioSmbusPadsNative (
  const GPIO_COMMUNITIES  &Communities
  )
{
  // The pointer is null in a set that was never attached, and the pads then count as not native.
  const GPIO_COMMUNITY *Community = Communities.ForGroup (GPIO_SMBUS_GROUP);
  return Community != nullptr && GpioSmbusPadsNative (*Community);
}

std::vector<UINT8>
GpioTableBytes (
  const std::vector<GPIO_TABLE_ROW>  &Rows
  )
{
  std::vector<UINT8> Bytes;
  for (const auto &Row : Rows) {
    // Field by field, low byte first, so the result does not depend on the host's byte order or
    // padding: 0x03020017 becomes 17 00 02 03.
    for (UINT32 Word : { Row.GpioPad, Row.Word0, Row.Word1 }) {
      for (UINT8 Shift = 0; Shift < 32; Shift += 8) {
        Bytes.push_back (static_cast<UINT8>(Word >> Shift));
      }
    }
  }
  return Bytes;
}

GPIO_COMMUNITIES
AttachGpioCommunities (
  BOARD                   &Board,
  P2SB                    &Bridge,
  const std::vector<GPIO_PAD_STATE>  &Pads
  )
{
  GPIO_COMMUNITIES Set;
  Set.Community0 = Board.Own<GPIO_COMMUNITY> (PORT_COMMUNITY0);
  Set.Community1 = Board.Own<GPIO_COMMUNITY> (PORT_COMMUNITY1);
  for (const auto &Pad : Pads) {
    // ForGroup would throw for a group outside the table, so such a pad is skipped here.
    if (Pad.Group < GPIO_GROUPS) {
      Set.ForGroup (Pad.Group)->SetPadState (Pad);
    }
  }
  //
  // Mapped after the PCR window, so these ports reach the communities.
  //
  Board.MapMmio (PCR_BASE | (static_cast<UINT64>(PORT_COMMUNITY0) << 16), PORT_WINDOW, Set.Community0, "GPIO0");
  // The port number sits in bits 23:16 of the address: 0xC5 gives 0xFDC50000 to 0xFDC5FFFF.
  Board.MapMmio (PCR_BASE | (static_cast<UINT64>(PORT_COMMUNITY1) << 16), PORT_WINDOW, Set.Community1, "GPIO1");

  // Copied out of Set because the handler outlives this call and Set is a local. It captures plain
  // pointers, so the communities and the bridge must exist for as long as messages can arrive.
  GPIO_COMMUNITY *Community0 = Set.Community0;
  GPIO_COMMUNITY *Community1 = Set.Community1;
  P2SB           *Sideband   = &Bridge;
  Bridge.SetMessageHandler ([Community0, Community1, Sideband](const SBI_MESSAGE &Message) -> UINT8 {
    if (Sideband->ConfiguredResponse () != 0) {
      // A bridge that refuses, or whose target is powered down, delivers nothing.
      return Sideband->ConfiguredResponse ();
    }
    if (Message.Port == Community0->Port ()) {
      return Community0->SidebandMessage (Message);
    }
    if (Message.Port == Community1->Port ()) {
      return Community1->SidebandMessage (Message);
    }
    // A message to a port that is not a GPIO community is answered as successful and has no effect
    // here.
    return GPIO_COMMUNITY::RESPONSE_SUCCESSFUL;
  });
  return Set;
}

} // namespace sim
