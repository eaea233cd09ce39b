/** @file
  BOOT_PROFILE: the step tree from the markers, time per register, console
  lines and board events with their times.
**/
#include "BootProfile.h"

#include <algorithm>

namespace sim {

namespace {

/** Trace names of the UART data register; a write there with DLAB clear is a console byte. **/
constexpr const char *UART_DATA_REGISTER = "RBR/THR";

} // namespace

// The prefix before the first space picks the rule: configuration accesses take their second word,
// PCR names keep everything before the '+', and all others keep the prefix itself. A name without
// a space is its own device.
std::string
BOOT_PROFILE::DeviceOf (
  const std::string &Name
  )
{
  size_t Space = Name.find (' ');
  if (Space == std::string::npos) {
    return Name;
  }
  std::string First = Name.substr (0, Space);
  if (First == "ECAM" || First == "CF8") {
    // With no third word, substr runs to the end, so the function name may also close the string.
    size_t Next = Name.find (' ', Space + 1);
    return Name.substr (Space + 1, Next == std::string::npos ? std::string::npos : Next - Space - 1);
  }
  if (First == "PCR") {
    return Name.substr (0, Name.find ('+'));
  }
  return First;
}

std::string
BOOT_PROFILE::RegisterOf (
  const std::string &Name
  )
{
  std::string Device = DeviceOf (Name);
  // The first match matters: in "ECAM LPC [084h] LPC generic range 0" the device is found at 5, so
  // the later LPC stays in the register part.
  size_t      At     = Name.find (Device);
  if (At == std::string::npos) {
    return Name;
  }
  size_t Rest = At + Device.size ();
  while (Rest < Name.size () && (Name[Rest] == ' ' || Name[Rest] == '+')) {
    Rest++;
  }
  // A name that is all device, such as "(unmapped)", serves as its own register, so the result is
  // empty only for an empty name.
  return Rest < Name.size () ? Name.substr (Rest) : Name;
}

VOID
BOOT_PROFILE::Begin (
  const std::string &Token,
  UINT64            NowNs
  )
{
  PROFILE_STEP Step;
  Step.Name    = Token;
  Step.StartNs = NowNs;
  Step.EndNs   = NowNs;
  // Parent and Depth are taken before the step joins mOpen, or it would count itself. mOpen holds
  // indices because mSteps may reallocate as it grows.
  Step.Parent  = mOpen.empty () ? -1 : mOpen.back ();
  Step.Depth   = static_cast<UINT32>(mOpen.size ());
  mSteps.push_back (std::move (Step));
  mOpen.push_back (static_cast<INT32>(mSteps.size () - 1));
}

VOID
BOOT_PROFILE::End (
  const std::string &Token,
  UINT64            NowNs
  )
{
  // The search runs from the innermost open step outwards, so a name nested in itself closes its
  // inner step first.
  for (size_t Open = mOpen.size (); Open-- > 0;) {
    if (mSteps[mOpen[Open]].Name != Token) {
      continue;
    }
    // Steps opened inside it without an end of their own end with it.
    while (mOpen.size () > Open + 1) {
      mSteps[mOpen.back ()].EndNs = NowNs;
      mOpen.pop_back ();
    }
    mSteps[mOpen.back ()].EndNs = NowNs;
    mSteps[mOpen.back ()].Ended = TRUE;
    mOpen.pop_back ();
    return;
  }
  // Reached only when no open step has this name; the open steps stay as they were.
  mUnmatchedEnds++;
}

VOID
BOOT_PROFILE::Charge (
  const std::string &Device,
  UINT64            EndNs,
  UINT64            CostNs
  )
{
  std::vector<UINT64> &Slices = mSeries[Device];
  // The min keeps the unsigned subtraction from wrapping when the cost exceeds the end time.
  UINT64               Start  = EndNs - std::min (EndNs, CostNs);
  // An access lies in one slice, or straddles two.
  while (CostNs > 0) {
    size_t Slice = static_cast<size_t>(Start / SLICE_NS);
    // With EndNs 100200 and CostNs 500, Start is 99700: slice 0 has room for 300 ns and the next
    // pass puts 200 ns in slice 1.
    UINT64 Room  = (Slice + 1) * SLICE_NS - Start;
    UINT64 Part  = std::min (Room, CostNs);
    if (Slices.size () <= Slice) {
      Slices.resize (Slice + 1, 0);
    }
    Slices[Slice] += Part;
    Start         += Part;
    CostNs        -= Part;
  }
}

VOID
BOOT_PROFILE::Access (
  const std::string &Name,
  BOOLEAN           Write,
  UINT64            Value,
  UINT64            EndNs,
  UINT64            CostNs
  )
{
  REGISTER_COUNT &Count = mRegisters[Name];
  Count.Accesses++;
  Count.Ns += CostNs;
  std::string Device = DeviceOf (Name);
  Charge (Device, EndNs, CostNs);

  if (Write && RegisterOf (Name) == UART_DATA_REGISTER) {
    CONSOLE_PORT &Port = mConsole[Device];
    char         Byte  = static_cast<char>(Value & 0xFF);
    // A line is dated by the end of its first byte's access; for a blank line that is the newline
    // itself.
    if (Port.Text.empty ()) {
      Port.StartNs = EndNs;
    }
    if (Byte == '\n') {
      // Only a carriage return directly before the newline is dropped; one elsewhere stays in the
      // text.
      if (!Port.Text.empty () && Port.Text.back () == '\r') {
        Port.Text.pop_back ();
      }
      mLines.push_back ({ Port.StartNs, Device, Port.Text });
      Port.Text.clear ();
    } else {
      Port.Text += Byte;
    }
  }
}

VOID
BOOT_PROFILE::Pause (
  UINT64  EndNs,
  UINT64  Ns
  )
{
  mPauseNs += Ns;
  mPauses++;
}

VOID
BOOT_PROFILE::Event (
  const std::string &Text,
  UINT64            NowNs
  )
{
  // Board events name their device first ("SMBus: no acknowledge from FEh").
  size_t      Colon  = Text.find (':');
  // When the text has no space, find gives npos, which is greater than the colon's position, so
  // the part before the colon still counts as the device.
  std::string Device = (Colon != std::string::npos && Text.find (' ') > Colon) ? Text.substr (0, Colon) : "board";
  mEvents.push_back ({ NowNs, Device, Text });
}

VOID
BOOT_PROFILE::Finish (
  UINT64  NowNs
  )
{
  mTotalNs = NowNs;
  while (!mOpen.empty ()) {
    mSteps[mOpen.back ()].EndNs = NowNs;
    mOpen.pop_back ();
  }
  for (auto &[Device, Port] : mConsole) {
    if (!Port.Text.empty ()) {
      mLines.push_back ({ Port.StartNs, Device, Port.Text });
      Port.Text.clear ();
    }
  }
  // Lines are appended when they end but dated when they start, so ports writing at the same time
  // can leave them out of order.
  std::stable_sort (mLines.begin (), mLines.end (),
                    [](const PROFILE_INSTANT &A, const PROFILE_INSTANT &B) { return A.TimeNs < B.TimeNs; });
}

std::vector<PROFILE_REGISTER>
BOOT_PROFILE::Registers () const
{
  std::vector<PROFILE_REGISTER> List;
  for (const auto &[Name, Count] : mRegisters) {
    List.push_back ({ DeviceOf (Name), RegisterOf (Name), Count.Accesses, Count.Ns });
  }
  // The map yields full names in order and the stable sort keeps that order for equal time and
  // count.
  std::stable_sort (List.begin (), List.end (), [](const PROFILE_REGISTER &A, const PROFILE_REGISTER &B) {
    if (A.Ns != B.Ns) {
      return A.Ns > B.Ns;
    }
    return A.Accesses > B.Accesses;
  });
  return List;
}

std::vector<PROFILE_SERIES>
BOOT_PROFILE::Series () const
{
  std::vector<PROFILE_SERIES> List;
  for (const auto &[Device, Slices] : mSeries) {
    List.push_back ({ Device, Slices });
  }
  return List;
}

} // namespace sim
