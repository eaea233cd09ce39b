/** @file
  Test fixture of the PCH I/O decode libraries: a simulated board with the
  PCH device set and the serial console, bound to the host backend, whose
  LPC/eSPI bridge and DMI port start in a prepared decode state. Register
  writes are read back from the board's trace and the PCR write log.
**/
#ifndef LIBRARY_PCH_CYCLE_DECODING_LIB_TEST_DECODE_FIXTURE_H_
#define LIBRARY_PCH_CYCLE_DECODING_LIB_TEST_DECODE_FIXTURE_H_

#include <TestBench/TestBench.h>
#include <Library/SerialConsole/SerialConsole.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace decode_test {

/** Configuration space of bus 0 device 31 function 0 in the memory window. **/
constexpr UINT64 LPC_CONFIG = 0x80000000u + (31u << 15);
constexpr UINT8  DMI_PORT   = 0x4D;

/** One register write as the hardware saw it. **/
struct REGISTER_WRITE {
  std::string  Where;    // "LPC" (D31:F0 configuration) or "PCR" (port 4Dh)
  UINT32       Offset;
  UINT32       Value;

  bool operator== (const REGISTER_WRITE &Other) const
  {
    return Where == Other.Where && Offset == Other.Offset && Value == Other.Value;
  }
};

inline std::ostream &
operator<< (
  std::ostream          &Stream,
  const REGISTER_WRITE  &Write
  )
{
  char Text[48];
  std::snprintf (Text, sizeof Text, "%s[%Xh] <- %08Xh", Write.Where.c_str (), Write.Offset, Write.Value);
  return Stream << Text;
}

class DECODE_FIXTURE : public ::testing::Test {
protected:
  VOID TearDown () override { HostPlatformBind (nullptr); }

  /**
    Build the board (eSPI strap from Description) with the CPLD and the board
    windows behind the bridge, in the decode state Decode; start the console.
  **/
  VOID
  Start (
    const sim::LPC_DECODE_DESCRIPTION  &Decode = {}
    )
  {
    Bench.reset ();
    Bench = std::make_unique<sim::TEST_BENCH> ();
    Bench->WithPch (Description).WithLpcDecode (Decode).Bind ();
    Board      = &Bench->Board ();
    Pch        = Bench->Pch ();
    LpcDevices = Bench->LpcDecode ();
    SerialPortInitialize ();
    Mark ();
  }

  /** Forget what happened so far. **/
  VOID
  Mark ()
  {
    Board->ClearTrace ();
    Pch.Pcr->ClearLog ();
    mConsoleStart     = Pch.Com1->Transmitted ().size ();
    mBreakpointsStart = Board->Cpu (0).BreakpointCount;
  }

  std::string Console () const { return Pch.Com1->Transmitted ().substr (mConsoleStart); }
  UINT64      Assertions () const { return Board->Cpu (0).BreakpointCount - mBreakpointsStart; }

  /** Writes to the bridge's configuration space and to the DMI port, in the order they happened. **/
  std::vector<REGISTER_WRITE>
  Writes () const
  {
    std::vector<REGISTER_WRITE> List;
    for (const sim::TRACE_ENTRY &Entry : Board->Trace ()) {
      if (Entry.Space != sim::TRACE_SPACE::Mmio || !Entry.Write) {
        continue;
      }
      if (Entry.Address >= LPC_CONFIG && Entry.Address < LPC_CONFIG + 0x1000) {
        List.push_back ({ "LPC", static_cast<UINT32>(Entry.Address - LPC_CONFIG), static_cast<UINT32>(Entry.Value) });
      } else if ((Entry.Address >> 16) == (0xFD000000u >> 16 | DMI_PORT)) {
        List.push_back ({ "PCR", static_cast<UINT32>(Entry.Address & 0xFFFF), static_cast<UINT32>(Entry.Value) });
      }
    }
    return List;
  }

  /** Index of Write in Writes (), or -1. **/
  INTN
  IndexOf (
    const std::vector<REGISTER_WRITE>  &List,
    const std::string                  &Where,
    UINT32                             Offset
    ) const
  {
    for (size_t Index = 0; Index < List.size (); Index++) {
      if (List[Index].Where == Where && List[Index].Offset == Offset) {
        return static_cast<INTN>(Index);
      }
    }
    return -1;
  }

  /** LPC generic ranges 0-3 (84h-90h) and their mirrors (E30h-E3Ch) now. **/
  std::array<UINT32, 4>
  Ranges () const
  {
    return { Pch.Lpc->GenericRange (0), Pch.Lpc->GenericRange (1), Pch.Lpc->GenericRange (2),
             Pch.Lpc->GenericRange (3) };
  }

  std::array<UINT32, 4>
  Mirrors () const
  {
    return { Pch.Pcr->Get (DMI_PORT, 0xE30), Pch.Pcr->Get (DMI_PORT, 0xE34), Pch.Pcr->Get (DMI_PORT, 0xE38),
             Pch.Pcr->Get (DMI_PORT, 0xE3C) };
  }

  sim::PCH_DEVICES_DESCRIPTION      Description;
  std::unique_ptr<sim::TEST_BENCH>  Bench;
  sim::BOARD                        *Board = nullptr;
  sim::PCH_DEVICE_SET          Pch{};
  sim::LPC_DECODE_SET          LpcDevices;   // the CPLD and the board windows

private:
  size_t  mConsoleStart     = 0;
  UINT64  mBreakpointsStart = 0;
};

} // namespace decode_test

#endif
