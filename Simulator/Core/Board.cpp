/** @file
  The simulated board: routing, virtual time and trace.
**/
#include "Board.h"

#include "BootProfile.h"
#include "DecodeCache.h"

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// The address port is decoded only for 4-byte accesses; narrower ones at 0xCF8 fall through to the
// port map. The data window spans four ports, 0xCFC to 0xCFF, at any width, and is checked before
// the port map, so a device mapped there is not reached by routed accesses.
constexpr UINT16 PCI_CONFIG_ADDRESS_PORT = 0xCF8;
constexpr UINT16 PCI_CONFIG_DATA_PORT    = 0xCFC;
// Bit 31 of the latched address. While it is clear, reads of the data window give all ones and
// writes to it are dropped.
constexpr UINT32 PCI_CF8_ENABLE          = 0x80000000u;
/** 256 IDT gate slots of 8 bytes, plus the pointer slot below the base. **/
constexpr size_t IDT_SLOTS = 1 + 256 * 8 / sizeof (UINTN);

// Width is in bytes: 1 gives 0xFF, 4 gives 0xFFFFFFFF. Widths of 8 and up are handled apart
// because shifting a 64-bit value by 64 is undefined.
UINT64
WidthMask (
  UINT8  Width
  )
{
  return Width >= 8 ? ~0ULL : ((1ULL << (Width * 8)) - 1);
}

// Digits is a minimum, padded with zeros: 0x4 with 3 digits gives "004", while a longer value is
// printed whole.
std::string
Hex (
  UINT64  Value,
  int     Digits
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "%0*llX", Digits, static_cast<unsigned long long>(Value));
  return Text;
}

// Bus from bit 8, device in bits 3 to 7, function in bits 0 to 2: bus 0, device 31, function 3
// gives 0xFB. The CF8 latch (from bit 8) and the ECAM offset (from bit 12) hold the same layout,
// so both routes only shift to get the key that FindPci compares. Nothing is range-checked: a
// device above 31 would spill into the bus bits.
UINT32
Bdf (
  UINT32  Bus,
  UINT32  Device,
  UINT32  Function
  )
{
  return (Bus << 8) | (Device << 3) | Function;
}

// Undoes the packing of Bdf for the trace: 0xFB becomes "B0:D31:F3".
std::string
BdfName (
  UINT32  Value
  )
{
  char Text[32];
  std::snprintf (Text, sizeof Text, "B%u:D%u:F%u", Value >> 8, (Value >> 3) & 0x1F, Value & 7);
  return Text;
}

} // namespace

// The decode table has one entry for each of the 65536 ports: 0 means nothing decodes the port,
// any other value is the index into mIo plus one.
BOARD::BOARD () : mIoDecode (0x10000, 0), mCpus (1), mIdtStorage (IDT_SLOTS, 0) {}

// Unbinds only if this board is still the bound one, so destroying an old board does not cut off
// another that was bound after it.
BOARD::~BOARD ()
{
  if (HostPlatformBound () == this) {
    HostPlatformBind (nullptr);
  }
}

// Appends the range, then writes its one-based index into the decode table for the ports it
// covers. With Beneath set, only ports still at 0 are taken. If a range of 0x80 ports is entry 1
// and a 4-port overlay becomes entry 2, just those four ports change owner, and their offsets then
// count from the overlay's own base.
VOID
BOARD::MapIoPorts (
  UINT16       Base,
  UINT16       Length,
  IO_DEVICE    *Device,
  std::string  Name,
  BOOLEAN      Beneath
  )
{
  // Device must not be null. HoldsReads is asked once, here, and the stored answer decides which
  // read path the ports take from now on.
  mIo.push_back ({ Base, Length, Device, std::move (Name), Device->HoldsReads () });
  // Both caches point into mIo, whose elements the append may have moved, and the loop below may
  // give the cached port a new owner. 0x10000 matches no 16-bit port, so the next read looks the
  // port up again.
  mLastIoPort  = 0x10000;
  mLastIoRange = nullptr;
  mFastIoPort  = 0x10000;
  mFastIoRange = nullptr;
  ForgetHeldRead ();
  UINT16 Entry = static_cast<UINT16>(mIo.size ());
  // The 32-bit counter keeps a range that ends at the top from wrapping to port 0: base 0xFFF0
  // with length 0x20 stops after 0xFFFF.
  for (UINT32 Port = Base; Port < static_cast<UINT32>(Base) + Length && Port < 0x10000; Port++) {
    if (!Beneath || mIoDecode[Port] == 0) {
      mIoDecode[Port] = Entry;
    }
  }
}

VOID
BOARD::MapIo (
  UINT16       Base,
  UINT16       Length,
  IO_DEVICE    *Device,
  std::string  Name
  )
{
  // Later mappings take precedence, so a test can overlay a device.
  MapIoPorts (Base, Length, Device, std::move (Name), FALSE);
}

// Fills only the gaps left by earlier mappings. A later MapIo still takes ports away from this
// one.
VOID
BOARD::MapIoBeneath (
  UINT16       Base,
  UINT16       Length,
  IO_DEVICE    *Device,
  std::string  Name
  )
{
  MapIoPorts (Base, Length, Device, std::move (Name), TRUE);
}

MMIO_DEVICE *
BOARD::MmioDeviceAt (
  UINT64  Address
  ) const
{
  const MMIO_RANGE *Range = FindMmio (Address);
  return Range == nullptr ? nullptr : Range->Device;
}

// Reads the decode table directly rather than through FindIo, which keeps this lookup const and
// leaves the last-port cache alone.
IO_DEVICE *
BOARD::IoDeviceAt (
  UINT16  Port
  ) const
{
  UINT16 Entry = mIoDecode[Port];
  return Entry == 0 ? nullptr : mIo[Entry - 1].Device;
}

// Overlapping ranges are allowed: FindMmio searches from the newest back, so the later mapping
// wins, as with MapIo.
VOID
BOARD::MapMmio (
  UINT64       Base,
  UINT64       Length,
  MMIO_DEVICE  *Device,
  std::string  Name
  )
{
  mMmio.push_back ({ Base, Length, Device, std::move (Name) });
}

// Unlike the port and MMIO maps, the first slot mapped wins: FindPci searches from the front, so a
// second function at the same bus, device and function is never found.
VOID
BOARD::MapPci (
  UINT8         Bus,
  UINT8         Device,
  UINT8         Function,
  PCI_FUNCTION  *Function_,
  std::string   Name
  )
{
  mPci.push_back ({ Bdf (Bus, Device, Function), Function_, std::move (Name) });
}

PCI_FUNCTION *
BOARD::PciFunctionAt (
  UINT8  Bus,
  UINT8  Device,
  UINT8  Function
  ) const
{
  const PCI_SLOT *Slot = FindPci (Bdf (Bus, Device, Function));
  return Slot == nullptr ? nullptr : Slot->Function;
}

// An undecoded port is cached too, as a null range, so polling it is just as cheap.
const BOARD::IO_RANGE *
BOARD::FindIo (
  UINT16  Port
  )
{
  // Polling loops read one port over and over: the last answer is kept
  // until the port map changes.
  if (Port != mLastIoPort) {
    UINT16 Entry = mIoDecode[Port];
    mLastIoRange = Entry == 0 ? nullptr : &mIo[Entry - 1];
    mLastIoPort  = Port;
  }
  return mLastIoRange;
}

const BOARD::MMIO_RANGE *
BOARD::FindMmio (
  UINT64  Address
  ) const
{
  for (auto It = mMmio.rbegin (); It != mMmio.rend (); ++It) {
    // Comparing the distance from the base avoids computing Base + Length, which could overflow.
    // With length 0x400, distance 0x3FF matches and 0x400 does not.
    if (Address >= It->Base && Address - It->Base < It->Length) {
      return &*It;
    }
  }
  return nullptr;
}

const BOARD::PCI_SLOT *
BOARD::FindPci (
  UINT32  Value
  ) const
{
  for (const auto &Slot : mPci) {
    if (Slot.Bdf == Value) {
      return &Slot;
    }
  }
  return nullptr;
}

// Common end of the CF8, ECAM and direct configuration reads. An absent function answers all ones
// in the width asked, so a 2-byte read gives 0xFFFF, which is how a bus scan sees an empty slot.
UINT32
BOARD::PciRead (
  UINT32       Value,
  UINT16       Register,
  UINT8        Width,
  std::string  *Name
  )
{
  const PCI_SLOT *Slot = FindPci (Value);
  if (Slot == nullptr) {
    if (Name != nullptr) {
      *Name = BdfName (Value) + " (absent) [" + Hex (Register, 3) + "h]";
    }
    return static_cast<UINT32>(WidthMask (Width));
  }
  if (Name != nullptr) {
    *Name = Slot->Name + " " + Slot->Function->RegisterName (Register);
  }
  return Slot->Function->ConfigRead (Register, Width) & static_cast<UINT32>(WidthMask (Width));
}

// Writes to an absent function vanish, but are still named for the trace.
VOID
BOARD::PciWrite (
  UINT32       Value,
  UINT16       Register,
  UINT8        Width,
  UINT32       Data,
  std::string  *Name
  )
{
  const PCI_SLOT *Slot = FindPci (Value);
  if (Slot == nullptr) {
    if (Name != nullptr) {
      *Name = BdfName (Value) + " (absent) [" + Hex (Register, 3) + "h]";
    }
    return;
  }
  if (Name != nullptr) {
    *Name = Slot->Name + " " + Slot->Function->RegisterName (Register);
  }
  Slot->Function->ConfigWrite (Register, Width, Data & static_cast<UINT32>(WidthMask (Width)));
}

// Direct access for the simulator: it bypasses the CF8 latch, charges no access time and records
// no access.
UINT32
BOARD::PciConfigRead (
  UINT8   Bus,
  UINT8   Device,
  UINT8   Function,
  UINT16  Register,
  UINT8   Width
  )
{
  return PciRead (Bdf (Bus, Device, Function), Register, Width, nullptr);
}

VOID
BOARD::PciConfigWrite (
  UINT8   Bus,
  UINT8   Device,
  UINT8   Function,
  UINT16  Register,
  UINT8   Width,
  UINT32  Value
  )
{
  // The write may change what a held port would answer, so the next port read must ask its device
  // again.
  ForgetHeldRead ();
  PciWrite (Bdf (Bus, Device, Function), Register, Width, Value, nullptr);
}

// Reads without charging access time or recording the access. The device's IoRead still runs and
// may have side effects, hence the hold is dropped first. The PCI configuration ports get no
// special treatment here.
UINT32
BOARD::PeekIo (
  UINT16  Port,
  UINT8   Width
  )
{
  ForgetHeldRead ();
  const IO_RANGE *Range = FindIo (Port);
  if (Range == nullptr) {
    return static_cast<UINT32>(WidthMask (Width));
  }
  return Range->Device->IoRead (static_cast<UINT16>(Port - Range->Base), Width);
}

// With tracing off nothing happens, and the profile gets no accesses or events through here
// either.
VOID
BOARD::Record (
  TRACE_SPACE  Space,
  BOOLEAN      Write,
  UINT64       Address,
  UINT8        Width,
  UINT64       Value,
  std::string  Name
  )
{
  if (!mTraceEnabled) {
    return;
  }
  // The profile is fed before the limit check, so it keeps counting accesses after the trace is
  // full. Its times count from the moment the profile was attached.
  if (mProfile != nullptr) {
    UINT64 Now = mClock.NowNs () - mProfileOriginNs;
    switch (Space) {
      case TRACE_SPACE::Io:    mProfile->Access (Name, Write, Value, Now, mCosts.IoNs); break;
      case TRACE_SPACE::Mmio:  mProfile->Access (Name, Write, Value, Now, mCosts.MmioNs); break;
      case TRACE_SPACE::Event: mProfile->Event (Name, Now); break;
      default:                 break;       // processor registers: no time of their own
    }
  }
  if (mTrace.size () >= mTraceLimit) {
    // Board events are few and tell what the boot went through (a fault
    // taking effect, a provider called): they are kept past the limit of
    // the accesses, up to a bound of their own.
    if (Space != TRACE_SPACE::Event || mEventsPastLimit >= EVENTS_PAST_TRACE_LIMIT) {
      mTraceDropped++;
      return;
    }
    mEventsPastLimit++;
  }
  mTrace.push_back ({ mClock.NowNs (), Space, Write, Address, Width, Value, std::move (Name) });
}

VOID
BOARD::TraceEvent (
  const std::string  &Text
  )
{
  Record (TRACE_SPACE::Event, FALSE, 0, 0, 0, Text);
}

// Full route of a port read, in order of precedence: the CF8 latch, the data window, then the port
// map.
UINT32
BOARD::RouteIoRead (
  UINT16       Port,
  UINT8        Width,
  std::string  *Name
  )
{
  // Names are built only for the trace (Name not null): they are the costly
  // part of an access.
  if (Port == PCI_CONFIG_ADDRESS_PORT && Width == 4) {
    if (Name != nullptr) {
      *Name = "PCI CONFIG_ADDRESS";
    }
    return mCf8;
  }
  if (Port >= PCI_CONFIG_DATA_PORT && Port < PCI_CONFIG_DATA_PORT + 4) {
    if ((mCf8 & PCI_CF8_ENABLE) == 0) {
      if (Name != nullptr) {
        *Name = "PCI CONFIG_DATA (disabled)";
      }
      return static_cast<UINT32>(WidthMask (Width));
    }
    // The latch gives the dword and the port gives the byte within it: with 0x8000FB40 latched, a
    // read at 0xCFE reaches register 0x42 of key 0x00FB.
    UINT16 Register = static_cast<UINT16>((mCf8 & 0xFC) | (Port - PCI_CONFIG_DATA_PORT));
    UINT32 Value    = PciRead ((mCf8 >> 8) & 0xFFFF, Register, Width, Name);
    if (Name != nullptr) {
      Name->insert (0, "CF8 ");
    }
    return Value;
  }
  const IO_RANGE *Range = FindIo (Port);
  if (Range == nullptr) {
    // Nothing decodes the cycle: the bus floats high.
    if (Name != nullptr) {
      *Name = "(undecoded)";
    }
    return static_cast<UINT32>(WidthMask (Width));
  }
  UINT16 Offset = static_cast<UINT16>(Port - Range->Base);
  UINT32 Value  = Range->Device->IoRead (Offset, Width) & static_cast<UINT32>(WidthMask (Width));
  if (Name != nullptr) {
    *Name = Range->Name + " " + Range->Device->RegisterName (Offset);
  }
  // The device is asked about holding only after it has answered, so the hold describes its state
  // after this read.
  if (Range->HoldsReads && mReadHolds) {
    HoldRead (*Range, Port, Width, Value, Name);
  }
  return Value;
}

// Stores the answer just read so that IoRead can repeat it. An end time that is not later than now
// means no hold.
VOID
BOARD::HoldRead (
  const IO_RANGE     &Range,
  UINT16             Port,
  UINT8              Width,
  UINT32             Value,
  const std::string  *Name
  )
{
  READ_HOLD Hold = Range.Device->HoldRead (static_cast<UINT16>(Port - Range.Base), Width);
  if (Hold.UntilNs <= mClock.NowNs ()) {
    return;
  }
  mHeld.Port    = Port;
  mHeld.Width   = Width;
  mHeld.Value   = Value;
  mHeld.UntilNs = Hold.UntilNs;
  mHeld.Reads   = Hold.Reads;
  // Ties the hold to the current decode generation; once that moves on, IoRead no longer accepts
  // the hold.
  mHeld.Decode  = DECODE_STATE::Generation ();
  if (Name != nullptr) {
    mHeld.Name = *Name;
  }
}

// Mirrors RouteIoRead. A 4-byte write to the address port only sets the latch that later data
// window accesses use, and no device sees it. The caller has already masked Value to the width.
VOID
BOARD::RouteIoWrite (
  UINT16       Port,
  UINT8        Width,
  UINT32       Value,
  std::string  *Name
  )
{
  if (Port == PCI_CONFIG_ADDRESS_PORT && Width == 4) {
    mCf8 = Value;
    if (Name != nullptr) {
      *Name = "PCI CONFIG_ADDRESS";
    }
  } else if (Port >= PCI_CONFIG_DATA_PORT && Port < PCI_CONFIG_DATA_PORT + 4) {
    if ((mCf8 & PCI_CF8_ENABLE) == 0) {
      if (Name != nullptr) {
        *Name = "PCI CONFIG_DATA (disabled)";
      }
    } else {
      UINT16 Register = static_cast<UINT16>((mCf8 & 0xFC) | (Port - PCI_CONFIG_DATA_PORT));
      PciWrite ((mCf8 >> 8) & 0xFFFF, Register, Width, Value, Name);
      if (Name != nullptr) {
        Name->insert (0, "CF8 ");
      }
    }
  } else if (const IO_RANGE *Range = FindIo (Port)) {
    UINT16 Offset = static_cast<UINT16>(Port - Range->Base);
    Range->Device->IoWrite (Offset, Width, Value);
    if (Name != nullptr) {
      *Name = Range->Name + " " + Range->Device->RegisterName (Offset);
    }
  } else if (Name != nullptr) {
    *Name = "(undecoded)";
  }
}

// Needs mFastIoRange to belong to Port; both callers make sure of it by comparing or setting
// mFastIoPort first.
inline UINT32
BOARD::FastIoRead (
  UINT16  Port,
  UINT8   Width
  )
{
  return mFastIoRange->Device->IoRead (static_cast<UINT16>(Port - mFastIoRange->Base), Width) &
         static_cast<UINT32>(WidthMask (Width));
}

UINT32
BOARD::TracedIoRead (
  UINT16  Port,
  UINT8   Width
  )
{
  // Comparing the port is enough here: IoRead has already checked width, time and generation on
  // the held path, and UnheldIoRead drops the hold before it calls.
  if (Port == mHeld.Port) {
    Record (TRACE_SPACE::Io, FALSE, Port, Width, mHeld.Value, mHeld.Name);
    return mHeld.Value;
  }
  std::string Name;
  UINT32      Value = RouteIoRead (Port, Width, &Name);
  Record (TRACE_SPACE::Io, FALSE, Port, Width, Value, std::move (Name));
  return Value;
}

// Tries the cheapest answer first: the held value, then the cached range of the last fast port,
// then UnheldIoRead. The clock moves before the hold is checked, so the end time is compared with
// the time after this access: at 4000 ns with a cost of 1000, a hold until 5000 has already ended
// and the device is asked.
UINT32
BOARD::IoRead (
  UINT16  Port,
  UINT8   Width
  )
{
  mClock.AdvanceNs (mCosts.IoNs);
  //
  // A poll of a register whose model said its value holds: nothing was
  // written since the model answered (no write access, and no decoding
  // register changed by the simulator either) and the clock has not reached
  // the time the model named, so the model would answer the same and change
  // nothing but its read count. The access still costs its time, counts
  // and traces.
  //
  if (Port == mHeld.Port && Width == mHeld.Width && mClock.NowNs () < mHeld.UntilNs &&
      mHeld.Decode == DECODE_STATE::Generation ()) {
    // The counter belongs to the device model and is null if it keeps none. Bumping it here makes
    // up for the skipped IoRead.
    if (mHeld.Reads != nullptr) {
      (*mHeld.Reads)++;
    }
    mHeldReads++;
    return mTraceEnabled ? TracedIoRead (Port, Width) : mHeld.Value;
  }
  // The port read last, untraced, again (a busy wait on the PM timer).
  if (Port == mFastIoPort && !mTraceEnabled) {
    ForgetHeldRead ();
    return FastIoRead (Port, Width);
  }
  return UnheldIoRead (Port, Width);
}

// Does not advance the clock: IoRead has charged the access before it comes here.
UINT32
BOARD::UnheldIoRead (
  UINT16  Port,
  UINT8   Width
  )
{
  ForgetHeldRead ();
  if (mTraceEnabled) {
    return TracedIoRead (Port, Width);
  }
  //
  // Untraced, to a device that never holds reads: straight through the
  // port's entry of the decode table (the port read last without even
  // that). The PCI configuration ports, whose meaning depends on the width
  // and on CF8, and ports of devices that may hold reads take the full
  // route.
  //
  if (Port != mFastIoPort) {
    // Entry 0 also takes the full route, which supplies the all-ones answer. Only a port that
    // passes all three tests is cached, so the shortcut in IoRead need not repeat them.
    UINT16 Entry = mIoDecode[Port];
    if (Entry == 0 || mIo[Entry - 1].HoldsReads || (Port >= PCI_CONFIG_ADDRESS_PORT && Port < PCI_CONFIG_DATA_PORT + 4)) {
      return RouteIoRead (Port, Width, nullptr);
    }
    mFastIoPort  = Port;
    mFastIoRange = &mIo[Entry - 1];
  }
  return FastIoRead (Port, Width);
}

VOID
BOARD::IoWrite (
  UINT16  Port,
  UINT8   Width,
  UINT32  Value
  )
{
  mClock.AdvanceNs (mCosts.IoNs);
  // Moves the generation on before the device sees the write, since any write may change decoding
  // or the value of a held register.
  DECODE_STATE::Changed ();
  ForgetHeldRead ();
  // Device and trace both get the masked value: a 1-byte write of 0x1234 arrives as 0x34.
  Value &= static_cast<UINT32>(WidthMask (Width));
  if (!mTraceEnabled) {
    RouteIoWrite (Port, Width, Value, nullptr);
    return;
  }
  std::string Name;
  RouteIoWrite (Port, Width, Value, &Name);
  Record (TRACE_SPACE::Io, TRUE, Port, Width, Value, std::move (Name));
}

// Routes in the order ECAM window, mapped ranges, unassigned. A device mapped inside the ECAM
// window is therefore not reached.
UINT64
BOARD::MmioRead (
  UINTN  Address,
  UINT8  Width
  )
{
  mClock.AdvanceNs (mCosts.MmioNs);
  ForgetHeldRead ();
  UINT64        Value;
  std::string   Name;
  // Taken once, so that naming and recording go by the same answer even if the device call
  // switches tracing.
  const BOOLEAN Tracing = mTraceEnabled;
  // Only the low 32 bits count, so a sign-extended address such as 0xFFFFFFFFFED00000 lands at
  // 0xFED00000.
  UINT64        Wide    = static_cast<UINT64>(Address) & 0xFFFFFFFFULL;
  if (Wide >= PCIE_BASE && Wide < PCIE_BASE + PCIE_LENGTH) {
    UINT64 Offset = Wide - PCIE_BASE;
    // Each function has 4 KB of the window: offset 0xFB040 is key 0xFB, register 0x040. Here the
    // register has 12 bits, where the CF8 route reaches only the first 256 bytes.
    Value = PciRead (static_cast<UINT32>(Offset >> 12), static_cast<UINT16>(Offset & 0xFFF), Width,
                     Tracing ? &Name : nullptr);
    if (Tracing) {
      Name = "ECAM " + Name;
    }
  } else if (const MMIO_RANGE *Range = FindMmio (Wide)) {
    Value = Range->Device->MmioRead (Wide - Range->Base, Width) & WidthMask (Width);
    if (Tracing) {
      Name = Range->Name + " " + Range->Device->RegisterName (Wide - Range->Base);
    }
  } else {
    // The answer for unmapped addresses is a setting of the board, cut to the width, not fixed at
    // all ones as for ports.
    Value = mUnassignedMmio & WidthMask (Width);
    if (Tracing) {
      Name = "(unmapped)";
    }
  }
  if (Tracing) {
    Record (TRACE_SPACE::Mmio, FALSE, Wide, Width, Value, std::move (Name));
  }
  return Value;
}

// Same routing as MmioRead. A write to an unmapped address changes no device but still costs its
// time and is traced. Configuration writes carry only the low 32 bits of Value.
VOID
BOARD::MmioWrite (
  UINTN   Address,
  UINT8   Width,
  UINT64  Value
  )
{
  mClock.AdvanceNs (mCosts.MmioNs);
  DECODE_STATE::Changed ();
  ForgetHeldRead ();
  Value &= WidthMask (Width);
  std::string   Name;
  const BOOLEAN Tracing = mTraceEnabled;
  UINT64        Wide    = static_cast<UINT64>(Address) & 0xFFFFFFFFULL;
  if (Wide >= PCIE_BASE && Wide < PCIE_BASE + PCIE_LENGTH) {
    UINT64 Offset = Wide - PCIE_BASE;
    PciWrite (static_cast<UINT32>(Offset >> 12), static_cast<UINT16>(Offset & 0xFFF), Width,
              static_cast<UINT32>(Value), Tracing ? &Name : nullptr);
    if (Tracing) {
      Name = "ECAM " + Name;
    }
  } else if (const MMIO_RANGE *Range = FindMmio (Wide)) {
    Range->Device->MmioWrite (Wide - Range->Base, Width, Value);
    if (Tracing) {
      Name = Range->Name + " " + Range->Device->RegisterName (Wide - Range->Base);
    }
  } else {
    if (Tracing) {
      Name = "(unmapped)";
    }
  }
  if (Tracing) {
    Record (TRACE_SPACE::Mmio, TRUE, Wide, Width, Value, std::move (Name));
  }
}

// Leaf 0 reports 1 as the highest leaf, and leaf 1 gives the signature of the current processor in
// EAX. All other registers and leaves read as zero; the trace keeps EAX only.
VOID
BOARD::Cpuid (
  UINT32  Leaf,
  UINT32  Registers[4]
  )
{
  Registers[0] = Registers[1] = Registers[2] = Registers[3] = 0;
  if (Leaf == 0) {
    Registers[0] = 1;
  } else if (Leaf == 1) {
    Registers[0] = Cpu (mCurrent).CpuidLeaf1Eax;
  }
  if (mTraceEnabled) {
    Record (TRACE_SPACE::Cpu, FALSE, Leaf, 4, Registers[0], "CPUID leaf " + Hex (Leaf, 1) + " EAX");
  }
}

// Works on the current processor's own registers. The index wraps at 8, so 9 reads register 1; the
// trace address keeps the index as given, while the name shows the wrapped one.
UINT64
BOARD::ReadMm (
  UINT8  Index
  )
{
  UINT64 Value = Cpu (mCurrent).Mm[Index & 7];
  if (mTraceEnabled) {
    Record (TRACE_SPACE::Cpu, FALSE, Index, 8, Value, "CPU" + std::to_string (mCurrent) + " MM" + std::to_string (Index & 7));
  }
  return Value;
}

VOID
BOARD::WriteMm (
  UINT8   Index,
  UINT64  Value
  )
{
  Cpu (mCurrent).Mm[Index & 7] = Value;
  if (mTraceEnabled) {
    Record (TRACE_SPACE::Cpu, TRUE, Index, 8, Value, "CPU" + std::to_string (mCurrent) + " MM" + std::to_string (Index & 7));
  }
}

// The table starts at the second slot, leaving one pointer-sized word directly below it. PEI code
// finds its services pointer there.
UINTN
BOARD::IdtBase () const
{
  return reinterpret_cast<UINTN>(&mIdtStorage[1]);
}

UINTN
BOARD::ReadIdtBase ()
{
  return IdtBase ();
}

VOID
BOARD::SetPeiServicesPointer (
  const VOID  *PeiServices
  )
{
  // Slot 0 lies just below the address IdtBase returns.
  mIdtStorage[0] = reinterpret_cast<UINTN>(PeiServices);
}

// Only counts and records the breakpoint; execution goes on.
VOID
BOARD::Breakpoint ()
{
  Cpu (mCurrent).BreakpointCount++;
  Record (TRACE_SPACE::Cpu, FALSE, 3, 0, 0, "INT3");
}

VOID
BOARD::CpuPause ()
{
  // The clock moves first, so the profile is given the time at which the pause ends.
  mClock.AdvanceNs (mCosts.PauseNs);
  if (mProfile != nullptr) {
    mProfile->Pause (mClock.NowNs () - mProfileOriginNs, mCosts.PauseNs);
  }
}

// Starts the profile's time at zero from now. Passing null detaches it, as each use checks for
// null.
VOID
BOARD::AttachProfile (
  BOOT_PROFILE  *Profile
  )
{
  mProfile         = Profile;
  mProfileOriginNs = mClock.NowNs ();
}

// Goes straight to the profile, so markers count even while tracing is off.
VOID
BOARD::PerformanceMark (
  BOOLEAN         Begin,
  const EFI_GUID  *ModuleId,
  const CHAR8     *Token,
  const CHAR8     *Module,
  UINT64          TimeStamp
  )
{
  if (mProfile == nullptr) {
    return;
  }
  //
  // The board's clock stamps every marker: a time stamp the caller gives
  // (TimeStamp != 0) is of its own time base, which the board does not know.
  //
  std::string Name = Token != nullptr ? Token : "(unnamed)";
  UINT64      Now  = mClock.NowNs () - mProfileOriginNs;
  if (Begin) {
    mProfile->Begin (Name, Now);
  } else {
    mProfile->End (Name, Now);
  }
}

// The caller polls until TRUE. The first poll counts a new dead loop; with a release count of 3,
// two polls return FALSE and the third returns TRUE and resets the count, so a further poll starts
// another loop. Each poll costs pause time, including the releasing one.
BOOLEAN
BOARD::DeadLoopPoll ()
{
  if (mDeadLoopPolls == 0) {
    mDeadLoops++;
    TraceEvent ("dead loop: waiting for debugger");
  }
  mClock.AdvanceNs (mCosts.PauseNs);
  if (mProfile != nullptr) {
    mProfile->Pause (mClock.NowNs () - mProfileOriginNs, mCosts.PauseNs);
  }
  if (++mDeadLoopPolls >= mDeadLoopReleasePolls) {
    mDeadLoopPolls = 0;
    TraceEvent ("dead loop: released by debugger");
    return TRUE;
  }
  return FALSE;
}

// Added processors copy processor 0 with MM registers and breakpoint count cleared, while those
// already present keep their state. A count of 0 is taken as 1.
VOID
BOARD::SetProcessorCount (
  UINTN  Count
  )
{
  CPU_MODEL Template = mCpus.empty () ? CPU_MODEL{} : mCpus[0];
  Template.Mm        = {};
  Template.BreakpointCount = 0;
  mCpus.resize (Count == 0 ? 1 : Count, Template);
}

VOID
BOARD::SetBoardTable (
  const std::string   &Name,
  std::vector<UINT8>  Bytes
  )
{
  // Storage in 64-bit words keeps the table 8-byte aligned. 13 bytes take (13 + 7) / 8 + 1 = 3
  // words; the extra zero word gives even an empty table a valid address.
  std::vector<UINT64> Storage ((Bytes.size () + 7) / 8 + 1, 0);
  if (!Bytes.empty ()) {
    std::memcpy (Storage.data (), Bytes.data (), Bytes.size ());
  }
  // Setting a name again replaces its storage, so pointers BoardTable gave out earlier for that
  // name become stale. The two lists grow together, and the same index must name the same table in
  // both.
  for (size_t Index = 0; Index < mBoardTables.size (); Index++) {
    if (mBoardTables[Index].first == Name) {
      mBoardTables[Index].second     = std::move (Storage);
      mBoardTableSizes[Index].second = Bytes.size ();
      return;
    }
  }
  mBoardTables.emplace_back (Name, std::move (Storage));
  mBoardTableSizes.emplace_back (Name, Bytes.size ());
}

// The memory stays owned by the board, and Size is the byte count given, not the rounded storage.
// An empty table returns a pointer with size 0; an unknown name returns null with size 0.
const VOID *
BOARD::BoardTable (
  const CHAR8  *Name,
  UINTN        *Size
  )
{
  for (size_t Index = 0; Index < mBoardTables.size (); Index++) {
    if (mBoardTables[Index].first == Name) {
      *Size = mBoardTableSizes[Index].second;
      return mBoardTables[Index].second.data ();
    }
  }
  *Size = 0;
  return nullptr;
}

} // namespace sim
