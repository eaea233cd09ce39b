/** @file
  The providers of the setup side of a boot: the attribute store behind its
  two PPIs, the PCD PPI, the platform id and namespace map PPIs, and their
  board description keys. PPIs are called as the module calls them, from a
  boot; their effect on the module is seen in the record, the HOBs and the
  report parts.
**/
#include <Board/BoardToml.h>
#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>
#include <Board/SetupApply.h>
#include <Formats/SetupDefaults/SetupImage.h>

#include <Library/PeiServicesLib.h>
#include <Ppi/AttributeDirect.h>
#include <Ppi/AttributeRead.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sim::BOARD_DESCRIPTION;
using sim::BOOT_RESULT;

// Written out again from the PPI definitions of the attribute store module.
constexpr EFI_GUID READ_PPI_GUID   = { 0xFB8FA83B, 0xA221, 0x4A10, { 0xB4, 0xEC, 0x95, 0xFA, 0xFD, 0x91, 0xA9, 0x28 } };
// Used in two roles below: to locate the direct PPI, and as the namespace its attributes are asked
// under.
constexpr EFI_GUID DIRECT_PPI_GUID = { 0x63D1E4D5, 0x7CC4, 0x4711, { 0xAF, 0xB7, 0x25, 0xE0, 0xC3, 0xB5, 0x19, 0xD6 } };
constexpr EFI_GUID ATTRIBUTE_NAMESPACE  = { 0xDB4B9AA9, 0x459A, 0x488C, { 0xA3, 0xE6, 0x07, 0xE6, 0x3C, 0xF2, 0x03, 0x08 } };
constexpr EFI_GUID SOCKET_COMMON_RC     = { 0x4402CA38, 0x808F, 0x4279, { 0xBC, 0xEC, 0x5B, 0xAF, 0x8D, 0x59, 0x09, 0x2F } };

// Statuses in their 32-bit form, with the error flag in bit 31. Results of PPI calls go through
// StatusTo32 before they are compared with these.
constexpr UINT32 SUCCESS          = 0x00000000;
constexpr UINT32 BUFFER_TOO_SMALL = 0x80000005;
constexpr UINT32 DEVICE_ERROR     = 0x80000007;
constexpr UINT32 NOT_FOUND        = 0x8000000E;

// Makes a new board on each call, so a test can change its copy without affecting the next one.
// The built-in board "default" has to exist, as the lookup result is used unchecked.
BOARD_DESCRIPTION
DefaultBoard ()
{
  return sim::FindBuiltinBoard ("default")->Make ();
}

/** The JSON of the report part under Key, or null. **/
nlohmann::ordered_json
PartJson (
  const BOOT_RESULT  &Result,
  const std::string  &Key
  )
{
  // A part that has the key but no JSON is passed over, which also keeps the dereference valid.
  for (const sim::REPORT_PART &Part : Result.Parts) {
    if (Part.JsonKey == Key && Part.Json != nullptr) {
      return *Part.Json;
    }
  }

  // Becomes a JSON null, which callers can tell from a real part with is_object.
  return nullptr;
}

/** Data of the first "SocketCommonRcConfig" HOB; empty when there is none. **/
std::vector<UINT8>
CommonRcHob (
  const BOOT_RESULT  &Result
  )
{
  for (const sim::HOB_INFO &Hob : Result.Hobs) {
    if (Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION && std::memcmp (&Hob.Name, &SOCKET_COMMON_RC, sizeof (EFI_GUID)) == 0) {
      return Hob.Data;
    }
  }

  // A HOB that is present but carries no data gives the same result as no HOB.
  return {};
}

/** "Disabled" as the store holds it: UTF-16LE with its NUL. **/
std::vector<UINT8>
Utf16 (
  const char  *Text
  )
{
  // Each character becomes its own byte and a zero, so this fits ASCII text only. "Disabled" gives
  // 8 * 2 + 2 = 18 bytes and "12TB" gives 10, the sizes the cases below expect.
  std::vector<UINT8> Bytes;
  for (const char *C = Text; *C != '\0'; C++) {
    Bytes.push_back (static_cast<UINT8>(*C));
    Bytes.push_back (0);
  }
  Bytes.push_back (0);
  Bytes.push_back (0);
  return Bytes;
}

// The PPIs exist only during a boot, so the cases run in the AfterEntry callback; the report is
// checked once RunBoot has returned.
TEST (AttributeStoreTest, ReadAndDirectPpisServeTheStoreAsTheirMembersSay)
{
  struct CASE {
    const char            *Name;
    bool                  Direct;
    const char16_t        *Attribute;
    const EFI_GUID        *Namespace;
    // Capacity passed in through the size argument; the direct PPI has no caller buffer and its
    // cases leave this 0.
    UINT16                BufferSize;     // read PPI only
    UINT32                Status;
    // On success, and when the buffer is too small, this is the value's size. On the other errors
    // it is whatever went in: 64 for the read PPI, 0 for the direct one.
    UINT16                Size;           // size written back
    std::vector<UINT8>    Value;          // bytes read; empty: buffer untouched
  };
  // The 18-byte value is tried with 64, 18 and 17 bytes of room: an exact fit succeeds, one byte
  // less fails but still reports 18. The two PPIs use different namespaces, and each is also asked
  // with the other's, which must find nothing.
  const std::vector<CASE> Cases = {
    { "Text",              false, u"NodeInterleave", &ATTRIBUTE_NAMESPACE,  64, SUCCESS,          18, Utf16 ("Disabled") },
    { "ExactBuffer",       false, u"NodeInterleave", &ATTRIBUTE_NAMESPACE,  18, SUCCESS,          18, Utf16 ("Disabled") },
    { "BufferTooSmall",    false, u"NodeInterleave", &ATTRIBUTE_NAMESPACE,  17, BUFFER_TOO_SMALL, 18, {} },
    { "RawBytes",          false, u"NvdimmErrInj",   &ATTRIBUTE_NAMESPACE,   1, SUCCESS,           1, { 0x02 } },
    { "Missing",           false, u"NoSuchThing",    &ATTRIBUTE_NAMESPACE,  64, NOT_FOUND,        64, {} },
    { "SetToFail",         false, u"MemOpMode",      &ATTRIBUTE_NAMESPACE,  64, DEVICE_ERROR,     64, {} },
    { "OtherNamespace",    false, u"NodeInterleave", &DIRECT_PPI_GUID, 64, NOT_FOUND,        64, {} },
    { "DirectText",        true,  u"MemoryMappedIOH", &DIRECT_PPI_GUID, 0, SUCCESS,          10, Utf16 ("12TB") },
    { "DirectMissing",     true,  u"NoSuchThing",    &DIRECT_PPI_GUID,  0, NOT_FOUND,         0, {} },
    { "DirectSetToFail",   true,  u"MemOpMode",      &DIRECT_PPI_GUID,  0, DEVICE_ERROR,      0, {} },
    { "DirectOtherNamespace", true, u"NodeInterleave", &ATTRIBUTE_NAMESPACE, 0, NOT_FOUND,         0, {} },
  };

  BOARD_DESCRIPTION Board = DefaultBoard ();
  // One failure entry covers both PPIs: SetToFail and DirectSetToFail expect the same status from
  // it.
  sim::SetAttributeFailure (Board, "MemOpMode", DEVICE_ERROR);
  sim::BOOT_OPTIONS Options;
  // Cases is captured by reference, which holds because RunBoot calls back while it is still in
  // scope. A failed ASSERT in here leaves the callback, not the test.
  Options.AfterEntry = [&Cases](VOID *) {
    ATTRIBUTE_READ_PPI   *Read   = nullptr;
    ATTRIBUTE_DIRECT_PPI *Direct = nullptr;
    ASSERT_EQ (PeiServicesLocatePpi (&READ_PPI_GUID, 0, nullptr, reinterpret_cast<VOID **>(&Read)), EFI_SUCCESS);
    ASSERT_EQ (PeiServicesLocatePpi (&DIRECT_PPI_GUID, 0, nullptr, reinterpret_cast<VOID **>(&Direct)),
               EFI_SUCCESS);
    for (const CASE &Case : Cases) {
      SCOPED_TRACE (Case.Name);
      // CHAR16 is a type of its own, so the u"" literal needs a cast; both hold 16-bit units.
      const CHAR16 *Name = reinterpret_cast<const CHAR16 *>(Case.Attribute);
      if (Case.Direct) {
        UINT16 Size  = 0;
        VOID   *Value = nullptr;
        EXPECT_EQ (StatusTo32 (Direct->GetAttribute (Direct, Case.Namespace, Name, &Size, &Value)), Case.Status);
        EXPECT_EQ (Size, Case.Size);
        // Without an expected value, only status and size are checked, not the pointer.
        if (!Case.Value.empty ()) {
          ASSERT_NE (Value, nullptr);
          EXPECT_EQ (std::vector<UINT8>(static_cast<UINT8 *>(Value), static_cast<UINT8 *>(Value) + Size), Case.Value);
        }
        continue;
      }

      // The filler makes stray writes visible: all 64 bytes are compared, not just the value.
      std::vector<UINT8> Buffer (64, 0xEE);
      UINT16             Size = Case.BufferSize;
      EXPECT_EQ (StatusTo32 (Read->ReadAttribute (Read, Case.Namespace, Name, nullptr, &Size, Buffer.data ())),
                 Case.Status);
      EXPECT_EQ (Size, Case.Size);
      std::vector<UINT8> Expected = Case.Value;
      // Pads the expected value with the same filler: the one-byte NvdimmErrInj case expects 02
      // and then 63 bytes of EE. A failed read expects 64 bytes of EE, an untouched buffer.
      Expected.resize (64, 0xEE);
      EXPECT_EQ (Buffer, Expected);
    }
  };
  BOOT_RESULT Result = sim::RunBoot (Board, Options);

  // Every read is counted in the report, repeated reads once with their count.
  nlohmann::ordered_json Store = PartJson (Result, "attribute_store");
  ASSERT_TRUE (Store.is_object ());
  bool Counted = false;
  for (const auto &Read : Store["reads"]) {
    if (Read["ppi"] == "read" && Read["name"] == "NodeInterleave" && Read["status"] == "0x00000000") {
      // The Text and ExactBuffer cases each read this attribute successfully, hence at least 2.
      // The too-small and wrong-namespace reads end in other statuses and do not match.
      Counted = Read["count"].get<int>() >= 2;
    }
  }
  EXPECT_TRUE (Counted) << Store.dump (1);
}

/** The store's switches seen from the module: which PPIs exist, what it read, the setup byte. **/
TEST (AttributeStoreTest, SwitchesChangeWhatTheModuleFinds)
{
  struct CASE {
    const char    *Name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    VOID          (*Change)(BOARD_DESCRIPTION &);
    bool          ReadPpi;
    bool          DirectPpi;
    // Expected byte 0xDD of the record. A missing read PPI and a failing "MemOpMode" both lead to
    // 0x01 here, and to 0x1C in the HOB byte below.
    UINT8         SetupByte;
    // Expected byte 11 of the "SocketCommonRcConfig" HOB.
    UINT8         Byte11;
    const char    *MemOpModeReads;   // statuses of the reads of "MemOpMode", in order
  } Cases[] = {
    { "AsBuilt", [](BOARD_DESCRIPTION &) {}, true, true, 0xA5, 0x01, "0x00000000" },
    { "NoReadPpi", [](BOARD_DESCRIPTION &B) { B.AttributeReadPpi = FALSE; }, false, true, 0x01, 0x1C, "" },
    { "NoDirectPpi", [](BOARD_DESCRIPTION &B) { B.AttributeDirectPpi = FALSE; }, true, false, 0xA5, 0x01, "0x00000000" },
    // 19 characters: 40 bytes, more than the 32-byte first buffer, so the value is read twice.
    { "LongValueReadTwice", [](BOARD_DESCRIPTION &B) { sim::SetAttributeText (B, "MemOpMode", "SingleRankSpareMode"); },
      true, true, 0xA5, 0x00, "0x80000005 0x00000000" },
    { "FailingAttribute", [](BOARD_DESCRIPTION &B) { sim::SetAttributeFailure (B, "MemOpMode", 0x80000007); },
      true, true, 0x01, 0x1C, "0x80000007" },
  };

  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    // A board for each case, so that one case's switch does not reach the next.
    BOARD_DESCRIPTION Board = DefaultBoard ();
    Case.Change (Board);
    BOOT_RESULT Result = sim::RunBoot (Board);
    ASSERT_TRUE (Result.Record.has_value ());
    EXPECT_EQ ((*Result.Record)[0xDD], Case.SetupByte);
    std::vector<UINT8> Hob = CommonRcHob (Result);
    // Byte 11 is read next, so at least 12 bytes must be there. This also requires the HOB in the
    // cases where attributes could not be read.
    ASSERT_GE (Hob.size (), 12u);
    EXPECT_EQ (Hob[11], Case.Byte11);

    bool HasRead   = false;
    bool HasDirect = false;
    for (const EFI_GUID &Ppi : Result.Ppis) {
      // The flag is kept once set, so the position of the PPI in the list does not matter.
      HasRead   = HasRead || std::memcmp (&Ppi, &READ_PPI_GUID, sizeof Ppi) == 0;
      HasDirect = HasDirect || std::memcmp (&Ppi, &DIRECT_PPI_GUID, sizeof Ppi) == 0;
    }
    EXPECT_EQ (HasRead, Case.ReadPpi);
    EXPECT_EQ (HasDirect, Case.DirectPpi);

    // The dispatcher asks the direct PPI for "FlexRatioOverrideControl" on every call.
    nlohmann::ordered_json Store = PartJson (Result, "attribute_store");
    std::string            MemOpMode;
    bool                   DirectRead = false;
    for (const auto &Read : Store["reads"]) {
      if (Read["ppi"] == "read" && Read["name"] == "MemOpMode") {
        // Joins the statuses with single spaces. The long value gives "0x80000005 0x00000000", too
        // small and then read; without the read PPI nothing is appended and the empty string is
        // expected.
        MemOpMode += (MemOpMode.empty () ? "" : " ") + Read["status"].get<std::string>();
      }
      DirectRead = DirectRead || (Read["ppi"] == "direct" && Read["name"] == "FlexRatioOverrideControl");
    }
    EXPECT_EQ (MemOpMode, Case.MemOpModeReads) << Store.dump (1);
    EXPECT_EQ (DirectRead, Case.DirectPpi) << Store.dump (1);
  }
}

/** PCD token 29 after the IIO overlay: bit 1 set with kernel DMA protection on, else 0. **/
TEST (PcdPpiTest, TokenTwentyNineFollowsTheKernelDmaProtection)
{
  struct CASE {
    const char    *Name;
    UINT8         Initial;
    bool          Protection;
    // With protection on, bit 1 is added to the initial value: 0x01 becomes 0x03 and 0x00 becomes
    // 0x02. With it off the whole token is cleared, so 0x03 becomes 0x00.
    UINT8         Final;
    // Follows bit 0 of the initial token value while protection is on, and is 0 with it off even
    // though that case starts from 0x03.
    UINT8         Byte3054;
  } Cases[] = {
    { "OnWithBitZero",    0x01, true,  0x03, 0x01 },
    { "OnWithoutBitZero", 0x00, true,  0x02, 0x00 },
    { "Off",              0x03, false, 0x00, 0x00 },
  };

  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    BOARD_DESCRIPTION Board = DefaultBoard ();
    // Replaces the board's whole list of 8-bit tokens, leaving token 29 as its one entry.
    Board.PcdTokens8 = { { 29, Case.Initial } };
    // These five attributes are the same in each case, so differences in the results come from the
    // initial token and KernelDmaProtection alone.
    sim::SetAttributeText (Board, "ProcVirtualization", "Enabled");
    sim::SetAttributeText (Board, "MmioAbove4Gb", "Enabled");
    sim::SetAttributeText (Board, "IoatEngine", "Enabled");
    sim::SetAttributeText (Board, "SnoopHldOff", "Roll2KCycles");
    sim::SetAttributeText (Board, "BootMode", "Uefi");
    sim::SetAttributeText (Board, "KernelDmaProtection", Case.Protection ? "Enabled" : "Disabled");

    BOOT_RESULT Boot;
    // Gives one result for each variable asked for, and fills Boot with the boot behind them,
    // whose report is read below.
    auto        Results = sim::ApplySetupVariables (Board, { "SocketIioConfig" }, &Boot);
    ASSERT_EQ (Results.size (), 1u);
    EXPECT_EQ (Results[0].Status, SUCCESS);
    ASSERT_TRUE (Results[0].Data.has_value ());
    // at() throws if the data is too short, which fails the test instead of reading past the end.
    EXPECT_EQ (Results[0].Data->at (3054), Case.Byte3054);
    EXPECT_EQ (Results[0].Data->at (1), Case.Protection ? 1 : 0);

    nlohmann::ordered_json Pcd = PartJson (Boot, "pcd");
    EXPECT_EQ (Pcd["tokens"]["29"]["initial"], Case.Initial);
    EXPECT_EQ (Pcd["tokens"]["29"]["final"], Case.Final);
    // Exactly one write in each case, the one that clears the token included.
    EXPECT_EQ (Pcd["tokens"]["29"]["sets"], 1);
  }
}

/** The namespace map, asked with the platform id PPI's id or 0xFFFF, writes its rows before the attribute rows. **/
TEST (PlatformMapTest, MapRowsReachTheVariableOnlyWhenTheMapAnswers)
{
  struct CASE {
    const char    *Name;
    const char    *Toml;
    // 0xFFFF stands for "no platform id": the module passes it when the id PPI is absent, and a
    // map made for that id then answers.
    UINT16        AskedFor;
    // 0x5A is the map row's value and 0xA5 the one found when no map row is written. A map that
    // fails with an error gives 0x01 instead of falling back to 0xA5.
    UINT8         SetupByte;
    // Empty means the console is not checked, not that it has to be silent.
    const char    *Console;
  } Cases[] = {
    { "IdFromThePpi", "", 0x0102, 0x5A, "" },
    { "NoIdPpiAsksForNone", "[platform_id]\npresent = false\n", 0xFFFF, 0xA5, "" },
    { "NoIdPpiMapForIdFFFF", "[platform_id]\npresent = false\n[namespace_map]\nplatform_id = 0xFFFF\n", 0xFFFF, 0x5A,
      "" },
    { "MapFails", "[namespace_map]\nstatus = 0x80000007\n", 0x0102, 0x01,
      "GetPlatformMap() Call Back returned Device Error, instead of Success or Not Found.\n" },
    // A row that claims more bytes than a row holds is not written.
    { "RowTooLong",
      "[[namespace_map.entry]]\nvariable = \"SocketCommonRcConfig\"\ncount = 5\nrows = [ { offset = 8, data = \"5a\" } ]\n",
      0x0102, 0xA5, "" },
  };

  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    BOARD_DESCRIPTION Board;
    std::string       Error;
    // The base line has to come first: after a table header, TOML would take "base" as a key of
    // that table.
    ASSERT_TRUE (sim::ParseBoardDescription (std::string ("base = \"namespace-map\"\n") + Case.Toml, "", &Board, &Error))
      << Error;
    BOOT_RESULT Result = sim::RunBoot (Board);
    ASSERT_TRUE (Result.Record.has_value ());
    EXPECT_EQ ((*Result.Record)[0xDD], Case.SetupByte);
    nlohmann::ordered_json Map = PartJson (Result, "platform_map");
    // The map is asked once in a boot, also when it fails or has no answer for the id.
    ASSERT_EQ (Map["asked_for"].size (), 1u) << Map.dump (1);
    EXPECT_EQ (Map["asked_for"][0]["platform_id"], Case.AskedFor);
    if (*Case.Console != '\0') {
      EXPECT_NE (Result.Com1.find (Case.Console), std::string::npos) << Result.Com1;
    }
  }
}

// The pad name in the expected message is 16 characters long and cannot fit the one-byte HOB. The
// HOB list is walked by the lengths in its headers, so a name written past that HOB would damage
// what follows; finding the later HOBs shows that the list is whole.
TEST (SetupHobTest, ShortGpioNameBufferHobOfAnotherModuleLeavesTheHobListWhole)
{
  // Running in place, the reset-domain message names a pad through the GPIO
  // name buffer HOB; another module left one of a single byte.
  const char *Text = R"(
    base = "default"
    [pei]
    module_globals_writable = false
    [[gpio.board_table]]
    pad = 0x0302000C
    word0 = 0x07000007
    [[setup.hob]]
    guid = "9AE3138D-4EBF-4E90-8796-11D31004600A"
    data = "00"
  )";
  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (sim::ParseBoardDescription (Text, ".", &Board, &Error)) << Error;

  BOOT_RESULT Result;
  // Runs the boot and looks for the setup HOB in its list; Result receives the same boot for the
  // checks on record and console.
  auto Applied = sim::ApplySetupVariables (Board, { "SocketCommonRcConfig" }, &Result);
  ASSERT_TRUE (Result.Record.has_value ()) << "the record HOB is found after the name was formed";
  EXPECT_NE (Result.Com1.find ("GPIO ERROR: Only GPD group pads can use GpioDswReset: GPIO_ME_SMB0_CLK\n"),
             std::string::npos) << Result.Com1;
  ASSERT_EQ (Applied.size (), 1u);
  EXPECT_EQ (Applied[0].Status, SUCCESS);
  EXPECT_TRUE (Applied[0].Data.has_value ()) << "setup apply finds the setup HOB";
  EXPECT_FALSE (CommonRcHob (Result).empty ());
}

TEST (SetupHobTest, AHobBeforeTheModuleThatDoesNotFitIsABootErrorNotReportedAsBuilt)
{
  // 64 KiB of HOB space holds the 65528-byte HOB of 65504 data bytes only
  // without the PEI Foundation's own HOBs: the second one cannot be built.
  const std::string Data = [] {
    // Writes the bytes as "5a 5a ... 5a", with a space before each but the first.
    std::string Text;
    for (size_t Index = 0; Index < 65504; Index++) {
      Text += Index == 0 ? "5a" : " 5a";
    }
    return Text;
  } ();
  // The small HOB comes first and must still be built, so the report has to tell the two outcomes
  // apart. The large one is 65504 data bytes plus a 24-byte header, 65528 in all, which still fits
  // the 16-bit HOB length.
  const std::string Text = "base = \"default\"\n[[setup.hob]]\nvariable = \"PchSetup\"\ndata = \"01 02\"\n"
                           "[[setup.hob]]\nvariable = \"SocketCommonRcConfig\"\ndata = \"" + Data + "\"\n";
  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (sim::ParseBoardDescription (Text, ".", &Board, &Error)) << Error;
  BOOT_RESULT Result = sim::RunBoot (Board);
  // The whole list is compared, so a second boot error would fail the test too.
  EXPECT_EQ (Result.BootErrors, (std::vector<std::string>{
               "build the HOB SocketCommonRcConfig (65504 bytes) before the module: no room in the HOB list" }));
  std::vector<std::string> Lines;
  for (const sim::REPORT_PART &Part : Result.Parts) {
    if (Part.JsonKey == "setup") {
      Lines = Part.Lines;
    }
  }
  // Matches complete lines, so the "built" and "not built" wordings cannot be mistaken for each
  // other.
  auto Has = [&](const std::string &Line) { return std::find (Lines.begin (), Lines.end (), Line) != Lines.end (); };
  EXPECT_TRUE (Has ("HOB built before the module: PchSetup, 2 bytes"));
  EXPECT_TRUE (Has ("HOB not built before the module (no room in the HOB list): SocketCommonRcConfig, 65504 bytes"));
  EXPECT_FALSE (Has ("HOB built before the module: SocketCommonRcConfig, 65504 bytes"));
}

TEST (SetupHobTest, ARecordUnderTheRecordGuidBuiltBeforeTheModuleIsCountedNotShown)
{
  // Another module left a HOB under the record's GUID whose board id (at
  // 68h) is 77h; the module still builds its own record (FROST CREEK, 14h).
  std::string Fake (272 * 3, '0');
  for (size_t Index = 0; Index < 272; Index++) {
    // Each byte takes three characters, two digits and a space, so byte 0x68 starts at character
    // 312. Replacing three with three keeps the other positions in place.
    Fake.replace (Index * 3, 3, Index == 0x68 ? "77 " : "00 ");
  }
  // The last character is dropped because it is a space with no byte after it.
  const std::string Text = "base = \"default\"\n[[setup.hob]]\nguid = \"1E2ACC41-E26A-483D-AFC7-A056C34E087B\"\n"
                           "data = \"" + Fake.substr (0, Fake.size () - 1) + "\"\n";
  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (sim::ParseBoardDescription (Text, ".", &Board, &Error)) << Error;
  BOOT_RESULT Result = sim::RunBoot (Board);
  ASSERT_TRUE (Result.Record.has_value ());
  EXPECT_EQ ((*Result.Record)[0x68], 0x14) << "the module's own record, not the first HOB of its GUID";
  EXPECT_EQ (Result.ForeignRecordHobs, 1u);

  // The counterpart: a board without such a HOB counts none, so the module's own record is not
  // counted as foreign.
  EXPECT_EQ (sim::RunBoot (DefaultBoard ()).ForeignRecordHobs, 0u);

  // A defaults record under that GUID: the module builds its HOB before the
  // record's own, and the report still shows the record.
  setup::SETUP_FILE  File = setup::DefaultSetupFile ();
  setup::SETUP_RECORD Shadow;
  ASSERT_TRUE (setup::ParseGuid ("1E2ACC41-E26A-483D-AFC7-A056C34E087B", &Shadow.VendorGuid));
  Shadow.Name = "Fake";
  Shadow.Data.assign (272, 0);
  Shadow.Data[0x68] = 0x77;
  // Put at the front of the first section, so that its HOB is built ahead of the record and a
  // search for the first HOB of that GUID would hit it.
  File.Sections[0].Records.insert (File.Sections[0].Records.begin (), Shadow);
  std::vector<uint8_t> Bytes;
  ASSERT_TRUE (setup::BuildSetupFile (File, &Bytes, &Error)) << Error;
  BOARD_DESCRIPTION WithShadow = DefaultBoard ();
  WithShadow.SetupDefaultsFile = std::vector<UINT8> (Bytes.begin (), Bytes.end ());
  BOOT_RESULT Shadowed = sim::RunBoot (WithShadow);
  ASSERT_TRUE (Shadowed.Record.has_value ());
  EXPECT_EQ ((*Shadowed.Record)[0x68], 0x14);
  EXPECT_EQ (Shadowed.Record->size (), 272u);
  // This HOB was built by the module itself, from the defaults file, and still counts as foreign
  // because it is not the record.
  EXPECT_EQ (Shadowed.ForeignRecordHobs, 1u);
}

// One description sets keys of each setup table, and the parsed fields are compared directly; no
// boot is run.
TEST (SetupBoardTomlTest, SetupKeysSetTheirFields)
{
  const char *Text = R"(
    base = "default"

    [setup]
    [[setup.hob]]
    variable = "SocketCommonRcConfig"
    data = "00 01 02"
    [[setup.hob]]
    guid = "ACD56900-DEFC-4127-DE12-32A0D269462F"
    data = "ff"

    [attributes]
    direct_ppi = false
    clear = true
    [attributes.text]
    NodeInterleave = "Enabled"
    [attributes.bytes]
    SgxEpoch0 = "01 02 03 04 05 06 07 08"
    [attributes.fail]
    MemOpMode = 0x80000007

    [platform_id]
    id = 0x0042

    [namespace_map]
    platform_id = 0x0042
    [[namespace_map.entry]]
    variable = "Setup"
    rows = [ { offset = 146, data = "01" }, { offset = 200, data = "01 02 03 04" } ]

    [pcd]
    tokens = { 29 = 0x01, 30 = 0x7F }
  )";
  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (sim::ParseBoardDescription (Text, "", &Board, &Error)) << Error;

  EXPECT_TRUE (Board.SetupDefaultsFile.has_value ());   // the base board's built-in file
  // Order matters: the HOBs are kept as written, one named by variable and one by GUID.
  ASSERT_EQ (Board.SetupHobs.size (), 2u);
  EXPECT_EQ (std::memcmp (&Board.SetupHobs[0].VariableGuid, &SOCKET_COMMON_RC, sizeof (EFI_GUID)), 0);
  EXPECT_EQ (Board.SetupHobs[0].Data, (std::vector<UINT8>{ 0x00, 0x01, 0x02 }));
  EXPECT_EQ (Board.SetupHobs[1].VariableGuid.Data1, 0xACD56900u);

  // Not named in the description, so it keeps its value, while direct_ppi = false turns off the
  // other PPI alone.
  EXPECT_TRUE (Board.AttributeReadPpi);
  EXPECT_FALSE (Board.AttributeDirectPpi);
  // "clear = true" drops the base board's attributes, which leaves just the two given here, the
  // text one before the bytes one.
  ASSERT_EQ (Board.Attributes.size (), 2u);
  EXPECT_EQ (Board.Attributes[0].Name, "NodeInterleave");
  // Text is stored as UTF-16 with its NUL, while the bytes of the next attribute are stored
  // exactly as given.
  EXPECT_EQ (Board.Attributes[0].Value, Utf16 ("Enabled"));
  EXPECT_EQ (Board.Attributes[1].Value, (std::vector<UINT8>{ 1, 2, 3, 4, 5, 6, 7, 8 }));
  ASSERT_EQ (Board.AttributeFailures.size (), 1u);
  EXPECT_EQ (Board.AttributeFailures[0].Status, 0x80000007u);

  EXPECT_EQ (Board.PlatformId, 0x0042);
  EXPECT_TRUE (Board.NamespaceMapPpi);
  EXPECT_EQ (Board.NamespaceMapFor, 0x0042);
  ASSERT_EQ (Board.NamespaceMap.size (), 1u);
  ASSERT_EQ (Board.NamespaceMap[0].Rows.size (), 2u);
  EXPECT_EQ (Board.NamespaceMap[0].Rows[1].Offset, 200u);
  // The row gives no count, so it comes from the data: four hex bytes make 4.
  EXPECT_EQ (Board.NamespaceMap[0].Rows[1].Count, 4u);
  EXPECT_EQ (Board.NamespaceMap[0].Rows[1].Bytes[3], 0x04);

  EXPECT_EQ (Board.PcdTokens8, (std::vector<std::pair<UINT8, UINT8>>{ { 29, 0x01 }, { 30, 0x7F } }));

  // A description of its own is built into the defaults file; "none" leaves the board without one.
  ASSERT_TRUE (sim::ParseBoardDescription ("[setup.build]\n[[setup.build.section]]\ndefault_info = [[0, 0]]\n"
                                           "[[setup.build.section.record]]\nvariable = \"SocketCommonRcConfig\"\n",
                                           "", &Board, &Error))
    << Error;
  ASSERT_TRUE (Board.SetupDefaultsFile.has_value ());
  EXPECT_GT (Board.SetupDefaultsFile->size (), 60u + 60u);
  // The base board brings a defaults file, as checked above, so this shows that "none" takes it
  // away.
  ASSERT_TRUE (sim::ParseBoardDescription ("base = \"default\"\n[setup]\ndefaults = \"none\"\n", "", &Board, &Error));
  EXPECT_FALSE (Board.SetupDefaultsFile.has_value ());
}

// Each text holds one mistake. Parsing has to fail with a message that names the key or value at
// fault and starts with the line it is on.
TEST (SetupBoardTomlTest, MistakesNameTheKeyAndTheLine)
{
  struct CASE {
    const char    *Text;
    // A part of the message, not all of it, so the line number and any further wording are left
    // open.
    const char    *Expected;
  } Cases[] = {
    { "[attributes]\nread = true\n", "unknown key 'read' in [attributes]" },
    { "[attributes.text]\nNodeInterleave = 1\n", "attributes.text.NodeInterleave must be a string" },
    { "[attributes.bytes]\nNvdimmErrInj = \"012\"\n", "attributes.bytes.NvdimmErrInj must be a string of hex bytes" },
    { "[attributes.text]\nA = \"x\"\n[attributes.bytes]\nA = \"01\"\n", "attribute 'A' is given in both" },
    { "[attributes.fail]\nMemOpMode = 0\n", "attributes.fail.MemOpMode must be a status" },
    { "[platform_id]\nid = 0x10000\n", "platform_id.id = 0x10000 is out of range (0x0 to 0xFFFF)" },
    { "[namespace_map]\n[[namespace_map.entry]]\nvariable = \"Nope\"\n", "'Nope' is not a setup variable" },
    { "[namespace_map]\n[[namespace_map.entry]]\nvariable = \"Setup\"\nrows = [ { offset = 1, data = \"0102030405\" } ]\n",
      "'data' of 1 to 4 hex bytes" },
    { "[namespace_map]\n[[namespace_map.entry]]\nguid = \"12\"\n", "guid = \"12\" is not a GUID" },
    { "[setup]\ndefaults = \"some\"\n", "setup.defaults = \"some\" is neither" },
    { "[setup]\ndefaults = \"none\"\ndefaults_file = \"x.ffs\"\n", "[setup] takes one of" },
    { "[[setup.hob]]\nvariable = \"Setup\"\n", "a setup HOB needs 'data'" },
    { "[setup.build]\n[[setup.build.section]]\nfrobnicate = 1\n", "setup.build: " },
    { "[pcd]\ntokens = { 29 = 0x100 }\n", "pcd.tokens.29 = 0x100 is out of range (0x0 to 0xFF)" },
  };

  for (const CASE &Case : Cases) {
    // A new board and error string for each text, so a message left by the previous case cannot
    // satisfy the checks.
    BOARD_DESCRIPTION Board;
    std::string       Error;
    EXPECT_FALSE (sim::ParseBoardDescription (Case.Text, "", &Board, &Error)) << Case.Text;
    EXPECT_NE (Error.find (Case.Expected), std::string::npos) << Case.Text << "\n" << Error;
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // that the message opens with "line ".
    EXPECT_EQ (Error.rfind ("line ", 0), 0u) << Error;
  }
}

} // namespace
