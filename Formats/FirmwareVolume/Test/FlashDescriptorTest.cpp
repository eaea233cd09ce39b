/** @file
  Full SPI images: the flash descriptor's region table read back as the
  test support wrote it, the volumes taken from the BIOS region only, the
  BIOS region's end at 4 GiB, and the same regions as coreboot's ifdtool
  dumps and extracts them (skipped where ifdtool is not installed).
**/
#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashDescriptor.h>
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/FirmwareVolume/Test/DescriptorTestBytes.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <unistd.h>

namespace {

using descriptor_test::BYTES;
using descriptor_test::DescriptorImage;
namespace fs = std::filesystem;

constexpr uint32_t MIB = 1u << 20;

/** A volume of Length bytes with one raw file, as the volume builder writes it. **/
BYTES
SmallVolume (
  size_t  Length,
  uint8_t Fill
  )
{
  flash::VOLUME_FILE File;
  setup::ParseGuid ("EEEE0000-0000-0000-0000-000000000001", &File.Name);
  File.Type = 0x01;
  File.Body.assign (40, Fill);
  BYTES       Volume;
  std::string Error;
  EXPECT_TRUE (flash::BuildVolume ({ File }, Length, &Volume, &Error)) << Error;
  return Volume;
}

/**
  1 MiB: descriptor 0-FFFh, Platform Data 1000h-1FFFh, ME 2000h-7FFFFh,
  BIOS 80000h-FFFFFh, GbE not defined. A volume in the ME region (never a
  BIOS volume) and two in the BIOS region.
**/
BYTES
SpiImage ()
{
  BYTES Image = DescriptorImage (MIB, { { 0, 0, 0x1000 }, { 4, 0x1000, 0x1000 }, { 2, 0x2000, 0x7E000 },
                                        { 1, 0x80000, 0x80000 } });
  for (size_t Index = 0; Index < 272; Index++) {
    Image[0x1000 + Index] = static_cast<uint8_t>(Index * 3);
  }
  const BYTES Me   = SmallVolume (0x1000, 0x11);
  const BYTES Low  = SmallVolume (0x10000, 0x22);
  const BYTES High = SmallVolume (0x10000, 0x33);
  std::copy (Me.begin (), Me.end (), Image.begin () + 0x10000);
  std::copy (Low.begin (), Low.end (), Image.begin () + 0x80000);
  std::copy (High.begin (), High.end (), Image.begin () + 0xF0000);
  return Image;
}

TEST (FlashDescriptor, ReadsTheRegionTableAndTakesVolumesFromTheBiosRegionOnly)
{
  const BYTES                   Image      = SpiImage ();
  const flash::FLASH_DESCRIPTOR Descriptor = flash::ReadFlashDescriptor (Image.data (), Image.size ());
  ASSERT_TRUE (Descriptor.Found);
  ASSERT_TRUE (Descriptor.Problem.empty ()) << Descriptor.Problem;
  EXPECT_EQ (Descriptor.RegionTable, 0x40u);

  struct EXPECTED {
    int         Index;
    const char  *Name;
    bool        Defined;
    uint32_t    Base;
    uint32_t    Limit;
    bool        Empty;
  };
  const EXPECTED Rows[] = {
    { 0, "Descriptor",    true,  0x00000, 0x00FFF, false },
    { 1, "BIOS",          true,  0x80000, 0xFFFFF, false },
    { 2, "ME",            true,  0x02000, 0x7FFFF, false },
    { 3, "GbE",           false, 0,       0,       false },
    { 4, "Platform Data", true,  0x01000, 0x01FFF, false },
  };
  ASSERT_GE (Descriptor.Regions.size (), 5u);
  for (const EXPECTED &Row : Rows) {
    SCOPED_TRACE (Row.Name);
    const flash::FLASH_REGION &Region = Descriptor.Regions[static_cast<size_t>(Row.Index)];
    EXPECT_EQ (Region.Name, Row.Name);
    EXPECT_EQ (Region.Defined, Row.Defined);
    if (Row.Defined) {
      EXPECT_EQ (Region.Base, Row.Base);
      EXPECT_EQ (Region.Limit, Row.Limit);
      EXPECT_EQ (Region.Empty, Row.Empty);
    }
  }
  EXPECT_EQ (Descriptor.Region (3), nullptr);
  EXPECT_NE (flash::ShowFlashDescriptor (Descriptor).find ("region 4 Platform Data: 0x00001000-0x00001FFF, 0x1000 "
                                                           "bytes, not empty"), std::string::npos);
  EXPECT_NE (flash::ShowFlashDescriptor (Descriptor).find ("region 3 GbE: not defined"), std::string::npos);

  //
  // The volume in the ME region is none of the BIOS region's; the BIOS
  // region's last byte is at FFFFFFFFh.
  //
  flash::IMAGE_VIEW View = flash::ScanFlashImage (Image);
  ASSERT_EQ (View.Volumes.size (), 2u);
  EXPECT_EQ (View.Volumes[0].Offset, 0x80000u);
  EXPECT_EQ (View.Volumes[1].Offset, 0xF0000u);
  EXPECT_EQ (View.Volumes[1].Number, 1);
  flash::FFS_TREE Tree = flash::ParseFfsTree (Image);
  EXPECT_TRUE (Tree.AddressKnown);
  EXPECT_EQ (Tree.Address, (1ull << 32) - MIB);
  std::string Text = flash::ShowFfsTree (Tree, 0);
  EXPECT_LT (Text.find ("region 1 BIOS: 0x00080000-0x000FFFFF, 0x80000 bytes"), Text.find ("volume #0 at 0x80000"))
    << Text;

  //
  // A BIOS region that ends below the image's end still ends at 4 GiB.
  //
  BYTES Short = DescriptorImage (MIB, { { 0, 0, 0x1000 }, { 1, 0x40000, 0x40000 } });
  const BYTES Low = SmallVolume (0x10000, 0x44);
  std::copy (Low.begin (), Low.end (), Short.begin () + 0x40000);
  flash::FFS_TREE ShortTree = flash::ParseFfsTree (Short);
  EXPECT_TRUE (ShortTree.AddressKnown);
  EXPECT_EQ (ShortTree.Address, (1ull << 32) - 0x80000);
}

class IfdtoolCheck : public ::testing::Test {
protected:
  fs::path mDir;

  void
  SetUp () override
  {
    if (std::system ("command -v ifdtool >/dev/null 2>&1") != 0) {
      GTEST_SKIP () << "ifdtool is not installed (Debian package coreboot-utils, which scripts/install-deps.sh "
                       "installs): the descriptor images were not checked against it";
    }
    mDir = fs::temp_directory_path () / ("platforminfo-ifdtool-" + std::to_string (getpid ()));
    fs::create_directories (mDir);
  }

  void
  TearDown () override
  {
    if (!mDir.empty ()) {
      std::error_code Error;
      fs::remove_all (mDir, Error);
    }
  }

  void
  Write (
    const std::string  &Name,
    const BYTES        &Bytes
    )
  {
    std::ofstream (mDir / Name, std::ios::binary).write (reinterpret_cast<const char *>(Bytes.data ()),
                                                          static_cast<std::streamsize>(Bytes.size ()));
  }

  BYTES
  Read (
    const std::string  &Name
    )
  {
    std::ifstream In (mDir / Name, std::ios::binary);
    return BYTES (std::istreambuf_iterator<char> (In), std::istreambuf_iterator<char> ());
  }

  /** The file `ifdtool -x` wrote for region Index ("flashregion_N_<name>.bin"); empty when none. **/
  std::string
  RegionFile (
    int  Index
    )
  {
    const std::string Prefix = "flashregion_" + std::to_string (Index) + "_";
    for (const fs::directory_entry &Entry : fs::directory_iterator (mDir)) {
      const std::string Name = Entry.path ().filename ().string ();
      if (Name.rfind (Prefix, 0) == 0 && Name.size () > 4 && Name.compare (Name.size () - 4, 4, ".bin") == 0) {
        return Name;
      }
    }
    return std::string ();
  }

  std::string
  Run (
    const std::string  &Arguments
    )
  {
    std::string Command = "cd '" + mDir.string () + "' && ifdtool " + Arguments + " >out.txt 2>&1";
    EXPECT_EQ (std::system (Command.c_str ()), 0) << Command;
    std::ifstream In (mDir / "out.txt");
    return std::string (std::istreambuf_iterator<char> (In), std::istreambuf_iterator<char> ());
  }
};

TEST_F (IfdtoolCheck, DumpsExtractsAndInjectsTheSameRegions)
{
  const BYTES Image = SpiImage ();
  Write ("spi.bin", Image);
  const flash::FLASH_DESCRIPTOR Descriptor = flash::ReadFlashDescriptor (Image.data (), Image.size ());

  //
  // -d: "Flash Region N (name): base - limit", "(unused)" for the ones not
  // defined; the first five are those of this generation's descriptor.
  //
  std::string Dump = Run ("-d spi.bin");
  std::regex  Line ("Flash Region ([0-9]+) \\(([^)]*)\\): ([0-9a-f]{8}) - ([0-9a-f]{8})( \\(unused\\))?");
  size_t      Seen = 0;
  for (std::sregex_iterator It (Dump.begin (), Dump.end (), Line), End; It != End; ++It) {
    const int                 Index  = std::stoi ((*It)[1]);
    const flash::FLASH_REGION &Ours  = Descriptor.Regions.at (static_cast<size_t>(Index));
    SCOPED_TRACE ((*It)[0].str ());
    EXPECT_EQ (Ours.Defined, !(*It)[5].matched);
    if (Ours.Defined) {
      EXPECT_EQ (Ours.Base, std::stoul ((*It)[3], nullptr, 16));
      EXPECT_EQ (Ours.Limit, std::stoul ((*It)[4], nullptr, 16));
    }
    Seen++;
  }
  EXPECT_GE (Seen, 5u) << Dump;

  //
  // -x: the bytes of each defined region.
  //
  Run ("-x spi.bin");
  for (int Index : { 1, 2, 4 }) {
    SCOPED_TRACE (Index);
    const std::string Name = RegionFile (Index);
    ASSERT_FALSE (Name.empty ()) << "ifdtool -x wrote no flashregion_" << Index << "_*.bin";
    const flash::FLASH_REGION *Region = Descriptor.Region (Index);
    ASSERT_NE (Region, nullptr);
    EXPECT_EQ (Read (Name), BYTES (Image.begin () + Region->Base, Image.begin () + Region->Limit + 1));
  }

  //
  // -i Platform:FILE: the region this reads as Platform Data holds the
  // file, and the volumes stay as they were.
  //
  BYTES Platform (0x1000, 0xFF);
  for (size_t Index = 0; Index < 272; Index++) {
    Platform[Index] = static_cast<uint8_t>(0xA0 ^ Index);
  }
  Write ("pd.bin", Platform);
  Run ("-i Platform:pd.bin spi.bin");
  const BYTES               Injected = Read ("spi.bin.new");
  flash::FLASH_DESCRIPTOR   After    = flash::ReadFlashDescriptor (Injected.data (), Injected.size ());
  const flash::FLASH_REGION *Region  = After.Region (flash::RegionPlatformData);
  ASSERT_NE (Region, nullptr);
  EXPECT_EQ (BYTES (Injected.begin () + Region->Base, Injected.begin () + Region->Limit + 1), Platform);
  EXPECT_EQ (flash::ScanFlashImage (Injected).Volumes.size (), 2u);
}

} // namespace
