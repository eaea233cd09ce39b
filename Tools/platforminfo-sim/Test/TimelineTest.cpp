/** @file
  boot --timeline and --trace-events: the module's steps in the order of
  its initialisation sequence, the time they and the devices take, and the
  Trace Event file against the timeline of the same boot.
**/
#include "CliFixture.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

/** The names of the steps directly inside the first step called Parent, in order. **/
std::vector<std::string>
ChildNames (const json &Steps, const std::string &Parent)
{
  std::vector<std::string> Names;
  int                      ParentIndex = -1;
  for (size_t Index = 0; Index < Steps.size (); Index++) {
    if (ParentIndex < 0 && Steps[Index]["name"] == Parent) {
      ParentIndex = static_cast<int>(Index);
    } else if (ParentIndex >= 0 && Steps[Index]["parent"] == ParentIndex) {
      Names.push_back (Steps[Index]["name"]);
    }
  }
  return Names;
}

std::vector<std::string>
TopNames (const json &Steps)
{
  std::vector<std::string> Names;
  for (const json &Step : Steps) {
    if (Step["parent"].is_null ()) {
      Names.push_back (Step["name"]);
    }
  }
  return Names;
}

class Timeline : public CliTest {
protected:
  json
  BootJson (const std::string &Options)
  {
    RUN Boot = Run ("boot " + Options + " --timeline --json");
    EXPECT_EQ (Boot.Exit, 0) << Boot.Err;
    return json::parse (Boot.Out);
  }
};

TEST_F (Timeline, StepsFollowTheInitialisationSequence)
{
  // The constructors in their fixed order, then PlatformInfoInit's road:
  // progress code, read-only variable PPI, CPLD decode, setup byte, PCH
  // identity, GPIO programming and status clear, identification from the
  // FRU or (GPIO failure) the Platform Data region, CPUID, the record HOB
  // and PPI, the CMOS mirror. After the entry: the permanent-memory
  // call-back, then (the built-in boards install the MP services after
  // memory) the call-back that syncs MM7 to the application processors.
  const std::vector<std::string> Constructors = { "SerialPortInitialize", "SysHostPointerLibConstructor",
                                                  "SmbusLibConstructor", "FpgaBoardInitConstructor" };
  struct CASE {
    const char   *Board;
    const char   *Identification;
  };
  for (const CASE &Case : { CASE{ "default", "IdentifyBoardFromFru" }, CASE{ "pdr", "ReadPlatformDataRegion" } }) {
    SCOPED_TRACE (Case.Board);
    json Report = BootJson (std::string ("--board ") + Case.Board);
    const json &Steps = Report["timeline"]["steps"];
    EXPECT_EQ (TopNames (Steps), (std::vector<std::string>{ "ProcessLibraryConstructorList", "PlatformInfoInit",
                                                           "MigrationCallback", "SyncCallback" }));
    EXPECT_EQ (ChildNames (Steps, "ProcessLibraryConstructorList"), Constructors);
    EXPECT_EQ (ChildNames (Steps, "PlatformInfoInit"),
               (std::vector<std::string>{ "ReportProgressCode", "LocatePpi", "VinqPchIODecode", "ReadSetupField",
                                          "PchIdentity", "BoardGpioTableProgram", "GpioStatusClearAll",
                                          Case.Identification, "AsmCpuid", "PublishPlatformInfo",
                                          "CmosExtendedWrite" }));
    for (const json &Step : Steps) {
      EXPECT_TRUE (Step["ended"].get<bool> ()) << Step["name"];
    }
  }
}

TEST_F (Timeline, FruRetriesAreTheLargestStepWithoutAFru)
{
  // Without an EEPROM every FRU read is tried 100 times (1 ms apart), for
  // the serial number, the product name and the part number: 300 attempts.
  json        Report   = BootJson ("--board no-fru");
  const json &Timeline = Report["timeline"];
  EXPECT_EQ (Timeline["largest_self"]["name"], "FruReadAttempt");
  EXPECT_EQ (Timeline["largest_self"]["count"], 300);
  EXPECT_GT (Timeline["largest_self"]["share"].get<double> (), 0.5);
  EXPECT_EQ (ChildNames (Timeline["steps"], "IdentifyBoardFromFru"),
             (std::vector<std::string>{ "GetBoardSerialNumber", "GetBoardProductName", "GetBoardPartNumber" }));

  // In the text: the step table with the run of attempts as one row, the
  // device table with the SMBus, the COM1 line status and the PM timer.
  RUN Text = Run ("boot --board no-fru --timeline --show timeline");
  ASSERT_EQ (Text.Exit, 0) << Text.Err;
  EXPECT_NE (Text.Out.find ("== Boot timeline =="), std::string::npos) << Text.Out;
  EXPECT_NE (Text.Out.find ("FruReadAttempt x100"), std::string::npos) << Text.Out;
  EXPECT_NE (Text.Out.find ("Largest step by its own time (nested steps left out): FruReadAttempt, 300 times"),
             std::string::npos)
    << Text.Out;
  EXPECT_NE (Text.Out.find ("== Time per device and register =="), std::string::npos);
  for (const char *Register : { "SMBus", "COM1", "LSR", "ACPI", "PM timer" }) {
    EXPECT_NE (Text.Out.find (Register), std::string::npos) << Register;
  }
}

TEST_F (Timeline, EveryNanosecondIsADeviceAccessOrAPause)
{
  // Virtual time moves only with accesses and PAUSEs: the device table adds
  // up to the boot, and the steps lie inside it, each inside its parent.
  for (const char *Board : { "default", "no-fru", "pdr", "espi" }) {
    SCOPED_TRACE (Board);
    json        Report   = BootJson (std::string ("--board ") + Board);
    const json &Timeline = Report["timeline"];
    double      Sum      = 0;
    for (const json &Device : Timeline["devices"]) {
      double Registers = 0;
      for (const json &Register : Device["registers"]) {
        Registers += Register["time_us"].get<double> ();
      }
      EXPECT_NEAR (Registers, Device["time_us"].get<double> (), 0.01) << Device["device"];
      Sum += Device["time_us"].get<double> ();
    }
    EXPECT_NEAR (Sum, Report["elapsed_us"].get<double> (), 1.0);
    EXPECT_NEAR (Timeline["elapsed_us"].get<double> (), Sum, 1.0);
    const json &Steps = Timeline["steps"];
    for (const json &Step : Steps) {
      double Start = Step["start_us"], End = Start + Step["duration_us"].get<double> ();
      EXPECT_LE (End, Timeline["elapsed_us"].get<double> () + 0.001);
      if (!Step["parent"].is_null ()) {
        const json &Parent = Steps[Step["parent"].get<size_t> ()];
        EXPECT_GE (Start, Parent["start_us"].get<double> ()) << Step["name"];
        EXPECT_LE (End, Parent["start_us"].get<double> () + Parent["duration_us"].get<double> () + 0.001) << Step["name"];
        EXPECT_EQ (Step["depth"], Parent["depth"].get<int> () + 1);
      }
    }
  }
}

TEST_F (Timeline, TraceEventsMatchTheTimeline)
{
  const std::string File = (mDir / "boot.trace.json").string ();
  RUN               Boot = Run ("boot --board no-fru --json --timeline --trace-events '" + File + "'");
  ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
  json Report = json::parse (Boot.Out);
  json Trace  = json::parse (ReadText (File));
  ASSERT_TRUE (Trace.contains ("traceEvents")) << "Trace Event Format: an object with traceEvents";
  const json &Steps = Report["timeline"]["steps"];

  std::map<int, std::string> Threads;
  std::vector<json>          Durations;
  size_t                     ConsoleLines = 0;
  std::set<std::string>      Counters;
  size_t                     NoAcknowledge = 0;
  for (const json &Event : Trace["traceEvents"]) {
    ASSERT_TRUE (Event.contains ("ph") && Event.contains ("pid") && Event.contains ("name")) << Event.dump ();
    std::string Phase = Event["ph"];
    if (Phase == "M" && Event["name"] == "thread_name") {
      Threads[Event["tid"]] = Event["args"]["name"];
    } else if (Phase == "X") {
      Durations.push_back (Event);
    } else if (Phase == "i" && Event["cat"] == "console") {
      ConsoleLines++;
      EXPECT_EQ (Event["name"], Event["args"]["text"].get<std::string> ().empty () ? std::string ("(empty line)")
                                                                                : Event["args"]["text"].get<std::string> ());
    } else if (Phase == "i" && Event["cat"] == "device" && Event["name"] == "SMBus: no acknowledge from FEh") {
      NoAcknowledge++;
      EXPECT_EQ (Threads[Event["tid"]], "SMBus");
    } else if (Phase == "C") {
      Counters.insert (Event["name"]);
    }
  }
  // One duration event a step, in order, on the module's track, with the
  // step's times; nested events lie inside their parent's.
  ASSERT_EQ (Durations.size (), Steps.size ());
  for (size_t Index = 0; Index < Steps.size (); Index++) {
    EXPECT_EQ (Durations[Index]["name"], Steps[Index]["name"]);
    EXPECT_EQ (Threads[Durations[Index]["tid"]], "PlatformInfo");
    EXPECT_DOUBLE_EQ (Durations[Index]["ts"].get<double> (), Steps[Index]["start_us"].get<double> ());
    EXPECT_DOUBLE_EQ (Durations[Index]["dur"].get<double> (), Steps[Index]["duration_us"].get<double> ());
    EXPECT_EQ (Durations[Index]["args"]["depth"], Steps[Index]["depth"]);
    if (!Steps[Index]["parent"].is_null ()) {
      const json &Parent = Durations[Steps[Index]["parent"].get<size_t> ()];
      EXPECT_GE (Durations[Index]["ts"].get<double> (), Parent["ts"].get<double> ());
      EXPECT_LE (Durations[Index]["ts"].get<double> () + Durations[Index]["dur"].get<double> (),
                 Parent["ts"].get<double> () + Parent["dur"].get<double> () + 0.001);
    }
  }
  // The console lines of both ports, the 300 refused FRU reads, a busy
  // counter for the devices that took the time.
  size_t Written = 0;
  for (const char *Port : { "com1", "com2" }) {
    std::string Text = Report["serial"][Port];
    Written += static_cast<size_t>(std::count (Text.begin (), Text.end (), '\n'));
  }
  EXPECT_EQ (ConsoleLines, Written);
  EXPECT_EQ (NoAcknowledge, 300u);
  for (const char *Counter : { "SMBus busy", "COM1 busy", "ACPI busy" }) {
    EXPECT_TRUE (Counters.count (Counter)) << Counter;
  }
}

TEST_F (Timeline, NotAskedForNotShown)
{
  // Without --timeline the report has no timeline, and the boot is the same.
  RUN Plain = Run ("boot --board no-fru --json");
  RUN Timed = Run ("boot --board no-fru --json --timeline");
  ASSERT_EQ (Plain.Exit, 0);
  ASSERT_EQ (Timed.Exit, 0);
  json A = json::parse (Plain.Out);
  json B = json::parse (Timed.Out);
  EXPECT_FALSE (A.contains ("timeline"));
  B.erase ("timeline");
  EXPECT_EQ (A, B);
}

TEST_F (Timeline, AFileOnStandardOutputTakesThePlaceOfTheReport)
{
  RUN Trace = Run ("boot --trace-events -");
  ASSERT_EQ (Trace.Exit, 0) << Trace.Err;
  json Events = json::parse (Trace.Out);                // the trace alone, nothing of the report
  EXPECT_TRUE (Events.contains ("traceEvents"));
  RUN Page = Run ("boot --html - --json");
  ASSERT_EQ (Page.Exit, 0) << Page.Err;
  EXPECT_EQ (Page.Out.rfind ("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ (Page.Out.find ("\"status\""), std::string::npos);
  RUN Both = Run ("boot --html - --trace-events -");
  EXPECT_EQ (Both.Exit, 2);
  EXPECT_NE (Both.Err.find ("cannot both write to standard output"), std::string::npos) << Both.Err;
  EXPECT_EQ (Both.Out, "");
}

} // namespace
