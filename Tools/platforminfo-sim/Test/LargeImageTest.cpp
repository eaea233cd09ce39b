/** @file
  Flash images of real size: any 64 MiB image and any 16 MiB defaults file
  goes through `boot --flash`, `setup show` and `setup show --json` in one
  pass, in bounded memory and with bounded output, whatever it holds. Each
  image is a test of its own (a parallel test run takes them side by side),
  generated once, written to the scratch folder and handed to the three
  commands, which run at the same time; the time and the peak memory of
  each come from the kernel's resource usage of its own process, so running
  them together does not loosen the bounds.
**/
#include "CliFixture.h"
#include "MeasuredRun.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using BYTES = std::vector<uint8_t>;

constexpr size_t MIB = 1u << 20;

//
// Limits for the Debug build. The sanitizer build runs the same images:
// AddressSanitizer keeps shadow memory and checks every access, so its
// bounds are wider; they still catch work or memory that grows faster
// than the input.
//
#if defined (__has_feature)
#if __has_feature (address_sanitizer)
#define LARGE_IMAGE_SANITIZED 1
#endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (LARGE_IMAGE_SANITIZED)
constexpr double CPU_SECONDS_MAX = 20.0;
constexpr long   PEAK_KIB_MAX    = 1200 * 1024;
#elif UINTPTR_MAX == 0xFFFFFFFFu
//
// The -m32 program has half the registers and computes 64-bit offsets in
// pairs: the same single pass costs about half as much again.
//
constexpr double CPU_SECONDS_MAX = 6.0;
constexpr long   PEAK_KIB_MAX    = 300 * 1024;
#else
constexpr double CPU_SECONDS_MAX = 3.0;
constexpr long   PEAK_KIB_MAX    = 300 * 1024;
#endif
/** Whatever the image holds, a listing stays short: counted, not printed. **/
constexpr size_t OUTPUT_BYTES_MAX = 8 * MIB;

//
// Written out from the firmware volume and FFS layouts.
//
constexpr uint8_t FFS2_GUID[16]  = { 0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                     0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3 };
// {1AE42876-008F-4161-B2B7-1C0D15C5EF43}, the setup defaults file
constexpr uint8_t SETUP_FILE[16] = { 0x76, 0x28, 0xE4, 0x1A, 0x8F, 0x00, 0x61, 0x41,
                                     0xB2, 0xB7, 0x1C, 0x0D, 0x15, 0xC5, 0xEF, 0x43 };
constexpr uint8_t OTHER_FILE[16] = { 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33,
                                     0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55 };

VOID
Put (
  BYTES     &To,
  size_t    Offset,
  uint64_t  Value,
  size_t    Bytes
  )
{
  for (size_t Index = 0; Index < Bytes; Index++) {
    To[Offset + Index] = static_cast<uint8_t>(Value >> (8 * Index));
  }
}

/** A sound FFSv2 volume header of 72 bytes (one block map entry) at Offset, erase polarity 1. **/
VOID
PutVolumeHeader (
  BYTES     &To,
  size_t    Offset,
  uint64_t  Length
  )
{
  std::memcpy (&To[Offset + 16], FFS2_GUID, 16);
  Put (To, Offset + 32, Length, 8);
  std::memcpy (&To[Offset + 40], "_FVH", 4);
  Put (To, Offset + 44, 0x0004FEFF | 0x800, 4);
  Put (To, Offset + 48, 72, 2);
  Put (To, Offset + 50, 0, 2);
  To[Offset + 55] = 2;
  Put (To, Offset + 56, Length / 8, 4);
  Put (To, Offset + 60, 8, 4);
  Put (To, Offset + 64, 0, 8);
  uint16_t Sum = 0;
  for (size_t Index = 0; Index < 72; Index += 2) {
    Sum = static_cast<uint16_t>(Sum + (To[Offset + Index] | (To[Offset + Index + 1] << 8)));
  }
  Put (To, Offset + 50, static_cast<uint16_t>(0x10000 - Sum), 2);
}

/** An FFS file header of Size bytes (data valid, header checksum right, file checksum 0xAA). **/
VOID
PutFileHeader (
  BYTES          &To,
  size_t         Offset,
  const uint8_t  *Name,
  uint8_t        Type,
  uint32_t       Size
  )
{
  std::memcpy (&To[Offset], Name, 16);
  To[Offset + 16] = 0;
  To[Offset + 17] = 0;
  To[Offset + 18] = Type;
  To[Offset + 19] = 0;
  Put (To, Offset + 20, Size, 3);
  To[Offset + 23] = 0;
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < 24; Index++) {
    Sum = static_cast<uint8_t>(Sum + To[Offset + Index]);
  }
  To[Offset + 16] = static_cast<uint8_t>(0x100 - Sum);
  To[Offset + 17] = 0xAA;
  To[Offset + 23] = 0xF8;
}

/**
  A setup defaults file of about Bytes bytes: one section with default-info
  (0, 0) and records of 60 + 4 bytes, each under a GUID of its own.
**/
BYTES
RecordsFile (
  size_t  Bytes
  )
{
  constexpr size_t FIRST_RECORD = 24 + 6 + 4 + 28 + 2;   // section, list, store header, to 4
  const size_t     Records      = (Bytes - FIRST_RECORD) / 64;
  BYTES            File (FIRST_RECORD + Records * 64, 0);
  PutFileHeader (File, 0, SETUP_FILE, 0x02, static_cast<uint32_t>(File.size ()));
  Put (File, 24, File.size () - 24, 3);
  File[27] = 0x19;
  Put (File, 28, 6, 2);                  // HeaderSize: the field and one entry (0, 0)
  for (size_t Index = 0; Index < Records; Index++) {
    size_t Record = FIRST_RECORD + Index * 64;
    Put (File, Record, 0x55AA, 2);
    File[Record + 2] = 0x3F;
    Put (File, Record + 4, 7, 4);
    Put (File, Record + 36, 0, 4);      // NameSize
    Put (File, Record + 40, 4, 4);      // DataSize
    Put (File, Record + 44, Index, 8);  // VendorGuid: one a record
    Put (File, Record + 60, 0x04030201, 4);
  }
  return File;
}

struct IMAGE_CASE {
  const char  *Name;    // the test's name
  const char  *What;
  BYTES       (*Make) ();
};

const IMAGE_CASE IMAGES[] = {
  { "SignatureEvery8Bytes", "the _FVH signature at every 8-byte boundary", [] {
      BYTES Image (64 * MIB, 0);
      for (size_t Offset = 0; Offset + 48 <= Image.size (); Offset += 8) {
        std::memcpy (&Image[Offset + 40], "_FVH", 4);
      }
      return Image;
    } },
  { "SoundVolumesOf128Bytes", "524,288 sound volumes of 128 bytes", [] {
      BYTES Image (64 * MIB, 0xFF);
      for (size_t Offset = 0; Offset < Image.size (); Offset += 128) {
        PutVolumeHeader (Image, Offset, 128);
      }
      return Image;
    } },
  { "WrongHeaderChecksumEvery64Bytes", "a header every 64 bytes whose 65,520-byte header checksum is wrong", [] {
      BYTES Image (64 * MIB, 0);
      for (size_t Offset = 0; Offset + 0x10000 <= Image.size (); Offset += 64) {
        std::memcpy (&Image[Offset + 40], "_FVH", 4);
        Put (Image, Offset + 32, 0x10000, 8);
        Put (Image, Offset + 48, 0xFFF0, 2);
        Image[Offset + 50] = 1;
      }
      return Image;
    } },
  { "MillionsOfFiles", "one volume of 2.8 million 24-byte files", [] {
      BYTES Image (64 * MIB, 0xFF);
      PutVolumeHeader (Image, 0, Image.size ());
      for (size_t Offset = 72; Offset + 24 <= Image.size (); Offset += 24) {
        PutFileHeader (Image, Offset, OTHER_FILE, 0x01, 24);
      }
      return Image;
    } },
  { "VolumeWithDefaultsFileOf16MiB", "a volume holding a 16 MiB defaults file of 262,000 records", [] {
      BYTES Image (64 * MIB, 0xFF);
      BYTES File = RecordsFile (16 * MIB - 64);
      PutVolumeHeader (Image, 0, Image.size ());
      std::copy (File.begin (), File.end (), Image.begin () + 72);
      return Image;
    } },
  { "BareDefaultsFileOf16MiB", "a bare 16 MiB defaults file of 262,000 records", [] { return RecordsFile (16 * MIB - 64); } },
};

using measured::USAGE;
using measured::WaitMeasured;

/** Starts the program with Arguments, output to Out. @return Its process id, -1 when it did not start. **/
pid_t
StartProgram (
  const std::vector<std::string>  &Arguments,
  const fs::path                  &Out
  )
{
  return measured::StartProgram (PLATFORMINFO_SIM_EXE, Arguments, Out);
}

/** The test's name, for GoogleTest's listing (and CTest's name of the test). **/
VOID
PrintTo (
  const IMAGE_CASE  &Case,
  std::ostream      *Out
  )
{
  *Out << Case.Name;
}

class LargeImageTest : public CliTest, public ::testing::WithParamInterface<IMAGE_CASE> {
};

TEST_P (LargeImageTest, TakesOnePassAndBoundedMemoryWhateverItHolds)
{
  const IMAGE_CASE &Case = GetParam ();
  SCOPED_TRACE (Case.What);
  const fs::path Image = mDir / "image.bin";
  {
    BYTES         Bytes = Case.Make ();
    std::ofstream File (Image, std::ios::binary | std::ios::trunc);
    File.write (reinterpret_cast<const char *>(Bytes.data ()), static_cast<std::streamsize>(Bytes.size ()));
    ASSERT_TRUE (File.good ()) << "the image was not written";
  }
  const std::vector<std::vector<std::string>> Commands = {
    { "boot", "--flash", Image.string () },
    { "setup", "show", Image.string () },
    { "setup", "show", "--json", Image.string () },
  };
  std::vector<pid_t> Children;
  for (size_t Index = 0; Index < Commands.size (); Index++) {
    Children.push_back (StartProgram (Commands[Index], mDir / ("out" + std::to_string (Index))));
  }
  for (size_t Index = 0; Index < Commands.size (); Index++) {
    const auto &Command = Commands[Index];
    SCOPED_TRACE (Command[0] + " " + Command[1] + (Command.size () > 3 ? " " + Command[2] : ""));
    USAGE Usage = WaitMeasured (Children[Index], mDir / ("out" + std::to_string (Index)));
    EXPECT_TRUE (Usage.Exited) << "the program did not end by itself";
    if (!Usage.Exited) {
      continue;
    }
    EXPECT_TRUE (Usage.Exit == 0 || Usage.Exit == 2) << "exit " << Usage.Exit;
    EXPECT_LT (Usage.CpuSeconds, CPU_SECONDS_MAX);
    EXPECT_LT (Usage.PeakKib, PEAK_KIB_MAX);
    EXPECT_LT (Usage.OutputBytes, OUTPUT_BYTES_MAX);
  }
}

INSTANTIATE_TEST_SUITE_P (
  FullSizeImages,
  LargeImageTest,
  ::testing::ValuesIn (IMAGES),
  [](const ::testing::TestParamInfo<IMAGE_CASE> &Info) { return std::string (Info.param.Name); }
  );

} // namespace
