/** @file
  The flash image provider: the volumes of a board's flash image reach the
  PEI Foundation in image order, damaged ones stay out, and a bare defaults
  file given as well is served first.
**/
#include <Board/BoardDescription.h>
#include <Board/Boot.h>
#include <Formats/FirmwareVolume/FlashImage.h>

#include <Library/PeiServicesLib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <vector>

namespace {

using BYTES = std::vector<uint8_t>;

/** A FREEFORM file named Name with a body of Size bytes of Fill, in a 4 KiB volume. **/
BYTES
OneFileVolume (
  const char  *Name,
  size_t      Size,
  uint8_t     Fill
  )
{
  flash::VOLUME_FILE File;
  EXPECT_TRUE (setup::ParseGuid (Name, &File.Name));
  File.Type = 0x02;
  File.Body.assign (Size, Fill);
  BYTES       Volume;
  std::string Error;
  EXPECT_TRUE (flash::BuildVolume ({ File }, 0, &Volume, &Error)) << Error;
  return Volume;
}

/** The first body byte of each FREEFORM file the module would find, volume by volume. **/
std::vector<uint8_t>
BootAndListFiles (
  const sim::BOARD_DESCRIPTION  &Board
  )
{
  std::vector<uint8_t> Seen;
  sim::BOOT_OPTIONS    Options;
  Options.AfterEntry = [&](VOID *) {
    EFI_PEI_FV_HANDLE Volume = nullptr;
    for (UINTN Instance = 0; PeiServicesFfsFindNextVolume (Instance, &Volume) == EFI_SUCCESS; Instance++) {
      EFI_PEI_FILE_HANDLE File = nullptr;
      while (PeiServicesFfsFindNextFile (EFI_FV_FILETYPE_FREEFORM, Volume, &File) == EFI_SUCCESS) {
        Seen.push_back (static_cast<const uint8_t *>(File)[sizeof (EFI_FFS_FILE_HEADER)]);
      }
    }
  };
  sim::RunBoot (Board, Options);
  return Seen;
}

TEST (FlashVolumes, VolumesReachThePeiFoundationInImageOrderAndDamagedOnesStayOut)
{
  BYTES A = OneFileVolume ("77777777-0000-0000-0000-00000000000A", 16, 0xA1);
  BYTES B = OneFileVolume ("77777777-0000-0000-0000-00000000000B", 16, 0xB1);
  BYTES C = OneFileVolume ("77777777-0000-0000-0000-00000000000C", 16, 0xC1);
  C[50] ^= 0x01;                                                // header checksum
  BYTES Image (0x800, 0xFF);
  for (const BYTES &Piece : { A, BYTES (0x18, 0xFF), C, B }) {
    Image.insert (Image.end (), Piece.begin (), Piece.end ());
  }

  sim::BOARD_DESCRIPTION Board;
  Board.FlashImage = Image;
  EXPECT_EQ (BootAndListFiles (Board), (std::vector<uint8_t>{ 0xA1, 0xB1 }));

  // A bare defaults file given as well comes first: its volume is instance 0.
  BYTES Bare (24 + 8, 0xD1);
  Bare[18] = 0x02;
  Bare[20] = static_cast<uint8_t>(Bare.size ());
  Bare[21] = Bare[22] = 0;
  Board.SetupDefaultsFile = Bare;
  EXPECT_EQ (BootAndListFiles (Board), (std::vector<uint8_t>{ 0xD1, 0xA1, 0xB1 }));

  // The report names each volume and why one is left out.
  sim::BOOT_RESULT Result = sim::RunBoot (Board);
  const sim::REPORT_PART *Flash = nullptr;
  for (const sim::REPORT_PART &Part : Result.Parts) {
    Flash = Part.JsonKey == "flash" ? &Part : Flash;
  }
  ASSERT_NE (Flash, nullptr);
  ASSERT_EQ (Flash->Lines.size (), 4u);
  EXPECT_NE (Flash->Lines[0].find ("3 volume header(s), 2 handed to the PEI Foundation"), std::string::npos)
    << Flash->Lines[0];
  EXPECT_NE (Flash->Lines[1].find ("#0 at 0x800: FFSv2, 0x1000 bytes, 1 file: volume instance 1"), std::string::npos)
    << Flash->Lines[1];
  EXPECT_NE (Flash->Lines[2].find ("#1 at 0x1818: damaged, header checksum wrong"), std::string::npos)
    << Flash->Lines[2];
  EXPECT_NE (Flash->Lines[3].find ("volume instance 2"), std::string::npos) << Flash->Lines[3];
}

const sim::REPORT_PART *
FlashPart (
  const sim::BOOT_RESULT  &Result
  )
{
  const sim::REPORT_PART *Flash = nullptr;
  for (const sim::REPORT_PART &Part : Result.Parts) {
    Flash = Part.JsonKey == "flash" ? &Part : Flash;
  }
  return Flash;
}

TEST (FlashVolumes, AnEmptyImageHandsNothingAndReadsNothing)
{
  // An empty file (or /dev/null) as the image: no bytes to copy, no volume.
  sim::BOARD_DESCRIPTION Board;
  Board.FlashImage = BYTES ();
  sim::BOOT_RESULT Result = sim::RunBoot (Board);
  EXPECT_TRUE (Result.ModuleRan);
  const sim::REPORT_PART *Flash = FlashPart (Result);
  ASSERT_NE (Flash, nullptr);
  ASSERT_FALSE (Flash->Lines.empty ());
  EXPECT_EQ (Flash->Lines[0].rfind ("0 bytes: 0 volume header(s), 0 handed to the PEI Foundation", 0), 0u)
    << Flash->Lines[0];
}

TEST (FlashVolumes, VolumesPastThoseThePeiFoundationHoldsAreReportedRefused)
{
  // 39 empty volumes, then the one with a defaults file: the PEI Foundation
  // holds 32 volumes and refuses the rest with EFI_VOLUME_FULL (8000000Bh).
  BYTES Image;
  for (int Index = 0; Index < 39; Index++) {
    BYTES Empty = OneFileVolume ("77777777-0000-0000-0000-000000000001", 16, static_cast<uint8_t>(Index));
    Image.insert (Image.end (), Empty.begin (), Empty.end ());
  }
  BYTES Last = OneFileVolume ("77777777-0000-0000-0000-0000000000FF", 16, 0xEE);
  Image.insert (Image.end (), Last.begin (), Last.end ());

  sim::BOARD_DESCRIPTION Board;
  Board.FlashImage = Image;
  std::vector<uint8_t> Seen = BootAndListFiles (Board);
  ASSERT_EQ (Seen.size (), 32u);
  EXPECT_EQ (Seen.back (), 31u);

  sim::BOOT_RESULT        Result = sim::RunBoot (Board);
  const sim::REPORT_PART *Flash  = FlashPart (Result);
  ASSERT_NE (Flash, nullptr);
  EXPECT_NE (Flash->Lines[0].find ("40 volume header(s), 32 handed to the PEI Foundation, 8 refused or not handed"),
             std::string::npos) << Flash->Lines[0];
  ASSERT_GE (Flash->Lines.size (), 41u);
  EXPECT_NE (Flash->Lines[33].find ("#32 at "), std::string::npos) << Flash->Lines[33];
  EXPECT_NE (Flash->Lines[33].find ("refused by the PEI Foundation (0x8000000B EFI_VOLUME_FULL"), std::string::npos)
    << Flash->Lines[33];
  ASSERT_NE (Flash->Json, nullptr);
  const auto &Volumes = (*Flash->Json)["volumes"];
  EXPECT_EQ (Volumes[31]["status"], "handed");
  EXPECT_EQ (Volumes[32]["status"], "refused");
  EXPECT_EQ (Volumes[32]["pei_status"], "0x8000000B");
  EXPECT_EQ ((*Flash->Json)["handed"], 32);
  EXPECT_EQ ((*Flash->Json)["refused"], 8);
}

} // namespace
