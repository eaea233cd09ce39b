/** @file
  SetupImage tests: the byte layout the builder writes, the module's walk
  over built, hand-made and damaged files, the TOML description and the
  built-in contents.

  The variable table, the file GUID and the record and section offsets are
  written out here a second time, from the file format, not taken from the
  library's header.
**/
#include <Formats/SetupDefaults/SetupImage.h>
#include <Formats/SetupDefaults/Test/SetupVariableTable.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

using setup::SETUP_FILE;
using setup::SETUP_FILE_VIEW;
using setup::SETUP_RECORD;
using setup::SETUP_SECTION;
using setup::WALK_STOP;

using setup_test::VARIABLES;

// Both texts are in the upper-case, brace-free form that setup::GuidText returns, because the
// tests compare them with its result as strings.
const char *const SOCKET_COMMON_RC_CONFIG = "4402CA38-808F-4279-BCEC-5BAF8D59092F";
const char *const SETUP                   = "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9";
/** {1AE42876-008F-4161-B2B7-1C0D15C5EF43} in file byte order. **/
const uint8_t DEFAULTS_FILE_NAME[16] = { 0x76, 0x28, 0xE4, 0x1A, 0x8F, 0x00, 0x61, 0x41,
                                         0xB2, 0xB7, 0x1C, 0x0D, 0x15, 0xC5, 0xEF, 0x43 };

// Reads Count bytes as a little-endian number, so AA 55 gives 0x55AA. Count must not exceed 4, the
// width of the result. The at () call throws for an offset outside Bytes, so a file that came out
// too short fails the test instead of being read past its end.
uint32_t
Le (
  const std::vector<uint8_t>  &Bytes,
  size_t                      Offset,
  size_t                      Count
  )
{
  uint32_t Value = 0;
  for (size_t Index = 0; Index < Count; Index++) {
    Value |= static_cast<uint32_t>(Bytes.at (Offset + Index)) << (8 * Index);
  }
  return Value;
}

// The inverse of Le: it overwrites Count bytes in place, lowest byte first, and never grows the
// vector. Since at () throws past the end, the caller must pass an offset that already exists.
void
PutLe (
  std::vector<uint8_t>  *Bytes,
  size_t                Offset,
  uint32_t              Value,
  size_t                Count
  )
{
  for (size_t Index = 0; Index < Count; Index++) {
    Bytes->at (Offset + Index) = static_cast<uint8_t>(Value >> (8 * Index));
  }
}

// Uses EXPECT and not ASSERT, because ASSERT returns from the function without a value and so
// cannot stand in one that returns something. A bad text therefore marks the test failed, and the
// test goes on with whatever ParseGuid left in Out.
setup::GUID
Guid (
  const char  *Text
  )
{
  setup::GUID Out;
  EXPECT_TRUE (setup::ParseGuid (Text, &Out)) << Text;
  return Out;
}

// For descriptions the builder must accept. A refusal fails the test with the builder's message,
// but the bytes are still returned, so later checks may fail as a consequence. Cases that expect a
// refusal call BuildSetupFile themselves.
std::vector<uint8_t>
Build (
  const SETUP_FILE  &File
  )
{
  std::vector<uint8_t> Bytes;
  std::string          Error;
  EXPECT_TRUE (setup::BuildSetupFile (File, &Bytes, &Error)) << Error;
  return Bytes;
}

// Sets only the GUID, data and name; marks, state, attributes and the size overrides keep the
// defaults of SETUP_RECORD. Without a name the record still carries a lone UTF-16 NUL, so its data
// starts 60 + 2 bytes after the record does.
SETUP_RECORD
Record (
  const char                  *GuidText,
  std::vector<uint8_t>        Data,
  std::string                 Name = ""
  )
{
  SETUP_RECORD Out;
  Out.VendorGuid = Guid (GuidText);
  Out.Data       = std::move (Data);
  Out.Name       = std::move (Name);
  return Out;
}

/** One (0, 0) section holding Records. **/
SETUP_FILE
OneSection (
  std::vector<SETUP_RECORD>  Records
  )
{
  SETUP_FILE File;
  // A default-constructed section already lists the (0, 0) pair, so the module chooses it unless a
  // test replaces DefaultInfo.
  File.Sections.emplace_back ();
  File.Sections[0].Records = std::move (Records);
  return File;
}

// Takes an example through the whole path, from TOML text to description to file bytes, so the
// tests that use it also depend on the parser and the builder accepting the example.
std::vector<uint8_t>
ReadExample (
  const std::string  &Name
  )
{
  std::ifstream     In (std::string (SETUP_IMAGE_EXAMPLES_DIR) + "/" + Name, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf ();
  SETUP_FILE  File;
  std::string Error;
  EXPECT_TRUE (setup::ParseSetupToml (Text.str (), &File, &Error)) << Name << ": " << Error;
  return Build (File);
}

/** Every record and section the view names lies inside the bytes the walk may read. **/
void
ExpectInside (
  const SETUP_FILE_VIEW  &View,
  const std::string      &What
  )
{
  // A failed ASSERT returns from this helper only; the calling test carries on with its next case.
  // The check comes first because the later ones measure against FileEnd, which means little if it
  // lies past the bytes given.
  ASSERT_LE (View.FileEnd, View.Bytes) << What;
  for (const auto &Section : View.Sections) {
    // A section counts only when the walk got as far as its HeaderSize. One that was merely
    // listed, or whose length was rejected, may hold a length such as 0x10000 that runs far past
    // the file.
    if (Section.Examined && Section.HasHeaderSize) {
      EXPECT_LE (Section.Offset + Section.Length, View.FileEnd) << What;
    }
  }
  for (const auto &Record : View.Records) {
    // The 60 bytes are the fixed record header. It must fit even for a record with a no-data mark,
    // whose Data is empty.
    EXPECT_LE (Record.Offset + 60, View.FileEnd) << What;
    EXPECT_LE (Record.DataOffset + Record.Data.size (), View.FileEnd) << What;
  }
  // The stop may be equal to the byte count, one past the last byte, when the walk used up
  // everything it was given. It is measured against all bytes and not against FileEnd.
  EXPECT_LE (View.StopOffset, View.Bytes) << What;
}

// ------------------------------------------------------------------ layout

TEST (SetupImageLayout, HeaderSectionAndRecordsSitWhereTheModuleReadsThem)
{
  // The sizes are picked so that rounding shows: with two default-info entries and an 11-byte name
  // and data, neither the store header nor the first record ends on a multiple of 4. A builder
  // that forgot to align would move every later offset.
  SETUP_FILE File = OneSection ({ Record (SOCKET_COMMON_RC_CONFIG, { 1, 2, 3, 4, 5 }, "Ab"),
                                  Record (SETUP, { 9 }) });
  File.Sections[0].DefaultInfo = { { 3, 7 }, { 0, 0 } };
  const std::vector<uint8_t> Bytes = Build (File);

  //
  // FFS header: name, file checksum 0xAA, FREEFORM, 24-bit size, header sum 0
  // with the file checksum and state counted as 0.
  //
  ASSERT_GE (Bytes.size (), 24u);
  // Byte 16, the header checksum itself, has no check of its own; it is covered by the sum over
  // the header below.
  EXPECT_TRUE (std::equal (DEFAULTS_FILE_NAME, DEFAULTS_FILE_NAME + 16, Bytes.begin ()));
  EXPECT_EQ (Bytes[17], 0xAA);
  EXPECT_EQ (Bytes[18], 0x02);
  EXPECT_EQ (Le (Bytes, 20, 3), Bytes.size ());
  // The sum is kept in 8 bits, since the header is valid when its bytes add up to 0 modulo 256.
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < 24; Index++) {
    Sum = static_cast<uint8_t>(Sum + (Index == 17 || Index == 23 ? 0 : Bytes[Index]));
  }
  EXPECT_EQ (Sum, 0);

  //
  // Section at 24: HeaderSize 2 + 2 * 4, entries from offset 6, the store
  // header at the list end (24 + 4 + 10 = 38), the first record at
  // 38 + 28 = 66 rounded up to 68.
  //
  const size_t Section = 24;
  // The only section runs to the end of the file, so its length is 206 - 24 = 182, counted from
  // its own 4-byte header.
  EXPECT_EQ (Le (Bytes, Section, 3), Bytes.size () - Section);
  // HeaderSize counts itself: 2 bytes for the field and 4 for each of the two entries, and not the
  // 4-byte section header before it.
  EXPECT_EQ (Le (Bytes, Section + 4, 2), 10u);
  EXPECT_EQ (Le (Bytes, Section + 6, 2), 3u);
  EXPECT_EQ (Le (Bytes, Section + 8, 2), 7u);
  // The second entry, (0, 0), is read as one 32-bit value, which covers both of its 16-bit halves.
  EXPECT_EQ (Le (Bytes, Section + 10, 4), 0u);
  const size_t First = 68;
  EXPECT_EQ (Le (Bytes, First, 2), 0x55AAu);
  EXPECT_EQ (Le (Bytes, First + 36, 4), 6u) << "\"Ab\" and its NUL in UTF-16";
  EXPECT_EQ (Le (Bytes, First + 40, 4), 5u);
  setup::GUID Vendor;
  std::copy (Bytes.begin () + First + 44, Bytes.begin () + First + 60, Vendor.Bytes.begin ());
  EXPECT_EQ (setup::GuidText (Vendor), SOCKET_COMMON_RC_CONFIG);
  EXPECT_EQ (Le (Bytes, First + 60, 2), 'A');
  EXPECT_EQ (Le (Bytes, First + 62, 2), 'b');
  // Data follows the name with no padding between them: 68 + 60 + 6 = 134 is First + 66, and the
  // fifth and last byte is at 138. Only the start of the next record is aligned.
  EXPECT_EQ (Bytes[First + 66], 1);
  EXPECT_EQ (Bytes[First + 70], 5);

  //
  // The next record at data end (68 + 60 + 6 + 5 = 139) rounded up to 140,
  // then the end word at 140 + 60 + 2 + 1 = 203 rounded up to 204.
  //
  EXPECT_EQ (Le (Bytes, 140, 2), 0x55AAu);
  EXPECT_EQ (Le (Bytes, 140 + 40, 4), 1u);
  EXPECT_EQ (Le (Bytes, 204, 2), 0xFFFFu);
  // The file ends right after the 2-byte end word, 204 + 2, with no padding behind it.
  EXPECT_EQ (Bytes.size (), 206u);
}

// ---------------------------------------------------------- the built-in file

TEST (SetupImageDefaults, HoldsTheTenVariablesAtTheirSizesWithThePatternAndByte8)
{
  const std::vector<uint8_t> Bytes = setup::DefaultSetupFileBytes ();
  const SETUP_FILE_VIEW      View  = setup::DecodeSetupFile (Bytes);
  EXPECT_TRUE (View.ModuleFindsFile);
  EXPECT_TRUE (View.HeaderChecksumOk);
  // These are ASSERTs because the next lines index Sections[0]; with an empty list an EXPECT would
  // let the test run on into an invalid access.
  ASSERT_EQ (View.ChosenSection, 0);
  ASSERT_EQ (View.Sections.size (), 1u);
  EXPECT_EQ (View.Sections[0].DefaultInfo, (std::vector<setup::DEFAULT_INFO>{ { 0, 0 } }));
  EXPECT_EQ (View.Stop, WALK_STOP::RecordListEnd);

  ASSERT_EQ (View.Records.size (), std::size (VARIABLES));
  for (size_t Index = 0; Index < std::size (VARIABLES); Index++) {
    const auto &Record = View.Records[Index];
    SCOPED_TRACE (VARIABLES[Index].Name);
    EXPECT_EQ (setup::GuidText (Record.VendorGuid), VARIABLES[Index].Guid);
    EXPECT_EQ (Record.Name, VARIABLES[Index].Name);
    EXPECT_TRUE (Record.BuildsHob);
    ASSERT_EQ (Record.Data.size (), VARIABLES[Index].Size);
    for (size_t Offset = 0; Offset < Record.Data.size (); Offset++) {
      // Each variable starts at 0x11 times its table index and counts up, wrapping at 256 through
      // the cast. Index 1 would hold 0x11 + 8 = 0x19 at offset 8, and the file has 0xA5 there
      // instead. The distinct start values reveal contents stored under the wrong variable.
      uint8_t Expected = Index == 1 && Offset == 8 ? 0xA5 : static_cast<uint8_t>(0x11 * Index + Offset);
      ASSERT_EQ (Record.Data[Offset], Expected) << "byte " << Offset;
    }
  }

  //
  // Where the documented contents sit in the file: engineers read bytes
  // there without decoding.
  //
  const size_t RecordAt[] = { 0x40, 0xCC4, 0xD68, 0xE34, 0x1180, 0x12E4, 0x1450, 0x16B4, 0x2278, 0x22F0 };
  // A data offset is the record offset plus 60 plus the UTF-16 name with its NUL. For the second
  // record, "SocketCommonRcConfig" takes 21 x 2 = 42 bytes, so 0xCC4 + 0x3C + 0x2A = 0xD2A. Its 60
  // data bytes end at 0xD66, which rounds up to the third record at 0xD68. A change to any name or
  // size moves everything behind it.
  const size_t DataAt[]   = { 0x9C, 0xD2A, 0xDCA, 0xE96, 0x11F4, 0x1354, 0x1498, 0x1702, 0x22DC, 0x2350 };
  for (size_t Index = 0; Index < std::size (RecordAt); Index++) {
    EXPECT_EQ (View.Records[Index].Offset, RecordAt[Index]) << VARIABLES[Index].Name;
    EXPECT_EQ (View.Records[Index].DataOffset, DataAt[Index]) << VARIABLES[Index].Name;
  }
  EXPECT_EQ (Bytes.at (0xD2A + 8), 0xA5);
  // The last record's 85 bytes end at 0x2350 + 0x55 = 0x23A5, rounded up to 0x23A8 for the end
  // word. Two more bytes give 0x23AA, the 9130 checked next.
  EXPECT_EQ (Le (Bytes, 0x23A8, 2), 0xFFFFu);
  EXPECT_EQ (Bytes.size (), 9130u);

  //
  // The example description of the built-in file builds the same bytes.
  //
  EXPECT_EQ (ReadExample ("plain.toml"), Bytes);
}

// The position in the table is part of the contract: the lookups return it, and the built-in
// pattern is computed from it. The library's order must therefore match the order of VARIABLES,
// and a miss gives -1.
TEST (SetupImageDefaults, TableLookups)
{
  ASSERT_EQ (setup::SetupVariables ().size (), std::size (VARIABLES));
  for (size_t Index = 0; Index < std::size (VARIABLES); Index++) {
    EXPECT_EQ (setup::FindSetupVariable (Guid (VARIABLES[Index].Guid)), static_cast<int>(Index));
    EXPECT_EQ (setup::FindSetupVariableByName (VARIABLES[Index].Name), static_cast<int>(Index));
    EXPECT_EQ (setup::SetupVariables ()[Index].Size, VARIABLES[Index].Size);
  }
  // The file's own name is a well-formed GUID but not that of a variable, so the lookup fails
  // while the parsing succeeds.
  EXPECT_EQ (setup::FindSetupVariable (Guid ("1AE42876-008F-4161-B2B7-1C0D15C5EF43")), -1);
  EXPECT_EQ (setup::FindSetupVariableByName ("setup"), -1) << "names compare exactly";

  setup::GUID Braced;
  // Braces and lower-case digits are accepted on input, and GuidText always writes the plain
  // upper-case form. The rejected texts below are an empty one, one a digit short, one with '+' in
  // place of a hyphen and one with 'G' among the digits.
  EXPECT_TRUE (setup::ParseGuid ("{4402ca38-808f-4279-bcec-5baf8d59092f}", &Braced));
  EXPECT_EQ (setup::GuidText (Braced), SOCKET_COMMON_RC_CONFIG);
  for (const char *Bad : { "", "4402CA38-808F-4279-BCEC-5BAF8D59092", "4402CA38+808F-4279-BCEC-5BAF8D59092F",
                           "4402CA38-808F-4279-BCEC-5BAF8D59092G" }) {
    EXPECT_FALSE (setup::ParseGuid (Bad, &Braced)) << Bad;
  }
}

// -------------------------------------------------------------- the examples

TEST (SetupImageExamples, EachGivesTheHobsAndStopItsCommentsPromise)
{
  // Byte8 is an int so that -1 lies outside the range of a byte and can mean "not checked". It is
  // needed for the empty HOBs, which have no byte 8 to read.
  struct HOB {
    const char  *Guid;
    size_t      Bytes;
    int         Byte8;   // -1: not checked
  };
  struct CASE {
    const char        *File;
    int               Chosen;
    WALK_STOP         Stop;
    std::vector<HOB>  Hobs;
  };
  // Hobs lists only the records that build a HOB, in file order. A size of 0 stands for a record
  // with a no-data mark, which still gives an empty HOB. Sums such as 0x66 + 8 are the built-in
  // pattern at offset 8 for table index 6. In the damaged file the records read before the stop
  // still give their HOBs.
  const CASE Cases[] = {
    { "second-section.toml", 1, WALK_STOP::RecordListEnd,
      { { SOCKET_COMMON_RC_CONFIG, 60, 0x5C }, { SETUP, 537, 0x66 + 8 } } },
    { "marks-and-duplicate.toml", 0, WALK_STOP::RecordListEnd,
      { { SOCKET_COMMON_RC_CONFIG, 60, 0x42 }, { SETUP, 0, -1 }, { "4570B7F1-ADE8-4943-8DC3-406472842384", 0, -1 },
        { "ACD56900-DEFC-4127-DE12-32A0D269462F", 0, -1 }, { "5A1E4F2C-0B7D-4C39-9E21-7D6B3A0C8F14", 4, -1 } } },
    { "damaged.toml", 0, WALK_STOP::DataSizePastSectionEnd,
      { { SOCKET_COMMON_RC_CONFIG, 60, 0xA5 }, { "2B26358D-F899-41C4-9BC2-82A338B993D8", 85, 0x99 + 8 } } },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.File);
    const SETUP_FILE_VIEW View = setup::DecodeSetupFile (ReadExample (Case.File));
    EXPECT_EQ (View.ChosenSection, Case.Chosen);
    EXPECT_EQ (View.Stop, Case.Stop) << View.StopText;
    // The pointers refer into View.Records, which stays unchanged until the end of this round.
    std::vector<const setup::RECORD_VIEW *> Hobs;
    for (const auto &Record : View.Records) {
      if (Record.BuildsHob) {
        Hobs.push_back (&Record);
      }
    }
    // Must be an ASSERT: the loop below uses the same index for both lists.
    ASSERT_EQ (Hobs.size (), Case.Hobs.size ());
    for (size_t Index = 0; Index < Hobs.size (); Index++) {
      EXPECT_EQ (setup::GuidText (Hobs[Index]->VendorGuid), Case.Hobs[Index].Guid);
      EXPECT_EQ (Hobs[Index]->Data.size (), Case.Hobs[Index].Bytes);
      if (Case.Hobs[Index].Byte8 >= 0) {
        EXPECT_EQ (Hobs[Index]->Data.at (8), Case.Hobs[Index].Byte8);
      }
    }
  }
}

// ----------------------------------------------------------------- the walk

TEST (SetupImageWalk, EachNoDataMarkGivesAnEmptyHobAndTheNextRecordFollowsTheHeader)
{
  for (uint8_t Mark : { setup::MARK_STATE, setup::MARK_ATTRIBUTES, setup::MARK_NAME_SIZE, setup::MARK_DATA_SIZE }) {
    SCOPED_TRACE (static_cast<int>(Mark));
    // The data must be empty, because the builder refuses a mark on a record that has data.
    SETUP_RECORD Marked = Record (SETUP, {});
    Marked.Marks        = Mark;
    const std::vector<uint8_t> Bytes = Build (OneSection ({ Marked, Record (SOCKET_COMMON_RC_CONFIG, { 0x77 }) }));
    const SETUP_FILE_VIEW      View  = setup::DecodeSetupFile (Bytes);
    ASSERT_EQ (View.Records.size (), 2u) << View.StopText;
    EXPECT_EQ (View.Records[0].Marks, Mark);
    EXPECT_TRUE (View.Records[0].BuildsHob);
    EXPECT_TRUE (View.Records[0].Data.empty ());
    // A marked record is its 60-byte header and nothing else, not even the NUL of an empty name.
    // As 60 is a multiple of 4, no padding follows. An unmarked record with neither name nor data
    // would take 62 bytes and push the next one to +64.
    EXPECT_EQ (View.Records[1].Offset, View.Records[0].Offset + 60);
    EXPECT_EQ (View.Records[1].Data, std::vector<uint8_t>{ 0x77 });
    //
    // The field of the mark holds its no-data value in the file.
    //
    const size_t At = View.Records[0].Offset;
    // The loop passes four marks, so the default branch is MARK_DATA_SIZE. The state is a single
    // byte, hence 0xFF; the other three fields are 32 bits wide.
    switch (Mark) {
      case setup::MARK_STATE:      EXPECT_EQ (Bytes[At + 2], 0xFF); break;
      case setup::MARK_ATTRIBUTES: EXPECT_EQ (Le (Bytes, At + 4, 4), 0xFFFFFFFFu); break;
      case setup::MARK_NAME_SIZE:  EXPECT_EQ (Le (Bytes, At + 36, 4), 0xFFFFFFFFu); break;
      default:                     EXPECT_EQ (Le (Bytes, At + 40, 4), 0xFFFFFFFFu); break;
    }
  }
}

TEST (SetupImageWalk, HandMadeRecordWithNoDataMarkIsSkippedByItsHeaderAlone)
{
  //
  // A marked record followed by name bytes: the module does not skip them,
  // it reads the next StartId right after the 60-byte header.
  //
  SETUP_RECORD Marked = Record (SETUP, {});
  Marked.Marks        = setup::MARK_STATE;
  std::vector<uint8_t> Bytes = Build (OneSection ({ Marked, Record (SOCKET_COMMON_RC_CONFIG, { 1 }) }));
  // The sound file is decoded first to learn where the second record starts, which is exactly the
  // place the next write must hit.
  const size_t Second = setup::DecodeSetupFile (Bytes).Records.at (1).Offset;
  PutLe (&Bytes, Second, 0x0041, 2);   // 'A': what a name would put there
  const SETUP_FILE_VIEW View = setup::DecodeSetupFile (Bytes);
  EXPECT_EQ (View.Records.size (), 1u);
  // Any word other than 0x55AA ends the record list in the normal way, not just the end word
  // 0xFFFF. So 0x0041 gives RecordListEnd, and the record behind it is lost without an error.
  EXPECT_EQ (View.Stop, WALK_STOP::RecordListEnd);
  EXPECT_EQ (View.StopOffset, Second);
}

// A later record with a GUID already seen stays in the view with its data, but BuildsHob is false
// and FirstOfGuid holds the index of the record that won. The two records differ in length and
// content, so a first record overwritten by the second would show.
TEST (SetupImageWalk, FirstRecordOfAGuidWinsAndPreviousHobIsNamed)
{
  const SETUP_FILE_VIEW View = setup::DecodeSetupFile (
    Build (OneSection ({ Record (SOCKET_COMMON_RC_CONFIG, { 1, 2 }), Record (SETUP, { 3 }),
                         Record (SOCKET_COMMON_RC_CONFIG, { 4, 5, 6 }) })));
  ASSERT_EQ (View.Records.size (), 3u);
  EXPECT_TRUE (View.Records[0].BuildsHob);
  EXPECT_TRUE (View.Records[1].BuildsHob);
  EXPECT_FALSE (View.Records[2].BuildsHob);
  EXPECT_EQ (View.Records[2].FirstOfGuid, 0);
  EXPECT_EQ (View.Records[0].Data, (std::vector<uint8_t>{ 1, 2 }));
}

// The note is a warning only: the record still builds its HOB. The last check is the counterpart,
// a file without that GUID, which must give no notes at all.
TEST (SetupImageWalk, ARecordUnderThePlatformInfoRecordGuidIsWarnedAbout)
{
  const char *const RecordGuid = "1E2ACC41-E26A-483D-AFC7-A056C34E087B";
  const std::vector<uint8_t> File = Build (OneSection ({ Record (SETUP, { 3 }), Record (RecordGuid, { 0x77 }) }));
  const SETUP_FILE_VIEW View = setup::DecodeSetupFile (File);
  ASSERT_EQ (View.Records.size (), 2u);
  EXPECT_TRUE (View.Records[1].BuildsHob);
  ASSERT_EQ (View.Notes.size (), 1u);
  EXPECT_NE (View.Notes[0].find ("record #1 at "), std::string::npos) << View.Notes[0];
  EXPECT_NE (View.Notes[0].find ("is under the platform information record's GUID"), std::string::npos);
  // The text output repeats the decoder's notes with "Note: " in front, so a reader of the listing
  // sees the warning as well.
  EXPECT_NE (setup::ShowSetupFile (File).find ("Note: record #1"), std::string::npos);
  EXPECT_TRUE (setup::DecodeSetupFile (Build (OneSection ({ Record (SETUP, { 3 }) }))).Notes.empty ());
}

TEST (SetupImageWalk, WhereTheBootReadsTheFileOtherwiseBothAreShown)
{
  // Size field 0: no sections by the standard; booted as a bare file the
  // whole file is the file, and the module builds the ten variables' HOBs.
  std::vector<uint8_t> File = setup::DefaultSetupFileBytes ();
  // Bytes 20 to 22 are the 24-bit size field of the FFS header. Everything behind them, the
  // section included, stays as built.
  File[20] = File[21] = File[22] = 0;
  const SETUP_FILE_VIEW View = setup::DecodeSetupFile (File);
  EXPECT_TRUE (View.Records.empty ());
  // The wanted sentence may be in any of the notes, so the loop looks for one match and does not
  // rely on their number or order.
  bool Said = false;
  for (const std::string &Note : View.Notes) {
    Said = Said || Note.find ("the module then walks them and builds 10 HOB(s)") != std::string::npos;
  }
  EXPECT_TRUE (Said);

  // 2,000 records of 60 data bytes take 2,000 x 88 bytes of HOB space: at
  // most 744 fit the default board's 65,536 bytes (65,536 / 88).
  std::vector<SETUP_RECORD> Records;
  for (int Index = 0; Index < 2000; Index++) {
    char Guid[40];
    // The index goes into the first GUID field to make every GUID different; a repeated one would
    // build no HOB and spoil the count. The text is 36 characters and a NUL, which fits the
    // 40-byte buffer.
    std::snprintf (Guid, sizeof Guid, "%08X-0000-0000-0000-000000000001", Index);
    // The parentheses matter: vector (60, 1) is sixty bytes of value 1, while braces would make a
    // vector of the two bytes 60 and 1.
    Records.push_back (Record (Guid, std::vector<uint8_t> (60, 1)));
  }
  const SETUP_FILE_VIEW Many = setup::DecodeSetupFile (Build (OneSection (Records)));
  // A GUID HOB has a 24-byte header, so 60 data bytes make 84, rounded up to a multiple of 8: 88.
  EXPECT_EQ (Many.HobSpace, 2000u * 88u);
  // 744 x 88 = 65,472 leaves 64 bytes, too few for another HOB of 88.
  EXPECT_EQ (Many.HobsInDefaultSpace, 744u);
  EXPECT_NE (setup::ShowSetupFile (Build (OneSection (Records))).find ("so at most 744 of them are built there"),
             std::string::npos);
}

/** A description, a change to it or to its bytes, and where the walk must end. **/
TEST (SetupImageWalk, EveryStopReasonEndsTheWalkWhereItShould)
{
  // Describe changes the description before the build and Damage changes the finished bytes after
  // it, so a case can use whichever level shows its fault best. Records is the number of records
  // read before the walk stopped.
  struct CASE {
    const char                                          *Name;
    std::function<void (SETUP_FILE *)>                  Describe;
    std::function<void (std::vector<uint8_t> *)>        Damage;
    WALK_STOP                                           Stop;
    size_t                                              Records;
  };
  // Does nothing; for cases that are fully set up through the description.
  auto None = [](std::vector<uint8_t> *) {};
  // Does nothing; for cases that damage only the bytes.
  auto Keep = [](SETUP_FILE *) {};
  // Resizing to 23 leaves one byte less than the FFS header. A section length of 20 ends the
  // section at 44, past the default-info list but inside the 28-byte store header. A length of 146
  // ends it at 170, within the second record's header, so one record counts. 0xFFFFFFF0 and
  // 0xFFFFFFFE are huge but not 0xFFFFFFFF, which would be a no-data mark; added to an offset in
  // 32 bits they would wrap around to a small number.
  const CASE Cases[] = {
    { "fewer bytes than a header", Keep, [](std::vector<uint8_t> *B) { B->resize (23); },
      WALK_STOP::FileTooShort, 0 },
    { "no section", [](SETUP_FILE *F) { F->Sections.clear (); }, None, WALK_STOP::NoChosenSection, 0 },
    { "only (1, 0)", [](SETUP_FILE *F) { F->Sections[0].DefaultInfo = { { 1, 0 } }; }, None,
      WALK_STOP::NoChosenSection, 0 },
    { "(0, 1) and (1, 0) are not (0, 0)", [](SETUP_FILE *F) { F->Sections[0].DefaultInfo = { { 0, 1 }, { 1, 0 } }; },
      None, WALK_STOP::NoChosenSection, 0 },
    { "zero section length", [](SETUP_FILE *F) { F->Sections[0].Length = 0; }, None, WALK_STOP::ZeroSectionLength, 0 },
    { "section length past the file end", [](SETUP_FILE *F) { F->Sections[0].Length = 0x10000; }, None,
      WALK_STOP::SectionPastFileEnd, 0 },
    { "size field past the bytes given", Keep, [](std::vector<uint8_t> *B) { B->resize (B->size () - 8); },
      WALK_STOP::SectionPastFileEnd, 0 },
    // A section whose list runs past its own sound length is stepped over, as the module does.
    { "section shorter than its HeaderSize field: stepped over onto the zero length at 20h",
      [](SETUP_FILE *F) { F->Sections[0].Length = 5; }, None, WALK_STOP::ZeroSectionLength, 0 },
    { "HeaderSize past the section end: stepped over to the file end", [](SETUP_FILE *F) { F->Sections[0].HeaderSize = 0xFFFF; },
      None, WALK_STOP::NoChosenSection, 0 },
    { "HeaderSize past the section end: stepped over to the next section, which is chosen",
      [](SETUP_FILE *F) {
        // Duplicates the section in front of itself; vector::insert must cope with a reference to
        // one of its own elements. Only the first copy is then spoiled, so the three records found
        // must come from the second.
        F->Sections.insert (F->Sections.begin (), F->Sections[0]);
        F->Sections[0].HeaderSize = 0xFFFF;
      },
      None, WALK_STOP::RecordListEnd, 3 },
    { "store header past the section end", [](SETUP_FILE *F) { F->Sections[0].Length = 20; }, None,
      WALK_STOP::StorePastSectionEnd, 0 },
    { "no end word: the records fill the section", [](SETUP_FILE *F) { F->Sections[0].End.reset (); }, None,
      WALK_STOP::SectionEnd, 3 },
    { "another StartId inside the section", [](SETUP_FILE *F) { F->Sections[0].Records[1].StartId = 0x55AB; }, None,
      WALK_STOP::RecordListEnd, 1 },
    { "record header cut by the section end", [](SETUP_FILE *F) { F->Sections[0].Length = 68 + 72 + 30 - 24; }, None,
      WALK_STOP::RecordHeaderPastSectionEnd, 1 },
    { "NameSize past the section end", [](SETUP_FILE *F) { F->Sections[0].Records[1].NameSize = 0xFFFFFFF0; }, None,
      WALK_STOP::NameSizePastSectionEnd, 1 },
    { "DataSize past the section end", [](SETUP_FILE *F) { F->Sections[0].Records[2].DataSize = 0xFFFFFFFE; }, None,
      WALK_STOP::DataSizePastSectionEnd, 2 },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    //
    // Three records of 60 + 2 + 8 = 70 bytes each, 72 apart, from 68.
    //
    SETUP_FILE File = OneSection ({ Record (SOCKET_COMMON_RC_CONFIG, std::vector<uint8_t>(8, 1)),
                                    Record (SETUP, std::vector<uint8_t>(8, 2)),
                                    Record ("4570B7F1-ADE8-4943-8DC3-406472842384", std::vector<uint8_t>(8, 3)) });
    // The order is fixed: the description can only be changed before Build, and the bytes exist
    // only after it. Build has to succeed in every case, so the builder writes overrides such as
    // Length or NameSize as given, even when they do not fit the contents.
    Case.Describe (&File);
    std::vector<uint8_t> Bytes = Build (File);
    Case.Damage (&Bytes);
    const SETUP_FILE_VIEW View = setup::DecodeSetupFile (Bytes);
    EXPECT_EQ (View.Stop, Case.Stop) << View.StopText;
    EXPECT_EQ (View.Records.size (), Case.Records) << View.StopText;
    // Every way of stopping must come with an explanation, the normal ends included.
    EXPECT_FALSE (View.StopText.empty ());
    ExpectInside (View, Case.Name);
  }
}

TEST (SetupImageWalk, SectionsAfterTheChosenOneAreListedButNotRead)
{
  SETUP_FILE File;
  // resize gives three default sections, each with the (0, 0) pair. The next line takes it from
  // the first, so the second and third both qualify and the test can tell the first match from the
  // last.
  File.Sections.resize (3);
  File.Sections[0].DefaultInfo = { { 1, 0 } };
  File.Sections[0].Records     = { Record (SOCKET_COMMON_RC_CONFIG, { 0x10 }) };
  File.Sections[1].Records     = { Record (SOCKET_COMMON_RC_CONFIG, { 0x20 }) };
  File.Sections[2].Records     = { Record (SETUP, { 0x30 }) };
  const SETUP_FILE_VIEW View = setup::DecodeSetupFile (Build (File));
  ASSERT_EQ (View.Sections.size (), 3u);
  EXPECT_EQ (View.ChosenSection, 1);
  EXPECT_TRUE (View.Sections[0].Examined && !View.Sections[0].Chosen);
  EXPECT_TRUE (View.Sections[1].Chosen);
  // A section behind the chosen one is listed but not examined, so its record under SETUP must not
  // appear in View.Records, although nothing earlier uses that GUID.
  EXPECT_FALSE (View.Sections[2].Examined);
  EXPECT_FALSE (View.Sections[2].Chosen) << "the module stops at the first (0, 0) section";
  ASSERT_EQ (View.Records.size (), 1u);
  EXPECT_EQ (View.Records[0].Data, std::vector<uint8_t>{ 0x20 });
}

TEST (SetupImageWalk, ForeignFilesAreWalkedAndSaidToBeLeftByTheModule)
{
  SETUP_FILE File = OneSection ({ Record (SETUP, { 1 }) });
  // Any type other than FREEFORM (0x02) makes the module pass the file by. The decoder still walks
  // it, so the contents can be inspected.
  File.Type       = 0x07;
  SETUP_FILE_VIEW View = setup::DecodeSetupFile (Build (File));
  EXPECT_FALSE (View.ModuleFindsFile);
  EXPECT_EQ (View.Records.size (), 1u);

  // Assigning a whole new description also puts Type back to its default, so the foreign name is
  // the only difference this time.
  File      = OneSection ({ Record (SETUP, { 1 }) });
  File.Name = Guid (SETUP);
  View      = setup::DecodeSetupFile (Build (File));
  EXPECT_FALSE (View.ModuleFindsFile);

  std::vector<uint8_t> Bytes = Build (OneSection ({}));
  // Flips one bit of the file name after the build, so the header checksum no longer fits. The
  // earlier two cases went through the builder, which computes the checksum for the changed
  // header.
  Bytes[5] ^= 1;
  View = setup::DecodeSetupFile (Bytes);
  EXPECT_FALSE (View.HeaderChecksumOk);
  EXPECT_FALSE (View.ModuleFindsFile);
}

/**
  Damaged and random files: every truncation of a small file and many
  random byte changes of the examples are walked without reading outside
  the bytes (the sanitizer build checks every access; the view is checked
  here in every build).
**/
TEST (SetupImageWalk, DamagedAndRandomFilesStayInsideTheirBytes)
{
  const std::vector<uint8_t> Small = Build (OneSection ({ Record (SOCKET_COMMON_RC_CONFIG, { 1, 2, 3 }, "N"),
                                                          Record (SETUP, {}) }));
  // Runs from 0 to the full size inclusive, so the empty input and the undamaged file are both
  // among the cases.
  for (size_t Length = 0; Length <= Small.size (); Length++) {
    std::vector<uint8_t> Cut (Small.begin (), Small.begin () + static_cast<std::ptrdiff_t>(Length));
    ExpectInside (setup::DecodeSetupFile (Cut), "cut at " + std::to_string (Length));
    // The result is not looked at; the call makes the text output read the damaged view as well.
    setup::ShowSetupFile (Cut);
  }

  // The seed is fixed and the standard defines the numbers mt19937 yields, so the round named in a
  // failure can be repeated. Taking them modulo a range avoids the distribution classes, whose
  // results may differ between standard libraries.
  std::mt19937 Random (20261223);
  for (const char *Example : { "second-section.toml", "marks-and-duplicate.toml", "damaged.toml" }) {
    const std::vector<uint8_t> Base = ReadExample (Example);
    for (int Round = 0; Round < 300; Round++) {
      std::vector<uint8_t> Bytes = Base;
      const int Changes = 1 + static_cast<int>(Random () % 8);
      // About one change in four writes 0xFF, the byte that the no-data marks and the end word
      // consist of; the others write a random value.
      for (int Change = 0; Change < Changes; Change++) {
        size_t At = Random () % Bytes.size ();
        // Mostly the size, length and count fields near the header and records; sometimes anywhere.
        Bytes[At] = Random () % 4 == 0 ? 0xFF : static_cast<uint8_t>(Random ());
      }
      // One round in five is also cut, to between 0 and size - 1 bytes, which combines wrong
      // fields with a missing end.
      if (Random () % 5 == 0) {
        Bytes.resize (Random () % Bytes.size ());
      }
      const SETUP_FILE_VIEW View = setup::DecodeSetupFile (Bytes);
      ExpectInside (View, std::string (Example) + " round " + std::to_string (Round));
      // Puts the JSON output through the same damaged bytes; the truncation loop above does this
      // for the text output.
      setup::ShowSetupFileJson (Bytes);
    }
  }

  for (int Round = 0; Round < 200; Round++) {
    // 0 to 511 bytes with no valid structure to start from, which includes inputs shorter than the
    // 24-byte header.
    std::vector<uint8_t> Noise (Random () % 512);
    for (auto &Byte : Noise) {
      Byte = static_cast<uint8_t>(Random ());
    }
    ExpectInside (setup::DecodeSetupFile (Noise), "noise " + std::to_string (Round));
  }
}

// ------------------------------------------------------------ the builder

TEST (SetupImageBuild, RefusesWhatTheFormatCannotHold)
{
  // Expected is a fragment of the message, enough to show that the refusal came for the intended
  // reason and not for another one.
  struct CASE {
    const char                          *Name;
    std::function<void (SETUP_FILE *)>  Describe;
    const char                          *Expected;
  };
  // An end word of 0x55AA would be read as the start of a record. 0x4000 entries need 2 + 4 x
  // 16,384 = 65,538 bytes, more than the 16-bit HeaderSize can hold. 0x1000000 data bytes exceed
  // the largest 24-bit size, 0xFFFFFF, before any header is counted.
  const CASE Cases[] = {
    { "end word 0x55AA", [](SETUP_FILE *F) { F->Sections[0].End = 0x55AA; }, "0x55AA" },
    { "mark with data", [](SETUP_FILE *F) { F->Sections[0].Records[0].Marks = setup::MARK_STATE; }, "no-data mark" },
    { "too many default-info entries", [](SETUP_FILE *F) { F->Sections[0].DefaultInfo.resize (0x4000); }, "HeaderSize" },
    { "file past 24 bits", [](SETUP_FILE *F) { F->Sections[0].Records[0].Data.resize (0x1000000); }, "24-bit" },
  };
  for (const CASE &Case : Cases) {
    // The record has one data byte, which is what makes the mark in the second case a
    // contradiction.
    SETUP_FILE File = OneSection ({ Record (SETUP, { 1 }) });
    Case.Describe (&File);
    std::vector<uint8_t> Bytes;
    std::string          Error;
    EXPECT_FALSE (setup::BuildSetupFile (File, &Bytes, &Error)) << Case.Name;
    EXPECT_NE (Error.find (Case.Expected), std::string::npos) << Case.Name << ": " << Error;
  }
}

// ---------------------------------------------------------------- the TOML

TEST (SetupImageToml, DescriptionKeysBecomeTheFile)
{
  // The first record names a variable and gives no size, the second is found through its GUID
  // alone, and the third brings its own name and data. Between them they show which values come
  // from the table and which from the description.
  const char *Text = R"(
[file]
name = "{5A1E4F2C-0B7D-4C39-9E21-7D6B3A0C8F14}"
type = 0x02
state = 0xF0
size = 0x40

[[section]]
type = 0x18
default_info = [[0, 0], [2, 0x1F]]
store_signature = "2B26358D-F899-41C4-9BC2-82A338B993D8"
store_format = 0x5A
store_state = 0xFE
end = false

[[section.record]]
variable = "MemBootHealthConfig"
fill = [0xAB, 0xCD]

[[section.record]]
guid = "4570B7F1-ADE8-4943-8DC3-406472842384"
size = 3
state = 0x3F
attributes = 3
start_id = 0x55AA

[[section.record]]
guid = "07013588-c789-4e12-a7c3-88fafae79f7c"
name = "Other"
data = "01 02\n 0A0b"
name_size = 4
data_size = 9
)";
  SETUP_FILE  File;
  std::string Error;
  // The text is parsed but not built, so the checks below see exactly what the parser stored,
  // before the builder derives any sizes or offsets.
  ASSERT_TRUE (setup::ParseSetupToml (Text, &File, &Error)) << Error;
  EXPECT_EQ (setup::GuidText (File.Name), "5A1E4F2C-0B7D-4C39-9E21-7D6B3A0C8F14");
  EXPECT_EQ (File.State, 0xF0);
  EXPECT_EQ (File.Size, 0x40u);
  ASSERT_EQ (File.Sections.size (), 1u);
  const SETUP_SECTION &Section = File.Sections[0];
  EXPECT_EQ (Section.Type, 0x18);
  EXPECT_EQ (Section.DefaultInfo, (std::vector<setup::DEFAULT_INFO>{ { 0, 0 }, { 2, 0x1F } }));
  EXPECT_EQ (setup::GuidText (Section.StoreSignature), "2B26358D-F899-41C4-9BC2-82A338B993D8");
  EXPECT_EQ (Section.StoreFormat, 0x5A);
  EXPECT_EQ (Section.StoreState, 0xFE);
  // "end = false" leaves the optional empty, which means no end word is written. That differs from
  // an end word of value 0.
  EXPECT_FALSE (Section.End.has_value ());
  ASSERT_EQ (Section.Records.size (), 3u);

  EXPECT_EQ (Section.Records[0].Name, "MemBootHealthConfig") << "the table name by default";
  ASSERT_EQ (Section.Records[0].Data.size (), 19u) << "the table size by default";
  // The two-byte pattern repeats from offset 0: even offsets hold 0xAB and odd ones 0xCD. The 19th
  // byte, offset 18, therefore cuts the pattern in the middle.
  EXPECT_EQ (Section.Records[0].Data[0], 0xAB);
  EXPECT_EQ (Section.Records[0].Data[17], 0xCD);
  EXPECT_EQ (Section.Records[0].Data[18], 0xAB);

  EXPECT_EQ (Section.Records[1].Name, "PchSetup");
  EXPECT_EQ (Section.Records[1].Data, (std::vector<uint8_t>{ 0x77, 0x78, 0x79 })) << "built-in contents, cut to size";
  EXPECT_EQ (Section.Records[1].State, 0x3F);
  EXPECT_EQ (Section.Records[1].Attributes, 3u);

  EXPECT_EQ (Section.Records[2].Name, "Other");
  // The hex text may contain blanks and line breaks, and digits of either case.
  EXPECT_EQ (Section.Records[2].Data, (std::vector<uint8_t>{ 1, 2, 0x0A, 0x0B }));
  // The sizes are stored as written and not compared with the contents: "Other" with its NUL takes
  // 12 bytes and the data 4, yet 4 and 9 are kept. This is how a description can ask for a damaged
  // file.
  EXPECT_EQ (Section.Records[2].NameSize, 4u);
  EXPECT_EQ (Section.Records[2].DataSize, 9u);
}

/**
  One byte changes without typing the rest: the record starts from the fill
  pattern or the variable's built-in contents (byte k of the variable at
  table index i is (0x11 * i + k) mod 256, byte 8 of "SocketCommonRcConfig"
  0xA5), 'data' replaces its first bytes and 'bytes' single bytes.
**/
TEST (SetupImageToml, DataFillAndBytesCombine)
{
  // 'data' alone sets the record's length, so two bytes make a two-byte record. With 'size',
  // 'fill' or 'bytes' it only covers the front: "ff" at size 3 is followed by the built-in 89 8A.
  // A fill pattern counts from offset 0 of the record, so behind two data bytes it goes on with
  // 0xAB. Keys in 'bytes' are offsets and may be hex, as in 0x3.
  struct CASE {
    const char            *Keys;
    std::vector<uint8_t>  Expected;
  } Cases[] = {
    // Index 8, 19 bytes: 88h .. 9Ah.
    { "variable = \"MemBootHealthConfig\"\nbytes = { 2 = 0x42 }\n",
      { 0x88, 0x89, 0x42, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
        0x9A } },
    { "variable = \"MemBootHealthConfig\"\ndata = \"ff\"\nsize = 3\n", { 0xFF, 0x89, 0x8A } },
    // The pattern keeps its place under the data.
    { "variable = \"MemBootHealthConfig\"\ndata = \"01 02\"\nfill = [0xAB, 0xCD]\nsize = 5\n",
      { 0x01, 0x02, 0xAB, 0xCD, 0xAB } },
    { "guid = \"22222222-0000-0000-0000-000000000001\"\nfill = 0\nsize = 4\nbytes = { 0x3 = 7, 1 = 6 }\n",
      { 0x00, 0x06, 0x00, 0x07 } },
    { "variable = \"MemBootHealthConfig\"\ndata = \"01 02\"\n", { 0x01, 0x02 } },   // data alone is the record
  };
  for (const CASE &Case : Cases) {
    SETUP_FILE  File;
    std::string Error;
    // The prefix supplies the smallest valid surroundings, so each case lists just the keys of one
    // record.
    ASSERT_TRUE (setup::ParseSetupToml (std::string ("[[section]]\n[[section.record]]\n") + Case.Keys, &File, &Error))
      << Case.Keys << Error;
    EXPECT_EQ (File.Sections[0].Records[0].Data, Case.Expected) << Case.Keys;
  }

  SETUP_FILE  File;
  std::string Error;
  ASSERT_TRUE (setup::ParseSetupToml ("[[section]]\n[[section.record]]\nvariable = \"SocketCommonRcConfig\"\n"
                                      "bytes = { 8 = 0x42 }\n", &File, &Error)) << Error;
  const std::vector<uint8_t> &Data = File.Sections[0].Records[0].Data;
  ASSERT_EQ (Data.size (), 60u);
  // Neighbours of the changed byte keep the pattern 0x11 + k: 0x18 at 7, 0x1A at 9 and 0x11 + 0x3B
  // = 0x4C at 59. Only the 0xA5 at offset 8 gives way to 0x42.
  EXPECT_EQ (Data[7], 0x18);
  EXPECT_EQ (Data[8], 0x42);
  EXPECT_EQ (Data[9], 0x1A);
  EXPECT_EQ (Data[59], 0x4C);
}

TEST (SetupImageToml, MistakesNameLineColumnAndKey)
{
  struct CASE {
    std::string  Text;
    std::string  Expected;
  };
  const std::string Record = "[[section]]\n[[section.record]]\n";
  // A wrong value is reported at the value, an unknown key at the key, and missing contents at the
  // record's own header. Range errors print the number and its limits in the base the user wrote,
  // so 0x1000000 and 16777216 give different texts for the same limit. In "01 0g" the characters
  // count from 1 with the blank included, which makes 'g' number 5.
  const CASE Cases[] = {
    { "[[section]]\ndefault_info = [[0, 0]\n", "line 2, column" },
    { "[files]\nname = 1\n", "line 1, column 2: unknown table [files] (did you mean file?) (known: file, section)" },
    { "[section]\ntype = 1\n", "line 1, column 1: section must be an array of tables ([[section]] or [{...}]), not a table" },
    { "[file]\nsize = 0x1000000\n", "line 2, column 8: file.size = 0x1000000 is out of range (0x0 to 0xFFFFFF)" },
    { "[file]\nsize = 16777216\n", "line 2, column 8: file.size = 16777216 is out of range (0 to 16777215)" },
    { "[file]\nname = \"1AE42876\"\n", "line 2, column 8: file.name = \"1AE42876\" is not a GUID" },
    { "[[section]]\nlength = 1\nfrobnicate = 2\n", "line 3, column 1: unknown key 'frobnicate' in [section[0]] (known: type, default_info," },
    { "[[section]]\ndefault_info = [[0, 0], [1]]\n", "line 2, column 25: section[0].default_info[1] must be a pair" },
    { "[[section]]\ndefault_info = [[0, 0x10000]]\n", "line 2, column 21: section[0].default_info[0] BoardId = 0x10000 is out of range (0x0 to 0xFFFF)" },
    { "[[section]]\nend = 0x55AA\n", "line 2, column 7: section[0].end = 0x55AA would start a record" },
    { "[[section]]\nend = \"none\"\n", "line 2, column 7: section[0].end must be the end word" },
    { Record + "variable = \"Setup\"\ncolour = 1\n", "line 4, column 1: unknown key 'colour' in [section[0].record[0]]" },
    { Record + "variable = \"Setup\"\nstate = \"added\"\n",
      "line 4, column 9: section[0].record[0].state must be an integer, not a string" },
    { Record + "variable = \"Setup\"\nstate = 256\n",
      "line 4, column 9: section[0].record[0].state = 256 is out of range (0 to 255)" },
    { Record + "variable = \"Setupp\"\n", "line 3, column 12: section[0].record[0].variable = \"Setupp\" is not a setup "
                                         "variable (known: SocketIioConfig, " },
    { Record + "variable = \"Setup\"\nguid = \"" + SETUP + "\"\n", "takes one of 'variable'" },
    { Record + "guid = \"" + std::string (SETUP) + "\"\ndata = \"01 0g\"\n",
      "line 4, column 8: section[0].record[0].data = \"01 0g\" is not a string of hex bytes (for example \"01 a5\"): "
      "character 5 is not a hex digit" },
    { Record + "variable = \"Setup\"\ndata = \"012\"\n", "section[0].record[0].data = \"012\" is not a string of hex bytes (for example \"01 a5\"): an odd number "
      "of hex digits" },
    { Record + "variable = \"Setup\"\ndata = 1\n", "line 4, column 8: section[0].record[0].data must be a string of hex bytes, "
      "not an integer" },
    { Record + "variable = \"Setup\"\ndata = \"01 02\"\nsize = 1\n",
      "line 4, column 8: section[0].record[0].data holds 2 bytes, more than the record's 1" },
    { Record + "variable = \"MemBootHealthConfig\"\nbytes = { 19 = 1 }\n",
      "line 4, column 9: section[0].record[0].bytes: offset 19 is past the record's 19 bytes" },
    { Record + "variable = \"Setup\"\nbytes = { 8 = 0x100 }\n", "section[0].record[0].bytes.8 = 0x100 is out of range" },
    { Record + "variable = \"Setup\"\nno_data = \"state\"\nbytes = { 1 = 1 }\n", "its header alone" },
    { Record + "variable = \"Setup\"\nfill = [1, 300]\n", "line 4, column 12: section[0].record[0].fill[1] = 300 is out of range (0 to 255)" },
    { Record + "variable = \"Setup\"\nno_data = \"name\"\n", "line 4, column 11: section[0].record[0].no_data names" },
    { Record + "variable = \"Setup\"\nno_data = \"state\"\ndata = \"01\"\n", "its header alone" },
    { Record + "guid = \"5A1E4F2C-0B7D-4C39-9E21-7D6B3A0C8F14\"\n", "line 2, column 1: section[0].record[0]: a GUID "
                                                                   "outside the setup variable table needs 'data'" },
    { Record + "guid = \"5A1E4F2C-0B7D-4C39-9E21-7D6B3A0C8F14\"\nfill = 1\n", "needs 'data', or 'fill' with 'size'" },
  };
  for (const CASE &Case : Cases) {
    SETUP_FILE  File;
    std::string Error;
    EXPECT_FALSE (setup::ParseSetupToml (Case.Text, &File, &Error)) << Case.Text;
    // Looks for a fragment, so an expected text may stop before a long list of known names. The
    // full message is printed when it is not found.
    EXPECT_NE (Error.find (Case.Expected), std::string::npos) << Case.Text << "\nexpected: " << Case.Expected
                                                               << "\ngot:      " << Error;
  }
}

TEST (SetupImageToml, ATableInsideAnotherFileKeepsItsLines)
{
  // The setup description sits under [setup] in a larger document and is handed over as an already
  // parsed table. The parsed nodes keep their positions in the source.
  const toml::table Board = toml::parse ("name = \"board\"\n"
                                         "[setup]\n"
                                         "[[setup.section]]\n"
                                         "[[setup.section.record]]\n"
                                         "variable = \"Setup\"\n"
                                         "[[setup.section.record]]\n"
                                         "variable = \"PchSetup\"\n"
                                         "size = -1\n");
  SETUP_FILE  File;
  std::string Error;
  EXPECT_FALSE (setup::ParseSetupTable (*Board["setup"].as_table (), &File, &Error));
  EXPECT_NE (Error.find ("line 8, column 8: section[0].record[1].size = -1 is out of range (0 to 16777215)"), std::string::npos) << Error;
}

} // namespace
