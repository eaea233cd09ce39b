/** @file
  LZMA streams of GUID-defined sections {EE4E5898-3914-4259-9D6E-DC7BD79403CF}:
  the "alone" form, a 13-byte header (properties byte lc/lp/pb, 32-bit
  dictionary size, 64-bit uncompressed size) followed by the LZMA data.

  Decoding and encoding go through liblzma. Firmware decoders size their
  output buffer from the header, so an encoded stream always carries the
  real uncompressed size there (liblzma's encoder writes "unknown", all
  FFh, and the size is patched in afterwards).

  A build without liblzma (the -m32 host build, where no 32-bit copy of the
  library is installed) still parses the header; decoding and encoding then
  fail with a message saying so.
**/
#ifndef TOOLS_FLASH_IMAGE_LZMA_SECTION_H_
#define TOOLS_FLASH_IMAGE_LZMA_SECTION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace flash {

/** The section definition GUID of LZMA-compressed GUID-defined sections. **/
inline constexpr char LZMA_SECTION_GUID_TEXT[] = "EE4E5898-3914-4259-9D6E-DC7BD79403CF";

constexpr size_t   LZMA_HEADER_SIZE       = 13;
/** Uncompressed size field of a stream that ends with an end marker instead. **/
constexpr uint64_t LZMA_SIZE_UNKNOWN      = ~0ull;

/** The 13-byte header. **/
struct LZMA_HEADER {
  uint8_t   Properties = 0;         // (pb * 5 + lp) * 9 + lc
  uint32_t  DictionarySize = 0;
  uint64_t  UncompressedSize = 0;   // LZMA_SIZE_UNKNOWN when the stream ends with a marker

  unsigned Lc () const { return Properties % 9; }
  unsigned Lp () const { return (Properties / 9) % 5; }
  unsigned Pb () const { return Properties / 45; }
};

/** True when this build decodes and encodes (liblzma linked). **/
bool LzmaAvailable ();

/**
  Reads the header of Size bytes at Data.

  @return false (with Error) when there are fewer than 13 bytes or the
          properties byte is out of range.
**/
bool ReadLzmaHeader (const uint8_t *Data, size_t Size, LZMA_HEADER *Header, std::string *Error);

/**
  Decodes a whole stream of Size bytes at Data into Out.

  @param[in] MaxOutput  Largest output taken: a header size above it, or a
                        stream of unknown size that runs past it, is refused
                        before the memory is spent.

  @return false (with Error) for a damaged stream, a size above MaxOutput,
          output shorter than the header says, or a build without liblzma.
**/
bool LzmaDecode (const uint8_t *Data, size_t Size, size_t MaxOutput, std::vector<uint8_t> *Out,
                 LZMA_HEADER *Header, std::string *Error);

/** liblzma's default compression level, the one firmware build tools use. **/
constexpr unsigned LZMA_LEVEL_DEFAULT = 6;
/** A level about three times faster on firmware volumes, its streams some 8% longer. **/
constexpr unsigned LZMA_LEVEL_FAST    = 2;

/**
  Encodes Data with the properties byte and dictionary size of Params (the
  stream being replaced), the real size in the header; Level chooses only
  how hard the encoder searches (match finder, mode, lengths), not what
  the stream's header says.
**/
bool LzmaEncode (const std::vector<uint8_t> &Data, const LZMA_HEADER &Params, std::vector<uint8_t> *Out,
                 std::string *Error, unsigned Level = LZMA_LEVEL_DEFAULT);

/** Properties 5Dh (lc 3, lp 0, pb 2) and a 16 MiB dictionary: what firmware build tools write. **/
LZMA_HEADER DefaultLzmaParams ();

} // namespace flash

#endif // TOOLS_FLASH_IMAGE_LZMA_SECTION_H_
