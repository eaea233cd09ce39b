/** @file
  SMBus byte-data reads on a simulated board: the PCH SMBus controller with
  its faults, the PM timer for the waits and the UARTs for the messages.
**/
#include <Library/BaseSmbusLib/BaseSmbusLib.h>
#include <Library/SerialConsole/SerialConsole.h>

#include <Board/BoardParts.h>
#include <Host/HostPlatformSettings.h>
#include <TestBench/TestBench.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::BOARD;
using sim::BOARD_DESCRIPTION;
using sim::TRACE_SPACE;

constexpr UINT16 BASE      = 0xEFA0;
constexpr UINT8  FRU       = 0xFE;
constexpr UINT8  FRU_BYTE  = 0x5A;   // what the EEPROM holds at offset 0x42

UINTN
FruAddress (
  UINT8  Command
  )
{
  return SMBUS_LIB_ADDRESS (FRU >> 1, Command, 0, FALSE);
}

/**
  Build Bench from Description: PCH devices and the SMBus controller wired as
  the board would (the FRU EEPROM of the description on it), the board bound
  to the host backend and, when asked, the serial console initialized.
**/
sim::SMBUS_CONTROLLER *
BindBoard (
  sim::TEST_BENCH          &Bench,
  const BOARD_DESCRIPTION  &Description,
  sim::PCH_DEVICE_SET      *Pch,
  BOOLEAN                  InitializeConsole = TRUE
  )
{
  Bench.WithModuleGlobalsWritable (Description.ModuleGlobalsWritable)
       .WithPch (Description)
       .WithSmbus (Description, sim::SmbusWiring (Description))
       .Bind ();
  *Pch = Bench.Pch ();
  if (InitializeConsole) {
    SerialPortInitialize ();
  }
  return Bench.Smbus ();
}

class SmbusLibTest : public ::testing::Test {
protected:
  SmbusLibTest ()
  {
    std::vector<UINT8> Image (0x80, 0x00);
    Image[0x42]          = FRU_BYTE;
    mDescription.FruImage = Image;
  }

  VOID
  Build ()
  {
    mSmbus = BindBoard (mBench, mDescription, &mPch);
    Mark ();
  }

  /** Forget what happened so far: trace, console, breakpoints. **/
  VOID
  Mark ()
  {
    mBoard.ClearTrace ();
    mConsoleStart = mPch.Com1->Transmitted ().size ();
    mBreakpoints  = mBoard.Cpu (0).BreakpointCount;
    mStartNs      = mBoard.Clock ().NowNs ();
  }

  std::string Console () const { return mPch.Com1->Transmitted ().substr (mConsoleStart); }
  UINT64      Breakpoints () { return mBoard.Cpu (0).BreakpointCount - mBreakpoints; }
  UINT64      ElapsedUs () { return (mBoard.Clock ().NowNs () - mStartNs) / 1000; }

  /** Writes to the SMBus register file since Mark(), as "HSTS<-FF". **/
  std::vector<std::string>
  SmbusWrites () const
  {
    std::vector<std::string> Writes;
    for (const auto &Entry : mBoard.Trace ()) {
      if (Entry.Space == TRACE_SPACE::Io && Entry.Write && Entry.Name.rfind ("SMBus ", 0) == 0) {
        char Text[32];
        std::snprintf (Text, sizeof Text, "<-%02X", static_cast<unsigned>(Entry.Value));
        Writes.push_back (Entry.Name.substr (6) + Text);
      }
    }
    return Writes;
  }

  /** Count of I/O accesses (either direction) to the SMBus register file or to ports below 20h. **/
  size_t
  SmbusPortAccesses () const
  {
    size_t Count = 0;
    for (const auto &Entry : mBoard.Trace ()) {
      if (Entry.Space == TRACE_SPACE::Io && (Entry.Name.rfind ("SMBus ", 0) == 0 || Entry.Address < 0x20)) {
        Count++;
      }
    }
    return Count;
  }

  size_t
  BaseRegisterReads () const
  {
    size_t Count = 0;
    for (const auto &Entry : mBoard.Trace ()) {
      if (!Entry.Write && Entry.Name == "ECAM SMBus SBA") {
        Count++;
      }
    }
    return Count;
  }

  static BOOLEAN Has (const std::vector<std::string> &List, const std::string &Item)
  {
    for (const auto &Element : List) {
      if (Element == Item) {
        return TRUE;
      }
    }
    return FALSE;
  }

  sim::TEST_BENCH        mBench;
  BOARD                  &mBoard = mBench.Board ();
  BOARD_DESCRIPTION      mDescription;
  sim::PCH_DEVICE_SET    mPch{};
  sim::SMBUS_CONTROLLER  *mSmbus = nullptr;
  size_t                 mConsoleStart = 0;
  UINT64                 mBreakpoints  = 0;
  UINT64                 mStartNs      = 0;
};

/**
  Position of the first write Item in Writes at or after From, or npos.
**/
size_t
FindWrite (
  const std::vector<std::string>  &Writes,
  const std::string               &Item,
  size_t                          From = 0
  )
{
  for (size_t Index = From; Index < Writes.size (); Index++) {
    if (Writes[Index] == Item) {
      return Index;
    }
  }
  return std::string::npos;
}

/**
  Check one byte-data read's register writes for what the controller needs:
  the acquire's write-back comes first; command, both data bytes, auxiliary
  control (PEC) and slave address are each written once before the start
  write, whatever their order; the start write (byte data + start) is the
  last set-up write; the release (all status bits, then CRC) follows it and
  ends the transaction. Nothing else is written.
**/
VOID
ExpectByteDataReadWrites (
  const std::vector<std::string>  &Writes,
  UINT8                           Command,
  UINT8                           AuxControl
  )
{
  char Hcmd[16];
  char Auxc[16];
  std::snprintf (Hcmd, sizeof Hcmd, "HCMD<-%02X", Command);
  std::snprintf (Auxc, sizeof Auxc, "AUXC<-%02X", AuxControl);
  ASSERT_EQ (Writes.size (), 9u) << ::testing::PrintToString (Writes);
  EXPECT_EQ (Writes.front (), "HSTS<-00");   // acquire: the status read written back
  size_t Start = FindWrite (Writes, "HCTL<-48");
  ASSERT_EQ (Start, 6u) << ::testing::PrintToString (Writes);
  std::vector<std::string> SetUp (Writes.begin () + 1, Writes.begin () + Start);
  std::sort (SetUp.begin (), SetUp.end ());
  std::vector<std::string> Wanted = { Hcmd, "HD0<-00", "HD1<-00", Auxc, "TSA<-FF" };
  std::sort (Wanted.begin (), Wanted.end ());
  EXPECT_EQ (SetUp, Wanted);
  EXPECT_EQ (Writes[Start + 1], "HSTS<-FF");   // release
  EXPECT_EQ (Writes[Start + 2], "AUXS<-01");
}

TEST_F (SmbusLibTest, ByteDataReadProgramsTheControllerInOrder)
{
  Build ();
  SmbusLibConstructor ();
  Mark ();
  RETURN_STATUS Status = RETURN_ABORTED;
  EXPECT_EQ (SmBusReadDataByte (FruAddress (0x42), &Status), FRU_BYTE);
  EXPECT_EQ (Status, RETURN_SUCCESS);
  EXPECT_EQ (mSmbus->TransactionCount (), 1u);
  ExpectByteDataReadWrites (SmbusWrites (), 0x42, 0x00);
  // A byte-data read is 39 bit times at 100 kHz; polling adds at most one interval.
  EXPECT_GE (ElapsedUs (), 390u);
  EXPECT_LT (ElapsedUs (), 450u);
  EXPECT_EQ (Console (), "");
  EXPECT_EQ (BaseRegisterReads (), 0u);   // the constructor stored the base
  // Host data 1 is read before host data 0, both after the start and before the release.
  std::vector<std::string> Accesses;
  for (const auto &Entry : mBoard.Trace ()) {
    if (Entry.Space == TRACE_SPACE::Io && Entry.Name.rfind ("SMBus ", 0) == 0) {
      Accesses.push_back (std::string (Entry.Write ? "W " : "R ") + Entry.Name.substr (6));
    }
  }
  std::vector<std::string> DataReads;
  size_t StartAt = std::string::npos, ReleaseAt = std::string::npos, Hd1At = std::string::npos, Hd0At = std::string::npos;
  for (size_t Index = 0; Index < Accesses.size (); Index++) {
    const std::string &Access = Accesses[Index];
    if (Access == "R HD0" || Access == "R HD1") {
      DataReads.push_back (Access);
      (Access == "R HD1" ? Hd1At : Hd0At) = Index;
    }
    if (Access == "W HCTL") {
      StartAt = Index;
    }
    if (Access == "W AUXS") {
      ReleaseAt = Index;
    }
  }
  EXPECT_EQ (DataReads, (std::vector<std::string>{ "R HD1", "R HD0" }));
  EXPECT_LT (StartAt, Hd1At);
  EXPECT_LT (Hd0At, ReleaseAt);

  // The status pointer is optional.
  EXPECT_EQ (SmBusReadDataByte (FruAddress (0x42), nullptr), FRU_BYTE);

  // PEC requested in bit 22 of the address word: auxiliary control bit 0,
  // and the packet error code byte on the wire.
  Mark ();
  EXPECT_EQ (SmBusReadDataByte (SMBUS_LIB_ADDRESS (FRU >> 1, 0x42, 0, TRUE), &Status), FRU_BYTE);
  EXPECT_EQ (Status, RETURN_SUCCESS);
  ExpectByteDataReadWrites (SmbusWrites (), 0x42, 0x01);
  EXPECT_GE (ElapsedUs (), 480u);
}

TEST_F (SmbusLibTest, RefusedAddressWordsTouchNoPort)
{
  struct CASE { UINTN Address; const char *Assertions; } Cases[] = {
    { FruAddress (0) | (1u << 16),
      "ASSERT [PlatformInfo] BaseSmbusLib(608): (((SmBusAddress) >> 16) & 0x3f) == 0\n" },
    { FruAddress (0) | BIT23,
      "ASSERT [PlatformInfo] BaseSmbusLib(609): ((SmBusAddress) & ~(0x00800000 - 2)) == 0\n" },
    { FruAddress (0) | BIT0,
      "ASSERT [PlatformInfo] BaseSmbusLib(609): ((SmBusAddress) & ~(0x00800000 - 2)) == 0\n" },
    { FruAddress (0) | (0x3Fu << 16) | BIT31,
      "ASSERT [PlatformInfo] BaseSmbusLib(608): (((SmBusAddress) >> 16) & 0x3f) == 0\n"
      "ASSERT [PlatformInfo] BaseSmbusLib(609): ((SmBusAddress) & ~(0x00800000 - 2)) == 0\n" },
  };
  Build ();
  for (const auto &Case : Cases) {
    Mark ();
    RETURN_STATUS Status = RETURN_SUCCESS;
    EXPECT_EQ (SmBusReadDataByte (Case.Address, &Status), 0);
    EXPECT_EQ (StatusTo32 (Status), 0x80000002u);
    EXPECT_EQ (Console (), Case.Assertions);
    EXPECT_EQ (SmbusPortAccesses (), 0u);
    EXPECT_EQ (BaseRegisterReads (), 0u);
  }
  EXPECT_EQ (mSmbus->TransactionCount (), 0u);
}

TEST_F (SmbusLibTest, ControllerThatStaysClaimedTimesOutAfterOneHundredPolls)
{
  struct CASE {
    const char  *Name;
    BOOLEAN     Busy;
    BOOLEAN     InUse;
    const char  *Message;
    size_t      StatusWrites;   // 0xFF written to give back our own claim
  } Cases[] = {
    { "busy and in use", TRUE,  TRUE,  "InternalSmBusAcquire Counter end value : 100  Status: 0x41 \n", 0 },
    { "in use",          FALSE, TRUE,  "InternalSmBusAcquire Counter end value : 100  Status: 0x40 \n", 0 },
    // The first status read claims the free semaphore, so the busy bit is
    // seen together with our own claim from then on; the claim is given back.
    { "busy",            TRUE,  FALSE, "InternalSmBusAcquire Counter end value : 100  Status: 0x41 \n", 1 },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    sim::TEST_BENCH   Bench;
    BOARD             &Board = Bench.Board ();
    BOARD_DESCRIPTION Description = mDescription;
    Description.SmbusFaults.ControllerStuckBusy  = Case.Busy;
    Description.SmbusFaults.ControllerStuckInUse = Case.InUse;
    sim::PCH_DEVICE_SET Pch;
    auto                Smbus = BindBoard (Bench, Description, &Pch);
    size_t ConsoleStart = Pch.Com1->Transmitted ().size ();
    Board.ClearTrace ();

    RETURN_STATUS Status = RETURN_SUCCESS;
    SmBusReadDataByte (FruAddress (0x42), &Status);
    EXPECT_EQ (Status, RETURN_TIMEOUT);
    EXPECT_EQ (Pch.Com1->Transmitted ().substr (ConsoleStart), Case.Message);
    EXPECT_EQ (Smbus->TransactionCount (), 0u);
    size_t StatusReads = 0;
    size_t Writes      = 0;
    UINT64 FirstReadNs = 0;
    UINT64 LastReadNs  = 0;
    for (const auto &Entry : Board.Trace ()) {
      if (Entry.Name == "SMBus HSTS") {
        (Entry.Write ? Writes : StatusReads)++;
        FirstReadNs = (StatusReads == 1 && !Entry.Write) ? Entry.TimeNs : FirstReadNs;
        LastReadNs  = Entry.Write ? LastReadNs : Entry.TimeNs;
      }
    }
    EXPECT_EQ (StatusReads, 100u);
    EXPECT_EQ (Writes, Case.StatusWrites);   // another agent's claim is never touched
    // Only a claim held by another agent stays: ours is never left behind.
    EXPECT_EQ (Smbus->InUse (), Case.InUse);
    // The reads are 10 us apart (plus the access itself).
    UINT64 Took = (LastReadNs - FirstReadNs) / 1000;
    EXPECT_GE (Took, 99u * 10u);
    EXPECT_LT (Took, 99u * 12u);
    HostPlatformBind (nullptr);
  }
}

/** Host status that reads busy without in use, whatever is written. **/
class BUSY_STATUS : public sim::IO_DEVICE {
public:
  UINT32      IoRead (UINT16, UINT8) override { return 0x01; }
  VOID        IoWrite (UINT16, UINT8, UINT32 Value) override { Written.push_back (static_cast<UINT8>(Value)); }
  std::string RegisterName (UINT16) const override { return "HSTS"; }
  std::vector<UINT8> Written;
};

TEST_F (SmbusLibTest, BusyWithoutInUseIsClearedWithAllOnesAndTimesOut)
{
  Build ();
  BUSY_STATUS Status_;
  mBoard.MapIo (BASE, 1, &Status_, "SMBus");
  Mark ();
  RETURN_STATUS Status = RETURN_SUCCESS;
  SmBusReadDataByte (FruAddress (0x42), &Status);
  EXPECT_EQ (Status, RETURN_TIMEOUT);
  EXPECT_EQ (Status_.Written, std::vector<UINT8>{ 0xFF });
  EXPECT_EQ (Console (), "InternalSmBusAcquire Counter end value : 100  Status: 0x1 \n");
  EXPECT_EQ (mSmbus->TransactionCount (), 0u);
}

/** Host status that reads from a script, then keeps reading its last entry. **/
class STICKY_STATUS : public sim::IO_DEVICE {
public:
  explicit STICKY_STATUS (std::vector<UINT8> Script) : mScript (std::move (Script)) {}
  UINT32 IoRead (UINT16, UINT8) override
  {
    Reads++;
    return mScript[mNext < mScript.size () - 1 ? mNext++ : mNext];
  }
  VOID        IoWrite (UINT16, UINT8, UINT32 Value) override { Written.push_back (static_cast<UINT8>(Value)); }
  std::string RegisterName (UINT16) const override { return "HSTS"; }
  std::vector<UINT8> Written;
  size_t             Reads = 0;

private:
  std::vector<UINT8> mScript;
  size_t             mNext = 0;
};

/** Host status that reads from a script, then done. **/
class SCRIPTED_STATUS : public sim::IO_DEVICE {
public:
  explicit SCRIPTED_STATUS (std::vector<UINT8> Script) : mScript (std::move (Script)) {}
  UINT32 IoRead (UINT16, UINT8) override
  {
    return mNext < mScript.size () ? mScript[mNext++] : 0x02;
  }
  VOID        IoWrite (UINT16, UINT8, UINT32 Value) override { Written.push_back (static_cast<UINT8>(Value)); }
  std::string RegisterName (UINT16) const override { return "HSTS"; }
  std::vector<UINT8> Written;

private:
  std::vector<UINT8> mScript;
  size_t             mNext = 0;
};

TEST_F (SmbusLibTest, AcquireAfterOneWaitReportsTheWaitAndGoesOn)
{
  Build ();
  // In use once, then free with a stale done bit that the acquire clears.
  SCRIPTED_STATUS Script ({ 0x40, 0x02 });
  mBoard.MapIo (BASE, 1, &Script, "SMBus");
  Mark ();
  RETURN_STATUS Status = RETURN_ABORTED;
  SmBusReadDataByte (FruAddress (0x42), &Status);
  EXPECT_EQ (Console (), "InternalSmBusAcquire Counter end value : 1  Status: 0x2 \n");
  EXPECT_EQ (Status, RETURN_SUCCESS);
  ASSERT_FALSE (Script.Written.empty ());
  EXPECT_EQ (Script.Written.front (), 0x02);   // the status written back
  EXPECT_EQ (Script.Written.back (), 0xFF);    // released
}

TEST_F (SmbusLibTest, EachCompletionBitEndsThePollWithItsStatus)
{
  struct CASE {
    UINT8               HostStatus;   // what host status shows after the start
    RETURN_STATUS       Expected;
    std::vector<UINT8>  Written;      // host status writes: acquire, error clear, release
  } Cases[] = {
    { 0x02, RETURN_SUCCESS,      { 0x00, 0xFF } },         // interrupt: done
    { 0x80, RETURN_SUCCESS,      { 0x00, 0xFF } },         // byte done
    { 0x04, RETURN_DEVICE_ERROR, { 0x00, 0x1C, 0xFF } },   // device error
    { 0x08, RETURN_DEVICE_ERROR, { 0x00, 0x1C, 0xFF } },   // bus error
    { 0x10, RETURN_DEVICE_ERROR, { 0x00, 0x1C, 0xFF } },   // failed
  };
  Build ();
  std::vector<std::unique_ptr<STICKY_STATUS>> Scripts;   // mapped until the board goes
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.HostStatus);
    // Free for the acquire, then the one bit for good: only a poll that
    // knows the bit ends on it.
    Scripts.push_back (std::make_unique<STICKY_STATUS>(std::vector<UINT8>{ 0x00, Case.HostStatus }));
    STICKY_STATUS &Script = *Scripts.back ();
    mBoard.MapIo (BASE, 1, &Script, "SMBus");
    Mark ();
    RETURN_STATUS Status = RETURN_ABORTED;
    SmBusReadDataByte (FruAddress (0x42), &Status);
    EXPECT_EQ (Status, Case.Expected);
    EXPECT_EQ (Script.Written, Case.Written);
    EXPECT_EQ (Script.Reads, 2u);     // the acquire's read and one poll
    EXPECT_LT (ElapsedUs (), 100u);   // the first poll saw the end
    EXPECT_EQ (Console (), "");
  }
}

TEST_F (SmbusLibTest, DeviceErrorsClearTheErrorBitsAndReleaseTheController)
{
  struct CASE {
    const char                *Name;
    BOOLEAN                   Present;
    sim::SMBUS_SLAVE_FAULTS   Faults;
    RETURN_STATUS             Expected;
  } Cases[] = {
    { "absent", FALSE, {},                 RETURN_DEVICE_ERROR },
    { "nak",    TRUE,  { TRUE, 0, FALSE }, RETURN_DEVICE_ERROR },
    { "crc",    TRUE,  { FALSE, 0, TRUE }, RETURN_CRC_ERROR },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    sim::TEST_BENCH   Bench;
    BOARD             &Board = Bench.Board ();
    BOARD_DESCRIPTION Description = mDescription;
    if (!Case.Present) {
      Description.FruImage.reset ();
    }
    Description.FruFaults = Case.Faults;
    sim::PCH_DEVICE_SET Pch;
    auto                Smbus = BindBoard (Bench, Description, &Pch);
    size_t ConsoleStart = Pch.Com1->Transmitted ().size ();

    for (int Attempt = 0; Attempt < 2; Attempt++) {
      Board.ClearTrace ();
      RETURN_STATUS Status = RETURN_SUCCESS;
      SmBusReadDataByte (FruAddress (0x42), &Status);
      EXPECT_EQ (Status, Case.Expected);
      std::vector<std::string> Writes;
      for (const auto &Entry : Board.Trace ()) {
        if (Entry.Write && Entry.Name.rfind ("SMBus ", 0) == 0) {
          char Text[8];
          std::snprintf (Text, sizeof Text, "<-%02X", static_cast<unsigned>(Entry.Value));
          Writes.push_back (Entry.Name.substr (6) + Text);
        }
      }
      ASSERT_GE (Writes.size (), 3u);
      EXPECT_EQ (Writes[Writes.size () - 3], "HSTS<-1C");
      EXPECT_EQ (Writes[Writes.size () - 2], "HSTS<-FF");
      EXPECT_EQ (Writes[Writes.size () - 1], "AUXS<-01");
    }
    // Released every time: the second transaction acquired without waiting.
    EXPECT_EQ (Pch.Com1->Transmitted ().substr (ConsoleStart), "");
    EXPECT_EQ (Smbus->TransactionCount (), 2u);
    HostPlatformBind (nullptr);
  }
}

TEST_F (SmbusLibTest, HungBusIsClockedFreeByTheKillSequence)
{
  mDescription.SmbusFaults.DataHeldLow = TRUE;
  Build ();
  RETURN_STATUS Status = RETURN_ABORTED;
  EXPECT_EQ (SmBusReadDataByte (FruAddress (0x42), &Status), FRU_BYTE);
  EXPECT_EQ (Status, RETURN_SUCCESS);
  EXPECT_EQ (Console (), "Incomplete transaction counter expired!\n");
  EXPECT_EQ (mSmbus->KillCount (), 1u);
  EXPECT_EQ (mSmbus->TransactionCount (), 1u);

  // Kill bit first (read-modify-write), then 30 pulses on the clock control
  // bit, and only then the transaction's start write.
  std::vector<std::string> Writes = SmbusWrites ();
  ASSERT_GE (Writes.size (), 61u);
  EXPECT_EQ (Writes[0], "HCTL<-02");
  for (size_t Pulse = 0; Pulse < 30; Pulse++) {
    const std::string &Low  = Writes[1 + 2 * Pulse];
    const std::string &High = Writes[2 + 2 * Pulse];
    EXPECT_EQ (Low.substr (0, 8), "PINCTL<-") << Pulse;
    EXPECT_EQ (High.substr (0, 8), "PINCTL<-") << Pulse;
    EXPECT_EQ (std::stoul (Low.substr (8), nullptr, 16) & 0x04, 0u) << Pulse;      // clock driven low
    EXPECT_EQ (std::stoul (High.substr (8), nullptr, 16) & 0x04, 0x04u) << Pulse;  // and released
  }
  size_t Start = FindWrite (Writes, "HCTL<-48");
  ASSERT_NE (Start, std::string::npos);
  EXPECT_GT (Start, 60u);
  EXPECT_EQ (FindWrite (Writes, "PINCTL<-04", Start), std::string::npos);   // no pulse after the start
  // The kill's own status read did not leave the controller claimed: the
  // acquire needed no wait (no acquire message above) and the transaction
  // ends released.
  EXPECT_FALSE (mSmbus->InUse ());

  // The clock read, then 100 polls of both lines before the kill; each pulse
  // holds the clock low 50 us and lets the bus settle 50 us after it rose.
  size_t PinReadsBeforeKill = 0;
  std::vector<UINT64> PulseEdgesNs;
  BOOLEAN Killed = FALSE;
  for (const auto &Entry : mBoard.Trace ()) {
    if (Entry.Name == "SMBus HCTL" && Entry.Write) {
      Killed = TRUE;
    }
    if (Entry.Name == "SMBus PINCTL") {
      PinReadsBeforeKill += (!Killed && !Entry.Write) ? 1 : 0;
      if (Entry.Write) {
        PulseEdgesNs.push_back (Entry.TimeNs);
      }
    }
  }
  EXPECT_EQ (PinReadsBeforeKill, 101u);
  ASSERT_EQ (PulseEdgesNs.size (), 60u);
  for (size_t Edge = 1; Edge < PulseEdgesNs.size (); Edge++) {
    EXPECT_GE (PulseEdgesNs[Edge] - PulseEdgesNs[Edge - 1], 50000u) << Edge;
  }
  // 100 polls 10 us apart, then 30 pulses of at least 100 us.
  EXPECT_GE (ElapsedUs (), 1000u + 30u * 100u);
  EXPECT_LT (ElapsedUs (), 20000u);
}

/** Host status that never reports anything: no failed bit after a kill, no completion. **/
class SILENT_STATUS : public sim::IO_DEVICE {
public:
  UINT32      IoRead (UINT16, UINT8) override { return 0x00; }
  VOID        IoWrite (UINT16, UINT8, UINT32) override {}
  std::string RegisterName (UINT16) const override { return "HSTS"; }
};

TEST_F (SmbusLibTest, KillWithoutTheFailedBitIsReported)
{
  mDescription.SmbusFaults.DataHeldLow = TRUE;
  Build ();
  SILENT_STATUS Silent;
  mBoard.MapIo (BASE, 1, &Silent, "SMBus");
  Mark ();
  RETURN_STATUS Status = RETURN_SUCCESS;
  SmBusReadDataByte (FruAddress (0x42), &Status);
  // The hung bus is killed; the transaction then never reports its end.
  EXPECT_EQ (Status, RETURN_TIMEOUT);
  EXPECT_EQ (Console (), "Incomplete transaction counter expired!\n"
                         "No FAILED bit set after Kill bit set!\n");
  EXPECT_EQ (mSmbus->KillCount (), 1u);
}

TEST_F (SmbusLibTest, AcquireMessageIsInformationTheKillMessagesAreErrors)
{
  mDescription.DebugLevel              = 0x80000000;   // errors only
  mDescription.SmbusFaults.DataHeldLow = TRUE;
  Build ();
  SCRIPTED_STATUS Script ({ 0x00, 0x40, 0x02 });   // kill's read, then one wait in the acquire
  mBoard.MapIo (BASE, 1, &Script, "SMBus");
  Mark ();
  RETURN_STATUS Status = RETURN_ABORTED;
  SmBusReadDataByte (FruAddress (0x42), &Status);
  EXPECT_EQ (Status, RETURN_SUCCESS);
  EXPECT_EQ (Console (), "Incomplete transaction counter expired!\n"
                         "No FAILED bit set after Kill bit set!\n");
}

TEST_F (SmbusLibTest, CompletionPollIsBoundedAndKillsAStalledTransaction)
{
  struct CASE {
    const char  *Name;
    BOOLEAN     NeverCompletes;
    BOOLEAN     ClockHeldLow;
    BOOLEAN     RecoversAfterwards;
  } Cases[] = {
    { "never completes", TRUE,  FALSE, FALSE },
    { "clock held low",  FALSE, TRUE,  TRUE  },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    sim::TEST_BENCH   Bench;
    BOARD             &Board = Bench.Board ();
    BOARD_DESCRIPTION Description = mDescription;
    Description.SmbusFaults.NeverCompletes = Case.NeverCompletes;
    Description.SmbusFaults.ClockHeldLow   = Case.ClockHeldLow;
    sim::PCH_DEVICE_SET Pch;
    auto                Smbus = BindBoard (Bench, Description, &Pch);
    size_t ConsoleStart = Pch.Com1->Transmitted ().size ();

    UINT64        Start  = Board.Clock ().NowUs ();
    RETURN_STATUS Status = RETURN_SUCCESS;
    SmBusReadDataByte (FruAddress (0x42), &Status);
    UINT64 Took = Board.Clock ().NowUs () - Start;
    EXPECT_EQ (Status, RETURN_TIMEOUT);
    // 35 ms of polling, then a kill sequence of 30 pulses of about 100 us.
    EXPECT_GE (Took, 35000u);
    EXPECT_LT (Took, 46000u);
    EXPECT_EQ (Smbus->KillCount (), 1u);
    EXPECT_EQ (Pch.Com1->Transmitted ().substr (ConsoleStart), "");

    // The controller was released: the next read acquires at once.
    Status = RETURN_SUCCESS;
    UINT8 Value = SmBusReadDataByte (FruAddress (0x42), &Status);
    if (Case.RecoversAfterwards) {
      EXPECT_EQ (Status, RETURN_SUCCESS);
      EXPECT_EQ (Value, FRU_BYTE);
    } else {
      EXPECT_EQ (Status, RETURN_TIMEOUT);
    }
    EXPECT_EQ (Pch.Com1->Transmitted ().substr (ConsoleStart), "");
    EXPECT_EQ (Smbus->TransactionCount (), 2u);
    HostPlatformBind (nullptr);
  }
}

TEST_F (SmbusLibTest, ClockThatStaysLowEndsTheKillAfterOneMoreTimeOut)
{
  // After the completion time-out the kill clocks the bus; a clock that is
  // still low another 35 ms later will not come free, so pulsing stops there
  // instead of waiting 350 ms after each of 30 pulses.
  mDescription.SmbusFaults.ClockLowForever = TRUE;
  Build ();
  RETURN_STATUS Status = RETURN_SUCCESS;
  SmBusReadDataByte (FruAddress (0x42), &Status);
  EXPECT_EQ (Status, RETURN_TIMEOUT);
  EXPECT_GE (ElapsedUs (), 2u * 35000u);
  EXPECT_LT (ElapsedUs (), 2u * 46000u);
  EXPECT_EQ (mSmbus->KillCount (), 1u);
  size_t Pulses = 0;
  for (const auto &Write : SmbusWrites ()) {
    Pulses += Write.rfind ("PINCTL<-", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ (Pulses, 2u);   // one pulse: clock driven low, then released
  EXPECT_EQ (SmbusWrites ().back (), "AUXS<-01");   // released all the same
  EXPECT_EQ (Console (), "");
}

/**
  Pin control of a bus where a device holds SMBDAT low with SMBCLK high (a
  hung bus), and after the kill's first clock pulse holds SMBCLK low: for
  good (Stuck) or for ReleaseUs after every pulse.
**/
class STRETCHED_CLOCK_PINS : public sim::IO_DEVICE {
public:
  STRETCHED_CLOCK_PINS (const sim::VIRTUAL_CLOCK &Clock, BOOLEAN Stuck, UINT64 ReleaseUs)
    : mClock (Clock), mStuck (Stuck), mReleaseUs (ReleaseUs) {}
  UINT32 IoRead (UINT16, UINT8) override
  {
    BOOLEAN ClockHigh = Pulses == 0 || (!mStuck && mClock.NowNs () >= mReleasedAtNs);
    if (Pulses > 0) {
      ReadTimesNs.push_back (mClock.NowNs ());
    }
    return mControl | (ClockHigh && mControl != 0 ? 0x01 : 0x00);   // SMBDAT reads low
  }
  VOID IoWrite (UINT16, UINT8, UINT32 Value) override
  {
    UINT8 Control = static_cast<UINT8>(Value & 0x04);
    if (mControl == 0 && Control != 0) {
      if (Pulses == 0) {
        FirstPulseNs = mClock.NowNs ();
      }
      Pulses++;
      mReleasedAtNs = mClock.NowNs () + mReleaseUs * 1000;
    }
    mControl = Control;
  }
  std::string RegisterName (UINT16) const override { return "PINCTL"; }
  UINT32              Pulses = 0;
  UINT64              FirstPulseNs = 0;
  std::vector<UINT64> ReadTimesNs;   // reads after the first pulse

private:
  const sim::VIRTUAL_CLOCK &mClock;
  BOOLEAN                  mStuck;
  UINT64                   mReleaseUs;
  UINT8                    mControl = 0x04;
  UINT64                   mReleasedAtNs = 0;
};

TEST_F (SmbusLibTest, KillOfAHungBusWaitsForTheClockAtMost35MsInAll)
{
  // The kill's waits for SMBCLK after its pulses share one SMBus clock-low
  // time-out (35 ms), instead of up to 350 ms after each of 30 pulses.
  struct CASE {
    const char  *Name;
    BOOLEAN     Stuck;
    UINT64      ReleaseUs;
    UINT32      Pulses;        // pulses until the time-out has run out
  } Cases[] = {
    // Low for good after the first pulse: one wait of 35 ms, no more pulses.
    { "stuck after the first pulse", TRUE,  0,     1 },
    // Stretched 20 ms after every pulse: the second wait uses the rest of
    // the 35 ms and pulsing stops there, instead of 30 waits of 20 ms.
    { "stretched after every pulse", FALSE, 20000, 2 },
  };
  Build ();
  std::vector<std::unique_ptr<STRETCHED_CLOCK_PINS>> Pins;
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    Pins.push_back (std::make_unique<STRETCHED_CLOCK_PINS>(mBoard.Clock (), Case.Stuck, Case.ReleaseUs));
    STRETCHED_CLOCK_PINS &Pin = *Pins.back ();
    mBoard.MapIo (BASE + 0x0F, 1, &Pin, "SMBus");
    Mark ();
    RETURN_STATUS Status = RETURN_ABORTED;
    SmBusReadDataByte (FruAddress (0x42), &Status);
    EXPECT_EQ (Pin.Pulses, Case.Pulses);
    EXPECT_GE (ElapsedUs (), 35000u);
    EXPECT_EQ (Console ().rfind ("Incomplete transaction counter expired!\n", 0), 0u) << Console ();

    // From the first clock pulse to the last look at the clock: the waits
    // for it (35 ms in all), the 50 us waits around a second pulse and the
    // time of the polls themselves. The console time of the message above
    // is not part of it.
    ASSERT_GT (Pin.ReadTimesNs.size (), 100u);
    const UINT64 ClockWaitUs = (Pin.ReadTimesNs.back () - Pin.FirstPulseNs) / 1000;
    EXPECT_GE (ClockWaitUs, 35000u - 100u);
    EXPECT_LT (ClockWaitUs, 36000u);

    // The clock is polled every 100 us while it is low.
    for (size_t Read = 1; Read < 100; Read++) {
      UINT64 Gap = Pin.ReadTimesNs[Read] - Pin.ReadTimesNs[Read - 1];
      EXPECT_GE (Gap, 100000u) << Read;
      EXPECT_LT (Gap, 105000u) << Read;
    }
  }
}

TEST_F (SmbusLibTest, NoUsableBaseFailsWithoutTouchingAnyPort)
{
  const UINT32 Raw[] = { 0xFFFF, 0x0000, 0x0001 };
  for (UINT32 Value : Raw) {
    SCOPED_TRACE (Value);
    sim::TEST_BENCH   Bench;
    BOARD             &Board = Bench.Board ();
    BOARD_DESCRIPTION Description = mDescription;
    Description.SmbusBarRawSet = TRUE;
    Description.SmbusBarRaw    = Value;
    sim::PCH_DEVICE_SET Pch;
    BindBoard (Bench, Description, &Pch);
    EXPECT_EQ (SmbusLibConstructor (), RETURN_SUCCESS);   // quietly keeps the built-in base
    size_t ConsoleStart = Pch.Com1->Transmitted ().size ();
    UINT64 Breakpoints  = Board.Cpu (0).BreakpointCount;
    Board.ClearTrace ();

    EXPECT_EQ (InternalGetSmbusIoBase (), 0);
    RETURN_STATUS Status = RETURN_SUCCESS;
    EXPECT_EQ (SmBusReadDataByte (FruAddress (0x42), &Status), 0);
    EXPECT_EQ (Status, RETURN_DEVICE_ERROR);
    EXPECT_EQ (Pch.Com1->Transmitted ().substr (ConsoleStart),
               "ASSERT [PlatformInfo] BaseSmbusLib(81): ((BOOLEAN)(0==1))\n"
               "ASSERT [PlatformInfo] BaseSmbusLib(81): ((BOOLEAN)(0==1))\n");
    EXPECT_EQ (Board.Cpu (0).BreakpointCount - Breakpoints, 2u);
    for (const auto &Entry : Board.Trace ()) {
      if (Entry.Space == TRACE_SPACE::Io) {
        EXPECT_FALSE (Entry.Address < 0x20 || Entry.Name.rfind ("SMBus ", 0) == 0) << Entry.Name;
      }
    }
    HostPlatformBind (nullptr);
  }
}

TEST_F (SmbusLibTest, BaseComesFromTheFunctionThePlatformSettingsName)
{
  // The board's controller answers at D31:F4 only: a build set to F3 finds
  // no base there (the register reads all ones) and touches no SMBus port.
  struct CASE { UINT8 Function; UINT16 Base; } Cases[] = { { 4, BASE }, { 3, 0 } };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Function);
    PLATFORM_SETTINGS Settings   = PLATFORM_SETTINGS_BUILT_IN;
    Settings.PcdSmbusPciFunction = Case.Function;
    HOST_PLATFORM_SETTINGS_PATCH Patch (Settings);
    sim::TEST_BENCH     Bench;
    BOARD               &Board = Bench.Board ();
    sim::PCH_DEVICE_SET Pch;
    BindBoard (Bench, mDescription, &Pch, FALSE);
    Board.ClearTrace ();
    EXPECT_EQ (InternalGetSmbusIoBase (), Case.Base);
    BOOLEAN ReadF3 = FALSE, ReadF4 = FALSE;
    for (const auto &Entry : Board.Trace ()) {
      if (Entry.Space == TRACE_SPACE::Mmio && Entry.Address == 0x80000000u + (31u << 15) + (3u << 12) + 0x20) ReadF3 = TRUE;
      if (Entry.Space == TRACE_SPACE::Mmio && Entry.Address == 0x80000000u + (31u << 15) + (4u << 12) + 0x20) ReadF4 = TRUE;
    }
    EXPECT_EQ (ReadF3, Case.Function == 3);
    EXPECT_EQ (ReadF4, Case.Function == 4);
  }
}

TEST_F (SmbusLibTest, BaseRegisterBitsBelowTheBaseAreNotPartOfIt)
{
  // The base register's bits 15:5 hold the I/O base; bit 0 marks I/O space
  // and bits 4:1 are not part of the address, whatever they read.
  const UINT32 Raw[] = { BASE | 0x1F, BASE | 0x1E, BASE | 0x11, BASE | 0x03 };
  for (UINT32 Value : Raw) {
    SCOPED_TRACE (Value);
    sim::TEST_BENCH   Bench;
    BOARD_DESCRIPTION Description = mDescription;
    Description.SmbusBarRawSet = TRUE;
    Description.SmbusBarRaw    = Value;
    sim::PCH_DEVICE_SET Pch;
    BindBoard (Bench, Description, &Pch, FALSE);
    EXPECT_EQ (SmbusLibConstructor (), RETURN_SUCCESS);
    EXPECT_EQ (InternalGetSmbusIoBase (), BASE);
    RETURN_STATUS Status = RETURN_ABORTED;
    EXPECT_EQ (SmBusReadDataByte (FruAddress (0x42), &Status), FRU_BYTE);
    EXPECT_EQ (Status, RETURN_SUCCESS);
    HostPlatformBind (nullptr);
  }
}

TEST_F (SmbusLibTest, BaseIsReadAgainWhenTheStoreIsLost)
{
  struct CASE { BOOLEAN Writable; size_t ReadsPerTransaction; } Cases[] = {
    { TRUE,  0 },   // stored by the constructor
    { FALSE, 1 },   // execute in place: every use reads the register again
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Writable);
    sim::TEST_BENCH   Bench;
    BOARD             &Board = Bench.Board ();
    BOARD_DESCRIPTION Description = mDescription;
    Description.ModuleGlobalsWritable = Case.Writable;
    sim::PCH_DEVICE_SET Pch;
    BindBoard (Bench, Description, &Pch, FALSE);
    SmbusLibConstructor ();
    Board.ClearTrace ();
    for (int Read = 0; Read < 3; Read++) {
      RETURN_STATUS Status = RETURN_ABORTED;
      EXPECT_EQ (SmBusReadDataByte (FruAddress (0x42), &Status), FRU_BYTE);
      EXPECT_EQ (Status, RETURN_SUCCESS);
    }
    size_t Reads = 0;
    for (const auto &Entry : Board.Trace ()) {
      Reads += (!Entry.Write && Entry.Name == "ECAM SMBus SBA") ? 1 : 0;
    }
    EXPECT_EQ (Reads, 3 * Case.ReadsPerTransaction);
    HostPlatformBind (nullptr);
  }
}

} // namespace
