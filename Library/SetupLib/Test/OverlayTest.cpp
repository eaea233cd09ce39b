/** @file
  The fixed-value and attribute-choice overlays of every variable, checked
  against the rows written out below, and the dispatcher around them: the
  not-found rule, the read assertion, the kernel DMA protection step, the
  OR of the statuses, writes bounded by the data size, and the steps that
  only read their attributes.
**/
#include "SetupFixture.h"

#include <Library/SetupLib/SetupLib.h>
#include <Library/SetupLib/VinqAttributeOverlay.h>

#include <regex>
#include <set>

namespace {

using namespace setup_test;

// Starting value of every data buffer in these tests. No listed row writes a byte of 0xA5, so a
// byte that still holds it was left alone, and a skipped write shows even where the row's value is
// 0. A new row whose value contains 0xA5 would lose that.
constexpr UINT8 FILL = 0xA5;

// One variable's fixed rows as text. RowCount is written by hand and compared with the number of
// parsed items before the rows are used, so an item lost or doubled while editing the string is
// reported as a wrong count and not as a puzzling byte difference.
struct FIXED_TEXT {
  const char16_t  *Variable;
  size_t          RowCount;
  const char      *Rows;       // "offset=value, ..." with "(N bytes)" where not 1
};

// One variable's attribute choices as text. RowCount counts single writes after the "@" lines are
// expanded, not lines or values: the "IntelTxt" line alone is four rows, because "On" and "Off"
// each write byte 3 and byte 4.
struct CHOICE_TEXT {
  const char16_t            *Variable;
  size_t                    RowCount;
  std::vector<const char *> Lines;   // "\"Name\": \"Value\" -> offset=data; ..."; "@Name": rows laid out in code
};

// Offsets are decimal and values are lower-case hexadecimal, as ParseField expects. The order is
// the order of writing, and a repeated offset counts again: "182=0x1" stands twice in "Setup" and
// both are part of its 84. Adjacent string pieces join, so a piece must end with its comma.
const FIXED_TEXT FIXED_ROWS[] = {
  { u"SocketProcessorCoreConfig", 3,
    "33=0x1, 34=0x1, 32=0x1" },
  { u"SocketPowerManagementConfig", 4,
    "10=0x0, 11=0x0, 224=0x0, 225=0x3" },
  { u"SocketMpLinkConfig", 3,
    "15=0x1, 17=0x0, 18=0x0" },
  { u"SocketMemoryConfig", 33,
    "74=0x1, 35=0x1 (2 bytes), 34=0x0, 583=0x1, 33=0x0, 43=0x1, 411=0x1, 412=0x1, 413=0x1, 398=0x0,"
    " 247=0x0, 202=0x0, 248=0x0, 744=0x0, 162=0x1, 418=0x0, 375=0x0, 376=0x0, 189=0x0, 349=0x1,"
    " 350=0x1, 351=0x1, 580=0x1, 368=0x0, 662=0x1, 353=0x1, 587=0x0, 588=0x0, 586=0x2, 584=0x1,"
    " 745=0x0, 589=0x0, 405=0x0" },
  { u"Setup", 84,
    "231=0x0, 69=0x1, 119=0x1, 120=0x3, 122=0x0, 124=0x0, 121=0x1, 125=0x1, 126=0x0, 127=0x0, 529=0x1,"
    " 528=0x0, 128=0x1, 130=0x2, 134=0x2, 133=0x0, 135=0x1, 136=0x1, 137=0x1, 141=0x1, 142=0x1,"
    " 143=0x1, 144=0x1, 147=0x1, 214=0x1, 148=0x1, 149=0x1, 152=0x1, 150=0x0, 216=0x1, 153=0x1,"
    " 154=0x1, 228=0x0, 229=0x0, 230=0x0, 155=0x1, 158=0x1, 159=0x1, 160=0x1, 161=0x1, 162=0x1,"
    " 163=0x1, 165=0x0, 164=0x1, 167=0x1, 169=0x0, 175=0x1, 176=0x0, 181=0x1, 217=0x1, 218=0x1,"
    " 219=0x1, 220=0x1, 222=0x1, 221=0x1, 223=0x1, 225=0x1, 224=0x1, 182=0x1, 183=0x1, 184=0x1,"
    " 185=0x1, 193=0x1, 186=0x1, 187=0x1, 182=0x1, 177=0x2, 179=0x1, 178=0x0, 194=0x1, 200=0x1,"
    " 201=0x20 (4 bytes), 195=0x1, 196=0x1, 197=0x0, 198=0x0 (2 bytes), 205=0x1, 206=0x0, 207=0x1,"
    " 208=0x1, 211=0x1, 210=0x1, 209=0x0, 89=0x1" },
  { u"SocketIioConfig", 22,
    "130=0x0, 2970=0x0, 2971=0x0, 2972=0x0, 2973=0x0, 2974=0x0, 2975=0x0, 2976=0x0, 2977=0x0,"
    " 2978=0x0, 2979=0x0, 2980=0x0, 2981=0x0, 2982=0x0, 2983=0x0, 2984=0x0, 2985=0x0, 2986=0x0,"
    " 2987=0x0, 2988=0x0, 2989=0x0, 2990=0x0" },
  { u"SocketCommonRcConfig", 1,
    "0=0xa (4 bytes)" },
  { u"PchSetup", 43,
    "2793=0x0, 2795=0x0, 10=0x0, 12=0x0, 24=0x0, 25=0x0, 11=0x0, 2803=0x0, 2806=0x0, 2804=0x0,"
    " 2807=0x0, 281=0x1, 282=0x1, 283=0x1, 284=0x1, 285=0x1, 286=0x1, 287=0x1, 288=0x1, 105=0x1,"
    " 106=0x1, 107=0x1, 108=0x1, 109=0x1, 110=0x1, 111=0x1, 112=0x1, 193=0x1, 194=0x1, 195=0x1,"
    " 196=0x1, 18=0x1, 20=0x0, 2720=0x1, 615=0x2, 916=0x0, 918=0x0, 920=0x0, 922=0x0, 924=0x0,"
    " 927=0x0, 43=0x1, 2834=0x0" },
};

// A line stands for one read of its attribute, which is why some attributes have several lines:
// "ProcIssSetting" has three and is expected to be read three times. Joining such lines keeps the
// bytes the same but breaks the read counts in AttributeChoicesOfEveryVariable. Lines follow table
// order, since a later row overwrites an earlier one.
const CHOICE_TEXT CHOICE_ROWS[] = {
  { u"SocketProcessorCoreConfig", 54, {
    "\"LogicalProc\": \"Enabled\" -> 1=0x0; \"Disabled\" -> 1=0x1",
    "\"ProcVirtualization\": \"Enabled\" -> 2=0x1; \"Disabled\" -> 2=0x0",
    "\"IntelTxt\": \"On\" -> 3=0x1; \"Off\" -> 3=0x0; \"On\" -> 4=0x1; \"Off\" -> 4=0x0",
    "\"IntelSgx\": \"Off\" -> 70=0x0; \"On\" -> 70=0x1",
    "\"SgxFactoryReset\": \"Off\" -> 71=0x0; \"On\" -> 71=0x1",
    "\"SgxPackageInfoInBandAccess\": \"Off\" -> 90=0x0; \"On\" -> 90=0x1",
    "\"PrmrrSize\": \"InvalidSize\" -> 72=0x0 (8 bytes); \"1G\" -> 72=0x40000000 (8 bytes);"
    " \"2G\" -> 72=0x80000000 (8 bytes); \"4G\" -> 72=0x100000000 (8 bytes);"
    " \"8G\" -> 72=0x200000000 (8 bytes); \"16G\" -> 72=0x400000000 (8 bytes);"
    " \"32G\" -> 72=0x800000000 (8 bytes); \"64G\" -> 72=0x1000000000 (8 bytes);"
    " \"128G\" -> 72=0x2000000000 (8 bytes); \"256G\" -> 72=0x4000000000 (8 bytes);"
    " \"512G\" -> 72=0x8000000000 (8 bytes)",
    "\"SgxQos\": \"Enabled\" -> 88=0x1; \"Disabled\" -> 88=0x0",
    "\"EpochUpdate\": \"Activated\" -> 91=0x0; \"ChangeToNewRandomOwnerEpoch\" -> 91=0x1;"
    " \"UserManualEpoch\" -> 91=0x2",
    "\"SgxLeWr\": \"Disabled\" -> 108=0x0; \"Enabled\" -> 108=0x1",
    "\"SgxAutoRegistrationAgent\": \"Disabled\" -> 89=0x0; \"Enabled\" -> 89=0x1",
    "\"ProcAdjCacheLine\": \"Enabled\" -> 9=0x1; \"Disabled\" -> 9=0x0",
    "\"ProcHwPrefetcher\": \"Enabled\" -> 8=0x1; \"Disabled\" -> 8=0x0",
    "\"DcuStreamerPrefetcher\": \"Enabled\" -> 10=0x1; \"Disabled\" -> 10=0x0",
    "\"DcuIpPrefetcher\": \"Enabled\" -> 11=0x1; \"Disabled\" -> 11=0x0",
    "\"ProcX2Apic\": \"Enabled\" -> 13=0x1; \"Disabled\" -> 13=0x0",
    "\"MadtCoreEnumeration\": \"RoundRobin\" -> 248=0x1; \"Linear\" -> 248=0x0",
    "\"LlcPrefetch\": \"Enabled\" -> 31=0x1; \"Disabled\" -> 31=0x0",
    "\"EnableTme\": \"Enabled\" -> 42=0x1; \"Disabled\" -> 42=0x0",
    "\"EnableMkTme\": \"Enabled\" -> 44=0x1; \"Disabled\" -> 44=0x0",
    "\"CpuPaLimit\": \"Enabled\" -> 216=0x1; \"Disabled\" -> 216=0x0",
  } },
  { u"SocketPowerManagementConfig", 29, {
    "\"ProcAvxP1\": \"Normal\" -> 8=0x0; \"Level1\" -> 8=0x1; \"Level2\" -> 8=0x2",
    "\"Proc1ControlledTurbo\": \"Enabled\" -> 122=0x0",
    "\"ProcIssSetting\": \"IssOp1\" -> 6=0x0; \"IssOp1\" -> 4=0x1",
    "\"ProcIssSetting\": \"IssOp2\" -> 6=0x3; \"IssOp2\" -> 4=0x1",
    "\"ProcIssSetting\": \"IssOp3\" -> 6=0x4; \"IssOp3\" -> 4=0x1",
    "\"DynamicIss\": \"Enabled\" -> 7=0x1; \"Disabled\" -> 7=0x0",
    "\"ProcessorActivePbf\": \"Enabled\" -> 22=0x1; \"Disabled\" -> 22=0x0",
    "\"ProcessorRaplPrioritization\": \"Enabled\" -> 18=0x1; \"Disabled\" -> 18=0x0",
    "\"ProcC1E\": \"Enabled\" -> 54=0x1; \"Disabled\" -> 54=0x0",
    "\"ProcCStates\": \"Enabled\" -> 53=0xff; \"Enabled\" -> 50=0xff; \"Disabled\" -> 53=0x0;"
    " \"Disabled\" -> 50=0x0; \"Autonomous\" -> 53=0xff; \"Autonomous\" -> 50=0xff;"
    " \"Autonomous\" -> 54=0x1",
    "\"MonitorMwait\": \"Enabled\" -> 58=0x1; \"Disabled\" -> 58=0x0",
    "\"ProcTurboMode\": \"Enabled\" -> 24=0x1; \"Disabled\" -> 24=0x0",
  } },
  { u"SocketMpLinkConfig", 22, {
    "\"CpuInterconnectBusSpeed\": \"9GTps\" -> 12=0x0; \"10GTps\" -> 12=0x1; \"11GTps\" -> 12=0x2;"
    " \"MaxDataRate\" -> 12=0x3",
    "\"CpuInterconnectBusLinkPower\": \"Enabled\" -> 13=0x1; \"Enabled\" -> 14=0x1;"
    " \"Disabled\" -> 13=0x0; \"Disabled\" -> 14=0x0",
    "\"UpiPrefetch\": \"Enabled\" -> 26=0x1; \"Disabled\" -> 26=0x0",
    "\"XptPrefetch\": \"Enabled\" -> 25=0x2; \"Disabled\" -> 25=0x0",
    "\"DirectoryAtoS\": \"Enabled\" -> 34=0x1; \"Disabled\" -> 34=0x0",
    "\"DeadLineLlcAlloc\": \"Enabled\" -> 35=0x1; \"Disabled\" -> 35=0x0",
    "\"SubNumaCluster\": \"Disabled\" -> 22=0x0; \"2-Way\" -> 22=0x2",
    "\"DirectoryMode\": \"Enabled\" -> 24=0x1; \"Disabled\" -> 24=0x0",
    "\"PcieBusCustomization\": \"PcieBusCustomOpt2\" -> 1=0x2",
    "\"PcieBusCustomization\": \"PcieBusCustomOpt3\" -> 1=0x6",
  } },
  { u"SocketMemoryConfig", 36, {
    "\"MemRefreshRate\": \"1x\" -> 198=0x0; \"2x\" -> 198=0x1; \"2x\" -> 199=0x28",
    "\"MemPatrolScrub\": \"Standard\" -> 7=0x1; \"Standard\" -> 8=0x18; \"Extended\" -> 7=0x1;"
    " \"Extended\" -> 8=0x4; \"Disabled\" -> 7=0x0",
    "\"MemOpMode\": \"OptimizerMode\" -> 359=0x0; \"OptimizerMode\" -> 18=0x0;"
    " \"SingleRankSpareMode\" -> 359=0x1; \"SingleRankSpareMode\" -> 360=0x1;"
    " \"SingleRankSpareMode\" -> 18=0x0; \"MultiRankSpareMode\" -> 359=0x1;"
    " \"MultiRankSpareMode\" -> 360=0x2; \"MultiRankSpareMode\" -> 18=0x0; \"MirrorMode\" -> 359=0x0;"
    " \"MirrorMode\" -> 18=0x0; \"FaultResilientMode\" -> 359=0x0; \"FaultResilientMode\" -> 18=0x1;"
    " \"FaultResilientMode\" -> 19=0x0; \"NUMAFaultResilientMode\" -> 359=0x0;"
    " \"NUMAFaultResilientMode\" -> 18=0x1; \"NUMAFaultResilientMode\" -> 19=0x1",
    "\"MemFrequency\": \"MaxPerf\" -> 229=0x0; \"3400MHz\" -> 229=0x14; \"3200MHz\" -> 229=0x13;"
    " \"2933MHz\" -> 229=0x11; \"MaxReliability\" -> 229=0xf",
    "\"MemoryTraining\": \"MemoryTrainingFast\" -> 188=0x1; \"MemoryTrainingOnce\" -> 188=0x0;"
    " \"MemoryTrainingEnable\" -> 188=0x0",
    "\"ImcInterleave\": \"1-Way\" -> 170=0x0; \"2-Way\" -> 170=0x1",
    "\"AdddcSetting\": \"Enabled\" -> 44=0x1; \"Disabled\" -> 44=0x0",
  } },
  { u"Setup", 2, {
    "\"LmceEn\": \"Disabled\" -> 138=0x0; \"Enabled\" -> 138=0x1",
  } },
  { u"SocketIioConfig", 80, {
    "\"ProcVirtualization\": \"Enabled\" -> 0=0x1; \"Enabled\" -> 2=0x1; \"Enabled\" -> 5=0x1;"
    " \"Enabled\" -> 4=0x1; \"Enabled\" -> 3=0x1; \"Disabled\" -> 0=0x0; \"Disabled\" -> 2=0x0;"
    " \"Disabled\" -> 5=0x0; \"Disabled\" -> 4=0x0; \"Disabled\" -> 3=0x0",
    "\"MmioAbove4Gb\": \"Enabled\" -> 997=0x1; \"Disabled\" -> 997=0x0",
    "@IoatEngine",
    "\"SnoopHldOff\": \"Roll256Cycles\" -> 132=0x6; \"Roll512Cycles\" -> 132=0x7;"
    " \"Roll1KCycles\" -> 132=0x8; \"Roll2KCycles\" -> 132=0x9",
  } },
  { u"SocketCommonRcConfig", 10, {
    "\"NodeInterleave\": \"Enabled\" -> 9=0x0; \"Disabled\" -> 9=0x1",
    "\"MemOpMode\": \"OptimizerMode\" -> 11=0x0; \"SingleRankSpareMode\" -> 11=0x0;"
    " \"MultiRankSpareMode\" -> 11=0x0; \"MirrorMode\" -> 11=0x1; \"FaultResilientMode\" -> 11=0x0",
    "\"MemoryMappedIOH\": \"512GB\" -> 4=0x3 (2 bytes); \"12TB\" -> 4=0x4 (2 bytes);"
    " \"56TB\" -> 4=0x4 (2 bytes)",
  } },
  { u"PchSetup", 34, {
    "@EmbSata",
  } },
  { u"MeRcConfiguration", 6, {
    "\"InBandManageabilityInterface\": \"Disabled\" -> 33=0x1; \"Enabled\" -> 33=0x0",
    "\"InBandManageabilityInterface\": \"Disabled\" -> 34=0x1; \"Enabled\" -> 34=0x0",
    "\"InBandManageabilityInterface\": \"Disabled\" -> 35=0x1; \"Enabled\" -> 35=0x0",
  } },
};

// One write, parsed from either table. Data holds the field as a number whose low byte goes to
// Offset, and Count is the field's width in bytes. Rows from the fixed table leave Name and Value
// empty.
struct ROW {
  std::u16string  Name;
  std::u16string  Value;
  UINT32          Offset;
  UINT32          Count;
  UINT64          Data;
};

/** "offset=0xvalue" with an optional " (N bytes)". **/
ROW
ParseField (
  const std::string  &Text
  )
{
  // The blanks allowed at both ends matter because Split keeps the blank after a separator.
  // "35=0x1 (2 bytes)" gives offset 35, value 1 and width 2; " 247=0x0" has no width and gets 1.
  // The width is a single digit, and upper-case hexadecimal digits do not match.
  static const std::regex Field (R"(\s*(\d+)=0x([0-9a-f]+)(?: \((\d) bytes\))?\s*)");
  std::smatch Match;
  // EXPECT and not ASSERT, because the ASSERT macros of the test library return without a value
  // and this function has to return a row. The streamed text names the item that does not fit the
  // format.
  EXPECT_TRUE (std::regex_match (Text, Match, Field)) << Text;
  // The value is read as 64 bits, since "PrmrrSize" rows such as 0x8000000000 do not fit in 32.
  // The captured digits carry no "0x", so base 16 is given explicitly, while offset and width are
  // decimal.
  return { u"", u"", static_cast<UINT32>(std::stoul (Match[1])), Match[3].matched ? static_cast<UINT32>(std::stoul (Match[3])) : 1u,
           std::stoull (Match[2], nullptr, 16) };
}

// Cuts Text at each Separator and drops the separator itself; blanks stay for the patterns to
// skip. "a, b" becomes "a" and " b". A text without a separator comes back as one part, and an
// empty text as one empty part.
std::vector<std::string>
Split (
  const std::string  &Text,
  char               Separator
  )
{
  std::vector<std::string> Parts;
  size_t Start = 0;
  for (size_t At = Text.find (Separator); At != std::string::npos; At = Text.find (Separator, Start)) {
    Parts.push_back (Text.substr (Start, At - Start));
    Start = At + 1;
  }
  // What follows the last separator is a part too. Without this line the last row of every list
  // would be lost.
  Parts.push_back (Text.substr (Start));
  return Parts;
}

// Widens character by character with no decoding, which is right for the plain ASCII names and
// values of the tables and wrong for anything outside ASCII.
std::u16string Wide (const std::string &Text) { return std::u16string (Text.begin (), Text.end ()); }

// Rows come back in the order written, which Apply relies on where an offset is repeated. The
// caller compares their number with RowCount; nothing is checked here beyond each item's format.
std::vector<ROW>
FixedRows (
  const FIXED_TEXT  &Text
  )
{
  std::vector<ROW> Rows;
  for (const std::string &Item : Split (Text.Rows, ',')) {
    Rows.push_back (ParseField (Item));
  }
  return Rows;
}

/** The rows of one listed line, every one carrying the line's attribute name. **/
std::vector<ROW>
LineRows (
  const std::string  &Line
  )
{
  std::vector<ROW> Rows;
  // The two "@" layouts consist of one-byte fields, so the width is fixed at 1 here. Rows from
  // ordinary lines take theirs from ParseField.
  auto Add = [&Rows](const char16_t *Name, const char16_t *Value, UINT32 Offset, UINT64 Data) {
    Rows.push_back ({ Name, Value, Offset, 1, Data });
  };
  // The marker stands for 64 rows: four groups of eight offsets, each group once for "Enabled" and
  // once for "Disabled". With the 10 rows of "ProcVirtualization", 2 of "MmioAbove4Gb" and 4 of
  // "SnoopHldOff" that makes the 80 stated for "SocketIioConfig".
  if (Line == "@IoatEngine") {
    // Enabled -> each byte 788 to 819 = 1, Disabled -> 0, alternating in groups of eight.
    for (UINT32 Group = 788; Group < 820; Group += 8) {
      for (UINT32 Offset = Group; Offset < Group + 8; Offset++) {
        Add (u"IoatEngine", u"Enabled", Offset, 1);
      }
      for (UINT32 Offset = Group; Offset < Group + 8; Offset++) {
        Add (u"IoatEngine", u"Disabled", Offset, 0);
      }
    }
    return Rows;
  }
  // Stands for 34 rows: 7 for "RaidMode" and 27 for "Off". Both values write 0 to byte 82, while
  // 85 to 87 and 400 to 402 belong to "RaidMode" alone, so "Off" must leave those at the fill
  // pattern.
  if (Line == "@EmbSata") {
    for (auto [Offset, Data] : std::vector<std::pair<UINT32, UINT64>>{ { 82, 0 }, { 85, 1 }, { 86, 1 }, { 87, 1 },
                                                                       { 400, 1 }, { 401, 1 }, { 402, 1 } }) {
      Add (u"EmbSata", u"RaidMode", Offset, Data);
    }
    std::vector<UINT32> Off = { 82, 83, 84 };
    // Both ends of a range are included, so 273 to 280 is eight bytes. Three ranges of eight and
    // the three single offsets above give the 27 rows of "Off". The ranges are not in rising
    // order; the list keeps the table's order.
    for (auto [First, Last] : std::vector<std::pair<UINT32, UINT32>>{ { 273, 280 }, { 97, 104 }, { 185, 192 } }) {
      for (UINT32 Offset = First; Offset <= Last; Offset++) {
        Off.push_back (Offset);
      }
    }
    for (UINT32 Offset : Off) {
      Add (u"EmbSata", u"Off", Offset, 0);
    }
    return Rows;
  }
  // Head takes the attribute name and leaves the rest for splitting at ';'; Choice then takes one
  // value and its field. A value may hold any character but a quote, so "2-Way" matches, while a
  // name is limited to letters, digits and underscores. Both are static, so they are compiled once
  // for the thousands of lines parsed.
  static const std::regex Head (R"re("(\w+)": (.*))re");
  static const std::regex Choice (R"re(\s*"([^"]+)" -> (.*))re");
  std::smatch Match;
  EXPECT_TRUE (std::regex_match (Line, Match, Head)) << Line;
  const std::u16string Name = Wide (Match[1]);
  // The name stands once at the head of a line and is copied to each part. "\"ProcC1E\":
  // \"Enabled\" -> 54=0x1; \"Disabled\" -> 54=0x0" gives two rows named "ProcC1E", one writing 1
  // and one writing 0 to byte 54.
  for (const std::string &Part : Split (Match[2], ';')) {
    std::smatch One;
    EXPECT_TRUE (std::regex_match (Part, One, Choice)) << Part;
    ROW Row   = ParseField (One[2]);
    Row.Name  = Name;
    Row.Value = Wide (One[1]);
    Rows.push_back (Row);
  }
  return Rows;
}

// Appends the rows of one line after those of the line before, so the result is in table order
// across lines. That order decides the byte where two attributes share an offset, as "ProcC1E" and
// "ProcCStates" do at 54.
std::vector<ROW>
ChoiceRows (
  const CHOICE_TEXT  &Text
  )
{
  std::vector<ROW> Rows;
  for (const char *Line : Text.Lines) {
    std::vector<ROW> One = LineRows (Line);
    Rows.insert (Rows.end (), One.begin (), One.end ());
  }
  return Rows;
}

/** The rows applied in order to Data. **/
VOID
Apply (
  std::vector<UINT8>      &Data,
  const std::vector<ROW>  &Rows
  )
{
  // Writes low byte first, whatever the byte order of the host: "35=0x1 (2 bytes)" puts 1 at 35
  // and 0 at 36. Where rows overlap, the later one stays. Count must not exceed 8, or the shift
  // would reach the width of the 64-bit value.
  for (const ROW &Row : Rows) {
    for (UINT32 Index = 0; Index < Row.Count; Index++) {
      // The checked access throws for a row beyond the variable's size, so a wrong offset in the
      // tables ends the test instead of writing outside the vector.
      Data.at (Row.Offset + Index) = static_cast<UINT8>(Row.Data >> (8 * Index));
    }
  }
}

/** Offsets where two byte vectors differ, for readable failures. **/
std::string
Differences (
  const std::vector<UINT8>  &Actual,
  const std::vector<UINT8>  &Expected
  )
{
  // Gives text such as " [154]=0 expected 1", with offset and values in decimal like the tables'
  // offsets. It covers the common length; when the vectors differ in length, the equality check
  // that prints this text fails by itself.
  std::string Text;
  for (size_t Index = 0; Index < std::min (Actual.size (), Expected.size ()); Index++) {
    if (Actual[Index] != Expected[Index]) {
      Text += " [" + std::to_string (Index) + "]=" + std::to_string (Actual[Index]) + " expected " +
              std::to_string (Expected[Index]);
    }
  }
  return Text;
}

// The pool budget is set in the constructor, so it is in the description before a test body calls
// Start. Eight mebibytes cover the repeated string reads of the tests that run the overlay once
// for each listed value.
class OverlayTest : public SETUP_FIXTURE {
protected:
  // Every string read takes pool that PEI never gives back; these tests read thousands.
  OverlayTest () { Description.PoolBudget = 8u << 20; }

  /** The variable's data as the fill pattern. **/
  static std::vector<UINT8> Filled (const VARIABLE &Variable) { return std::vector<UINT8>(Variable.Size, FILL); }
};

// Compares the whole buffer and not just the listed offsets, so a write to an unlisted byte fails
// as well as a missing one. The expected bytes come from the text rows applied to the same fill
// pattern.
TEST_F (OverlayTest, FixedValuesOfEveryVariable)
{
  Start ();
  // Collects the variables that have fixed rows, so that the second loop can test the remaining
  // ones for the opposite result.
  std::set<std::u16string> WithRows;
  for (const FIXED_TEXT &Text : FIXED_ROWS) {
    const VARIABLE &Var = Variable (Text.Variable);
    SCOPED_TRACE (Narrow (Text.Variable));
    std::vector<ROW> Rows = FixedRows (Text);
    // Stops the test here, because with a miscounted table the byte comparison below would test
    // the wrong expectation.
    ASSERT_EQ (Rows.size (), Text.RowCount);
    std::vector<UINT8> Data     = Filled (Var);
    std::vector<UINT8> Expected = Data;
    Apply (Expected, Rows);
    EXPECT_EQ (ApplyFixedValueOverlay (&Var.Guid, Data.data (), Data.size ()), EFI_SUCCESS);
    EXPECT_EQ (Data, Expected) << Differences (Data, Expected);
    WithRows.insert (Text.Variable);
  }
  // A set ignores repeats, so this fails if a variable is listed twice or dropped from the table.
  // Adding a variable with fixed rows means raising the number.
  EXPECT_EQ (WithRows.size (), 8u);
  // A variable without fixed rows is no error: the call reports success and every byte keeps the
  // fill pattern.
  for (const VARIABLE &Var : VARIABLES) {
    if (WithRows.count (Var.Name) == 0) {
      std::vector<UINT8> Data = Filled (Var);
      EXPECT_EQ (ApplyFixedValueOverlay (&Var.Guid, Data.data (), Data.size ()), EFI_SUCCESS);
      EXPECT_EQ (Data, Filled (Var)) << Narrow (Var.Name);
    }
  }
  // Only the "Setup" row at 154 consults an attribute.
  EXPECT_EQ (Ppis.Reads, std::vector<std::u16string>{ u"CorrEccSmi" });
}

// The fixed row writes 1 to byte 154, and the attribute can only turn it to 0. A missing attribute
// does not fail the call, unlike in the attribute-choice step, where a missing one ends the rows.
TEST_F (OverlayTest, CorrectedEccSmiDecidesSetupByte154)
{
  // Only the exact text "Disabled" gives 0. "Disabled " with a blank at its end counts as another
  // value and leaves the 1, as does a store without the attribute.
  struct CASE {
    const char                      *Name;
    std::optional<std::u16string>   CorrEccSmi;
    UINT8                           Byte154;
  } Cases[] = {
    { "Enabled",  u"Enabled",    1 },
    { "Disabled", u"Disabled",   0 },
    { "Other",    u"Disabled ",  1 },
    { "Missing",  std::nullopt,  1 },
  };
  Start ();
  const VARIABLE &Setup = Variable (u"Setup");
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    Ppis.Attributes.clear ();
    if (Case.CorrEccSmi.has_value ()) {
      Ppis.SetText (u"CorrEccSmi", *Case.CorrEccSmi);
    }
    std::vector<UINT8> Data = Filled (Setup);
    EXPECT_EQ (ApplyFixedValueOverlay (&Setup.Guid, Data.data (), Data.size ()), EFI_SUCCESS);
    EXPECT_EQ (Data[154], Case.Byte154);
    // The neighbours have fixed rows of 1 as well. They show that "Disabled" changes the single
    // byte 154 and that the rows after it are still applied.
    EXPECT_EQ (Data[153], 1);
    EXPECT_EQ (Data[155], 1);
  }
  // The table itself is not changed by a "Disabled": the next call writes the row's 1 again.
  Ppis.Attributes.clear ();
  std::vector<UINT8> Data = Filled (Setup);
  ApplyFixedValueOverlay (&Setup.Guid, Data.data (), Data.size ());
  EXPECT_EQ (Data[154], 1);
}

/** Store value of every attribute of a variable that no row lists. **/
const char16_t *const UNLISTED = u"Unlisted";

// Runs the overlay once with no listed value and once for each listed pair of attribute and value,
// each time on a fresh buffer. One attribute at a time holds a listed value, so a wrong byte
// points to that attribute's rows.
TEST_F (OverlayTest, AttributeChoicesOfEveryVariable)
{
  Start ();
  // One entry for each variable that has choice rows; the number has to follow when a variable is
  // added to the table.
  EXPECT_EQ (std::size (CHOICE_ROWS), 9u);
  for (const CHOICE_TEXT &Text : CHOICE_ROWS) {
    const VARIABLE &Var = Variable (Text.Variable);
    SCOPED_TRACE (Narrow (Text.Variable));
    std::vector<ROW> Rows = ChoiceRows (Text);
    ASSERT_EQ (Rows.size (), Text.RowCount);

    // Each attribute named once per listed line: every other row reuses the value read.
    std::vector<std::u16string>          Names;
    // Counts the lines that name an attribute, which is the number of reads expected. The count
    // before the increment is 0 at the first sight of a name, so Names takes it once, in order of
    // first appearance.
    std::map<std::u16string, size_t>     Lines;
    for (const char *Line : Text.Lines) {
      std::u16string Name = LineRows (Line).front ().Name;
      if (Lines[Name]++ == 0) {
        Names.push_back (Name);
      }
    }
    // Comparing with a string object compares the characters. Two equal literals need not share an
    // address, so comparing the bare pointers would not be reliable.
    const BOOLEAN Iio = (Text.Variable == std::u16string (u"SocketIioConfig"));
    // Every attribute of the variable is stored, since a missing one would end the rows with not
    // found. The one named gets the value under test and the others a text no row lists. Marking
    // after the store is filled makes the read counts cover this call alone.
    auto Run = [&](const std::u16string &Name, const std::u16string &Value) {
      Ppis.Attributes.clear ();
      for (const std::u16string &Other : Names) {
        Ppis.SetText (Other, Other == Name ? Value : UNLISTED);
      }
      Mark ();
      std::vector<UINT8> Data = Filled (Var);
      EXPECT_EQ (ApplyAttributeChoiceOverlay (&Var.Guid, Data.data (), Data.size ()), EFI_SUCCESS);
      return Data;
    };
    // Takes the buffer by value, so the caller's copy stays as it was. It applies all rows of the
    // pair, in table order: for "ProcCStates" = "Autonomous" these are 53=0xff, 50=0xff and
    // 54=0x1.
    auto Expect = [&](std::vector<UINT8> Expected, const std::u16string &Name, const std::u16string &Value) {
      std::vector<ROW> Matching;
      for (const ROW &Row : Rows) {
        if (Row.Name == Name && Row.Value == Value) {
          Matching.push_back (Row);
        }
      }
      Apply (Expected, Matching);
      // Run stores the attributes named in the choice rows, and "BootMode" is not among them, so
      // the protection step ends in its off state whatever "ProcVirtualization" holds. No choice
      // row of this variable writes byte 1 or 3054, so adding the zeros after the rows hides
      // nothing.
      if (Iio) {
        Expected[1]    = 0;   // kernel DMA protection off: "BootMode" is not "Uefi"
        Expected[3054] = 0;
      }
      return Expected;
    };

    // No listed value: nothing but the IIO protection bytes changes.
    std::vector<UINT8> Data = Run (u"", u"");
    EXPECT_EQ (Data, Expect (Filled (Var), u"", u"")) << Differences (Data, Expect (Filled (Var), u"", u""));
    // These counts belong to the run just above, so the loop has to stay before the runs for the
    // listed values. "IntelTxt" has four rows on one line and is read once, "ProcIssSetting" three
    // times. In "SocketIioConfig" the protection step reads "ProcVirtualization" once more after
    // the rows.
    for (const auto &[Name, Count] : Lines) {
      EXPECT_EQ (Ppis.ReadCount (Name), Count + ((Iio && Name == u"ProcVirtualization") ? 1 : 0)) << Narrow (Name);
    }

    // Each listed value writes exactly its rows, in table order.
    std::set<std::pair<std::u16string, std::u16string>> Done;
    // Several rows can share a pair of attribute and value, but one run tests them all together.
    // The insert reports whether the pair is new: the three "Autonomous" rows of "ProcCStates"
    // lead to one run, not three.
    for (const ROW &Row : Rows) {
      if (!Done.insert ({ Row.Name, Row.Value }).second) {
        continue;
      }
      SCOPED_TRACE (Narrow (Row.Name) + " = " + Narrow (Row.Value));
      Data = Run (Row.Name, Row.Value);
      std::vector<UINT8> Expected = Expect (Filled (Var), Row.Name, Row.Value);
      EXPECT_EQ (Data, Expected) << Differences (Data, Expected);
    }
  }
  // Variables without rows are left alone.
  const VARIABLE &Health = Variable (u"MemBootHealthConfig");
  // The empty read list matters as much as the unchanged bytes: a variable without choice rows
  // must not consult the store.
  std::vector<UINT8> Data = Filled (Health);
  Mark ();
  EXPECT_EQ (ApplyAttributeChoiceOverlay (&Health.Guid, Data.data (), Data.size ()), EFI_SUCCESS);
  EXPECT_EQ (Data, Filled (Health));
  EXPECT_TRUE (Ppis.Reads.empty ());
}

// The variable's rows read "NodeInterleave", "MemOpMode" and "MemoryMappedIOH" in that order.
// Making the middle one fail shows both sides: rows before it stay written and rows after it are
// not reached. Not found is returned quietly, while another error is returned and also asserted.
TEST_F (OverlayTest, MissingAttributeEndsTheRowsWithNotFoundAndOtherErrorsAreAsserted)
{
  const VARIABLE &CommonRc = Variable (u"SocketCommonRcConfig");
  Ppis.SetText (u"NodeInterleave", u"Disabled");
  Ppis.SetText (u"MemoryMappedIOH", u"512GB");
  Start ();
  std::vector<UINT8> Data = Filled (CommonRc);
  EXPECT_EQ (ApplyAttributeChoiceOverlay (&CommonRc.Guid, Data.data (), Data.size ()), EFI_NOT_FOUND);
  EXPECT_EQ (Data[9], 1);          // applied before the missing "MemOpMode"
  EXPECT_EQ (Data[4], FILL);       // "MemoryMappedIOH" comes after it
  EXPECT_EQ (Ppis.ReadCount (u"MemoryMappedIOH"), 0u);
  EXPECT_EQ (Console (), "");
  EXPECT_EQ (Assertions (), 0u);

  // The same attribute now exists but reads with an error. "NodeInterleave" and "MemoryMappedIOH"
  // stay as stored, so the difference in result comes from the kind of failure alone.
  Ppis.Fail (u"MemOpMode", EFI_DEVICE_ERROR);
  Mark ();
  Data = Filled (CommonRc);
  EXPECT_EQ (ApplyAttributeChoiceOverlay (&CommonRc.Guid, Data.data (), Data.size ()), EFI_DEVICE_ERROR);
  EXPECT_EQ (Data[9], 1);
  EXPECT_EQ (Data[4], FILL);
  // The text is matched whole, the path and number in the message included, so moving the
  // assertion in the library means changing this expectation too.
  EXPECT_EQ (Console (), "\nASSERT_EFI_ERROR (Status = Device Error)\n"
                         "ASSERT [PlatformInfo] Library/SetupLib/VinqAttributeOverlay(1603): !EFI_ERROR (Status)\n");
  EXPECT_EQ (Assertions (), 1u);
}

// Protection is on when "ProcVirtualization" is "Enabled", "BootMode" is "Uefi" and
// "KernelDmaProtection" is "Enabled". Then byte 1 becomes 1, byte 3054 takes bit 0 of the token,
// and bit 1 of the token is set. Otherwise both bytes become 0, and the token goes from 3 to 0 in
// these cases.
TEST_F (OverlayTest, KernelDmaProtectionOfSocketIioConfigAndPcdToken29)
{
  // The expected read counts fix the order of the three conditions: the first that fails stops the
  // rest. Without virtualization neither of the other two is read, and with legacy boot
  // "KernelDmaProtection" is not. For 0x85 with protection on, bit 0 gives 1 at byte 3054 and
  // setting bit 1 gives 0x87.
  struct CASE {
    const char      *Name;
    const char16_t  *ProcVirtualization;
    const char16_t  *BootMode;
    const char16_t  *KernelDmaProtection;
    UINT8           PcdIn;
    UINT8           Byte1;
    UINT8           Byte3054;
    UINT8           PcdOut;
    size_t          BootModeReads;
    size_t          KernelDmaReads;
  } Cases[] = {
    { "OnWithoutBit0",    u"Enabled",  u"Uefi",   u"Enabled",  0x00, 1, 0, 0x02, 1, 1 },
    { "OnWithBit0",       u"Enabled",  u"Uefi",   u"Enabled",  0x01, 1, 1, 0x03, 1, 1 },
    { "OnKeepsOtherBits", u"Enabled",  u"Uefi",   u"Enabled",  0x85, 1, 1, 0x87, 1, 1 },
    { "NoVirtualization", u"Disabled", u"Uefi",   u"Enabled",  0x03, 0, 0, 0x00, 0, 0 },
    { "LegacyBoot",       u"Enabled",  u"Legacy", u"Enabled",  0x03, 0, 0, 0x00, 1, 0 },
    { "NotAskedFor",      u"Enabled",  u"Uefi",   u"Disabled", 0x03, 0, 0, 0x00, 1, 1 },
  };
  Start ();
  const VARIABLE &Iio = Variable (u"SocketIioConfig");
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    // These three attributes have choice rows of the same variable and must exist, or the rows
    // would end with not found and the call would not succeed. Their values match no row.
    for (const char16_t *Name : { u"MmioAbove4Gb", u"IoatEngine", u"SnoopHldOff" }) {
      Ppis.SetText (Name, UNLISTED);
    }
    Ppis.SetText (u"ProcVirtualization", Case.ProcVirtualization);
    Ppis.SetText (u"BootMode", Case.BootMode);
    Ppis.SetText (u"KernelDmaProtection", Case.KernelDmaProtection);
    Ppis.Pcd[29] = Case.PcdIn;
    Mark ();
    std::vector<UINT8> Data = Filled (Iio);
    EXPECT_EQ (ApplyAttributeChoiceOverlay (&Iio.Guid, Data.data (), Data.size ()), EFI_SUCCESS);
    EXPECT_EQ (Data[1], Case.Byte1);
    EXPECT_EQ (Data[3054], Case.Byte3054);
    // The token is written exactly once in every case, also when protection is off, so a value
    // left from earlier does not survive.
    EXPECT_EQ (Ppis.PcdSets, (std::vector<std::pair<UINTN, UINT8>>{ { 29, Case.PcdOut } }));
    EXPECT_EQ (Ppis.ReadCount (u"BootMode"), Case.BootModeReads);
    EXPECT_EQ (Ppis.ReadCount (u"KernelDmaProtection"), Case.KernelDmaReads);
  }
  // Without the PCD PPI the token reads as 0 and both uses are reported.
  Reset ();
  // With the PPI gone, the read gives 0, so byte 3054 is 0 although protection is on, and byte 1
  // is still 1. The call succeeds, and the report appears twice: once for reading the token and
  // once for setting it.
  Ppis.PcdPpi = FALSE;
  Start ();
  Ppis.Attributes.clear ();
  for (const char16_t *Name : { u"MmioAbove4Gb", u"IoatEngine", u"SnoopHldOff" }) {
    Ppis.SetText (Name, UNLISTED);
  }
  Ppis.SetText (u"ProcVirtualization", u"Enabled");
  Ppis.SetText (u"BootMode", u"Uefi");
  Ppis.SetText (u"KernelDmaProtection", u"Enabled");
  std::vector<UINT8> Without = Filled (Iio);
  EXPECT_EQ (ApplyAttributeChoiceOverlay (&Iio.Guid, Without.data (), Without.size ()), EFI_SUCCESS);
  EXPECT_EQ (Without[1], 1);
  EXPECT_EQ (Without[3054], 0);
  const std::string Report = "\nASSERT_EFI_ERROR (Status = Not Found)\n"
                             "ASSERT [PlatformInfo] MdePkg/Library/PeiPcdLib/PeiPcdLib(49): !EFI_ERROR (Status)\n";
  EXPECT_EQ (Console (), Report + Report);

  // The step belongs to "SocketIioConfig" only.
  const VARIABLE &Memory = Variable (u"SocketMemoryConfig");
  Ppis.Attributes.clear ();
  Mark ();
  std::vector<UINT8> Data = Filled (Memory);
  // The returned status is left unchecked, because the emptied store has no attribute for the
  // first row. What counts here is that no token is set.
  ApplyAttributeChoiceOverlay (&Memory.Guid, Data.data (), Data.size ());
  EXPECT_TRUE (Ppis.PcdSets.empty ());
}

// The statuses are combined bit by bit, so two failures give a value that is neither of them:
// 0x80000007 from the map and 0x8000000E from the choices make 0x8000000F. Not found from the map
// counts as success, while not found from the choices is kept.
TEST_F (OverlayTest, DispatcherReturnsTheOrOfItsFirstThreeSteps)
{
  const VARIABLE &CommonRc = Variable (u"SocketCommonRcConfig");
  struct CASE {
    const char  *Name;
    EFI_STATUS  MapStatus;
    BOOLEAN     StoreHasAttributes;
    UINT32      Status;
  } Cases[] = {
    { "AllSucceed",        EFI_SUCCESS,      TRUE,  0x00000000 },
    { "MapNotFoundIsNone", EFI_NOT_FOUND,    TRUE,  0x00000000 },
    { "MapError",          EFI_DEVICE_ERROR, TRUE,  0x80000007 },
    { "ChoiceNotFound",    EFI_SUCCESS,      FALSE, 0x8000000E },
    { "Both",              EFI_DEVICE_ERROR, FALSE, 0x8000000F },
  };
  // The map PPI has to be present before Start so that MapStatus, changed for each case, is what
  // the second step sees.
  Ppis.NamespaceMapPpi = TRUE;
  Start ();
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    Ppis.MapStatus = Case.MapStatus;
    Ppis.Attributes.clear ();
    if (Case.StoreHasAttributes) {
      Ppis.SetText (u"NodeInterleave", u"Disabled");
      Ppis.SetText (u"MemOpMode", u"MirrorMode");
      Ppis.SetText (u"MemoryMappedIOH", u"56TB");
    }
    std::vector<UINT8> Data = Filled (CommonRc);
    // Compared in the 32-bit form of the status, in which the error flag is the top bit, so the
    // expected values can be written as they stand in the table.
    EXPECT_EQ (StatusTo32 (ApplyAttributeOverlays (&CommonRc.Guid, Data.data ())), Case.Status);
    EXPECT_EQ (Data[0], 0x0A);   // the fixed values are written whatever the later steps report
  }
}

// The size passed in limits the writes, not the variable's own size. A field outside it is skipped
// without an error, and the buffer is larger than the claimed size so that a write past the end
// would show as a changed fill byte.
TEST_F (OverlayTest, WritesStopAtTheDataSize)
{
  const VARIABLE &CommonRc = Variable (u"SocketCommonRcConfig");
  Ppis.SetText (u"NodeInterleave", u"Disabled");
  Ppis.SetText (u"MemOpMode", u"MirrorMode");
  Ppis.SetText (u"MemoryMappedIOH", u"512GB");
  Start ();
  // Ten bytes of data in a larger buffer: the field at 11 is outside, 9 and the 16-bit field at 4 inside.
  std::vector<UINT8> Buffer (16, FILL);
  EXPECT_EQ (ApplyAttributeOverlaysSized (&CommonRc.Guid, Buffer.data (), 10), EFI_SUCCESS);
  // Byte by byte: 0x0A and three zeros are the 4-byte fixed value at 0, then 3 and 0 are "512GB"
  // at 4, and the 1 at 9 is "NodeInterleave" = "Disabled". Byte 11 would be 1 for "MirrorMode" but
  // lies past the ten bytes.
  EXPECT_EQ (Buffer, (std::vector<UINT8>{ 0x0A, 0, 0, 0, 0x03, 0, FILL, FILL, FILL, 0x01, FILL, FILL, FILL, FILL,
                                          FILL, FILL }));
  // A field that would cross the end is not written in part either.
  Buffer.assign (16, FILL);
  // With five bytes, the 2-byte field at 4 would need bytes 4 and 5. Its first byte would fit, yet
  // both keep the fill pattern, because a field is written whole or not at all.
  EXPECT_EQ (ApplyAttributeOverlaysSized (&CommonRc.Guid, Buffer.data (), 5), EFI_SUCCESS);
  EXPECT_EQ (Buffer, (std::vector<UINT8>{ 0x0A, 0, 0, 0, FILL, FILL, FILL, FILL, FILL, FILL, FILL, FILL, FILL, FILL,
                                          FILL, FILL }));
  // Without a data pointer nothing is written and the statuses are still reported.
  EXPECT_EQ (ApplyAttributeOverlaysSized (&CommonRc.Guid, nullptr, 60), EFI_SUCCESS);
  // A variable outside the table gets no writes from the unsized call.
  const EFI_GUID Unknown = { 0x11111111, 0x2222, 0x3333, { 4, 4, 4, 4, 4, 4, 4, 4 } };
  Buffer.assign (16, FILL);
  EXPECT_EQ (ApplyAttributeOverlays (&Unknown, Buffer.data ()), EFI_SUCCESS);
  EXPECT_EQ (Buffer, std::vector<UINT8>(16, FILL));
}

/** Position of an entry in the store's call log; the end when absent. **/
size_t
At (
  const std::vector<std::string>  &Log,
  const std::string               &Entry
  )
{
  // Gives the first occurrence, so the order checks compare first reads. An absent entry gives the
  // log's size, which is larger than the position of any entry present, and the callers use that
  // to test for absence.
  return static_cast<size_t>(std::find (Log.begin (), Log.end (), Entry) - Log.begin ());
}

// Each case checks two things in one run of the dispatcher: the bytes, which must match the fixed
// rows, the "IntelSgx" row and the byte 146 switch, and the call log, which shows the order of the
// steps and which steps belong to which variable.
TEST_F (OverlayTest, LaterStepsReadTheirAttributesInOrderAndWriteNoField)
{
  Start ();
  // The prefix of an entry tells which of the two read operations was used, "read:" or "direct:".
  // FlexRatio sets the control attribute: with it on, "SocketProcessorCoreConfig" goes on to read
  // the override and its setting. "SocketMemoryConfig" also has it on and must not, so the control
  // alone is not enough.
  struct CASE {
    const char16_t                                 *Variable;
    BOOLEAN                                        FlexRatio;
    std::vector<std::string>                       InOrder;     // each before the next
    std::vector<std::string>                       NotRead;
  } Cases[] = {
    { u"SocketPowerManagementConfig", FALSE,
      { "read:ProcTurboMode", "read:ProcPwrPerf", "read:EnergyPerformanceBias", "direct:FlexRatioOverrideControl" },
      { "read:ProcFlexRatioOverride", "read:SgxLePubKeyHash0", "read:VinqFactoryMemTestCount", "read:IntelSgx" } },
    { u"SocketProcessorCoreConfig", TRUE,
      { "read:CpuPaLimit", "direct:FlexRatioOverrideControl", "read:ProcFlexRatioOverride", "read:ProcFlexRatioSetting",
        "read:SgxLePubKeyHash0", "read:SgxEpoch1" },
      { "read:ProcPwrPerf", "read:VinqFactoryMemTestCount", "read:NvdimmErrInj" } },
    { u"SocketProcessorCoreConfig", FALSE,
      { "read:CpuPaLimit", "direct:FlexRatioOverrideControl", "read:SgxLePubKeyHash0" },
      { "read:ProcFlexRatioOverride", "read:ProcFlexRatioSetting" } },
    { u"SocketMemoryConfig", TRUE,
      { "read:AdddcSetting", "read:VinqFactoryMemTestCount", "read:VinqFactoryMemTestEnable",
        "read:VinqMemHealthCheckCount", "read:VinqMemHealthCheckOption00" },
      { "read:ProcFlexRatioOverride", "read:SgxLePubKeyHash0", "read:IntelSgx" } },
    { u"Setup", FALSE,
      { "read:LmceEn", "direct:FlexRatioOverrideControl", "read:IntelSgx" },
      { "read:SgxLePubKeyHash0", "read:VinqFactoryMemTestCount" } },
  };
  for (const CASE &Case : Cases) {
    const VARIABLE &Var = Variable (Case.Variable);
    SCOPED_TRACE (Narrow (Case.Variable) + (Case.FlexRatio ? " flex ratio on" : ""));
    // Every attribute any step reads, with values that no step maps.
    Ppis.Attributes.clear ();
    // Covers the lines of all variables and not just the case's own, because later steps read
    // attributes outside the variable's rows. The "@" markers yield their names through LineRows
    // like any other line.
    for (const CHOICE_TEXT &Text : CHOICE_ROWS) {
      for (const char *Line : Text.Lines) {
        Ppis.SetText (LineRows (Line).front ().Name, UNLISTED);
      }
    }
    for (const char16_t *Name : { u"ProcPwrPerf", u"EnergyPerformanceBias", u"ProcFlexRatioOverride",
                                  u"VinqFactoryMemTestEnable", u"VinqMemHealthCheckOption00" }) {
      Ppis.SetText (Name, u"MaxPower");
    }
    // Stored as a single raw byte and not as text with its NUL, since these attributes are read as
    // numbers.
    for (const char16_t *Name : { u"ProcFlexRatioSetting", u"VinqFactoryMemTestCount", u"VinqMemHealthCheckCount" }) {
      Ppis.SetBytes (Name, { 0x17 });
    }
    Ppis.SetText (u"FlexRatioOverrideControl", Case.FlexRatio ? u"Enabled" : u"Disabled");
    // Has to come after the loop over the choice lines, which has already stored "IntelSgx" with
    // an unlisted value.
    Ppis.SetText (u"IntelSgx", u"On");

    // The whole dispatcher writes the variable's fixed rows and the choice
    // rows of the one listed value stored ("IntelSgx" = "On"), and nothing
    // more: the SGX options are absent (their fields stay), "CorrEccSmi" is
    // absent (byte 154 of "Setup" keeps its row's 1), and with "IntelSgx"
    // on the WHEA switch (byte 146 of "Setup") is 0.
    std::vector<UINT8> Expected = Filled (Var);
    // Fixed rows go first and choice rows second, the order of the dispatcher's own steps, so that
    // a byte written by both ends with the choice.
    for (const FIXED_TEXT &Text : FIXED_ROWS) {
      if (Text.Variable == std::u16string (Case.Variable)) {
        Apply (Expected, FixedRows (Text));
      }
    }
    for (const CHOICE_TEXT &Text : CHOICE_ROWS) {
      if (Text.Variable == std::u16string (Case.Variable)) {
        for (const ROW &Row : ChoiceRows (Text)) {
          // The other stored values match no row, so this is the one pair to apply. Among the
          // tested variables it exists for "SocketProcessorCoreConfig", where it sets byte 70 to
          // 1; for the others the loop adds nothing.
          if (Row.Name == u"IntelSgx" && Row.Value == u"On") {
            Apply (Expected, { Row });
          }
        }
      }
    }
    // No row of "Setup" touches byte 146, so without this step the expectation would still hold
    // the fill pattern there.
    if (Case.Variable == std::u16string (u"Setup")) {
      Expected[146] = 0;
    }
    Mark ();
    std::vector<UINT8> Data = Filled (Var);
    ApplyAttributeOverlays (&Var.Guid, Data.data ());
    EXPECT_EQ (Data, Expected) << Differences (Data, Expected);

    for (size_t Index = 0; Index + 1 < Case.InOrder.size (); Index++) {
      EXPECT_LT (At (Ppis.Log, Case.InOrder[Index]), At (Ppis.Log, Case.InOrder[Index + 1]))
        << Case.InOrder[Index] << " before " << Case.InOrder[Index + 1];
    }
    // The pairs above do not prove that the last entry was read: an absent entry has the log's
    // size as its position, and that passes as later than the one before. An absent entry earlier
    // in the list already fails against its successor.
    EXPECT_LT (At (Ppis.Log, Case.InOrder.back ()), Ppis.Log.size ()) << Case.InOrder.back ();
    for (const std::string &Entry : Case.NotRead) {
      EXPECT_EQ (At (Ppis.Log, Entry), Ppis.Log.size ()) << Entry;
    }
  }
}

/** The attribute-choice overlay on the fill pattern, with a store of exactly these text attributes. **/
class ChoiceTest : public OverlayTest {
protected:
  // The store is emptied first, so Attributes must name every attribute the variable's rows read.
  // One left out would end the rows with not found and fail the success check here. The text need
  // not be a listed value.
  std::vector<UINT8>
  Overlaid (
    const VARIABLE                                                &Var,
    const std::vector<std::pair<std::u16string, std::u16string>>  &Attributes
    )
  {
    Ppis.Attributes.clear ();
    for (const auto &[Name, Text] : Attributes) {
      Ppis.SetText (Name, Text);
    }
    std::vector<UINT8> Data = Filled (Var);
    EXPECT_EQ (ApplyAttributeChoiceOverlay (&Var.Guid, Data.data (), Data.size ()), EFI_SUCCESS);
    return Data;
  }
};

TEST_F (ChoiceTest, ChoiceValuesMatchOnlyWhenExactlyEqual)
{
  // Every listed value of "SocketCommonRcConfig" with a character more, a
  // character less or another case: no row matches and the bytes stay.
  struct CASE {
    // The first case is the control: the same buffer and order with exact values, so the unchanged
    // bytes in the other cases come from the texts and not from rows that do not run. A longer, a
    // shorter and a differently cased text rule out comparing by prefix or ignoring case.
    const char16_t  *NodeInterleave;
    const char16_t  *MemOpMode;
    const char16_t  *MemoryMappedIOH;
    UINT8           Byte9;
    UINT8           Byte11;
    UINT8           Byte4;
  } Cases[] = {
    { u"Enabled",   u"MirrorMode",    u"12TB",   0x00, 0x01, 0x04 },   // exact: the rows apply
    { u"EnabledX",  u"MirrorModeX",   u"12TBX",  FILL, FILL, FILL },
    { u"Enable",    u"MirrorMod",     u"12T",    FILL, FILL, FILL },
    { u"enabled",   u"mirrormode",    u"12tb",   FILL, FILL, FILL },
    { u"Disabled ", u"OptimizerMode2", u"512GB!", FILL, FILL, FILL },
  };
  Start ();
  const VARIABLE &CommonRc = Variable (u"SocketCommonRcConfig");
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Narrow (Case.MemOpMode));
    std::vector<UINT8> Data = Overlaid (CommonRc, { { u"NodeInterleave", Case.NodeInterleave },
                                                    { u"MemOpMode", Case.MemOpMode },
                                                    { u"MemoryMappedIOH", Case.MemoryMappedIOH } });
    EXPECT_EQ (Data[9], Case.Byte9);
    EXPECT_EQ (Data[11], Case.Byte11);
    EXPECT_EQ (Data[4], Case.Byte4);
    // Byte 5 is the high half of the 2-byte field at 4. With "12TB" the value 4 is stored as 04
    // 00, so byte 5 becomes 0; without a match both halves keep the fill pattern.
    EXPECT_EQ (Data[5], Case.Byte4 == FILL ? FILL : 0x00);
  }
}

TEST_F (ChoiceTest, RowsOfTwoAttributesOnTheSameByteLeaveTheLaterRowsValue)
{
  // "SocketPowerManagementConfig" byte 54: "ProcC1E" writes 1 ("Enabled")
  // or 0 ("Disabled"); the later "ProcCStates" = "Autonomous" rows write 1
  // there too, and the other "ProcCStates" values leave it.
  struct CASE {
    // The first case shows the overwrite: "Disabled" writes 0 to byte 54, then "Autonomous" writes
    // 1. In the last case "Other" matches nothing, so the 1 comes from "Autonomous" alone. With
    // "ProcCStates" = "Enabled" byte 54 stays 0, since that value writes just 53 and 50.
    const char16_t  *ProcC1E;
    const char16_t  *ProcCStates;
    UINT8           Byte54;
    UINT8           Byte53;
    UINT8           Byte50;
  } Cases[] = {
    { u"Disabled", u"Autonomous", 0x01, 0xFF, 0xFF },
    { u"Enabled",  u"Autonomous", 0x01, 0xFF, 0xFF },
    { u"Disabled", u"Enabled",    0x00, 0xFF, 0xFF },
    { u"Enabled",  u"Disabled",   0x01, 0x00, 0x00 },
    { u"Disabled", u"Disabled",   0x00, 0x00, 0x00 },
    { u"Other",    u"Autonomous", 0x01, 0xFF, 0xFF },
  };
  Start ();
  const VARIABLE &Power = Variable (u"SocketPowerManagementConfig");
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Narrow (Case.ProcC1E) + " " + Narrow (Case.ProcCStates));
    std::vector<std::pair<std::u16string, std::u16string>> Store = { { u"ProcC1E", Case.ProcC1E },
                                                                      { u"ProcCStates", Case.ProcCStates } };
    // The variable's remaining attributes, present so that the rows run to their end. The order in
    // the store does not matter; the order of the rows decides which write is last.
    for (const char16_t *Name : { u"ProcAvxP1", u"Proc1ControlledTurbo", u"ProcIssSetting", u"DynamicIss",
                                  u"ProcessorActivePbf", u"ProcessorRaplPrioritization", u"MonitorMwait",
                                  u"ProcTurboMode" }) {
      Store.emplace_back (Name, UNLISTED);
    }
    std::vector<UINT8> Data = Overlaid (Power, Store);
    EXPECT_EQ (Data[54], Case.Byte54);
    EXPECT_EQ (Data[53], Case.Byte53);
    EXPECT_EQ (Data[50], Case.Byte50);
  }
}

// Each map row is placed where another step also writes, or where a later step could but does not.
// The final byte therefore tells which step wrote last, and swapping two steps in the dispatcher
// changes at least one checked byte.
TEST_F (OverlayTest, LaterStepsWinWhereTheirRowsTouchTheSameBytes)
{
  // The namespace map (step 2) writes over the fixed values (step 1); the
  // attribute choices (step 3) over the map; the SGX numbers (step 7) and
  // the WHEA switch (step 11) over all of them.
  static const PLATFORM_NAMESPACE_MAP_ROW CommonRcRows[] = {
    { 0,  2, { 0x55, 0x66 } },        // over the fixed 0x0000000A at 0
    { 9,  1, { 0x77 } },              // then "NodeInterleave" = "Enabled" writes 0
    { 11, 1, { 0x78 } },              // "MemOpMode" holds no listed value: the map's byte stays
  };
  // The row at 92 covers four bytes but "SgxEpoch0" is eight long, so the copy has to replace the
  // map's four and go on over the fill pattern up to byte 99.
  static const PLATFORM_NAMESPACE_MAP_ROW CoreRows[] = {
    { 32, 1, { 0x55 } },              // over the fixed 1 at 32
    { 92, 4, { 0x91, 0x92, 0x93, 0x94 } },   // then "SgxEpoch0" is copied there
    { 2,  1, { 0x66 } },              // then "ProcVirtualization" = "Disabled" writes 0
  };
  // The byte at 154 also shows that the fixed step is over before the map runs: it adjusts that
  // byte by "CorrEccSmi", and the 0x66 written afterwards must stay.
  static const PLATFORM_NAMESPACE_MAP_ROW SetupRows[] = {
    { 146, 1, { 0x55 } },             // then the WHEA switch: "IntelSgx" is on, 0
    { 154, 1, { 0x66 } },             // over the fixed 1 at 154
    { 138, 1, { 0x77 } },             // then "LmceEn" = "Enabled" writes 1
  };
  const VARIABLE &CommonRc = Variable (u"SocketCommonRcConfig");
  const VARIABLE &Core     = Variable (u"SocketProcessorCoreConfig");
  const VARIABLE &Setup    = Variable (u"Setup");
  Ppis.NamespaceMapPpi = TRUE;
  // The number in each entry is the length of the row array beside it, and has to be raised when a
  // row is added there.
  Ppis.Map = { { &CommonRc.Guid, CommonRcRows, 3 }, { &Core.Guid, CoreRows, 3 }, { &Setup.Guid, SetupRows, 3 } };
  Ppis.SetText (u"NodeInterleave", u"Enabled");
  Ppis.SetText (u"MemOpMode", UNLISTED);
  Ppis.SetText (u"MemoryMappedIOH", UNLISTED);
  Ppis.SetText (u"ProcVirtualization", u"Disabled");
  // Eight different bytes, so a copy that is shifted, shortened or reversed would show.
  Ppis.SetBytes (u"SgxEpoch0", { 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7 });
  Ppis.SetText (u"IntelSgx", u"On");
  Ppis.SetText (u"LmceEn", u"Enabled");
  Start ();

  std::vector<UINT8> Data = Filled (CommonRc);
  ApplyAttributeOverlays (&CommonRc.Guid, Data.data ());
  // Bytes 0 and 1 come from the map, bytes 2 and 3 are the zeros of the 4-byte fixed value
  // 0x0000000A. The mix proves that both steps ran and that the map came second.
  EXPECT_EQ (std::vector<UINT8>(Data.begin (), Data.begin () + 4), (std::vector<UINT8>{ 0x55, 0x66, 0x00, 0x00 }));
  EXPECT_EQ (Data[9], 0x00);
  EXPECT_EQ (Data[11], 0x78);

  // The other attributes of "SocketProcessorCoreConfig" are absent, so its
  // choice rows end at "LogicalProc" (before "ProcVirtualization"): give
  // every one a value no row lists.
  for (const CHOICE_TEXT &Text : CHOICE_ROWS) {
    if (Text.Variable == std::u16string (u"SocketProcessorCoreConfig")) {
      for (const char *Line : Text.Lines) {
        const std::u16string Name = LineRows (Line).front ().Name;
        // Skips names already stored, so that "ProcVirtualization" keeps "Disabled" and "IntelSgx"
        // keeps "On". Replacing them with the unlisted text would leave the map's 0x66 at byte 2.
        if (Ppis.Attributes.count (Name) == 0) {
          Ppis.SetText (Name, UNLISTED);
        }
      }
    }
  }
  Ppis.SetText (u"IntelSgx", u"On");
  Data = Filled (Core);
  ApplyAttributeOverlays (&Core.Guid, Data.data ());
  EXPECT_EQ (Data[32], 0x55);
  EXPECT_EQ (Data[2], 0x00);
  EXPECT_EQ (std::vector<UINT8>(Data.begin () + 92, Data.begin () + 100),
             (std::vector<UINT8>{ 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7 }));

  Data = Filled (Setup);
  ApplyAttributeOverlays (&Setup.Guid, Data.data ());
  // The map put 0x55 here, so the 0 shows that the switch runs after it. Byte 154 keeps the map's
  // value because no later step writes there, and byte 138 goes from 0x77 to the 1 of "LmceEn".
  EXPECT_EQ (Data[146], 0x00);
  EXPECT_EQ (Data[154], 0x66);
  EXPECT_EQ (Data[138], 0x01);
}

} // namespace

namespace {

/**
  The values the overlays compare, as a tool gets them: each with the
  attribute it is compared with, the row without a name taking the name of
  the row before; attributes read as numbers or bytes have none.
**/
TEST (OverlayValuesTest, EveryComparedValueComesWithItsAttribute)
{
  std::map<std::string, std::set<std::string>> Values;
  // The list has no count; a null value marks its end. A value that several rows compare comes up
  // more than once, and the set keeps it once.
  for (UINTN Index = 0;; Index++) {
    CONST CHAR16 *Name  = nullptr;
    CONST CHAR16 *Value = OverlayAttributeValue (Index, &Name);
    if (Value == nullptr) {
      break;
    }
    // A row that takes its attribute from the row before must still report a name. The test stops
    // here if it does not, because the next statement converts the name.
    ASSERT_NE (Name, nullptr) << Index;
    Values[Narrow (Name)].insert (Narrow (Value));
  }

  std::set<std::string> Names;
  // The second list, the names of the attributes that are read, ends with a null name in the same
  // way. It is gathered apart so that the two lists can be checked against each other below.
  for (UINTN Index = 0; CONST CHAR16 *Name = OverlayAttributeName (Index); Index++) {
    Names.insert (Narrow (Name));
  }

  // A selection of attributes, not the full list; for those named, the set must be complete. Some
  // gather values from more than one place: "MemOpMode" has five values in "SocketCommonRcConfig"
  // and gets its sixth, "NUMAFaultResilientMode", from "SocketMemoryConfig".
  const std::map<std::string, std::set<std::string>> Expected = {
    { "MemOpMode", { "OptimizerMode", "SingleRankSpareMode", "MultiRankSpareMode", "MirrorMode", "FaultResilientMode",
                     "NUMAFaultResilientMode" } },
    { "NodeInterleave", { "Enabled", "Disabled" } },
    { "MemoryMappedIOH", { "512GB", "12TB", "56TB" } },
    { "ProcCStates", { "Enabled", "Disabled", "Autonomous" } },
    { "ProcIssSetting", { "IssOp1", "IssOp2", "IssOp3" } },
    { "EmbSata", { "RaidMode", "Off" } },
    { "SnoopHldOff", { "Roll256Cycles", "Roll512Cycles", "Roll1KCycles", "Roll2KCycles" } },
    { "PcieBusCustomization", { "PcieBusCustomOpt2", "PcieBusCustomOpt3" } },
    { "ProcVirtualization", { "Enabled", "Disabled" } },      // the rows and the DMA protection test
    { "BootMode", { "Uefi" } },
    { "KernelDmaProtection", { "Enabled" } },
    { "CorrEccSmi", { "Enabled", "Disabled" } },
    { "FlexRatioOverrideControl", { "Enabled" } },
    { "SgxFactoryReset", { "Off", "On" } },
    { "IntelSgx", { "On", "Off" } },
  };
  for (const auto &[Name, Set] : Expected) {
    // Indexing adds an empty set for an attribute that is missing, so the failure shows the
    // expected values against an empty set instead of ending the test.
    EXPECT_EQ (Values[Name], Set) << Name;
  }
  for (const char *Number : { "SgxEpoch0", "NvdimmErrInj", "ProcFlexRatioSetting", "VinqFactoryMemTestCount",
                              "EnergyPerformanceBias" }) {
    // Uses count and not an index, which would add the name to Values and let the last loop take
    // it for a compared attribute.
    EXPECT_EQ (Values.count (Number), 0u) << Number << " is compared with no text";
    EXPECT_EQ (Names.count (Number), 1u) << Number;
  }
  // Holds in one direction: a compared attribute must be in the list of names, but a name may have
  // no compared value, as the number attributes above show.
  for (const auto &[Name, Set] : Values) {
    EXPECT_EQ (Names.count (Name), 1u) << Name << ": a compared attribute is one the overlays read";
  }
}

} // namespace
