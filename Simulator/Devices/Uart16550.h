/** @file
  UART_16550: a 16550-compatible UART with transmit timing in virtual time.

  Registers (offset from the base; DLAB is line control bit 7):
    0  read: receive buffer (always 0, nothing is received); write: transmit
       holding register. DLAB=1: divisor latch low
    1  interrupt enable (bits 3:0). DLAB=1: divisor latch high
    2  read: interrupt identification, bits 7:6 = 11b with the FIFOs on
       (or what SetFifoStatusBits says), 00b without, bits 3:0 = 0001b (no
       interrupt pending);
       write: FIFO control (bit 0 FIFO enable, bit 2 clears the transmit
       FIFO; changing bit 0 clears it too)
    3  line control
    4  modem control (bits 4:0)
    5  line status: bit 5 holding register empty, bit 6 transmitter empty
    6  modem status (CTS, DSR, DCD asserted)
    7  scratch

  Transmit timing: a character takes 10 bit times on the wire at the baud
  rate 1.8432 MHz / 16 / divisor. A written byte queues behind the bytes
  still on the wire; the oldest queued byte is the one in the transmit
  shift register. Transmitter empty (bit 6) is set when nothing is queued
  (holding register or FIFO and shift register all empty). Holding
  register empty (bit 5) is set when at most the byte in the shift register
  is left: with the FIFOs on it means the whole 16-byte FIFO is empty, as on
  a 16550, not merely that there is room. Interrupts are not modelled.

  Every byte written to the holding register is captured (Transmitted);
  a byte written while there was no room (shift register busy and the FIFO
  full, or the holding register busy without FIFO) is still captured but
  counted as an overrun, so a test sees a driver that does not respect the
  line status. A transmit-FIFO clear drops the queued bytes that had not
  started, from the capture too.

  The board decodes the UART only when its decode gate says so (LPC decode
  and Super I/O, see PchDevices.h); otherwise reads float (FFh) and writes
  go nowhere.
**/
#ifndef SIMULATOR_DEVICES_UART_16550_H_
#define SIMULATOR_DEVICES_UART_16550_H_

#include <Core/Board.h>
#include <Core/DecodeCache.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sim {

/** One byte as software wrote it to the holding register. **/
struct UART_TX_RECORD {
  UINT64     TimeNs;
  UINT8      Byte;
  BOOLEAN    TransmitterEmpty;   // nothing was queued when it was written
  UINT32     Queued;             // bytes queued before it
};

/** One write to a configuration register (everything but the holding register). **/
struct UART_REGISTER_WRITE {
  UINT8      Offset;
  BOOLEAN    Dlab;
  UINT8      Value;
  UINT32     Queued;             // bytes still queued for the wire when it was written
};

class UART_16550 : public IO_DEVICE {
public:
  static constexpr UINT16 PORT_COUNT   = 8;
  static constexpr UINT32 CLOCK_HZ     = 1843200;
  static constexpr UINT32 FIFO_DEPTH   = 16;
  static constexpr UINT32 BITS_PER_CHARACTER = 10;
  static constexpr UINT8  IIR_FIFOS_ON = 0xC0;     // interrupt identification bits 7:6

  UART_16550 (const VIRTUAL_CLOCK &Clock, std::string Name);

  UINT32      IoRead (UINT16 Offset, UINT8 Width) override;
  VOID        IoWrite (UINT16 Offset, UINT8 Width, UINT32 Value) override;
  std::string RegisterName (UINT16 Offset) const override;
  BOOLEAN     HoldsReads () const override { return TRUE; }
  READ_HOLD   HoldRead (UINT16 Offset, UINT8 Width) override;

  /** Firmware that ran before left the UART at 115200 8N1 with the FIFOs on. **/
  VOID    Preset115200 ();
  /** The board decodes this UART only while Gate returns TRUE (no gate: always). **/
  VOID    SetDecodeGate (std::function<BOOLEAN ()> Gate) { mGate = DECODE_GATE (std::move (Gate)); }
  BOOLEAN Decoded () const { return !mGate || mGate (); }
  /** Fault: the transmitter never drains, line status bits 5 and 6 stay 0. **/
  VOID    SetStuck (BOOLEAN Stuck) { mStuck = Stuck; }
  /**
    Fault: with the FIFOs on, interrupt identification bits 7:6 read Bits
    (10b: an early 16550 whose FIFOs do not work) instead of 11b.
  **/
  VOID    SetFifoStatusBits (UINT8 Bits) { mIirFifoBits = Bits & IIR_FIFOS_ON; }

  //
  // State and what software did.
  //
  const std::string                      &Transmitted () const { return mTransmitted; }
  const std::vector<UART_TX_RECORD>      &TxLog () const { return mTxLog; }
  const std::vector<UART_REGISTER_WRITE> &RegisterWrites () const { return mRegisterWrites; }
  UINT64  OverrunCount () const { return mOverruns; }
  /** Line and modem control as earlier firmware left them (divisor latch access bit ignored). **/
  VOID    PresetControl (UINT8 LineControl, UINT8 ModemControl) { mLcr = LineControl & 0x7F; mMcr = ModemControl; }
  UINT16  Divisor () const { return mDivisor; }
  UINT8   LineControl () const { return mLcr; }
  UINT8   InterruptEnable () const { return mIer; }
  UINT8   ModemControl () const { return mMcr; }
  BOOLEAN FifoEnabled () const { return mFifoEnabled; }
  UINT64  LineStatusReads () const { return mLsrReads; }
  /** Time one character takes on the wire at the programmed divisor. **/
  UINT64  CharacterTimeNs () const;
  /** Bytes queued for transmission now (including the one on the wire). **/
  UINT32  Queued () const;
  VOID    ClearCapture ();

private:
  VOID    Drain () const;
  UINT8   LineStatus () const;

  const VIRTUAL_CLOCK          &mClock;
  std::string                   mName;
  DECODE_GATE                   mGate;
  UINT16                        mDivisor = 12;      // 9600 baud after power-on
  UINT8                         mLcr     = 0;
  UINT8                         mIer     = 0;
  UINT8                         mMcr     = 0;
  UINT8                         mScratch = 0;
  BOOLEAN                       mFifoEnabled = FALSE;
  BOOLEAN                       mStuck = FALSE;
  UINT8                         mIirFifoBits = IIR_FIFOS_ON;
  mutable std::deque<UINT64>    mFinishNs;          // end time of each queued byte
  std::string                   mTransmitted;
  std::vector<UART_TX_RECORD>   mTxLog;
  std::vector<UART_REGISTER_WRITE> mRegisterWrites;
  UINT64                        mOverruns = 0;
  UINT64                        mLsrReads = 0;
};

} // namespace sim

#endif // SIMULATOR_DEVICES_UART_16550_H_
