/** @file
  Attribute access: value tests through both PPIs, raw reads, string reads
  with their second read, the refused write, and stores that misbehave.
**/
#include "SetupFixture.h"

#include <Library/SetupLib/AttributeAccess.h>
#include <Library/PeiServicesLib.h>

#include <gtest/gtest-spi.h>

namespace {

using namespace setup_test;

class AttributeAccessTest : public SETUP_FIXTURE {};

/** One stored value against one expected value, through both test operations. **/
struct VALUE_CASE {
  const char                        *Name;
  std::optional<std::vector<UINT8>> Stored;          // none: the store lacks it
  std::u16string                    Expected;
  std::optional<UINT16>             Length;
  BOOLEAN                           ViaRead;
  BOOLEAN                           ViaDirect;
  UINT16                            BufferSize;      // the read PPI's buffer
};

TEST_F (AttributeAccessTest, ValueTestsCompareSizeAndBytesWithTheNul)
{
  const std::u16string C30 (30, u'x');   // 62 bytes with the NUL: fills the local buffer
  const std::u16string C31 (31, u'y');
  std::vector<UINT8>   NoNul = Utf16 (u"Enabled");
  NoNul.resize (NoNul.size () - 2);
  // "Enabled", its NUL, then one more character: the first 16 bytes are equal.
  std::vector<UINT8>   NulThenMore = Utf16 (u"Enabled");
  NulThenMore.push_back ('X');
  NulThenMore.push_back (0);
  const VALUE_CASE Cases[] = {
    { "Equal",                 Utf16 (u"Enabled"),    u"Enabled",  std::nullopt, TRUE,  TRUE,  62 },
    { "StoredLonger",          Utf16 (u"Enabled!"),   u"Enabled",  std::nullopt, FALSE, FALSE, 62 },
    { "StoredShorter",         Utf16 (u"Enable"),     u"Enabled",  std::nullopt, FALSE, FALSE, 62 },
    { "StoredWithoutItsNul",   NoNul,                 u"Enabled",  std::nullopt, FALSE, FALSE, 62 },
    { "StoredNulThenMore",     NulThenMore,           u"Enabled",  std::nullopt, FALSE, FALSE, 62 },
    { "CaseDiffers",           Utf16 (u"enabled"),    u"Enabled",  std::nullopt, FALSE, FALSE, 62 },
    { "SixtyTwoBytes",         Utf16 (C30),           C30,         std::nullopt, TRUE,  TRUE,  62 },
    { "LongerNeedsALength",    Utf16 (C31),           C31,         std::nullopt, FALSE, TRUE,  62 },
    { "LongerWithLength",      Utf16 (C31),           C31,         UINT16 (64),  TRUE,  TRUE,  64 },
    { "LengthWithoutNul",      NoNul,                 u"Enabled",  UINT16 (14),  TRUE,  TRUE,  62 },
    { "LengthLongerThanValue", Utf16 (u"On"),         u"On",       UINT16 (8),   FALSE, FALSE, 62 },
    { "Missing",               std::nullopt,          u"Enabled",  std::nullopt, FALSE, FALSE, 62 },
  };
  Start ();
  for (const VALUE_CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    Ppis.Attributes.clear ();
    if (Case.Stored.has_value ()) {
      Ppis.SetBytes (u"Attr", *Case.Stored);
    }
    Mark ();
    const UINT16 *Length = Case.Length.has_value () ? &*Case.Length : nullptr;
    EXPECT_EQ (AttributeValueIs (u"Attr", Case.Expected.c_str (), Length), Case.ViaRead);
    EXPECT_EQ (Ppis.ReadSizesIn, std::vector<UINT16>{ Case.BufferSize });
    EXPECT_EQ (AttributeValueIsDirect (u"Attr", Case.Expected.c_str (), Length), Case.ViaDirect);
    EXPECT_EQ (Ppis.DirectReads, std::vector<std::u16string>{ u"Attr" });
  }
  EXPECT_FALSE (Ppis.NamespaceWrong);
}

TEST_F (AttributeAccessTest, ValueTestsReadAsNotEqualOnEveryFailure)
{
  Ppis.SetText (u"Failing", u"Enabled");
  Ppis.Attributes[u"Failing"].Status = EFI_DEVICE_ERROR;
  Ppis.SetText (u"Lying", u"Enabled");
  Ppis.Attributes[u"Lying"].Overstate = 2;   // success, and a size past the buffer
  Ppis.SetText (u"Good", u"Enabled");
  Description.PoolBudget = 0;
  Start ();
  const UINT16 Long = 100;
  EXPECT_FALSE (AttributeValueIs (u"Failing", u"Enabled", nullptr));
  EXPECT_FALSE (AttributeValueIsDirect (u"Failing", u"Enabled", nullptr));
  EXPECT_FALSE (AttributeValueIs (u"Lying", u"Enabled", nullptr));
  EXPECT_FALSE (AttributeValueIs (u"Good", u"Enabled", &Long));   // no pool for the longer buffer
  EXPECT_FALSE (AttributeValueIs (nullptr, u"Enabled", nullptr));
  EXPECT_FALSE (AttributeValueIs (u"Good", nullptr, nullptr));
  EXPECT_FALSE (AttributeValueIsDirect (nullptr, u"Enabled", nullptr));
  EXPECT_FALSE (AttributeValueIsDirect (u"Good", nullptr, nullptr));
  EXPECT_TRUE (AttributeValueIs (u"Good", u"Enabled", nullptr));

  Reset ();
  Ppis.ReadPpi   = FALSE;
  Ppis.DirectPpi = FALSE;
  Start ();
  EXPECT_FALSE (AttributeValueIs (u"Good", u"Enabled", nullptr));
  EXPECT_FALSE (AttributeValueIsDirect (u"Good", u"Enabled", nullptr));
  EXPECT_TRUE (Ppis.Reads.empty ());
  EXPECT_EQ (Console (), "");
}

TEST_F (AttributeAccessTest, DataReadsReportSizesAndErrors)
{
  Ppis.SetBytes (u"Four", { 1, 2, 3, 4 });
  Ppis.Fail (u"Broken", EFI_DEVICE_ERROR);
  Ppis.SetBytes (u"Lying", { 9, 9 });
  Ppis.Attributes[u"Lying"].Overstate = 6;
  Start ();
  UINT8  Buffer[8] = { 0 };
  UINT16 Size      = sizeof (Buffer);
  EXPECT_EQ (GetAttributeData (u"Four", Buffer, &Size), EFI_SUCCESS);
  EXPECT_EQ (Size, 4);
  EXPECT_EQ (std::vector<UINT8>(Buffer, Buffer + 4), (std::vector<UINT8>{ 1, 2, 3, 4 }));

  Size = 3;
  EXPECT_EQ (GetAttributeData (u"Four", Buffer, &Size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ (Size, 4);
  Size = 2;
  EXPECT_EQ (GetAttributeData (u"Lying", Buffer, &Size), EFI_BUFFER_TOO_SMALL);   // a failed read, not 8 bytes
  Size = 8;
  EXPECT_EQ (GetAttributeData (u"Broken", Buffer, &Size), EFI_DEVICE_ERROR);
  EXPECT_EQ (GetAttributeData (u"Absent", Buffer, &Size), EFI_NOT_FOUND);
  EXPECT_EQ (GetAttributeData (nullptr, Buffer, &Size), EFI_INVALID_PARAMETER);
  EXPECT_EQ (GetAttributeData (u"Four", nullptr, &Size), EFI_INVALID_PARAMETER);
  EXPECT_EQ (GetAttributeData (u"Four", Buffer, nullptr), EFI_INVALID_PARAMETER);

  Reset ();
  Ppis.ReadPpi = FALSE;
  Start ();
  EXPECT_EQ (GetAttributeData (u"Four", Buffer, &Size), EFI_NOT_FOUND);   // the lookup's status
}

TEST_F (AttributeAccessTest, StringReadsTakeASecondReadForLongValues)
{
  struct CASE {
    const char            *Name;
    std::vector<UINT8>    Stored;
    std::u16string        Text;
    std::vector<UINT16>   BufferSizes;
  } Cases[] = {
    { "Short",              Utf16 (u"Enabled"),               u"Enabled",               { 32 }     },
    { "FifteenCharacters",  Utf16 (std::u16string (15, u'a')), std::u16string (15, u'a'), { 32 }     },
    { "SixteenCharacters",  Utf16 (std::u16string (16, u'b')), std::u16string (16, u'b'), { 32, 34 } },
    { "SeventeenCharacters", Utf16 (std::u16string (17, u'c')), std::u16string (17, u'c'), { 32, 36 } },
    { "WithoutNul",         { 'O', 0, 'n', 0 },               u"On",                    { 32 }     },
    { "OddSize",            { 'A', 0, 'B', 0, 'C' },          u"AB",                    { 32 }     },
    { "Empty",              {},                               u"",                      { 32 }     },
  };
  Start ();
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    Ppis.SetBytes (u"Attr", Case.Stored);
    Mark ();
    CHAR16 *Text = nullptr;
    ASSERT_EQ (GetAttributeString (u"Attr", &Text), EFI_SUCCESS);
    ASSERT_NE (Text, nullptr);
    EXPECT_EQ (std::u16string (Text), Case.Text);
    EXPECT_EQ (Ppis.ReadSizesIn, Case.BufferSizes);
  }
}

TEST_F (AttributeAccessTest, StringReadErrorsLeaveNoString)
{
  const std::u16string Long (40, u'L');
  Ppis.Fail (u"Broken", EFI_DEVICE_ERROR);
  Ppis.SetText (u"Lying", u"Enabled");
  Ppis.Attributes[u"Lying"].Overstate = 10;     // claims 42 of 32 bytes, then 52 of 42
  Ppis.SetText (u"Long", Long);
  Start ();
  CHAR16 Sentinel = 0;
  CHAR16 *Text    = &Sentinel;
  EXPECT_EQ (GetAttributeString (u"Absent", &Text), EFI_NOT_FOUND);
  EXPECT_EQ (Text, nullptr);
  Text = &Sentinel;
  EXPECT_EQ (GetAttributeString (u"Broken", &Text), EFI_DEVICE_ERROR);
  EXPECT_EQ (Text, nullptr);
  Text = &Sentinel;
  EXPECT_EQ (GetAttributeString (u"Lying", &Text), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ (Text, nullptr);
  EXPECT_EQ (GetAttributeString (nullptr, &Text), EFI_INVALID_PARAMETER);
  EXPECT_EQ (GetAttributeString (u"Long", nullptr), EFI_INVALID_PARAMETER);

  // Pool for the first read but not for the second, then none at all.
  Reset ();
  Description.PoolBudget = 40;
  Start ();
  EXPECT_EQ (GetAttributeString (u"Long", &Text), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (GetAttributeString (u"Long", &Text), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Text, nullptr);
}

TEST_F (AttributeAccessTest, UnterminatedValueIsScannedOnlyUpToTheBound)
{
  // Values in buffers of exactly their characters, with no NUL after them:
  // the scan for the 1024-byte limit stops at 512 characters and never
  // reads past the buffer (the sanitizer build sees a read past it).
  Start ();
  for (size_t Characters : { size_t (512), size_t (513), size_t (600) }) {
    SCOPED_TRACE (Characters);
    std::unique_ptr<CHAR16[]> Value (new CHAR16[Characters]);
    std::fill (Value.get (), Value.get () + Characters, u'v');
    EXPECT_EQ (SetAttributeString (u"CorErrLogging", Value.get ()), EFI_INVALID_PARAMETER);
  }
  // 511 characters and the NUL, in a buffer of exactly 1024 bytes, fit.
  std::unique_ptr<CHAR16[]> Fits (new CHAR16[512]);
  std::fill (Fits.get (), Fits.get () + 511, u'v');
  Fits[511] = 0;
  EXPECT_EQ (SetAttributeString (u"CorErrLogging", Fits.get ()), EFI_UNSUPPORTED);
}

TEST_F (AttributeAccessTest, TheStoreHoldsAReadToTheBufferItIsGiven)
{
  // A caller that claims more room than its buffer has is caught by the
  // store, which knows each pool buffer's size, before it writes.
  Ppis.SetBytes (u"Eight", Counting (8, 1));
  Start ();
  UINT8 *Four = static_cast<UINT8 *>(AllocatePool (4));
  ASSERT_NE (Four, nullptr);
  UINT16 Size = 8;
  EXPECT_NONFATAL_FAILURE (GetAttributeData (u"Eight", Four, &Size), "claims 8 bytes for a buffer of 4");
  EXPECT_EQ (Ppis.OverWrites, std::vector<std::u16string>{ u"Eight" });

  // An honest claim of the same buffer is only too small.
  Size = 4;
  EXPECT_EQ (GetAttributeData (u"Eight", Four, &Size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ (Size, 8);

  // A buffer a test names is held to its size too.
  UINT8 Local[6] = {};
  Ppis.Buffers.emplace_back (Local, 5);
  Size = 6;
  EXPECT_NONFATAL_FAILURE (GetAttributeData (u"Eight", Local, &Size), "claims 6 bytes for a buffer of 5");
  EXPECT_EQ (Local[5], 0);
}

TEST_F (AttributeAccessTest, StringReadsNeverClaimMoreThanTheirBuffers)
{
  // Every read of a string, short or long, fits the pool buffer it is given.
  Ppis.SetText (u"Short", u"On");
  Ppis.SetText (u"Long", std::u16string (40, u'L'));
  Start ();
  for (const char16_t *Name : { u"Short", u"Long" }) {
    CHAR16 *Text = nullptr;
    EXPECT_EQ (GetAttributeString (Name, &Text), EFI_SUCCESS);
  }
  EXPECT_TRUE (Ppis.OverWrites.empty ());
  EXPECT_EQ (Ppis.ReadSizesIn, (std::vector<UINT16>{ 32, 32, 82 }));
}

TEST_F (AttributeAccessTest, WritesAreRefusedAsUnsupported)
{
  Start ();
  const std::u16string Fits (511, u'v');        // 1024 bytes with the NUL
  const std::u16string TooLong (512, u'v');
  EXPECT_EQ (SetAttributeString (u"CorErrLogging", u"Enabled"), EFI_UNSUPPORTED);
  EXPECT_EQ (SetAttributeString (u"CorErrLogging", Fits.c_str ()), EFI_UNSUPPORTED);
  EXPECT_EQ (SetAttributeString (u"CorErrLogging", TooLong.c_str ()), EFI_INVALID_PARAMETER);
  EXPECT_EQ (SetAttributeString (nullptr, u"Enabled"), EFI_INVALID_PARAMETER);
  EXPECT_EQ (SetAttributeString (u"CorErrLogging", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE (Ppis.Reads.empty ());
}

} // namespace
