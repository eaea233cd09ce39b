/** @file
  The tree's bounds: past its node bound a tree counts volumes, files and
  sections instead of keeping them, says so in the listing and in JSON,
  and the commands that need every file refuse it; an LZMA stream's
  dictionary is never larger than its output.
**/
#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashAdd.h>
#include <Formats/FirmwareVolume/FlashImage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace flash;
using BYTES = std::vector<uint8_t>;

/** The tree limits for one test, the tools' restored after it. **/
class TreeBoundsTest : public ::testing::Test {
protected:
  void TearDown () override { SetTreeLimits (TREE_LIMITS ()); }
};

GUID
Numbered (
  uint8_t  Number
  )
{
  GUID Guid;
  setup::ParseGuid ("7B000000-0000-4000-8000-000000000000", &Guid);
  Guid.Bytes[0] = Number;
  return Guid;
}

/** A volume of Files RAW files of 8 bytes each, named 1, 2, ... **/
BYTES
VolumeOfFiles (
  size_t  Files
  )
{
  std::vector<VOLUME_FILE> List;
  for (size_t Index = 0; Index < Files; Index++) {
    VOLUME_FILE File;
    File.Name = Numbered (static_cast<uint8_t>(Index + 1));
    File.Type = FFS_TYPE_RAW;
    File.Body = BYTES (8, static_cast<uint8_t>(Index));
    List.push_back (File);
  }
  BYTES       Volume;
  std::string Error;
  EXPECT_TRUE (BuildVolume (List, 0x1000, &Volume, &Error)) << Error;
  return Volume;
}

TEST_F (TreeBoundsTest, PastTheNodeBoundFilesAreCountedListedAsLeftOutAndEditsRefused)
{
  TREE_LIMITS Limits;
  Limits.MaxNodes = 10;
  SetTreeLimits (Limits);

  //
  // 20 files: the volume and the first 9 files are kept, 11 files counted.
  //
  const BYTES Image = VolumeOfFiles (20);
  FFS_TREE    Tree  = ParseFfsTree (Image);
  ASSERT_EQ (Tree.Nodes.size (), 10u);
  EXPECT_EQ (Tree.Nodes.back ().Name, Numbered (9));
  EXPECT_EQ (Tree.FilesLeftOut, 11u);
  EXPECT_EQ (Tree.VolumesLeftOut + Tree.SectionsLeftOut, 0u);
  const std::string Text = ShowFfsTree (Tree, 0);
  EXPECT_NE (Text.find ("1 volume(s), 20 file(s), 0 section(s)"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("  ... 11 more files not listed (the tree keeps 10 volumes, files and sections at most)\n"),
             std::string::npos) << Text;

  ADD_RESULT  Result;
  std::string Error;
  EXPECT_FALSE (AddFfsFile (Image, MakeFfsFile (Numbered (99), FFS_TYPE_RAW, 0, BYTES (4, 1)), ADD_OPTIONS (), &Result,
                            &Error));
  EXPECT_NE (Error.find ("the image holds more than 10 volumes, files and sections (11 more were counted, not read)"),
             std::string::npos) << Error;
  EXTRACT_REQUEST Request;
  Request.File = setup::GuidText (Numbered (1));
  BYTES       Out;
  std::string What;
  EXPECT_FALSE (ExtractFromImage (Image, Request, &Out, &What, &Error));
  EXPECT_NE (Error.find ("more than 10 volumes"), std::string::npos) << Error;

  //
  // Within the bound the same image is kept whole and edited.
  //
  SetTreeLimits (TREE_LIMITS ());
  Tree = ParseFfsTree (Image);
  EXPECT_EQ (Tree.Nodes.size (), 21u);
  EXPECT_EQ (Tree.LeftOut (), 0u);
  EXPECT_EQ (ShowFfsTree (Tree, 0).find ("not listed"), std::string::npos);
  EXPECT_TRUE (ExtractFromImage (Image, Request, &Out, &What, &Error)) << Error;
}

TEST_F (TreeBoundsTest, CountedSectionsInsideCompressedSectionsAreDecodedWithinTheBound)
{
  if (!LzmaAvailable ()) {
    GTEST_SKIP () << "this build has no liblzma (the -m32 build)";
  }
  //
  // One file: an LZMA section holding 100 raw sections of 4 bytes. With a
  // bound of 5 nodes the tree keeps the volume, the file, the LZMA section
  // and 2 raw sections, and counts 98; the decoded bytes past them are not
  // kept.
  //
  BYTES Raw;
  for (int Index = 0; Index < 100; Index++) {
    Raw.insert (Raw.end (), { 0x04, 0x00, 0x00, 0x19 });
  }
  BYTES       Section;
  std::string Error;
  ASSERT_TRUE (MakeLzmaSection (Raw, DefaultLzmaParams (), &Section, &Error)) << Error;
  std::vector<VOLUME_FILE> Files (1);
  Files[0].Name = Numbered (1);
  Files[0].Type = 0x02;
  Files[0].Body = Section;
  BYTES Image;
  ASSERT_TRUE (BuildVolume (Files, 0x1000, &Image, &Error)) << Error;

  TREE_LIMITS Limits;
  Limits.MaxNodes = 5;
  SetTreeLimits (Limits);
  FFS_TREE Tree = ParseFfsTree (Image);
  ASSERT_EQ (Tree.Nodes.size (), 5u);
  EXPECT_EQ (Tree.SectionsLeftOut, 98u);
  EXPECT_EQ (Tree.DecodedBytes, 400u);
  const TREE_NODE &Lzma = Tree.Nodes[2];
  ASSERT_TRUE (Lzma.IsLzma);
  EXPECT_EQ (Lzma.DecodedSize, 400u);
  EXPECT_EQ (Tree.Buffers[static_cast<size_t>(Lzma.DecodedBuffer)].size (), 8u);     // the two kept sections
  EXPECT_NE (ShowFfsTree (Tree, 0).find ("0x190 bytes decoded"), std::string::npos);

  //
  // A decode bound below the stream's size: not looked into, noted once.
  //
  Limits.MaxNodes        = TREE_MAX_NODES;
  Limits.MaxDecodedBytes = 399;
  SetTreeLimits (Limits);
  Tree = ParseFfsTree (Image);
  EXPECT_EQ (Tree.DecodedBytes, 0u);
  ASSERT_EQ (Tree.Notes.size (), 1u);
  EXPECT_EQ (Tree.Notes[0], "decoding stopped at 399 bytes decoded in all");
}

TEST (LzmaStream, ADictionaryLargerThanTheOutputIsCutToTheOutput)
{
  if (!LzmaAvailable ()) {
    GTEST_SKIP () << "this build has no liblzma (the -m32 build)";
  }
  BYTES Data (5000);
  for (size_t Index = 0; Index < Data.size (); Index++) {
    Data[Index] = static_cast<uint8_t>(Index * 13);
  }
  BYTES       Stream;
  std::string Error;
  ASSERT_TRUE (LzmaEncode (Data, DefaultLzmaParams (), &Stream, &Error)) << Error;

  //
  // A header asking a 1 GiB dictionary: more than the decoder takes
  // (64 MiB), but no match of a 5000-byte output reaches further back than
  // 5000 bytes. Of unknown size the stream gives no such bound: refused.
  //
  const uint32_t Huge = 1u << 30;
  for (int Index = 0; Index < 4; Index++) {
    Stream[1 + Index] = static_cast<uint8_t>(Huge >> (8 * Index));
  }
  BYTES       Decoded;
  LZMA_HEADER Header;
  ASSERT_TRUE (LzmaDecode (Stream.data (), Stream.size (), 1u << 20, &Decoded, &Header, &Error)) << Error;
  EXPECT_EQ (Decoded, Data);
  EXPECT_EQ (Header.DictionarySize, Huge);
  std::memset (Stream.data () + 5, 0xFF, 8);
  EXPECT_FALSE (LzmaDecode (Stream.data (), Stream.size (), 1u << 20, &Decoded, &Header, &Error));
  EXPECT_NE (Error.find ("more memory than allowed"), std::string::npos) << Error;
  EXPECT_TRUE (Decoded.empty ());
}

} // namespace
