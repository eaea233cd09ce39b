/** @file
  BOOT_PROFILE: the device and register of a trace name, the step tree from
  begin and end markers (ends that are missing or match nothing), console
  lines from the UART data register, the busy time of each slice.
**/
#include <Core/BootProfile.h>

#include <gtest/gtest.h>

namespace {

using sim::BOOT_PROFILE;

TEST (BootProfile, DeviceAndRegisterOfATraceName)
{
  struct CASE {
    const char *Name;
    const char *Device;
    const char *Register;
  };
  const CASE Cases[] = {
    { "COM1 LSR",                                 "COM1",       "LSR" },
    { "ACPI PM timer",                            "ACPI",       "PM timer" },
    { "ECAM LPC [084h] LPC generic range 0",      "LPC",        "[084h] LPC generic range 0" },
    { "CF8 P2SB [010h] sideband register base",   "P2SB",       "[010h] sideband register base" },
    { "PCI CONFIG_ADDRESS",                       "PCI",        "CONFIG_ADDRESS" },
    { "PCR [4Dh]+EFCh generic range lock",        "PCR [4Dh]",  "EFCh generic range lock" },
    { "GPIO0 PCR[C2h]+BD4h GPP_C13 DW1",          "GPIO0",      "PCR[C2h]+BD4h GPP_C13 DW1" },
    { "(unmapped)",                               "(unmapped)", "(unmapped)" },
  };
  for (const CASE &Case : Cases) {
    EXPECT_EQ (BOOT_PROFILE::DeviceOf (Case.Name), Case.Device) << Case.Name;
    EXPECT_EQ (BOOT_PROFILE::RegisterOf (Case.Name), Case.Register) << Case.Name;
  }
}

TEST (BootProfile, StepsNestAndEndsThatAreMissingCloseWithTheirParent)
{
  BOOT_PROFILE Profile;
  Profile.Begin ("Init", 10);
  Profile.Begin ("Read", 20);
  Profile.Begin ("Read", 25);       // the same name inside itself: the inner one ends first
  Profile.End ("Read", 30);
  Profile.Begin ("Lost", 40);       // never ended: ends with Read
  Profile.End ("Read", 50);
  Profile.End ("Nothing", 55);      // opens nothing: counted, ignored
  Profile.End ("Init", 60);
  Profile.Begin ("Callback", 70);   // still open when the boot ends
  Profile.Finish (90);

  const auto &Steps = Profile.Steps ();
  ASSERT_EQ (Steps.size (), 5u);
  struct WANT {
    const char *Name;
    UINT64     Start;
    UINT64     End;
    INT32      Parent;
    UINT32     Depth;
    BOOLEAN    Ended;
  };
  const WANT Want[] = {
    { "Init",     10, 60, -1, 0, TRUE },
    { "Read",     20, 50,  0, 1, TRUE },
    { "Read",     25, 30,  1, 2, TRUE },
    { "Lost",     40, 50,  1, 2, FALSE },
    { "Callback", 70, 90, -1, 0, FALSE },
  };
  for (size_t Index = 0; Index < Steps.size (); Index++) {
    SCOPED_TRACE (Index);
    EXPECT_EQ (Steps[Index].Name, Want[Index].Name);
    EXPECT_EQ (Steps[Index].StartNs, Want[Index].Start);
    EXPECT_EQ (Steps[Index].EndNs, Want[Index].End);
    EXPECT_EQ (Steps[Index].Parent, Want[Index].Parent);
    EXPECT_EQ (Steps[Index].Depth, Want[Index].Depth);
    EXPECT_EQ (Steps[Index].Ended, Want[Index].Ended);
  }
  EXPECT_EQ (Profile.UnmatchedEnds (), 1u);
  EXPECT_EQ (Profile.TotalNs (), 90u);
}

TEST (BootProfile, ConsoleLinesFromTheUartDataRegister)
{
  BOOT_PROFILE Profile;
  // With DLAB set the data register is the divisor latch: not a character.
  Profile.Access ("COM1 DLL", TRUE, 0x01, 500, 500);
  const char *Text = "ok\r\nnext";
  UINT64      Now  = 1000;
  for (const char *Character = Text; *Character != '\0'; Character++, Now += 500) {
    Profile.Access ("COM1 RBR/THR", TRUE, static_cast<UINT8>(*Character), Now, 500);
  }
  Profile.Access ("COM1 RBR/THR", FALSE, 'x', Now, 500);   // a read is no output
  Profile.Finish (Now);

  const auto &Lines = Profile.ConsoleLines ();
  ASSERT_EQ (Lines.size (), 2u);
  EXPECT_EQ (Lines[0].Track, "COM1");
  EXPECT_EQ (Lines[0].Text, "ok");
  EXPECT_EQ (Lines[0].TimeNs, 1000u);             // when its first character went out
  EXPECT_EQ (Lines[1].Text, "next");              // no newline: a line when the boot ends
  EXPECT_EQ (Lines[1].TimeNs, 3000u);

  // Every access counts for its register, reads and writes alike.
  for (const sim::PROFILE_REGISTER &Register : Profile.Registers ()) {
    if (Register.Register == "RBR/THR") {
      EXPECT_EQ (Register.Accesses, 9u);
      EXPECT_EQ (Register.Ns, 4500u);
    }
  }
}

TEST (BootProfile, BusyTimeIsSplitAtSliceBoundaries)
{
  BOOT_PROFILE Profile;
  const UINT64 Slice = BOOT_PROFILE::SLICE_NS;
  Profile.Access ("SMBus HSTS", FALSE, 0, Slice + 200, 500);      // 300 ns in slice 0, 200 ns in slice 1
  Profile.Access ("SMBus HSTS", FALSE, 0, 3 * Slice, 500);        // the end of slice 2
  Profile.Pause (3 * Slice + 10, 10);
  Profile.Finish (3 * Slice + 10);
  auto Series = Profile.Series ();
  ASSERT_EQ (Series.size (), 1u);
  EXPECT_EQ (Series[0].Device, "SMBus");
  EXPECT_EQ (Series[0].BusyNs, (std::vector<UINT64>{ 300, 200, 500 }));
  EXPECT_EQ (Profile.PauseNs (), 10u);
  EXPECT_EQ (Profile.Pauses (), 1u);
}

} // namespace
