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

class SerialConsoleTest : public DIAGNOSTICS_FIXTURE {
protected:
  /** Values written to the Super I/O index port 4Eh, in order. **/
  std::vector<UINT64>
  SioIndexWrites ()
  {
    std::vector<UINT64> Indexes;
    for (const auto &Entry : Board->Trace ()) {
      if (Entry.Space == sim::TRACE_SPACE::Io && Entry.Write && Entry.Address == 0x4E) {
        Indexes.push_back (Entry.Value);
      }
    }
    return Indexes;
  }
};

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
  // The index port sees only register numbers: each select and activate
  // read of the check, then the table; no configuration-mode entry or exit key.
  const std::vector<UINT64> ExpectedIndexes = {
    0x07, 0x30, 0x07, 0x30,
    0x07, 0x60, 0x61, 0x70, 0x30, 0x07, 0x60, 0x61, 0x70, 0x30,
  };
  EXPECT_EQ (SioIndexWrites (), ExpectedIndexes);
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

TEST_F (SerialConsoleTest, PreparationUsesTheCf8MechanismAndWritesTheWholeMirrors)
{
  Start ();
  // Whatever the mirrors held before, they end with exactly the serial decode.
  Pch.Pcr->Set (0xEF, 0x2770, 0xFFFF0000);
  Pch.Pcr->Set (0xEF, 0x2774, 0xFFFFFFF0);
  SerialPortInitialize ();

  ASSERT_EQ (Pch.Pcr->Writes ().size (), 2u);
  EXPECT_EQ (Pch.Pcr->Writes ()[0].Offset, 0x2770);
  EXPECT_EQ (Pch.Pcr->Writes ()[0].Width, 4);
  EXPECT_EQ (Pch.Pcr->Writes ()[1].Offset, 0x2774);
  EXPECT_EQ (Pch.Pcr->Writes ()[1].Width, 4);
  EXPECT_EQ (Pch.Pcr->Get (0xEF, 0x2770), 0x1010u);
  EXPECT_EQ (Pch.Pcr->Get (0xEF, 0x2774), 0x0Bu);

  // The sideband base comes from 0xCF8/0xCFC, each mirror is read and then
  // written, and the LPC bridge register is written through 0xCF8/0xCFC last.
  struct ACCESS {
    sim::TRACE_SPACE    Space;
    BOOLEAN             Write;
    UINT64              Address;
    UINT64              Value;
    bool operator== (const ACCESS &) const = default;
  };
  std::vector<ACCESS> Seen;
  for (const auto &Entry : Board->Trace ()) {
    BOOLEAN Cf8Pair = Entry.Space == sim::TRACE_SPACE::Io && (Entry.Address == 0xCF8 || Entry.Address == 0xCFC);
    BOOLEAN Mirror  = Entry.Space == sim::TRACE_SPACE::Mmio && (Entry.Address == 0xFDEF2770 || Entry.Address == 0xFDEF2774);
    if (Cf8Pair || Mirror) {
      // Read values are the device's business; only the written ones count.
      Seen.push_back ({ Entry.Space, Entry.Write, Entry.Address, Entry.Write ? Entry.Value : 0 });
    }
  }
  using sim::TRACE_SPACE;
  const std::vector<ACCESS> Expected = {
    { TRACE_SPACE::Io,   TRUE,  0xCF8,      0x8000F910 },
    { TRACE_SPACE::Io,   FALSE, 0xCFC,      0          },
    { TRACE_SPACE::Mmio, FALSE, 0xFDEF2770, 0          },
    { TRACE_SPACE::Mmio, TRUE,  0xFDEF2770, 0x1010     },
    { TRACE_SPACE::Mmio, FALSE, 0xFDEF2774, 0          },
    { TRACE_SPACE::Mmio, TRUE,  0xFDEF2774, 0x0B       },
    { TRACE_SPACE::Io,   TRUE,  0xCF8,      0x8000F880 },
    { TRACE_SPACE::Io,   TRUE,  0xCFC,      0x340B1010 },
  };
  EXPECT_TRUE (Seen == Expected);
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

TEST_F (SerialConsoleTest, OnlyFormat8N1WithDivisorOneIsLeftAlone)
{
  struct CASE {
    const char  *What;
    UINT8       Lcr;
    UINT16      Divisor;
    BOOLEAN     Kept;
  };
  const CASE Cases[] = {
    { "8N1, divisor 1",                     0x03, 0x0001, TRUE  },
    { "8N1 with break set, divisor 1",      0x43, 0x0001, TRUE  },
    { "8N1, divisor 12 (9600 baud)",        0x03, 0x000C, FALSE },
    { "8N1, divisor 101h",                  0x03, 0x0101, FALSE },
    { "8N2, divisor 1",                     0x07, 0x0001, FALSE },
    { "8E1, divisor 1",                     0x1B, 0x0001, FALSE },
    { "7N1, divisor 1",                     0x02, 0x0001, FALSE },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    Description.SuperIoUartsActive = TRUE;
    Start ();
    Board->IoWrite (0x3FB, 1, 0x80);
    Board->IoWrite (0x3F8, 1, Case.Divisor & 0xFF);
    Board->IoWrite (0x3F9, 1, Case.Divisor >> 8);
    Board->IoWrite (0x3FB, 1, Case.Lcr);
    Pch.Com1->ClearCapture ();

    SerialPortInitialize ();
    std::vector<std::pair<UINT8, UINT8>> Expected = {
      { 3, (UINT8)(Case.Lcr | 0x80) }, { 3, Case.Lcr },
    };
    if (!Case.Kept) {
      Expected.insert (Expected.end (), FULL_PROGRAMMING.begin () + 2, FULL_PROGRAMMING.end ());
    }
    EXPECT_EQ (Writes (*Pch.Com1), Expected);
    EXPECT_EQ (Pch.Com1->Divisor (), Case.Kept ? Case.Divisor : 1);
  }
}

TEST_F (SerialConsoleTest, ReprogrammingWaitsUntilTheLastCharacterHasLeft)
{
  // Earlier firmware left COM1 at 9600 baud with the FIFOs on and three
  // characters still going out. Holding register empty alone comes while
  // the last one is still on the wire; only both bits mean the line is idle.
  Description.SuperIoUartsActive = TRUE;
  Start ();
  Board->IoWrite (0x3FA, 1, 0x01);
  for (UINT8 Byte : { 'a', 'b', 'c' }) {
    Board->IoWrite (0x3F8, 1, Byte);
  }
  Pch.Com1->ClearCapture ();
  ASSERT_EQ (Pch.Com1->Queued (), 3u);

  SerialPortInitialize ();
  const auto &Programming = Pch.Com1->RegisterWrites ();
  ASSERT_EQ (Programming.size (), FULL_PROGRAMMING.size ());
  for (size_t Index = 2; Index < Programming.size (); Index++) {
    EXPECT_EQ (Programming[Index].Queued, 0u) << "write " << Index << " while a character was still going out";
  }
  EXPECT_EQ (Pch.Com1->Divisor (), 1);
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
    EXPECT_EQ (SioIndexWrites (), (std::vector<UINT64>{ 0x07, 0x30, 0x07, 0x30 }));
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

  // In the trace: before each chunk a COM1 interrupt identification read,
  // then COM1 line status reads, then COM2 ones; inside a chunk each byte
  // goes to COM1 and then to COM2.
  std::string Order;
  for (const auto &Entry : Board->Trace ()) {
    if (Entry.Space != sim::TRACE_SPACE::Io) {
      continue;
    }
    if (!Entry.Write && Entry.Address == 0x3FA) {
      Order += 'I';
    } else if (!Entry.Write && Entry.Address == 0x3FD) {
      Order += 'L';
    } else if (!Entry.Write && Entry.Address == 0x2FD) {
      Order += 'l';
    } else if (Entry.Write && Entry.Address == 0x3F8) {
      Order += 'T';
    } else if (Entry.Write && Entry.Address == 0x2F8) {
      Order += 't';
    }
  }
  // Collapse the polling runs: "IL+l+" then 16 "Tt" pairs.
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
  EXPECT_EQ (Collapsed, "ILl" + Pairs16 + "ILl" + Pairs16 + "ILl" + Pairs8);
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
  EXPECT_EQ (Pch.Com1->Transmitted (), "ok") << "the reset comes before the bytes";
  EXPECT_EQ (Pch.Com2->Transmitted (), "ok");
}

TEST_F (SerialConsoleTest, BoardByteFourAlsoRequiresWorkingFifos)
{
  struct CASE {
    UINT8      BoardByte;
    UINT8      FifoBits;    // interrupt identification bits 7:6 of COM1
    BOOLEAN    Sent;
  };
  const CASE Cases[] = {
    { 0, 0xC0, TRUE  },
    { 0, 0x80, TRUE  },
    { 0, 0x40, TRUE  },
    { 4, 0xC0, TRUE  },
    { 4, 0x80, FALSE },
    { 4, 0x40, FALSE },
    { 5, 0x80, TRUE  },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (::testing::Message () << "board byte " << (int)Case.BoardByte << ", FIFO bits " << std::hex
                                        << (int)Case.FifoBits);
    StartWithConsole ();
    Pch.HostBridge->SetRegisterFc (Case.BoardByte);
    Pch.Com1->SetFifoStatusBits (Case.FifoBits);
    const UINT8 Bytes[] = { 'o', 'k' };
    EXPECT_EQ (SerialPortWrite (Bytes, sizeof Bytes), Case.Sent ? 2u : 0u);
    EXPECT_EQ (Pch.Com1->Transmitted (), Case.Sent ? "ok" : "");
    EXPECT_EQ (Pch.Com2->Transmitted (), Case.Sent ? "ok" : "");
  }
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
