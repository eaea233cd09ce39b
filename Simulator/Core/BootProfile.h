/** @file
  Where a boot's virtual time goes: the module's steps (begin and end
  markers of its PerformanceLib) and the time each device register took.

  BOARD feeds a profile while it is attached (BOARD::AttachProfile): every
  marker with the virtual time it came at, every access with its register
  name and cost, every PAUSE and board event, with times counted from the
  moment the profile was attached. Nothing here changes the boot; a
  profile costs the register names of every access, as the trace does.
**/
#ifndef SIMULATOR_CORE_BOOT_PROFILE_H_
#define SIMULATOR_CORE_BOOT_PROFILE_H_

#include <Base.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sim {

/** One step: from a begin marker to the end marker of the same name. **/
struct PROFILE_STEP {
  std::string    Name;
  UINT64         StartNs = 0;
  UINT64         EndNs   = 0;
  /** Index of the enclosing step in the step list, -1 at the top. **/
  INT32          Parent  = -1;
  UINT32         Depth   = 0;
  /** FALSE when no end marker came: the step ends with the one around it, or with the boot. **/
  BOOLEAN        Ended   = FALSE;
};

/** Accesses of one register and the virtual time they cost. **/
struct PROFILE_REGISTER {
  std::string    Device;
  std::string    Register;
  UINT64         Accesses = 0;
  UINT64         Ns       = 0;
};

/** Something that happened at one moment: a console line, a board event. **/
struct PROFILE_INSTANT {
  UINT64         TimeNs = 0;
  std::string    Track;        // "COM1", or the device of a board event
  std::string    Text;
};

/** Busy time of one device in each slice of BOOT_PROFILE::SLICE_NS. **/
struct PROFILE_SERIES {
  std::string            Device;
  std::vector<UINT64>    BusyNs;
};

class BOOT_PROFILE {
public:
  /** Width of the slices the device series are counted in. **/
  static constexpr UINT64 SLICE_NS = 100000;

  VOID Begin (const std::string &Token, UINT64 NowNs);
  VOID End (const std::string &Token, UINT64 NowNs);
  /** An access that ended at EndNs and cost CostNs, with its trace name. **/
  VOID Access (const std::string &Name, BOOLEAN Write, UINT64 Value, UINT64 EndNs, UINT64 CostNs);
  VOID Pause (UINT64 EndNs, UINT64 Ns);
  VOID Event (const std::string &Text, UINT64 NowNs);
  /** The boot is over: steps still open end now, console text not yet ended by a newline is a line. **/
  VOID Finish (UINT64 NowNs);

  /** Virtual time from the start of the profile to Finish. **/
  UINT64                              TotalNs () const { return mTotalNs; }
  const std::vector<PROFILE_STEP>    &Steps () const { return mSteps; }
  /** Every register accessed, the most time first (ties: by name). **/
  std::vector<PROFILE_REGISTER>       Registers () const;
  const std::vector<PROFILE_INSTANT> &ConsoleLines () const { return mLines; }
  const std::vector<PROFILE_INSTANT> &Events () const { return mEvents; }
  std::vector<PROFILE_SERIES>         Series () const;
  UINT64                              PauseNs () const { return mPauseNs; }
  UINT64                              Pauses () const { return mPauses; }
  /** End markers that closed no open step. **/
  UINT64                              UnmatchedEnds () const { return mUnmatchedEnds; }

  /**
    The device of a register name as the board's trace writes it: the PCI
    function of a configuration access ("ECAM LPC [084h] ..." and
    "CF8 LPC [084h] ...": LPC), the port of a private configuration
    register ("PCR [4Dh]+EFCh ...": "PCR [4Dh]"), else the first word
    ("COM1 LSR": COM1; "PCI CONFIG_ADDRESS": PCI).
  **/
  static std::string DeviceOf (const std::string &Name);
  /** The register part of a name: what follows the device. **/
  static std::string RegisterOf (const std::string &Name);

private:
  struct CONSOLE_PORT {
    std::string    Text;
    UINT64         StartNs = 0;
  };
  struct REGISTER_COUNT {
    UINT64    Accesses = 0;
    UINT64    Ns       = 0;
  };

  VOID Charge (const std::string &Device, UINT64 EndNs, UINT64 CostNs);

  std::vector<PROFILE_STEP>                     mSteps;
  std::vector<INT32>                            mOpen;
  std::map<std::string, REGISTER_COUNT>         mRegisters;
  std::map<std::string, std::vector<UINT64>>    mSeries;
  std::map<std::string, CONSOLE_PORT>           mConsole;
  std::vector<PROFILE_INSTANT>                  mLines;
  std::vector<PROFILE_INSTANT>                  mEvents;
  UINT64                                        mPauseNs       = 0;
  UINT64                                        mPauses        = 0;
  UINT64                                        mUnmatchedEnds = 0;
  UINT64                                        mTotalNs       = 0;
};

} // namespace sim

#endif // SIMULATOR_CORE_BOOT_PROFILE_H_
