/** @file
  Progress codes: the status code service first, the checkpoint and
  post-code fallback while no handler is installed.
**/
#include <Library/DebugLevel/Test/DiagnosticsFixture.h>
#include <Library/ProgressCode/ProgressCode.h>
#include <Platform/Services/Test/GuidText.h>

namespace diagnostics_test {
namespace {

constexpr UINT32 CALLER_ID_DATA1 = 0x34CC6167;
constexpr UINT32 DXE_ENTRY_VALUE = 0x03040002;   // in both tables: "dxe>" and post code 58h
constexpr UINT32 DXE_ENTRY_CODE  = 0x6478653E;   // 'd' 'x' 'e' '>'
constexpr UINT32 POST_ONLY_VALUE = 0x00011008;   // post code 08h, no checkpoint
constexpr UINT32 PEI_VALUE       = 0x03020000;   // "pei." only
// The characters are packed first to last from the top byte down: 'p' 70h, 'e' 65h, 'i' 69h, '.'
// 2Eh.
constexpr UINT32 PEI_CODE        = 0x7065692E;

// The two helpers each filter the captured writes by port, giving one port's sequence; tests that
// care about order across ports, or about no write at all, read the whole log instead.
class ProgressCodeTest : public DIAGNOSTICS_FIXTURE {
protected:
  std::vector<UINT32> Checkpoints () { return Pch.PostCodes->ValuesAt (0xE8); }
  std::vector<UINT32> PostCodes () { return Pch.PostCodes->ValuesAt (0xCB0); }
};

TEST_F (ProgressCodeTest, ServiceAnswersAndThePortsStayUntouched)
{
  // With the debug PPI installed, an empty Fake.Checkpoints at the end means it was not called,
  // not that there was nothing to call.
  Fake.BoardDebugInstalled = TRUE;
  StartWithConsole ();
  EXPECT_EQ (ReportProgressCode (PLATFORM_INFO_PROGRESS_CODE), EFI_SUCCESS);
  // This value is in both tables, so it would reach both ports if the fallback ran. The module's
  // own code is in neither table and could not show that.
  EXPECT_EQ (ReportProgressCode (DXE_ENTRY_VALUE), EFI_SUCCESS);

  ASSERT_EQ (Fake.StatusCodes.size (), 2u);
  const STATUS_CODE_CALL &Call = Fake.StatusCodes[0];
  EXPECT_EQ (Call.Type, EFI_PROGRESS_CODE);
  EXPECT_EQ (Call.Value, 0x00060001u);
  EXPECT_EQ (Call.Instance, 0u);
  ASSERT_TRUE (Call.CallerIdPresent);
  EXPECT_EQ (Call.CallerId.Data1, CALLER_ID_DATA1);
  EXPECT_TRUE (guid_text::SameGuid (Call.CallerId, guid_text::GuidFromText ("{34CC6167-7AE7-403E-8AB2-23837F398A30}")));
  EXPECT_FALSE (Call.DataPresent);

  EXPECT_TRUE (Pch.PostCodes->Log ().empty ());
  EXPECT_TRUE (Fake.Checkpoints.empty ());
}

TEST_F (ProgressCodeTest, AnyOtherErrorAlsoEndsIt)
{
  // Only EFI_NOT_AVAILABLE_YET leads to the fallback. Any other status ends the report, and the
  // caller still gets EFI_SUCCESS, so the error is not passed on.
  Fake.StatusCodeAnswer = EFI_DEVICE_ERROR;
  StartWithConsole ();
  EXPECT_EQ (ReportProgressCode (DXE_ENTRY_VALUE), EFI_SUCCESS);
  EXPECT_TRUE (Pch.PostCodes->Log ().empty ());
}

TEST_F (ProgressCodeTest, WithoutHandlerTheModuleCodeWritesNoPort)
{
  Fake.StatusCodeAnswer    = EFI_NOT_AVAILABLE_YET;
  Fake.BoardDebugInstalled = TRUE;
  StartWithConsole ();
  // Both table searches run to their end rows without a match: the checkpoint table has 00060000h
  // but not 00060001h.
  EXPECT_EQ (ReportProgressCode (PLATFORM_INFO_PROGRESS_CODE), EFI_SUCCESS);
  EXPECT_EQ (Fake.StatusCodes.size (), 1u);
  EXPECT_TRUE (Pch.PostCodes->Log ().empty ());
  EXPECT_TRUE (Fake.Checkpoints.empty ());
}

// The steps share one log and one remembered post-code value, so the expectations are cumulative
// and the order of the reports matters.
TEST_F (ProgressCodeTest, WithoutHandlerKnownValuesReachTheBoardPorts)
{
  Fake.StatusCodeAnswer    = EFI_NOT_AVAILABLE_YET;
  Fake.BoardDebugInstalled = TRUE;
  StartWithConsole ();

  ReportProgressCode (DXE_ENTRY_VALUE);
  // CheckpointSend runs before PostCodeSend, so entry 0 is the E8h write and entry 1 the CB0h
  // write.
  ASSERT_EQ (Pch.PostCodes->Log ().size (), 2u);
  EXPECT_EQ (Pch.PostCodes->Log ()[0].Port, 0xE8);
  EXPECT_EQ (Pch.PostCodes->Log ()[0].Width, 4) << "one 32-bit write";
  EXPECT_EQ (Pch.PostCodes->Log ()[0].Value, DXE_ENTRY_CODE);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Port, 0xCB0);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Value, 0x58u);
  EXPECT_EQ (Pch.PostCodes->Log ()[1].Width, 1) << "an 8-bit post code";
  const std::vector<std::pair<UINT16, UINT32>> Copied = { { 0xE8, DXE_ENTRY_CODE } };
  // The PPI gets the checkpoint only; the post code 58h is never passed to it.
  EXPECT_EQ (Fake.Checkpoints, Copied);

  // Repeated: the checkpoint goes out again, the post code does not.
  ReportProgressCode (DXE_ENTRY_VALUE);
  EXPECT_EQ (Checkpoints (), (std::vector<UINT32>{ DXE_ENTRY_CODE, DXE_ENTRY_CODE }));
  EXPECT_EQ (PostCodes (), std::vector<UINT32>{ 0x58 });

  // Another value in between makes it new again.
  ReportProgressCode (POST_ONLY_VALUE);
  // Only the last value sent is remembered. After 08h that is 00011008h, so 03040002h differs from
  // it and 58h goes out again.
  ReportProgressCode (DXE_ENTRY_VALUE);
  EXPECT_EQ (PostCodes (), (std::vector<UINT32>{ 0x58, 0x08, 0x58 }));
  EXPECT_EQ (Checkpoints ().size (), 3u) << "the post-code-only value has no checkpoint";

  // A checkpoint-only value.
  ReportProgressCode (PEI_VALUE);
  EXPECT_EQ (Checkpoints ().back (), PEI_CODE);
  // PostCodeSend finds no row for this value and leaves the remembered one alone, so a
  // checkpoint-only value does not make an earlier post code new again.
  EXPECT_EQ (PostCodes ().size (), 3u);
}

TEST_F (ProgressCodeTest, EveryPostCodeRowMapsItsValue)
{
  struct ROW {
    UINT32    Value;
    UINT8     PostCode;
  };
  // A separate copy of the post-code table, so a changed row there must be changed here too.
  // Neighbours may share a post code, such as 0Eh for 0381101Ah to 0381101Ch; each is still sent,
  // because repeats are judged by status value, not by post code.
  const ROW Rows[] = {
    { 0x00011008, 0x08 }, { 0x03041001, 0x07 }, { 0x03811001, 0x09 }, { 0x03811002, 0x41 },
    { 0x81031004, 0x0A }, { 0x03811010, 0x0B }, { 0x0381101A, 0x0E }, { 0x0381101B, 0x0E },
    { 0x0381101C, 0x0E }, { 0x03101019, 0x7E }, { 0x03811035, 0x51 }, { 0x03811034, 0x50 },
    { 0x03811039, 0x52 }, { 0x03811038, 0x53 }, { 0x0381103A, 0x55 }, { 0x81011000, 0x55 },
    { 0x0381103B, 0x54 }, { 0x81011007, 0x54 }, { 0x81011006, 0x56 }, { 0x81031000, 0x57 },
    { 0x03040002, 0x58 }, { 0x0381100F, 0x7D }, { 0x0381103C, 0x42 }, { 0x03811058, 0x43 },
    { 0x03811021, 0x49 }, { 0x81061000, 0x90 },
  };
  Fake.StatusCodeAnswer = EFI_NOT_AVAILABLE_YET;
  StartWithConsole ();
  std::vector<UINT32> Expected;
  for (const ROW &Row : Rows) {
    ReportProgressCode (Row.Value);
    Expected.push_back (Row.PostCode);
  }
  // The row 03040002h also writes a checkpoint to E8h, which the filter on CB0h leaves out.
  EXPECT_EQ (PostCodes (), Expected);
}

TEST_F (ProgressCodeTest, CheckpointWithoutBoardDebugPpiStillGoesToThePort)
{
  Fake.StatusCodeAnswer = EFI_NOT_AVAILABLE_YET;
  StartWithConsole ();
  ReportProgressCode (PEI_VALUE);
  // The port write comes before the PPI lookup, so a missing PPI costs only the copy.
  EXPECT_EQ (Checkpoints (), std::vector<UINT32>{ PEI_CODE });
  EXPECT_TRUE (Fake.Checkpoints.empty ());
}

TEST_F (ProgressCodeTest, ExecuteInPlaceForgetsTheLastPostCodeAndResendsIt)
{
  Fake.StatusCodeAnswer             = EFI_NOT_AVAILABLE_YET;
  // With module globals not writable, the value stored after the first send cannot suppress the
  // second, so 08h is expected twice.
  Description.ModuleGlobalsWritable = FALSE;
  StartWithConsole ();
  ReportProgressCode (POST_ONLY_VALUE);
  ReportProgressCode (POST_ONLY_VALUE);
  EXPECT_EQ (PostCodes (), (std::vector<UINT32>{ 0x08, 0x08 }));
}

TEST_F (ProgressCodeTest, APowerOnForgetsTheLastPostCodeSent)
{
  // The same value twice in one power-on sends its post code once; after a
  // new power-on (module globals back to their built-in values, a new board)
  // the first report sends it again.
  Fake.StatusCodeAnswer = EFI_NOT_AVAILABLE_YET;
  StartWithConsole ();
  ReportProgressCode (DXE_ENTRY_VALUE);
  ReportProgressCode (DXE_ENTRY_VALUE);
  EXPECT_EQ (PostCodes (), std::vector<UINT32>{ 0x58 });

  HostPlatformBind (nullptr);
  // Without this reset the remembered value would still be 03040002h, and the report after the
  // restart would send no post code.
  HostModuleGlobalsReset ();
  StartWithConsole ();
  ReportProgressCode (DXE_ENTRY_VALUE);
  // One entry, not two: the log belongs to the new board and holds nothing from the first
  // power-on.
  EXPECT_EQ (PostCodes (), std::vector<UINT32>{ 0x58 });
}

} // namespace
} // namespace diagnostics_test
