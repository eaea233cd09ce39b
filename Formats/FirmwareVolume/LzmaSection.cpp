/** @file
  LZMA streams of GUID-defined sections through liblzma (see LzmaSection.h).
**/
#include "LzmaSection.h"

#include "ByteFields.h"

#if PLATFORMINFO_HAVE_LZMA
#include <lzma.h>
#endif

#include <algorithm>

namespace flash {

namespace {

using namespace bytes;

/** lc, lp and pb each in range: (4 * 5 + 4) * 9 + 8. **/
constexpr uint8_t  LZMA_PROPERTIES_MAX   = 224;
constexpr uint32_t DEFAULT_DICTIONARY    = 16u << 20;
constexpr uint8_t  DEFAULT_PROPERTIES    = 0x5D;
#if PLATFORMINFO_HAVE_LZMA
/** liblzma's smallest dictionary. **/
constexpr uint32_t LZMA_DICTIONARY_MIN   = 4096;
/**
  Memory the decoder may take beside the output: its dictionary, which is
  never larger than the output of a stream of known size (it is cut to
  that), and 16 MiB in firmware images; 64 MiB at most.
**/
constexpr uint64_t LZMA_DECODER_MEMLIMIT = 64ull << 20;
/** The output is filled in steps of at least this much. **/
constexpr size_t   LZMA_OUTPUT_STEP      = 1u << 20;
const char *
LzmaErrorText (
  lzma_ret  Status
  )
{
  switch (Status) {
    case LZMA_MEM_ERROR:      return "out of memory";
    case LZMA_MEMLIMIT_ERROR: return "the dictionary needs more memory than allowed";
    case LZMA_FORMAT_ERROR:   return "not an LZMA stream";
    case LZMA_OPTIONS_ERROR:  return "properties liblzma does not support (lc + lp above 4?)";
    case LZMA_DATA_ERROR:     return "the compressed data is damaged";
    case LZMA_BUF_ERROR:      return "the compressed data ends early";
    default:                  return "liblzma failed";
  }
}
#endif

} // namespace

bool
LzmaAvailable ()
{
  return PLATFORMINFO_HAVE_LZMA != 0;
}

LZMA_HEADER
DefaultLzmaParams ()
{
  LZMA_HEADER Header;
  Header.Properties       = DEFAULT_PROPERTIES;
  Header.DictionarySize   = DEFAULT_DICTIONARY;
  Header.UncompressedSize = 0;
  return Header;
}

bool
ReadLzmaHeader (
  const uint8_t  *Data,
  size_t         Size,
  LZMA_HEADER    *Header,
  std::string    *Error
  )
{
  if (Size < LZMA_HEADER_SIZE) {
    *Error = "the LZMA stream holds " + std::to_string (Size) + " bytes, fewer than its 13-byte header";
    return false;
  }

  Header->Properties       = Data[0];
  Header->DictionarySize   = static_cast<uint32_t>(GetLe (Data + 1, 4));
  Header->UncompressedSize = GetLe (Data + 5, 8);
  if (Header->Properties > LZMA_PROPERTIES_MAX) {
    *Error = "LZMA properties byte " + std::to_string (Header->Properties) + " is out of range";
    return false;
  }
  return true;
}

bool
LzmaDecode (
  const uint8_t         *Data,
  size_t                Size,
  size_t                MaxOutput,
  std::vector<uint8_t>  *Out,
  LZMA_HEADER           *Header,
  std::string           *Error
  )
{
  if (!ReadLzmaHeader (Data, Size, Header, Error)) {
    return false;
  }

  const bool Known = Header->UncompressedSize != LZMA_SIZE_UNKNOWN;
  if (Known && Header->UncompressedSize > MaxOutput) {
    *Error = "the LZMA header gives " + std::to_string (Header->UncompressedSize) +
             " bytes uncompressed, more than the " + std::to_string (MaxOutput) + " taken";
    return false;
  }

#if PLATFORMINFO_HAVE_LZMA
  lzma_stream Stream = LZMA_STREAM_INIT;
  lzma_ret    Status = lzma_alone_decoder (&Stream, LZMA_DECODER_MEMLIMIT);
  if (Status != LZMA_OK) {
    *Error = std::string ("LZMA decoder: ") + LzmaErrorText (Status);
    return false;
  }

  //
  // The output is reserved once, to the size the header gives (or the
  // bound), and filled in steps as the stream gives bytes: nothing is
  // copied or doubled past the bound, and a short stream that claims a
  // large size costs no more memory than it decodes to (pages not written
  // are not taken).
  //
  const size_t Target = Known ? static_cast<size_t>(Header->UncompressedSize) : MaxOutput;
  Out->clear ();
  Out->shrink_to_fit ();
  Out->reserve (Target);
  Out->resize (std::min (Target, LZMA_OUTPUT_STEP));
  //
  // The header goes in first on its own, its dictionary size cut to the
  // output size when that is known: no match reaches further back than
  // the output's start, and the decoder's dictionary is memory beside the
  // output.
  //
  uint8_t Head[LZMA_HEADER_SIZE];
  std::copy (Data, Data + LZMA_HEADER_SIZE, Head);
  if (Known && Header->DictionarySize > std::max<uint64_t> (Header->UncompressedSize, LZMA_DICTIONARY_MIN)) {
    PutLe (Head + 1, std::max<uint64_t> (Header->UncompressedSize, LZMA_DICTIONARY_MIN), 4);
  }
  Stream.next_in   = Head;
  Stream.avail_in  = LZMA_HEADER_SIZE;
  Stream.next_out  = Out->data ();
  Stream.avail_out = Out->size ();
  Status = lzma_code (&Stream, LZMA_RUN);
  if (Status != LZMA_OK || Stream.avail_in != 0 || Stream.avail_out != Out->size ()) {
    *Error = std::string ("LZMA decoder: ") + LzmaErrorText (Status);
    lzma_end (&Stream);
    Out->clear ();
    Out->shrink_to_fit ();
    return false;
  }
  Stream.next_in   = Data + LZMA_HEADER_SIZE;
  Stream.avail_in  = Size - LZMA_HEADER_SIZE;
  for (;;) {
    Status = lzma_code (&Stream, LZMA_FINISH);
    if (Status == LZMA_STREAM_END) {
      break;
    }
    if (Status == LZMA_OK || Status == LZMA_BUF_ERROR) {
      if (Stream.avail_out == 0 && Out->size () < Target) {
        size_t Used = Out->size ();
        Out->resize (Used + std::min (Target - Used, std::max (Used / 4, LZMA_OUTPUT_STEP)));   // within the reserve
        Stream.next_out  = Out->data () + Used;
        Stream.avail_out = Out->size () - Used;
        continue;
      }
      if (Status == LZMA_OK) {
        continue;       // progress without output (the end marker after the last byte)
      }
      *Error = Stream.avail_out != 0 ? "the compressed data ends early"
               : Known ? "the LZMA stream holds more data than its header gives"
                       : "the LZMA stream runs past the " + std::to_string (MaxOutput) + " bytes taken";
    } else {
      *Error = std::string ("LZMA decoder: ") + LzmaErrorText (Status);
    }
    lzma_end (&Stream);
    Out->clear ();
    Out->shrink_to_fit ();
    return false;
  }

  size_t Produced = Out->size () - Stream.avail_out;
  lzma_end (&Stream);
  if (Known && Produced != Header->UncompressedSize) {
    *Error = "the LZMA stream ends after " + std::to_string (Produced) + " of the " +
             std::to_string (Header->UncompressedSize) + " bytes its header gives";
    Out->clear ();
    return false;
  }
  Out->resize (Produced);
  if (Produced < Out->capacity () / 2) {
    Out->shrink_to_fit ();     // a stream of unknown size: the bound reserved, much less used
  }
  return true;
#else
  (void)MaxOutput;
  Out->clear ();
  *Error = "this build has no LZMA support (no liblzma it could link when it was configured)";
  return false;
#endif
}

bool
LzmaEncode (
  const std::vector<uint8_t>  &Data,
  const LZMA_HEADER           &Params,
  std::vector<uint8_t>        *Out,
  std::string                 *Error,
  unsigned                    Level
  )
{
#if PLATFORMINFO_HAVE_LZMA
  if (Params.Properties > LZMA_PROPERTIES_MAX) {
    *Error = "LZMA properties byte " + std::to_string (Params.Properties) + " is out of range";
    return false;
  }

  lzma_options_lzma Options;
  if (lzma_lzma_preset (&Options, Level)) {
    *Error = "liblzma has no preset " + std::to_string (Level);
    return false;
  }
  Options.dict_size = std::max (Params.DictionarySize, LZMA_DICTIONARY_MIN);
  Options.lc        = Params.Lc ();
  Options.lp        = Params.Lp ();
  Options.pb        = Params.Pb ();

  lzma_stream Stream = LZMA_STREAM_INIT;
  lzma_ret    Status = lzma_alone_encoder (&Stream, &Options);
  if (Status != LZMA_OK) {
    *Error = std::string ("LZMA encoder: ") + LzmaErrorText (Status);
    return false;
  }

  Out->assign (Data.size () + Data.size () / 2 + (64u << 10), 0);
  Stream.next_in   = Data.data ();
  Stream.avail_in  = Data.size ();
  Stream.next_out  = Out->data ();
  Stream.avail_out = Out->size ();
  for (;;) {
    Status = lzma_code (&Stream, LZMA_FINISH);
    if (Status == LZMA_STREAM_END) {
      break;
    }
    if (Status != LZMA_OK) {
      *Error = std::string ("LZMA encoder: ") + LzmaErrorText (Status);
      lzma_end (&Stream);
      Out->clear ();
      return false;
    }
    if (Stream.avail_out == 0) {
      size_t Used = Out->size ();
      Out->resize (Used * 2);
      Stream.next_out  = Out->data () + Used;
      Stream.avail_out = Out->size () - Used;
    }
  }
  Out->resize (Out->size () - Stream.avail_out);
  lzma_end (&Stream);

  //
  // The encoder writes the dictionary size rounded up to 2^n or 2^n + 2^(n-1)
  // and an unknown size; the stream keeps the dictionary size it replaces
  // (the encoder never reaches further back than that) and gets the real
  // size, which firmware decoders size their buffer from.
  //
  PutLe (Out->data () + 1, Params.DictionarySize, 4);
  PutLe (Out->data () + 5, Data.size (), 8);
  return true;
#else
  (void)Data;
  (void)Params;
  (void)Level;
  Out->clear ();
  *Error = "this build has no LZMA support (no liblzma it could link when it was configured)";
  return false;
#endif
}

} // namespace flash
