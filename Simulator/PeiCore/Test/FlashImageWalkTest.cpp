/** @file
  The flash image listing and the PEI Foundation model agree: the files a
  listing marks complete (pad files aside) are the files the model's search
  returns, whatever state, checksum or size a file in the middle has.
**/
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/FirmwareVolume/Test/VolumeTestBytes.h>
#include <PeiCore/PeiFoundation.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace flash;
using volume_test::PutLe;
using volume_test::Reseal;

using BYTES = std::vector<uint8_t>;

//
// Fixed by the firmware volume and FFS formats, written out from their text.
//
constexpr size_t EXT_HEADER_OFFSET    = 52;
constexpr size_t HEADER_LENGTH        = 72;   // fixed part, one block map entry, terminator

VOLUME_FILE
File (
  const char  *Name,
  uint8_t     Type,
  size_t      BodySize,
  uint8_t     Fill
  )
{
  VOLUME_FILE Out{ {}, Type, BYTES (BodySize, Fill) };
  EXPECT_TRUE (setup::ParseGuid (Name, &Out.Name)) << Name;
  return Out;
}

BYTES
Volume (
  const std::vector<VOLUME_FILE>  &Files
  )
{
  BYTES       Out;
  std::string Error;
  EXPECT_TRUE (BuildVolume (Files, 0, &Out, &Error)) << Error;
  return Out;
}

/** The FREEFORM files the PEI Foundation model returns for a volume, by offset. **/
std::vector<size_t>
ModelWalk (
  BYTES  Bytes
  )
{
  std::vector<UINT64>       Aligned ((Bytes.size () + 7) / 8);
  std::memcpy (Aligned.data (), Bytes.data (), Bytes.size ());
  static peicore::PEI_FOUNDATION  Pei;
  peicore::PEI_FOUNDATION_CONFIG  Config{};
  std::vector<UINT64>             HobMemory (512);
  Config.HobMemory     = reinterpret_cast<UINT8 *>(HobMemory.data ());
  Config.HobMemorySize = HobMemory.size () * 8;
  EXPECT_EQ (Pei.Initialize (Config), EFI_SUCCESS);
  EXPECT_EQ (Pei.AddFirmwareVolume (Aligned.data (), Bytes.size ()), EFI_SUCCESS);

  std::vector<size_t> Offsets;
  EFI_PEI_FILE_HANDLE File = nullptr;
  while (Pei.FfsFindNextFile (EFI_FV_FILETYPE_ALL, Aligned.data (), &File) == EFI_SUCCESS) {
    Offsets.push_back (static_cast<size_t>(static_cast<const UINT8 *>(File) -
                                           reinterpret_cast<const UINT8 *>(Aligned.data ())));
  }
  return Offsets;
}

std::vector<size_t>
ListedWalk (
  const BYTES  &Bytes
  )
{
  std::vector<size_t> Offsets;
  IMAGE_VIEW          View = ScanFlashImage (Bytes);
  EXPECT_EQ (View.Volumes.size (), 1u);
  for (const FILE_VIEW &File : View.Volumes.at (0).Files) {
    if (File.Complete && File.Type != 0xF0) {
      Offsets.push_back (File.Offset);
    }
  }
  return Offsets;
}

TEST (FlashImageWalk, ListsTheFilesThePeiFoundationReturns)
{
  //
  // Four files A B C D after the header; each case changes B (at 0x68) or
  // the header, and the listing and the model agree on what a search finds.
  //
  const std::vector<VOLUME_FILE> Files = {
    File ("44444444-0000-0000-0000-00000000000A", 0x02, 40, 0xA0),
    File ("44444444-0000-0000-0000-00000000000B", 0x02, 40, 0xB0),
    File ("44444444-0000-0000-0000-00000000000C", 0x01, 40, 0xC0),
    File ("44444444-0000-0000-0000-00000000000D", 0x02, 40, 0xD0),
  };
  constexpr size_t A = HEADER_LENGTH, B = A + 64, C = B + 64, D = C + 64;
  struct CASE {
    const char                      *What;
    std::function<void (BYTES &)>   Change;
    std::vector<size_t>             Found;
  };
  auto SetState = [] (BYTES &V, size_t At, uint8_t Stored) { V[At + 23] = Stored; };
  const CASE Cases[] = {
    { "sound",                    [] (BYTES &) {},                                  { A, B, C, D } },
    { "B deleted",                [&] (BYTES &V) { SetState (V, B, 0xE8); },        { A, C, D } },
    { "B header only",            [&] (BYTES &V) { SetState (V, B, 0xFC); },        { A, C, D } },
    // The walk steps over the header alone and meets B's data: no size it can take.
    { "B under construction",     [&] (BYTES &V) { SetState (V, B, 0xFE); },        { A } },
    { "B header checksum wrong",  [] (BYTES &V) { V[B + 16] ^= 0x01; },             { A } },
    { "B never written",          [&] (BYTES &V) { SetState (V, B, 0xFF); },        { A } },
    { "B size past the end",      [] (BYTES &V) { V[B + 22] = 0x10; },              { A } },
    { "file checksum not 0xAA",   [] (BYTES &V) { V[B + 17] = 0x00; },              { A, B, C, D } },
    { "extended header after the block map", [] (BYTES &V) {
        // A 24-byte extended header at 72 turns A's first 24 bytes into it.
        PutLe (&V, EXT_HEADER_OFFSET, HEADER_LENGTH, 2);
        PutLe (&V, HEADER_LENGTH + 16, 64, 4);
        Reseal (&V, 0); },                                                              { B, C, D } },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    BYTES V = Volume (Files);
    Case.Change (V);
    EXPECT_EQ (ListedWalk (V), Case.Found);
    EXPECT_EQ (ModelWalk (V), Case.Found);
  }

  // The listing says what it saw.
  BYTES V = Volume (Files);
  V[B + 17] = 0x00;
  IMAGE_VIEW View = ScanFlashImage (V);
  EXPECT_FALSE (View.Volumes[0].Files[1].FileChecksumOk);
  EXPECT_NE (ShowFlashImage (View).find ("file checksum wrong"), std::string::npos);
  V[B + 16] ^= 0x01;
  View = ScanFlashImage (V);
  EXPECT_EQ (View.Volumes[0].WalkEnd, B);
  EXPECT_NE (ShowFlashImage (View).find ("a file header checksum wrong: the walk ends"), std::string::npos);
}

} // namespace
