/** @file
  PcdLib: gets and sets through the PCD PPI and the PI PCD PPI, each use
  locating its PPI, and the report of a failed lookup.
**/
#include "FakePlatform.h"

#include <Library/PcdLib.h>
#include <Ppi/Pcd.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using fake::FakePlatformTest;

constexpr EFI_GUID PCD_PPI_NAME    = { 0x06E81C58, 0x4AD7, 0x44BC, { 0x83, 0x90, 0xF1, 0x02, 0x65, 0xF7, 0x24, 0x80 } };
constexpr EFI_GUID PI_PCD_PPI_NAME = { 0x01F34D25, 0x4DE2, 0x23AD, { 0x3F, 0xF3, 0x36, 0x35, 0x3F, 0xF3, 0x23, 0xF1 } };
constexpr EFI_GUID TOKEN_SPACE = { 0xABCDEF01, 0x1111, 0x2222, { 3, 4, 5, 6, 7, 8, 9, 10 } };

// Record of one test's traffic: which PPI GUIDs were looked up and which tokens were written or
// read. Installed is the switch that makes every lookup fail while still being recorded.
struct PCD_STATE {
  BOOLEAN                          Installed = TRUE;
  std::vector<EFI_GUID>            Located;
  std::map<UINTN, UINT8>           Tokens;
  std::vector<std::pair<UINTN, UINT8>> Sets;
  std::vector<std::pair<EFI_GUID, UINTN>> Gets16;
};

// The PPI functions are plain function pointers with no context argument, so they find the running
// test's state here. They don't check it for null, so library calls belong between SetUp and
// TearDown.
PCD_STATE *mState = nullptr;

// A token that was never set is inserted by the map and reads 0, so a test needs a nonzero value
// to prove that the read arrived.
UINT8 EFIAPI Get8 (UINTN Token) { return mState->Tokens[Token]; }

EFI_STATUS EFIAPI
Set8 (
  UINTN  Token,
  UINT8  Value
  )
{
  mState->Sets.emplace_back (Token, Value);
  return EFI_SUCCESS;
}

UINT16 EFIAPI
Get16 (
  CONST EFI_GUID  *Guid,
  UINTN           Token
  )
{
  mState->Gets16.emplace_back (*Guid, Token);
  // The same value for every token. It fills both bytes and differs from the 0 expected of a
  // failed lookup.
  return 0xBEEF;
}

// Only the members used by the tests are filled. The others stay null, so a library function that
// needs another one needs a fake here first.
PCD_PPI         mPcd   = [] { PCD_PPI Ppi{}; Ppi.Get8 = Get8; Ppi.Set8 = Set8; return Ppi; }();
EFI_PEI_PCD_PPI mPiPcd = [] { EFI_PEI_PCD_PPI Ppi{}; Ppi.Get16 = Get16; return Ppi; }();

EFI_STATUS EFIAPI
LocatePpi (
  CONST EFI_PEI_SERVICES  **PeiServices,
  CONST EFI_GUID          *Guid,
  UINTN                   Instance,
  EFI_PEI_PPI_DESCRIPTOR  **Descriptor,
  VOID                    **Ppi
  )
{
  // Recorded before the checks, so a failed lookup counts too.
  mState->Located.push_back (*Guid);
  if (!mState->Installed || Instance != 0) {
    return EFI_NOT_FOUND;
  }
  if (std::memcmp (Guid, &PCD_PPI_NAME, sizeof (EFI_GUID)) == 0) {
    *Ppi = &mPcd;
    return EFI_SUCCESS;
  }
  if (std::memcmp (Guid, &PI_PCD_PPI_NAME, sizeof (EFI_GUID)) == 0) {
    *Ppi = &mPiPcd;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

class PcdLibTest : public FakePlatformTest {
protected:
  VOID
  SetUp () override
  {
    FakePlatformTest::SetUp ();
    mState = &State;
    Fake.Services.LocatePpi = LocatePpi;
  }

  VOID TearDown () override { mState = nullptr; FakePlatformTest::TearDown (); }

  PCD_STATE State;
};

TEST_F (PcdLibTest, EachUseLocatesThePpi)
{
  State.Tokens[29] = 0x5A;
  EXPECT_EQ (LibPcdGet8 (29), 0x5A);
  EXPECT_EQ (LibPcdSet8S (29, 0x03), EFI_SUCCESS);
  EXPECT_EQ (LibPcdGetEx16 (&TOKEN_SPACE, 7), 0xBEEF);
  // Three calls must leave three entries in call order; a PPI pointer cached by the library would
  // leave only two, as the first two calls share a PPI.
  ASSERT_EQ (State.Located.size (), 3u);
  EXPECT_EQ (std::memcmp (&State.Located[0], &PCD_PPI_NAME, sizeof (EFI_GUID)), 0);
  EXPECT_EQ (std::memcmp (&State.Located[1], &PCD_PPI_NAME, sizeof (EFI_GUID)), 0);
  EXPECT_EQ (std::memcmp (&State.Located[2], &PI_PCD_PPI_NAME, sizeof (EFI_GUID)), 0);
  EXPECT_EQ (State.Sets, (std::vector<std::pair<UINTN, UINT8>>{ { 29, 0x03 } }));
  ASSERT_EQ (State.Gets16.size (), 1u);
  EXPECT_EQ (std::memcmp (&State.Gets16[0].first, &TOKEN_SPACE, sizeof (EFI_GUID)), 0);
  EXPECT_EQ (State.Gets16[0].second, 7u);
  EXPECT_EQ (Fake.AssertionCount (), 0u);
}

TEST_F (PcdLibTest, AMissingPpiIsReportedAndReadsAsZero)
{
  State.Installed = FALSE;
  EXPECT_EQ (LibPcdGet8 (29), 0);
  EXPECT_EQ (LibPcdSet8S (29, 1), EFI_NOT_FOUND);
  EXPECT_EQ (LibPcdGetEx16 (&TOKEN_SPACE, 7), 0);
  EXPECT_TRUE (State.Sets.empty ());
  EXPECT_EQ (Fake.AssertionCount (), 3u);
  // The assertion lines (the status line before each is an error message,
  // filtered on this board's debug level).
  EXPECT_EQ (Fake.Com1Text (), "ASSERT [PlatformInfo] MdePkg/Library/PeiPcdLib/PeiPcdLib(49): !EFI_ERROR (Status)\n"
                               "ASSERT [PlatformInfo] MdePkg/Library/PeiPcdLib/PeiPcdLib(49): !EFI_ERROR (Status)\n"
                               "ASSERT [PlatformInfo] MdePkg/Library/PeiPcdLib/PeiPcdLib(71): !EFI_ERROR (Status)\n");
}

} // namespace
