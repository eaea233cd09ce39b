/** @file
  Host bridge, LPC/eSPI bridge and sideband bridge configuration spaces.
**/
#include "PchPci.h"

#include "DeviceText.h"

namespace sim {

namespace {

constexpr UINT16 R_VENDOR_ID   = 0x00;
constexpr UINT16 R_DEVICE_ID   = 0x02;
constexpr UINT16 R_COMMAND     = 0x04;
constexpr UINT16 R_STATUS      = 0x06;
constexpr UINT16 R_REVISION    = 0x08;
constexpr UINT16 R_CLASS_CODE  = 0x09;
constexpr UINT16 R_HEADER_TYPE = 0x0E;

// Bits outside this mask stay as they are on a software write: writing FFFFh to a zero command
// register leaves 0547h.
constexpr UINT16 COMMAND_WRITABLE = 0x0547;   // I/O, memory, bus master, parity, SERR, INTx disable
constexpr UINT16 STATUS_W1C       = 0xF900;   // error bits

constexpr UINT32 CLASS_HOST_BRIDGE = 0x060000;
constexpr UINT32 CLASS_ISA_BRIDGE  = 0x060100;
constexpr UINT32 CLASS_OTHER_MEMORY = 0x058000;
constexpr UINT8  HEADER_MULTI_FUNCTION = 0x80;

constexpr UINT16 IOD_WRITABLE      = 0x1377;   // COM A, COM B, LPT, FDD
constexpr UINT16 IOE_WRITABLE      = 0x3FFF;
constexpr UINT32 GENERIC_RANGE_WRITABLE = 0x00FCFFFD;   // mask 23:18, base 15:2, enable
constexpr UINT32 CONTROL_A0_WRITABLE    = 0x0000FFFF;
constexpr UINT32 STRAP_DC_WRITABLE      = 0x000000FB;   // all but the eSPI strap

constexpr UINT32 GENERIC_ENABLE    = 0x00000001;
constexpr UINT32 GENERIC_BASE_MASK = 0x0000FFFC;
constexpr UINT32 GENERIC_ADDRESS_MASK_SHIFT = 16;
constexpr UINT32 GENERIC_ADDRESS_MASK       = 0x00FC;

/** I/O base selected by each value of a COM range field of register 80h. **/
constexpr UINT16 COM_RANGE_BASE[8] = { 0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8 };
constexpr UINT16 IOD_COMA_SHIFT = 0;
constexpr UINT16 IOD_COMB_SHIFT = 4;
constexpr UINT16 IOD_COM_FIELD  = 0x7;

// The low 24 bits are read-only, which is what makes BAR sizing work: after a write of FFFFFFFFh
// the register reads FF000004h, a 16 MiB window with the 64-bit type bits intact.
constexpr UINT32 SBREG_BAR_WRITABLE = 0xFF000000;   // 16 MiB aligned
// Bits 2:1 are left out, so software cannot forge a response; Complete puts the code there through
// Set.
constexpr UINT16 SBI_STAT_WRITABLE  = 0xFF81;       // opcode, posted, start
constexpr UINT8  SBI_RESPONSE_UNSUCCESSFUL = 1;
constexpr UINT8  SBI_RESPONSE_POWERED_DOWN = 2;
/** Opcodes the bridge carries: memory, PCI configuration and private control reads/writes, GPIO lock. **/
constexpr UINT8  SBI_KNOWN_OPCODES[] = { 0x00, 0x01, 0x04, 0x05, 0x06, 0x07, 0x13 };

// Tells whether an access of Width bytes from Register includes the byte at Target. A dword access
// at D8h includes D8h, but a byte access at D9h does not.
BOOLEAN
Touches (
  UINT16  Register,
  UINT8   Width,
  UINT16  Target
  )
{
  return Register <= Target && Target < Register + Width;
}

} // namespace

std::string
CONFIG_SPACE_FUNCTION::RegisterName (
  UINT16  Register
  ) const
{
  std::string Text = "[" + DeviceHex (Register, 3) + "h]";
  for (const auto &Entry : mNames) {
    // Any byte inside a register finds its name, so 0Ah gives "class code" (09h-0Bh). The first
    // matching entry wins, and an offset without one yields just the bracketed number.
    if (Register >= Entry.Register && Register < Entry.Register + Entry.Width) {
      return Text + " " + Entry.Name;
    }
  }
  return Text;
}

// Called from each constructor before the function's own registers are added. Set stores values
// directly, including in bits software cannot write; only the command and status registers are
// opened to software here.
VOID
CONFIG_SPACE_FUNCTION::Identify (
  UINT16  DeviceId,
  UINT8   Revision,
  UINT32  ClassCode,
  UINT8   HeaderType
  )
{
  mSpace.Set (R_VENDOR_ID, 2, SIM_PCH_VENDOR_ID);
  mSpace.Set (R_DEVICE_ID, 2, DeviceId);
  mSpace.Set (R_REVISION, 1, Revision);
  mSpace.Set (R_CLASS_CODE, 3, ClassCode);
  mSpace.Set (R_HEADER_TYPE, 1, HeaderType);
  mSpace.SetWritable (R_COMMAND, 2, COMMAND_WRITABLE);
  mSpace.SetWriteOneToClear (R_STATUS, 2, STATUS_W1C);
  mNames.push_back ({ R_VENDOR_ID, 2, "vendor id" });
  mNames.push_back ({ R_DEVICE_ID, 2, "device id" });
  mNames.push_back ({ R_COMMAND, 2, "command" });
  mNames.push_back ({ R_STATUS, 2, "status" });
  mNames.push_back ({ R_REVISION, 1, "revision id" });
  mNames.push_back ({ R_CLASS_CODE, 3, "class code" });
  mNames.push_back ({ R_HEADER_TYPE, 1, "header type" });
}

//
// Host bridge.
//
HOST_BRIDGE::HOST_BRIDGE ()
{
  Identify (DEVICE_ID, 0, CLASS_HOST_BRIDGE, 0);
  mNames.push_back ({ R_BOARD_BYTE, 1, "board byte" });
}

//
// LPC/eSPI bridge.
//
LPC_BRIDGE::LPC_BRIDGE (
  UINT16   DeviceId,
  UINT8    Revision,
  BOOLEAN  EspiMode
  )
{
  Identify (DeviceId, Revision, CLASS_ISA_BRIDGE, HEADER_MULTI_FUNCTION);
  mSpace.SetWritable (R_IOD, 2, IOD_WRITABLE);
  mSpace.SetWritable (R_IOE, 2, IOE_WRITABLE);
  for (UINT8 Index = 0; Index < GENERIC_RANGES; Index++) {
    // The four ranges are consecutive dwords, so Index 3 lands on 90h.
    mSpace.SetWritable (static_cast<UINT16>(R_LGIR0 + 4 * Index), 4, GENERIC_RANGE_WRITABLE);
  }
  mSpace.SetWritable (R_CONTROL_A0, 4, CONTROL_A0_WRITABLE);
  mSpace.SetWritable (R_CS1_RANGE, 4, GENERIC_RANGE_WRITABLE);
  mSpace.SetWritable (R_STRAP_DC, 4, STRAP_DC_WRITABLE);
  // The strap bit is outside STRAP_DC_WRITABLE, so the mode chosen here survives later software
  // writes to DCh.
  mSpace.Set (R_STRAP_DC, 1, EspiMode ? DC_ESPI_MODE : 0);

  mNames.push_back ({ R_IOD, 2, "LPC I/O decode ranges" });
  mNames.push_back ({ R_IOE, 2, "LPC I/O decode enables" });
  mNames.push_back ({ 0x84, 4, "LPC generic range 0" });
  mNames.push_back ({ 0x88, 4, "LPC generic range 1" });
  mNames.push_back ({ 0x8C, 4, "LPC generic range 2" });
  mNames.push_back ({ 0x90, 4, "LPC generic range 3" });
  mNames.push_back ({ R_CONTROL_A0, 4, "control" });
  mNames.push_back ({ R_CS1_RANGE, 4, "eSPI CS1# generic range" });
  mNames.push_back ({ R_STRAP_DC, 4, "eSPI strap/control" });
}

VOID
LPC_BRIDGE::ConfigWrite (
  UINT16  Register,
  UINT8   Width,
  UINT32  Value
  )
{
  if (mWriteLock) {
    // Each byte is checked against the dword holding it, because an access can straddle two. A
    // 4-byte write at 82h touches dwords 80h and 84h, and a lock on either refuses the whole
    // write, logged once with its original arguments. No partial write is made.
    for (UINT16 Byte = 0; Byte < Width; Byte++) {
      if (mWriteLock (static_cast<UINT16>((Register + Byte) & ~3u))) {
        mRefused.push_back ({ Register, Width, Value });
        return;   // a locked register keeps its value
      }
    }
  }
  mSpace.Write (Register, Width, Value);
}

std::string
LPC_BRIDGE::RegisterName (
  UINT16  Register
  ) const
{
  std::string Text = CONFIG_SPACE_FUNCTION::RegisterName (Register);
  // Only the dword containing Register is tested, since a name lookup carries no width. Without a
  // lock function the plain name is returned.
  return (mWriteLock && mWriteLock (static_cast<UINT16>(Register & ~3u))) ? Text + " (locked)" : Text;
}

VOID
LPC_BRIDGE::SetIoDecode (
  UINT16  Ranges,
  UINT16  Enables
  )
{
  // Going through Set rather than ConfigWrite bypasses the write lock and the refused list. The
  // mask is therefore applied by hand, to keep out bits software could not have set.
  mSpace.Set (R_IOD, 2, Ranges & IOD_WRITABLE);
  mSpace.Set (R_IOE, 2, Enables & IOE_WRITABLE);
}

// Looks up the base each COM field selects and accepts a match only from a field whose enable is
// set. With ranges 0010h and enables 0003h, COM A is 3F8h and COM B is 2F8h, so both bases match.
// Base must be the first port of the range: 3F9h gives FALSE.
BOOLEAN
LPC_BRIDGE::DecodesComRange (
  UINT16  Base
  ) const
{
  UINT16 Ranges  = IoDecodeRanges ();
  UINT16 Enables = IoDecodeEnables ();
  UINT16 ComA    = COM_RANGE_BASE[(Ranges >> IOD_COMA_SHIFT) & IOD_COM_FIELD];
  UINT16 ComB    = COM_RANGE_BASE[(Ranges >> IOD_COMB_SHIFT) & IOD_COM_FIELD];
  return ((Enables & IOE_COMA_EN) != 0 && ComA == Base) || ((Enables & IOE_COMB_EN) != 0 && ComB == Base);
}

BOOLEAN
LPC_BRIDGE::RangeCovers (
  UINT32  Range,
  UINT16  Port
  )
{
  if ((Range & GENERIC_ENABLE) == 0) {
    return FALSE;
  }
  // Mask bits 23:18 move down to address bits 7:2, and bits 1:0 are added because a range is at
  // least four ports. For 000C0681h the don't-care bits are 0Fh and the base is 680h, so 68Ah
  // matches, while 690h differs in bit 4 and does not.
  UINT32 DontCare = ((Range >> GENERIC_ADDRESS_MASK_SHIFT) & GENERIC_ADDRESS_MASK) | 0x3;
  return ((Port ^ (Range & GENERIC_BASE_MASK)) & ~DontCare & 0xFFFF) == 0;
}

BOOLEAN
LPC_BRIDGE::DecodesGenericIo (
  UINT16   Port,
  BOOLEAN  Cs1
  ) const
{
  // The CS1# range is consulted alone: a port covered only by ranges 0-3 gives FALSE here, and the
  // other way round.
  if (Cs1) {
    return RangeCovers (Cs1Range (), Port);
  }
  for (UINT8 Index = 0; Index < GENERIC_RANGES; Index++) {
    if (RangeCovers (GenericRange (Index), Port)) {
      return TRUE;
    }
  }
  return FALSE;
}

VOID
LPC_BRIDGE::SetGenericRange (
  UINT8   Index,
  UINT32  Value
  )
{
  // An index above 3 is ignored; 4 would otherwise address 94h, past the last range.
  if (Index < GENERIC_RANGES) {
    mSpace.Set (static_cast<UINT16>(R_LGIR0 + 4 * Index), 4, Value & GENERIC_RANGE_WRITABLE);
  }
}

VOID
LPC_BRIDGE::SetCs1Range (
  UINT32  Value
  )
{
  mSpace.Set (R_CS1_RANGE, 4, Value & GENERIC_RANGE_WRITABLE);
}

//
// Sideband bridge.
//
P2SB::P2SB (
  const VIRTUAL_CLOCK  &Clock
  )
  : mClock (Clock)
{
  Identify (DEVICE_ID, 0, CLASS_OTHER_MEMORY, HEADER_MULTI_FUNCTION);
  // The type bit is stored together with the base and stays fixed, because the writable mask below
  // covers only bits 31:24.
  mSpace.Set (R_SBREG_BAR, 4, SBREG_BASE | SBREG_BAR_TYPE_64BIT);
  mSpace.SetWritable (R_SBREG_BAR, 4, SBREG_BAR_WRITABLE);
  mSpace.SetWritable (R_SBREG_BARH, 4, 0xFFFFFFFF);
  mSpace.SetWritable (R_SBI_ADDR, 4, 0xFFFFFFFF);
  mSpace.SetWritable (R_SBI_DATA, 4, 0xFFFFFFFF);
  mSpace.SetWritable (R_SBI_STAT, 2, SBI_STAT_WRITABLE);
  mSpace.SetWritable (R_SBI_RID, 2, 0xFFFF);
  mSpace.SetWritable (R_SBI_EXTADDR, 4, 0xFFFFFFFF);

  mNames.push_back ({ R_SBREG_BAR, 4, "sideband register base" });
  mNames.push_back ({ R_SBREG_BARH, 4, "sideband register base high" });
  mNames.push_back ({ R_SBI_ADDR, 4, "SBI address" });
  mNames.push_back ({ R_SBI_DATA, 4, "SBI data" });
  mNames.push_back ({ R_SBI_STAT, 2, "SBI status/control" });
  mNames.push_back ({ R_SBI_RID, 2, "SBI routing" });
  mNames.push_back ({ R_SBI_EXTADDR, 4, "SBI extended address" });
}

UINT32
P2SB::ConfigRead (
  UINT16  Register,
  UINT8   Width
  )
{
  if (mHidden) {
    return 0xFFFFFFFFu;
  }
  // Completion is evaluated lazily: no timer fires, so a status read must first check whether the
  // busy time has passed. Otherwise a polling loop would see the busy bit set long after the
  // message was due.
  if (Touches (Register, Width, R_SBI_STAT)) {
    CompleteWhenDue ();
  }
  return mSpace.Read (Register, Width);
}

VOID
P2SB::ConfigWrite (
  UINT16  Register,
  UINT8   Width,
  UINT32  Value
  )
{
  if (mHidden) {
    return;
  }
  // Settles a message that is already due before the busy bit is sampled, so a new start right
  // after the deadline is accepted even if software did not poll.
  CompleteWhenDue ();
  BOOLEAN WasBusy = (mSpace.Get (R_SBI_STAT, 2) & SBI_BUSY) != 0;
  // The write is stored before any message starts, so a dword write at D8h supplies the routing in
  // DAh along with the opcode and start bit.
  mSpace.Write (Register, Width, Value);
  if (!Touches (Register, Width, R_SBI_STAT)) {
    return;
  }
  if (WasBusy) {
    // The start bit cannot be taken back while a message is in flight.
    mSpace.Set (R_SBI_STAT, 2, mSpace.Get (R_SBI_STAT, 2) | SBI_BUSY);
    return;
  }
  // A write that touches D8h without setting bit 0 only updates the fields. One that sets it on an
  // idle bridge sends the message.
  if ((mSpace.Get (R_SBI_STAT, 2) & SBI_BUSY) != 0) {
    StartMessage ();
  }
}

// Copies the registers into a message, so later writes to them do not alter the one in flight. The
// response is decided now, and the handler runs now, but software sees the code only when Complete
// runs.
VOID
P2SB::StartMessage ()
{
  UINT32      Address = mSpace.Get (R_SBI_ADDR, 4);
  UINT16      Stat    = static_cast<UINT16>(mSpace.Get (R_SBI_STAT, 2));
  SBI_MESSAGE Message;
  Message.Port    = static_cast<UINT8>(Address >> 24);
  // The extended address supplies the bits from 16 up: with DCh = 1 and D0h = 20001234h the port
  // is 20h and the offset 11234h. Bits 23:16 of D0h are not used.
  Message.Offset  = (static_cast<UINT64>(mSpace.Get (R_SBI_EXTADDR, 4)) << 16) | (Address & 0xFFFF);
  Message.Opcode  = static_cast<UINT8>(Stat >> 8);
  Message.Data    = mSpace.Get (R_SBI_DATA, 4);
  Message.Routing = static_cast<UINT16>(mSpace.Get (R_SBI_RID, 2));
  Message.Posted  = (Stat & SBI_POSTED) != 0;
  // Logged before the outcome is known, so refused messages appear too, and Response stays
  // SBI_NOT_COMPLETED until Complete fills it in.
  mMessages.push_back (Message);

  //
  // A refusing bridge, or one whose targets are powered down, delivers
  // nothing: the handler does not see the message.
  //
  if (!OpcodeKnown (Message.Opcode)) {
    mPendingResponse = SBI_RESPONSE_UNSUCCESSFUL;
  } else if (mForcedResponse >= 0) {
    mPendingResponse = static_cast<UINT8>(mForcedResponse);
  } else {
    mPendingResponse = mHandler ? static_cast<UINT8>(mHandler (Message) & 3) : mResponse;
  }
  mInFlight = TRUE;
  // BUSY_FOREVER is kept as a marker instead of being added to the clock, where the sum would wrap
  // round to a time already passed.
  mDoneAtNs = (mBusyNs == BUSY_FOREVER) ? BUSY_FOREVER : mClock.NowNs () + mBusyNs;
  // With a busy time of 0 the message completes within the write that started it.
  CompleteWhenDue ();
}

VOID
P2SB::CompleteWhenDue ()
{
  if (mInFlight && mDoneAtNs != BUSY_FOREVER && mClock.NowNs () >= mDoneAtNs) {
    Complete ();
  }
}

/** The busy bit clears and the response code appears in bits 2:1. **/
VOID
P2SB::Complete ()
{
  mInFlight   = FALSE;
  UINT16 Stat = static_cast<UINT16>(mSpace.Get (R_SBI_STAT, 2));
  // Clears the busy bit and the old response, keeping opcode and posted bit: 0701h with response 1
  // becomes 0702h.
  Stat        = static_cast<UINT16>((Stat & ~(SBI_BUSY | SBI_RESPONSE_MASK)) | (mPendingResponse << SBI_RESPONSE_SHIFT));
  mSpace.Set (R_SBI_STAT, 2, Stat);
  // The log may have been emptied by ClearMessages while the message was in flight. Otherwise its
  // last entry is that message, as no other can start while the bridge is busy.
  if (!mMessages.empty ()) {
    mMessages.back ().Response = mPendingResponse;
  }
}

BOOLEAN
P2SB::OpcodeKnown (
  UINT8  Opcode
  )
{
  for (UINT8 Known : SBI_KNOWN_OPCODES) {
    if (Known == Opcode) {
      return TRUE;
    }
  }
  return FALSE;
}

VOID
P2SB::Configure (
  SIDEBAND_FAULT  Fault,
  UINT64          BusyNs
  )
{
  // Hiding, busy time and responses are reset first, so a setting from an earlier call does not
  // combine with the new fault.
  SetBusyNs (BusyNs);
  SetHidden (FALSE);
  SetResponse (0);
  mForcedResponse = -1;
  switch (Fault) {
    case SIDEBAND_FAULT::None:
      break;
    case SIDEBAND_FAULT::Hidden:
      SetHidden (TRUE);
      break;
    case SIDEBAND_FAULT::BusyStuck:
      SetStuckBusy ();
      break;
    case SIDEBAND_FAULT::NeverCompletes:
      SetBusyNs (BUSY_FOREVER);
      break;
    case SIDEBAND_FAULT::Refuses:
      // The forced value overrides any handler, while SetResponse makes the same code visible
      // through ConfiguredResponse.
      mForcedResponse = SBI_RESPONSE_UNSUCCESSFUL;
      SetResponse (SBI_RESPONSE_UNSUCCESSFUL);
      break;
    case SIDEBAND_FAULT::PoweredDown:
      mForcedResponse = SBI_RESPONSE_POWERED_DOWN;
      SetResponse (SBI_RESPONSE_POWERED_DOWN);
      break;
  }
}

VOID
P2SB::SetStuckBusy ()
{
  // No message is logged. With the deadline at BUSY_FOREVER CompleteWhenDue does nothing, and
  // ConfigWrite finds the bridge busy, so it restores the bit and starts no message.
  mSpace.Set (R_SBI_STAT, 2, mSpace.Get (R_SBI_STAT, 2) | SBI_BUSY);
  mInFlight = TRUE;
  mDoneAtNs = BUSY_FOREVER;
}

} // namespace sim
