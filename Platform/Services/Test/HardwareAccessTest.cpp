/** @file
  IoLib and PciLib against a fake board that records every access: widths,
  the PCI Express address encoding, read-modify-write helpers, the legacy
  CF8/CFC mechanism, and the assertions on misaligned or out-of-window
  addresses.
**/
#include "FakePlatform.h"

#include <Library/IoLib.h>
#include <Library/PciLib.h>

#include <string>

namespace {

using fake::ACCESS;
using fake::FakePlatformTest;
using fake::SPACE;

using HardwareAccessTest = FakePlatformTest;

// Base of the 256 MB PCI Express window, written as a number so that the expected addresses do not
// rely on the library's own setting.
constexpr UINTN ECAM_BASE = 0x80000000;

TEST_F (HardwareAccessTest, IoWidthsReachThePorts)
{
  // The hook returns the same 32 bits at each width and the fake board masks them, so a byte read
  // gives 0x44 and a word read 0x3344.
  Fake.OnIoRead = [](UINT16 Port, UINT8 Width) -> UINT32 { return 0x11223344u; };

  EXPECT_EQ (IoRead8 (0x71), 0x44);
  EXPECT_EQ (IoRead16 (0x402), 0x3344);
  EXPECT_EQ (IoRead32 (0x508), 0x11223344u);
  IoWrite8 (0x70, 0x8E);
  IoWrite16 (0x404, 0xBEEF);
  IoWrite32 (0xCF8, 0x8000F910u);

  const std::vector<ACCESS> Expected = {
    { SPACE::IoRead,  0x71,  1, 0x44 },
    { SPACE::IoRead,  0x402, 2, 0x3344 },
    { SPACE::IoRead,  0x508, 4, 0x11223344u },
    { SPACE::IoWrite, 0x70,  1, 0x8E },
    { SPACE::IoWrite, 0x404, 2, 0xBEEF },
    { SPACE::IoWrite, 0xCF8, 4, 0x8000F910u },
  };
  // Comparing the whole list checks order, port, width and value together, and also fails on any
  // extra access.
  EXPECT_EQ (Fake.Accesses, Expected);
  EXPECT_EQ (Fake.AssertionCount (), 0u);
}

TEST_F (HardwareAccessTest, IoAndThenOr8IsReadModifyWrite)
{
  Fake.OnIoRead = [](UINT16 Port, UINT8 Width) -> UINT32 { return 0xF0; };

  // The AND comes first, then the OR: (0xF0 & 0x3C) | 0x01 = 0x31. The value written is also the
  // value returned.
  EXPECT_EQ (IoAndThenOr8 (0x4F, 0x3C, 0x01), 0x31);
  const std::vector<ACCESS> Expected = {
    { SPACE::IoRead,  0x4F, 1, 0xF0 },
    { SPACE::IoWrite, 0x4F, 1, 0x31 },
  };
  EXPECT_EQ (Fake.Accesses, Expected);
}

TEST_F (HardwareAccessTest, UnalignedIoRead32RaisesTheAssertionAndStillReads)
{
  // 0x509 & 3 is 1, so the alignment check fails. The fake breakpoint returns, which lets the test
  // look at what happens after the assertion.
  IoRead32 (0x509);

  EXPECT_EQ (Fake.AssertionCount (), 1u);
  EXPECT_EQ (Fake.Breakpoints, 1u);
  const std::string Text = Fake.Com1Text ();
  // The two searches skip the text between the parentheses, so the test does not depend on where
  // in the source the assertion stands.
  EXPECT_NE (Text.find ("ASSERT [PlatformInfo] MdePkg/Library/BaseIoLibIntrinsic/IoLib("), std::string::npos) << Text;
  EXPECT_NE (Text.find ("): (Port & 3) == 0\n"), std::string::npos) << Text;

  //
  // The port is read as asked once the assertion returns.
  //
  const std::vector<ACCESS> Reads = Fake.Of (SPACE::IoRead);
  // One matching read is enough: other port reads recorded while the assertion is reported do not
  // disturb the result.
  bool ReadDone = false;
  for (const ACCESS &Access : Reads) {
    ReadDone = ReadDone || (Access.Address == 0x509 && Access.Width == 4);
  }
  EXPECT_TRUE (ReadDone);
}

TEST_F (HardwareAccessTest, AlignmentAssertionTexts)
{
  // Each case holds the access as a callable, so that it runs inside the loop after the record has
  // been cleared, and the condition text its assertion must print.
  struct CASE {
    const char              *Name;
    std::function<void ()>  Access;
    const char              *Text;
  };

  const CASE Cases[] = {
    { "IoWrite32 (0xCFA)",      [] { IoWrite32 (0xCFA, 0); },          "(Port & 3) == 0"    },
    { "IoRead16 (0x401)",       [] { IoRead16 (0x401); },              "(Port & 1) == 0"    },
    { "IoWrite16 (0x401)",      [] { IoWrite16 (0x401, 0); },          "(Port & 1) == 0"    },
    { "MmioRead16 (+1)",        [] { MmioRead16 (0xFD000001); },       "(Address & 1) == 0" },
    { "MmioWrite16 (+1)",       [] { MmioWrite16 (0xFD000001, 0); },   "(Address & 1) == 0" },
    { "MmioRead32 (+2)",        [] { MmioRead32 (0xFD000002); },       "(Address & 3) == 0" },
    { "MmioWrite32 (+1)",       [] { MmioWrite32 (0xFD000001, 0); },   "(Address & 3) == 0" },
  };

  for (const CASE &Case : Cases) {
    // The assertion count and the COM1 text are both computed from Accesses, so clearing it resets
    // both. Without this, counts would add up from case to case.
    Fake.Accesses.clear ();
    Case.Access ();
    EXPECT_EQ (Fake.AssertionCount (), 1u) << Case.Name;
    EXPECT_NE (Fake.Com1Text ().find (std::string ("): ") + Case.Text + "\n"), std::string::npos)
      << Case.Name << ": " << Fake.Com1Text ();
  }

  //
  // Aligned accesses raise nothing.
  //
  Fake.Accesses.clear ();
  // Each address is a multiple of its access width. The byte read uses an odd address on purpose,
  // since a single byte has no alignment to break.
  IoRead16 (0x402);
  MmioRead16 (0xFD000002);
  MmioWrite32 (0xFD000004, 1);
  MmioRead8 (0xFD000003);
  EXPECT_EQ (Fake.AssertionCount (), 0u);
}

TEST_F (HardwareAccessTest, MmioReadModifyWriteHelpers)
{
  Fake.OnMmioRead = [](UINTN Address, UINT8 Width) -> UINT64 { return 0x12345678u; };

  // 0x12345678 | 0x80000001 sets bits 31 and 0, giving 0x92345679.
  EXPECT_EQ (MmioOr32 (0xFDEF2770, 0x80000001u), 0x92345679u);
  // The AND keeps the upper half, 0x12340000, and the OR fills in 0xABC.
  EXPECT_EQ (MmioAndThenOr32 (0xFDEF2774, 0xFFFF0000u, 0x00000ABCu), 0x12340ABCu);
  // The value comes before the mask. Only bits set in the mask change: 0x12340078 is kept and
  // 0xAA00 taken from the value, giving 0x1234AA78.
  EXPECT_EQ (MmioMaskedWrite32 (0xFDEF2778, 0xAAAAAAAAu, 0x0000FF00u), 0x1234AA78u);

  // Each helper must do exactly one read and one write, since on real hardware an additional
  // access to a register can have side effects.
  const std::vector<ACCESS> Expected = {
    { SPACE::MmioRead,  0xFDEF2770, 4, 0x12345678u },
    { SPACE::MmioWrite, 0xFDEF2770, 4, 0x92345679u },
    { SPACE::MmioRead,  0xFDEF2774, 4, 0x12345678u },
    { SPACE::MmioWrite, 0xFDEF2774, 4, 0x12340ABCu },
    { SPACE::MmioRead,  0xFDEF2778, 4, 0x12345678u },
    { SPACE::MmioWrite, 0xFDEF2778, 4, 0x1234AA78u },
  };
  EXPECT_EQ (Fake.Accesses, Expected);
}

TEST_F (HardwareAccessTest, PciExpressAddressEncoding)
{
  struct CASE {
    UINTN     Bus;
    UINTN     Device;
    UINTN     Function;
    UINTN     Register;
    UINT8     Width;
    UINTN     Mmio;
  };

  // The offset is bus << 20, device << 15, function << 12, plus the register. For 0/31/4 register
  // 0x20 that is 0xF8000 + 0x4000 + 0x20 = 0xFC020. The last case reaches the final 32-bit
  // register of the window.
  const CASE Cases[] = {
    { 0,   0,  0, 0xFC,  1, ECAM_BASE + 0x000FC     },
    { 0,   31, 0, 0x80,  4, ECAM_BASE + 0xF8080     },
    { 0,   31, 4, 0x20,  2, ECAM_BASE + 0xFC020     },
    { 0,   31, 5, 0xDC,  1, ECAM_BASE + 0xFD0DC     },
    { 1,   0,  0, 0x00,  4, ECAM_BASE + 0x100000    },
    { 255, 31, 7, 0xFFC, 4, ECAM_BASE + 0xFFFFFFC   },
  };

  for (const CASE &Case : Cases) {
    UINTN Address = PCI_EXPRESS_LIB_ADDRESS (Case.Bus, Case.Device, Case.Function, Case.Register);
    EXPECT_EQ (PciExpressRegisterAddress (Address), Case.Mmio);

    Fake.Accesses.clear ();
    switch (Case.Width) {
      case 1: PciExpressRead8 (Address); PciExpressWrite8 (Address, 0x5A); break;
      case 2: PciExpressRead16 (Address); PciExpressWrite16 (Address, 0x5A5A); break;
      default: PciExpressRead32 (Address); PciExpressWrite32 (Address, 0x5A5A5A5A); break;
    }

    const UINT64 Written = (Case.Width == 1) ? 0x5A : (Case.Width == 2) ? 0x5A5A : 0x5A5A5A5A;
    // The read value is 0 because no MMIO hook is set yet.
    const std::vector<ACCESS> Expected = {
      { SPACE::MmioRead,  Case.Mmio, Case.Width, 0 },
      { SPACE::MmioWrite, Case.Mmio, Case.Width, Written },
    };
    EXPECT_EQ (Fake.Accesses, Expected) << std::hex << Case.Mmio;
  }

  Fake.Accesses.clear ();
  // This hook has to be set after the loop, whose expected reads are all zero.
  Fake.OnMmioRead = [](UINTN Address, UINT8 Width) -> UINT64 { return 0x00000101u; };
  EXPECT_EQ (PciExpressOr32 (PCI_EXPRESS_LIB_ADDRESS (0, 31, 0, 0x84), 0x00C00000u), 0x00C00101u);
  const std::vector<ACCESS> OrExpected = {
    { SPACE::MmioRead,  ECAM_BASE + 0xF8084, 4, 0x00000101u },
    { SPACE::MmioWrite, ECAM_BASE + 0xF8084, 4, 0x00C00101u },
  };
  EXPECT_EQ (Fake.Accesses, OrExpected);
  // This counts only what was recorded since the last clear. For the loop above, the exact list
  // comparison already rules out an assertion's port writes.
  EXPECT_EQ (Fake.AssertionCount (), 0u);
}

TEST_F (HardwareAccessTest, PciExpressAssertionsOnBadAddresses)
{
  struct CASE {
    const char              *Name;
    std::function<void ()>  Access;
    const char              *Text;
    BOOLEAN                 Accessed;   // misaligned in the window: carried out
  };

  // 0x10000000 is the first offset past the window; reads there must give all ones in their width.
  // The 16-bit and 32-bit checks test window and alignment with one mask, so 0xF8082 (bit 1) and
  // 0x10000000 (bit 28) print the same text, and only Accessed tells the two outcomes apart.
  const CASE Cases[] = {
    { "Read8 beyond 256 MB",   [] { EXPECT_EQ (PciExpressRead8 (0x10000000), 0xFF); },
      "((Address) & ~0xfffffff) == 0", FALSE },
    { "Write8 beyond 256 MB",  [] { PciExpressWrite8 (0x10000000, 1); },
      "((Address) & ~0xfffffff) == 0", FALSE },
    { "Read16 odd",            [] { PciExpressRead16 (0xF8001); },
      "((Address) & (0xfffffffff0000000ULL | (1))) == 0", TRUE },
    { "Write16 beyond 256 MB", [] { PciExpressWrite16 (0x20000000, 1); },
      "((Address) & (0xfffffffff0000000ULL | (1))) == 0", FALSE },
    { "Read32 unaligned",      [] { PciExpressRead32 (0xF8082); },
      "((Address) & (0xfffffffff0000000ULL | (3))) == 0", TRUE },
    { "Read32 beyond 256 MB",  [] { EXPECT_EQ (PciExpressRead32 (0x10000000), 0xFFFFFFFFu); },
      "((Address) & (0xfffffffff0000000ULL | (3))) == 0", FALSE },
    { "Write32 unaligned",     [] { PciExpressWrite32 (0xF8081, 1); },
      "((Address) & (0xfffffffff0000000ULL | (3))) == 0", TRUE },
    { "Or32 beyond 256 MB",    [] { PciExpressOr32 (0x10000000, 1); },
      "((Address) & (0xfffffffff0000000ULL | (3))) == 0", FALSE },
  };

  for (const CASE &Case : Cases) {
    Fake.Accesses.clear ();
    Case.Access ();
    EXPECT_EQ (Fake.AssertionCount (), 1u) << Case.Name;
    const std::string Text = Fake.Com1Text ();
    EXPECT_NE (Text.find ("MdePkg/Library/BasePciExpressLib/PciExpressLib("), std::string::npos) << Case.Name << Text;
    EXPECT_NE (Text.find (std::string ("): ") + Case.Text + "\n"), std::string::npos) << Case.Name << ": " << Text;

    //
    // Only the window is ever touched: an address beyond it reaches no
    // memory at all.
    //
    size_t WindowAccesses = 0;
    for (const ACCESS &Access : Fake.Accesses) {
      if (Access.Space == SPACE::MmioRead || Access.Space == SPACE::MmioWrite) {
        EXPECT_GE (Access.Address, ECAM_BASE);
        EXPECT_LT (Access.Address, ECAM_BASE + 0x10000000) << Case.Name;
        // Accesses to bus 0, device 0, function 0, register 0xFC are left out of the count. A new
        // case must therefore not use that register, or its own access would go unnoticed.
        WindowAccesses += (Access.Address != ECAM_BASE + 0xFC) ? 1 : 0;   // the console's own probe
      }
    }
    // Only whether an access took place matters here, not how many there were.
    EXPECT_EQ (WindowAccesses > 0, Case.Accessed) << Case.Name;
  }
}

TEST_F (HardwareAccessTest, Cf8MechanismWritesTheAddressThenMovesTheData)
{
  // Only port 0xCFC answers with data and the others read as all ones, so the expected result can
  // come from the data port alone.
  Fake.OnIoRead = [](UINT16 Port, UINT8 Width) -> UINT32 { return (Port == 0xCFC) ? 0x0000F001u : 0xFFFFFFFFu; };

  const UINT32 Address = PCI_CF8_LIB_ADDRESS (0, 31, 1, 0x10);
  // Bit 31 enables the access, 31 << 11 is 0xF800 and 1 << 8 is 0x100. With register 0x10 this
  // makes 0x8000F910.
  EXPECT_EQ (Address, 0x8000F910u);
  EXPECT_EQ (PciCf8Read32 (Address), 0x0000F001u);
  EXPECT_EQ (PciCf8Write32 (PCI_CF8_LIB_ADDRESS (0, 31, 0, 0x80), 0x340B1010u), 0x340B1010u);

  // 0xCF8 selects the register that 0xCFC then reaches, so the address must go out before the
  // data. The write selects its own register, 0x8000F880; without that step the data would land in
  // the one just read.
  const std::vector<ACCESS> Expected = {
    { SPACE::IoWrite, 0xCF8, 4, 0x8000F910u },
    { SPACE::IoRead,  0xCFC, 4, 0x0000F001u },
    { SPACE::IoWrite, 0xCF8, 4, 0x8000F880u },
    { SPACE::IoWrite, 0xCFC, 4, 0x340B1010u },
  };
  EXPECT_EQ (Fake.Accesses, Expected);
}

} // namespace
