/** @file
  FRU reader on a simulated board: the FRU EEPROM behind the PCH SMBus
  controller, the PEI Foundation model for the pool, the UARTs for the
  messages.
**/
#include <Library/FruReader/FruReader.h>
#include <Library/BaseSmbusLib/BaseSmbusLib.h>
#include <Library/DebugLib.h>
#include <Library/SerialConsole/SerialConsole.h>

#include <Board/BoardParts.h>
#include <Devices/FruEeprom.h>
#include <Host/HostPlatformSettings.h>
#include <TestBench/TestBench.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sim::BOARD;
using sim::BOARD_DESCRIPTION;

constexpr UINT8 TYPE_ASCII8 = 0xC0;
constexpr UINT8 END_OF_FIELDS = 0xC1;

/** A type/length field: 8-bit ASCII unless another type/length byte is given. **/
std::vector<UINT8>
Field (
  const std::string  &Text,
  int                TypeLength = -1
  )
{
  std::vector<UINT8> Bytes (1 + Text.size ());
  Bytes[0] = TypeLength >= 0 ? static_cast<UINT8>(TypeLength) : static_cast<UINT8>(TYPE_ASCII8 | Text.size ());
  std::copy (Text.begin (), Text.end (), Bytes.begin () + 1);
  return Bytes;
}

/** Board info area: version, length, language, date, the fields, end marker, padding, checksum. **/
std::vector<UINT8>
BoardArea (
  const std::vector<std::vector<UINT8>>  &Fields
  )
{
  std::vector<UINT8> Area = { 0x01, 0x00, 0x00, 0x10, 0x20, 0x30 };
  for (const auto &One : Fields) {
    Area.insert (Area.end (), One.begin (), One.end ());
  }
  Area.push_back (END_OF_FIELDS);
  while ((Area.size () + 1) % 8 != 0) {
    Area.push_back (0);
  }
  Area[1] = static_cast<UINT8>((Area.size () + 1) / 8);
  UINT8 Sum = 0;
  for (UINT8 Byte : Area) {
    Sum = static_cast<UINT8>(Sum + Byte);
  }
  Area.push_back (static_cast<UINT8>(0x100 - Sum));
  return Area;
}

/** Common header with the board info area at BoardUnits (8-byte units), then Area there. **/
std::vector<UINT8>
Image (
  const std::vector<UINT8>  &Area,
  UINT8                     BoardUnits = 1
  )
{
  const size_t AreaOffset = std::max<size_t>(8, BoardUnits * 8u);
  std::vector<UINT8> Bytes (AreaOffset + Area.size (), 0x00);
  Bytes[0] = 0x01;
  Bytes[3] = BoardUnits;
  UINT8 Sum = 0;
  for (size_t Index = 0; Index < 7; Index++) {
    Sum = static_cast<UINT8>(Sum + Bytes[Index]);
  }
  Bytes[7] = static_cast<UINT8>(0x100 - Sum);
  std::copy (Area.begin (), Area.end (), Bytes.begin () + AreaOffset);
  return Bytes;
}

using FIELD_READER = EFI_STATUS (EFIAPI *)(CHAR8 **, UINT8 *);

class FruReaderTest : public ::testing::Test {
protected:
  FruReaderTest ()
  {
    mDescription.FruImage = Image (BoardArea ({ Field ("Board Maker"), Field ("FROST CREEK"), Field ("SN-0001"),
                                                Field ("K79546-201"), Field ("") }));
  }

  /** A fresh board from mDescription: controller, EEPROM, PEI Foundation, console. **/
  VOID
  Build ()
  {
    mBench.reset ();
    mBench = std::make_unique<sim::TEST_BENCH> ();
    // Pool bytes outside an allocation read 'Q', so a read past a buffer shows in the text.
    mBench->WithPch (mDescription)
           .WithSmbus (mDescription, sim::SmbusWiring (mDescription))
           .WithFoundation ({ .HobBytes = 32768, .PoolBytes = mDescription.PoolBudget, .PoolFill = 0x5151515151515151ULL })
           .Bind ();
    mBoard = &mBench->Board ();
    mPch   = mBench->Pch ();
    mSmbus = mBench->Smbus ();
    SerialPortInitialize ();
    SmbusLibConstructor ();
    Mark ();
  }

  VOID
  Mark ()
  {
    mConsoleStart = mPch.Com1->Transmitted ().size ();
    mStartNs      = mBoard->Clock ().NowNs ();
    mStartCount   = mSmbus->TransactionCount ();
  }

  std::string Console () const { return mPch.Com1->Transmitted ().substr (mConsoleStart); }
  UINT64      Transactions () const { return mSmbus->TransactionCount () - mStartCount; }
  UINT64      ElapsedUs () { return (mBoard->Clock ().NowNs () - mStartNs) / 1000; }

  /** Read one field; the text pointer and length keep sentinels when not written. **/
  EFI_STATUS
  Read (
    FIELD_READER  Reader,
    std::string   *Text
    )
  {
    mText   = mSentinel;
    mLength = 0xA5;
    EFI_STATUS Status = Reader (&mText, &mLength);
    if (Text != nullptr && mText != mSentinel && mText != nullptr) {
      *Text = mText;
    }
    return Status;
  }

  std::unique_ptr<sim::TEST_BENCH>  mBench;
  BOARD                             *mBoard = nullptr;
  BOARD_DESCRIPTION                 mDescription;
  sim::PCH_DEVICE_SET               mPch{};
  sim::SMBUS_CONTROLLER             *mSmbus = nullptr;
  size_t                         mConsoleStart = 0;
  UINT64                         mStartNs      = 0;
  UINT64                         mStartCount   = 0;
  CHAR8                          mSentinelText[1] = { 0 };
  CHAR8                          *mSentinel = mSentinelText;
  CHAR8                          *mText     = nullptr;
  UINT8                          mLength    = 0;
};

TEST_F (FruReaderTest, ReadsTheBoardTextFields)
{
  Build ();
  struct CASE { FIELD_READER Reader; const char *Text; } Cases[] = {
    { GetBoardProductName,  "FROST CREEK" },
    { GetBoardSerialNumber, "SN-0001"     },
    { GetBoardPartNumber,   "K79546-201"  },
  };
  const size_t AreaSize = mDescription.FruImage->size () - 8;
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Text);
    Mark ();
    std::string Text;
    ASSERT_EQ (Read (Case.Reader, &Text), EFI_SUCCESS);
    EXPECT_EQ (Text, Case.Text);
    EXPECT_EQ (mLength, 128);
    ASSERT_NE (mText, mSentinel);
    for (size_t Index = Text.size (); Index < FRU_FIELD_BUFFER_SIZE; Index++) {
      EXPECT_EQ (mText[Index], 0) << Index;   // zero-filled behind the text
    }
    // Every field read repeats the header, the length byte and the whole area.
    EXPECT_EQ (Transactions (), 8u + 1u + AreaSize);
    EXPECT_EQ (Console (), "");
  }
}

TEST_F (FruReaderTest, EepromAddressIsThePlatformSetting)
{
  // The board's EEPROM answers at FEh. A build set to AEh reads there: no
  // device, every attempt fails at its first byte; with the EEPROM moved to
  // AEh it reads the same fields.
  PLATFORM_SETTINGS Settings  = PLATFORM_SETTINGS_BUILT_IN;
  Settings.PcdFruSmbusAddress = 0xAE;
  HOST_PLATFORM_SETTINGS_PATCH Patch (Settings);
  mDescription.DebugLevel = DEBUG_ERROR;
  Build ();
  std::string Text;
  EXPECT_EQ (StatusTo32 (Read (GetBoardProductName, &Text)), 0x80000007u);
  EXPECT_EQ (Transactions (), 100u);
  EXPECT_EQ (Console ().rfind ("GetFruData failed at Byte 0\n", 0), 0u);

  std::vector<UINT8> Image = *mDescription.FruImage;
  sim::FRU_EEPROM    Moved (Image);
  mSmbus->AttachSlave (0xAE, &Moved);
  Mark ();
  ASSERT_EQ (Read (GetBoardProductName, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, "FROST CREEK");
  EXPECT_EQ (Transactions (), 8u + 1u + (Image.size () - 8));
}

TEST_F (FruReaderTest, EmptyLongestAndUntypedFields)
{
  const std::string Longest (63, 'L');
  mDescription.FruImage = Image (BoardArea ({ Field ("Board Maker"), Field ("", 0xC0), Field (Longest),
                                              Field ("abc", 0x03) }));   // binary type: taken as it stands
  Build ();
  std::string Text = "stale";
  EXPECT_EQ (Read (GetBoardProductName, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, "");
  EXPECT_EQ (Read (GetBoardSerialNumber, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, Longest);
  EXPECT_EQ (mText[63], 0);
  EXPECT_EQ (Read (GetBoardPartNumber, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, "abc");
}

TEST_F (FruReaderTest, HeaderAndAreaProblems)
{
  struct CASE {
    const char          *Name;
    std::vector<UINT8>  Eeprom;
    UINT32              Status;
    const char          *Console;
    UINT64              Transactions;
  } Cases[] = {
    { "header sum not 0", { 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01 },
      0x80000006, "FRU header invalid.\n", 8 },
    { "no board area", Image ({}, 0), 0, "", 8 },
    { "area length 0", Image ({ 0x01, 0x00, 0x00, 0x00 }), 0, "", 9 },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    mDescription.FruImage = Case.Eeprom;
    Build ();
    std::string Text;
    EFI_STATUS  Status = Read (GetBoardProductName, &Text);
    EXPECT_EQ (StatusTo32 (Status), Case.Status);
    EXPECT_EQ (Console (), Case.Console);
    EXPECT_EQ (Transactions (), Case.Transactions);
    EXPECT_EQ (mText, mSentinel);   // out pointer untouched
    EXPECT_EQ (mLength, 0xA5);
  }
}

TEST_F (FruReaderTest, FieldsRunningPastTheAreaYieldOnlyWhatIsInside)
{
  // A 16-byte area whose serial number claims 10 bytes with 4 left, followed
  // in the EEPROM by bytes that are not part of the area.
  std::vector<UINT8> Area = { 0x01, 0x02, 0x00, 0x00, 0x00, 0x00,
                              0xC0,                              // manufacturer: empty
                              0xC3, 'A', 'B', 'C',               // product name
                              0xCA, 'W', 'X', 'Y', 'Z' };        // serial number: 10 claimed
  std::vector<UINT8> Eeprom = Image (Area);
  const std::string  Outside = "SECRET-SECRET";
  Eeprom.insert (Eeprom.end (), Outside.begin (), Outside.end ());
  mDescription.FruImage = Eeprom;
  Build ();
  std::string Text;
  EXPECT_EQ (Read (GetBoardProductName, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, "ABC");
  EXPECT_EQ (Read (GetBoardSerialNumber, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, "WXYZ");
  EXPECT_EQ (Read (GetBoardPartNumber, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, "");   // its type/length byte would lie past the area
  EXPECT_EQ (Transactions (), 3u * (8u + 1u + 16u));
}

TEST_F (FruReaderTest, FirstFieldClaimingMoreThanTheAreaHidesTheRest)
{
  std::vector<UINT8> Area = { 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
                              0xFF, 'M' };   // manufacturer claims 63 bytes of an 8-byte area
  std::vector<UINT8> Eeprom = Image (Area);
  Eeprom.resize (64, 'Q');
  mDescription.FruImage = Eeprom;
  Build ();
  std::string Text = "stale";
  EXPECT_EQ (Read (GetBoardProductName, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, "");
  EXPECT_EQ (Read (GetBoardPartNumber, &Text), EFI_SUCCESS);
  EXPECT_EQ (Text, "");
}

/** An EEPROM that answers the header and the area length byte, nothing after them. **/
class HEADER_ONLY_EEPROM : public sim::SMBUS_SLAVE {
public:
  explicit HEADER_ONLY_EEPROM (std::vector<UINT8> Image) : mImage (std::move (Image)) {}
  BOOLEAN ReadByteData (UINT8 Command, UINT8 *Data) override
  {
    if (Command > 9 || Command >= mImage.size ()) {
      return FALSE;
    }
    *Data = mImage[Command];
    return TRUE;
  }

private:
  std::vector<UINT8> mImage;
};

/** What the EEPROM does in an attempt-loop case. **/
enum class EEPROM { Answers, FailsFirst, Absent, HeaderOnly };

/** What is asked of the reader. **/
enum class ASK { ProductName, Header, NoDestination };

/** The attempt loop of GetFruData at one debug level. **/
struct ATTEMPT_CASE {
  const char             *Name;
  EEPROM                 Eeprom;
  UINT32                 FailFirst;       // EEPROM::FailsFirst: attempts that fail
  UINT32                 DebugLevel;      // 0: the board's
  ASK                    Ask;
  UINT32                 Status;
  std::string            Console;
  const char             *Text;           // product name read; nullptr: out pointer untouched
  std::optional<UINT64>  Transactions;
  UINT64                 MinUs;           // virtual time of the call
  UINT64                 MaxUs;           // 0: not bounded
};

/** "GetFruData failed at Byte N\n" Count times. **/
std::string
Failures (
  int  Count,
  int  Byte = 0
  )
{
  std::string Text;
  for (int Attempt = 0; Attempt < Count; Attempt++) {
    Text += "GetFruData failed at Byte " + std::to_string (Byte) + "\n";
  }
  return Text;
}

TEST_F (FruReaderTest, AttemptsAreRetriedCountedAndWaitedFor)
{
  const ATTEMPT_CASE Cases[] = {
    { "DeviceThatFailsTwiceIsRetried", EEPROM::FailsFirst, 2, 0, ASK::ProductName, 0x00000000,
      Failures (2) + "GetFru Counter end value : 2\n", "FROST CREEK", std::nullopt, 0, 0 },
    { "OneFailedAttemptIsCountedToo", EEPROM::FailsFirst, 1, 0, ASK::Header, 0x00000000,
      Failures (1) + "GetFru Counter end value : 1\n", nullptr, std::nullopt, 0, 0 },
    // The 100 error lines kept off the wire, for the timing: 100 waits of
    // 1 ms, each after an address phase of 110 us and its polling.
    { "AbsentDeviceCostsOneHundredAttemptsPerRead", EEPROM::Absent, 0, DEBUG_INFO, ASK::ProductName, 0x80000007,
      "GetFru Counter end value : 100\n", nullptr, 100, 100u * (1000u + 110u), 130000 },
    { "AbsentDeviceReportsEveryFailedAttempt", EEPROM::Absent, 0, 0, ASK::Header, 0x80000007,
      Failures (100) + "GetFru Counter end value : 100\n", nullptr, 100, 100u * (1000u + 110u), 0 },
    // Every attempt with no destination fails and waits.
    { "NoDestinationFailsEveryAttempt", EEPROM::Answers, 0, DEBUG_INFO, ASK::NoDestination, 0x80000002,
      "GetFru Counter end value : 100\n", nullptr, 0, 100000, 0 },
    // Nothing printed at this level, so the time is that of the waits alone:
    // 100 of 1 ms, the last one included.
    { "EveryFailedAttemptIsFollowedByItsWait", EEPROM::Answers, 0, DEBUG_VERBOSE, ASK::NoDestination, 0x80000002,
      "", nullptr, 0, 100u * 1000u, 100u * 1000u + 900u },
    // The area starts at offset 8: its third byte is the first one refused.
    // The field reader then gives success with no field.
    { "AreaThatCannotBeReadGivesNoField", EEPROM::HeaderOnly, 0, DEBUG_ERROR, ASK::ProductName, 0x00000000,
      Failures (100, 2), nullptr, std::nullopt, 0, 0 },
  };
  for (const ATTEMPT_CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    mDescription = BOARD_DESCRIPTION{};
    mDescription.FruImage = Image (BoardArea ({ Field ("Board Maker"), Field ("FROST CREEK"), Field ("SN-0001"),
                                                Field ("K79546-201"), Field ("") }));
    if (Case.Eeprom == EEPROM::Absent) {
      mDescription.FruImage.reset ();
    }
    mDescription.FruFaults.FailFirst = (Case.Eeprom == EEPROM::FailsFirst) ? Case.FailFirst : 0;
    if (Case.DebugLevel != 0) {
      mDescription.DebugLevel = Case.DebugLevel;
    }
    Build ();
    std::unique_ptr<HEADER_ONLY_EEPROM> HeaderOnly;
    if (Case.Eeprom == EEPROM::HeaderOnly) {
      HeaderOnly = std::make_unique<HEADER_ONLY_EEPROM>(*mDescription.FruImage);
      mSmbus->AttachSlave (FixedPcdGet8 (PcdFruSmbusAddress), HeaderOnly.get ());
      Mark ();
    }
    const UINT64 TimerReadsBefore = mPch.PmTimer->Reads ();

    EFI_STATUS  Status;
    std::string Text;
    UINT8       Header[8];
    mText   = mSentinel;
    mLength = 0xA5;
    switch (Case.Ask) {
      case ASK::ProductName:   Status = Read (GetBoardProductName, &Text); break;
      case ASK::Header:        Status = GetFruData (0, sizeof Header, Header); break;
      case ASK::NoDestination: Status = GetFruData (0, 1, nullptr); break;
    }
    EXPECT_EQ (StatusTo32 (Status), Case.Status);
    EXPECT_EQ (Console (), Case.Console);
    if (Case.Text != nullptr) {
      EXPECT_EQ (Text, Case.Text);
    } else {
      EXPECT_EQ (mText, mSentinel);   // out pointer untouched
      EXPECT_EQ (mLength, 0xA5);
    }
    if (Case.Ask == ASK::NoDestination) {
      EXPECT_EQ (Transactions (), 0u);
    }
    if (Case.Transactions.has_value ()) {
      EXPECT_EQ (Transactions (), *Case.Transactions);
    }
    EXPECT_GE (ElapsedUs (), Case.MinUs);
    if (Case.MaxUs != 0) {
      EXPECT_LT (ElapsedUs (), Case.MaxUs);
    }
    // What the waits cost the host is their timer reads: one each 500 ns of
    // virtual time at most, about 2000 per millisecond waited.
    EXPECT_LE (mPch.PmTimer->Reads () - TimerReadsBefore, 2200u * (ElapsedUs () / 1000u + 1u));
  }
}

TEST_F (FruReaderTest, GetFruDataArguments)
{
  std::vector<UINT8> Eeprom (256);
  for (size_t Index = 0; Index < Eeprom.size (); Index++) {
    Eeprom[Index] = static_cast<UINT8>(Index ^ 0x5A);
  }
  mDescription.FruImage   = Eeprom;
  mDescription.DebugLevel = DEBUG_INFO;
  Build ();

  // Offsets are the command byte: they wrap at 256.
  UINT8 Bytes[4] = {};
  EXPECT_EQ (GetFruData (0xFE, sizeof Bytes, Bytes), EFI_SUCCESS);
  EXPECT_EQ (Bytes[0], 0xFE ^ 0x5A);
  EXPECT_EQ (Bytes[1], 0xFF ^ 0x5A);
  EXPECT_EQ (Bytes[2], 0x00 ^ 0x5A);
  EXPECT_EQ (Bytes[3], 0x01 ^ 0x5A);

  Mark ();
  EXPECT_EQ (GetFruData (0, 0, Bytes), EFI_SUCCESS);
  EXPECT_EQ (Transactions (), 0u);
  EXPECT_EQ (Console (), "");
}

TEST_F (FruReaderTest, PoolExhaustion)
{
  struct CASE { UINT32 Pool; UINT32 Status; BOOLEAN Untouched; } Cases[] = {
    { 0,  0x00000000, TRUE  },   // no room for the area: treated as no area
    { 64, 0x80000005, TRUE  },   // the area fits, the 128-byte copy does not
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Pool);
    mDescription.PoolBudget = Case.Pool;
    Build ();
    EFI_STATUS Status = Read (GetBoardProductName, nullptr);
    EXPECT_EQ (StatusTo32 (Status), Case.Status);
    EXPECT_EQ (mText == mSentinel, Case.Untouched);
  }
}

TEST_F (FruReaderTest, ArbitraryAreaContentsYieldOnlyTextFromInsideTheArea)
{
  // Random board areas of 1 to 8 units behind a valid header: whatever the
  // type/length bytes say, a field is a run of bytes of that area.
  UINT32 Seed = 0x2545F491;
  auto   Next = [&Seed]() {
    Seed ^= Seed << 13;
    Seed ^= Seed >> 17;
    Seed ^= Seed << 5;
    return Seed;
  };
  for (int Round = 0; Round < 8; Round++) {
    SCOPED_TRACE (Round);
    UINT8              Units = static_cast<UINT8>(1 + Next () % 8);
    std::vector<UINT8> Area (Units * 8u);
    for (auto &Byte : Area) {
      Byte = static_cast<UINT8>(Next ());
      Byte = Byte == 'Q' ? 'q' : Byte;   // 'Q' marks pool bytes outside any buffer
    }
    Area[1] = Units;
    // Bias the type/length bytes towards short fields so that later fields are reached.
    Area[6] = static_cast<UINT8>(0xC0 | (Next () % 12));
    mDescription.FruImage = Image (Area);
    mDescription.DebugLevel = DEBUG_INFO;
    Build ();
    const std::string Inside (Area.begin (), Area.end ());
    for (FIELD_READER Reader : { GetBoardProductName, GetBoardSerialNumber, GetBoardPartNumber }) {
      std::string Text;
      ASSERT_EQ (Read (Reader, &Text), EFI_SUCCESS);
      EXPECT_LE (Text.size (), 63u);
      EXPECT_NE (Inside.find (Text), std::string::npos) << Text;
    }
  }
}

} // namespace
