/** @file
  The image commands on hostile trees: `flash show` (text and JSON),
  `flash add`, `replace`, `remove` and `extract` on images whose compressed
  sections decode to 512 MiB, or whose 64 MiB hold millions of files,
  sections or apriori entries, each within a time and a peak memory bound
  whatever the image holds, the listing short and saying what it left out.

  The images are made here in a few milliseconds: the LZMA streams come
  from a small encoder of runs (literal bytes, then one match that repeats
  them to the size wanted), so a stream of 512 MiB costs 75 KiB and no
  compressor's time. One test per image; its commands run three at a time,
  each measured through the kernel's resource usage of its own process.
**/
#include "CliFixture.h"
#include "MeasuredRun.h"

#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashImage.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using BYTES = std::vector<uint8_t>;

constexpr size_t MIB = 1u << 20;

#if defined (__has_feature)
#if __has_feature (address_sanitizer)
#define BOUNDED_TREE_SANITIZED 1
#endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (BOUNDED_TREE_SANITIZED)
constexpr double SECONDS_MAX  = 25.0;
constexpr long   PEAK_KIB_MAX = 1400 * 1024;
#elif UINTPTR_MAX == 0xFFFFFFFFu
constexpr double SECONDS_MAX  = 8.0;
constexpr long   PEAK_KIB_MAX = 600 * 1000;
#else
constexpr double SECONDS_MAX  = 5.0;
constexpr long   PEAK_KIB_MAX = 600 * 1000;     // 600 MB: the 512 MiB decode bound and the rest
#endif
constexpr size_t OUTPUT_BYTES_MAX = 32 * MIB;

/**
  An LZMA range encoder (the "alone" stream form), enough for runs: bits
  with adaptive 11-bit probabilities, and bit trees.
**/
class RANGE_ENCODER {
public:
  BYTES  Out;

  VOID
  Bit (
    uint16_t  &Probability,
    unsigned  Value
    )
  {
    uint32_t Bound = (mRange >> 11) * Probability;
    if (Value == 0) {
      mRange      = Bound;
      Probability = static_cast<uint16_t>(Probability + ((2048 - Probability) >> 5));
    } else {
      mLow       += Bound;
      mRange     -= Bound;
      Probability = static_cast<uint16_t>(Probability - (Probability >> 5));
    }
    while (mRange < (1u << 24)) {
      mRange <<= 8;
      ShiftLow ();
    }
  }

  VOID
  Tree (
    uint16_t  *Probabilities,
    unsigned  Bits,
    unsigned  Value
    )
  {
    unsigned Node = 1;
    for (unsigned Index = Bits; Index-- > 0;) {
      unsigned Next = (Value >> Index) & 1;
      Bit (Probabilities[Node], Next);
      Node = (Node << 1) | Next;
    }
  }

  VOID
  Flush ()
  {
    for (int Index = 0; Index < 5; Index++) {
      ShiftLow ();
    }
  }

private:
  uint64_t  mLow       = 0;
  uint32_t  mRange     = 0xFFFFFFFFu;
  uint8_t   mCache     = 0;
  uint64_t  mCacheSize = 1;

  VOID
  ShiftLow ()
  {
    if (static_cast<uint32_t>(mLow) < 0xFF000000u || (mLow >> 32) != 0) {
      uint8_t Carry = static_cast<uint8_t>(mLow >> 32);
      uint8_t Byte  = mCache;
      do {
        Out.push_back (static_cast<uint8_t>(Byte + Carry));
        Byte = 0xFF;
      } while (--mCacheSize != 0);
      mCache = static_cast<uint8_t>(mLow >> 24);
    }
    mCacheSize++;
    mLow = (mLow & 0x00FFFFFFu) << 8;
  }
};

/** The length coder: choice bits, then 3, 3 or 8 bits (lengths 2-9, 10-17, 18-273). **/
struct LENGTH_CODER {
  uint16_t  Choice = 1024, Choice2 = 1024;
  uint16_t  Low[8], Mid[8], High[256];

  LENGTH_CODER ()
  {
    std::fill (std::begin (Low), std::end (Low), 1024);
    std::fill (std::begin (Mid), std::end (Mid), 1024);
    std::fill (std::begin (High), std::end (High), 1024);
  }

  VOID
  Encode (
    RANGE_ENCODER  &Rc,
    unsigned       Length
    )
  {
    unsigned Value = Length - 2;
    if (Value < 8) {
      Rc.Bit (Choice, 0);
      Rc.Tree (Low, 3, Value);
    } else if (Value < 16) {
      Rc.Bit (Choice, 1);
      Rc.Bit (Choice2, 0);
      Rc.Tree (Mid, 3, Value - 8);
    } else {
      Rc.Bit (Choice, 1);
      Rc.Bit (Choice2, 1);
      Rc.Tree (High, 8, Value - 16);
    }
  }
};

/**
  An LZMA stream (properties lc 0 lp 0 pb 0, a 64 KiB dictionary, the size
  in its header) of Size bytes: Literals, then their last Period bytes
  (1-4) over and over: one match at distance Period, then matches of up to
  273 bytes at the same distance.
**/
BYTES
RunStream (
  const BYTES  &Literals,
  unsigned     Period,
  uint64_t     Size
  )
{
  RANGE_ENCODER Rc;
  uint16_t      IsMatch[12], IsRep[12], IsRepG0[12], IsRep0Long[12], Literal[0x300], Slot[4][64];
  for (uint16_t *Row : { IsMatch, IsRep, IsRepG0, IsRep0Long }) {
    std::fill (Row, Row + 12, 1024);
  }
  std::fill (std::begin (Literal), std::end (Literal), 1024);
  for (auto &Row : Slot) {
    std::fill (std::begin (Row), std::end (Row), 1024);
  }
  LENGTH_CODER MatchLength, RepLength;
  for (uint8_t Byte : Literals) {
    Rc.Bit (IsMatch[0], 0);                 // literals only at the start: state 0 throughout
    Rc.Tree (Literal, 8, Byte);
  }
  uint64_t Left  = Size - Literals.size ();
  unsigned State = 0;
  bool     First = true;
  while (Left > 0) {
    unsigned Length = Left > 273 ? (Left - 273 >= 2 ? 273 : 271) : static_cast<unsigned>(Left);
    Rc.Bit (IsMatch[State], 1);
    if (First) {
      Rc.Bit (IsRep[State], 0);
      MatchLength.Encode (Rc, Length);
      Rc.Tree (Slot[std::min (Length - 2, 3u)], 6, Period - 1);     // distances 1-4: the slot is the distance - 1
      State = 7;
      First = false;
    } else {
      Rc.Bit (IsRep[State], 1);
      Rc.Bit (IsRepG0[State], 0);
      Rc.Bit (IsRep0Long[State], 1);
      RepLength.Encode (Rc, Length);
      State = State < 7 ? 8 : 11;
    }
    Left -= Length;
  }
  Rc.Flush ();
  BYTES Stream = { 0x00, 0x00, 0x00, 0x01, 0x00 };
  for (int Index = 0; Index < 8; Index++) {
    Stream.push_back (static_cast<uint8_t>(Size >> (8 * Index)));
  }
  Stream.insert (Stream.end (), Rc.Out.begin (), Rc.Out.end ());
  return Stream;
}

/** A GUID-defined LZMA section around Stream (processing required, data after the 24 header bytes). **/
BYTES
LzmaSection (
  const BYTES  &Stream
  )
{
  flash::GUID Lzma;
  setup::ParseGuid (flash::LZMA_SECTION_GUID_TEXT, &Lzma);
  BYTES Body (Lzma.Bytes.begin (), Lzma.Bytes.end ());
  Body.insert (Body.end (), { 24, 0, 1, 0 });
  Body.insert (Body.end (), Stream.begin (), Stream.end ());
  return flash::MakeSection (flash::SECTION_GUID_DEFINED, Body);
}

flash::GUID
Name (
  uint32_t  Number
  )
{
  flash::GUID Guid;
  setup::ParseGuid ("8E4E0000-0000-4000-8000-000000000000", &Guid);
  std::memcpy (Guid.Bytes.data (), &Number, sizeof Number);
  return Guid;
}

/** A volume of Length bytes around File, then copies of Copy (8-byte aligned) while they fit. **/
BYTES
VolumeOf (
  const BYTES  &File,
  size_t       Length,
  const BYTES  &Copy = BYTES ()
  )
{
  BYTES       Volume;
  std::string Error;
  EXPECT_TRUE (flash::BuildVolumeAroundFile (File, Length, &Volume, &Error)) << Error;
  size_t Offset = 0x48 + (File.size () + 7) / 8 * 8;
  while (!Copy.empty () && Offset + Copy.size () <= Volume.size ()) {
    std::copy (Copy.begin (), Copy.end (), Volume.begin () + static_cast<std::ptrdiff_t>(Offset));
    Offset += (Copy.size () + 7) / 8 * 8;
  }
  return Volume;
}

/** 4-byte raw sections (size 4, type 19h) decoded from one stream of Bytes bytes. **/
BYTES
FourByteSections (
  uint64_t  Bytes
  )
{
  return LzmaSection (RunStream ({ 0x04, 0x00, 0x00, 0x19 }, 4, Bytes));
}

struct TREE_CASE {
  const char  *Name;
  const char  *What;
  BYTES       (*Make) ();
  const char  *Listed;     // a line `flash show` must print
  bool        Edits;       // add, replace, remove and extract succeed
};

const TREE_CASE CASES[] = {
  { "LzmaOf512MiBOf4ByteSections", "an LZMA section decoding to 512 MiB of 4-byte raw sections", [] {
      return VolumeOf (flash::MakeFfsFile (Name (1), 0x02, 0, FourByteSections (512 * MIB)), 128u << 10);
    },
    // 2^27 raw sections; the tree keeps the volume, the file, the LZMA section and 32765 of them
    "  ... 134184963 more sections not listed (the tree keeps 32768 volumes, files and sections at most)", false },
  { "LzmaOf512MiBInOneSection", "an LZMA section decoding to one raw section of 512 MiB", [] {
      //
      // A raw section of the extended size form: FFFFFFh, type 19h, then
      // its 32-bit size (512 MiB); its body zeros.
      //
      BYTES Header = { 0xFF, 0xFF, 0xFF, 0x19, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00 };
      return VolumeOf (flash::MakeFfsFile (Name (1), 0x02, 0, LzmaSection (RunStream (Header, 4, 512 * MIB))), 128u << 10);
    },
    "        section at decoded+0x0: 0x19 RAW, 0x20000000 bytes (extended size)", true },
  { "LzmaSectionsPastTheDecodeBound", "64 MiB of files, each with an LZMA section of 4 MiB of 4-byte sections", [] {
      const BYTES Section = FourByteSections (4 * MIB);
      return VolumeOf (flash::MakeFfsFile (Name (1), 0x02, 0, Section), 64 * MIB,
                       flash::MakeFfsFile (Name (2), 0x02, 0, Section));
    },
    "note: decoding stopped at 536870912 bytes decoded in all", false },
  { "MillionsOfFiles", "one 64 MiB volume of 2.8 million 24-byte files", [] {
      return VolumeOf (flash::MakeFfsFile (Name (1), 0x01, 0, BYTES ()), 64 * MIB,
                       flash::MakeFfsFile (Name (2), 0x01, 0, BYTES ()));
    },
    // (64 MiB - 72) / 24 = 2,796,199 files; the tree keeps the volume and 32767 of them
    "  ... 2763432 more files not listed (the tree keeps 32768 volumes, files and sections at most)", false },
  { "MillionsOfSections", "a 64 MiB volume of four files of 4 million 4-byte sections each", [] {
      BYTES Body;
      for (size_t Index = 0; Index < (16 * MIB - 4096) / 4; Index++) {
        Body.insert (Body.end (), { 0x04, 0x00, 0x00, 0x19 });
      }
      return VolumeOf (flash::MakeFfsFile (Name (1), 0x02, 0, Body), 64 * MIB, flash::MakeFfsFile (Name (2), 0x02, 0, Body));
    },
    // files of 24 + 16,773,120 bytes: four fit, 4 x 4,193,280 raw sections; the tree keeps the volume,
    // the first file and 32766 of its sections
    "  ... 16740354 more sections not listed (the tree keeps 32768 volumes, files and sections at most)", false },
  { "AprioriFileOfAMillionEntries", "a PEI apriori file listing a million files", [] {
      BYTES List (16 * MIB - 4096, 0x5A);
      flash::GUID Apriori;
      setup::ParseGuid (flash::PEI_APRIORI_FILE_GUID_TEXT, &Apriori);
      return VolumeOf (flash::MakeFfsFile (Apriori, 0x02, 0, flash::MakeSection (flash::SECTION_RAW, List)), 64 * MIB);
    },
    // (16 MiB - 4096) / 16 = 1,048,320 entries, 256 listed
    "        ... 1048064 more apriori entries not listed", true },
};

using measured::USAGE;

pid_t
Start (
  const std::vector<std::string>  &Arguments,
  const fs::path                  &Out
  )
{
  return measured::StartProgram (PLATFORMINFO_SIM_EXE, Arguments, Out);
}

VOID
PrintTo (
  const TREE_CASE  &Case,
  std::ostream     *Out
  )
{
  *Out << Case.Name;
}

class BoundedTreeTest : public CliTest, public ::testing::WithParamInterface<TREE_CASE> {
};

TEST_P (BoundedTreeTest, ImageCommandsKeepTimeAndMemoryBoundedWhateverTheTreeHolds)
{
  const TREE_CASE &Case = GetParam ();
  SCOPED_TRACE (Case.What);
  if (std::string (Case.Name).find ("Lzma") != std::string::npos && !flash::LzmaAvailable ()) {
    GTEST_SKIP () << "this build has no liblzma (the -m32 build): LZMA sections are not looked into";
  }
  const fs::path Image = mDir / "image.bin";
  const fs::path Added = mDir / "added.ffs";
  {
    BYTES         Bytes = Case.Make ();
    std::ofstream File (Image, std::ios::binary | std::ios::trunc);
    File.write (reinterpret_cast<const char *>(Bytes.data ()), static_cast<std::streamsize>(Bytes.size ()));
    ASSERT_TRUE (File.good ()) << "the image was not written";
    BYTES         Small = flash::MakeFfsFile (Name (9), 0x01, 0, BYTES (16, 0x42));
    BYTES         Again = flash::MakeFfsFile (Name (1), 0x02, 0, flash::MakeSection (flash::SECTION_RAW, BYTES (8, 1)));
    std::ofstream (Added, std::ios::binary).write (reinterpret_cast<const char *>(Small.data ()),
                                                    static_cast<std::streamsize>(Small.size ()));
    std::ofstream (mDir / "replace.ffs", std::ios::binary)
      .write (reinterpret_cast<const char *>(Again.data ()), static_cast<std::streamsize>(Again.size ()));
  }
  const std::string Apriori = flash::PEI_APRIORI_FILE_GUID_TEXT;
  const std::string First   = Case.Name == std::string ("AprioriFileOfAMillionEntries") ? Apriori
                                                                                        : setup::GuidText (Name (1));
  const std::vector<std::vector<std::string>> Commands = {
    { "flash", "show", "--limit", "0", Image.string () },
    { "flash", "show", "--json", Image.string () },
    { "flash", "add", Image.string (), Added.string (), "-o", (mDir / "add.bin").string () },
    { "flash", "replace", Image.string (), (mDir / "replace.ffs").string (), "-o", (mDir / "replace.bin").string () },
    { "flash", "remove", Image.string (), First, "-o", (mDir / "remove.bin").string () },
    { "flash", "extract", Image.string (), First, "-o", (mDir / "extract.ffs").string () },
  };
  constexpr size_t AT_ONCE = 3;
  for (size_t Batch = 0; Batch < Commands.size (); Batch += AT_ONCE) {
    std::vector<pid_t> Children;
    for (size_t Index = Batch; Index < Commands.size () && Index < Batch + AT_ONCE; Index++) {
      Children.push_back (Start (Commands[Index], mDir / ("out" + std::to_string (Index))));
    }
    for (size_t Index = Batch; Index < Batch + Children.size (); Index++) {
      const auto &Command = Commands[Index];
      SCOPED_TRACE (Command[0] + " " + Command[1] + " " + Command[2]);
      USAGE Usage = measured::WaitMeasured (Children[Index - Batch], mDir / ("out" + std::to_string (Index)));
      EXPECT_TRUE (Usage.Exited) << "the program did not end by itself";
      if (!Usage.Exited) {
        continue;
      }
      //
      // The show commands list; the edits succeed on an image the tree holds
      // whole, and refuse one it holds only in part.
      //
      const bool Edit = Index >= 2;
      const bool Replace = Index == 3;
      EXPECT_EQ (Usage.Exit, !Edit || (Case.Edits && !(Replace && First == Apriori)) ? 0 : 2);
      EXPECT_LT (Usage.CpuSeconds, SECONDS_MAX);
      EXPECT_LT (Usage.PeakKib, PEAK_KIB_MAX);
      EXPECT_LT (Usage.OutputBytes, OUTPUT_BYTES_MAX);
    }
  }
  const std::string Listing = ReadText (mDir / "out0");
  EXPECT_NE (Listing.find (std::string (Case.Listed) + "\n"), std::string::npos) << Listing.substr (Listing.size () - std::min<size_t> (Listing.size (), 800));
  nlohmann::json Json = nlohmann::json::parse (ReadText (mDir / "out1"), nullptr, false);
  ASSERT_FALSE (Json.is_discarded ()) << "flash show --json is not JSON";
  EXPECT_LE (Json["nodes"].size (), flash::TREE_MAX_NODES);
  EXPECT_EQ (Json["left_out"]["volumes"].get<size_t> () + Json["left_out"]["files"].get<size_t> () +
             Json["left_out"]["sections"].get<size_t> () == 0,
             Json["nodes"].size () < flash::TREE_MAX_NODES);
}

INSTANTIATE_TEST_SUITE_P (
  HostileTrees,
  BoundedTreeTest,
  ::testing::ValuesIn (CASES),
  [](const ::testing::TestParamInfo<TREE_CASE> &Info) { return std::string (Info.param.Name); }
  );

} // namespace
