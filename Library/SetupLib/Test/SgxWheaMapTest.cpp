/** @file
  The SGX numeric settings, the WHEA error-injection switch and the
  platform namespace map overrides, with their messages and levels.
**/
#include "SetupFixture.h"

#include <Library/SetupLib/VinqAttributeOverlay.h>

#include <cstdio>

namespace {

using namespace setup_test;

// A byte that none of these tests store or expect as a written value, so a position still holding
// 0xA5 was not touched.
constexpr UINT8 FILL = 0xA5;

constexpr UINT32 DEBUG_LEVEL_ERROR_ONLY = 0x80000000;
// Contains the error bit of the mask above, so error messages still print at this level, next to
// the verbose ones.
constexpr UINT32 DEBUG_LEVEL_VERBOSE    = 0x80400042;

/** The six options with their offsets, in the order they are processed. **/
const std::pair<const char16_t *, size_t> SGX_OPTIONS[] = {
  { u"SgxLePubKeyHash0", 109 }, { u"SgxLePubKeyHash1", 117 }, { u"SgxLePubKeyHash2", 125 },
  { u"SgxLePubKeyHash3", 133 }, { u"SgxEpoch0", 92 },         { u"SgxEpoch1", 100 },
};

// Start () is left to the tests, because pool budget, debug level and PPI presence take effect
// there and have to be set first. SgxFactoryReset is not stored here, so a test that does not set
// it runs the missing-attribute path.
class SgxTest : public SETUP_FIXTURE {
protected:
  VOID
  SetUp () override
  {
    // Option i holds the eight bytes 0x10 * (i + 1), 0x10 * (i + 1) + 1, ...
    for (size_t Index = 0; Index < std::size (SGX_OPTIONS); Index++) {
      // The six ranges do not overlap (0x10 to 0x17 for the first option, 0x60 to 0x67 for the
      // last), so a value copied to another option's offset fails the comparison.
      Ppis.SetBytes (SGX_OPTIONS[Index].first, Counting (8, static_cast<UINT8>(0x10 * (Index + 1))));
    }
  }

  // The buffer has 249 bytes, the variable's full size, whatever DataSize claims. With a smaller
  // claim, a write past the claimed end lands in real bytes that still should read FILL, where the
  // test can see it.
  std::vector<UINT8>
  Run (
    size_t  DataSize = 249
    )
  {
    std::vector<UINT8> Data (249, FILL);
    ApplySgxNumericSettings (&Variable (u"SocketProcessorCoreConfig").Guid, Data.data (), DataSize);
    return Data;
  }

  // Format needs exactly one %s, which takes the option name. Text beyond 159 characters would be
  // cut off; the formats used here stay well below that.
  static std::string
  Line (
    const char            *Format,
    const std::u16string  &Name
    )
  {
    char Text[160];
    std::snprintf (Text, sizeof Text, Format, Narrow (Name).c_str ());
    return Text;
  }
};

TEST_F (SgxTest, OptionsAreCopiedUnlessTheFactoryResetIsExactlyOn)
{
  // The reset needs the exact text "On": a longer word, other case or no attribute at all means
  // the options are copied. A missing attribute adds a message but does not stop the copying.
  struct CASE {
    const char                     *Name;
    std::optional<std::u16string>  FactoryReset;
    BOOLEAN                        Reset;
    const char                     *Console;
  } Cases[] = {
    { "On",      u"On",        TRUE,  "SgxFactoryReset is on.\n" },
    { "Once",    u"Once",      FALSE, "" },
    { "Lower",   u"on",        FALSE, "" },
    { "Missing", std::nullopt, FALSE, "ApplySgxNumericSettings: (Not Found) at getting [SgxFactoryReset] attribute..\n" },
  };
  Start ();
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    // Removes the text of the case before; without this, "Missing" would still find "on".
    Ppis.Attributes.erase (u"SgxFactoryReset");
    if (Case.FactoryReset.has_value ()) {
      Ppis.SetText (u"SgxFactoryReset", *Case.FactoryReset);
    }
    // Start () ran once for all cases, so the console text and read counts of earlier ones have to
    // be dropped here for the per-case checks to hold.
    Mark ();
    std::vector<UINT8> Data     = Run ();
    std::vector<UINT8> Expected (249, FILL);
    std::string        Text = Case.Console;
    // Walks the options in processing order, because the expected console text is order-sensitive.
    // A reset gives two lines for each option, 13 with the opening line; a copy gives one line for
    // each.
    for (size_t Index = 0; Index < std::size (SGX_OPTIONS); Index++) {
      const auto &[Name, Offset] = SGX_OPTIONS[Index];
      std::vector<UINT8> Value = Case.Reset ? std::vector<UINT8>(8, 0) : Counting (8, static_cast<UINT8>(0x10 * (Index + 1)));
      std::copy (Value.begin (), Value.end (), Expected.begin () + Offset);
      if (Case.Reset) {
        Text += Line ("ApplySgxNumericSettings: Factory Reset.. Overlay default(0) to numeric option: [%s]\n", Name);
      }
      Text += Line ("ApplySgxNumericSettings: Succeeded! Overlay:[%s]\n", Name);
      // Options are read only without the factory reset.
      EXPECT_EQ (Ppis.ReadCount (Name), Case.Reset ? 0u : 1u) << Narrow (Name);
    }
    EXPECT_EQ (Data, Expected);
    EXPECT_EQ (Console (), Text);
  }
}

TEST_F (SgxTest, OptionsThatDoNotFitKeepTheirDefaults)
{
  Ppis.SetText (u"SgxFactoryReset", u"Off");
  // Too long a value is refused as a whole: bytes 92 to 99 keep FILL instead of taking the first
  // eight bytes.
  Ppis.SetBytes (u"SgxEpoch0", Counting (9, 0x90));        // longer than 8 bytes
  // A short value counts as a success. It fills 117 to 120, and 121 to 124 keep what they held,
  // without zero padding.
  Ppis.SetBytes (u"SgxLePubKeyHash1", { 0xE1, 0xE2, 0xE3, 0xE4 });
  Ppis.Attributes.erase (u"SgxLePubKeyHash3");
  Start ();
  std::vector<UINT8> Data = Run ();
  EXPECT_EQ (std::vector<UINT8>(Data.begin () + 92, Data.begin () + 100), std::vector<UINT8>(8, FILL));
  EXPECT_EQ (std::vector<UINT8>(Data.begin () + 117, Data.begin () + 125),
             (std::vector<UINT8>{ 0xE1, 0xE2, 0xE3, 0xE4, FILL, FILL, FILL, FILL }));
  EXPECT_EQ (std::vector<UINT8>(Data.begin () + 133, Data.begin () + 141), std::vector<UINT8>(8, FILL));
  // SgxEpoch1 is processed after both failing options, so its value shows that a failure does not
  // end the loop.
  EXPECT_EQ (std::vector<UINT8>(Data.begin () + 100, Data.begin () + 108), Counting (8, 0x60));
  EXPECT_EQ (Console (), "ApplySgxNumericSettings: Succeeded! Overlay:[SgxLePubKeyHash0]\n"
                         "ApplySgxNumericSettings: Succeeded! Overlay:[SgxLePubKeyHash1]\n"
                         "ApplySgxNumericSettings: Succeeded! Overlay:[SgxLePubKeyHash2]\n"
                         "ApplySgxNumericSettings: Failed!    Overlay:[SgxLePubKeyHash3]\n"
                         "ApplySgxNumericSettings: Failed!    Overlay:[SgxEpoch0]\n"
                         "ApplySgxNumericSettings: Succeeded! Overlay:[SgxEpoch1]\n");
}

TEST_F (SgxTest, MessagesHaveTheirLevels)
{
  Ppis.SetText (u"SgxFactoryReset", u"On");
  // Has to precede Start (), which builds the board from Description.
  Description.DebugLevel = DEBUG_LEVEL_ERROR_ONLY;
  Start ();
  Run ();
  EXPECT_EQ (Console (), "SgxFactoryReset is on.\n");   // the six information lines are filtered

  // No new Start () is needed, since the fake store looks attributes up at the time of each read.
  // The debug level stays error-only, so the five successes are silent and the failure still
  // prints.
  Ppis.SetText (u"SgxFactoryReset", u"Off");
  Ppis.Attributes.erase (u"SgxEpoch1");
  Mark ();
  Run ();
  EXPECT_EQ (Console (), "ApplySgxNumericSettings: Failed!    Overlay:[SgxEpoch1]\n");
}

TEST_F (SgxTest, FieldsPastTheDataEndAreNotWritten)
{
  Ppis.SetText (u"SgxFactoryReset", u"Off");
  Start ();
  // A field is written whole or not at all. SgxLePubKeyHash0 ends at 117 and fits;
  // SgxLePubKeyHash1 would end at 125, so even its bytes 117 to 119, which lie inside the claimed
  // 120, stay unchanged.
  std::vector<UINT8> Data = Run (120);   // SgxLePubKeyHash1 (117 to 124) and later hashes lie past 120
  EXPECT_EQ (std::vector<UINT8>(Data.begin () + 109, Data.begin () + 117), Counting (8, 0x10));
  EXPECT_EQ (std::vector<UINT8>(Data.begin () + 117, Data.end ()), std::vector<UINT8>(249 - 117, FILL));
  EXPECT_NE (Console ().find ("ApplySgxNumericSettings: Failed!    Overlay:[SgxLePubKeyHash1]\n"), std::string::npos);
  // SgxEpoch1 comes last in the order but sits at 100 to 107, inside the data, so it is still
  // written after the hashes have failed.
  EXPECT_NE (Console ().find ("ApplySgxNumericSettings: Succeeded! Overlay:[SgxEpoch1]\n"), std::string::npos);
}

TEST_F (SgxTest, WithoutPoolTheOptionsAreLeftAlone)
{
  // With no pool the factory reset text cannot be fetched. Unlike Not Found, this error ends the
  // overlay: no option is copied or zeroed, and no line for a single option is printed.
  Description.PoolBudget = 0;
  Start ();
  std::vector<UINT8> Data = Run ();
  EXPECT_EQ (Data, std::vector<UINT8>(249, FILL));
  EXPECT_EQ (Console (), "ApplySgxNumericSettings: (Out of Resources) at getting [SgxFactoryReset] attribute..\n");
}

TEST_F (SgxTest, OtherVariablesAndNoDataAreIgnored)
{
  Start ();
  std::vector<UINT8> Data (537, FILL);
  ApplySgxNumericSettings (&Variable (u"Setup").Guid, Data.data (), Data.size ());
  ApplySgxNumericSettings (&Variable (u"SocketProcessorCoreConfig").Guid, nullptr, 249);
  EXPECT_EQ (Data, std::vector<UINT8>(537, FILL));
  // The GUID and the data pointer are checked before the first attribute read, so a call that has
  // nothing to do leaves no trace in the store.
  EXPECT_TRUE (Ppis.Reads.empty ());
  EXPECT_EQ (Console (), "");
}

TEST_F (SETUP_FIXTURE, WheaErrorInjectionNeedsSgxOffAndAnNvdimmRequest)
{
  // Byte 146 becomes 1 when IntelSgx is exactly "Off" and NvdimmErrInj has bit 0 or bit 1 set:
  // 0x02 gives 1, 0x04 gives 0. In the other cases it is written as 0, not left at FILL.
  // NvdimmReads shows the order: NvdimmErrInj is not read until SGX is known to be off.
  struct CASE {
    const char                         *Name;
    std::optional<std::u16string>      IntelSgx;
    std::optional<UINT8>               NvdimmErrInj;
    UINT8                              Byte146;
    size_t                             NvdimmReads;
    const char                         *Console;
  } Cases[] = {
    { "SgxOn",          u"On",        UINT8 (0x03), 0, 0, "" },
    { "SgxOffBit1",     u"Off",       UINT8 (0x02), 1, 1, "" },
    { "SgxOffBit0",     u"Off",       UINT8 (0x01), 1, 1, "" },
    { "SgxOffOtherBit", u"Off",       UINT8 (0x04), 0, 1, "" },
    { "SgxLowerCase",   u"off",       UINT8 (0x03), 0, 0, "" },
    { "SgxOffline",     u"Offline",   UINT8 (0x03), 0, 0, "" },     // "Off" and its NUL, not a prefix
    { "SgxOf",          u"Of",        UINT8 (0x03), 0, 0, "" },
    { "NoSgx",          std::nullopt, UINT8 (0x03), 0, 0, "\n ApplyWheaErrInjSupportEn: SGX_ATTR_NAME attribute not found.\n" },
    { "NoNvdimm",       u"Off",       std::nullopt, 0, 1, "\n ApplyWheaErrInjSupportEn: NVDIMM_ERR_INJ attribute not found.\n" },
  };
  // Both not-found messages pass this filter, which shows that they are errors.
  Description.DebugLevel = DEBUG_LEVEL_ERROR_ONLY;
  Start ();
  const VARIABLE &Setup = Variable (u"Setup");
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    Ppis.Attributes.clear ();
    if (Case.IntelSgx.has_value ()) {
      Ppis.SetText (u"IntelSgx", *Case.IntelSgx);
    }
    if (Case.NvdimmErrInj.has_value ()) {
      Ppis.SetBytes (u"NvdimmErrInj", { *Case.NvdimmErrInj });
    }
    Mark ();
    std::vector<UINT8> Data (537, FILL);
    ApplyWheaErrInjSupportEn (&Setup.Guid, Data.data (), Data.size ());
    std::vector<UINT8> Expected (537, FILL);
    Expected[146] = Case.Byte146;
    // Comparing the whole buffer also proves that no byte besides 146 changed.
    EXPECT_EQ (Data, Expected);
    EXPECT_EQ (Ppis.ReadCount (u"NvdimmErrInj"), Case.NvdimmReads);
    EXPECT_EQ (Console (), Case.Console);
  }
  // Another variable keeps its byte 146.
  std::vector<UINT8> Data (537, FILL);
  // IntelSgx is still "Off" from the last case, so without the GUID check byte 146 would have been
  // written as 0.
  ApplyWheaErrInjSupportEn (&Variable (u"PchSetup").Guid, Data.data (), Data.size ());
  EXPECT_EQ (Data[146], FILL);
}

class NamespaceMapTest : public SETUP_FIXTURE {
protected:
  // The constructor runs before the test body, so the level is in place for every Start () and a
  // test can still replace it.
  NamespaceMapTest () { Description.DebugLevel = DEBUG_LEVEL_VERBOSE; }

  const EFI_GUID &Target = Variable (u"SocketMemoryConfig").Guid;
  const EFI_GUID &Other  = Variable (u"PchSetup").Guid;
};

TEST_F (NamespaceMapTest, RowsOfTheFirstMatchingEntryAreWrittenInOrder)
{
  static const PLATFORM_NAMESPACE_MAP_ROW OtherRows[] = { { 0, 1, { 0xEE } } };
  // A row is offset, byte count and bytes. With 64 bytes of data, 60 + 4 = 64 just fits and 62 + 4
  // = 66 does not. The last row guards the range check itself: 0xFFFFFFFE + 4 wraps to 2 in 32
  // bits, so a check on a 32-bit sum would accept it.
  static const PLATFORM_NAMESPACE_MAP_ROW Rows[] = {
    { 10, 1, { 0x11 } },
    { 20, 4, { 0x21, 0x22, 0x23, 0x24 } },
    { 21, 2, { 0x31, 0x32 } },                  // overlaps the row before: later wins
    { 30, 5, { 0x41, 0x42, 0x43, 0x44 } },      // more than a row carries: not written
    { 60, 4, { 0x51, 0x52, 0x53, 0x54 } },      // ends at the data end
    { 62, 4, { 0x61, 0x62, 0x63, 0x64 } },      // ends past it: not written
    { 0xFFFFFFFE, 4, { 0x71 } },                // offset near the top of the range
  };
  // A second entry for the same variable is not used; if it were, byte 10 would read 0x99 instead
  // of 0x11.
  static const PLATFORM_NAMESPACE_MAP_ROW Second[] = { { 10, 1, { 0x99 } } };
  Ppis.NamespaceMapPpi = TRUE;
  Ppis.PlatformIdPpi   = TRUE;
  Ppis.PlatformId      = 0x1234;
  Ppis.Map = { { &Other, OtherRows, 1 }, { &Target, Rows, 7 }, { &Target, Second, 1 } };
  Start ();
  // The 16 bytes beyond the 64 passed below are there to catch a row that runs over the end.
  std::vector<UINT8> Data (80, FILL);
  EXPECT_EQ (GetPlatformMap (&Target, Data.data (), 64), EFI_SUCCESS);
  std::vector<UINT8> Expected (80, FILL);
  Expected[10] = 0x11;
  Expected[20] = 0x21; Expected[21] = 0x31; Expected[22] = 0x32; Expected[23] = 0x24;
  Expected[60] = 0x51; Expected[61] = 0x52; Expected[62] = 0x53; Expected[63] = 0x54;
  EXPECT_EQ (Data, Expected);
  EXPECT_EQ (Ppis.MapRequests, std::vector<UINT16>{ 0x1234 });
  EXPECT_EQ (Console (), "Get Platform Namespace Map static overrides for 0x1234, Success.\n");

  // A variable the map does not name, and an empty map.
  Data.assign (80, FILL);
  // Having nothing to apply is a success, not an error.
  EXPECT_EQ (GetPlatformMap (&Variable (u"Setup").Guid, Data.data (), 64), EFI_SUCCESS);
  Ppis.Map.clear ();
  EXPECT_EQ (GetPlatformMap (&Target, Data.data (), 64), EFI_SUCCESS);
  EXPECT_EQ (Data, std::vector<UINT8>(80, FILL));
}

TEST_F (NamespaceMapTest, MissingPpisAndMapErrors)
{
  // Without the platform id PPI the map is asked for 0xFFFF. A missing map PPI and a Not Found
  // answer both count as no overrides and return success; another error is passed on and adds the
  // second message.
  struct CASE {
    const char  *Name;
    BOOLEAN     PlatformIdPpi;
    BOOLEAN     MapPpi;
    EFI_STATUS  MapStatus;
    UINT32      Status;
    const char  *Console;
    std::vector<UINT16> Requests;
  } Cases[] = {
    { "NoPlatformId", FALSE, TRUE,  EFI_SUCCESS,      0,
      "Get Platform Namespace Map static overrides for 0xFFFF, Success.\n", { 0xFFFF } },
    { "NoMapPpi",     TRUE,  FALSE, EFI_SUCCESS,      0,
      "Get Platform Namespace Map static overrides for 0x42, Not Found.\n", {} },
    { "MapNotFound",  TRUE,  TRUE,  EFI_NOT_FOUND,    0,
      "Get Platform Namespace Map static overrides for 0x42, Not Found.\n", { 0x42 } },
    { "MapError",     FALSE, TRUE,  EFI_DEVICE_ERROR, 0x80000007,
      "Get Platform Namespace Map static overrides for 0xFFFF, Device Error.\n"
      "GetPlatformMap() Call Back returned Device Error, instead of Success or Not Found.\n", { 0xFFFF } },
  };
  static const PLATFORM_NAMESPACE_MAP_ROW Rows[] = { { 0, 1, { 0x77 } } };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    // PPIs are installed by Start (), so changing which ones are present takes a fresh board.
    // Reset () keeps the fields of Ppis, which is why each case sets them again before Start ().
    Reset ();
    Ppis.PlatformIdPpi   = Case.PlatformIdPpi;
    Ppis.PlatformId      = 0x42;
    Ppis.NamespaceMapPpi = Case.MapPpi;
    Ppis.MapStatus       = Case.MapStatus;
    Ppis.Map             = { { &Target, Rows, 1 } };
    Start ();
    std::vector<UINT8> Data (16, FILL);
    EXPECT_EQ (StatusTo32 (GetPlatformMap (&Target, Data.data (), Data.size ())), Case.Status);
    // The row's byte arrives only when the PPI is present and the call succeeds, although the map
    // is filled in every case.
    EXPECT_EQ (Data[0], (Case.MapPpi && !EFI_ERROR (Case.MapStatus)) ? 0x77 : FILL);
    EXPECT_EQ (Console (), Case.Console);
    EXPECT_EQ (Ppis.MapRequests, Case.Requests);
  }
  // The lookup message is verbose; the error message is an error.
  Reset ();
  // Takes effect with the Start () below. Of the two MapError messages above, the error one is
  // left.
  Description.DebugLevel = DEBUG_LEVEL_ERROR_ONLY;
  Ppis.NamespaceMapPpi = TRUE;
  Ppis.MapStatus       = EFI_DEVICE_ERROR;
  Start ();
  std::vector<UINT8> Data (16, FILL);
  GetPlatformMap (&Target, Data.data (), Data.size ());
  EXPECT_EQ (Console (), "GetPlatformMap() Call Back returned Device Error, instead of Success or Not Found.\n");
}

} // namespace
