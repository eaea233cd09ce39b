/** @file
  Step table, device table, JSON, Trace Event Format and SVG of a boot's
  profile (see Timeline.h).
**/
#include "Timeline.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace report {

namespace {

using json = nlohmann::ordered_json;

/** Registers listed under a device in the text table; the rest are summed in one line. **/
constexpr size_t REGISTERS_SHOWN = 6;
/** Devices that take less of the boot (in thousandths) are one line in the text table. **/
constexpr UINT64 REGISTERS_FROM_PER_MILLE = 10;

/** Track ids of the Trace Event file. **/
constexpr int TRACE_PID          = 1;
// Has to be non-zero, as TraceEvents takes a track id of 0 to mean that the name belongs to the
// whole process.
constexpr int TRACE_TID_MODULE   = 1;
// Ports take 2, 3 and so on in order of their first line, which leaves room for 98 of them below
// the device ids.
constexpr int TRACE_TID_CONSOLE  = 2;     // one a port from here
constexpr int TRACE_TID_DEVICES  = 100;   // one a device from here

double Ms (UINT64 Ns) { return static_cast<double>(Ns) / 1e6; }

/** A share of the boot, rounded for JSON (fraction, 4 decimals). **/
double
Share (UINT64 Ns, UINT64 TotalNs)
{
  if (TotalNs == 0) {
    return 0;
  }
  // Adding 0.5 before the cut to an integer rounds to the nearest 0.0001: 2 of 3 ns gives 6666.67
  // + 0.5 = 6667.17, cut to 6667, so 0.6667.
  return static_cast<double>(static_cast<UINT64>(static_cast<double>(Ns) * 10000.0 / static_cast<double>(TotalNs) + 0.5)) /
         10000.0;
}

/** "12.3%", right-aligned in Width characters. **/
std::string
Percent (UINT64 Ns, UINT64 TotalNs, int Width = 6)
{
  // One column of Width is left for the percent sign. A Width of 0, used inside sentences, passes
  // -1 to the '*', which printf reads as left-justified in a field of 1, so no blanks are added.
  return FormatText ("%*.1f%%", Width - 1, TotalNs == 0 ? 0.0 : 100.0 * static_cast<double>(Ns) / static_cast<double>(TotalNs));
}

/** Microseconds for JSON, to the nanosecond. **/
double
JsonUs (UINT64 Ns)
{
  return static_cast<double>(Ns) / 1000.0;
}

// Turns parent indexes into a list of children per step and collects the steps without a parent in
// Roots. Parents -1, 0, 0, -1 give Roots {0, 3} and {1, 2} as the children of step 0. Siblings
// keep the order of the step list. A Parent that is not negative must be a valid index into Steps.
std::vector<std::vector<INT32>>
ChildLists (const std::vector<sim::PROFILE_STEP> &Steps, std::vector<INT32> &Roots)
{
  std::vector<std::vector<INT32>> Children (Steps.size ());
  for (size_t Index = 0; Index < Steps.size (); Index++) {
    if (Steps[Index].Parent < 0) {
      Roots.push_back (static_cast<INT32>(Index));
    } else {
      Children[Steps[Index].Parent].push_back (static_cast<INT32>(Index));
    }
  }
  return Children;
}

// Adds the rows of one set of siblings and, after each row, the rows nested in it. Neighbours of
// one name become one row, and their children are pooled before the next level is merged: two
// steps A that hold one X each give 'A x2' and below it 'X x2'. An empty sibling list adds
// nothing, which ends the recursion.
VOID
AddRows (
  const std::vector<sim::PROFILE_STEP>    &Steps,
  const std::vector<std::vector<INT32>>   &Children,
  const std::vector<INT32>                &Siblings,
  UINT32                                  Depth,
  std::vector<TIMELINE_ROW>               &Rows
  )
{
  for (size_t First = 0; First < Siblings.size ();) {
    size_t Last = First;
    // Only neighbours are merged: A, A, B, A gives three rows with counts 2, 1 and 1, so the rows
    // still show the order of the boot.
    while (Last + 1 < Siblings.size () && Steps[Siblings[Last + 1]].Name == Steps[Siblings[First]].Name) {
      Last++;
    }
    TIMELINE_ROW       Row;
    std::vector<INT32> Nested;
    Row.Name    = Steps[Siblings[First]].Name;
    Row.Depth   = Depth;
    Row.Count   = Last - First + 1;
    // The start is the first step's, while TotalNs below adds up durations without the gaps
    // between them. Steps at 0 to 10 and 50 to 60 give start 0 and total 20, so start plus total
    // is not the end of the run.
    Row.StartNs = Steps[Siblings[First]].StartNs;
    for (size_t Index = First; Index <= Last; Index++) {
      const sim::PROFILE_STEP &Step = Steps[Siblings[Index]];
      Row.TotalNs += Step.EndNs - Step.StartNs;
      Row.Ended    = Row.Ended && Step.Ended;
      Nested.insert (Nested.end (), Children[Siblings[Index]].begin (), Children[Siblings[Index]].end ());
    }
    Rows.push_back (Row);
    AddRows (Steps, Children, Nested, Depth + 1, Rows);
    First = Last + 1;
  }
}

// Nested steps are left out because their time is already part of the step that holds them; adding
// them would count it twice.
UINT64
TopLevelNs (const std::vector<sim::PROFILE_STEP> &Steps)
{
  UINT64 Ns = 0;
  for (const sim::PROFILE_STEP &Step : Steps) {
    if (Step.Parent < 0) {
      Ns += Step.EndNs - Step.StartNs;
    }
  }
  return Ns;
}

struct DEVICE_TIME {
  std::string                         Device;
  UINT64                              Accesses = 0;
  UINT64                              Ns       = 0;
  std::vector<sim::PROFILE_REGISTER>  Registers;
};

/** Devices with their registers, the most time first; the PAUSEs of spin loops as one more. **/
std::vector<DEVICE_TIME>
DeviceTimes (const sim::BOOT_PROFILE &Profile)
{
  // Filled in order of first appearance. Index holds positions in it, so the sort has to wait
  // until the last lookup is done.
  std::vector<DEVICE_TIME> Devices;
  std::map<std::string, size_t> Index;
  for (const sim::PROFILE_REGISTER &Register : Profile.Registers ()) {
    auto [At, New] = Index.try_emplace (Register.Device, Devices.size ());
    if (New) {
      Devices.push_back ({ Register.Device, 0, 0, {} });
    }
    DEVICE_TIME &Device = Devices[At->second];
    Device.Accesses += Register.Accesses;
    Device.Ns       += Register.Ns;
    Device.Registers.push_back (Register);
  }
  // Pauses are counted apart from the registers, so they join as a device 'CPU' with a single
  // entry, and not at all if there were none.
  if (Profile.Pauses () > 0) {
    Devices.push_back ({ "CPU", Profile.Pauses (), Profile.PauseNs (), { { "CPU", "PAUSE (spin loops)", Profile.Pauses (), Profile.PauseNs () } } });
  }
  // Equal times are ordered by accesses, and a tie in both keeps the order of first appearance.
  // The registers inside a device are not sorted here and keep the profile's order.
  std::stable_sort (Devices.begin (), Devices.end (), [](const DEVICE_TIME &A, const DEVICE_TIME &B) {
    return A.Ns != B.Ns ? A.Ns > B.Ns : A.Accesses > B.Accesses;
  });
  return Devices;
}

} // namespace

// Formats like printf into a std::string, cut at 511 characters, so long free text is better
// appended next to the call, as TimelineSvg does with step names. A std::string argument has to be
// passed as c_str().
std::string
FormatText (
  const char  *Pattern,
  ...
  )
{
  char    Buffer[512];
  va_list Arguments;
  va_start (Arguments, Pattern);
  std::vsnprintf (Buffer, sizeof (Buffer), Pattern, Arguments);
  va_end (Arguments);
  return Buffer;
}

// Works in a single pass, so the & of an entity it has written is not escaped again. Both kinds of
// quote are covered, which makes the result fit for attribute values as well as text.
std::string
HtmlEscape (
  const std::string  &Text
  )
{
  std::string Out;
  for (char Character : Text) {
    switch (Character) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      case '\'': Out += "&#39;"; break;
      default:
        // Control characters are made visible: ESC turns into the four characters \x1B. The cast
        // matters where char is signed, as the bytes of a UTF-8 character would be negative and
        // count as less than 0x20; with it they pass unchanged.
        if (static_cast<unsigned char>(Character) < 0x20 && Character != '\n' && Character != '\t') {
          Out += FormatText ("\\x%02X", static_cast<unsigned char>(Character));
        } else {
          Out += Character;
        }
    }
  }
  return Out;
}

std::vector<TIMELINE_ROW>
TimelineRows (
  const std::vector<sim::PROFILE_STEP>  &Steps
  )
{
  std::vector<INT32>              Roots;
  std::vector<std::vector<INT32>> Children = ChildLists (Steps, Roots);
  std::vector<TIMELINE_ROW>       Rows;
  AddRows (Steps, Children, Roots, 0, Rows);
  return Rows;
}

// Time spent in a step itself, without the steps nested in it, summed by name. A step of 100 with
// a child of 40 that holds a step of 10 gives 60, 30 and 10, again 100 in sum. Unlike in
// TimelineRows, steps of one name are joined wherever they stand in the tree.
std::vector<TIMELINE_SELF>
TimelineSelfTimes (
  const std::vector<sim::PROFILE_STEP>  &Steps
  )
{
  std::vector<UINT64> Self (Steps.size ());
  for (size_t Index = 0; Index < Steps.size (); Index++) {
    Self[Index] = Steps[Index].EndNs - Steps[Index].StartNs;
  }
  for (const sim::PROFILE_STEP &Step : Steps) {
    if (Step.Parent >= 0) {
      // Taken from the direct parent alone, since a grandparent loses this time as part of the
      // parent's duration. The values are unsigned, hence the cap: children of 6 and 7 in a step
      // of 10 leave 4 and then 0, not a huge wrapped number.
      Self[Step.Parent] -= std::min (Self[Step.Parent], Step.EndNs - Step.StartNs);
    }
  }
  std::vector<TIMELINE_SELF>    List;
  std::map<std::string, size_t> Index;
  for (size_t Step = 0; Step < Steps.size (); Step++) {
    auto [At, New] = Index.try_emplace (Steps[Step].Name, List.size ());
    if (New) {
      List.push_back ({ Steps[Step].Name, 0, 0 });
    }
    List[At->second].Count++;
    List[At->second].SelfNs += Self[Step];
  }
  // The largest has to come first: TimelineText and TimelineJson report the first entry as the
  // largest step.
  std::stable_sort (List.begin (), List.end (),
                    [](const TIMELINE_SELF &A, const TIMELINE_SELF &B) { return A.SelfNs > B.SelfNs; });
  return List;
}

std::string
TimelineText (
  const sim::BOOT_PROFILE  &Profile,
  UINT64                   TotalNs
  )
{
  std::string Text = "== Boot timeline ==\n";
  Text += FormatText ("  %.3f ms of virtual time; the module's steps, nested steps indented, a run of steps of one name "
                  "as one row\n", Ms (TotalNs));
  Text += "    start (ms)  duration (ms)   share  step\n";
  for (const TIMELINE_ROW &Row : TimelineRows (Profile.Steps ())) {
    std::string Name = std::string (2 * Row.Depth, ' ') + Row.Name;
    if (Row.Count > 1) {
      Name += FormatText (" x%llu", static_cast<unsigned long long>(Row.Count));
    }
    if (!Row.Ended) {
      Name += " (no end marker)";
    }
    Text += FormatText ("  %12.3f  %13.3f  %s  %s\n", Ms (Row.StartNs), Ms (Row.TotalNs), Percent (Row.TotalNs, TotalNs).c_str (),
                    Name.c_str ());
  }
  if (Profile.Steps ().empty ()) {
    Text += "  (no step markers)\n";
  }
  // Capped so that steps adding up to more than TotalNs give 0 and not a wrapped unsigned value.
  UINT64 Outside = TotalNs - std::min (TotalNs, TopLevelNs (Profile.Steps ()));
  Text += FormatText ("  Outside the module's steps: %.3f ms (%s)\n", Ms (Outside), Percent (Outside, TotalNs, 0).c_str ());
  std::vector<TIMELINE_SELF> Self = TimelineSelfTimes (Profile.Steps ());
  if (!Self.empty ()) {
    Text += FormatText ("  Largest step by its own time (nested steps left out): %s, %llu time%s, %.3f ms (%s)\n",
                    Self[0].Name.c_str (), static_cast<unsigned long long>(Self[0].Count), Self[0].Count == 1 ? "" : "s",
                    Ms (Self[0].SelfNs), Percent (Self[0].SelfNs, TotalNs, 0).c_str ());
  }

  Text += "\n== Time per device and register ==\n";
  Text += FormatText ("  every access costs its virtual time, the most first; registers of the devices that take 1%% of the "
                  "boot or more\n");
  Text += "     time (ms)   share    accesses  device / register\n";
  for (const DEVICE_TIME &Device : DeviceTimes (Profile)) {
    Text += FormatText ("  %12.3f  %s  %10llu  %s\n", Ms (Device.Ns), Percent (Device.Ns, TotalNs).c_str (),
                    static_cast<unsigned long long>(Device.Accesses), Device.Device.c_str ());
    size_t Shown = 0;
    UINT64 RestNs = 0;
    UINT64 RestAccesses = 0;
    // Compares in integers, without a division: with a total of 5,000,000 ns a device needs 50,000
    // ns, as 50,000 * 1000 equals 5,000,000 * 10. Below that, its own line stands alone.
    if (Device.Ns * 1000 < TotalNs * REGISTERS_FROM_PER_MILLE) {
      continue;
    }
    for (const sim::PROFILE_REGISTER &Register : Device.Registers) {
      // A lone register named like its device would repeat the line just written.
      if (Device.Registers.size () == 1 && Register.Register == Device.Device) {
        break;
      }
      if (Shown < REGISTERS_SHOWN) {
        Text += FormatText ("  %12.3f  %s  %10llu    %s\n", Ms (Register.Ns), Percent (Register.Ns, TotalNs).c_str (),
                        static_cast<unsigned long long>(Register.Accesses), Register.Register.c_str ());
        Shown++;
      } else {
        RestNs       += Register.Ns;
        RestAccesses += Register.Accesses;
      }
    }
    // The second condition tells a full list from the early break above, which leaves Shown at 0.
    // Nine registers give six lines and '(3 more registers)'; exactly six give no such line.
    if (Shown < Device.Registers.size () && Shown == REGISTERS_SHOWN) {
      Text += FormatText ("  %12.3f  %s  %10llu    (%zu more registers)\n", Ms (RestNs), Percent (RestNs, TotalNs).c_str (),
                      static_cast<unsigned long long>(RestAccesses), Device.Registers.size () - Shown);
    }
  }
  return Text;
}

// Carries the same data as TimelineText without its cut: registers are listed in full for small
// devices too, and the single steps stand beside the merged rows.
json
TimelineJson (
  const sim::BOOT_PROFILE  &Profile,
  UINT64                   TotalNs
  )
{
  json Steps = json::array ();
  for (const sim::PROFILE_STEP &Step : Profile.Steps ()) {
    // A parent is an index into this same array, or null for a top-level step, so the array must
    // keep the order of Profile.Steps(). Comparing Ended with FALSE yields a bool, which JSON
    // writes as true or false and not as a number.
    Steps.push_back ({ { "name", Step.Name }, { "start_us", JsonUs (Step.StartNs) },
                       { "duration_us", JsonUs (Step.EndNs - Step.StartNs) }, { "depth", Step.Depth },
                       { "parent", Step.Parent < 0 ? json (nullptr) : json (Step.Parent) },
                       { "ended", Step.Ended != FALSE } });
  }
  json Rows = json::array ();
  for (const TIMELINE_ROW &Row : TimelineRows (Profile.Steps ())) {
    Rows.push_back ({ { "name", Row.Name }, { "depth", Row.Depth }, { "count", Row.Count },
                      { "start_us", JsonUs (Row.StartNs) }, { "duration_us", JsonUs (Row.TotalNs) },
                      { "share", Share (Row.TotalNs, TotalNs) } });
  }
  json Self = json::array ();
  for (const TIMELINE_SELF &Entry : TimelineSelfTimes (Profile.Steps ())) {
    Self.push_back ({ { "name", Entry.Name }, { "count", Entry.Count }, { "self_us", JsonUs (Entry.SelfNs) },
                      { "share", Share (Entry.SelfNs, TotalNs) } });
  }
  json Devices = json::array ();
  for (const DEVICE_TIME &Device : DeviceTimes (Profile)) {
    json Registers = json::array ();
    for (const sim::PROFILE_REGISTER &Register : Device.Registers) {
      Registers.push_back ({ { "register", Register.Register }, { "accesses", Register.Accesses },
                             { "time_us", JsonUs (Register.Ns) }, { "share", Share (Register.Ns, TotalNs) } });
    }
    Devices.push_back ({ { "device", Device.Device }, { "accesses", Device.Accesses }, { "time_us", JsonUs (Device.Ns) },
                         { "share", Share (Device.Ns, TotalNs) }, { "registers", Registers } });
  }
  UINT64 Outside = TotalNs - std::min (TotalNs, TopLevelNs (Profile.Steps ()));
  return json{ { "elapsed_us", JsonUs (TotalNs) },
               { "outside_steps_us", JsonUs (Outside) },
               { "largest_self", Self.empty () ? json (nullptr) : Self[0] },
               { "rows", Rows },
               { "steps", Steps },
               { "self", Self },
               { "devices", Devices } };
}

// Builds a Trace Event document: 'M' events name the tracks, 'X' events are steps with a duration,
// 'i' events are instants and 'C' events are counters. The format counts time in microseconds,
// which is what JsonUs gives.
json
TraceEvents (
  const sim::BOOT_PROFILE  &Profile,
  UINT64                   TotalNs,
  const std::string        &BoardName
  )
{
  json Events = json::array ();
  auto Meta   = [&](const char *Kind, int Tid, const std::string &Name) {
    json Event = { { "name", Kind }, { "ph", "M" }, { "pid", TRACE_PID } };
    if (Tid != 0) {
      Event["tid"] = Tid;
    }
    Event["args"] = { { "name", Name } };
    Events.push_back (Event);
  };
  Meta ("process_name", 0, "Simulated board " + BoardName + " (virtual time)");
  Meta ("thread_name", TRACE_TID_MODULE, "PlatformInfo");

  // Steps, parents before the steps they hold (the step list is in begin order).
  for (const sim::PROFILE_STEP &Step : Profile.Steps ()) {
    Events.push_back ({ { "name", Step.Name }, { "cat", "step" }, { "ph", "X" }, { "ts", JsonUs (Step.StartNs) },
                        { "dur", JsonUs (Step.EndNs - Step.StartNs) }, { "pid", TRACE_PID }, { "tid", TRACE_TID_MODULE },
                        { "args", { { "depth", Step.Depth }, { "ended", Step.Ended != FALSE } } } });
  }

  std::map<std::string, int> ConsoleTids;
  for (const sim::PROFILE_INSTANT &Line : Profile.ConsoleLines ()) {
    // The new id is worked out before the insertion, so the first port gets 2 + 0 = 2 and the
    // second 2 + 1 = 3. A known port keeps the id it has.
    auto [At, New] = ConsoleTids.try_emplace (Line.Track, TRACE_TID_CONSOLE + static_cast<int>(ConsoleTids.size ()));
    if (New) {
      Meta ("thread_name", At->second, "console " + Line.Track);
    }
    Events.push_back ({ { "name", Line.Text.empty () ? std::string ("(empty line)") : Line.Text }, { "cat", "console" },
                        { "ph", "i" }, { "s", "t" }, { "ts", JsonUs (Line.TimeNs) }, { "pid", TRACE_PID },
                        { "tid", At->second }, { "args", { { "port", Line.Track }, { "text", Line.Text } } } });
  }

  std::map<std::string, int> DeviceTids;
  for (const sim::PROFILE_INSTANT &Event : Profile.Events ()) {
    auto [At, New] = DeviceTids.try_emplace (Event.Track, TRACE_TID_DEVICES + static_cast<int>(DeviceTids.size ()));
    if (New) {
      Meta ("thread_name", At->second, Event.Track);
    }
    Events.push_back ({ { "name", Event.Text }, { "cat", "device" }, { "ph", "i" }, { "s", "t" },
                        { "ts", JsonUs (Event.TimeNs) }, { "pid", TRACE_PID }, { "tid", At->second } });
  }

  // Busy time of each device per slice, as a counter: written where it changes.
  for (const sim::PROFILE_SERIES &Series : Profile.Series ()) {
    // A value no slice reaches, so the first slice is written even when it is 0 and the counter
    // has a value from the start.
    UINT64 Last = ~0ULL;
    for (size_t Slice = 0; Slice < Series.BusyNs.size (); Slice++) {
      if (Series.BusyNs[Slice] == Last) {
        continue;
      }
      Last = Series.BusyNs[Slice];
      // A counter keeps its value until its next event, so slices that repeat the last one can be
      // left out. Busy times 0, 5, 5, 0 give events for slices 0, 1 and 3.
      Events.push_back ({ { "name", Series.Device + " busy" }, { "cat", "device" }, { "ph", "C" },
                          { "ts", JsonUs (Slice * sim::BOOT_PROFILE::SLICE_NS) }, { "pid", TRACE_PID },
                          { "args", { { "percent", static_cast<double>(Last) * 100.0 / sim::BOOT_PROFILE::SLICE_NS } } } });
    }
    // Brings the counter back to 0 after the last slice, as the last value would otherwise seem to
    // go on. Not needed if it ended at 0 or the series has no slices.
    if (Last != 0 && Last != ~0ULL) {
      Events.push_back ({ { "name", Series.Device + " busy" }, { "cat", "device" }, { "ph", "C" },
                          { "ts", JsonUs (Series.BusyNs.size () * sim::BOOT_PROFILE::SLICE_NS) }, { "pid", TRACE_PID },
                          { "args", { { "percent", 0 } } } });
    }
  }

  return json{ { "traceEvents", Events },
               { "displayTimeUnit", "ms" },
               { "otherData", { { "board", BoardName }, { "clock", "virtual time of the simulated board" },
                                { "elapsed_us", JsonUs (TotalNs) },
                                { "counter_slice_us", JsonUs (sim::BOOT_PROFILE::SLICE_NS) } } } };
}

// Draws the single steps, not the merged rows, as bars with time to the right and one lane per
// nesting depth.
std::string
TimelineSvg (
  const sim::BOOT_PROFILE  &Profile,
  UINT64                   TotalNs
  )
{
  constexpr double WIDTH  = 960;
  constexpr double LEFT   = 28;
  constexpr double LANE   = 22;
  constexpr double TOP    = 24;
  static const char *const COLOURS[] = { "#4e79a7", "#f28e2b", "#59a14f", "#e15759", "#76b7b2", "#b07aa1", "#edc948" };

  UINT32 Depth = 0;
  for (const sim::PROFILE_STEP &Step : Profile.Steps ()) {
    Depth = std::max (Depth, Step.Depth + 1);
  }
  // A profile without steps still gets one lane. Three levels give 24 + 22 * 3 + 30 = 120.
  double Height = TOP + LANE * std::max<UINT32>(Depth, 1) + 30;
  double Scale  = TotalNs == 0 ? 0 : WIDTH / static_cast<double>(TotalNs);
  std::string Svg = FormatText ("<svg id=\"timeline-svg\" role=\"img\" "
                            "viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" font-family=\"sans-serif\" "
                            "font-size=\"11\">\n",
                            WIDTH + 2 * LEFT, Height, WIDTH + 2 * LEFT, Height);
  Svg += "<title>Steps of the module over the boot's virtual time</title>\n";
  // Time axis: ten ticks.
  for (int Tick = 0; Tick <= 10; Tick++) {
    double X = LEFT + WIDTH * Tick / 10.0;
    Svg += FormatText ("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#ccc\"/>", X, TOP - 4, X, Height - 22);
    Svg += FormatText ("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\" fill=\"#555\">%.1f ms</text>\n", X, Height - 8,
                   Ms (TotalNs) * Tick / 10.0);
  }
  for (const sim::PROFILE_STEP &Step : Profile.Steps ()) {
    double X = LEFT + Scale * static_cast<double>(Step.StartNs);
    // A step too short to see at this scale still gets a bar half a unit wide.
    double W = std::max (0.5, Scale * static_cast<double>(Step.EndNs - Step.StartNs));
    double Y = TOP + LANE * Step.Depth;
    Svg += FormatText ("<rect class=\"step\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" fill=\"%s\">", X, Y, W,
                   LANE - 4, COLOURS[Step.Depth % std::size (COLOURS)]);
    // Browsers show a title inside the rect on hover, so steps too narrow for a label can still be
    // read.
    Svg += "<title>" + HtmlEscape (Step.Name) +
           FormatText (": %.3f ms from %.3f ms</title></rect>", Ms (Step.EndNs - Step.StartNs), Ms (Step.StartNs));
    // A label where it fits (about 6 pixels a character).
    if (W > 6.5 * static_cast<double>(Step.Name.size ()) + 6) {
      Svg += FormatText ("<text x=\"%.2f\" y=\"%.0f\" fill=\"#fff\">", X + 3, Y + LANE - 9) + HtmlEscape (Step.Name) + "</text>";
    }
    Svg += "\n";
  }
  Svg += "</svg>\n";
  return Svg;
}

} // namespace report
