/** @file
  SMBus host controller and FRU EEPROM models, driven register by register
  as a driver would, on a bare simulated board.
**/
#include <Board/BoardParts.h>
#include <Devices/FruEeprom.h>
#include <Devices/SmbusController.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace sim {
namespace {

// Drives the simulated SMBus controller and its FRU EEPROM through port I/O and checks status,
// data, timing and recovery from faults. A test fills in a board description, attaches the
// controller made from it, starts a transaction through the register file and polls host status
// until busy drops. Time is virtual: register accesses and explicit advances move the board's
// clock, and a transaction ends when its wire time has passed on it. Reading host status also
// claims the controller, so the in-use bit shows up in later reads until a one is written to it.
constexpr UINT16 BASE = 0xEFA0;

// Tests that need one controller use the board and description held here. Those that go through a
// table of cases make a fresh board for each row, so no claim, fault or count carries over.
class SmbusModelTest : public ::testing::Test {
protected:
  // Call this after filling mDescription, because the controller and its wiring are made from the
  // description here. Until then mController is null and the register file is not attached.
  VOID
  Build ()
  {
    mController = AttachSmbus (mBoard, mDescription, SmbusWiring (mDescription));
  }

  UINT8 Read (UINT16 Offset) { return static_cast<UINT8>(mBoard.IoRead (BASE + Offset, 1)); }
  VOID  Write (UINT16 Offset, UINT8 Value) { mBoard.IoWrite (BASE + Offset, 1, Value); }

  /** Claim, set up and start a byte-data read; returns the start time in ns. **/
  UINT64
  StartRead (
    UINT8  Address,
    UINT8  Command
    )
  {
    // This read is made for its side effect: it sets the in-use bit, which is why statuses after a
    // start carry that bit.
    Read (SMBUS_R_HSTS);
    Write (SMBUS_R_HCMD, Command);
    Write (SMBUS_R_TSA, static_cast<UINT8>(Address | SMBUS_TSA_READ));
    // Host control comes last because its start bit launches the transaction with the command and
    // address already in place.
    Write (SMBUS_R_HCTL, SMBUS_PROTOCOL_BYTE_DATA | SMBUS_HCTL_START);
    return mBoard.Clock ().NowNs ();
  }

  /** Status once busy has dropped (bounded), or nullopt when it never does. **/
  std::optional<UINT8>
  WaitDone ()
  {
    // The bound is at least 10000 steps of 1 us, or 10 ms of virtual time, against 390 us for a
    // byte-data read, so running out means a hang and not a slow transfer.
    for (int Step = 0; Step < 10000; Step++) {
      UINT8 Status = Read (SMBUS_R_HSTS);
      if ((Status & SMBUS_HSTS_HBSY) == 0) {
        return Status;
      }
      mBoard.Clock ().AdvanceNs (1000);
    }
    return std::nullopt;
  }

  VOID
  Toggle (
    UINT32  Count
    )
  {
    // Each round clears the clock control bit and sets it again, so the bit is left set after the
    // last one.
    for (UINT32 Index = 0; Index < Count; Index++) {
      Write (SMBUS_R_PINCTL, 0);
      Write (SMBUS_R_PINCTL, SMBUS_PINCTL_CLOCK_CONTROL);
    }
  }

  BOARD              mBoard;
  BOARD_DESCRIPTION  mDescription;
  SMBUS_CONTROLLER   *mController = nullptr;
};

TEST_F (SmbusModelTest, ConfigSpaceShowsTheBaseAndDecodesTheRegisterFile)
{
  Build ();
  EXPECT_EQ (mBoard.PciConfigRead (0, 31, 4, 0x00, 2), SMBUS_PCI_VENDOR_ID);
  EXPECT_EQ (mBoard.PciConfigRead (0, 31, 4, 0x02, 2), SMBUS_PCI_DEVICE_ID);
  // The default base EFA0h with bit 0 set, which marks a PCI base register as I/O space.
  EXPECT_EQ (mBoard.PciConfigRead (0, 31, 4, 0x20, 4), 0xEFA1u);
  // Through the memory-mapped configuration window as firmware reads it.
  EXPECT_EQ (mBoard.MmioRead (BOARD::PCIE_BASE + (31u << 15) + (4u << 12) + 0x20, 4), 0xEFA1u);
  EXPECT_EQ (mController->IoBase (), BASE);
  EXPECT_EQ (Read (SMBUS_R_PINCTL), SMBUS_PINCTL_CLOCK_CONTROL | SMBUS_PINCTL_CLOCK_LEVEL | SMBUS_PINCTL_DATA_LEVEL);

  // Empties the trace so that the single entry checked below belongs to the status read.
  mBoard.ClearTrace ();
  Read (SMBUS_R_HSTS);
  ASSERT_EQ (mBoard.Trace ().size (), 1u);
  EXPECT_EQ (mBoard.Trace ()[0].Name, "SMBus HSTS");
}

TEST_F (SmbusModelTest, RawBaseRegisterValues)
{
  // Raw is what the base register is made to hold, Reads what configuration space returns, and
  // Decodes the resulting I/O base, where 0 means that no register file is decoded.
  struct CASE { UINT32 Raw; UINT32 Reads; UINT16 Decodes; } Cases[] = {
    { 0xFFFF,     0x0000FFFF, 0      },   // the function does not answer
    { 0x0000,     0x00000000, 0      },   // never assigned
    { 0xEF81,     0x0000EF81, 0xEF80 },   // low bits are not part of the base
  };
  for (const auto &Case : Cases) {
    BOARD             Board;
    BOARD_DESCRIPTION Description;
    Description.SmbusBarRawSet = TRUE;
    Description.SmbusBarRaw    = Case.Raw;
    SMBUS_CONTROLLER *Controller = AttachSmbus (Board, Description, SmbusWiring (Description));
    EXPECT_EQ (Board.PciConfigRead (0, 31, 4, 0x20, 4), Case.Reads) << std::hex << Case.Raw;
    EXPECT_EQ (Controller->IoBase (), Case.Decodes) << std::hex << Case.Raw;
  }
  // Nothing answers at the default base when the register file is not decoded.
  BOARD             Board;
  BOARD_DESCRIPTION Description;
  Description.SmbusBarRawSet = TRUE;
  Description.SmbusBarRaw    = 0xFFFF;
  AttachSmbus (Board, Description, SmbusWiring (Description));
  // An undecoded port reads as all ones.
  EXPECT_EQ (Board.IoRead (BASE, 1), 0xFFu);
}

TEST_F (SmbusModelTest, InUseIsClaimedByAReadAndReleasedByWritingOne)
{
  Build ();
  EXPECT_EQ (Read (SMBUS_R_HSTS), 0x00);   // the claiming read still shows it free
  EXPECT_EQ (Read (SMBUS_R_HSTS), SMBUS_HSTS_INUSE);
  Write (SMBUS_R_HSTS, SMBUS_HSTS_INTR);   // other bits leave the claim alone
  EXPECT_EQ (Read (SMBUS_R_HSTS), SMBUS_HSTS_INUSE);
  // Writing a one to the in-use bit releases the claim. The read that follows shows 0 and, being a
  // read of host status, claims the controller again.
  Write (SMBUS_R_HSTS, SMBUS_HSTS_INUSE);
  EXPECT_EQ (Read (SMBUS_R_HSTS), 0x00);
}

TEST_F (SmbusModelTest, ByteDataReadTakesItsWireTime)
{
  std::vector<UINT8> Image (0x80, 0x00);
  Image[0]                = 0x01;
  Image[3]                = 0x01;
  // 5Ah stands at offset 42h and nowhere else in the image, so finding it in host data 0 proves
  // that the command byte selected the offset.
  Image[0x42]             = 0x5A;
  mDescription.FruImage   = Image;
  Build ();

  UINT64 Started = StartRead (FRU_EEPROM_ADDRESS, 0x42);
  EXPECT_EQ (mController->TransactionCount (), 1u);
  // The start bit is an action: host control reads back without it.
  EXPECT_EQ (Read (SMBUS_R_HCTL), SMBUS_PROTOCOL_BYTE_DATA);

  // 4 bytes of 9 bits plus START, repeated START and STOP at 10 us a bit.
  constexpr UINT64 WIRE_NS = 390000;
  static_assert (SmbusByteDataReadNs (FALSE) == WIRE_NS, "byte-data read wire time");
  // Advances to 2 us before the end, counted from the start. The time already used by the register
  // access above is subtracted, so the next read still finds the transfer busy.
  mBoard.Clock ().AdvanceNs (Started + WIRE_NS - 2000 - mBoard.Clock ().NowNs ());
  EXPECT_EQ (Read (SMBUS_R_HSTS), SMBUS_HSTS_HBSY | SMBUS_HSTS_INUSE);
  mBoard.Clock ().AdvanceNs (2000);
  EXPECT_EQ (Read (SMBUS_R_HSTS), SMBUS_HSTS_INTR | SMBUS_HSTS_INUSE);
  EXPECT_EQ (Read (SMBUS_R_HD0), 0x5A);

  // Writing ones clears the completion bit and gives up the claim in one go.
  Write (SMBUS_R_HSTS, 0xFF);
  EXPECT_EQ (Read (SMBUS_R_HSTS), 0x00);
}

TEST_F (SmbusModelTest, DeviceFaultsEndInDeviceError)
{
  struct CASE {
    const char          *Name;
    BOOLEAN             HasDevice;
    SMBUS_SLAVE_FAULTS  Faults;
    UINT8               Status;
    UINT8               AuxStatus;
    // A device that does not acknowledge ends the transfer after its address, while a CRC error
    // shows after the full byte-data read, hence the two different times.
    UINT64              WireNs;
  } Cases[] = {
    { "absent", FALSE, {},                         SMBUS_HSTS_DERR, 0,              SMBUS_ADDRESS_NAK_NS },
    { "nak",    TRUE,  { TRUE, 0, FALSE },         SMBUS_HSTS_DERR, 0,              SMBUS_ADDRESS_NAK_NS },
    { "crc",    TRUE,  { FALSE, 0, TRUE },         SMBUS_HSTS_DERR, SMBUS_AUXS_CRCE, SmbusByteDataReadNs (FALSE) },
  };
  for (const auto &Case : Cases) {
    BOARD             Board;
    BOARD_DESCRIPTION Description;
    if (Case.HasDevice) {
      Description.FruImage = std::vector<UINT8>(16, 0x11);
    }
    Description.FruFaults = Case.Faults;
    AttachSmbus (Board, Description, SmbusWiring (Description));
    Board.IoRead (BASE + SMBUS_R_HSTS, 1);
    Board.IoWrite (BASE + SMBUS_R_TSA, 1, FRU_EEPROM_ADDRESS | SMBUS_TSA_READ);
    Board.IoWrite (BASE + SMBUS_R_HCTL, 1, SMBUS_PROTOCOL_BYTE_DATA | SMBUS_HCTL_START);
    UINT64 Started = Board.Clock ().NowNs ();
    // The loop needs no explicit advance because the port reads move the clock themselves. The
    // assertion stops a transaction that is still busy after 1 ms.
    while ((Board.IoRead (BASE + SMBUS_R_HSTS, 1) & SMBUS_HSTS_HBSY) != 0) {
      ASSERT_LT (Board.Clock ().NowNs () - Started, 1000000u) << Case.Name;
    }
    UINT64 Took = Board.Clock ().NowNs () - Started;
    EXPECT_GE (Took, Case.WireNs) << Case.Name;
    // The 2 us of slack allow for the polling step, as the end is noticed at the first read after
    // it.
    EXPECT_LT (Took, Case.WireNs + 2000) << Case.Name;
    EXPECT_EQ (Board.IoRead (BASE + SMBUS_R_HSTS, 1), Case.Status | SMBUS_HSTS_INUSE) << Case.Name;
    EXPECT_EQ (Board.IoRead (BASE + SMBUS_R_AUXS, 1), Case.AuxStatus) << Case.Name;
    // The CRC error bit is cleared by writing a one to it; in the other two cases it is already 0.
    Board.IoWrite (BASE + SMBUS_R_AUXS, 1, SMBUS_AUXS_CRCE);
    EXPECT_EQ (Board.IoRead (BASE + SMBUS_R_AUXS, 1), 0u) << Case.Name;
  }
}

TEST_F (SmbusModelTest, FailFirstRefusesThatManyTransactionsThenAnswers)
{
  mDescription.FruImage            = std::vector<UINT8>{ 0xA5 };
  mDescription.FruFaults.FailFirst = 2;
  Build ();
  std::vector<UINT8> Seen;
  for (int Attempt = 0; Attempt < 3; Attempt++) {
    StartRead (FRU_EEPROM_ADDRESS, 0);
    auto Status = WaitDone ();
    ASSERT_TRUE (Status.has_value ());
    // The in-use bit is set by the claim in StartRead and says nothing about the outcome, so it is
    // masked out.
    Seen.push_back (*Status & static_cast<UINT8>(~SMBUS_HSTS_INUSE));
    Write (SMBUS_R_HSTS, 0xFF);
  }
  EXPECT_EQ (Seen, (std::vector<UINT8>{ SMBUS_HSTS_DERR, SMBUS_HSTS_DERR, SMBUS_HSTS_INTR }));
  EXPECT_EQ (Read (SMBUS_R_HD0), 0xA5);
  // Refused transactions count too: two device errors and one success make three.
  EXPECT_EQ (mController->TransactionCount (), 3u);
}

TEST_F (SmbusModelTest, StuckControllerBits)
{
  mDescription.SmbusFaults.ControllerStuckBusy  = TRUE;
  mDescription.SmbusFaults.ControllerStuckInUse = TRUE;
  Build ();
  for (int Read_ = 0; Read_ < 3; Read_++) {
    // Even the first read shows in use, where a free controller would read 00h, and writing ones
    // clears neither bit.
    EXPECT_EQ (Read (SMBUS_R_HSTS), SMBUS_HSTS_HBSY | SMBUS_HSTS_INUSE);
    Write (SMBUS_R_HSTS, 0xFF);
  }
  // A start on a busy controller does not begin a transaction.
  Write (SMBUS_R_HCTL, SMBUS_PROTOCOL_BYTE_DATA | SMBUS_HCTL_START);
  EXPECT_EQ (mController->TransactionCount (), 0u);
}

TEST_F (SmbusModelTest, KillEndsATransactionThatNeverCompletes)
{
  mDescription.FruImage                   = std::vector<UINT8>{ 0x01 };
  mDescription.SmbusFaults.NeverCompletes = TRUE;
  Build ();
  StartRead (FRU_EEPROM_ADDRESS, 0);
  EXPECT_FALSE (WaitDone ().has_value ());
  Write (SMBUS_R_HCTL, SMBUS_HCTL_KILL);
  // The kill ends the busy state with the failed bit but leaves the claim made by StartRead in
  // place.
  EXPECT_EQ (Read (SMBUS_R_HSTS), SMBUS_HSTS_FAILED | SMBUS_HSTS_INUSE);
  EXPECT_EQ (mController->KillCount (), 1u);
}

TEST_F (SmbusModelTest, ClockHeldLowStallsUntilAKillSequenceTogglesIt)
{
  mDescription.FruImage                 = std::vector<UINT8>{ 0x01 };
  mDescription.SmbusFaults.ClockHeldLow = TRUE;
  Build ();
  EXPECT_EQ (Read (SMBUS_R_PINCTL) & SMBUS_PINCTL_CLOCK_LEVEL, 0);
  StartRead (FRU_EEPROM_ADDRESS, 0);
  EXPECT_FALSE (WaitDone ().has_value ());
  // Toggling the clock without the kill bit does not free it.
  Toggle (3);
  EXPECT_EQ (Read (SMBUS_R_PINCTL) & SMBUS_PINCTL_CLOCK_LEVEL, 0);
  // The kill has to come before the toggle: the three toggles above left the clock low, and after
  // the kill a single one frees it.
  Write (SMBUS_R_HCTL, SMBUS_HCTL_KILL);
  Toggle (1);
  EXPECT_EQ (Read (SMBUS_R_PINCTL) & SMBUS_PINCTL_CLOCK_LEVEL, SMBUS_PINCTL_CLOCK_LEVEL);
  Write (SMBUS_R_HSTS, 0xFF);
  // The bus works again.
  StartRead (FRU_EEPROM_ADDRESS, 0);
  auto Status = WaitDone ();
  ASSERT_TRUE (Status.has_value ());
  EXPECT_EQ (*Status & SMBUS_HSTS_INTR, SMBUS_HSTS_INTR);
}

TEST_F (SmbusModelTest, ClockLowForeverSurvivesTheKillSequence)
{
  mDescription.SmbusFaults.ClockLowForever = TRUE;
  Build ();
  Write (SMBUS_R_HCTL, SMBUS_HCTL_KILL);
  // One toggle after a kill frees a clock that is merely held low, so 30 leave no doubt that this
  // one stays low.
  Toggle (30);
  EXPECT_EQ (Read (SMBUS_R_PINCTL) & SMBUS_PINCTL_CLOCK_LEVEL, 0);
}

TEST_F (SmbusModelTest, DataHeldLowGivesBusErrorsUntilNineClocks)
{
  mDescription.FruImage                = std::vector<UINT8>{ 0x01 };
  mDescription.SmbusFaults.DataHeldLow = TRUE;
  Build ();
  // The clock level is high and the data level bit is missing, so the transaction below ends in a
  // bus error instead of stalling.
  EXPECT_EQ (Read (SMBUS_R_PINCTL), SMBUS_PINCTL_CLOCK_CONTROL | SMBUS_PINCTL_CLOCK_LEVEL);
  StartRead (FRU_EEPROM_ADDRESS, 0);
  auto Status = WaitDone ();
  ASSERT_TRUE (Status.has_value ());
  EXPECT_EQ (*Status & SMBUS_HSTS_BERR, SMBUS_HSTS_BERR);
  // Stops one clock short of the release count to show that the data line is still low; the next
  // toggle lets it go.
  Toggle (SMBUS_DATA_RELEASE_CLOCKS - 1);
  EXPECT_EQ (Read (SMBUS_R_PINCTL) & SMBUS_PINCTL_DATA_LEVEL, 0);
  Toggle (1);
  EXPECT_EQ (Read (SMBUS_R_PINCTL) & SMBUS_PINCTL_DATA_LEVEL, SMBUS_PINCTL_DATA_LEVEL);
}

//
// The sequences the OVMF boot's earlier-firmware PEIM measures on QEMU's
// ICH9 SMBus controller (docs/ovmf.md), with the status each ended in
// there. The in-use bit, which QEMU does not keep, and the busy time are
// left out of the comparison; the rest must agree.
//
TEST_F (SmbusModelTest, SequencesMeasuredOnQemusControllerEndInTheSameStatus)
{
  enum class STEP { ReadPresent, ReadAbsent, KillIdle, StartWithKill, WriteThenRead };
  struct CASE {
    const char  *Name;
    STEP        Step;
    UINT8       Status;         // host status at the end, in use left out
    UINT8       Control;        // host control read back
    // Host data 0 is preloaded with 5Ah, so a case that expects 5Ah shows that no data arrived.
    UINT8       Data0;          // host data 0 at the end
    UINT64      Transactions;
  } Cases[] = {
    { "byte-data read, EEPROM present", STEP::ReadPresent,   SMBUS_HSTS_INTR,   SMBUS_PROTOCOL_BYTE_DATA, 0x3C, 1 },
    { "byte-data read, no device",      STEP::ReadAbsent,    SMBUS_HSTS_DERR,   SMBUS_PROTOCOL_BYTE_DATA, 0x5A, 1 },
    { "kill with nothing running",      STEP::KillIdle,      SMBUS_HSTS_FAILED, SMBUS_HCTL_KILL,          0x5A, 0 },
    { "start written with kill",        STEP::StartWithKill, SMBUS_HSTS_FAILED,
      SMBUS_PROTOCOL_BYTE_DATA | SMBUS_HCTL_KILL, 0x5A, 0 },
    { "write-byte-data, read back",     STEP::WriteThenRead, SMBUS_HSTS_INTR,   SMBUS_PROTOCOL_BYTE_DATA, 0xC3, 2 },
  };
  constexpr UINT8 EEPROM = 0xAE;
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    BOARD             Board;
    BOARD_DESCRIPTION Description;
    Description.FruImage        = std::vector<UINT8>{ 0x3C };
    Description.FruSmbusAddress = EEPROM;
    SMBUS_CONTROLLER *Controller = AttachSmbus (Board, Description, SmbusWiring (Description));
    auto Io    = [&] (UINT16 Offset, UINT8 Value) { Board.IoWrite (BASE + Offset, 1, Value); };
    auto Get   = [&] (UINT16 Offset) { return static_cast<UINT8>(Board.IoRead (BASE + Offset, 1)); };
    auto Done  = [&] () {
      for (int Step = 0; Step < 10000 && (Get (SMBUS_R_HSTS) & SMBUS_HSTS_HBSY) != 0; Step++) {
        Board.Clock ().AdvanceNs (1000);
      }
    };
    auto Start = [&] (UINT8 Address, UINT8 Command, BOOLEAN Write) {
      // Clears the status left by the previous transaction, so that the bits seen after Done
      // belong to this one.
      Io (SMBUS_R_HSTS, 0xFF);
      Io (SMBUS_R_HCMD, Command);
      Io (SMBUS_R_TSA, static_cast<UINT8>(Address | (Write ? 0 : SMBUS_TSA_READ)));
      Io (SMBUS_R_HCTL, SMBUS_PROTOCOL_BYTE_DATA | SMBUS_HCTL_START);
      Done ();
    };
    Io (SMBUS_R_HD0, 0x5A);
    switch (Case.Step) {
      case STEP::ReadPresent:   Start (EEPROM, 0, FALSE); break;
      case STEP::ReadAbsent:    Start (0xFE, 0, FALSE); break;
      case STEP::KillIdle:      Io (SMBUS_R_HCTL, SMBUS_HCTL_KILL); break;
      case STEP::StartWithKill:
        Io (SMBUS_R_TSA, EEPROM | SMBUS_TSA_READ);
        // With kill and start in one write the kill wins: the status is failed, no transaction is
        // counted, and the kill bit reads back while the start bit does not.
        Io (SMBUS_R_HCTL, SMBUS_PROTOCOL_BYTE_DATA | SMBUS_HCTL_START | SMBUS_HCTL_KILL);
        break;
      case STEP::WriteThenRead:
        Io (SMBUS_R_HD0, 0xC3);
        // Offset 80h lies past the one-byte image, so C3h can be read back from there only if the
        // write stored it.
        Start (EEPROM, 0x80, TRUE);
        // The write's own status is checked here, because the table holds just the state after the
        // read.
        EXPECT_EQ (Get (SMBUS_R_HSTS) & static_cast<UINT8>(~SMBUS_HSTS_INUSE), SMBUS_HSTS_INTR);
        // Overwrites the C3h left from the write, so that the final value must come from the
        // EEPROM.
        Io (SMBUS_R_HD0, 0x00);
        Start (EEPROM, 0x80, FALSE);
        break;
    }
    EXPECT_EQ (Get (SMBUS_R_HSTS) & static_cast<UINT8>(~SMBUS_HSTS_INUSE), Case.Status);
    EXPECT_EQ (Get (SMBUS_R_HCTL), Case.Control);
    EXPECT_EQ (Get (SMBUS_R_HD0), Case.Data0);
    EXPECT_EQ (Get (SMBUS_R_AUXS), 0);
    EXPECT_EQ (Controller->TransactionCount (), Case.Transactions);
  }
}

TEST (FruEepromModelTest, HoldsTheFirst256BytesAndReadsErasedPastAShortImage)
{
  std::vector<UINT8> Image (300);
  for (size_t Index = 0; Index < Image.size (); Index++) {
    // Multiplying by 7 gives 256 different values before repeating; offset FFh holds 255 * 7 =
    // 1785, which is F9h as a byte.
    Image[Index] = static_cast<UINT8>(Index * 7);
  }
  FRU_EEPROM Full (Image);
  UINT8      Data = 0;
  EXPECT_TRUE (Full.ReadByteData (0xFF, &Data));
  EXPECT_EQ (Data, static_cast<UINT8>(0xFF * 7));   // the part holds 256 bytes, the rest is dropped

  FRU_EEPROM Short (std::vector<UINT8>{ 0x01, 0x02 });
  EXPECT_TRUE (Short.ReadByteData (0x01, &Data));
  EXPECT_EQ (Data, 0x02);
  EXPECT_TRUE (Short.ReadByteData (0x02, &Data));
  // A read past the short image still succeeds and returns the erased value, and it counts as a
  // read like the one before it.
  EXPECT_EQ (Data, FRU_EEPROM_ERASED);
  EXPECT_EQ (Short.ReadCount (), 2u);
}

} // namespace
} // namespace sim
