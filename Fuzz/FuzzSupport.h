/** @file
  What every fuzz target of this tree shares: the libFuzzer entry points, an
  invariant check that stops the run with a message, and the promises a
  published PLATFORM_INFO_RECORD keeps whatever the board did.
**/
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <Board/Boot.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size);

namespace fuzz {

/**
  Base folder of the board descriptions the TOML targets parse: real files
  (fru.bin, fru.toml, pdr.bin, setup-defaults.ffs, board.rom), so that the
  keys naming a file reach their readers and not only their error path.
**/
#ifdef PLATFORMINFO_FUZZ_FILES
constexpr const char *FILES_FOLDER = PLATFORMINFO_FUZZ_FILES;
#else
constexpr const char *FILES_FOLDER = "files";
#endif

/** A broken invariant is a finding: say which and stop (libFuzzer keeps the input). **/
[[noreturn]] inline void
InvariantFailed (
  const char         *Expression,
  const char         *File,
  int                Line,
  const std::string  &Detail
  )
{
  std::fprintf (stderr, "\n==invariant== %s:%d: %s\n  %s\n", File, Line, Expression, Detail.c_str ());
  std::fflush (stderr);
  std::abort ();
}

#define FUZZ_CHECK(Condition, Detail)                                              \
  do {                                                                             \
    if (!(Condition)) {                                                            \
      ::fuzz::InvariantFailed (#Condition, __FILE__, __LINE__, std::string (Detail)); \
    }                                                                              \
  } while (0)

//
// Record layout the module promises to later modules.
//
constexpr size_t RECORD_SIZE          = 0x110;
constexpr size_t RECORD_SERIAL        = 0x10;
constexpr size_t RECORD_SERIAL_SIZE   = 64;
constexpr size_t RECORD_SERIAL_MAX    = 62;
constexpr size_t RECORD_FLAVOR        = 0x64;
constexpr size_t RECORD_BOARD_ID      = 0x68;
constexpr uint8_t CMOS_BOARD_ID_INDEX = 0x18;

/** Board ids the FRU path can give: the product-name and part-number tables and the default. **/
inline bool
IsFruBoardId (
  uint8_t  Id
  )
{
  static const uint8_t Ids[] = { 0x11, 0x12, 0x1F, 0x14, 0x15, 0x0F, 0x0E };
  return std::memchr (Ids, Id, sizeof Ids) != nullptr;
}

inline uint32_t
Word32 (
  const std::vector<UINT8>  &Bytes,
  size_t                    Offset
  )
{
  return static_cast<uint32_t>(Bytes[Offset]) | (static_cast<uint32_t>(Bytes[Offset + 1]) << 8) |
         (static_cast<uint32_t>(Bytes[Offset + 2]) << 16) | (static_cast<uint32_t>(Bytes[Offset + 3]) << 24);
}

/**
  What holds for every published record: 272 bytes, a NUL-terminated serial
  text of at most 62 characters, and the board id mirrored into extended CMOS
  index 18h (the last write to an index wins).
**/
inline void
CheckPublishedRecord (
  const sim::BOOT_RESULT  &Result
  )
{
  if (!Result.Record.has_value ()) {
    return;
  }
  const std::vector<UINT8> &Record = *Result.Record;
  FUZZ_CHECK (Record.size () == RECORD_SIZE, "record of " + std::to_string (Record.size ()) + " bytes");
  const void *Nul = std::memchr (Record.data () + RECORD_SERIAL, 0, RECORD_SERIAL_SIZE);
  FUZZ_CHECK (Nul != nullptr, "serial text not NUL-terminated");
  size_t Length = static_cast<const UINT8 *>(Nul) - (Record.data () + RECORD_SERIAL);
  FUZZ_CHECK (Length <= RECORD_SERIAL_MAX, "serial text of " + std::to_string (Length) + " characters");
  int Mirrored = -1;
  for (const auto &Write : Result.CmosExtendedWrites) {
    if (Write.first == CMOS_BOARD_ID_INDEX) {
      Mirrored = Write.second;
    }
  }
  FUZZ_CHECK (Mirrored == Record[RECORD_BOARD_ID], "CMOS 18h holds " + std::to_string (Mirrored) + ", record " +
                                                     std::to_string (Record[RECORD_BOARD_ID]));
}

/**
  Assertions a boot of Board raises whatever its FRU or region image holds:
  those of the same board with a well-formed image (the board may lack
  something else, such as a setup defaults file). Counted once per target.
**/
inline UINT64
BaselineAssertions (
  const sim::BOARD_DESCRIPTION  &Board
  )
{
  static const UINT64 Count = sim::RunBoot (Board).Assertions;
  return Count;
}

/** Board id the Platform Data region path publishes for a region image. **/
inline uint8_t
PdrBoardId (
  const std::vector<UINT8>  &Image
  )
{
  uint8_t Type = Image[RECORD_BOARD_ID];
  return (Type >= 1 && Type <= 0x25) ? Type : 0xFF;
}

} // namespace fuzz

#endif
