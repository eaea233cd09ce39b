/** @file
  Board identification boots: the board FRU on the PCH SMBus decides the
  board id, the serial text and the messages; FRU faults end in the default.
**/
#include "BootScenario.h"

#include <Board/Boot.h>
#include <Formats/Fru/FruImage.h>

#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <ostream>
#include <functional>

namespace {

using sim::BOARD_DESCRIPTION;
using sim::BOOT_RESULT;
using boot_scenario::BoardWithSetupDefaults;
using boot_scenario::Contains;
using boot_scenario::PdrBoard;
using boot_scenario::RecordOf;

// Builds a FRU image in which only the board area is described. The three texts are what the
// module reads back: the serial number ends up in the record, and the product name and part number
// choose the board id.
std::vector<UINT8>
FruWith (
  const std::string  &ProductName,
  const std::string  &PartNumber,
  const std::string  &SerialNumber = "SN-0001"
  )
{
  fru::FRU_DESCRIPTION Description;
  fru::BOARD_AREA      Board;
  Board.Manufacturer = "Board Maker";
  Board.ProductName  = ProductName;
  Board.SerialNumber = SerialNumber;
  Board.PartNumber   = PartNumber;
  Description.Board  = Board;
  std::vector<uint8_t> Image;
  std::string          Error;
  // A builder error is recorded as a failure with the builder's own text, but the test goes on
  // with whatever image came out.
  EXPECT_TRUE (fru::BuildFruImage (Description, &Image, &Error)) << Error;
  return std::vector<UINT8>(Image.begin (), Image.end ());
}

// Boots the default board with nothing changed but its FRU, so a difference between two results
// comes from the FRU text alone.
BOOT_RESULT
BootWithFru (
  const std::vector<UINT8>  &Image
  )
{
  BOARD_DESCRIPTION Board;
  Board.FruImage = Image;
  return sim::RunBoot (Board);
}

// ByPartNumber says which of the two texts is expected to decide the id. It selects both the
// console messages that are checked and the name of the test.
struct ID_CASE {
  const char    *ProductName;
  const char    *PartNumber;
  UINT8         BoardId;
  BOOLEAN       ByPartNumber;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ID_CASE. Failures then show the two FRU texts instead of the raw bytes of the struct.
VOID
PrintTo (
  const ID_CASE  &Case,
  std::ostream   *Out
  )
{
  *Out << "product \"" << Case.ProductName << "\", part \"" << Case.PartNumber << "\"";
}

/** Test name from the FRU text that decides the case ("FROST_CREEK", "K79546_101"). **/
std::string
IdCaseName (
  const ::testing::TestParamInfo<ID_CASE>  &Info
  )
{
  std::string Name = Info.param.ByPartNumber ? Info.param.PartNumber : Info.param.ProductName;
  for (char &Character : Name) {
    // GoogleTest does not accept spaces or dashes in a parameterized test name. The cast matters
    // because isalnum is undefined for a negative char.
    if (!std::isalnum (static_cast<unsigned char>(Character))) {
      Character = '_';
    }
  }
  // The index keeps names unique. K79922-303 occurs twice among the part number cases and becomes
  // K79922_303_2 and K79922_303_9; equal names would be rejected.
  return Name + "_" + std::to_string (Info.index);
}

// The fixture holds no state. It only lets the product name and part number tables below share one
// test body.
class BoardIdFromFru : public ::testing::TestWithParam<ID_CASE> {};

TEST_P (BoardIdFromFru, MatchesTheTables)
{
  const ID_CASE &Case   = GetParam ();
  // Case order in the module shows through here: a listed product name settles the id, and the
  // part number is consulted only when the product name matches nothing.
  BOOT_RESULT   Result = BootWithFru (FruWith (Case.ProductName, Case.PartNumber));
  PLATFORM_INFO_RECORD Record = RecordOf (Result);

  EXPECT_EQ (Record.BoardId, Case.BoardId);
  EXPECT_EQ (Record.PlatformFlavor, 0u);
  EXPECT_STREQ (Record.SerialNumberType, "SN-0001");
  // The first extended CMOS write must carry the same id as the record, for example the pair
  // (0x18, 0x11) for "SNR SVP". A write placed ahead of it in the module would break this check.
  EXPECT_EQ (Result.CmosExtendedWrites.front (), (std::pair<UINT8, UINT8>(0x18, Case.BoardId)));
  // The two routes print different lines, and each branch also checks that the other route's line
  // is absent. That matters for ids equal to the default 0x0E, where the id alone cannot tell a
  // match from a fallback.
  if (Case.ByPartNumber) {
    char Expected[80];
    // The id is printed without padding, so 0x0F is expected as "0xf".
    std::snprintf (Expected, sizeof Expected, "Board id fetched using part number: 0x%x\n", Case.BoardId);
    EXPECT_TRUE (Contains (Result.Com1, Expected)) << Result.Com1;
    EXPECT_TRUE (Contains (Result.Com1, std::string ("Board part number: ") + Case.PartNumber + "\n"));
    EXPECT_FALSE (Contains (Result.Com1, "Board product name: "));
  } else {
    EXPECT_TRUE (Contains (Result.Com1, std::string ("Board product name: ") + Case.ProductName + "\n"));
    EXPECT_FALSE (Contains (Result.Com1, "Board part number: "));
  }
}

// Names are compared as whole strings, so the three that begin with "SNR SVP" give three different
// ids: 0x11, 0x12 and 0x1F. "FROST CREEK" is paired with a part number that would give 0x0F by
// itself, so the expected 0x14 proves that the product name wins.
INSTANTIATE_TEST_SUITE_P (
  ProductNames,
  BoardIdFromFru,
  ::testing::Values (
    ID_CASE{ "SNR SVP", "X00000-000", 0x11, FALSE },
    ID_CASE{ "SNR SVP SODIMM", "X00000-000", 0x12, FALSE },        // whole string, not row 0
    ID_CASE{ "SNR SVP SODIMM FAB B", "X00000-000", 0x1F, FALSE },
    ID_CASE{ "FROST CREEK", "K79546-100", 0x14, FALSE },            // the part number is not used
    ID_CASE{ "VICTORIA CANYON", "X00000-000", 0x15, FALSE },
    ID_CASE{ "BRIGHTONCITY", "X00000-000", 0x0F, FALSE },
    ID_CASE{ "MOROCITY", "X00000-000", 0x0E, FALSE }),
  IdCaseName);

// Each product name here is missing from the name table, which forces the part number lookup. Its
// key is the first six characters: "K79546-101" and "K79546A-100" both reduce to K79546 and give
// 0x0F.
INSTANTIATE_TEST_SUITE_P (
  PartNumbers,
  BoardIdFromFru,
  ::testing::Values (
    ID_CASE{ "UNLISTED BOARD", "K79546-101", 0x0F, TRUE },
    ID_CASE{ "UNLISTED BOARD", "K79534-202", 0x0F, TRUE },
    ID_CASE{ "UNLISTED BOARD", "K79922-303", 0x0F, TRUE },
    ID_CASE{ "UNLISTED BOARD", "K81809-404", 0x0F, TRUE },
    ID_CASE{ "UNLISTED BOARD", "K91082-505", 0x0E, TRUE },
    ID_CASE{ "UNLISTED BOARD", "K88661-606", 0x0E, TRUE },
    ID_CASE{ "UNLISTED BOARD", "K88953-707", 0x0E, TRUE },
    ID_CASE{ "SNR SVP 2", "M13473-808", 0x0E, TRUE },          // a longer name is not "SNR SVP"
    ID_CASE{ "UNLISTED BOARD", "K79546A-100", 0x0F, TRUE },    // only the first 6 characters count
    ID_CASE{ "SNR SVP SODIMM FAB BB", "K79922-303", 0x0F, TRUE }),    // product names match whole
  IdCaseName);

// Pins the longest serial number that is kept. 62 characters come back whole, while 63 leave an
// empty string in the 64-byte field and on the console. The board id is still 0x14, so a dropped
// serial number does not disturb identification.
TEST (BoardIdFromFruText, SerialOfSixtyThreeCharactersLeavesTheFieldEmpty)
{
  std::string Serial62 (62, 'S');
  std::string Serial63 (63, 'S');
  EXPECT_STREQ (RecordOf (BootWithFru (FruWith ("FROST CREEK", "K0", Serial62))).SerialNumberType, Serial62.c_str ());
  BOOT_RESULT Result = BootWithFru (FruWith ("FROST CREEK", "K0", Serial63));
  EXPECT_STREQ (RecordOf (Result).SerialNumberType, "");
  EXPECT_TRUE (Contains (Result.Com1, "Platform SerialNumber Type = \n"));
  EXPECT_EQ (RecordOf (Result).BoardId, 0x14);
}

/** A FRU that leads to the default board id 0x0E, and what else the boot shows. **/
struct DEFAULT_ID_CASE {
  const char                         *Name;
  std::optional<std::vector<UINT8>>  Fru;            // none: no EEPROM on the bus
  // The FRU's own serial number when only the table match fails, and "Unknown" when the FRU yields
  // no board area.
  const char                         *Serial;
  std::vector<std::string>           Messages;       // on the console
  std::vector<std::string>           NotPrinted;
  // Without a value the count is not checked; with one it must match exactly.
  std::optional<UINT64>              Transactions;   // SMBus transactions of the boot
  // A lower bound only, so 0 places no demand on the boot time.
  UINT64                             MinUs;          // virtual time of the boot
};

// Byte 7 is the checksum that brings the 8-byte common header to a sum of 0 modulo 256. Flipping
// its lowest bit moves the sum by one, which is enough to make the header invalid while the board
// area stays intact.
std::vector<UINT8>
HeaderChecksumBroken (
  std::vector<UINT8>  Image
  )
{
  Image[7] ^= 0x01;
  return Image;
}

std::vector<UINT8>
BoardAreaOffsetZero (
  std::vector<UINT8>  Image
  )
{
  // The checksum has to absorb the offset before the offset is cleared. With an offset of 1 and a
  // checksum of 0xFE, the bytes become 0 and 0xFF and the sum is unchanged. The header therefore
  // still passes, and only the missing board area is under test.
  Image[7] = static_cast<UINT8>(Image[7] + Image[3]);   // keep the header sum at 0
  Image[3] = 0;
  return Image;
}

// All of these boots end in board id 0x0E, so the messages carry the distinction: one text for a
// FRU that was read but matched nothing, another for a FRU that gave no data.
TEST (BoardIdFromFruFaults, EveryFailureEndsInTheDefaultBoardId)
{
  const std::string Unmatched = "Matching part number not found. Setting default board id : 0xe\n";
  const std::string Unreachable = "FRU device not reachable. Setting default board id : 0xe\n";
  // The missing FRU costs 3 reads of 100 tries, hence 300 transactions, and at 1000 microseconds
  // or more per try at least 300,000 microseconds. With a bad checksum the bytes do arrive, one
  // per transaction, so 3 reads of 8 bytes make 24.
  const DEFAULT_ID_CASE Cases[] = {
    // K79547 shares five characters with row 0 (board 0x0F): all six must match.
    { "part number K12345", FruWith ("UNLISTED BOARD", "K12345-000"), "SN-0001", { Unmatched }, { Unreachable },
      std::nullopt, 0 },
    { "part number K79547", FruWith ("UNLISTED BOARD", "K79547-100"), "SN-0001", { Unmatched }, { Unreachable },
      std::nullopt, 0 },
    { "part number K7954", FruWith ("UNLISTED BOARD", "K7954"), "SN-0001", { Unmatched }, { Unreachable },
      std::nullopt, 0 },
    // Serial number, product name and part number: each header read tries 100 times.
    { "no FRU", std::nullopt, "Unknown", { Unreachable }, { Unmatched }, 300, 300u * 1000u },
    // Three header reads of 8 bytes, nothing more.
    { "bad header checksum", HeaderChecksumBroken (FruWith ("FROST CREEK", "K81809-100")), "Unknown",
      { "FRU header invalid.\n", Unreachable }, {}, 24, 0 },
    { "board area offset 0", BoardAreaOffsetZero (FruWith ("FROST CREEK", "K81809-100")), "Unknown",
      {}, { "FRU header invalid." }, std::nullopt, 0 },
  };
  for (const DEFAULT_ID_CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    // Unlike the board in BootWithFru, this one carries a setup defaults file, and the boot is
    // expected to finish without a single assertion.
    BOARD_DESCRIPTION Board = BoardWithSetupDefaults ();
    Board.FruImage          = Case.Fru;
    BOOT_RESULT          Result = sim::RunBoot (Board);
    PLATFORM_INFO_RECORD Record = RecordOf (Result);
    EXPECT_EQ (Record.BoardId, 0x0E);
    EXPECT_STREQ (Record.SerialNumberType, Case.Serial);
    EXPECT_EQ (Record.PlatformFlavor, 0u);
    EXPECT_EQ (Result.CmosExtendedWrites.front (), (std::pair<UINT8, UINT8>(0x18, 0x0E)));
    for (const std::string &Text : Case.Messages) {
      EXPECT_TRUE (Contains (Result.Com1, Text)) << Text;
    }
    for (const std::string &Text : Case.NotPrinted) {
      EXPECT_FALSE (Contains (Result.Com1, Text)) << Text;
    }
    if (Case.Transactions.has_value ()) {
      EXPECT_EQ (Result.SmbusTransactions, *Case.Transactions);
    }
    EXPECT_GE (Result.ElapsedUs, Case.MinUs);
    EXPECT_EQ (Result.Assertions, 0u);
  }
}

// A counter end value of 2 means that the read of byte 0 succeeded after two failed tries, well
// short of the 100 at which a missing FRU is given up. The id 0x15 shows that the rest of the FRU
// was then read normally.
TEST (BoardIdFromFruFaults, DeviceThatFailsTwiceThenAnswers)
{
  BOARD_DESCRIPTION Board;
  Board.FruImage            = FruWith ("VICTORIA CANYON", "K0");
  Board.FruFaults.FailFirst = 2;
  BOOT_RESULT Result = sim::RunBoot (Board);
  EXPECT_EQ (RecordOf (Result).BoardId, 0x15);
  EXPECT_TRUE (Contains (Result.Com1, "GetFruData failed at Byte 0\n"));
  EXPECT_TRUE (Contains (Result.Com1, "GetFru Counter end value : 2\n"));
}

// The id 0x0F differs from the default 0x0E, so it can only come from a FRU that was read after
// the data line was released. The console text proves that the bus really was stuck first.
TEST (BoardIdFromFruFaults, HungBusIsFreedByTheKillSequence)
{
  BOARD_DESCRIPTION Board;
  Board.FruImage                 = FruWith ("BRIGHTONCITY", "K0");
  Board.SmbusFaults.DataHeldLow  = TRUE;
  BOOT_RESULT Result = sim::RunBoot (Board);
  EXPECT_EQ (RecordOf (Result).BoardId, 0x0F);
  EXPECT_TRUE (Contains (Result.Com1, "Incomplete transaction counter expired!\n"));
}

struct LEVEL_CASE {
  const char                               *Name;
  // Receives a fresh default board and may adjust it or replace it altogether.
  std::function<VOID (BOARD_DESCRIPTION &)>  Board;    // what differs from the default board
  std::vector<std::string>                 Errors;   // printed at the error level
  std::vector<std::string>                 Infos;    // printed at the information level only
};

// Every case boots twice, once with only error messages enabled and once with information messages
// added (bit 0x40). Error texts must appear in both boots, information texts in the second alone.
TEST (BoardIdMessages, EachMessageAtItsLevel)
{
  const LEVEL_CASE Cases[] = {
    { "product name", [](BOARD_DESCRIPTION &B) { B.FruImage = FruWith ("FROST CREEK", "K0"); }, {},
      { "Platform SerialNumber Type = SN-0001\n", "Board product name: FROST CREEK\n", "Reload MM7 with new pointer: ",
        "Sync MM7: " } },
    { "part number", [](BOARD_DESCRIPTION &B) { B.FruImage = FruWith ("UNLISTED BOARD", "K88661-606"); }, {},
      { "Board id fetched using part number: 0xe\n", "Board part number: K88661-606\n" } },
    { "no match", [](BOARD_DESCRIPTION &B) { B.FruImage = FruWith ("UNLISTED BOARD", "K12345-000"); },
      { "Matching part number not found. Setting default board id : 0xe\n" }, {} },
    { "no FRU", [](BOARD_DESCRIPTION &) {},
      { "FRU device not reachable. Setting default board id : 0xe\n", "GetFruData failed at Byte 0\n" },
      { "Platform SerialNumber Type = Unknown\n", "GetFru Counter end value : 100\n" } },
    { "bad header",
      [](BOARD_DESCRIPTION &B) {
        // The image has to be assigned before its checksum byte is flipped, because the optional
        // is empty on a default board.
        B.FruImage = FruWith ("FROST CREEK", "K0");
        (*B.FruImage)[7] ^= 0x01;
      },
      { "FRU header invalid.\n" }, {} },
    { "platform data region", [](BOARD_DESCRIPTION &B) { B = PdrBoard (0x12); },
      { "[WARNING] Failed setting GPIO function 3\n", "Platform Info from PDR: Type = 12\n" }, {} },
    { "unknown region type", [](BOARD_DESCRIPTION &B) { B = PdrBoard (0x26); },
      { "PIT from SPI PDR reports Platform ID as 26. This is unknown ID. Assuming Greencity Platform!\n" }, {} },
    { "no read-only variable PPI",
      [](BOARD_DESCRIPTION &B) {
        // The FRU is the same one as in the product name case, so the absent PPI is the only
        // difference between the two.
        B.FruImage            = FruWith ("FROST CREEK", "K0");
        B.ReadOnlyVariablePpi = FALSE;
      },
      { "gEfiPeiReadOnlyVariable2PpiGuid LocatePpi Error in PlatformInfo !\n" }, {} },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    for (UINT32 Level : { 0x80000000u, 0x80000040u }) {
      BOARD_DESCRIPTION Board;
      Case.Board (Board);
      // Set after the case has run: the Platform Data cases assign a whole new board, which would
      // discard a level chosen earlier.
      Board.DebugLevel = Level;
      BOOT_RESULT Result = sim::RunBoot (Board);
      for (const auto &Text : Case.Errors) {
        EXPECT_TRUE (Contains (Result.Com1, Text)) << Level << ": " << Text;
      }
      for (const auto &Text : Case.Infos) {
        // Comparing with the level tests both directions at once: the text must be present at
        // 0x80000040 and absent at 0x80000000.
        EXPECT_EQ (Contains (Result.Com1, Text), Level == 0x80000040u) << Level << ": " << Text;
      }
    }
  }
}

} // namespace
