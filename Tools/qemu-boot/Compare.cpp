/**
  qemu-boot-compare: hold a boot of the module on the emulated q35 machine
  (the output folder of scripts/run-qemu.sh) against the simulator's boot of
  the same board (`platforminfo-sim boot --json`).

    qemu-boot-compare QEMU_FOLDER SIMULATOR_JSON

  Compared: the COM1 console line by line and COM2 as a whole, the
  record's 272 bytes, the board id, the CMOS extended-bank writes, the
  post codes, the HOB list, the PPI list, the status codes, MM7, the
  assertion count and the entry's status.

  One value is allowed to differ, because the two builds differ and not
  the boots: a pointer printed with %p has 16 digits on a 64-bit host and 8
  on the 32-bit machine, so a 16-digit hex number whose upper 8 digits are
  0 counts as its lower 8. HOB and pool addresses themselves agree: both
  sides place the PEI memory at 7E000000h.

  Exit status: 0 when the boots agree, 1 when they differ (each difference
  is printed), 2 when an input is missing or malformed.

    qemu-boot-compare --ovmf OVMF_FOLDER SIMULATOR_JSON

  holds a boot of the module as a PEIM of OVMF (scripts/run-ovmf.sh; its
  com1.txt, com2.txt and io-writes.txt) against the simulator's ovmf-q35
  board: the module's COM1 and COM2 consoles (what precedes the
  earlier-firmware PEIM's end-of-PEI line on each), the record, the board id, the module's HOBs with their
  data, the assertion count, the CMOS extended-bank writes and post codes,
  and which of the PPIs the module looks for are installed. OVMF's HOB list lies where OVMF's memory map puts it,
  so the host-state table's address (which the console prints as MM7) is
  read as the simulator's. When the OVMF boot took the module with its step
  markers recorded (the reader prints "step" lines) and the simulator's
  report holds its timeline (boot --timeline), the markers must come in
  the same order with the same nesting: the simulator's steps walked depth
  first, a begin before the steps inside and an end after them. Durations
  are not compared (QEMU does not model the devices' time).

  A boot of the q35 build with a FRU (run-ovmf.sh --fru or run-qemu.sh
  --fru: the folder holds smbus-transactions.txt) is held to the
  simulator's ovmf-q35-fru or qemu-q35-fru board:
  there the assertions are counted by their post codes (that build
  executes no breakpoint, and the gate must have counted none) and the
  module's SMBus transactions as QEMU's trace shows them are compared with
  the simulator's count.
**/
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

constexpr const char *SUMMARY_BEGIN = "@@ qemu-boot summary\n";
constexpr const char *SUMMARY_END   = "@@ qemu-boot end\n";
constexpr size_t      DIFFERENT_LINES_SHOWN = 10;

struct INPUT_ERROR {
  std::string    Text;
};

std::string
ReadFile (
  const std::string  &Path
  )
{
  std::ifstream In (Path, std::ios::binary);
  if (!In) {
    throw INPUT_ERROR{ Path + ": cannot be read" };
  }
  std::ostringstream Text;
  Text << In.rdbuf ();
  return Text.str ();
}

std::vector<std::string>
SplitLines (
  const std::string  &Text
  )
{
  std::vector<std::string> Lines;
  size_t                   Start = 0;
  while (Start < Text.size ()) {
    size_t End = Text.find ('\n', Start);
    if (End == std::string::npos) {
      Lines.push_back (Text.substr (Start));
      break;
    }
    Lines.push_back (Text.substr (Start, End - Start));
    Start = End + 1;
  }
  return Lines;
}

std::string
Upper (
  std::string  Text
  )
{
  for (char &Character : Text) {
    Character = static_cast<char>(std::toupper (static_cast<unsigned char>(Character)));
  }
  return Text;
}

/** A 16-digit hex number with eight leading zeros becomes its low eight digits (pointer width). **/
std::string
NormalizePointerWidth (
  const std::string  &Line
  )
{
  std::string Out;
  size_t      Index = 0;
  while (Index < Line.size ()) {
    size_t End = Index;
    while (End < Line.size () && std::isxdigit (static_cast<unsigned char>(Line[End]))) {
      End++;
    }
    if (End == Index) {
      Out += Line[Index++];
      continue;
    }
    bool StartsWord = (Index == 0) || !std::isalnum (static_cast<unsigned char>(Line[Index - 1]));
    bool EndsWord   = (End == Line.size ()) || !std::isalnum (static_cast<unsigned char>(Line[End]));
    if (StartsWord && EndsWord && End - Index == 16 && Line.compare (Index, 8, "00000000") == 0) {
      Out += Line.substr (Index + 8, 8);
    } else {
      Out += Line.substr (Index, End - Index);
    }
    Index = End;
  }
  return Out;
}

unsigned long long
ParseNumber (
  const std::string  &Text,
  const std::string  &What
  )
{
  try {
    size_t             Used  = 0;
    unsigned long long Value = std::stoull (Text, &Used, 0);
    if (Used != Text.size ()) {
      throw INPUT_ERROR{ What + ": '" + Text + "' is not a number" };
    }
    return Value;
  } catch (const std::logic_error &) {
    throw INPUT_ERROR{ What + ": '" + Text + "' is not a number" };
  }
}

/** The QEMU side: console, summary and I/O writes. **/
struct QEMU_BOOT {
  std::string                 Console;       // COM1 before the summary
  std::string                 Com2;
  std::vector<std::string>    Summary;       // lines between the markers
  std::vector<std::string>    IoWrites;      // "port value width"
};

QEMU_BOOT
ReadQemuBoot (
  const std::string  &Folder
  )
{
  QEMU_BOOT   Boot;
  std::string Com1  = ReadFile (Folder + "/com1.txt");
  size_t      Begin = Com1.find (SUMMARY_BEGIN);
  size_t      End   = Com1.find (SUMMARY_END);
  if (Begin == std::string::npos || End == std::string::npos || End < Begin) {
    throw INPUT_ERROR{ Folder + "/com1.txt: no boot summary (the boot did not finish)" };
  }
  Boot.Console = Com1.substr (0, Begin);
  size_t First = Begin + std::string (SUMMARY_BEGIN).size ();
  Boot.Summary = SplitLines (Com1.substr (First, End - First));
  //
  // The stub's summary is written to COM1 only; COM2 carries the module's text alone.
  //
  Boot.Com2     = ReadFile (Folder + "/com2.txt");
  Boot.IoWrites = SplitLines (ReadFile (Folder + "/io-writes.txt"));
  return Boot;
}

/** Values of the summary lines starting with Key, the key removed. **/
std::vector<std::string>
SummaryValues (
  const QEMU_BOOT    &Boot,
  const std::string  &Key
  )
{
  std::vector<std::string> Values;
  for (const std::string &Line : Boot.Summary) {
    if (Line.compare (0, Key.size () + 1, Key + " ") == 0) {
      Values.push_back (Line.substr (Key.size () + 1));
    }
  }
  return Values;
}

std::string
SummaryValue (
  const QEMU_BOOT    &Boot,
  const std::string  &Key
  )
{
  std::vector<std::string> Values = SummaryValues (Boot, Key);
  if (Values.size () != 1) {
    throw INPUT_ERROR{ "summary: expected one '" + Key + "' line, found " + std::to_string (Values.size ()) };
  }
  return Values[0];
}

class COMPARISON {
public:
  void
  Expect (
    const std::string  &What,
    const std::string  &Qemu,
    const std::string  &Simulator
    )
  {
    if (Qemu != Simulator) {
      std::printf ("DIFFERENT %s\n  qemu:      %s\n  simulator: %s\n", What.c_str (), Qemu.c_str (),
                   Simulator.c_str ());
      mDifferences++;
    } else {
      mAgreed.push_back (What);
    }
  }

  void
  ExpectLines (
    const std::string  &What,
    const std::string  &QemuText,
    const std::string  &SimulatorText
    )
  {
    std::vector<std::string> Qemu      = SplitLines (QemuText);
    std::vector<std::string> Simulator = SplitLines (SimulatorText);
    size_t                   Shown     = 0;
    size_t                   Different = 0;
    size_t                   Count     = std::max (Qemu.size (), Simulator.size ());
    for (size_t Index = 0; Index < Count; Index++) {
      std::string Left  = Index < Qemu.size () ? NormalizePointerWidth (Qemu[Index]) : "(no line)";
      std::string Right = Index < Simulator.size () ? NormalizePointerWidth (Simulator[Index]) : "(no line)";
      if (Left == Right) {
        continue;
      }
      Different++;
      if (Shown++ < DIFFERENT_LINES_SHOWN) {
        std::printf ("DIFFERENT %s line %zu\n  qemu:      %s\n  simulator: %s\n", What.c_str (), Index + 1,
                     Left.c_str (), Right.c_str ());
      }
    }
    if (Different != 0) {
      std::printf ("DIFFERENT %s: %zu of %zu lines (qemu %zu, simulator %zu)\n", What.c_str (), Different, Count,
                   Qemu.size (), Simulator.size ());
      mDifferences++;
    } else {
      mAgreed.push_back (What + " (" + std::to_string (Count) + " lines)");
    }
  }

  int
  Finish () const
  {
    for (const std::string &What : mAgreed) {
      std::printf ("same      %s\n", What.c_str ());
    }
    if (mDifferences != 0) {
      std::printf ("QEMU and the simulator differ in %zu of %zu comparisons.\n", mDifferences,
                   mDifferences + mAgreed.size ());
      return 1;
    }
    std::printf ("QEMU and the simulator agree in all %zu comparisons.\n", mAgreed.size ());
    return 0;
  }

private:
  size_t                   mDifferences = 0;
  std::vector<std::string> mAgreed;
};

std::string
Join (
  const std::vector<std::string>  &Items
  )
{
  std::string Text;
  for (const std::string &Item : Items) {
    Text += (Text.empty () ? "" : ", ") + Item;
  }
  return Text.empty () ? "(none)" : Text;
}

std::string
Hex (
  unsigned long long  Value,
  int                 Digits
  )
{
  char Text[32];
  std::snprintf (Text, sizeof Text, "0x%0*llX", Digits, Value);
  return Text;
}

/**
  The machine's I/O writes ("port value width" lines): the CMOS extended
  bank as (index, value) pairs, and the post-code ports, against the
  simulator's.
**/
void
CompareIoWrites (
  COMPARISON                      &Check,
  const std::vector<std::string>  &IoWrites,
  const json                      &Sim
  )
{
  std::vector<std::string> QemuCmos;
  std::vector<std::string> QemuPost;
  unsigned                 Index = 0;
  for (const std::string &Line : IoWrites) {
    std::istringstream Fields (Line);
    std::string        Port, Value, Size;
    if (!(Fields >> Port >> Value >> Size)) {
      throw INPUT_ERROR{ "io-writes.txt: malformed line '" + Line + "'" };
    }
    unsigned long long PortNumber = ParseNumber (Port, "io-writes port");
    unsigned long long Data       = ParseNumber (Value, "io-writes value");
    unsigned long long Width      = ParseNumber (Size, "io-writes size");
    if (PortNumber == 0x72) {
      Index = static_cast<unsigned>(Data & 0xFF);
    } else if (PortNumber == 0x73) {
      QemuCmos.push_back (Hex (Index, 2) + "=" + Hex (Data & 0xFF, 2));
    } else {
      QemuPost.push_back (Hex (PortNumber, 1) + ":" + Hex (Data, static_cast<int>(Width * 2)));
    }
  }
  std::vector<std::string> SimCmos;
  for (const json &Write : Sim.at ("cmos_extended_writes")) {
    SimCmos.push_back (Upper (Write.at ("index").get<std::string>()) + "=" + Hex (Write.at ("value").get<unsigned>(), 2));
  }
  Check.Expect ("CMOS extended-bank writes", Upper (Join (QemuCmos)), Upper (Join (SimCmos)));
  std::vector<std::string> SimPost;
  for (const json &Code : Sim.at ("post_codes")) {
    SimPost.push_back (Hex (ParseNumber (Code.at ("port").get<std::string>(), "post code port"), 1) + ":" +
                       Upper (Code.at ("value").get<std::string>()));
  }
  Check.Expect ("post codes", Upper (Join (QemuPost)), Upper (Join (SimPost)));
}

/**
  The assertion count. A boot of the q35 build with a FRU (run-ovmf.sh or
  run-qemu.sh --fru; the folder holds smbus-transactions.txt) breaks on no
  assertion, so there they are counted by their post code D2h at CB0h and
  the breakpoint count must be 0; and the module's SMBus transactions, as
  QEMU's trace shows them (one line each), are compared with the
  simulator's count.
**/
void
CompareAssertions (
  COMPARISON                      &Check,
  const std::string               &Folder,
  const std::vector<std::string>  &IoWrites,
  const std::string               &Breakpoints,
  const json                      &Sim
  )
{
  std::string   SimAssertions = std::to_string (Sim.at ("assertions").get<unsigned long long>());
  std::ifstream SmbusList (Folder + "/smbus-transactions.txt");
  if (!SmbusList) {
    Check.Expect ("assertions", Breakpoints, SimAssertions);
    return;
  }
  size_t PostCodes = (size_t)std::count_if (IoWrites.begin (), IoWrites.end (), [] (const std::string &Line) {
    return Line.rfind ("0xcb0 0xd2 ", 0) == 0;
  });
  Check.Expect ("assertions (post code D2h at CB0h)", std::to_string (PostCodes), SimAssertions);
  Check.Expect ("breakpoints (the q35 build executes none)", Breakpoints, "0");
  size_t Transactions = SplitLines (ReadFile (Folder + "/smbus-transactions.txt")).size ();
  Check.Expect ("SMBus transactions of the module", std::to_string (Transactions),
                std::to_string (Sim.at ("smbus_transactions").get<unsigned long long>()));
}

int
Compare (
  const std::string  &Folder,
  const QEMU_BOOT    &Qemu,
  const json         &Sim
  )
{
  COMPARISON Check;

  Check.Expect ("entry status", Upper (SummaryValue (Qemu, "status")), Upper (Sim.at ("status").get<std::string>()));
  Check.ExpectLines ("COM1 console", Qemu.Console, Sim.at ("serial").at ("com1").get<std::string>());
  Check.ExpectLines ("COM2 console", Qemu.Com2, Sim.at ("serial").at ("com2").get<std::string>());

  std::string SimRecord = Sim.at ("record").is_null () ? "none" : Upper (Sim.at ("record").get<std::string>());
  Check.Expect ("record (272 bytes)", Upper (SummaryValue (Qemu, "record")), SimRecord);
  std::vector<std::string> BoardIds = SummaryValues (Qemu, "board_id");
  Check.Expect ("board id", BoardIds.empty () ? "none" : Hex (ParseNumber (BoardIds[0], "board_id"), 2),
                Sim.at ("board_id").is_null () ? "none" : Hex (Sim.at ("board_id").get<unsigned>(), 2));

  CompareIoWrites (Check, Qemu.IoWrites, Sim);

  std::vector<std::string> SimHobs;
  for (const json &Hob : Sim.at ("all_hobs")) {
    std::string Entry = Hex (Hob.at ("type").get<unsigned>(), 4);
    if (Hob.contains ("guid")) {
      Entry += " " + Upper (Hob.at ("guid").get<std::string>()) + " " +
               std::to_string (Hob.at ("data_length").get<unsigned long long>());
    }
    SimHobs.push_back (Entry);
  }
  Check.Expect ("HOB list", Upper (Join (SummaryValues (Qemu, "hob"))), Upper (Join (SimHobs)));

  std::vector<std::string> SimPpis;
  for (const json &Ppi : Sim.at ("ppis")) {
    SimPpis.push_back (Upper (Ppi.get<std::string>()));
  }
  Check.Expect ("PPI list", Upper (Join (SummaryValues (Qemu, "ppi"))), Join (SimPpis));

  std::vector<std::string> SimCodes;
  for (const json &Code : Sim.at ("status_codes")) {
    SimCodes.push_back (Upper (Code.at ("type").get<std::string>()) + " " + Upper (Code.at ("value").get<std::string>()) +
                        " " + std::to_string (Code.at ("instance").get<unsigned>()));
  }
  Check.Expect ("status codes", Upper (Join (SummaryValues (Qemu, "status_code"))), Upper (Join (SimCodes)));

  Check.Expect ("MM7", Hex (ParseNumber (SummaryValue (Qemu, "mm7"), "mm7"), 16),
                Hex (ParseNumber (Sim.at ("mm7").get<std::string>(), "simulator mm7"), 16));
  CompareAssertions (Check, Folder, Qemu.IoWrites, SummaryValue (Qemu, "assertions"), Sim);

  return Check.Finish ();
}

constexpr const char *OVMF_END_OF_PEI = "@@ ovmf-boot end of PEI\n";

/** Other modules' PPIs the module locates (the reader's list, in its order). **/
const std::vector<std::string> MODULE_LOOKS_FOR = {
  "2AB86EF5-ECB5-4134-B556-3854CA1FE1B4",   // read-only variable
  "104C7177-C2E6-44F0-AEE3-9D0D9A52CADF",   // SPI flash access
  "FB8FA83B-A221-4A10-B4EC-95FAFD91A928",   // attribute read
  "63D1E4D5-7CC4-4711-AFB7-25E0C3B519D6",   // attribute direct
  "1EA7FB30-3641-42BD-AAD6-15DC609FF857",   // platform id
  "36E34795-ED1A-47DA-BABE-E70FEFAAB188",   // platform namespace map
  "06E81C58-4AD7-44BC-8390-F10265F72480",   // PCD
  "01F34D25-4DE2-23AD-3FF3-36353FF323F1",   // PI PCD
  "EE16160A-E8BE-47A6-820A-C6900DB0250A",   // MP services
  "F894643D-C449-42D1-8EA8-85BDD8C65BDE",   // permanent memory installed
  "A61F37E7-AB6C-47C1-2482-189CAD987AAA",   // board debug
};

/** Replace each whole-word hex number equal to From (any case, 8 or 16 digits) by To. **/
std::string
ReplaceAddress (
  const std::string   &Line,
  unsigned long long  From,
  unsigned long long  To
  )
{
  std::string Out;
  size_t      Index = 0;
  while (Index < Line.size ()) {
    size_t End = Index;
    while (End < Line.size () && std::isxdigit (static_cast<unsigned char>(Line[End]))) {
      End++;
    }
    if (End == Index) {
      Out += Line[Index++];
      continue;
    }
    std::string Word       = Line.substr (Index, End - Index);
    bool        StartsWord = (Index == 0) || !std::isalnum (static_cast<unsigned char>(Line[Index - 1]));
    bool        EndsWord   = (End == Line.size ()) || !std::isalnum (static_cast<unsigned char>(Line[End]));
    if (StartsWord && EndsWord && (Word.size () == 8 || Word.size () == 16) && std::stoull (Word, nullptr, 16) == From) {
      bool Lower = Word.find_first_of ("abcdef") != std::string::npos;
      char Text[24];
      std::snprintf (Text, sizeof Text, Lower ? "%0*llx" : "%0*llX", static_cast<int>(Word.size ()), To);
      Out += Text;
    } else {
      Out += Word;
    }
    Index = End;
  }
  return Out;
}

/** The simulator's steps as the markers that made them: each begin, the steps inside it, its end. **/
std::vector<std::string>
SimulatorMarkers (
  const json  &Steps
  )
{
  std::vector<std::vector<size_t>> Children (Steps.size ());
  std::vector<size_t>              Top;
  for (size_t Index = 0; Index < Steps.size (); Index++) {
    const json &Parent = Steps[Index].at ("parent");
    if (Parent.is_null ()) {
      Top.push_back (Index);
    } else {
      Children.at (Parent.get<size_t>()).push_back (Index);
    }
  }
  std::vector<std::string> Markers;
  auto                     Walk = [&](auto &&Self, size_t Index) -> void {
    std::string Name = Steps[Index].at ("name").get<std::string>();
    Markers.push_back ("begin " + Name);
    for (size_t Child : Children[Index]) {
      Self (Self, Child);
    }
    Markers.push_back ("end " + Name);
  };
  for (size_t Index : Top) {
    Walk (Walk, Index);
  }
  return Markers;
}

int
CompareOvmf (
  const std::string  &Folder,
  const json         &Sim
  )
{
  std::string Com1   = ReadFile (Folder + "/com1.txt");
  size_t      EndPei = Com1.find (OVMF_END_OF_PEI);
  size_t      Begin  = Com1.find (SUMMARY_BEGIN, EndPei == std::string::npos ? 0 : EndPei);
  size_t      End    = Com1.find (SUMMARY_END, Begin == std::string::npos ? 0 : Begin);
  if (EndPei == std::string::npos) {
    throw INPUT_ERROR{ Folder + "/com1.txt: no end-of-PEI line (the earlier-firmware PEIM did not reach the end of PEI)" };
  }
  if (Begin == std::string::npos || End == std::string::npos) {
    throw INPUT_ERROR{ Folder + "/com1.txt: no reader summary (the reader application did not run)" };
  }
  QEMU_BOOT Ovmf;
  size_t    First = Begin + std::string (SUMMARY_BEGIN).size ();
  Ovmf.Summary    = SplitLines (Com1.substr (First, End - First));

  //
  // The host-state table's address on each side: OVMF's from the reader,
  // the simulator's from MM7.
  //
  // OVMF's DXE phase moves the HOB list, so the address the module used
  // is the one the earlier-firmware PEIM saw at the end of PEI.
  //
  unsigned long long OvmfTable = ParseNumber (SummaryValue (Ovmf, "host_state_table_in_pei"), "host_state_table_in_pei");
  unsigned long long OvmfMm7   = ParseNumber (SummaryValue (Ovmf, "mm7"), "mm7");
  unsigned long long SimTable  = ParseNumber (Sim.at ("mm7").get<std::string>(), "simulator mm7");
  auto ModuleText = [&] (const std::string &Text) {
    std::string Out;
    for (const std::string &Line : SplitLines (Text)) {
      Out += (OvmfTable != 0 ? ReplaceAddress (Line, OvmfTable, SimTable) : Line) + "\n";
    }
    return Out;
  };
  std::string Console = ModuleText (Com1.substr (0, EndPei));
  std::string Com2    = ReadFile (Folder + "/com2.txt");
  size_t      Com2End = Com2.find (OVMF_END_OF_PEI);
  if (Com2End == std::string::npos) {
    throw INPUT_ERROR{ Folder + "/com2.txt: no end-of-PEI line" };
  }

  COMPARISON Check;
  Check.Expect ("MM7 at the end of PEI (the host-state table)", Hex (OvmfMm7, 16), Hex (OvmfTable, 16));
  Check.ExpectLines ("COM1 console (the module's, up to the end of PEI)", Console,
                     Sim.at ("serial").at ("com1").get<std::string>());
  Check.ExpectLines ("COM2 console (the module's, up to the end of PEI)", ModuleText (Com2.substr (0, Com2End)),
                     Sim.at ("serial").at ("com2").get<std::string>());

  std::string SimRecord = Sim.at ("record").is_null () ? "none" : Upper (Sim.at ("record").get<std::string>());
  Check.Expect ("record (272 bytes)", Upper (SummaryValue (Ovmf, "record")), SimRecord);
  std::vector<std::string> BoardIds = SummaryValues (Ovmf, "board_id");
  Check.Expect ("board id", BoardIds.empty () ? "none" : Hex (ParseNumber (BoardIds[0], "board_id"), 2),
                Sim.at ("board_id").is_null () ? "none" : Hex (Sim.at ("board_id").get<unsigned>(), 2));

  std::vector<std::string> SimHobs;
  std::vector<std::string> SimHobData;
  for (const json &Hob : Sim.at ("hobs")) {
    std::string Guid = Upper (Hob.at ("guid").get<std::string>());
    SimHobs.push_back ("0X0004 " + Guid + " " + std::to_string (Hob.at ("data_length").get<unsigned long long>()));
    SimHobData.push_back (Guid + " " + Upper (Hob.at ("data").get<std::string>()));
  }
  Check.Expect ("module HOBs (GUID, data length, in order)", Upper (Join (SummaryValues (Ovmf, "hob"))),
                Join (SimHobs));
  Check.Expect ("module HOB data", Upper (Join (SummaryValues (Ovmf, "hob_data"))), Join (SimHobData));
  std::vector<std::string> IoWrites = SplitLines (ReadFile (Folder + "/io-writes.txt"));
  CompareAssertions (Check, Folder, IoWrites, SummaryValue (Ovmf, "assertions"), Sim);
  CompareIoWrites (Check, IoWrites, Sim);

  //
  // The PPIs of other modules that the module looks for: the reader lists
  // those installed at the end of PEI; the simulator lists every PPI.
  //
  std::vector<std::string> OvmfPpis;
  for (const std::string &Ppi : SummaryValues (Ovmf, "ppi")) {
    OvmfPpis.push_back (Upper (Ppi));
  }
  std::sort (OvmfPpis.begin (), OvmfPpis.end ());
  std::vector<std::string> SimPpis;
  for (const json &Ppi : Sim.at ("ppis")) {
    SimPpis.push_back (Upper (Ppi.get<std::string>()));
  }
  std::vector<std::string> SimLooked;
  for (const std::string &Guid : MODULE_LOOKS_FOR) {
    if (std::find (SimPpis.begin (), SimPpis.end (), Guid) != SimPpis.end ()) {
      SimLooked.push_back (Guid);
    }
  }
  std::sort (SimLooked.begin (), SimLooked.end ());
  Check.Expect ("the PPIs the module looks for that are installed", Join (OvmfPpis), Join (SimLooked));

  std::vector<std::string> OvmfSteps = SummaryValues (Ovmf, "step");
  if (!OvmfSteps.empty () && Sim.contains ("timeline")) {
    std::vector<std::string> SimSteps = SimulatorMarkers (Sim.at ("timeline").at ("steps"));
    Check.Expect ("step markers dropped for want of room in the performance HOB", SummaryValue (Ovmf, "step_dropped"), "0");
    auto Text = [](const std::vector<std::string> &Lines) {
      std::string Out;
      for (const std::string &Line : Lines) {
        Out += Line + "\n";
      }
      return Out;
    };
    Check.ExpectLines ("step markers (order and nesting)", Text (OvmfSteps), Text (SimSteps));
  }
  return Check.Finish ();
}

} // namespace

int
main (
  int   argc,
  char  **argv
  )
{
  bool Ovmf = argc == 4 && std::string (argv[1]) == "--ovmf";
  if (argc != 3 && !Ovmf) {
    std::fprintf (stderr, "usage: %s [--ovmf] QEMU_FOLDER SIMULATOR_JSON\n", argv[0]);
    return 2;
  }
  try {
    if (Ovmf) {
      return CompareOvmf (argv[2], json::parse (ReadFile (argv[3])));
    }
    QEMU_BOOT Qemu = ReadQemuBoot (argv[1]);
    json      Sim  = json::parse (ReadFile (argv[2]));
    return Compare (argv[1], Qemu, Sim);
  } catch (const INPUT_ERROR &Error) {
    std::fprintf (stderr, "qemu-boot-compare: %s\n", Error.Text.c_str ());
  } catch (const json::exception &Error) {
    std::fprintf (stderr, "qemu-boot-compare: %s: %s\n", argv[argc - 1], Error.what ());
  }
  return 2;
}
