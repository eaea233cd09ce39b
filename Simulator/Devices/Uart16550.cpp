/** @file
  UART_16550: registers, divisor latch, FIFO and transmit timing.
**/
#include "Uart16550.h"

namespace sim {

namespace {

constexpr UINT16 R_DATA = 0;   // RBR/THR, DLL with DLAB
constexpr UINT16 R_IER  = 1;   // DLM with DLAB
constexpr UINT16 R_IIR  = 2;   // FCR on write
constexpr UINT16 R_LCR  = 3;
constexpr UINT16 R_MCR  = 4;
constexpr UINT16 R_LSR  = 5;
constexpr UINT16 R_MSR  = 6;
constexpr UINT16 R_SCR  = 7;

constexpr UINT8  LCR_DLAB       = 0x80;
constexpr UINT8  LCR_8N1        = 0x03;
constexpr UINT8  IER_MASK       = 0x0F;
constexpr UINT8  MCR_MASK       = 0x1F;
constexpr UINT8  FCR_FIFO_ENABLE = 0x01;
constexpr UINT8  FCR_TX_RESET   = 0x04;
constexpr UINT8  IIR_NO_INTERRUPT = 0x01;
constexpr UINT8  LSR_THRE       = 0x20;
constexpr UINT8  LSR_TEMT       = 0x40;
constexpr UINT8  MSR_LINES_UP   = 0xB0;    // DCD, DSR, CTS
constexpr UINT32 DIVISOR_ZERO   = 0x10000;  // a divisor of 0 divides by 65536
constexpr UINT64 NS_PER_SECOND  = 1000000000ULL;
constexpr UINT32 PRESCALER      = 16;
constexpr UINT32 SHIFT_REGISTER = 1;        // the byte on the wire

} // namespace

UART_16550::UART_16550 (
  const VIRTUAL_CLOCK  &Clock,
  std::string          Name
  ) : mClock (Clock), mName (std::move (Name))
{
}

UINT64
UART_16550::CharacterTimeNs () const
{
  UINT64 Divisor = mDivisor == 0 ? DIVISOR_ZERO : mDivisor;
  return BITS_PER_CHARACTER * PRESCALER * Divisor * NS_PER_SECOND / CLOCK_HZ;
}

VOID
UART_16550::Drain () const
{
  UINT64 Now = mClock.NowNs ();
  while (!mFinishNs.empty () && mFinishNs.front () <= Now) {
    mFinishNs.pop_front ();
  }
}

UINT32
UART_16550::Queued () const
{
  Drain ();
  return static_cast<UINT32>(mFinishNs.size ());
}

UINT8
UART_16550::LineStatus () const
{
  if (mStuck) {
    return 0;
  }
  UINT32 Count = Queued ();
  UINT8  Lsr   = 0;
  if (Count == 0) {
    Lsr |= LSR_TEMT;
  }
  if (Count <= SHIFT_REGISTER) {
    Lsr |= LSR_THRE;
  }
  return Lsr;
}

UINT32
UART_16550::IoRead (
  UINT16  Offset,
  UINT8   Width
  )
{
  if (!Decoded ()) {
    return 0xFFFFFFFFu;
  }
  BOOLEAN Dlab = (mLcr & LCR_DLAB) != 0;
  switch (Offset) {
    case R_DATA:
      return Dlab ? (mDivisor & 0xFF) : 0;
    case R_IER:
      return Dlab ? (mDivisor >> 8) : mIer;
    case R_IIR:
      return IIR_NO_INTERRUPT | (mFifoEnabled ? mIirFifoBits : 0);
    case R_LCR:
      return mLcr;
    case R_MCR:
      return mMcr;
    case R_LSR:
      mLsrReads++;
      return LineStatus ();
    case R_MSR:
      return MSR_LINES_UP;
    case R_SCR:
      return mScratch;
    default:
      return 0xFF;
  }
}

VOID
UART_16550::IoWrite (
  UINT16  Offset,
  UINT8   Width,
  UINT32  Value
  )
{
  if (!Decoded ()) {
    return;
  }
  UINT8   Byte = static_cast<UINT8>(Value);
  BOOLEAN Dlab = (mLcr & LCR_DLAB) != 0;

  if (Offset == R_DATA && !Dlab) {
    UINT32  Count = Queued ();
    UINT32  Room  = (mFifoEnabled ? FIFO_DEPTH : 1) + SHIFT_REGISTER;
    UINT64  Now   = mClock.NowNs ();
    if (Count >= Room || mStuck) {
      mOverruns++;
    }
    mTxLog.push_back ({ Now, Byte, Count == 0 && !mStuck, Count });
    mTransmitted.push_back (static_cast<char>(Byte));
    if (!mStuck) {
      UINT64 Start = mFinishNs.empty () ? Now : mFinishNs.back ();
      mFinishNs.push_back (Start + CharacterTimeNs ());
    }
    return;
  }

  mRegisterWrites.push_back ({ static_cast<UINT8>(Offset), Dlab, Byte, Queued () });
  switch (Offset) {
    case R_DATA:
      mDivisor = static_cast<UINT16>((mDivisor & 0xFF00) | Byte);
      break;
    case R_IER:
      if (Dlab) {
        mDivisor = static_cast<UINT16>((mDivisor & 0x00FF) | (Byte << 8));
      } else {
        mIer = Byte & IER_MASK;
      }
      break;
    case R_IIR: {
      BOOLEAN Enable = (Byte & FCR_FIFO_ENABLE) != 0;
      // A transmit FIFO reset, or switching the FIFOs on or off, drops the
      // bytes that have not started on the wire.
      if ((Byte & FCR_TX_RESET) != 0 || Enable != mFifoEnabled) {
        Drain ();
        while (mFinishNs.size () > 1) {
          mFinishNs.pop_back ();
          if (!mTransmitted.empty ()) {
            mTransmitted.pop_back ();
          }
        }
      }
      mFifoEnabled = Enable;
      break;
    }
    case R_LCR:
      mLcr = Byte;
      break;
    case R_MCR:
      mMcr = Byte & MCR_MASK;
      break;
    case R_SCR:
      mScratch = Byte;
      break;
    default:
      break;
  }
}

READ_HOLD
UART_16550::HoldRead (
  UINT16  Offset,
  UINT8   Width
  )
{
  //
  // Only the line status register is polled. Its value depends on the
  // stuck fault and on how many bytes are still queued: none, one (the byte
  // in the shift register) or more. The read just made drained every byte
  // that had finished, and only a write queues or drops bytes, so the value
  // changes no earlier than when the queue next crosses one of those
  // counts: with two or more queued, when all but the last have finished;
  // with one, when it has. Each read adds one to the line status count.
  // A UART that is not decoded reads all ones and counts nothing until a
  // write changes the decode.
  //
  if (Offset != R_LSR) {
    return {};
  }
  if (!Decoded ()) {
    return { READ_HOLD_UNTIL_WRITE, nullptr };
  }
  size_t Count = mFinishNs.size ();
  if (mStuck || Count == 0) {
    return { READ_HOLD_UNTIL_WRITE, &mLsrReads };
  }
  return { Count == 1 ? mFinishNs[0] : mFinishNs[Count - 2], &mLsrReads };
}

std::string
UART_16550::RegisterName (
  UINT16  Offset
  ) const
{
  static const char *const Names[]     = { "RBR/THR", "IER", "IIR/FCR", "LCR", "MCR", "LSR", "MSR", "SCR" };
  static const char *const DlabNames[] = { "DLL", "DLM" };
  std::string Name;
  if ((mLcr & LCR_DLAB) != 0 && Offset <= R_IER) {
    Name = DlabNames[Offset];
  } else {
    Name = Offset < 8 ? Names[Offset] : "?";
  }
  if (!Decoded ()) {
    Name += " (not decoded)";
  }
  return Name;
}

VOID
UART_16550::Preset115200 ()
{
  mDivisor     = 1;
  mLcr         = LCR_8N1;
  mFifoEnabled = TRUE;
}

VOID
UART_16550::ClearCapture ()
{
  mTransmitted.clear ();
  mTxLog.clear ();
  mRegisterWrites.clear ();
  mOverruns = 0;
  mLsrReads = 0;
}

} // namespace sim
