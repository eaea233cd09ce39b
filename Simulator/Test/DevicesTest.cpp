/** @file
  Device models of the PCH and legacy set: register behaviour as software
  sees it through the board's address spaces.
**/
#include <Devices/PchDevices.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

constexpr UINT16 CF8 = 0xCF8;
constexpr UINT16 CFC = 0xCFC;
constexpr UINT64 ECAM_LPC = BOARD::PCIE_BASE + (31u << 15);
constexpr UINT32 CF8_LPC  = 0x8000F800;

class DevicesTest : public ::testing::Test {
protected:
  VOID
  Attach ()
  {
    Pch = AttachPchDevices (Board, Description);
  }

  VOID SetUp () override { Attach (); }

  BOARD              Board;
  PCH_DEVICES_DESCRIPTION  Description;
  PCH_DEVICE_SET     Pch{};
};

TEST_F (DevicesTest, Cf8AndEcamReachTheSameLpcRegister)
{
  // CF8 write, ECAM read.
  Board.IoWrite (CF8, 4, CF8_LPC | LPC_BRIDGE::R_IOD);
  Board.IoWrite (CFC, 4, 0x340B1010);
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + LPC_BRIDGE::R_IOD, 4), 0x340B1010u);

  // ECAM write, CF8 read, with the read-only bits of a generic range kept 0.
  Board.MmioWrite (ECAM_LPC + 0x88, 4, 0xFFFFFFFF);
  Board.IoWrite (CF8, 4, CF8_LPC | 0x88);
  EXPECT_EQ (Board.IoRead (CFC, 4), 0x00FCFFFDu);

  // Byte access through CFC+2 lands on the upper half of 80h.
  Board.IoWrite (CF8, 4, CF8_LPC | LPC_BRIDGE::R_IOD);
  EXPECT_EQ (Board.IoRead (CFC + 2, 2), 0x340Bu);

  // Identity comes from the description and cannot be written.
  Board.MmioWrite (ECAM_LPC + 0x02, 2, 0x1234);
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + 0x02, 2), Description.PchDeviceId);
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + 0x08, 1), Description.PchRevisionId);
}

TEST_F (DevicesTest, EspiStrapIsReadOnly)
{
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + LPC_BRIDGE::R_STRAP_DC, 1) & LPC_BRIDGE::DC_ESPI_MODE, 0u);
  Board.MmioWrite (ECAM_LPC + LPC_BRIDGE::R_STRAP_DC, 1, 0xFF);
  EXPECT_EQ (Board.MmioRead (ECAM_LPC + LPC_BRIDGE::R_STRAP_DC, 1) & LPC_BRIDGE::DC_ESPI_MODE, 0u);

  BOARD             Espi;
  PCH_DEVICES_DESCRIPTION EspiDescription;
  EspiDescription.EspiMode = TRUE;
  AttachPchDevices (Espi, EspiDescription);
  EXPECT_EQ (Espi.MmioRead (ECAM_LPC + LPC_BRIDGE::R_STRAP_DC, 1) & LPC_BRIDGE::DC_ESPI_MODE,
             LPC_BRIDGE::DC_ESPI_MODE);
}

TEST_F (DevicesTest, CmosIgnoresTheNmiBitForIndexing)
{
  Pch.Cmos->SetStandard (0x0E, 0x80);
  Pch.Cmos->SetStandard (0x7A, 0x42);

  Board.IoWrite (0x70, 1, 0x8E);   // NMI disabled, index 0Eh
  EXPECT_TRUE (Pch.Cmos->NmiDisabled ());
  EXPECT_EQ (Board.IoRead (0x71, 1), 0x80u);
  Board.IoWrite (0x70, 1, 0x0E);
  EXPECT_FALSE (Pch.Cmos->NmiDisabled ());
  EXPECT_EQ (Board.IoRead (0x71, 1), 0x80u);
  EXPECT_EQ (Pch.Cmos->StandardReads (0x0E), 2u);

  // A write through the NMI-disabled index lands on the same byte.
  Board.IoWrite (0x70, 1, 0xFA);
  Board.IoWrite (0x71, 1, 0x55);
  EXPECT_EQ (Pch.Cmos->Standard (0x7A), 0x55);
}

TEST_F (DevicesTest, CmosExtendedBankLogsWritesAndAliasesIndexBit7)
{
  Board.IoWrite (0x72, 1, 0x18);
  Board.IoWrite (0x73, 1, 0xAB);
  Board.IoWrite (0x72, 1, 0x99);   // aliases 19h
  Board.IoWrite (0x73, 1, 0xCD);
  EXPECT_EQ (Pch.Cmos->Extended (0x18), 0xAB);
  EXPECT_EQ (Pch.Cmos->Extended (0x19), 0xCD);
  Board.IoWrite (0x72, 1, 0x19);
  EXPECT_EQ (Board.IoRead (0x73, 1), 0xCDu);
  const std::vector<std::pair<UINT8, UINT8>> Expected = { { 0x18, 0xAB }, { 0x99, 0xCD } };
  EXPECT_EQ (Pch.Cmos->ExtendedWrites (), Expected);
  // The standard bank is separate.
  EXPECT_EQ (Pch.Cmos->Standard (0x18), 0);
}

TEST_F (DevicesTest, CmosTakesDebugLevelAndStatusFromTheDescription)
{
  BOARD             Other;
  PCH_DEVICES_DESCRIPTION Custom;
  Custom.DebugLevel     = 0x80400040;
  Custom.CmosStatusBit7 = TRUE;
  Custom.CmosStandard   = { { 0x40, 0x12 } };
  Custom.CmosExtended   = { { 0x18, 0x07 } };
  PCH_DEVICE_SET Set = AttachPchDevices (Other, Custom);
  EXPECT_EQ (Set.Cmos->Standard (0x7A), 0x40);
  EXPECT_EQ (Set.Cmos->Standard (0x7B), 0x00);
  EXPECT_EQ (Set.Cmos->Standard (0x7C), 0x40);
  EXPECT_EQ (Set.Cmos->Standard (0x7D), 0x80);
  EXPECT_EQ (Set.Cmos->Standard (0x0E) & CMOS::STATUS_INVALID, CMOS::STATUS_INVALID);
  EXPECT_EQ (Set.Cmos->Standard (0x40), 0x12);
  EXPECT_EQ (Set.Cmos->Extended (0x18), 0x07);
  EXPECT_TRUE (Set.Cmos->ExtendedWrites ().empty ());
}

TEST_F (DevicesTest, PostCodePortsLogPortValueAndWidth)
{
  Board.IoWrite (0x80, 1, 0x12);
  Board.IoWrite (0xE8, 4, 0x7065692E);
  Board.IoWrite (0xCB0, 1, 0xD2);
  Board.IoWrite (0x84, 1, 0x5A);
  EXPECT_EQ (Board.IoRead (0x84, 1), 0x5Au);
  ASSERT_EQ (Pch.PostCodes->Log ().size (), 4u);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Port, 0xE8);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Value, 0x7065692Eu);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Width, 4);
  EXPECT_EQ (Pch.PostCodes->ValuesAt (0xCB0), std::vector<UINT32>{ 0xD2 });
  EXPECT_EQ (Pch.PostCodes->DelayReads (), 1u);
}

TEST_F (DevicesTest, PmTimerCountsAt3579545HzOn24Bits)
{
  UINT32 Start = Board.IoRead (0x508, 4);
  UINT64 T0    = Board.Clock ().NowNs ();
  Board.Clock ().AdvanceNs (1000000000ULL);   // one second
  UINT32 End   = Board.IoRead (0x508, 4);
  UINT64 Ns    = Board.Clock ().NowNs () - T0;
  UINT32 Ticks = (End - Start) & PM_TIMER::COUNTER_MASK;
  UINT64 Expected = Ns * PM_TIMER::FREQUENCY_HZ / 1000000000ULL;
  EXPECT_NEAR (static_cast<double>(Ticks), static_cast<double>(Expected & PM_TIMER::COUNTER_MASK), 1.0);
  EXPECT_EQ (End & ~PM_TIMER::COUNTER_MASK, 0u);

  // Started just below the wrap: a few microseconds later it has wrapped.
  BOARD    Wrap;
  PM_TIMER Timer (Wrap.Clock (), 0xFFFFF0);
  EXPECT_EQ (Timer.IoRead (0, 4), 0xFFFFF0u);
  Wrap.Clock ().AdvanceNs (10000);   // 35.8 ticks
  EXPECT_EQ (Timer.IoRead (0, 4), (0xFFFFF0u + 35u) & PM_TIMER::COUNTER_MASK);
  EXPECT_EQ (Timer.IoRead (0, 1), 0x13u);
}

TEST_F (DevicesTest, UartLineStatusFollowsTheCharacterTime)
{
  UART_16550 &Uart = *Pch.Com1;
  Uart.SetDecodeGate (nullptr);
  Uart.Preset115200 ();
  Board.IoWrite (0x3FA, 1, 0x00);   // FIFOs off
  const UINT64 CharNs = Uart.CharacterTimeNs ();
  EXPECT_EQ (CharNs, 86805u);        // 10 bits at 115200 baud

  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x60u);
  Board.IoWrite (0x3F8, 1, 'A');
  UINT64 Written = Board.Clock ().NowNs ();   // the write completes at this time
  // The byte moved on to the shift register: holding register empty, the
  // transmitter not.
  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x20u);
  UINT64 Elapsed = Board.Clock ().NowNs () - Written;
  Board.Clock ().AdvanceNs (CharNs - Elapsed - Board.Costs ().IoNs - 1);
  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x20u) << "still on the wire";
  Board.Clock ().AdvanceNs (1);
  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x60u);
  EXPECT_EQ (Uart.Transmitted (), "A");
  EXPECT_EQ (Uart.OverrunCount (), 0u);

  // Without FIFOs the holding register takes one byte behind the one on
  // the wire; a third before the first has gone is an overrun.
  Board.IoWrite (0x3F8, 1, 'B');
  Board.IoWrite (0x3F8, 1, 'C');
  EXPECT_EQ (Board.IoRead (0x3FD, 1) & 0x60, 0x00u) << "holding register full";
  EXPECT_EQ (Uart.OverrunCount (), 0u);
  Board.IoWrite (0x3F8, 1, 'D');
  EXPECT_EQ (Uart.OverrunCount (), 1u);
}

//
// The board answers line status polls for the UART while their value holds;
// a board that calls the model on every read must see exactly the same: the
// values and times of every poll, the model's read count, the decode closed
// by the simulator between two polls and the next byte written mid-poll.
//
TEST_F (DevicesTest, UartLineStatusPollsAnsweredByTheBoardMatchTheModel)
{
  struct POLL {
    UINT64 TimeNs;
    UINT32 Value;
    bool   operator== (const POLL &Other) const { return TimeNs == Other.TimeNs && Value == Other.Value; }
  };
  Description.SuperIoUartsActive = TRUE;
  Description.UartsPreset115200  = TRUE;

  const auto Run = [this](BOOLEAN Holds, UINT64 *LineStatusReads, UINT64 *HeldReads) {
    BOARD          Local;
    PCH_DEVICE_SET Set = AttachPchDevices (Local, Description);
    Local.SetReadHolds (Holds);
    std::vector<POLL> Polls;
    const auto Poll = [&](UINT32 Count) {
      for (UINT32 Index = 0; Index < Count; Index++) {
        UINT32 Value = Local.IoRead (0x3FD, 1);
        Polls.push_back ({ Local.Clock ().NowNs (), Value });
      }
    };
    for (char Byte : std::string ("ABC")) {
      Local.IoWrite (0x3F8, 1, static_cast<UINT8>(Byte));
    }
    Poll (600);                               // the three bytes leave the wire
    Local.IoWrite (0x3F8, 1, 'D');
    Poll (100);                               // a write ends what the board kept
    Set.Lpc->SetIoDecode (0x0010, 0x2000);    // COM A closed, no access in between
    Poll (3);
    *LineStatusReads = Set.Com1->LineStatusReads ();
    *HeldReads       = Local.HeldReads ();
    return Polls;
  };

  UINT64 ModelReads = 0, BoardReads = 0, NoneHeld = 0, Held = 0;
  const std::vector<POLL> Reference = Run (FALSE, &ModelReads, &NoneHeld);
  const std::vector<POLL> Answered  = Run (TRUE, &BoardReads, &Held);
  EXPECT_TRUE (Answered == Reference);
  EXPECT_EQ (BoardReads, ModelReads);
  EXPECT_EQ (NoneHeld, 0u);
  EXPECT_GT (Held, 600u);

  // What the polls saw: bytes queued (00h), only the shift register busy
  // (20h), all sent (60h), then the decode closed (FFh).
  ASSERT_EQ (Reference.size (), 703u);
  EXPECT_EQ (Reference[0].Value, 0x00u);
  EXPECT_EQ (Reference[599].Value, 0x60u);
  EXPECT_EQ (Reference.back ().Value, 0xFFu);
  const auto First = [&Reference](UINT32 Value) {
    return std::find_if (Reference.begin (), Reference.end (), [Value](const POLL &P) { return P.Value == Value; });
  };
  EXPECT_LT (First (0x20), First (0x60));
}

TEST_F (DevicesTest, UartFifoHoldingRegisterEmptyMeansTheWholeFifoIsEmpty)
{
  UART_16550 &Uart = *Pch.Com2;
  Uart.SetDecodeGate (nullptr);
  Uart.Preset115200 ();
  EXPECT_EQ (Board.IoRead (0x2FA, 1) & 0xC0, 0xC0u);
  Board.IoWrite (0x2F8, 1, 'a');
  EXPECT_EQ (Board.IoRead (0x2FD, 1) & 0x60, 0x20u) << "only the shift register busy";
  Board.IoWrite (0x2F8, 1, 'b');
  EXPECT_EQ (Board.IoRead (0x2FD, 1) & 0x60, 0x00u) << "one byte in the FIFO, though there is room";

  // The shift register and the 16-byte FIFO take 17 bytes; the 18th overruns.
  for (int Index = 2; Index < 17; Index++) {
    Board.IoWrite (0x2F8, 1, 'a' + Index);
  }
  EXPECT_EQ (Uart.OverrunCount (), 0u);
  Board.IoWrite (0x2F8, 1, 'r');
  EXPECT_EQ (Uart.OverrunCount (), 1u);

  // Once only the last byte is on the wire bit 5 is back, bit 6 follows.
  Board.Clock ().AdvanceNs (17 * Uart.CharacterTimeNs ());
  EXPECT_EQ (Board.IoRead (0x2FD, 1) & 0x60, 0x20u);
  Board.Clock ().AdvanceNs (Uart.CharacterTimeNs ());
  EXPECT_EQ (Board.IoRead (0x2FD, 1) & 0x60, 0x60u);
  EXPECT_EQ (Uart.Transmitted (), "abcdefghijklmnopqr");
  Uart.ClearCapture ();

  // A transmit FIFO reset drops the bytes not yet started.
  Board.IoWrite (0x2F8, 1, 'x');
  Board.IoWrite (0x2F8, 1, 'y');
  Board.IoWrite (0x2F8, 1, 'z');
  Board.IoWrite (0x2FA, 1, 0x07);
  EXPECT_EQ (Uart.Transmitted (), "x");

  Board.IoWrite (0x2FA, 1, 0x00);
  EXPECT_EQ (Board.IoRead (0x2FA, 1) & 0xC0, 0x00u) << "FIFOs off";

  // An early 16550 reports FIFOs that do not work as 10b.
  Board.IoWrite (0x2FA, 1, 0x01);
  Uart.SetFifoStatusBits (0x80);
  EXPECT_EQ (Board.IoRead (0x2FA, 1), 0x81u);
}

TEST_F (DevicesTest, UartDivisorLatchSharesOffsetsZeroAndOne)
{
  UART_16550 &Uart = *Pch.Com1;
  Uart.SetDecodeGate (nullptr);
  Board.IoWrite (0x3FB, 1, 0x80);
  Board.IoWrite (0x3F8, 1, 0x01);
  Board.IoWrite (0x3F9, 1, 0x02);
  EXPECT_EQ (Board.IoRead (0x3F8, 1), 0x01u);
  EXPECT_EQ (Board.IoRead (0x3F9, 1), 0x02u);
  Board.IoWrite (0x3FB, 1, 0x03);
  EXPECT_EQ (Uart.Divisor (), 0x0201);
  EXPECT_EQ (Board.IoRead (0x3F9, 1), 0x00u) << "IER again";
  Board.IoWrite (0x3F9, 1, 0xFF);
  EXPECT_EQ (Uart.InterruptEnable (), 0x0F);
  EXPECT_EQ (Uart.Divisor (), 0x0201);
  EXPECT_TRUE (Uart.Transmitted ().empty ()) << "divisor writes are not data";
  // 0x0201 divides 115200 baud down to 223 baud: 10 bits take ~44.6 ms.
  EXPECT_EQ (Uart.CharacterTimeNs (), 44531250u);
}

TEST_F (DevicesTest, SuperIoAndLpcDecodeGateTheUarts)
{
  struct CASE {
    const char  *What;
    UINT16      Ranges;
    UINT16      Enables;
    BOOLEAN     Activate;
    UINT16      Com1Base;
    BOOLEAN     Com1;
    BOOLEAN     Com2;
  };
  const CASE Cases[] = {
    { "nothing open",                   0x0000, 0x0000, FALSE, 0x3F8, FALSE, FALSE },
    { "LPC open, Super I/O inactive",   0x0010, 0x2003, FALSE, 0x3F8, FALSE, FALSE },
    { "Super I/O active, LPC closed",   0x0010, 0x2000, TRUE,  0x3F8, FALSE, FALSE },
    { "both open",                      0x0010, 0x2003, TRUE,  0x3F8, TRUE,  TRUE  },
    { "COM A only",                     0x0010, 0x2001, TRUE,  0x3F8, TRUE,  FALSE },
    { "COM ranges swapped",             0x0001, 0x2003, TRUE,  0x3F8, TRUE,  TRUE  },
    { "COM A points at 3E8h",           0x0017, 0x2001, TRUE,  0x3F8, FALSE, FALSE },
    { "LDN 3 at another base",          0x0010, 0x2003, TRUE,  0x3E8, FALSE, TRUE  },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    BOARD          Local;
    PCH_DEVICE_SET Set = AttachPchDevices (Local, Description);
    Set.Lpc->SetIoDecode (Case.Ranges, Case.Enables);
    if (Case.Activate) {
      Set.SuperIo->ActivateLdn (SUPER_IO::LDN_COM1, Case.Com1Base, 4);
      Set.SuperIo->ActivateLdn (SUPER_IO::LDN_COM2, 0x2F8, 3);
    }
    Local.IoWrite (0x3FF, 1, 0x5A);   // scratch
    Local.IoWrite (0x2FF, 1, 0xA5);
    EXPECT_EQ (Local.IoRead (0x3FF, 1), Case.Com1 ? 0x5Au : 0xFFu);
    EXPECT_EQ (Local.IoRead (0x2FF, 1), Case.Com2 ? 0xA5u : 0xFFu);
  }
}

TEST_F (DevicesTest, UartDecodeFollowsEveryChangeOfTheDecodingRegisters)
{
  //
  // One board, the decode changed step by step on each path that can
  // change it; after each change COM1 is only read, so a decode decision
  // kept from before the change would show.
  //
  const UINT64 LpcEcam = BOARD::PCIE_BASE + (31u << 15);
  BOARD          Local;
  PCH_DEVICE_SET Set = AttachPchDevices (Local, Description);
  const auto Com1Scratch = [&Local]() { return Local.IoRead (0x3FF, 1); };

  EXPECT_EQ (Com1Scratch (), 0xFFu) << "closed after power-on";

  // LPC COM A at 3F8h and the 4E/4F pair, through CF8/CFC.
  Local.IoWrite (0xCF8, 4, 0x8000F880);
  Local.IoWrite (0xCFC, 4, 0x20030010);
  EXPECT_EQ (Com1Scratch (), 0xFFu) << "LPC open, Super I/O logical device inactive";

  // Logical device 3 at 3F8h, activated through the Super I/O ports.
  const UINT8 Table[][2] = { { 0x07, 0x03 }, { 0x60, 0x03 }, { 0x61, 0xF8 }, { 0x30, 0x01 } };
  for (const auto &Pair : Table) {
    Local.IoWrite (0x4E, 1, Pair[0]);
    Local.IoWrite (0x4F, 1, Pair[1]);
  }
  EXPECT_EQ (Com1Scratch (), 0x00u) << "decoded: the scratch register after power-on";
  Local.IoWrite (0x3FF, 1, 0x5A);
  EXPECT_EQ (Com1Scratch (), 0x5Au);

  Set.Lpc->SetIoDecode (0x0010, 0x2000);
  EXPECT_EQ (Com1Scratch (), 0xFFu) << "COM A disabled by the simulator, no access in between";

  Local.PciConfigWrite (0, 31, 0, LPC_BRIDGE::R_IOE, 2, 0x2003);
  EXPECT_EQ (Com1Scratch (), 0x5Au) << "enabled again by a direct configuration write";

  Set.SuperIo->ActivateLdn (SUPER_IO::LDN_COM1, 0x3E8, 4);
  EXPECT_EQ (Com1Scratch (), 0xFFu) << "logical device moved to 3E8h";

  Local.MmioWrite (LpcEcam + LPC_BRIDGE::R_IOD, 2, 0x0017);
  Set.SuperIo->ActivateLdn (SUPER_IO::LDN_COM1, 0x3F8, 4);
  EXPECT_EQ (Com1Scratch (), 0xFFu) << "COM A moved to 3E8h through ECAM";
  Local.MmioWrite (LpcEcam + LPC_BRIDGE::R_IOD, 2, 0x0010);
  EXPECT_EQ (Com1Scratch (), 0x5Au);
}

TEST_F (DevicesTest, SuperIoConfigurationThroughIndexAndData)
{
  // Closed LPC decode: the pair floats and keeps nothing.
  Board.IoWrite (0x4E, 1, 0x07);
  Board.IoWrite (0x4F, 1, 0x03);
  EXPECT_EQ (Board.IoRead (0x4F, 1), 0xFFu);
  EXPECT_TRUE (Pch.SuperIo->ConfigWrites ().empty ());

  Pch.Lpc->SetIoDecode (0x1010, 0x340B);
  const UINT8 Table[][2] = { { 0x07, 0x03 }, { 0x60, 0x03 }, { 0x61, 0xF8 }, { 0x70, 0x04 }, { 0x30, 0x01 } };
  for (const auto &Pair : Table) {
    Board.IoWrite (0x4E, 1, Pair[0]);
    Board.IoWrite (0x4F, 1, Pair[1]);
  }
  EXPECT_TRUE (Pch.SuperIo->LdnActiveAt (3, 0x3F8));
  EXPECT_EQ (Pch.SuperIo->LdnRegister (3, 0x70), 4);
  EXPECT_FALSE (Pch.SuperIo->LdnActiveAt (2, 0x2F8));
  Board.IoWrite (0x4E, 1, 0x20);
  EXPECT_EQ (Board.IoRead (0x4F, 1), SUPER_IO::CHIP_ID >> 8);
  ASSERT_EQ (Pch.SuperIo->ConfigWrites ().size (), 5u);
  EXPECT_EQ (Pch.SuperIo->ConfigWrites ()[4].Ldn, 3);
  EXPECT_EQ (Pch.SuperIo->ConfigWrites ()[4].Index, 0x30);
}

TEST_F (DevicesTest, UartPresetsFromTheDescription)
{
  BOARD             Local;
  PCH_DEVICES_DESCRIPTION Preset;
  Preset.SuperIoUartsActive = TRUE;
  Preset.UartsPreset115200  = TRUE;
  PCH_DEVICE_SET Set = AttachPchDevices (Local, Preset);
  EXPECT_TRUE (Set.Com1->Decoded ());
  EXPECT_TRUE (Set.Com2->Decoded ());
  EXPECT_EQ (Set.Com1->Divisor (), 1);
  EXPECT_EQ (Set.Com2->LineControl (), 0x03);
  EXPECT_EQ (Local.IoRead (0x3FA, 1) & 0xC0, 0xC0u);
  EXPECT_FALSE (Pch.Com1->Decoded ()) << "the default board starts closed";
}

/**
  The q35 shape answers as the emulated machine did in probe mode
  (docs/qemu.md): each row is one probe line.
**/
TEST (Q35ShapeTest, AnswersAsTheMachineMeasured)
{
  BOARD             Board;
  PCH_DEVICES_DESCRIPTION Description;
  Description.Machine = Q35_MACHINE_SHAPE;
  PCH_DEVICE_SET    Set = AttachPchDevices (Board, Description);

  // Nothing set up: the UARTs answer (scratch register keeps a byte) and are
  // as the machine's firmware left them.
  Board.IoWrite (0x3FF, 1, 0x5A);
  Board.IoWrite (0x2FF, 1, 0xA5);
  EXPECT_EQ (Board.IoRead (0x3FF, 1), 0x5Au);
  EXPECT_EQ (Board.IoRead (0x2FF, 1), 0xA5u);
  EXPECT_EQ (Board.IoRead (0x3FB, 1), 0x03u);
  EXPECT_EQ (Board.IoRead (0x2FB, 1), 0x00u);
  EXPECT_EQ (Board.IoRead (0x3FC, 1), 0x08u);
  EXPECT_EQ (Board.IoRead (0x3FD, 1), 0x60u);
  EXPECT_EQ (Board.IoRead (0x3EF, 1), 0xFFu) << "nothing at 3E8h";

  struct IO_ROW { UINT16 Port; UINT8 Write; UINT32 Reads; };
  const IO_ROW IoRows[] = {
    { 0x4E, 0x07, 0xFF },   // no Super I/O
    { 0x4F, 0x03, 0xFF },
    { 0xE8, 0x5A, 0xFF },
    { 0xCB0, 0x5A, 0xFF },
  };
  for (const IO_ROW &Row : IoRows) {
    SCOPED_TRACE (Row.Port);
    Board.IoWrite (Row.Port, 1, Row.Write);
    EXPECT_EQ (Board.IoRead (Row.Port, 1), Row.Reads);
  }

  // Extended CMOS: no answer, nothing kept, but the write is on the log.
  Board.IoWrite (0x72, 1, 0x18);
  Board.IoWrite (0x73, 1, 0x5A);
  Board.IoWrite (0x72, 1, 0x18);
  EXPECT_EQ (Board.IoRead (0x73, 1), 0xFFu);
  ASSERT_EQ (Set.Cmos->ExtendedWrites ().size (), 1u);
  EXPECT_EQ (Set.Cmos->ExtendedWrites ()[0], (std::pair<UINT8, UINT8>(0x18, 0x5A)));

  // Unclaimed memory, the PCR window included, reads 0 and keeps nothing.
  for (UINT64 Address : { 0xFD000000ULL, 0xFDC20BC0ULL, 0xFDEF2770ULL, 0xFE000000ULL }) {
    SCOPED_TRACE (Address);
    EXPECT_EQ (Board.MmioRead (Address, 4), 0u);
    Board.MmioWrite (Address, 4, 0x5AA5C33C);
    EXPECT_EQ (Board.MmioRead (Address, 4), 0u);
    EXPECT_EQ (Board.MmioRead (Address, 2), 0u);
  }

  // No function at 00:1f.1 or 00:1f.4, through 0CF8h and the ECAM window.
  EXPECT_EQ (Board.MmioRead (BOARD::PCIE_BASE + (31u << 15) + (4u << 12) + 0x20, 4), 0xFFFFFFFFu);
  EXPECT_EQ (Board.MmioRead (BOARD::PCIE_BASE + (31u << 15) + (1u << 12) + 0x10, 4), 0xFFFFFFFFu);
  Board.IoWrite (CF8, 4, 0x8000F910);
  EXPECT_EQ (Board.IoRead (CFC, 4), 0xFFFFFFFFu);

  // LPC bridge registers keep every bit written; reset values as the firmware left them.
  struct LPC_ROW { UINT16 Register; UINT32 Reset; };
  const LPC_ROW LpcRows[] = {
    { 0x80, 0x00030000 }, { 0x84, 0 }, { 0x88, 0 }, { 0x8C, 0 }, { 0x90, 0 },
    { 0xA0, 0x00000010 }, { 0xA4, 0 }, { 0xDC, 0 },
  };
  for (const LPC_ROW &Row : LpcRows) {
    SCOPED_TRACE (Row.Register);
    EXPECT_EQ (Board.MmioRead (ECAM_LPC + Row.Register, 4), Row.Reset);
    Board.MmioWrite (ECAM_LPC + Row.Register, 4, 0x5AA5C33C);
    EXPECT_EQ (Board.MmioRead (ECAM_LPC + Row.Register, 4), 0x5AA5C33Cu);
  }
}

TEST_F (DevicesTest, P2sbSidebandMessageBusyThenComplete)
{
  const UINT64 P2sb = BOARD::PCIE_BASE + (31u << 15) + (1u << 12);
  EXPECT_NE (Board.MmioRead (P2sb, 2), 0xFFFFu);
  EXPECT_EQ (Board.MmioRead (P2sb + 0x10, 4), 0xFD000004u) << "base and the 64-bit BAR type bits";
  Board.MmioWrite (P2sb + 0x10, 4, 0xFFFFFFFF);
  EXPECT_EQ (Board.MmioRead (P2sb + 0x10, 4), 0xFF000004u) << "16 MiB aligned, type bits read-only";
  Board.MmioWrite (P2sb + 0x10, 4, 0xFD000000);

  Board.MmioWrite (P2sb + 0xD0, 4, 0xC20000D0);
  Board.MmioWrite (P2sb + 0xDC, 4, 0);
  Board.MmioWrite (P2sb + 0xD8, 2, 0x1300);
  Board.MmioWrite (P2sb + 0xDA, 2, 0xF000);
  Board.MmioWrite (P2sb + 0xD4, 4, 0x12345678);
  EXPECT_TRUE (Pch.P2sb->Messages ().empty ());
  Board.MmioWrite (P2sb + 0xD8, 2, Board.MmioRead (P2sb + 0xD8, 2) | 1);
  ASSERT_EQ (Pch.P2sb->Messages ().size (), 1u);
  const SBI_MESSAGE &Message = Pch.P2sb->Messages ()[0];
  EXPECT_EQ (Message.Port, 0xC2);
  EXPECT_EQ (Message.Offset, 0xD0u);
  EXPECT_EQ (Message.Opcode, 0x13);
  EXPECT_EQ (Message.Data, 0x12345678u);
  EXPECT_EQ (Message.Routing, 0xF000);

  // Busy for 2 us of virtual time from the start, however often it is read.
  const UINT64 Started = Board.Clock ().NowNs ();
  UINT32 Polls = 0;
  while ((Board.MmioRead (P2sb + 0xD8, 2) & 1) != 0 && Polls < 1000) {
    Polls++;
  }
  const UINT64 Cleared = Board.Clock ().NowNs () - Started;
  EXPECT_GE (Cleared, 2000u);
  EXPECT_LE (Cleared, 2000u + 100u) << "clears at the first read after the busy time";
  EXPECT_EQ (Board.MmioRead (P2sb + 0xD8, 2) & 0x06, 0u) << "successful response";

  // A refusing target answers with response 1; a hidden bridge is all ones.
  Pch.P2sb->SetResponse (1);
  Board.MmioWrite (P2sb + 0xD8, 2, 0x1301);
  Board.Clock ().AdvanceNs (2000);
  EXPECT_EQ ((Board.MmioRead (P2sb + 0xD8, 2) >> 1) & 3, 1u);
  Pch.P2sb->SetHidden (TRUE);
  EXPECT_EQ (Board.MmioRead (P2sb, 2), 0xFFFFu);
  Pch.P2sb->SetHidden (FALSE);

  // A bridge stuck busy never clears and takes no new message.
  const size_t Sent = Pch.P2sb->Messages ().size ();
  Pch.P2sb->SetStuckBusy ();
  for (int Read = 0; Read < 1000; Read++) {
    ASSERT_EQ (Board.MmioRead (P2sb + 0xD8, 2) & 1, 1u);
  }
  Board.MmioWrite (P2sb + 0xD8, 2, 0x1301);
  EXPECT_EQ (Pch.P2sb->Messages ().size (), Sent);
}

TEST_F (DevicesTest, P2sbBusyTimeIsTheSameForAFastAndASlowPoller)
{
  const UINT64 P2sb = BOARD::PCIE_BASE + (31u << 15) + (1u << 12);
  Pch.P2sb->SetBusyNs (50000);   // 50 us
  struct POLLER { const char *What; UINT64 PauseNs; };
  for (const POLLER &Poller : { POLLER{ "back to back", 0 }, POLLER{ "every 7 us", 7000 } }) {
    SCOPED_TRACE (Poller.What);
    Board.MmioWrite (P2sb + 0xD8, 2, 0x1301);
    const UINT64 Started = Board.Clock ().NowNs ();
    UINT32 Reads = 0;
    while ((Board.MmioRead (P2sb + 0xD8, 2) & 1) != 0 && Reads < 100000) {
      Reads++;
      Board.Clock ().AdvanceNs (Poller.PauseNs);
    }
    const UINT64 Cleared = Board.Clock ().NowNs () - Started;
    EXPECT_GE (Cleared, 50000u) << "still busy before 50 us";
    EXPECT_LE (Cleared, 50000u + Poller.PauseNs + 100u) << "clear at the first read after 50 us";
  }
}

TEST (ConfigSpaceTest, ReadOnlyWritableAndWriteOneToClearBits)
{
  CONFIG_SPACE Space;
  Space.Set (0x06, 2, 0xF810);
  Space.SetWriteOneToClear (0x06, 2, 0xF800);
  Space.SetWritable (0x40, 4, 0x0000FF00);
  Space.Set (0x40, 4, 0x12345678);

  Space.Write (0x06, 2, 0x8000);   // clears bit 15 only; bit 4 is read-only
  EXPECT_EQ (Space.Read (0x06, 2), 0x7810u);
  Space.Write (0x06, 2, 0x0000);
  EXPECT_EQ (Space.Read (0x06, 2), 0x7810u) << "writing 0 leaves status bits alone";

  Space.Write (0x40, 4, 0xFFFFFFFF);
  EXPECT_EQ (Space.Read (0x40, 4), 0x1234FF78u);
  Space.Write (0x41, 1, 0x00);
  EXPECT_EQ (Space.Read (0x40, 4), 0x12340078u) << "byte write inside the dword";
  EXPECT_EQ (Space.Read (0xFFE, 4), 0u) << "reads past the end are 0";
}

TEST_F (DevicesTest, PcrWindowAddressesPortAndOffsetAndHonoursLocks)
{
  const UINT64 Mirror0 = PCR_SPACE::Address (0x4D, 0x0E30);
  Board.MmioWrite (Mirror0, 4, 0x000C00E1);
  EXPECT_EQ (Pch.Pcr->Get (0x4D, 0x0E30), 0x000C00E1u);
  EXPECT_EQ (Board.MmioRead (Mirror0, 4), 0x000C00E1u);
  EXPECT_EQ (Board.MmioRead (Mirror0 + 2, 2), 0x000Cu);
  EXPECT_EQ (Board.MmioRead (PCR_SPACE::Address (0xEF, 0x0E30), 4), 0u) << "ports are separate";

  Board.MmioWrite (PCR_SPACE::Address (0x4D, 0x0EFC), 4, 0x80000000);
  Board.MmioWrite (PCR_SPACE::Address (0x4D, 0x0EFC), 4, 0);
  EXPECT_TRUE (Pch.Pcr->Locked (0x4D, 0x0E34)) << "a lock stays set";
  Board.MmioWrite (PCR_SPACE::Address (0x4D, 0x0E34), 4, 0x00040CA1);
  EXPECT_EQ (Pch.Pcr->Get (0x4D, 0x0E34), 0u);
  ASSERT_FALSE (Pch.Pcr->Writes ().empty ());
  EXPECT_FALSE (Pch.Pcr->Writes ().back ().Taken);

  Board.MmioWrite (PCR_SPACE::Address (0xC2, 0x0700), 1, 0x5A);
  EXPECT_EQ (Pch.Pcr->Get (0xC2, 0x0700), 0x5Au);
  EXPECT_NE (Board.Trace ().back ().Name.find ("[C2h]+700h"), std::string::npos);
}

} // namespace
} // namespace sim
