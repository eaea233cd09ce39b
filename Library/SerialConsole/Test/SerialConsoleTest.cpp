/** @file
  Serial console: LPC decode and Super I/O preparation, UART programming,
  and the chunked write to both UARTs, checked on the UART models.
**/
#include <Library/DebugLevel/Test/DiagnosticsFixture.h>
#include <Library/SerialConsole/SerialConsole.h>

#include <string>

namespace diagnostics_test {
namespace {

using sim::UART_16550;
using sim::UART_REGISTER_WRITE;

class SerialConsoleTest : public DIAGNOSTICS_FIXTURE {};

/** The register writes a full programming to 115200 8N1 makes. **/
const std::vector<std::pair<UINT8, UINT8>> FULL_PROGRAMMING = {
  { 3, 0x80 }, { 3, 0x00 },                           // divisor read: DLAB on, off again
  { 3, 0x80 }, { 1, 0x00 }, { 0, 0x01 }, { 3, 0x03 }, // divisor 1, 8N1
  { 2, 0x00 }, { 2, 0x01 }, { 1, 0x00 }, { 4, 0x00 }, // FIFO off, on; IER, MCR
};

std::vector<std::pair<UINT8, UINT8>>
Writes (
  const UART_16550  &Uart
  )
{
  std::vector<std::pair<UINT8, UINT8>> Result;
  for (const UART_REGISTER_WRITE &Write : Uart.RegisterWrites ()) {
    Result.emplace_back (Write.Offset, Write.Value);
  }
  return Result;
}

TEST_F (SerialConsoleTest, InitializationOpensDecodeConfiguresSuperIoAndProgramsBothUarts)
{
  Start ();
  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  EXPECT_EQ (Board->PciConfigRead (0, 31, 0, 0x80, 4), 0x340B1010u);
  EXPECT_EQ (Pch.Pcr->Get (0xEF, 0x2770), 0x1010u);
  EXPECT_EQ (Pch.Pcr->Get (0xEF, 0x2774), 0x0Bu);

  // Both logical devices were inactive: the check selects each, then the table.
  std::vector<std::pair<UINT8, UINT8>> SioWrites;
  for (const auto &Write : Pch.SuperIo->ConfigWrites ()) {
    SioWrites.emplace_back (Write.Index, Write.Value);
  }
  const std::vector<std::pair<UINT8, UINT8>> ExpectedSio = {
    { 0x07, 0x03 }, { 0x07, 0x02 },
    { 0x07, 0x03 }, { 0x60, 0x03 }, { 0x61, 0xF8 }, { 0x70, 0x04 }, { 0x30, 0x01 },
    { 0x07, 0x02 }, { 0x60, 0x02 }, { 0x61, 0xF8 }, { 0x70, 0x03 }, { 0x30, 0x01 },
  };
  EXPECT_EQ (SioWrites, ExpectedSio);
  EXPECT_TRUE (Pch.Com1->Decoded ());
  EXPECT_TRUE (Pch.Com2->Decoded ());

  for (UART_16550 *Uart : { Pch.Com1, Pch.Com2 }) {
    EXPECT_EQ (Writes (*Uart), FULL_PROGRAMMING);
    EXPECT_EQ (Uart->Divisor (), 1);
    EXPECT_EQ (Uart->LineControl (), 0x03);
    EXPECT_TRUE (Uart->FifoEnabled ());
  }

  // The mirrors are read before they are written, COM1 is programmed before COM2.
  const auto &Trace = Board->Trace ();
  size_t MirrorRead = Trace.size (), MirrorWrite = Trace.size (), Com1First = Trace.size (), Com2First = Trace.size ();
  for (size_t Index = 0; Index < Trace.size (); Index++) {
    const auto &Entry = Trace[Index];
    if (Entry.Address == 0xFDEF2770 && !Entry.Write && MirrorRead == Trace.size ()) {
      MirrorRead = Index;
    }
    if (Entry.Address == 0xFDEF2770 && Entry.Write && MirrorWrite == Trace.size ()) {
      MirrorWrite = Index;
    }
    if (Entry.Space == sim::TRACE_SPACE::Io && Entry.Address == 0x3FB && Com1First == Trace.size ()) {
      Com1First = Index;
    }
    if (Entry.Space == sim::TRACE_SPACE::Io && Entry.Address == 0x2FB && Com2First == Trace.size ()) {
      Com2First = Index;
    }
  }
  EXPECT_LT (MirrorRead, MirrorWrite);
  EXPECT_LT (MirrorWrite, Com1First);
  EXPECT_LT (Com1First, Com2First);
}

TEST_F (SerialConsoleTest, UartsAlreadyAt115200AreNotReprogrammed)
{
  Description.SuperIoUartsActive = TRUE;
  Description.UartsPreset115200  = TRUE;
  Start ();
  SerialPortInitialize ();
  const std::vector<std::pair<UINT8, UINT8>> DivisorReadOnly = { { 3, 0x83 }, { 3, 0x03 } };
  EXPECT_EQ (Writes (*Pch.Com1), DivisorReadOnly);
  EXPECT_EQ (Writes (*Pch.Com2), DivisorReadOnly);
  EXPECT_EQ (Pch.Com1->Divisor (), 1);
  EXPECT_TRUE (Pch.Com1->FifoEnabled ());
}

TEST_F (SerialConsoleTest, ActiveSuperIoGetsNoConfigurationWrites)
{
  struct CASE {
    const char *What;
    BOOLEAN    Com1Active;
    BOOLEAN    Com2Active;
  };
  const CASE Cases[] = {
    { "both active", TRUE, TRUE },
    { "only logical device 3", TRUE, FALSE },
    { "only logical device 2", FALSE, TRUE },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    Start ();
    if (Case.Com1Active) {
      Pch.SuperIo->ActivateLdn (sim::SUPER_IO::LDN_COM1, 0x3F8, 4);
    }
    if (Case.Com2Active) {
      Pch.SuperIo->ActivateLdn (sim::SUPER_IO::LDN_COM2, 0x2F8, 3);
    }
    SerialPortInitialize ();
    ASSERT_EQ (Pch.SuperIo->ConfigWrites ().size (), 2u) << "only the two logical device selects";
    EXPECT_EQ (Pch.SuperIo->ConfigWrites ()[0].Index, 0x07);
    EXPECT_EQ (Pch.SuperIo->ConfigWrites ()[0].Value, 0x03);
    EXPECT_EQ (Pch.SuperIo->ConfigWrites ()[1].Index, 0x07);
    EXPECT_EQ (Pch.SuperIo->ConfigWrites ()[1].Value, 0x02);
    EXPECT_EQ (Pch.Com1->Decoded (), Case.Com1Active);
    EXPECT_EQ (Pch.Com2->Decoded (), Case.Com2Active);
  }
}

TEST_F (SerialConsoleTest, FortyBytesGoOutAsThreeChunksEachAfterBothTransmittersAreEmpty)
{
  StartWithConsole ();
  const std::string Text = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ (Text.size (), 40u);
  EXPECT_EQ (SerialPortWrite (reinterpret_cast<const UINT8 *>(Text.data ()), Text.size ()), 40u);

  for (UART_16550 *Uart : { Pch.Com1, Pch.Com2 }) {
    EXPECT_EQ (Uart->Transmitted (), Text);
    EXPECT_EQ (Uart->OverrunCount (), 0u);
    // Exactly the first byte of each chunk found the transmitter empty.
    std::vector<size_t> Starts;
    for (size_t Index = 0; Index < Uart->TxLog ().size (); Index++) {
      if (Uart->TxLog ()[Index].TransmitterEmpty) {
        Starts.push_back (Index);
      }
    }
    EXPECT_EQ (Starts, (std::vector<size_t>{ 0, 16, 32 }));
  }

  // In the trace: before each chunk a COM1 line status read, then a COM2
  // one; inside a chunk each byte goes to COM1 and then to COM2.
  std::string Order;
  for (const auto &Entry : Board->Trace ()) {
    if (Entry.Space != sim::TRACE_SPACE::Io) {
      continue;
    }
    if (!Entry.Write && Entry.Address == 0x3FD) {
      Order += 'L';
    } else if (!Entry.Write && Entry.Address == 0x2FD) {
      Order += 'l';
    } else if (Entry.Write && Entry.Address == 0x3F8) {
      Order += 'T';
    } else if (Entry.Write && Entry.Address == 0x2F8) {
      Order += 't';
    }
  }
  // Collapse the polling runs: "L+l+" then 16 "Tt" pairs.
  std::string Collapsed;
  for (char Character : Order) {
    if ((Character == 'L' || Character == 'l') && !Collapsed.empty () && Collapsed.back () == Character) {
      continue;
    }
    Collapsed += Character;
  }
  std::string Pairs16, Pairs8;
  for (int Index = 0; Index < 16; Index++) {
    Pairs16 += "Tt";
  }
  for (int Index = 0; Index < 8; Index++) {
    Pairs8 += "Tt";
  }
  EXPECT_EQ (Collapsed, "Ll" + Pairs16 + "Ll" + Pairs16 + "Ll" + Pairs8);
}

TEST_F (SerialConsoleTest, NullBufferAndZeroCount)
{
  StartWithConsole ();
  EXPECT_EQ (SerialPortWrite (NULL, 10), 0u);
  EXPECT_TRUE (Pch.Com1->Transmitted ().empty ());

  // A count of 0 waits until both UARTs have sent everything.
  const UINT8 Bytes[16] = { 'x' };
  ASSERT_EQ (SerialPortWrite (Bytes, sizeof Bytes), 16u);
  EXPECT_GT (Pch.Com2->Queued (), 0u);
  EXPECT_EQ (SerialPortWrite (Bytes, 0), 0u);
  EXPECT_EQ (Pch.Com1->Queued (), 0u);
  EXPECT_EQ (Pch.Com2->Queued (), 0u);
  EXPECT_EQ (Pch.Com1->Transmitted ().size (), 16u);
}

TEST_F (SerialConsoleTest, UartWithoutFifosRefusesTheWrite)
{
  StartWithConsole ();
  Board->IoWrite (0x3FA, 1, 0x00);
  const UINT8 Bytes[] = { 'a', 'b' };
  EXPECT_EQ (SerialPortWrite (Bytes, sizeof Bytes), 0u);
  EXPECT_TRUE (Pch.Com1->Transmitted ().empty ());
  EXPECT_TRUE (Pch.Com2->Transmitted ().empty ());
}

TEST_F (SerialConsoleTest, BoardByteFourResetsCom1FifosBeforeSending)
{
  StartWithConsole ();
  Pch.HostBridge->SetRegisterFc (4);
  const UINT8 Bytes[] = { 'o', 'k' };
  EXPECT_EQ (SerialPortWrite (Bytes, sizeof Bytes), 2u);
  const std::vector<std::pair<UINT8, UINT8>> FifoReset = { { 2, 0x07 } };
  EXPECT_EQ (Writes (*Pch.Com1), FifoReset);
  EXPECT_TRUE (Writes (*Pch.Com2).empty ());
  EXPECT_EQ (Pch.Com2->Transmitted (), "ok");
}

TEST_F (SerialConsoleTest, StuckTransmitterGivesUpWithinTheBound)
{
  StartWithConsole ();
  Pch.Com2->SetStuck (TRUE);
  const UINT64 Before = Board->Clock ().NowNs ();
  const UINT8 Bytes[] = { 'a', 'b', 'c' };
  EXPECT_EQ (SerialPortWrite (Bytes, sizeof Bytes), 0u);
  EXPECT_TRUE (Pch.Com1->Transmitted ().empty ()) << "nothing sent once a wait failed";
  EXPECT_EQ (Pch.Com2->LineStatusReads (), 100000u);
  EXPECT_LT (Board->Clock ().NowNs () - Before, 100000000u) << "well under 100 ms of virtual time";

  // Initialization of a fresh board does not hang on it either, and still
  // programs it once the bound has run out.
  Start ();
  Pch.Com2->SetStuck (TRUE);
  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);
  EXPECT_EQ (Pch.Com2->LineStatusReads (), 100000u);
  EXPECT_EQ (Writes (*Pch.Com2), FULL_PROGRAMMING);
  EXPECT_EQ (Writes (*Pch.Com1), FULL_PROGRAMMING);
}

TEST_F (SerialConsoleTest, HiddenSidebandBridgeLeavesTheMirrorsAlone)
{
  Start ();
  Pch.P2sb->SetHidden (TRUE);
  SerialPortInitialize ();
  EXPECT_TRUE (Pch.Pcr->Writes ().empty ());
  for (const auto &Entry : Board->Trace ()) {
    EXPECT_NE (Entry.Name, "(unmapped)") << "no write through an all-ones base";
  }
  // The LPC decode and the UARTs are still set up.
  EXPECT_EQ (Board->PciConfigRead (0, 31, 0, 0x80, 4), 0x340B1010u);
  const UINT8 Bytes[] = { 'h', 'i' };
  EXPECT_EQ (SerialPortWrite (Bytes, sizeof Bytes), 2u);
  EXPECT_EQ (Pch.Com1->Transmitted (), "hi");
}

} // namespace
} // namespace diagnostics_test
