/** @file
  Rebasing a PE32 image by its base relocations: the result equals the
  tests' own loader step, and what cannot be rebased is refused with the
  image left as it was.
**/
#include <Formats/PeImage/PeRebase.h>
#include <Formats/PeImage/Test/PeTestImage.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using pe_test::BYTES;
using pe_test::PE_OPTIONAL;
using pe_test::PE_RELOC;
using pe_test::PutLe;

TEST (PeRebase, AppliesEveryRelocationAndSetsImageBase)
{
  const BYTES Pe = pe_test::TestPe32 ();
  peimage::PE_HEADERS Headers;
  std::string         Error;
  ASSERT_TRUE (peimage::ReadPeHeaders (Pe.data (), Pe.size (), &Headers, &Error)) << Error;
  EXPECT_FALSE (Headers.Plus);
  EXPECT_EQ (Headers.Machine, 0x014C);
  EXPECT_EQ (Headers.ImageBase, pe_test::PE_IMAGE_BASE);
  EXPECT_TRUE (Headers.RunsInPlace);
  EXPECT_EQ (Headers.RelocationRva, PE_RELOC);

  for (uint32_t Base : { 0xFFF00000u, 0xFFC81234u, 0x00820000u }) {
    SCOPED_TRACE (Base);
    BYTES    Moved   = Pe;
    uint32_t Applied = 0;
    ASSERT_TRUE (peimage::RebasePeImage (Moved.data (), Moved.size (), Base, &Applied, &Error)) << Error;
    EXPECT_EQ (Moved, pe_test::Relocated (Pe, Base));
    EXPECT_EQ (Applied, Base == pe_test::PE_IMAGE_BASE ? 0u : 3u);
  }
}

TEST (PeRebase, RefusesWhatItCannotRebaseAndChangesNothing)
{
  struct CASE {
    const char                   *What;
    std::function<void (BYTES *)> Damage;
    const char                   *Message;
  };
  const CASE Cases[] = {
    { "no MZ header",            [](BYTES *Pe) { (*Pe)[0] = 'X'; },                              "no MZ header" },
    { "PE offset past the end",  [](BYTES *Pe) { PutLe (Pe, 0x3C, 0x10000, 4); },                "no PE signature" },
    { "relocations stripped",    [](BYTES *Pe) { PutLe (Pe, 0x56, 0x0103, 2); },                 "no base relocations" },
    { "no relocation directory", [](BYTES *Pe) { PutLe (Pe, PE_OPTIONAL + 136, 0, 8); },         "no base relocations" },
    { "block size too large",    [](BYTES *Pe) { PutLe (Pe, PE_RELOC + 4, 0x100, 4); },          "gives size" },
    { "entry past the image",    [](BYTES *Pe) { PutLe (Pe, PE_RELOC, 0x10000, 4); },            "lies outside" },
    { "unknown entry type",      [](BYTES *Pe) { PutLe (Pe, PE_RELOC + 8, 0x7210, 2); },         "type 7" },
    { "sections not in place",   [](BYTES *Pe) { PutLe (Pe, PE_OPTIONAL + 224 + 20, 0x240, 4); }, "cannot run in place" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    BYTES Pe = pe_test::TestPe32 ();
    Case.Damage (&Pe);
    const BYTES Before  = Pe;
    uint32_t    Applied = 0;
    std::string Error;
    EXPECT_FALSE (peimage::RebasePeImage (Pe.data (), Pe.size (), 0xFFC00000u, &Applied, &Error));
    EXPECT_NE (Error.find (Case.Message), std::string::npos) << Error;
    EXPECT_EQ (Pe, Before);
  }
}

} // namespace
