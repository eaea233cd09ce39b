/** @file
  The level of every message of the PCH decode and the board GPIO code, in
  one table: a board whose CMOS debug level shows only errors prints
  exactly the error messages of each path, one that shows only information
  exactly the information messages. Assertion reports are printed at every
  level and are left out of the comparison.
**/
#include <Library/BoardGpioTableLib/BoardGpioTableLib.h>
#include <Library/CpldDecode/CpldDecode.h>
#include <Library/PeiDxeSmmGpioLib/GpioPrivateLib.h>
#include <Library/PeiDxeSmmPchPcrLib/PchPcrLib.h>
#include <Library/SerialConsole/SerialConsole.h>

#include <Devices/GpioCommunity.h>
#include <TestBench/TestBench.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs every case of a table on three newly built boards, one per debug level, and compares the
// console text with exact strings. PrintedAt leads a case through Prepare, Start, Run and
// Messages. Prepare edits the descriptions that Start turns into devices, so changes to the
// devices themselves belong in Run. Start notes how much the console has already received once the
// serial port is up, and Messages returns only what follows, minus the assertion reports.
constexpr UINT32 LEVEL_ERROR = 0x80000000;
// Each level is a single bit, so a board lets through one kind of message and the two kinds can be
// checked apart.
constexpr UINT32 LEVEL_INFO  = 0x00000040;

// The low byte is the pin and the byte above the next one is the group: 0302000Ch is group 2, pin
// 12. The cases below vary these parts, as in 03020017h with pin 17h = 23.
constexpr UINT32 PAD_C12 = 0x0302000C;

/** A board with the decode, both GPIO communities, the PEI Foundation and the console. **/
struct LEVEL_BOARD {
  sim::PCH_DEVICES_DESCRIPTION                Description;
  sim::LPC_DECODE_DESCRIPTION                 Decode;
  std::vector<sim::GPIO_PAD_STATE>            Pads;
  // Without a value Start leaves the board table alone, which is how the shipped table gets
  // tested.
  std::optional<std::vector<sim::GPIO_TABLE_ROW>> Table;
  BOOLEAN                                     Writable  = TRUE;
  // In bytes; Start rounds it down to a multiple of 8.
  UINTN                                       HobBudget = 4096;

  std::unique_ptr<sim::TEST_BENCH>            Bench;
  sim::PCH_DEVICE_SET                         Pch{};
  size_t                                      ConsoleStart = 0;

  VOID
  Start (
    UINT32  Level
    )
  {
    Description.DebugLevel = Level;
    Bench = std::make_unique<sim::TEST_BENCH> ();
    Bench->WithPch (Description).WithLpcDecode (Decode).WithGpio (Pads);
    if (Table.has_value ()) {
      Bench->Board ().SetBoardTable (sim::GPIO_BOARD_TABLE_NAME, sim::GpioTableBytes (*Table));
    }
    Bench->WithModuleGlobalsWritable (Writable).WithFoundation ({ .HobBytes = HobBudget }).Bind ();
    Pch = Bench->Pch ();
    SerialPortInitialize ();
    ConsoleStart = Pch.Com1->Transmitted ().size ();
  }

  /** What the console received since Start, without the assertion reports. **/
  std::string
  Messages () const
  {
    std::string Text = Pch.Com1->Transmitted ().substr (ConsoleStart);
    // Erasing moves the following text to At, so the search resumes there and also catches
    // back-to-back reports. "ASSERT [M] f(1): e\nGPIO" becomes "GPIO". The "ASSERT_EFI_ERROR ("
    // lines do not match the pattern and stay, as they are ordinary error messages.
    for (size_t At = Text.find ("ASSERT ["); At != std::string::npos; At = Text.find ("ASSERT [", At)) {
      size_t End = Text.find ('\n', At);
      // A report without a line end is removed up to the end of the text.
      Text.erase (At, End == std::string::npos ? std::string::npos : End + 1 - At);
    }
    return Text;
  }
};

constexpr const char LPC_DECODE[]  = "VinqPchIODecode - Decode CPLD/SPIVU via LPC access.\n";
constexpr const char ESPI_DECODE[] = "VinqPchIODecode - Decode CPLD/SPIVU via eSPI CS1 access.\n";
constexpr const char CS1_DECODE[]  =
  "PcheSPICs1GenIoRangeSet - Decode eSPI CS1# Generic I/O Range (Offset A4h) for CPLD/SPIVU.\n";
constexpr const char CS1_LOCKED[]  = "PCH_ERROR: PcheSPICs1GenIoRangeSet returns EFI_UNSUPPORTED.\n";
// Compared byte for byte, so the space before the second line break matters.
constexpr const char NOT_HOST_OWNED[] =
  "GPIO ERROR: Accessing pad not owned by host (Group=2, Pad=12)!\n"
  "** Please make sure the GPIO usage in sync between CSME and BIOS configuration. \n"
  "** All the GPIO occupied by CSME should not do any configuration by BIOS.\n";
constexpr const char PIN_OUT_OF_GROUP_2[] = "GPIO ERROR: Pin number (23) exceeds possible range for group 2\n";

struct LEVEL_CASE {
  // Also becomes the test name suffix, so it must be unique and use only characters googletest
  // accepts there.
  const char                          *Name;
  std::function<VOID (LEVEL_BOARD &)>  Prepare;   // before the board starts
  std::function<VOID (LEVEL_BOARD &)>  Run;
  std::string                         Errors;    // printed at the error level
  std::string                         Info;      // printed at the information level
};

// Found by googletest through the namespace of LEVEL_CASE; without it a failing case would be
// shown as raw bytes.
VOID
PrintTo (
  const LEVEL_CASE  &Case,
  std::ostream      *Out
  )
{
  *Out << Case.Name;
}

VOID Nothing (LEVEL_BOARD &) {}
VOID Decode (LEVEL_BOARD &) { (VOID)VinqPchIODecode (); }
/** The board's table (the built-in one, or the one the board supplies) programmed, as the module's initialisation does. **/
EFI_STATUS
ProgramBoardTable ()
{
  CONST GPIO_INIT_ENTRY *Table;
  UINTN                 Count;

  BoardGpioTableGet (&Table, &Count);
  return BoardGpioTableProgram (Table, Count);
}

VOID ProgramTable (LEVEL_BOARD &) { (VOID)ProgramBoardTable (); }

const LEVEL_CASE CASES[] = {
  //
  // PCH I/O decode.
  //
  { "LpcDecode", Nothing, Decode, "", LPC_DECODE },
  { "EspiDecode", [](LEVEL_BOARD &B) { B.Description.EspiMode = TRUE; }, Decode,
    "", std::string (ESPI_DECODE) + CS1_DECODE },
  { "EspiCs1Locked", [](LEVEL_BOARD &B) { B.Description.EspiMode = TRUE; B.Decode.EspiCs1Locked = TRUE; }, Decode,
    CS1_LOCKED, std::string (ESPI_DECODE) + CS1_DECODE },
  { "LpcMirrorsLocked", [](LEVEL_BOARD &B) { B.Decode.LpcRangesLocked = TRUE; }, Decode, "", LPC_DECODE },
  { "PcrOffset", Nothing, [](LEVEL_BOARD &) { (VOID)PchIsPcrOffsetValid (0x27BE, 4); },
    "PCR offset error. Invalid Offset: 27be Size: 4", "" },
  //
  // GPIO pad model and names.
  //
  { "PadNotOfThisChipset", Nothing, [](LEVEL_BOARD &) { (VOID)GpioPadIsValid (0x0202000C); },
    "GPIO ERROR: Incorrect GpioPad (0x0202000c) used on this chipset!\n", "" },
  { "PinOutOfGroup", Nothing, [](LEVEL_BOARD &) { (VOID)GpioPadIsValid (0x03020017); },
    "GPIO ERROR: Pin number (23) exceeds possible range for this group\n", "" },
  { "GroupOutOfRange", Nothing, [](LEVEL_BOARD &) { (VOID)GpioGroupDwIsValid (0x30F, 0); },
    "GPIO ERROR: Group argument (15) is not within range of possible groups for this PCH\n", "" },
  { "NameBufferHobFails", [](LEVEL_BOARD &B) { B.Writable = FALSE; B.HobBudget = 64; },
    [](LEVEL_BOARD &) { (VOID)GpioPadNameStaticGet (PAD_C12); }, "Failed to setup HOB for GPIO names lib\n", "" },
  //
  // Board GPIO programming.
  //
  { "ShippedTable", Nothing, ProgramTable, "", "" },
  { "TablePadNotOfThisChipset", [](LEVEL_BOARD &B) { B.Table = { { 0x0202000C, 0x00000007, 0 } }; }, ProgramTable,
    "GPIO ERROR: Incorrect GpioPad (0x0202000c) used on this chipset!\n", "" },
  // Printed by the lock release of the run and again by the pad step.
  { "TablePinOutOfGroup", [](LEVEL_BOARD &B) { B.Table = { { 0x03020017, 0x00000007, 0 } }; }, ProgramTable,
    std::string (PIN_OUT_OF_GROUP_2) + PIN_OUT_OF_GROUP_2, "" },
  { "PadOwnedByAnotherAgent",
    [](LEVEL_BOARD &B) {
      sim::GPIO_PAD_STATE Pad = sim::GpioDefaultPadState (2, 12);
      Pad.Owner               = 1;
      B.Pads.push_back (Pad);
    },
    ProgramTable, NOT_HOST_OWNED, "" },
  { "DswResetDomain", [](LEVEL_BOARD &B) { B.Table = { { PAD_C12, 0x07000007, 0 } }; }, ProgramTable,
    "GPIO ERROR: Only GPD group pads can use GpioDswReset: GPIO_ME_SMB0_CLK\n", "" },
  { "LockReleaseRefused", Nothing,
    [](LEVEL_BOARD &B) {
      B.Pch.P2sb->SetResponse (1);
      (VOID)ProgramBoardTable ();
    },
    "\nASSERT_EFI_ERROR (Status = Device Error)\n\nASSERT_EFI_ERROR (Status = Device Error)\n", "" },
};

class MessageLevelTest : public ::testing::TestWithParam<LEVEL_CASE> {
protected:
  ~MessageLevelTest () override
  {
    // Also covers a test that ends before PrintedAt has unbound its board.
    HostPlatformBind (nullptr);
    HostModuleGlobalsReset ();
  }

  /** What the path prints on a board whose debug level is Level. **/
  std::string
  PrintedAt (
    UINT32  Level
    )
  {
    const LEVEL_CASE &Case = GetParam ();
    LEVEL_BOARD Board;
    Case.Prepare (Board);
    Board.Start (Level);
    Case.Run (Board);
    std::string Text = Board.Messages ();
    // Board is destroyed on return, so the host backend must let go of it first.
    HostPlatformBind (nullptr);
    return Text;
  }
};

TEST_P (MessageLevelTest, EachLevelShowsExactlyItsMessages)
{
  // An empty expected string demands silence at that level. EXPECT rather than ASSERT lets the
  // remaining levels run after a mismatch.
  EXPECT_EQ (PrintedAt (LEVEL_ERROR), GetParam ().Errors) << "errors only";
  EXPECT_EQ (PrintedAt (LEVEL_INFO), GetParam ().Info) << "information only";
  EXPECT_EQ (PrintedAt (0x00400000), "") << "verbose only: no message of these paths is verbose";
}

INSTANTIATE_TEST_SUITE_P (Paths, MessageLevelTest, ::testing::ValuesIn (CASES),
                          [](const ::testing::TestParamInfo<LEVEL_CASE> &Info) { return Info.param.Name; });

} // namespace
