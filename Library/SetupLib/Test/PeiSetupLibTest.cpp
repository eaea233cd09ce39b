/** @file
  Setup defaults into HOBs and the setup field read: the variable table,
  the choice of section, the record walk and its no-data marks, damaged
  files, and ReadSetupField's paths and messages.
**/
#include "SetupFixture.h"

#include <Library/SetupLib/SetupLib.h>

namespace {

using namespace setup_test;

const EFI_GUID GUID_A = { 0xA0A0A0A0, 0x0001, 0x0002, { 1, 2, 3, 4, 5, 6, 7, 8 } };
const EFI_GUID GUID_B = { 0xB0B0B0B0, 0x0001, 0x0002, { 1, 2, 3, 4, 5, 6, 7, 8 } };
const EFI_GUID GUID_C = { 0xC0C0C0C0, 0x0001, 0x0002, { 1, 2, 3, 4, 5, 6, 7, 8 } };

const std::string NO_DEFAULTS_ASSERTION =
  "\nASSERT_EFI_ERROR (Status = Not Found)\n"
  "ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib(537): !EFI_ERROR (Status)\n";
const std::string NO_HOB_ASSERTION =
  "\nASSERT_EFI_ERROR (Status = Not Found)\n"
  "ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib(544): !EFI_ERROR (((RETURN_STATUS)(0x80000000 | (14))))\n";

RECORD
Rec (
  const EFI_GUID            &Guid,
  const std::vector<UINT8>  &Data
  )
{
  RECORD Record;
  Record.Guid = Guid;
  Record.Data = Data;
  return Record;
}

/** What one defaults file must turn into. **/
struct LOAD_CASE {
  const char                                              *Name;
  std::vector<SECTION>                                    Sections;
  UINT32                                                  Status;
  std::vector<std::pair<EFI_GUID, std::vector<UINT8>>>   Hobs;      // present, with these data bytes
  std::vector<EFI_GUID>                                   Absent;
  const char                                              *Console = "";
};

VOID
PrintTo (
  const LOAD_CASE  &Case,
  std::ostream     *Stream
  )
{
  *Stream << Case.Name;
}

RECORD
HeaderOnly (
  RECORD  Record
  )
{
  Record.HeaderOnly = TRUE;
  return Record;
}

std::vector<LOAD_CASE>
LoadCases ()
{
  RECORD StateFF = HeaderOnly (Rec (GUID_A, {}));
  StateFF.State = 0xFF;
  RECORD AttributesOnes = HeaderOnly (Rec (GUID_A, {}));
  AttributesOnes.Attributes = 0xFFFFFFFF;
  RECORD NameOnes = HeaderOnly (Rec (GUID_A, {}));
  NameOnes.NameSize = 0xFFFFFFFF;
  RECORD DataOnes = HeaderOnly (Rec (GUID_A, {}));
  DataOnes.DataSize = 0xFFFFFFFF;
  // A record the walk must not reach, laid down as raw bytes.
  std::vector<UINT8> Unreached = RecordBytes (Rec (GUID_C, { 0xCC }));
  std::vector<UINT8> StopWord  = { 0x00, 0x00, 0x00, 0x00 };
  std::vector<UINT8> StopThenRecord = StopWord;
  StopThenRecord.insert (StopThenRecord.end (), Unreached.begin (), Unreached.end ());
  // Sections whose length is 3 and 1 bytes short of a multiple of 4: the
  // next section starts at the length rounded up to 4. Each holds one
  // record of 69 bytes after 40 bytes of list and store header (109 bytes,
  // padded to 112); the second has 4 more bytes of tail (116).
  SECTION ShortByThree ({ { 1, 0 } }, { Rec (GUID_C, { 3 }) }, {}, UINT32 (109));
  SECTION ShortByOne ({ { 1, 0 } }, { Rec (GUID_C, { 3 }) }, { 0xFF, 0xFF, 0xFF, 0xFF }, UINT32 (115));

  return {
    { "SecondSectionHoldsTheDefaults",
      { { { { 1, 0 } }, { Rec (GUID_A, { 1, 1 }), Rec (GUID_C, { 3 }) } },
        { { { 0, 0 } }, { Rec (GUID_A, { 2, 2, 2 }), Rec (GUID_B, Counting (5, 0x50)) } } },
      0, { { GUID_A, { 2, 2, 2 } }, { GUID_B, Counting (5, 0x50) } }, { GUID_C } },
    { "ListedAfterOtherEntries",
      { { { { 1, 0 }, { 0, 1 }, { 0, 0 } }, { Rec (GUID_A, { 7 }) } } },
      0, { { GUID_A, { 7 } } }, {} },
    { "LaterSectionsAreNotExamined",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1 }) } }, { { { 0, 0 } }, { Rec (GUID_B, { 2 }) } } },
      0, { { GUID_A, { 1 } } }, { GUID_B } },
    { "EmptyAndInvertedListsHoldNothing",
      { { {}, { Rec (GUID_C, { 3 }) } },                                          // HeaderSize 2: no entry
        { { { 0, 0 } }, { Rec (GUID_C, { 3 }) }, {}, std::nullopt, UINT16 (1) },  // list ends before it starts
        { { { 0, 0 } }, { Rec (GUID_A, { 1 }) } } },
      0, { { GUID_A, { 1 } } }, { GUID_C } },
    { "FirstRecordOfAGuidWins",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1, 2, 3 }), Rec (GUID_B, { 9 }), Rec (GUID_A, { 4, 5, 6, 7 }) } } },
      0, { { GUID_A, { 1, 2, 3 } }, { GUID_B, { 9 } } }, {} },
    { "StateFFGivesNoDataAndTheWalkGoesOnAfterTheHeader",
      { { { { 0, 0 } }, { StateFF, Rec (GUID_B, Counting (3, 0x30)) } } },
      0, { { GUID_A, {} }, { GUID_B, Counting (3, 0x30) } }, {} },
    { "AttributesAllOnesGivesNoData",
      { { { { 0, 0 } }, { AttributesOnes, Rec (GUID_B, { 0xB1 }) } } },
      0, { { GUID_A, {} }, { GUID_B, { 0xB1 } } }, {} },
    { "NameSizeAllOnesGivesNoData",
      { { { { 0, 0 } }, { NameOnes, Rec (GUID_B, { 0xB2 }) } } },
      0, { { GUID_A, {} }, { GUID_B, { 0xB2 } } }, {} },
    { "DataSizeAllOnesGivesNoData",
      { { { { 0, 0 } }, { DataOnes, Rec (GUID_B, { 0xB3 }) } } },
      0, { { GUID_A, {} }, { GUID_B, { 0xB3 } } }, {} },
    { "WalkStopsAtTheFirstOtherStartId",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1 }) }, StopThenRecord } },
      0, { { GUID_A, { 1 } } }, { GUID_C } },
    { "SectionLengthOfFourKPlusOneIsRoundedUp",
      { ShortByThree, { { { 0, 0 } }, { Rec (GUID_A, { 1 }) } } },
      0, { { GUID_A, { 1 } } }, { GUID_C } },
    { "SectionLengthOfFourKPlusThreeIsRoundedUp",
      { ShortByOne, { { { 0, 0 } }, { Rec (GUID_B, { 2 }) } } },
      0, { { GUID_B, { 2 } } }, { GUID_C } },
    { "NoSectionForTheStandardDefaults",
      { { { { 1, 0 } }, { Rec (GUID_A, { 1 }) } }, { { { 0, 1 } }, { Rec (GUID_B, { 2 }) } } },
      0x8000000E, {}, { GUID_A, GUID_B } },
    { "NoSectionAtAll", {}, 0x8000000E, {}, {} },

    //
    // Damaged files: the walk ends where a section length is 0 or points
    // past the file, and nothing after that point is used. A section of
    // length 0 is refused before its list is read, even when the list holds
    // (0, 0): it has no end to bound its records by.
    //
    { "SectionLengthZeroIsAssertedAndEndsTheWalk",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1 }) }, {}, UINT32 (0) } },
      0x8000000E, {}, { GUID_A }, "ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib(347): SectionLength != 0\n" },
    { "SectionLengthZeroBeforeTheStandardSection",
      { { { { 1, 0 } }, { Rec (GUID_B, { 2 }) }, {}, UINT32 (0) }, { { { 0, 0 } }, { Rec (GUID_A, { 1 }) } } },
      0x8000000E, {}, { GUID_A, GUID_B }, "ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib(347): SectionLength != 0\n" },
    { "SectionLengthZeroAfterTheChosenSectionIsNotReached",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1 }) } }, { { { 0, 0 } }, { Rec (GUID_B, { 2 }) }, {}, UINT32 (0) } },
      0, { { GUID_A, { 1 } } }, { GUID_B } },
    { "SectionLongerThanTheFile",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1 }) }, {}, UINT32 (0xFFFFFF) } },
      0x8000000E, {}, { GUID_A } },
    { "NextSectionLongerThanTheFile",
      { { { { 1, 0 } }, {} }, { {}, {}, {}, UINT32 (0x40) } },   // claims 64 bytes, 36 are there
      0x8000000E, {}, {} },
    { "NextSectionHeaderCutByTheFileEnd",                        // 4 bytes left: no room for HeaderSize
      { { { { 1, 0 } }, {}, { 0x04, 0x00, 0x00, 0x00 }, UINT32 (40) } },
      0x8000000E, {}, {} },
    // A section whose length is sound but whose default-info list runs past
    // its end is stepped over, whatever the list holds; the walk goes on.
    { "DefaultInfoListPastTheSectionEnd",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1 }) }, {}, std::nullopt, UINT16 (0x4000) } },
      0x8000000E, {}, { GUID_A } },
    { "DamagedSectionBeforeTheStandardSectionIsSteppedOver",
      { { { { 1, 0 } }, { Rec (GUID_C, { 3 }) }, {}, std::nullopt, UINT16 (0x4000) },
        { { { 0, 0 } }, { Rec (GUID_A, { 1 }), Rec (GUID_B, { 2, 2 }) } } },
      0, { { GUID_A, { 1 } }, { GUID_B, { 2, 2 } } }, { GUID_C } },
    { "DamagedStandardSectionIsNotChosen",
      { { { { 0, 0 } }, { Rec (GUID_C, { 3 }) }, {}, std::nullopt, UINT16 (110) },    // list ends 2 bytes past the section
        { { { 0, 0 } }, { Rec (GUID_A, { 1 }) } } },
      0, { { GUID_A, { 1 } } }, { GUID_C } },
    // Record A takes section bytes 40 to 108 (60-byte header, "Var" and its
    // NUL, one data byte); the next record starts at 112.
    { "RecordsPastTheSectionEndAreNotRead",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1 }), Rec (GUID_B, { 2 }) }, {}, UINT32 (109) } },
      0, { { GUID_A, { 1 } } }, { GUID_B } },
    { "RecordHeaderCutByTheSectionEnd",
      { { { { 0, 0 } }, { Rec (GUID_A, { 1 }), Rec (GUID_C, { 3 }) }, {}, UINT32 (112 + 40) } },
      0, { { GUID_A, { 1 } } }, { GUID_C } },
  };
}

class LoadDefaults : public SETUP_FIXTURE, public ::testing::WithParamInterface<LOAD_CASE> {};

TEST_P (LoadDefaults, HobsFollowTheChosenSection)
{
  AddDefaultsFile (GetParam ().Sections);
  Start ();
  EXPECT_EQ (StatusTo32 (LoadSetupDefaultsToHobs ()), GetParam ().Status);
  for (const auto &[Guid, Data] : GetParam ().Hobs) {
    EXPECT_EQ (HobCount (Guid), 1u);
    // The HOB holds the data, padded to a multiple of 8 with zeroes.
    std::vector<UINT8> Padded = Data;
    Padded.resize ((Data.size () + 24 + 7) / 8 * 8 - 24, 0);
    EXPECT_EQ (HobData (Guid), Padded);
  }
  for (const EFI_GUID &Guid : GetParam ().Absent) {
    EXPECT_EQ (HobCount (Guid), 0u);
  }
  EXPECT_EQ (Console (), GetParam ().Console);
}

INSTANTIATE_TEST_SUITE_P (Files, LoadDefaults, ::testing::ValuesIn (LoadCases ()),
                          [](const auto &Info) { return std::string (Info.param.Name); });

TEST_F (SETUP_FIXTURE, DataSizesRunningPastTheSectionEndTheWalk)
{
  RECORD NameTooLong = Rec (GUID_B, { 2 });
  NameTooLong.NameSize = 0x1000;
  RECORD DataTooLong = Rec (GUID_B, { 2 });
  DataTooLong.DataSize = 0x1000;
  for (const RECORD &Damaged : { NameTooLong, DataTooLong }) {
    SCOPED_TRACE (Damaged.NameSize.has_value () ? "NameSize" : "DataSize");
    AddDefaultsFile ({ { { { 0, 0 } }, { Rec (GUID_A, { 1 }), Damaged, Rec (GUID_C, { 3 }) } } });
    Start ();
    EXPECT_EQ (LoadSetupDefaultsToHobs (), EFI_SUCCESS);
    EXPECT_EQ (HobCount (GUID_A), 1u);
    EXPECT_EQ (HobCount (GUID_B), 0u);
    EXPECT_EQ (HobCount (GUID_C), 0u);
    Reset ();
  }
}

TEST_F (SETUP_FIXTURE, TheFileIsSearchedInEveryVolumeAmongFreeformFilesOnly)
{
  const EFI_GUID Other = { 0x12345678, 0x1111, 0x2222, { 3, 3, 3, 3, 3, 3, 3, 3 } };
  const std::vector<UINT8> &Wrong = Keep (FileBody ({ { { { 0, 0 } }, { Rec (GUID_B, { 2 }) } } }));
  const std::vector<UINT8> &Right = Keep (FileBody ({ { { { 0, 0 } }, { Rec (GUID_A, { 1 }) } } }));
  AddVolume ({ { Other, FFS_TYPE_FREEFORM, Wrong.data (), Wrong.size () } });
  AddVolume ({ { DEFAULTS_FILE_NAME, 0x01, Wrong.data (), Wrong.size () },            // raw file of that name
               { DEFAULTS_FILE_NAME, FFS_TYPE_FREEFORM, Right.data (), Right.size () } });
  Start ();
  EXPECT_EQ (LoadSetupDefaultsToHobs (), EFI_SUCCESS);
  EXPECT_EQ (HobCount (GUID_A), 1u);
  EXPECT_EQ (HobCount (GUID_B), 0u);
}

TEST_F (SETUP_FIXTURE, NoVolumeOrNoFileIsNotFound)
{
  Start ();
  EXPECT_EQ (LoadSetupDefaultsToHobs (), EFI_NOT_FOUND);   // no volume at all

  const std::vector<UINT8> &Body = Keep (FileBody ({ { { { 0, 0 } }, { Rec (GUID_A, { 1 }) } } }));
  Reset ();
  AddVolume ({ { GUID_B, FFS_TYPE_FREEFORM, Body.data (), Body.size () } });
  Start ();
  EXPECT_EQ (LoadSetupDefaultsToHobs (), EFI_NOT_FOUND);   // volumes without the file
  EXPECT_EQ (HobCount (GUID_A), 0u);
}

TEST_F (SETUP_FIXTURE, HobsThatCannotBeBuiltStopTheWalkAndThoseBuiltStay)
{
  Description.HobBudget = 1024;
  AddDefaultsFile ({ { { { 0, 0 } }, { Rec (GUID_A, Counting (60)), Rec (GUID_B, Counting (2000)),
                                       Rec (GUID_C, { 3 }) } } });
  Start ();
  EXPECT_EQ (StatusTo32 (LoadSetupDefaultsToHobs ()), 0x80000009u);
  EXPECT_EQ (HobCount (GUID_A), 1u);
  EXPECT_EQ (HobCount (GUID_B), 0u);
  EXPECT_EQ (HobCount (GUID_C), 0u);
}

TEST_F (SETUP_FIXTURE, VariableTableHoldsTheTenVariablesAndTheirSizes)
{
  Start ();
  for (size_t Index = 0; Index < std::size (VARIABLES); Index++) {
    const VARIABLE &One = VARIABLES[Index];
    SCOPED_TRACE (Narrow (One.Name));
    EXPECT_EQ (FindSetupVariableIndex (&One.Guid), static_cast<INTN>(Index));
    ASSERT_NE (SetupVariableTable[Index].Guid, nullptr);
    EXPECT_TRUE (SameGuid (*SetupVariableTable[Index].Guid, One.Guid));
    EXPECT_EQ (std::u16string (SetupVariableTable[Index].Name), One.Name);
    EXPECT_EQ (SetupVariableTable[Index].Size, One.Size);

    // Requests beyond the size are refused before any HOB is looked at.
    UINT8 Byte = 0x77;
    EXPECT_EQ (ReadSetupField (&One.Guid, One.Size, 1, &Byte), EFI_INVALID_PARAMETER);
    EXPECT_EQ (ReadSetupField (&One.Guid, 0, One.Size + 1, &Byte), EFI_INVALID_PARAMETER);
    EXPECT_EQ (ReadSetupField (&One.Guid, MAX_UINTN, 2, &Byte), EFI_INVALID_PARAMETER);
    EXPECT_EQ (Byte, 0x77);
    EXPECT_EQ (Console (), "");
    // The last byte is inside: the read goes on to the HOB search.
    EXPECT_EQ (ReadSetupField (&One.Guid, One.Size - 1, 1, &Byte), EFI_NOT_FOUND);
    EXPECT_EQ (Console (), NO_DEFAULTS_ASSERTION + NO_HOB_ASSERTION);
    Mark ();
  }
  EXPECT_EQ (SetupVariableTable[10].Guid, nullptr);
  const EFI_GUID Unknown = GUID_A;
  UINT8 Byte = 0;
  EXPECT_EQ (FindSetupVariableIndex (&Unknown), -1);
  EXPECT_EQ (FindSetupVariableIndex (nullptr), -1);
  EXPECT_EQ (ReadSetupField (&Unknown, 0, 1, &Byte), EFI_NOT_FOUND);
  EXPECT_EQ (ReadSetupField (&VARIABLES[1].Guid, 8, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Console (), "");
}

/** A defaults file with SocketCommonRcConfig (bytes 0x40, 0x41, ...) and the attributes its overlays read. **/
class ReadSetupFieldTest : public SETUP_FIXTURE {
protected:
  VOID
  SetUp () override
  {
    Ppis.SetText (u"NodeInterleave", u"Enabled");
    Ppis.SetText (u"MemOpMode", u"MirrorMode");
    Ppis.SetText (u"MemoryMappedIOH", u"12TB");
  }

  const EFI_GUID &CommonRc = Variable (u"SocketCommonRcConfig").Guid;
  const EFI_GUID &SetupGuid = Variable (u"Setup").Guid;
};

TEST_F (ReadSetupFieldTest, ByteEightAfterTheOverlaysOfTheVariable)
{
  AddDefaultsFile ({ { { { 0, 0 } }, { Rec (CommonRc, Counting (60, 0x40)), Rec (SetupGuid, Counting (537)) } } });
  Start ();
  UINT8 Byte = 0;
  EXPECT_EQ (ReadSetupField (&CommonRc, 8, 1, &Byte), EFI_SUCCESS);
  EXPECT_EQ (Byte, 0x48);
  EXPECT_EQ (Console (), "");
  EXPECT_EQ (Assertions (), 0u);

  // The overlays changed the HOB itself: fixed 0x0000000A at 0, 4 in the
  // 16-bit field at 4, 0 at 9, 1 at 11; the other bytes are as stored.
  std::vector<UINT8> Expected = Counting (64, 0x40);
  for (size_t Index = 60; Index < 64; Index++) {
    Expected[Index] = 0;                      // HOB padding
  }
  Expected[0] = 0x0A; Expected[1] = 0; Expected[2] = 0; Expected[3] = 0;
  Expected[4] = 0x04; Expected[5] = 0;
  Expected[9] = 0x00;
  Expected[11] = 0x01;
  EXPECT_EQ (HobData (CommonRc), Expected);
  // Only the variable read was overlaid.
  std::vector<UINT8> SetupData = Counting (537);
  SetupData.resize (544, 0);
  EXPECT_EQ (HobData (SetupGuid), SetupData);
}

TEST_F (ReadSetupFieldTest, HobBuiltByAnotherModuleIsUsedAndTheFileNotSearched)
{
  AddDefaultsFile ({ { { { 0, 0 } }, { Rec (CommonRc, Counting (60)), Rec (SetupGuid, Counting (537)) } } });
  Start ();
  std::vector<UINT8> Earlier (60, 0x11);
  ASSERT_NE (BuildGuidDataHob (&CommonRc, Earlier.data (), Earlier.size ()), nullptr);
  UINT8 Byte = 0;
  EXPECT_EQ (ReadSetupField (&CommonRc, 8, 1, &Byte), EFI_SUCCESS);
  EXPECT_EQ (Byte, 0x11);
  EXPECT_EQ (HobCount (CommonRc), 1u);
  EXPECT_EQ (HobCount (SetupGuid), 0u);
  EXPECT_EQ (Console (), "");
}

const std::string OUT_OF_RESOURCES_ASSERTION =
  "\nASSERT_EFI_ERROR (Status = Out of Resources)\n"
  "ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib(537): !EFI_ERROR (Status)\n";

/** A read of byte 8 of "SocketCommonRcConfig" where the load, the HOB or the overlays fail. **/
struct READ_CASE {
  const char                                           *Name;
  std::optional<std::vector<RECORD>>                   Records;     // of the one (0, 0) section; none: no file
  UINT32                                               HobBudget;   // 0: the fixture's
  std::vector<std::pair<std::u16string, EFI_STATUS>>   Failing;     // attribute reads that fail; not found: absent
  UINT32                                               Status;
  UINT8                                                Byte;        // 0x5A: the destination was left alone
  std::string                                          Console;
  UINT64                                               Assertions;
  std::vector<std::pair<EFI_GUID, size_t>>             HobCounts;
};

VOID
PrintTo (
  const READ_CASE  &Case,
  std::ostream     *Stream
  )
{
  *Stream << Case.Name;
}

std::vector<READ_CASE>
ReadCases ()
{
  const EFI_GUID &CommonRc  = Variable (u"SocketCommonRcConfig").Guid;
  const EFI_GUID &SetupGuid = Variable (u"Setup").Guid;
  return {
    { "NoDefaultsFileIsReportedAndReadAsNotFound", std::nullopt, 0, {},
      0x8000000E, 0x5A, NO_DEFAULTS_ASSERTION + NO_HOB_ASSERTION, 2, {} },
    { "DefaultsWithoutTheVariableReportOnlyTheMissingHob", std::vector<RECORD>{ Rec (SetupGuid, Counting (537)) }, 0, {},
      0x8000000E, 0x5A, NO_HOB_ASSERTION, 1, { { SetupGuid, 1 }, { CommonRc, 0 } } },
    { "LoadFailureIsReportedButAHobBuiltBeforeItIsRead",
      std::vector<RECORD>{ Rec (CommonRc, Counting (60, 0x40)), Rec (GUID_B, Counting (2000)) }, 1024, {},
      0x00000000, 0x48, OUT_OF_RESOURCES_ASSERTION, 1, { { CommonRc, 1 }, { GUID_B, 0 } } },
    // The load stops before the variable's record: the read reports the
    // missing HOB as not found, not the load's own status.
    { "LoadFailureBeforeTheVariableIsReadAsNotFound",
      std::vector<RECORD>{ Rec (GUID_B, Counting (2000)), Rec (CommonRc, Counting (60, 0x40)) }, 1024, {},
      0x8000000E, 0x5A, OUT_OF_RESOURCES_ASSERTION + NO_HOB_ASSERTION, 2, { { CommonRc, 0 }, { GUID_B, 0 } } },
    { "OverlayErrorIsReturnedAndNothingCopied", std::vector<RECORD>{ Rec (CommonRc, Counting (60, 0x40)) }, 0,
      { { u"MemOpMode", EFI_DEVICE_ERROR } },
      0x80000007, 0x5A,
      "\nASSERT_EFI_ERROR (Status = Device Error)\n"
      "ASSERT [PlatformInfo] Library/SetupLib/VinqAttributeOverlay(1603): !EFI_ERROR (Status)\n", 1, { { CommonRc, 1 } } },
    // An attribute the store lacks: not found, no assertion.
    { "MissingAttributeIsNotFoundAndNothingCopied", std::vector<RECORD>{ Rec (CommonRc, Counting (60, 0x40)) }, 0,
      { { u"MemOpMode", EFI_NOT_FOUND } },
      0x8000000E, 0x5A, "", 0, { { CommonRc, 1 } } },
  };
}

class ReadSetupFieldFails : public ReadSetupFieldTest, public ::testing::WithParamInterface<READ_CASE> {};

TEST_P (ReadSetupFieldFails, StatusMessagesAndDestination)
{
  const READ_CASE &Case = GetParam ();
  if (Case.HobBudget != 0) {
    Description.HobBudget = Case.HobBudget;
  }
  if (Case.Records.has_value ()) {
    AddDefaultsFile ({ { { { 0, 0 } }, *Case.Records } });
  }
  for (const auto &[Name, Status] : Case.Failing) {
    if (Status == EFI_NOT_FOUND) {
      Ppis.Attributes.erase (Name);
    } else {
      Ppis.Fail (Name, Status);
    }
  }
  Start ();
  UINT8 Byte = 0x5A;
  EXPECT_EQ (StatusTo32 (ReadSetupField (&CommonRc, 8, 1, &Byte)), Case.Status);
  EXPECT_EQ (Byte, Case.Byte);
  EXPECT_EQ (Console (), Case.Console);
  EXPECT_EQ (Assertions (), Case.Assertions);
  for (const auto &[Guid, Count] : Case.HobCounts) {
    EXPECT_EQ (HobCount (Guid), Count);
  }
}

INSTANTIATE_TEST_SUITE_P (Reads, ReadSetupFieldFails, ::testing::ValuesIn (ReadCases ()),
                          [](const auto &Info) { return std::string (Info.param.Name); });

/**
  A setup HOB that holds less than its variable: a short default record, or
  a HOB another module built. The overlays write only inside the HOB's data;
  the HOB after it keeps its header and data, though fields of the variable
  would land there.
**/
struct SHORT_HOB_CASE {
  const char                                                   *Name;
  const char16_t                                               *Variable;
  BOOLEAN                                                      FromDefaults;   // else built before the read
  size_t                                                       DataSize;       // a multiple of 8: no padding
  size_t                                                       NextSize;       // data bytes of the HOB after it, a multiple of 8
  std::vector<std::pair<std::u16string, std::vector<UINT8>>>   Attributes;
  UINT8                                                        Pcd29;
  std::vector<std::pair<size_t, UINT8>>                        Inside;         // data bytes after the overlays
};

TEST_F (ReadSetupFieldTest, ShortHobsAreOverlaidOnlyInsideTheirDataAndTheNextHobIsLeftAlone)
{
  const SHORT_HOB_CASE Cases[] = {
    // Eight data bytes: bytes 9 and 11 (the interleave and mode overlays)
    // would land in the next HOB's header.
    { "SocketCommonRcConfigRecordOfEightBytes", u"SocketCommonRcConfig", TRUE, 8, 16,
      { { u"NodeInterleave", Utf16 (u"Disabled") } }, 0,
      { { 0, 0x0A }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0x04 }, { 5, 0 }, { 6, 0x46 }, { 7, 0x47 } } },
    // The WHEA switch at 146 lies 10 bytes past the data: in the next HOB's name.
    { "SetupOf136Bytes", u"Setup", FALSE, 136, 64,
      { { u"LmceEn", Utf16 (u"Enabled") }, { u"IntelSgx", Utf16 (u"Off") }, { u"NvdimmErrInj", { 0x03 } } }, 0,
      { { 0, 0x40 }, { 69, 0x01 }, { 130, 0x02 }, { 133, 0x00 }, { 134, 0x02 }, { 135, 0x01 } } },
    // Kernel DMA protection on, with bit 0 of token 29 set: byte 1 is inside,
    // byte 3054 would land 1030 bytes into the next HOB's data.
    { "SocketIioConfigOf2000Bytes", u"SocketIioConfig", FALSE, 2000, 1104,
      { { u"ProcVirtualization", Utf16 (u"Enabled") }, { u"MmioAbove4Gb", Utf16 (u"Enabled") },
        { u"IoatEngine", Utf16 (u"Disabled") }, { u"SnoopHldOff", Utf16 (u"Roll1KCycles") },
        { u"BootMode", Utf16 (u"Uefi") }, { u"KernelDmaProtection", Utf16 (u"Enabled") } }, 0x01,
      { { 0, 0x01 }, { 1, 0x01 }, { 2, 0x01 }, { 132, 0x08 }, { 788, 0x00 }, { 819, 0x00 }, { 997, 0x01 },
        { 1999, static_cast<UINT8>(0x40 + 1999) } } },
    // No data at all: byte 1 would land in the next HOB's type field.
    { "SocketIioConfigWithoutData", u"SocketIioConfig", FALSE, 0, 1104,
      { { u"ProcVirtualization", Utf16 (u"Enabled") }, { u"MmioAbove4Gb", Utf16 (u"Enabled") },
        { u"IoatEngine", Utf16 (u"Disabled") }, { u"SnoopHldOff", Utf16 (u"Roll1KCycles") },
        { u"BootMode", Utf16 (u"Uefi") }, { u"KernelDmaProtection", Utf16 (u"Enabled") } }, 0x01, {} },
  };
  for (const SHORT_HOB_CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const EFI_GUID &Guid = Variable (Case.Variable).Guid;
    Reset ();
    for (const auto &[Name, Value] : Case.Attributes) {
      Ppis.SetBytes (Name, Value);
    }
    Ppis.Pcd[29] = Case.Pcd29;
    const std::vector<UINT8> Data = Counting (Case.DataSize, 0x40);
    const std::vector<UINT8> Next = Counting (Case.NextSize, 0xB0);
    if (Case.FromDefaults) {
      AddDefaultsFile ({ { { { 0, 0 } }, { Rec (Guid, Data), Rec (GUID_B, Next) } } });
      Start ();
    } else {
      Start ();
      ASSERT_NE (BuildGuidDataHob (&Guid, const_cast<UINT8 *>(Data.data ()), Data.size ()), nullptr);
      ASSERT_NE (BuildGuidDataHob (&GUID_B, const_cast<UINT8 *>(Next.data ()), Next.size ()), nullptr);
    }

    // The first byte past the data is not read.
    UINT8 Byte = 0x5A;
    EXPECT_EQ (ReadSetupField (&Guid, Case.DataSize, 1, &Byte), EFI_INVALID_PARAMETER);
    EXPECT_EQ (Byte, 0x5A);
    std::optional<std::vector<UINT8>> Overlaid = HobData (Guid);
    ASSERT_TRUE (Overlaid.has_value ());
    ASSERT_EQ (Overlaid->size (), Case.DataSize);
    for (const auto &[Offset, Value] : Case.Inside) {
      EXPECT_EQ ((*Overlaid)[Offset], Value) << Offset;
    }
    EXPECT_EQ (HobCount (GUID_B), 1u);
    EXPECT_EQ (HobData (GUID_B), Next);

    // What is inside is still read.
    if (!Case.Inside.empty ()) {
      EXPECT_EQ (ReadSetupField (&Guid, Case.DataSize - 1, 1, &Byte), EFI_SUCCESS);
      EXPECT_EQ (Byte, Case.Inside.back ().second);
      EXPECT_EQ (HobData (GUID_B), Next);
    }
  }
}

} // namespace
