/** @file
  A small fake board for the platform-layer tests: records every access,
  answers I/O reads through a hook (all ones by default, as a floating bus),
  keeps MMX registers and an IDT whose slot below the base holds a fake PEI
  Services table. Assertions of the code under test end up here too: their
  text arrives on COM1, post code 0xD2 on port 0xCB0 and a breakpoint.
**/
#ifndef PLATFORM_SERVICES_TEST_FAKE_PLATFORM_H_
#define PLATFORM_SERVICES_TEST_FAKE_PLATFORM_H_

#include <Host/HostPlatform.h>
#include <PiPei.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace fake {

enum class SPACE : UINT8 { IoRead, IoWrite, MmioRead, MmioWrite };

struct ACCESS {
  SPACE     Space;
  UINTN     Address;
  UINT8     Width;
  UINT64    Value;

  bool operator== (const ACCESS &Other) const = default;
};

constexpr UINT16 COM1_DATA         = 0x3F8;
constexpr UINT16 POST_CODE_PORT    = 0xCB0;
constexpr UINT32 ASSERT_POST_CODE  = 0xD2;

class FAKE_PLATFORM : public HOST_PLATFORM {
public:
  FAKE_PLATFORM ()
  {
    Services.Hdr.Signature = PEI_SERVICES_SIGNATURE;
    Services.LocatePpi     = [](CONST EFI_PEI_SERVICES **, CONST EFI_GUID *, UINTN, EFI_PEI_PPI_DESCRIPTOR **,
                                VOID **) -> EFI_STATUS { return EFI_NOT_FOUND; };
    ServicesPointer = &Services;
    Idt[0]          = reinterpret_cast<UINTN>(&ServicesPointer);
  }

  //
  // Hooks: return the value of a read; leave empty for the defaults.
  //
  std::function<UINT32 (UINT16 Port, UINT8 Width)>  OnIoRead;
  std::function<UINT64 (UINTN Address, UINT8 Width)> OnMmioRead;
  /** When FALSE, timer reads (port 0x508) are counted but not recorded. **/
  BOOLEAN RecordTimerReads = TRUE;

  std::vector<ACCESS>       Accesses;
  std::array<UINT64, 8>     Mm{};
  UINTN                     Breakpoints = 0;
  UINTN                     Pauses      = 0;

  EFI_PEI_SERVICES          Services{};
  CONST EFI_PEI_SERVICES    *ServicesPointer = nullptr;
  /** Idt[0] is the slot below the IDT base; the base is &Idt[1]. **/
  std::array<UINTN, 4>      Idt{};

  UINT32
  IoRead (
    UINT16  Port,
    UINT8   Width
    ) override
  {
    UINT32 Value = OnIoRead ? OnIoRead (Port, Width) : 0xFFFFFFFFu;
    if (Width < 4) {
      Value &= (1u << (Width * 8)) - 1;
    }
    if (RecordTimerReads || Port != 0x508) {
      Accesses.push_back ({ SPACE::IoRead, Port, Width, Value });
    }
    return Value;
  }

  VOID IoWrite (UINT16 Port, UINT8 Width, UINT32 Value) override { Accesses.push_back ({ SPACE::IoWrite, Port, Width, Value }); }

  UINT64
  MmioRead (
    UINTN  Address,
    UINT8  Width
    ) override
  {
    UINT64 Value = OnMmioRead ? OnMmioRead (Address, Width) : 0;
    Accesses.push_back ({ SPACE::MmioRead, Address, Width, Value });
    return Value;
  }

  VOID MmioWrite (UINTN Address, UINT8 Width, UINT64 Value) override { Accesses.push_back ({ SPACE::MmioWrite, Address, Width, Value }); }

  VOID
  Cpuid (
    UINT32  Leaf,
    UINT32  Registers[4]
    ) override
  {
    Registers[0] = 0x000906A4;
    Registers[1] = Leaf;
    Registers[2] = 0;
    Registers[3] = 0;
  }

  UINT64  ReadMm (UINT8 Index) override { return Mm.at (Index); }
  VOID    WriteMm (UINT8 Index, UINT64 Value) override { Mm.at (Index) = Value; }
  UINTN   ReadIdtBase () override { return reinterpret_cast<UINTN>(&Idt[1]); }
  VOID    Breakpoint () override { Breakpoints++; }
  VOID    CpuPause () override { Pauses++; }
  BOOLEAN ModuleGlobalsWritable () override { return TRUE; }
  BOOLEAN DeadLoopPoll () override { return TRUE; }

  /** Bytes written to COM1, as text. **/
  std::string
  Com1Text () const
  {
    std::string Text;
    for (const ACCESS &Access : Accesses) {
      if (Access.Space == SPACE::IoWrite && Access.Address == COM1_DATA && Access.Width == 1) {
        Text.push_back ((char)Access.Value);
      }
    }
    return Text;
  }

  /** Number of assertions seen: post code 0xD2 on port 0xCB0. **/
  size_t
  AssertionCount () const
  {
    size_t Count = 0;
    for (const ACCESS &Access : Accesses) {
      Count += (Access.Space == SPACE::IoWrite && Access.Address == POST_CODE_PORT &&
                Access.Value == ASSERT_POST_CODE) ? 1 : 0;
    }
    return Count;
  }

  /** Accesses of one kind, in order. **/
  std::vector<ACCESS>
  Of (
    SPACE  Space
    ) const
  {
    std::vector<ACCESS> Result;
    for (const ACCESS &Access : Accesses) {
      if (Access.Space == Space) {
        Result.push_back (Access);
      }
    }
    return Result;
  }
};

/** Fixture: a fresh fake board bound for each test, unbound afterwards. **/
class FakePlatformTest : public ::testing::Test {
protected:
  FAKE_PLATFORM  Fake;

  void SetUp () override { HostPlatformBind (&Fake); }
  void TearDown () override { HostPlatformBind (nullptr); }
};

} // namespace fake

#endif // PLATFORM_SERVICES_TEST_FAKE_PLATFORM_H_
