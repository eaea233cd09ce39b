/** @file
  CPLD I/O decode on a simulated board: the windows each bridge state ends
  with, the order of the eSPI writes, the messages, whether the CPLD and the
  board windows answer afterwards, and where the bridge's base comes from.
**/
#include <Library/PeiDxeSmmPchCycleDecodingLib/Test/DecodeFixture.h>

#include <Library/BaseLib.h>
#include <Library/CpldDecode/CpldDecode.h>
#include <Library/IoLib.h>

#include <array>
#include <cstring>

namespace {

using decode_test::REGISTER_WRITE;

constexpr UINT32 NONE      = 0;
// A generic range word holds the enable in bit 0, the base port in the low half and don't-care
// address bits from bit 18 up. In 0x000C0CA1 bits 18 and 19 free address bits 2 and 3, which gives
// 16 ports from CA0h. With no such bit set, as in 0x00000CB1, the range is 4 ports long.
constexpr UINT32 CA0_16    = 0x000C0CA1;
constexpr UINT32 CB0_4     = 0x00000CB1;
constexpr UINT32 R680_4    = 0x00000681;
// The same word is expected in two places: in an LPC generic range in LPC mode, and in A4h and
// 27BCh in eSPI mode.
constexpr UINT32 CPLD_16   = 0x000C00E1;
constexpr UINT32 UNRELATED = 0x00040A01;   // A00h-A07h

constexpr const char LPC_MESSAGE[]  = "VinqPchIODecode - Decode CPLD/SPIVU via LPC access.\n";
constexpr const char ESPI_MESSAGE[] = "VinqPchIODecode - Decode CPLD/SPIVU via eSPI CS1 access.\n";
constexpr const char CS1_MESSAGE[]  =
  "PcheSPICs1GenIoRangeSet - Decode eSPI CS1# Generic I/O Range (Offset A4h) for CPLD/SPIVU.\n";
constexpr const char CS1_LOCKED[]   = "PCH_ERROR: PcheSPICs1GenIoRangeSet returns EFI_UNSUPPORTED.\n";

// One bridge state before the decode and everything expected after it. Register contents and
// device answers are separate fields because a decoded port does not prove that the CPLD is
// reached: a range on the wrong chip select leaves it silent.
struct BOARD_CASE {
  const char              *Name;
  BOOLEAN                 Espi;
  std::array<UINT32, 4>   Before;        // LPC ranges and mirrors
  BOOLEAN                 GenLocked;     // EFCh bit 31
  BOOLEAN                 Cs1Locked;     // 2234h bit 31
  std::array<UINT32, 4>   After;
  UINT32                  Cs1After;      // A4h and 27BCh
  BOOLEAN                 A0Bit14;
  std::string             Console;       // the messages, without assertions
  UINT64                  Assertions;
  BOOLEAN                 CpldAnswers;
  std::array<BOOLEAN, 3>  WindowsAnswer; // CA0h, CB0h, 680h
};

// The four generic ranges are requested in the order CA0h, CB0h, 680h, CPLD, which decides who
// loses when they run short. In LpcOneUsed the three windows take the remaining registers and the
// CPLD gets none. Full registers raise no assertion, while locked ones raise one for each request,
// hence 4 in LpcLocked.
const BOARD_CASE BOARDS[] = {
  { "LpcEmpty", FALSE, { NONE, NONE, NONE, NONE }, FALSE, FALSE,
    { CA0_16, CB0_4, R680_4, CPLD_16 }, NONE, FALSE, LPC_MESSAGE, 0, TRUE, { TRUE, TRUE, TRUE } },
  { "LpcOneUsed", FALSE, { UNRELATED, NONE, NONE, NONE }, FALSE, FALSE,
    { UNRELATED, CA0_16, CB0_4, R680_4 }, NONE, FALSE, LPC_MESSAGE, 0, FALSE, { TRUE, TRUE, TRUE } },
  { "LpcAllUsed", FALSE, { UNRELATED, UNRELATED, UNRELATED, UNRELATED }, FALSE, FALSE,
    { UNRELATED, UNRELATED, UNRELATED, UNRELATED }, NONE, FALSE, LPC_MESSAGE, 0, FALSE, { FALSE, FALSE, FALSE } },
  { "LpcCpldAlreadyDecoded", FALSE, { NONE, CPLD_16, NONE, NONE }, FALSE, FALSE,
    { CA0_16, CPLD_16, CB0_4, R680_4 }, NONE, FALSE, LPC_MESSAGE, 0, TRUE, { TRUE, TRUE, TRUE } },
  { "LpcLocked", FALSE, { NONE, NONE, NONE, NONE }, TRUE, FALSE,
    { NONE, NONE, NONE, NONE }, NONE, FALSE, LPC_MESSAGE, 4, FALSE, { FALSE, FALSE, FALSE } },
  { "Espi", TRUE, { NONE, NONE, NONE, NONE }, FALSE, FALSE,
    { CA0_16, CB0_4, R680_4, NONE }, CPLD_16, TRUE, std::string (ESPI_MESSAGE) + CS1_MESSAGE, 0, TRUE,
    { TRUE, TRUE, TRUE } },
  { "EspiCs1Locked", TRUE, { NONE, NONE, NONE, NONE }, FALSE, TRUE,
    { CA0_16, CB0_4, R680_4, NONE }, NONE, FALSE, std::string (ESPI_MESSAGE) + CS1_MESSAGE + CS1_LOCKED, 0, FALSE,
    { TRUE, TRUE, TRUE } },
  // An LPC generic range sends E0h to eSPI CS0#; the CPLD on CS1# stays silent.
  { "EspiLpcRangeIsNotTheCpld", TRUE, { CPLD_16, NONE, NONE, NONE }, FALSE, TRUE,
    { CPLD_16, CA0_16, CB0_4, R680_4 }, NONE, FALSE, std::string (ESPI_MESSAGE) + CS1_MESSAGE + CS1_LOCKED, 0, FALSE,
    { TRUE, TRUE, TRUE } },
};

/** The case's name in test listings, so that they stay the same from build to build. **/
void
PrintTo (
  const BOARD_CASE  &Case,
  std::ostream  *Out
  )
{
  *Out << Case.Name;
}

class CpldDecodeTest : public decode_test::DECODE_FIXTURE {
protected:
  // Turns a case into a running board. The bridge mode goes into Description and the rest into
  // Decode, both before Start.
  VOID
  StartBoard (
    const BOARD_CASE  &Case
    )
  {
    Description.EspiMode = Case.Espi;
    sim::LPC_DECODE_DESCRIPTION Decode;
    Decode.LpcGenericRanges    = Case.Before;
    Decode.LpcRangesLocked = Case.GenLocked;
    Decode.EspiCs1Locked           = Case.Cs1Locked;
    Start (Decode);
  }

  /** Console text with the assertion lines taken out. **/
  std::string
  Messages () const
  {
    std::string Text = Console ();
    std::string Kept;
    size_t      Start = 0;
    while (Start < Text.size ()) {
      size_t End = Text.find ('\n', Start);
      // End lies just past the newline, so each line keeps its own. Without a final newline it
      // becomes the text size, which keeps the last piece and ends the loop. For example,
      // "ab\nASSERT [P] f(1): e\ncd" splits at 3, 22 and 24 and leaves "ab\ncd".
      End        = (End == std::string::npos) ? Text.size () : End + 1;
      std::string Line = Text.substr (Start, End - Start);
      // Searching backwards from position 0 can match only at the start of the line, so a message
      // that merely contains this text is kept. The prefix is the one DebugAssert prints.
      if (Line.rfind ("ASSERT [", 0) != 0) {
        Kept += Line;
      }
      Start = End;
    }
    return Kept;
  }
};

class CpldBoardTest : public CpldDecodeTest, public ::testing::WithParamInterface<BOARD_CASE> {};

TEST_P (CpldBoardTest, DecodeOutcome)
{
  const BOARD_CASE &Case = GetParam ();
  StartBoard (Case);

  EXPECT_EQ (VinqPchIODecode (), EFI_SUCCESS);
  EXPECT_EQ (Ranges (), Case.After);
  // Ranges and mirrors are held to the same array, so a range written without its mirror fails
  // here.
  EXPECT_EQ (Mirrors (), Case.After);
  EXPECT_EQ (Pch.Lpc->Cs1Range (), Case.Cs1After);
  EXPECT_EQ (Pch.Pcr->Get (0x4D, 0x27BC), Case.Cs1After);
  EXPECT_EQ ((Pch.Lpc->ControlA0 () & 0x4000) != 0, Case.A0Bit14);
  EXPECT_EQ (Messages (), Case.Console);
  EXPECT_EQ (Assertions (), Case.Assertions);

  // What a later module sees at the CPLD and in the windows.
  const UINT8 Id = LpcDevices.Cpld->Get (0);
  // Id is taken from the device model directly, not through the ports, so it does not depend on
  // the decode under test. A read that reaches no device gives FFh.
  EXPECT_EQ (IoRead8 (0xE0), Case.CpldAnswers ? Id : 0xFF);
  // The ports lie inside the windows rather than at their bases, so the lengths count too: 683h is
  // the last of the four ports from 680h.
  const UINT16 WindowPorts[] = { 0xCA5, 0xCB2, 0x683 };
  for (size_t Index = 0; Index < 3; Index++) {
    IoWrite8 (WindowPorts[Index], 0x3C);
    EXPECT_EQ (IoRead8 (WindowPorts[Index]), Case.WindowsAnswer[Index] ? 0x3C : 0xFF) << std::hex << WindowPorts[Index];
  }
}

// A repeated request has to recognise its own range. The Espi case shows this best: its fourth
// register is still free after the first run, and a second CA0h range would appear there. Console
// text is not compared, since both runs print.
TEST_P (CpldBoardTest, SecondRunLeavesTheSameState)
{
  const BOARD_CASE &Case = GetParam ();
  StartBoard (Case);
  ASSERT_EQ (VinqPchIODecode (), EFI_SUCCESS);
  ASSERT_EQ (VinqPchIODecode (), EFI_SUCCESS);
  EXPECT_EQ (Ranges (), Case.After);
  EXPECT_EQ (Mirrors (), Case.After);
  EXPECT_EQ (Pch.Lpc->Cs1Range (), Case.Cs1After);
  EXPECT_EQ (Pch.Pcr->Get (0x4D, 0x27BC), Case.Cs1After);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (Boards, CpldBoardTest, ::testing::ValuesIn (BOARDS),
                          [](const ::testing::TestParamInfo<BOARD_CASE> &Info) { return Info.param.Name; });

TEST_F (CpldDecodeTest, EspiWritesRangeThenMirrorThenControl)
{
  Description.EspiMode = TRUE;
  Start ();
  // Called directly rather than through VinqPchIODecode, so that the writes for the LPC windows
  // stay out of the list.
  ASSERT_EQ (PcheSPICs1GenIoRangeSet (), EFI_SUCCESS);
  const std::vector<REGISTER_WRITE> List = Writes ();
  const INTN Range   = IndexOf (List, "LPC", 0xA4);
  const INTN Mirror  = IndexOf (List, "PCR", 0x27BC);
  const INTN Control = IndexOf (List, "LPC", 0xA0);
  // The positions index List below, so a missing write has to stop the test here.
  ASSERT_TRUE (Range >= 0 && Mirror >= 0 && Control >= 0);
  EXPECT_LT (Range, Mirror);
  EXPECT_LT (Mirror, Control);
  EXPECT_EQ (List[Range].Value, 0x000C00E1u);
  EXPECT_EQ (List[Mirror].Value, 0x000C00E1u);
  EXPECT_EQ (List.size (), 3u);
}

TEST_F (CpldDecodeTest, LockedCs1WritesNothing)
{
  Description.EspiMode = TRUE;
  sim::LPC_DECODE_DESCRIPTION Decode;
  Decode.EspiCs1Locked = TRUE;
  Start (Decode);
  EXPECT_EQ (PcheSPICs1GenIoRangeSet (), EFI_UNSUPPORTED);
  // An empty list also rules out a partial update, such as the range written without its mirror.
  EXPECT_EQ (Writes (), std::vector<REGISTER_WRITE>{});
}

//
// The register-access service in slot 2 of the host-state pointer table.
//
std::vector<std::array<UINT32, 4>> mRecordsSeen;
// The service is a plain function pointer without a context argument, so its answer and the
// records it saw live at namespace scope. The test resets both before each call.
UINTN                              mServiceAnswer = 0;

UINTN EFIAPI
FakeFlatAddress (
  IN REGISTER_ADDRESS_RECORD  *Record
  )
{
  // The fields are copied because the record is a local variable of LpcEspiConfigBaseGet and is
  // gone once that returns.
  mRecordsSeen.push_back ({ Record->Location, Record->SegmentCount, Record->AccessTypeWidth, Record->Attributes });
  return mServiceAnswer;
}

struct SERVICE_CASE {
  const char  *Name;
  BOOLEAN     Table;       // MM7 holds a table
  BOOLEAN     Slot;        // slot 2 points to the block
  BOOLEAN     Functions;   // the word at F0h points to the function table
  BOOLEAN     Function;    // function 3 is there
};

// Each row completes one more link of the pointer chain than the row before. The first four must
// fall back to the direct address, and only the last reaches the service.
const SERVICE_CASE SERVICES[] = {
  { "NoTable",        FALSE, FALSE, FALSE, FALSE },
  { "EmptySlot",      TRUE,  FALSE, FALSE, FALSE },
  { "NoFunctionTable", TRUE, TRUE,  FALSE, FALSE },
  { "NoFunction",     TRUE,  TRUE,  TRUE,  FALSE },
  { "Service",        TRUE,  TRUE,  TRUE,  TRUE  },
};

/** The case's name in test listings, so that they stay the same from build to build. **/
void
PrintTo (
  const SERVICE_CASE  &Case,
  std::ostream  *Out
  )
{
  *Out << Case.Name;
}

class ConfigBaseTest : public CpldDecodeTest, public ::testing::WithParamInterface<SERVICE_CASE> {};

TEST_P (ConfigBaseTest, ServiceOrDirectAddress)
{
  const SERVICE_CASE &Case = GetParam ();
  Start ();
  alignas (8) std::array<UINT8, 264>   Table{};
  alignas (8) std::array<UINT8, 0x100> Block{};
  std::array<REGISTER_FLAT_ADDRESS_GET, 8> Functions{};
  if (Case.Slot) {
    UINT64 Slot = reinterpret_cast<UINTN>(Block.data ());
    // Slots are 8 bytes wide, so slot 2 starts at byte 16.
    std::memcpy (&Table[2 * 8], &Slot, sizeof Slot);
  }
  if (Case.Functions) {
    UINTN Pointer = reinterpret_cast<UINTN>(Functions.data ());
    std::memcpy (&Block[0xF0], &Pointer, sizeof Pointer);
  }
  if (Case.Function) {
    Functions[3] = FakeFlatAddress;
  }
  Board->Cpu (0).Mm[7] = Case.Table ? reinterpret_cast<UINTN>(Table.data ()) : 0;
  mRecordsSeen.clear ();
  // Differs from the direct address 800F8000h, so the result shows which path was taken.
  mServiceAnswer = 0x9ABC0000;

  const UINTN Base = LpcEspiConfigBaseGet ();
  if (Case.Function) {
    EXPECT_EQ (Base, 0x9ABC0000u) << "the service's answer, unchanged";
    ASSERT_EQ (mRecordsSeen.size (), 1u);
    // Location 0x000F8000 is device 31 shifted left by 15, with bus, function and register 0.
    EXPECT_EQ (mRecordsSeen[0], (std::array<UINT32, 4>{ 0x000F8000, 0, 0x00000200, 0 }));
  } else {
    EXPECT_EQ (Base, 0x800F8000u) << "PCI Express base + bus 0 device 31 function 0";
    EXPECT_TRUE (mRecordsSeen.empty ());
  }
  // A missing link is an ordinary fallback and must not assert.
  EXPECT_EQ (Assertions (), 0u);
}

INSTANTIATE_TEST_SUITE_P (Services, ConfigBaseTest, ::testing::ValuesIn (SERVICES),
                          [](const ::testing::TestParamInfo<SERVICE_CASE> &Info) { return Info.param.Name; });

} // namespace
