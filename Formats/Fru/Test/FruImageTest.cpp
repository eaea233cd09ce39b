/** @file
  FRU image tool: descriptions, images, the text view.
**/
#include <Formats/Fru/FruImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace fru {
namespace {

// Returns the file's whole text. A path that cannot be opened reports no error here: nothing is
// copied and the result is an empty string, so the failure shows up later, in the caller's own
// checks.
std::string
ReadFile (
  const std::string  &Path
  )
{
  std::ifstream     File (Path);
  std::stringstream Text;
  Text << File.rdbuf ();
  return Text.str ();
}

/** Bytes, then zeros up to Size bytes. **/
std::vector<uint8_t>
Padded (
  std::initializer_list<uint8_t>  Bytes,
  size_t                          Size
  )
{
  // The larger of the two sizes wins, so a Size below the byte count neither cuts the bytes off
  // nor lets the copy below run past the vector.
  std::vector<uint8_t> Image (std::max (Size, Bytes.size ()), 0);
  std::copy (Bytes.begin (), Bytes.end (), Image.begin ());
  return Image;
}

/** Every area the header names: zero checksum, whole 8-byte units, inside the image. **/
void
ExpectWellFormed (
  const std::vector<uint8_t>  &Image
  )
{
  // A fatal assertion in this void helper returns from the helper alone; the calling test carries
  // on. The size check comes first because the loops below index the image directly.
  ASSERT_GE (Image.size (), 8u);
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < 8; Index++) {
    // The cast keeps the sum modulo 256, which is what the checksum rule uses; plain integer
    // promotion would let it grow past 255 and never come back to zero.
    Sum = static_cast<uint8_t>(Sum + Image[Index]);
  }
  EXPECT_EQ (Sum, 0) << "common header checksum";
  EXPECT_EQ (Image[0], 1);
  // Slots 2, 3 and 4 are the chassis, board and product areas, which share one layout: version,
  // length, content, checksum. Slot 1 (internal use) and slot 5 (multirecord) have no such length
  // byte, so this loop would misread them.
  for (size_t Slot : { 2, 3, 4 }) {
    if (Image[Slot] == 0) {
      continue;
    }
    // Offsets and lengths are stored in 8-byte units: slot value 1 means byte 8, and a length byte
    // of 2 means 16 bytes. A slot of 0 means the area is absent and was skipped above.
    size_t Start = Image[Slot] * 8u;
    // Start + 1 is the length byte read next, so it must lie inside the image before the area's
    // end can be worked out.
    ASSERT_LT (Start + 1, Image.size ());
    size_t Length = Image[Start + 1] * 8u;
    ASSERT_LE (Start + Length, Image.size ());
    uint8_t AreaSum = 0;
    for (size_t Index = 0; Index < Length; Index++) {
      AreaSum = static_cast<uint8_t>(AreaSum + Image[Start + Index]);
    }
    EXPECT_EQ (AreaSum, 0) << "area at " << Start;
    EXPECT_EQ (Image[Start], 1) << "area version at " << Start;
  }
}

TEST (FruImageTest, SmallBoardAreaIsByteExact)
{
  FRU_DESCRIPTION Description;
  Description.Board.emplace ();
  Description.Board->ProductName = "AB";
  std::vector<uint8_t> Image;
  std::string          Error;
  ASSERT_TRUE (BuildFruImage (Description, &Image, &Error)) << Error;
  // The type/length byte is C0h plus the length, so "AB" gives C2h and an empty field gives C0h.
  // The header bytes sum to 02h, hence FEh. The first 15 area bytes sum to 1289, which is 9 modulo
  // 256, hence F7h. One pad byte brings the area to 16.
  const std::vector<uint8_t> Expected = {
    0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE,                   // header: board area at 8
    0x01, 0x02, 0x00, 0x00, 0x00, 0x00,                               // version, 16 bytes, English, no date
    0xC0, 0xC2, 'A',  'B',  0xC0, 0xC0, 0xC0,                         // five fields
    0xC1, 0x00, 0xF7,                                                 // end, pad, checksum
  };
  EXPECT_EQ (Image, Expected);
}

TEST (FruImageTest, ExamplesBuildAndShowTheirFields)
{
  // Shown holds pieces of the text view, matched exactly including the column padding. The minute
  // count can be checked by hand: 2021-03-15 is 9205 days after 1996-01-01, and 9205 * 1440 + 480
  // = 13255680.
  struct CASE { const char *File; std::vector<std::string> Shown; } Cases[] = {
    { "frost-creek.toml",
      { "product name        : \"FROST CREEK\"", "manufactured        : 2021-03-15 08:00 UTC (13255680 minutes)",
        "Product info area at byte", "version             : \"B1\"" } },
    { "part-number-k88661.toml",
      { "product name        : \"CUSTOM CARRIER BOARD\"", "part number         : \"K88661-123\"",
        "product info area   : none" } },
    { "chassis-and-long-serial.toml",
      { "Chassis info area at byte 8", "chassis type        : 0x17", "custom 1            : \"rework 3\"",
        "custom 2            : \"lot 77\"", "asset tag           : \"LAB-0815\"" } },
  };
  for (const auto &Case : Cases) {
    // Adds the example's name to failures raised inside ExpectWellFormed too, which by itself
    // reports nothing about the file being tested.
    SCOPED_TRACE (Case.File);
    FRU_DESCRIPTION Description;
    std::string     Error;
    ASSERT_TRUE (ParseFruToml (ReadFile (std::string (FRU_IMAGE_EXAMPLES_DIR) + "/" + Case.File), &Description, &Error))
      << Error;
    std::vector<uint8_t> Image;
    ASSERT_TRUE (BuildFruImage (Description, &Image, &Error)) << Error;
    ExpectWellFormed (Image);
    EXPECT_LE (Image.size (), FRU_EEPROM_BYTES);
    FRU_DESCRIPTION Decoded;
    ASSERT_TRUE (DecodeFruImage (Image, &Decoded, &Error)) << Error;
    // Compares whole descriptions, so a field that the builder drops or the decoder misplaces
    // fails here even when no Shown line mentions it.
    EXPECT_TRUE (Decoded == Description);
    std::string Text = ShowFruImage (Image);
    EXPECT_NE (Text.find ("Common header: format version 1, checksum OK"), std::string::npos) << Text;
    // This searches the whole text, field values included, so an example whose own text contains
    // "BAD" would fail here although its checksums are right.
    EXPECT_EQ (Text.find ("BAD"), std::string::npos) << Text;
    for (const auto &Line : Case.Shown) {
      EXPECT_NE (Text.find (Line), std::string::npos) << Line << "\n" << Text;
    }
  }
}

TEST (FruImageTest, EdgeValuesSurviveTheRoundTrip)
{
  FRU_DESCRIPTION Description;
  Description.Chassis.emplace ();
  Description.Chassis->Type         = 0x01;
  // 63 characters is the longest field: the length has six bits, and C0h plus 63 gives FFh, the
  // highest type/length byte.
  Description.Chassis->SerialNumber = std::string (63, 's');
  Description.Board.emplace ();
  // 25 is the second language code for English besides 0. It has to come back as 25 and not be
  // folded into 0, or the comparison of the descriptions fails.
  Description.Board->Language            = 25;
  // The largest value that three bytes hold, 16777215, so all three date bytes are FFh.
  Description.Board->ManufacturedMinutes = FRU_MINUTES_MAX;
  Description.Board->PartNumber          = "K88661-123";
  Description.Board->Custom              = { "", "x2" };   // an empty custom field is still a field
  Description.Product.emplace ();
  Description.Product->FruFileId = "id";

  std::vector<uint8_t> Image;
  std::string          Error;
  ASSERT_TRUE (BuildFruImage (Description, &Image, &Error)) << Error;
  ExpectWellFormed (Image);
  FRU_DESCRIPTION Decoded;
  ASSERT_TRUE (DecodeFruImage (Image, &Decoded, &Error)) << Error;
  EXPECT_TRUE (Decoded == Description);
  EXPECT_EQ (Decoded.Board->Custom, (std::vector<std::string>{ "", "x2" }));

  // No area at all: just the header.
  ASSERT_TRUE (BuildFruImage (FRU_DESCRIPTION{}, &Image, &Error)) << Error;
  // Image and Decoded still hold the three-area result from above, so these checks also show that
  // both calls replace earlier output instead of adding to it. With the version byte 01h alone,
  // the checksum is 100h - 01h = FFh.
  EXPECT_EQ (Image, (std::vector<uint8_t>{ 0x01, 0, 0, 0, 0, 0, 0, 0xFF }));
  ASSERT_TRUE (DecodeFruImage (Image, &Decoded, &Error)) << Error;
  EXPECT_TRUE (Decoded == FRU_DESCRIPTION{});
}

TEST (FruImageTest, DecodeRefusesDamage)
{
  FRU_DESCRIPTION Description;
  Description.Board.emplace ();
  Description.Board->ProductName = "FROST CREEK";
  std::vector<uint8_t> Good;
  std::string          Error;
  ASSERT_TRUE (BuildFruImage (Description, &Good, &Error)) << Error;

  /** Change one byte and fix the checksums that cover it, so only the change is wrong. **/
  auto With = [&Good](size_t Offset, uint8_t Value, bool FixArea) {
    std::vector<uint8_t> Image = Good;
    Image[Offset]              = Value;
    if (FixArea) {
      size_t  Start = Image[3] * 8u;
      // End is the area's last byte, the checksum itself, and is left out of the sum. With the
      // area at byte 8 and 24 bytes long, End is 31.
      size_t  End   = Start + Image[Start + 1] * 8u - 1;
      uint8_t Sum   = 0;
      for (size_t Index = Start; Index < End; Index++) {
        Sum = static_cast<uint8_t>(Sum + Image[Index]);
      }
      // A Sum of 0 gives 100h, which the cast turns into 00h, the right checksum for that case.
      Image[End] = static_cast<uint8_t>(0x100 - Sum);
    }
    return Image;
  };
  // Offsets are written as area start 8 plus area byte. Byte 6 is the empty manufacturer, byte 7
  // the product name's type/length byte (CBh for 11 characters) and bytes 8 to 18 its text. So 0Bh
  // keeps the length but changes the type to binary, FFh claims 63 bytes in a 24-byte area, and
  // byte 18 is the last character. Fields count from 1, which makes the product name field 2.
  struct CASE { std::vector<uint8_t> Image; const char *Error; } Cases[] = {
    { std::vector<uint8_t>(Good.begin (), Good.begin () + 7), "has no common header" },
    { With (7, static_cast<uint8_t>(Good[7] + 1), false),     "common header checksum is wrong" },
    { std::vector<uint8_t>(Good.begin (), Good.end () - 1),   "does not fit the image" },
    { With (8 + 8, 'f', false),                               "board info area checksum is wrong" },
    { With (8 + 7, 0x0B, true),                               "field 2 is not 8-bit ASCII" },
    { With (8 + 7, 0xFF, true),                               "field 2 runs past the area" },
    { With (8 + 0, 0x02, true),                               "format version 2" },
    // The builder takes no control character, so no description holds one.
    { With (8 + 9, 0x07, true),                               "field 2 contains a control character" },
    { With (8 + 18, 0x00, true),                              "field 2 contains a control character" },
    // Language 1 (not English): the 8-bit type is 16-bit Unicode there,
    // which the builder does not write, so no description holds it.
    { With (8 + 2, 0x01, true),                               "field 2 is 16-bit Unicode (language 1 is not English)" },
  };
  for (const auto &Case : Cases) {
    FRU_DESCRIPTION Decoded;
    EXPECT_FALSE (DecodeFruImage (Case.Image, &Decoded, &Error)) << Case.Error;
    // Checks which rule refused the image: with unrepaired checksums, a later case could be
    // refused for the checksum and never reach the rule it is meant for.
    EXPECT_NE (Error.find (Case.Error), std::string::npos) << Case.Error << " gave: " << Error;
  }

  // The text view agrees: not sound, and it shows both readings.
  std::vector<uint8_t> French = With (8 + 2, 0x01, true);
  FRU_IMAGE_VIEW       View   = ViewFruImage (French);
  EXPECT_NE (FruVerdict (View), "sound");
  EXPECT_NE (View.Text.find ("16-bit Unicode by the standard (language 1 is not English)"), std::string::npos) << View.Text;
  EXPECT_NE (View.Text.find ("the module reads the bytes as 8-bit text: \"FROST CREEK\""), std::string::npos) << View.Text;
  EXPECT_EQ (FruVerdict (ViewFruImage (With (8 + 2, 25, true))), "sound") << "25 is English too";

  // A C1h in the product name's place: the standard's fields end there; the
  // module takes it as a 1-byte field and reads on.
  std::vector<uint8_t> Ended = With (8 + 7, 0xC1, true);
  std::string          Shown = ViewFruImage (Ended).Text;
  EXPECT_NE (Shown.find ("the module reads fields 2-4 by their lengths alone"), std::string::npos) << Shown;
  // The remark must be tied to the early marker; an undamaged image must not carry it.
  EXPECT_EQ (ViewFruImage (Good).Text.find ("the module reads fields 2-4"), std::string::npos);

  // Header slots that a description cannot express.
  std::vector<uint8_t> Internal = { 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE };
  EXPECT_FALSE (DecodeFruImage (Internal, &Description, &Error));
  EXPECT_NE (Error.find ("internal use"), std::string::npos) << Error;
}

TEST (FruImageTest, ManufacturingDateIsMinutesSince1996LittleEndian)
{
  // Starts at 1 so that the expected 0 proves the function wrote its result.
  uint32_t Minutes = 1;
  EXPECT_TRUE (FruMinutesFromDate (1996, 1, 1, 0, 0, &Minutes));
  EXPECT_EQ (Minutes, 0u);
  EXPECT_TRUE (FruMinutesFromDate (1996, 3, 1, 0, 1, &Minutes));
  EXPECT_EQ (Minutes, (31u + 29u) * 1440u + 1u);   // 1996 is a leap year
  // The last minute that fits in three bytes: 11650 days * 1440 + 1215 = 16777215. One minute
  // later must be refused, not wrapped round to 0.
  EXPECT_TRUE (FruMinutesFromDate (2027, 11, 24, 20, 15, &Minutes));
  EXPECT_EQ (Minutes, FRU_MINUTES_MAX);
  EXPECT_FALSE (FruMinutesFromDate (2027, 11, 24, 20, 16, &Minutes));
  EXPECT_FALSE (FruMinutesFromDate (1995, 12, 31, 23, 59, &Minutes));

  FRU_DESCRIPTION Description;
  std::string     Error;
  ASSERT_TRUE (ParseFruToml ("[board]\nmanufactured = 2021-03-15T08:00:00\n", &Description, &Error)) << Error;
  std::vector<uint8_t> Image;
  ASSERT_TRUE (BuildFruImage (Description, &Image, &Error)) << Error;
  // Area bytes 3 to 5 hold the date, lowest byte first: 13255680 is CA4400h, stored as 00h 44h
  // CAh.
  EXPECT_EQ (Image[8 + 3], 0x00);
  EXPECT_EQ (Image[8 + 4], 0x44);
  EXPECT_EQ (Image[8 + 5], 0xCA);
}

TEST (FruImageTest, DescriptionErrorsNameTheKey)
{
  // Each Error is a piece of the message, so it may start after the position or stop before the
  // list of known keys. For a bad value the column is that of the value: in "language = 256" the
  // value starts at column 12. For an array the faulty element counts, which gives column 17 for
  // custom[1]. A limit is shown in the base the value was written in, so 0x100 is answered with
  // 0x0 to 0xFF.
  struct CASE { const char *Text; const char *Error; } Cases[] = {
    { "[board]\ncolour = \"red\"\n",                       "line 2, column 1: unknown key 'colour' in [board] (known: language," },
    { "[board]\nprodct_name = \"X\"\n",                     "unknown key 'prodct_name' in [board] (did you mean product_name?) (known: " },
    { "[boards]\n",                                        "line 1, column 2: unknown table [boards] (did you mean board?) (known: board, product, chassis)" },
    { "board = 3\n",                                       "line 1, column 9: 'board' must be a table ([board]), not an integer" },
    { "[board]\nproduct_name = 7\n",                       "line 2, column 16: board.product_name must be a string, not an integer" },
    { "[board]\nlanguage = 256\n",                         "line 2, column 12: board.language = 256 is out of range (0 to 255)" },
    { "[board]\nlanguage = 0x100\n",                       "line 2, column 12: board.language = 0x100 is out of range (0x0 to 0xFF)" },
    { "[board]\nmanufactured_minutes = 16777216\n",        "board.manufactured_minutes = 16777216 is out of range (0 to 16777215)" },
    { "[board]\nmanufactured = 1990-01-01\n",              "board.manufactured lies outside 1996-01-01 00:00 .. 2027-11-24 20:15" },
    { "[board]\nmanufactured = 2020-01-01\nmanufactured_minutes = 5\n", "board.manufactured and board.manufactured_minutes are alternatives" },
    { "[board]\nmanufactured = \"2020-01-01\"\n",          "board.manufactured must be a TOML date or date-time (2021-03-15T08:00:00), not a string" },
    { "[board]\ncustom = \"ok\"\n",                        "board.custom must be an array of strings, not a string" },
    { "[board]\ncustom = [\"ok\", 3]\n",                   "line 2, column 17: board.custom[1] must be a string, not an integer" },
    { "[chassis]\ntype = -1\n",                            "chassis.type = -1 is out of range (0 to 255)" },
    { "[product]\nasset = \"x\"\n",                        "unknown key 'asset' in [product]" },
    { "[board\n",                                          "line 1" },
  };
  for (const auto &Case : Cases) {
    FRU_DESCRIPTION Description;
    std::string     Error;
    EXPECT_FALSE (ParseFruToml (Case.Text, &Description, &Error)) << Case.Text;
    EXPECT_NE (Error.find (Case.Error), std::string::npos) << Case.Text << " gave: " << Error;
  }
}

TEST (FruImageTest, FieldLengthLimits)
{
  // Length 1 is refused because its type/length byte would be C0h + 1 = C1h, the end-of-fields
  // marker. Length 64 does not fit the six length bits. Length 0 is an ordinary empty field, C0h.
  struct CASE { size_t Length; bool Builds; const char *Error; } Cases[] = {
    { 0,  true,  "" },
    { 1,  false, "board product name has one character" },
    { 2,  true,  "" },
    { 63, true,  "" },
    { 64, false, "board product name is 64 characters long; a field holds at most 63" },
  };
  for (const auto &Case : Cases) {
    FRU_DESCRIPTION Description;
    Description.Board.emplace ();
    Description.Board->ProductName = std::string (Case.Length, 'P');
    std::vector<uint8_t> Image;
    std::string          Error;
    EXPECT_EQ (BuildFruImage (Description, &Image, &Error), Case.Builds) << Case.Length;
    if (Case.Builds) {
      ExpectWellFormed (Image);
      // Image byte 15 is the product name's type/length byte: the area starts at 8, and the empty
      // manufacturer takes area byte 6. For 63 characters it is FFh.
      EXPECT_EQ (Image[8 + 7], 0xC0 | Case.Length);
    } else {
      EXPECT_NE (Error.find (Case.Error), std::string::npos) << Error;
      // A refused build must not leave a partly written image behind for a caller to use.
      EXPECT_TRUE (Image.empty ());
    }
  }
}

TEST (FruImageTest, ImageLargerThanTheEepromIsRefused)
{
  FRU_DESCRIPTION Description;
  Description.Board.emplace ();
  Description.Product.emplace ();
  // Each custom field takes 64 bytes with its type/length byte, so the four of them fill 256 bytes
  // before the header or any other area byte is counted. The board area alone would fit: header 8
  // plus 144 bytes is 152. The limit therefore applies to the whole image.
  Description.Board->Custom   = { std::string (63, 'a'), std::string (63, 'b') };
  Description.Product->Custom = { std::string (63, 'c'), std::string (63, 'd') };
  std::vector<uint8_t> Image;
  std::string          Error;
  EXPECT_FALSE (BuildFruImage (Description, &Image, &Error));
  EXPECT_NE (Error.find ("does not fit the 256-byte board EEPROM"), std::string::npos) << Error;
}

TEST (FruImageTest, ShowNamesDamage)
{
  FRU_DESCRIPTION Description;
  Description.Board.emplace ();
  Description.Board->ProductName = "FROST CREEK";
  std::vector<uint8_t> Good;
  std::string          Error;
  ASSERT_TRUE (BuildFruImage (Description, &Good, &Error)) << Error;

  auto BadHeader = Good;
  // Flips the lowest bit of the header checksum; the board slot is intact.
  BadHeader[7] ^= 1;
  EXPECT_NE (ShowFruImage (BadHeader).find ("Common header: format version 1, checksum BAD"), std::string::npos);

  auto BadArea = Good;
  BadArea[8 + 8] ^= 0x20;   // one character of the product name
  EXPECT_NE (ShowFruImage (BadArea).find ("checksum BAD"), std::string::npos);

  auto Truncated = Good;
  // The board area starts at byte 8 and claims 24 bytes, so a 20-byte image holds 12 of them.
  Truncated.resize (20);
  std::string Text = ShowFruImage (Truncated);
  EXPECT_NE (Text.find ("runs past the end of the image (12 bytes present)"), std::string::npos) << Text;

  auto Overrun = Good;
  // This also breaks the area checksum, which is not repaired here. The view has to keep going
  // after a bad checksum and still name the field that overruns.
  Overrun[8 + 7] = 0xFF;    // product name claims 63 bytes
  Text = ShowFruImage (Overrun);
  EXPECT_NE (Text.find ("product name        : (63 bytes run past the end of the area)"), std::string::npos) << Text;

  EXPECT_NE (ShowFruImage ({ 0x01, 0x00 }).find ("shorter than 8 bytes"), std::string::npos);

  // An erased EEPROM is named as such, not walked as offsets of FFh.
  Text = ShowFruImage (std::vector<uint8_t>(16, 0xFF));
  EXPECT_NE (Text.find ("Blank (erased) EEPROM"), std::string::npos) << Text;
  EXPECT_EQ (Text.find ("Board info area"), std::string::npos) << Text;
}

TEST (FruImageTest, ShowDecodesOtherFieldTypes)
{
  // The top two bits of a type/length byte give the type and the low six the byte count: 02h is
  // binary, 42h BCD plus and 83h 6-bit ASCII with 3 bytes. In BCD plus, nibble Bh is "-". The
  // 6-bit codes are the character minus 20h, packed low bits first: 29h, 30h, 2Dh, 29h make
  // A6DC29h, stored as 29h DCh A6h.
  std::vector<uint8_t> Image = Padded ({
    0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE,
    0x01, 0x03, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x12, 0xAB,                          // binary
    0x42, 0x12, 0x3B,                          // BCD plus "123-"
    0x83, 0x29, 0xDC, 0xA6,                    // 6-bit ASCII "IPMI"
    0xC1,
  }, 32);
  // The area's last byte is still 0 and its checksum does not add up, so the fields must be
  // decoded regardless of it.
  std::string Text = ShowFruImage (Image);
  EXPECT_EQ (Text.find ("end-of-fields"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("manufacturer        : binary 12 AB"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("product name        : BCD plus \"123-\""), std::string::npos) << Text;
  EXPECT_NE (Text.find ("serial number       : 6-bit ASCII \"IPMI\""), std::string::npos) << Text;
}

TEST (FruImageTest, ShowCopesWithArbitraryBytes)
{
  // Mutations of a good image and plain noise of every length up to 300
  // bytes; each image sits in a buffer of exactly its size, so a read past
  // it is caught by the address sanitizer build.
  FRU_DESCRIPTION Description;
  std::string     Error;
  ASSERT_TRUE (ParseFruToml (ReadFile (std::string (FRU_IMAGE_EXAMPLES_DIR) + "/chassis-and-long-serial.toml"),
                             &Description, &Error)) << Error;
  std::vector<uint8_t> Good;
  ASSERT_TRUE (BuildFruImage (Description, &Good, &Error)) << Error;

  // A fixed seed makes each run produce the same images, so a failing round can be repeated. It
  // must not be 0: the shifts and exclusive-ors below would then return 0 for ever.
  uint32_t Seed = 0x9E3779B9;
  auto     Next = [&Seed]() {
    Seed ^= Seed << 13;
    Seed ^= Seed >> 17;
    Seed ^= Seed << 5;
    return Seed;
  };
  for (int Round = 0; Round < 3000; Round++) {
    std::vector<uint8_t> Image;
    // Even rounds stay close to a valid image, so they get past the header and into the areas; odd
    // rounds are noise. Checksums are not repaired in either.
    if (Round % 2 == 0) {
      Image = Good;
      // One to five bytes are overwritten at random places; the same place can be hit twice.
      for (int Flip = 0; Flip < 1 + Round % 5; Flip++) {
        Image[Next () % Image.size ()] = static_cast<uint8_t>(Next ());
      }
      // The + 1 lets the length be anything from 0 to the full size, so some rounds keep the whole
      // image and others have no bytes at all.
      Image.resize (Next () % (Image.size () + 1));
    } else {
      Image.resize (Next () % 301);
      for (auto &Byte : Image) {
        Byte = static_cast<uint8_t>(Next ());
      }
    }
    std::string Text = ShowFruImage (Image);
    // rfind with position 0 tests for a prefix. The size line must come first whatever the bytes
    // are, even for an empty image.
    ASSERT_EQ (Text.rfind ("FRU image: " + std::to_string (Image.size ()) + " bytes\n", 0), 0u);
  }
}

TEST (FruImageTest, TextIsStoredAsLatin1AndNonEnglishLanguagesAreRefused)
{
  FRU_DESCRIPTION Description;
  std::string     Error;
  ASSERT_TRUE (ParseFruToml ("[board]\nmanufacturer = \"M\u00fcller \u00c5B\"\n", &Description, &Error)) << Error;
  std::vector<uint8_t> Image;
  // The text is 11 bytes long in UTF-8 but 9 characters, and the field stores and counts 9 bytes:
  // C0h + 9 = C9h.
  ASSERT_TRUE (BuildFruImage (Description, &Image, &Error)) << Error;
  // Board area at 8, fields from area byte 6: C9h then the nine Latin-1 bytes.
  const std::vector<uint8_t> Field = { 0xC9, 'M', 0xFC, 'l', 'l', 'e', 'r', ' ', 0xC5, 'B' };
  EXPECT_EQ (std::vector<uint8_t>(Image.begin () + 14, Image.begin () + 24), Field);
  FRU_DESCRIPTION Decoded;
  ASSERT_TRUE (DecodeFruImage (Image, &Decoded, &Error)) << Error;
  EXPECT_TRUE (Decoded == Description) << "the round trip gives the UTF-8 text back";

  // The euro sign and the two Chinese characters lie beyond U+00FF, the end of Latin-1. The column
  // is where the string starts, not where the character stands, and the message names the first
  // character that does not fit.
  struct CASE { const char *Text; const char *Error; } Refused[] = {
    { "[board]\nproduct_name = \"5 \u20ac\"\n",       "line 2, column 16: board.product_name: character U+20AC '\u20ac' does not fit" },
    { "[product]\ncustom = [\"ok\", \"\u4e2d\u6587\"]\n", "line 2, column 17: product.custom[1]: character U+4E2D" },
  };
  for (const auto &Case : Refused) {
    EXPECT_FALSE (ParseFruToml (Case.Text, &Description, &Error)) << Case.Text;
    EXPECT_NE (Error.find (Case.Error), std::string::npos) << Error;
  }

  // Only English (0 or 25) keeps 8-bit fields as 8-bit text.
  struct LANGUAGE { uint8_t Code; const char *Text; bool Builds; } Languages[] = {
    { 0, "AB", true }, { 25, "AB", true }, { 1, "", true }, { 1, "AB", false }, { 136, "AB", false },
  };
  for (const auto &Case : Languages) {
    FRU_DESCRIPTION Area;
    Area.Product.emplace ();
    Area.Product->Language    = Case.Code;
    Area.Product->ProductName = Case.Text;
    // The cast to int prints the code as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ (BuildFruImage (Area, &Image, &Error), Case.Builds) << int (Case.Code) << " " << Case.Text;
    if (!Case.Builds) {
      EXPECT_NE (Error.find ("is not English (0 or 25)"), std::string::npos) << Error;
    }
  }
}

TEST (FruImageTest, DatesAreWholeMinutesOfUtc)
{
  // Ways to arrive at one minute and at the edges. 10:00 at +02:00 and 03:30 at -04:30 are both
  // 08:00 UTC. Seconds round to the nearest minute, with 30 going up. The range applies after
  // conversion: 1996-01-01 00:30 at +01:00 is still 1995 in UTC. A result of 0 is refused because
  // 0 is the stored form of "no date", and that includes 10 seconds rounded down to 0.
  struct CASE {
    const char  *Value;
    uint32_t    Minutes;          // expected, when it parses
    const char  *Notice;          // expected notice, or nullptr for none
    const char  *Error;           // expected error, or nullptr when it parses
  } Cases[] = {
    { "2021-03-15T08:00:00",        13255680,     nullptr,                                  nullptr },
    { "2021-03-15T10:00:00+02:00",  13255680,     "converted to UTC 2021-03-15 08:00",      nullptr },
    { "2021-03-15T03:30:00-04:30",  13255680,     "converted to UTC 2021-03-15 08:00",      nullptr },
    { "2021-03-15T08:00:00Z",       13255680,     nullptr,                                  nullptr },
    { "2021-03-15T07:59:30",        13255680,     "30 seconds rounded up",                  nullptr },
    { "2021-03-15T08:00:29",        13255680,     "29 seconds rounded down",                nullptr },
    { "1996-01-01T00:00:00",        0,            nullptr,                                  "encodes as 0, which means 'unspecified'" },
    { "1996-01-01",                 0,            nullptr,                                  "encodes as 0" },
    { "1996-01-01T01:00:00+01:00",  0,            nullptr,                                  "encodes as 0" },
    { "1996-01-01T00:00:10",        0,            nullptr,                                  "encodes as 0" },
    { "1996-01-01T00:30:00+01:00",  0,            nullptr,                                  "lies outside" },
    { "1996-01-01T00:01:00",        1,            nullptr,                                  nullptr },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Value);
    FRU_DESCRIPTION          Description;
    std::string              Error;
    std::vector<std::string> Notices;
    bool Ok = ParseFruToml (std::string ("[board]\nmanufactured = ") + Case.Value + "\n", &Description, &Error, &Notices);
    // Fatal on purpose: with an unexpected result, the code below would use a null Case.Error or a
    // board that was never parsed.
    ASSERT_EQ (Ok, Case.Error == nullptr) << Error;
    if (!Ok) {
      EXPECT_NE (Error.find (Case.Error), std::string::npos) << Error;
      // The value starts at column 16, after "manufactured = ". Testing for a prefix makes sure
      // that the position opens the message.
      EXPECT_EQ (Error.rfind ("line 2, column 16: ", 0), 0u) << Error;
      continue;
    }
    EXPECT_EQ (Description.Board->ManufacturedMinutes, Case.Minutes);
    if (Case.Notice == nullptr) {
      // The streamed part is evaluated on failure alone, so front() is not called on an empty
      // vector.
      EXPECT_TRUE (Notices.empty ()) << Notices.front ();
    } else {
      ASSERT_EQ (Notices.size (), 1u);
      EXPECT_NE (Notices[0].find (Case.Notice), std::string::npos) << Notices[0];
      EXPECT_EQ (Notices[0].rfind ("line 2, column 16: board.manufactured: ", 0), 0u) << Notices[0];
    }
  }
}

TEST (FruImageTest, QuotesAreEscapedInEveryTextType)
{
  // 6-bit ASCII "A\"\\B": codes 21h, 02h, 3Ch, 22h packed four to three bytes, low bits first.
  uint32_t Packed = 0x21u | (0x02u << 6) | (0x3Cu << 12) | (0x22u << 18);
  std::vector<uint8_t> Image = Padded ({
    0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE,
    0x01, 0x03, 0x00, 0x00, 0x00, 0x00,
    0xC4, 'a', '"', '\\', 'b',                                         // 8-bit
    0x83, static_cast<uint8_t>(Packed), static_cast<uint8_t>(Packed >> 8), static_cast<uint8_t>(Packed >> 16),
    0xC1,
  }, 32);
  std::string Text = ShowFruImage (Image);
  EXPECT_NE (Text.find ("manufacturer        : \"a\\\"\\\\b\""), std::string::npos) << Text;
  EXPECT_NE (Text.find ("product name        : 6-bit ASCII \"A\\\"\\\\B\""), std::string::npos) << Text;
  FRU_IMAGE_VIEW View = ViewFruImage (Image);
  // C1h follows the second field, so the view lists two fields and makes up no empty ones for the
  // rest.
  ASSERT_EQ (View.Fields.size (), 2u);
  // Escaping belongs to the printed text. Callers that use Fields get the plain characters.
  EXPECT_EQ (View.Fields[1].Text, "A\"\\B") << "the view keeps the text itself";
}

TEST (FruImageTest, InternalUseAndMultirecordAreasAreDecoded)
{
  // Header: internal use at 8, board at 16, multirecord at 32.
  std::vector<uint8_t> Image = {
    0x01, 0x01, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00,
    0x01, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x00,                   // internal use: version 1, 7 bytes
    0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0xC1, 0x00,                   // board area, 16 bytes, no fields
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  uint8_t Sum = 0;
  for (size_t Index = 16; Index < 31; Index++) {
    Sum = static_cast<uint8_t>(Sum + Image[Index]);
  }
  Image[31] = static_cast<uint8_t>(0x100 - Sum);
  Sum = 0;
  for (size_t Index = 0; Index < 7; Index++) {
    Sum = static_cast<uint8_t>(Sum + Image[Index]);
  }
  Image[7] = static_cast<uint8_t>(0x100 - Sum);
  // Two records: type 01h with 3 data bytes, then type C0h (OEM) marked end of list with 2 bytes.
  auto Record = [&Image](uint8_t Type, uint8_t Format, std::vector<uint8_t> Data) {
    uint8_t DataSum = 0;
    for (uint8_t Byte : Data) {
      DataSum = static_cast<uint8_t>(DataSum + Byte);
    }
    std::vector<uint8_t> Header = { Type, Format, static_cast<uint8_t>(Data.size ()), static_cast<uint8_t>(0x100 - DataSum) };
    uint8_t HeaderSum = 0;
    for (uint8_t Byte : Header) {
      HeaderSum = static_cast<uint8_t>(HeaderSum + Byte);
    }
    // Must come after the data checksum is in place, because the header checksum covers the four
    // bytes before it, that one included.
    Header.push_back (static_cast<uint8_t>(0x100 - HeaderSum));
    Image.insert (Image.end (), Header.begin (), Header.end ());
    Image.insert (Image.end (), Data.begin (), Data.end ());
  };
  Record (0x01, 0x02, { 0x11, 0x22, 0x33 });
  // Bit 80h of the format byte marks the end of the list, so 82h is format 2 on the last record.
  // The first record takes 5 + 3 bytes, which puts this one at byte 40 and the end of the image at
  // 47.
  Record (0xC0, 0x82, { 0x44, 0x55 });

  FRU_IMAGE_VIEW View = ViewFruImage (Image);
  EXPECT_TRUE (View.Problems.empty ()) << View.Text;
  for (const char *Line : {
         "Internal use area at byte 8: format version 1, 7 data bytes up to byte 16\n      DE AD BE EF 00 00 00\n",
         "  record 0 at byte 32: type 0x01 (DC output), format 2, 3 data bytes, header checksum OK, record checksum OK\n"
         "      11 22 33\n",
         "  record 1 at byte 40: type 0xC0 (OEM), format 2, 2 data bytes, end of list, header checksum OK, record "
         "checksum OK\n      44 55\n",
       }) {
    EXPECT_NE (View.Text.find (Line), std::string::npos) << Line << "\n" << View.Text;
  }

  // Cut 0 means no cut, and Xor 0 leaves the byte as it is. Byte 37 is the first data byte of
  // record 0, and byte 34 its length. A cut at 46 leaves one of the last record's two data bytes;
  // a cut at 43 leaves three of its five header bytes.
  struct DAMAGE { size_t Offset; uint8_t Xor; size_t Cut; const char *Problem; } Damages[] = {
    { 32 + 5, 0x01, 0, "multirecord record 0 at byte 32: record checksum is wrong" },
    { 32 + 2, 0x01, 0, "multirecord record 0 at byte 32: header checksum is wrong" },
    { 0,      0x00, 46, "the image is truncated: it ends at byte 46, inside the data of multirecord record 1" },
    { 0,      0x00, 43, "the image is truncated: it ends at byte 43, inside the multirecord area before its end-of-list" },
  };
  for (const auto &Damage : Damages) {
    std::vector<uint8_t> Bad = Image;
    Bad[Damage.Offset] ^= Damage.Xor;
    if (Damage.Cut != 0) {
      Bad.resize (Damage.Cut);
    }
    FRU_IMAGE_VIEW Shown = ViewFruImage (Bad);
    // Exactly one problem: a single fault must not set off a row of follow-up reports, such as a
    // record checksum complaint based on a damaged length. Being fatal, it also guards the access
    // to Problems[0].
    ASSERT_EQ (Shown.Problems.size (), 1u) << Shown.Text;
    EXPECT_EQ (Shown.Problems[0].rfind (Damage.Problem, 0), 0u) << Shown.Problems[0];
  }
}

} // namespace
} // namespace fru
