/** @file
  PCR_SPACE: sparse register files of the PCH sideband ports.
**/
#include "PcrSpace.h"

#include "DeviceText.h"

namespace sim {

namespace {

// Models the window as a sparse map from port and dword offset to a 32-bit value, with a log of
// software writes beside it. MmioRead and MmioWrite split a window offset into port and register;
// a write goes on to Store, which asks Locked, logs the attempt and merges the written bytes into
// the old dword. Get and Set reach the map directly, with no log entry and no lock check. The
// locks are plain register bits in the same map, which Locked reads through Get.
constexpr UINT64 PORT_SHIFT   = 16;
constexpr UINT64 OFFSET_MASK  = 0xFFFF;
constexpr UINT16 DWORD_MASK   = 0xFFFC;
constexpr UINT8  DMI_GEN_MIRRORS = 4;

UINT32
Key (
  UINT8   Port,
  UINT16  Offset
  )
{
  // Offsets within one dword share a key: port EFh with offset 2771h gives EF2770h, the key of the
  // dword at 2770h.
  return (static_cast<UINT32>(Port) << PORT_SHIFT) | (Offset & DWORD_MASK);
}

struct PCR_REGISTER_NAME {
  UINT8         Port;
  UINT16        Offset;
  const char    *Name;
};

constexpr PCR_REGISTER_NAME PCR_NAMES[] = {
  { PCR_SPACE::PORT_LPC, PCR_SPACE::LPC_IOD_MIRROR,  "LPC I/O decode ranges mirror" },
  { PCR_SPACE::PORT_LPC, PCR_SPACE::LPC_IOE_MIRROR,  "LPC I/O decode enables mirror" },
  { PCR_SPACE::PORT_DMI, PCR_SPACE::DMI_CS1_LOCK,    "decode lock" },
  { PCR_SPACE::PORT_DMI, PCR_SPACE::DMI_CS1_MIRROR,  "eSPI CS1# range mirror" },
  { PCR_SPACE::PORT_DMI, PCR_SPACE::DMI_GEN_LOCK,    "generic range lock" },
  { PCR_SPACE::PORT_DMI, 0x0E30,                     "LPC range 0 mirror" },
  { PCR_SPACE::PORT_DMI, 0x0E34,                     "LPC range 1 mirror" },
  { PCR_SPACE::PORT_DMI, 0x0E38,                     "LPC range 2 mirror" },
  { PCR_SPACE::PORT_DMI, 0x0E3C,                     "LPC range 3 mirror" },
};

} // namespace

BOOLEAN
PCR_SPACE::Locked (
  UINT8   Port,
  UINT16  Offset
  ) const
{
  if (Port != PORT_DMI) {
    return FALSE;
  }
  UINT16 Dword = Offset & DWORD_MASK;
  if (Dword == DMI_CS1_MIRROR) {
    return (Get (PORT_DMI, DMI_CS1_LOCK) & LOCK_BIT) != 0;
  }
  // The range spans four dwords, E30h up to but not including E40h, so a byte access at E3Dh is
  // caught through its dword E3Ch.
  if (Dword >= DMI_GEN_MIRROR0 && Dword < DMI_GEN_MIRROR0 + 4 * DMI_GEN_MIRRORS) {
    return (Get (PORT_DMI, DMI_GEN_LOCK) & LOCK_BIT) != 0;
  }
  return FALSE;
}

UINT32
PCR_SPACE::Get (
  UINT8   Port,
  UINT16  Offset
  ) const
{
  auto It = mRegisters.find (Key (Port, Offset));
  return It == mRegisters.end () ? 0 : It->second;
}

VOID
PCR_SPACE::Set (
  UINT8   Port,
  UINT16  Offset,
  UINT32  Value
  )
{
  mRegisters[Key (Port, Offset)] = Value;
}

UINT64
PCR_SPACE::MmioRead (
  UINT64  Offset,
  UINT8   Width
  )
{
  UINT8  Port   = static_cast<UINT8>(Offset >> PORT_SHIFT);
  UINT16 Reg    = static_cast<UINT16>(Offset & OFFSET_MASK);
  if (Width == 8) {
    return Get (Port, Reg) | (static_cast<UINT64>(Get (Port, static_cast<UINT16>(Reg + 4))) << 32);
  }
  // A read at 2772h shifts the dword right by 16, which brings its byte 2 down to bits 7:0.
  UINT32 Shift  = 8 * (Reg & 3);
  return (Get (Port, Reg) >> Shift);
}

VOID
PCR_SPACE::Store (
  UINT8   Port,
  UINT16  Offset,
  UINT8   Width,
  UINT32  Value
  )
{
  BOOLEAN Taken = !Locked (Port, Offset);
  mWrites.push_back ({ Port, Offset, Width, Value, Taken });
  if (!Taken) {
    return;
  }
  UINT32 Shift = 8 * (Offset & 3);
  // Width 4 is kept apart because shifting a 32-bit value by 32 is undefined. A byte write at
  // offset 1 gives the mask FF00h, so the other three bytes keep their old value.
  UINT32 Mask  = Width >= 4 ? 0xFFFFFFFFu : (((1u << (8 * Width)) - 1) << Shift);
  UINT32 Old   = Get (Port, Offset);
  UINT32 New   = (Old & ~Mask) | ((Value << Shift) & Mask);
  UINT16 Dword = Offset & DWORD_MASK;
  if (Port == PORT_DMI && (Dword == DMI_CS1_LOCK || Dword == DMI_GEN_LOCK)) {
    New |= Old & LOCK_BIT;   // a lock stays set until reset
  }
  Set (Port, Offset, New);
}

VOID
PCR_SPACE::MmioWrite (
  UINT64  Offset,
  UINT8   Width,
  UINT64  Value
  )
{
  UINT8  Port = static_cast<UINT8>(Offset >> PORT_SHIFT);
  UINT16 Reg  = static_cast<UINT16>(Offset & OFFSET_MASK);
  if (Width == 8) {
    // Each half passes through Store on its own, with its own lock check and log entry, so one
    // half can be taken while the other is refused.
    Store (Port, Reg, 4, static_cast<UINT32>(Value));
    Store (Port, static_cast<UINT16>(Reg + 4), 4, static_cast<UINT32>(Value >> 32));
    return;
  }
  Store (Port, Reg, Width, static_cast<UINT32>(Value));
}

std::string
PCR_SPACE::RegisterName (
  UINT64  Offset
  ) const
{
  UINT8       Port = static_cast<UINT8>(Offset >> PORT_SHIFT);
  UINT16      Reg  = static_cast<UINT16>(Offset & OFFSET_MASK);
  std::string Text = "[" + DeviceHex (Port, 2) + "h]+" + DeviceHex (Reg, 1) + "h";
  for (const auto &Entry : PCR_NAMES) {
    if (Entry.Port == Port && Entry.Offset == (Reg & DWORD_MASK)) {
      // The lock state shown is the one at the time of this call.
      return Text + " " + Entry.Name + (Locked (Port, Reg) ? " (locked)" : "");
    }
  }
  if (Port == PORT_GPIO_COM0 || Port == PORT_GPIO_COM1) {
    return Text + " GPIO community";
  }
  return Text;
}

std::vector<PCR_WRITE>
PCR_SPACE::WritesTo (
  UINT8  Port
  ) const
{
  std::vector<PCR_WRITE> Result;
  for (const auto &Entry : mWrites) {
    if (Entry.Port == Port) {
      Result.push_back (Entry);
    }
  }
  return Result;
}

} // namespace sim
