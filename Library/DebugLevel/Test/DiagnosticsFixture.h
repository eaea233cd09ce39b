/** @file
  Test fixture of the diagnostics libraries: a simulated board with the
  PCH device set bound to the host backend, and a small hand-made PEI
  Services table with LocatePpi (the board debug PPI only) and
  ReportStatusCode (a configurable answer).
**/
#ifndef LIBRARY_DEBUG_LEVEL_TEST_DIAGNOSTICS_FIXTURE_H_
#define LIBRARY_DEBUG_LEVEL_TEST_DIAGNOSTICS_FIXTURE_H_

#include <Board/PeiFoundationPart.h>
#include <TestBench/TestBench.h>
#include <Library/SerialConsole/SerialConsole.h>
#include <Ppi/BoardDebug.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace diagnostics_test {

struct STATUS_CODE_CALL {
  EFI_STATUS_CODE_TYPE     Type;
  EFI_STATUS_CODE_VALUE    Value;
  UINT32                   Instance;
  EFI_GUID                 CallerId;
  BOOLEAN                  CallerIdPresent;
  BOOLEAN                  DataPresent;
};

/** What the fake PEI Foundation and the board debug PPI saw. **/
struct FAKE_PEI {
  EFI_PEI_SERVICES                          Table{};
  EFI_PEI_SERVICES                          *Pointer = &Table;
  BOOLEAN                                   BoardDebugInstalled = FALSE;
  EFI_STATUS                                StatusCodeAnswer = EFI_SUCCESS;
  std::vector<std::string>                  Messages;
  std::vector<std::pair<UINT16, UINT32>>    Checkpoints;
  std::vector<STATUS_CODE_CALL>             StatusCodes;
};

inline FAKE_PEI *mFake = nullptr;

inline VOID EFIAPI
FakeBoardDebugMessage (
  IN CONST CHAR8  *Text,
  IN UINTN        Length
  )
{
  mFake->Messages.emplace_back (Text, Length);
}

inline VOID EFIAPI
FakeBoardDebugCheckpoint (
  IN UINT16  IoPort,
  IN UINT32  Code
  )
{
  mFake->Checkpoints.emplace_back (IoPort, Code);
}

inline BOARD_DEBUG_PPI mFakeBoardDebugPpi = { FakeBoardDebugMessage, NULL, FakeBoardDebugCheckpoint };
inline EFI_PEI_PPI_DESCRIPTOR mFakeBoardDebugDescriptor = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gBoardDebugPpiGuid, &mFakeBoardDebugPpi
};

inline EFI_STATUS EFIAPI
FakeLocatePpi (
  IN CONST EFI_PEI_SERVICES     **PeiServices,
  IN CONST EFI_GUID             *Guid,
  IN UINTN                      Instance,
  IN OUT EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor,
  IN OUT VOID                   **Ppi
  )
{
  if (mFake->BoardDebugInstalled && Instance == 0 &&
      std::memcmp (Guid, &gBoardDebugPpiGuid, sizeof (EFI_GUID)) == 0)
  {
    if (PpiDescriptor != NULL) {
      *PpiDescriptor = &mFakeBoardDebugDescriptor;
    }
    *Ppi = &mFakeBoardDebugPpi;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

inline EFI_STATUS EFIAPI
FakeReportStatusCode (
  IN CONST EFI_PEI_SERVICES      **PeiServices,
  IN EFI_STATUS_CODE_TYPE        Type,
  IN EFI_STATUS_CODE_VALUE       Value,
  IN UINT32                      Instance,
  IN CONST EFI_GUID              *CallerId,
  IN CONST EFI_STATUS_CODE_DATA  *Data
  )
{
  STATUS_CODE_CALL Call{ Type, Value, Instance, {}, CallerId != NULL, Data != NULL };
  if (CallerId != NULL) {
    Call.CallerId = *CallerId;
  }
  mFake->StatusCodes.push_back (Call);
  return mFake->StatusCodeAnswer;
}

/** What these tests set: the PCH device set and whether module globals are writable. **/
struct DIAGNOSTICS_DESCRIPTION : sim::PCH_DEVICES_DESCRIPTION, sim::PEI_FOUNDATION_DESCRIPTION {
};

/**
  Tests change Description (and the Fake flags), then call Start(). Module
  globals are put back to their built-in values around every test.
**/
class DIAGNOSTICS_FIXTURE : public ::testing::Test {
protected:
  VOID
  SetUp () override
  {
    HostModuleGlobalsReset ();
    mFake                  = &Fake;
    Fake.Table.Hdr.Signature = PEI_SERVICES_SIGNATURE;
    Fake.Table.LocatePpi   = FakeLocatePpi;
    Fake.Table.ReportStatusCode = FakeReportStatusCode;
  }

  VOID
  TearDown () override
  {
    HostPlatformBind (nullptr);
    HostModuleGlobalsReset ();
    mFake = nullptr;
  }

  /** Build the board; with Services the PEI Services pointer sits below the IDT. **/
  VOID
  Start (
    BOOLEAN  Services = TRUE
    )
  {
    Bench.reset ();
    Bench = std::make_unique<sim::TEST_BENCH> ();
    Bench->WithPch (Description).WithModuleGlobalsWritable (Description.ModuleGlobalsWritable);
    if (Services) {
      Bench->WithPeiServices (&Fake.Pointer);
    }
    Bench->Bind ();
    Board = &Bench->Board ();
    Pch   = Bench->Pch ();
  }

  /** Start and bring the serial console up, then forget what that did. **/
  VOID
  StartWithConsole (
    BOOLEAN  Services = TRUE
    )
  {
    Start (Services);
    SerialPortInitialize ();
    Pch.Com1->ClearCapture ();
    Pch.Com2->ClearCapture ();
    Pch.PostCodes->ClearLog ();
    Pch.Cmos->ClearCounters ();
    Board->ClearTrace ();
  }

  UINT64 Breakpoints () { return Board->Cpu (0).BreakpointCount; }

  DIAGNOSTICS_DESCRIPTION           Description;
  std::unique_ptr<sim::TEST_BENCH>  Bench;
  sim::BOARD                        *Board = nullptr;
  sim::PCH_DEVICE_SET               Pch{};
  FAKE_PEI                      Fake;
};

} // namespace diagnostics_test

#endif // LIBRARY_DEBUG_LEVEL_TEST_DIAGNOSTICS_FIXTURE_H_
