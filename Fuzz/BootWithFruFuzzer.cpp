/** @file
  Fuzz target: a whole boot of the default board whose FRU EEPROM holds the
  input (its first 256 bytes; a shorter input is padded with erased bytes).

  Whatever the EEPROM holds, the FRU path publishes a 272-byte record with a
  NUL-terminated serial text, a board id from the product-name or
  part-number table or the default 0Eh, flavour word 0, the board id in
  CMOS, and raises no assertion beyond those of the same board with its own
  well-formed FRU image.

  Beyond those promises the target predicts the board id and the serial text
  from the EEPROM bytes and compares them with the record: the board fields
  are read the way the firmware reads them (header sum, board area pointer
  and length, fields 2-4 by their length bytes alone, offsets wrapping at
  256, fields cut at the end of the area), and the board tables are written
  out here from the board list, not taken from the module. Where the host
  decoder accepts the image, its board fields must be the ones read that
  way, so the decoder and the firmware cannot drift apart on sound images.
**/
#include "FuzzSupport.h"

#include <Board/BoardToml.h>
#include <Board/BuiltinBoards.h>
#include <Formats/Fru/FruImage.h>

#include <optional>

namespace {

struct BOARD_NAME_ROW {
  const char  *Name;
  uint8_t     BoardId;
};

// Board product names, searched in order, whole-string comparison.
constexpr BOARD_NAME_ROW PRODUCT_NAMES[] = {
  { "SNR SVP",              0x11 },
  { "SNR SVP SODIMM",       0x12 },
  { "SNR SVP SODIMM FAB B", 0x1F },
  { "FROST CREEK",          0x14 },
  { "VICTORIA CANYON",      0x15 },
  { "BRIGHTONCITY",         0x0F },
  { "MOROCITY",             0x0E },
};

// Board part numbers, searched in order; the first 6 characters decide.
constexpr BOARD_NAME_ROW PART_NUMBERS[] = {
  { "K79546-XXX", 0x0F },
  { "K79534-XXX", 0x0F },
  { "K79922-XXX", 0x0F },
  { "K81809-XXX", 0x0F },
  { "K91082-XXX", 0x0E },
  { "K88661-XXX", 0x0E },
  { "K88953-XXX", 0x0E },
  { "M13473-XXX", 0x0E },
};

constexpr uint8_t DEFAULT_BOARD_ID     = 0x0E;
constexpr size_t  PART_NUMBER_COMPARED = 6;
// The serial copy's destination holds 63 bytes: 62 characters and the NUL.
constexpr size_t  SERIAL_COPY_MAX      = 62;

/** Board product name, serial number and part number as the firmware's field reads return them. **/
struct BOARD_FIELDS {
  std::string  ProductName;
  std::string  SerialNumber;
  std::string  PartNumber;
  bool         EndMarkerRead = false;   // a C1h stood where fields 1-4 were read
};

/** Text up to its first NUL: what a NUL-terminated copy keeps. **/
std::string
UpToNul (
  const std::string  &Text
  )
{
  return Text.substr (0, Text.find ('\0'));
}

/**
  Fields 2-4 of the board info area, or nothing when the header sum is wrong
  or there is no board area (offset or length 0).
**/
std::optional<BOARD_FIELDS>
ReadBoardFields (
  const std::vector<UINT8>  &Eeprom
  )
{
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < 8; Index++) {
    Sum = static_cast<uint8_t>(Sum + Eeprom[Index]);
  }
  if (Sum != 0 || Eeprom[3] == 0) {
    return std::nullopt;
  }
  size_t Start  = static_cast<size_t>(Eeprom[3]) * 8;
  size_t Length = static_cast<size_t>(Eeprom[(Start + 1) & 0xFF]) * 8;
  if (Length == 0) {
    return std::nullopt;
  }
  std::vector<UINT8> Area (Length);
  for (size_t Index = 0; Index < Length; Index++) {
    Area[Index] = Eeprom[(Start + Index) & 0xFF];
  }
  std::string Field[5];
  bool        EndMarkerRead = false;
  size_t      Cursor        = 6;
  for (size_t Number = 1; Number <= 4 && Cursor < Length; Number++) {
    EndMarkerRead = EndMarkerRead || Area[Cursor] == 0xC1;
    size_t Count = std::min<size_t>(Area[Cursor] & 0x3F, Length - Cursor - 1);
    Field[Number] = UpToNul (std::string (reinterpret_cast<const char *>(Area.data () + Cursor + 1), Count));
    Cursor += Count + 1;
  }
  return BOARD_FIELDS { Field[2], Field[3], Field[4], EndMarkerRead };
}

/** Latin-1 bytes of a UTF-8 text the host decoder gives (its texts all fit Latin-1). **/
std::string
Latin1 (
  const std::string  &Utf8
  )
{
  std::string Out;
  for (size_t Index = 0; Index < Utf8.size (); Index++) {
    auto Byte = static_cast<uint8_t>(Utf8[Index]);
    if (Byte >= 0xC0 && Index + 1 < Utf8.size ()) {
      Byte = static_cast<uint8_t>(((Byte & 0x03) << 6) | (static_cast<uint8_t>(Utf8[++Index]) & 0x3F));
    }
    Out.push_back (static_cast<char>(Byte));
  }
  return Out;
}

uint8_t
PredictBoardId (
  const std::optional<BOARD_FIELDS>  &Fields
  )
{
  if (!Fields.has_value ()) {
    return DEFAULT_BOARD_ID;
  }
  for (const auto &Row : PRODUCT_NAMES) {
    if (Fields->ProductName == Row.Name) {
      return Row.BoardId;
    }
  }
  for (const auto &Row : PART_NUMBERS) {
    if (Fields->PartNumber.compare (0, PART_NUMBER_COMPARED, Row.Name, PART_NUMBER_COMPARED) == 0) {
      return Row.BoardId;
    }
  }
  return DEFAULT_BOARD_ID;
}

std::string
PredictSerial (
  const std::optional<BOARD_FIELDS>  &Fields
  )
{
  if (!Fields.has_value ()) {
    return "Unknown";
  }
  return Fields->SerialNumber.size () <= SERIAL_COPY_MAX ? Fields->SerialNumber : std::string ();
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::vector<UINT8> Image (Data, Data + std::min (Size, sim::FRU_EEPROM_SIZE));
  Image.resize (sim::FRU_EEPROM_SIZE, 0xFF);

  static const sim::BOARD_DESCRIPTION Default = sim::FindBuiltinBoard ("default")->Make ();
  sim::BOARD_DESCRIPTION Board = Default;
  Board.FruImage               = Image;
  sim::BOOT_RESULT Result = sim::RunBoot (Board);

  FUZZ_CHECK (Result.Status == 0, "module returned " + std::to_string (Result.Status));
  FUZZ_CHECK (Result.Assertions == fuzz::BaselineAssertions (Default),
              std::to_string (Result.Assertions) + " assertions on the FRU path");
  FUZZ_CHECK (Result.Record.has_value (), "no record published");
  fuzz::CheckPublishedRecord (Result);
  const std::vector<UINT8> &Record = *Result.Record;
  FUZZ_CHECK (fuzz::IsFruBoardId (Record[fuzz::RECORD_BOARD_ID]),
              "board id " + std::to_string (Record[fuzz::RECORD_BOARD_ID]) + " on the FRU path");
  FUZZ_CHECK (fuzz::Word32 (Record, fuzz::RECORD_FLAVOR) == 0, "flavour word set on the FRU path");

  std::optional<BOARD_FIELDS> Fields = ReadBoardFields (Image);
  fru::FRU_DESCRIPTION        Decoded;
  std::string                 Error;
  bool Sound = fru::DecodeFruImage (Image, &Decoded, &Error) && Decoded.Board.has_value ();
  if (Sound) {
    // A sound image: the decoder's board fields are the firmware's reading,
    // unless a C1h stands in the place of fields 1-4. The standard ends the
    // fields there; the firmware reads it as a 1-character field.
    FUZZ_CHECK (Fields.has_value (), "the decoder finds a board area the firmware's reading does not");
  }
  if (Sound && !Fields->EndMarkerRead) {
    FUZZ_CHECK (UpToNul (Latin1 (Decoded.Board->ProductName)) == Fields->ProductName,
                "decoder product name \"" + Decoded.Board->ProductName + "\", firmware \"" + Fields->ProductName + "\"");
    FUZZ_CHECK (UpToNul (Latin1 (Decoded.Board->SerialNumber)) == Fields->SerialNumber,
                "decoder serial \"" + Decoded.Board->SerialNumber + "\", firmware \"" + Fields->SerialNumber + "\"");
    FUZZ_CHECK (UpToNul (Latin1 (Decoded.Board->PartNumber)) == Fields->PartNumber,
                "decoder part number \"" + Decoded.Board->PartNumber + "\", firmware \"" + Fields->PartNumber + "\"");
  }

  uint8_t Expected = PredictBoardId (Fields);
  FUZZ_CHECK (Record[fuzz::RECORD_BOARD_ID] == Expected,
              "board id " + std::to_string (Record[fuzz::RECORD_BOARD_ID]) + ", predicted " + std::to_string (Expected));
  std::string Serial (reinterpret_cast<const char *>(Record.data () + fuzz::RECORD_SERIAL));
  std::string ExpectedSerial = PredictSerial (Fields);
  FUZZ_CHECK (Serial == ExpectedSerial, "serial \"" + Serial + "\", predicted \"" + ExpectedSerial + "\"");
  return 0;
}
