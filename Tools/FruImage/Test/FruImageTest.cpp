/** @file
  FRU image tool: descriptions, images, the text view.
**/
#include <FruImage.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fru {
namespace {

// Drives FRU descriptions through the library and back: BuildFruImage turns one into bytes,
// DecodeFruImage must return an equal description, and ShowFruImage renders the bytes as text.
// Descriptions are filled in by hand or come from TOML through ParseFruToml, with example files
// loaded by the reader below, which yields an empty string for a file it cannot open. The two
// readers are held to different standards: decoding has to refuse a damaged image with a telling
// message, while the text view has to go on describing it. Tests share no state, so they can run
// in any order.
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

/** Every area the header names: zero checksum, whole 8-byte units, inside the image. **/
void
ExpectWellFormed (
  const std::vector<uint8_t>  &Image
  )
{
  // A failed ASSERT leaves only this helper, not the calling test, which then carries on with its
  // own checks. The size has to be checked first because the checksum loop reads eight bytes
  // without a bounds check.
  ASSERT_GE (Image.size (), 8u);
  uint8_t Sum = 0;
  for (size_t Index = 0; Index < 8; Index++) {
    Sum = static_cast<uint8_t>(Sum + Image[Index]);
  }
  EXPECT_EQ (Sum, 0) << "common header checksum";
  EXPECT_EQ (Image[0], 1);
  // Slots 2, 3 and 4 give the chassis, board and product offsets in units of 8 bytes, so a value
  // of 1 means byte 8. Zero marks an absent area and must be skipped, or the header itself would
  // be taken for an area.
  for (size_t Slot : { 2, 3, 4 }) {
    if (Image[Slot] == 0) {
      continue;
    }
    size_t Start = Image[Slot] * 8u;
    // The area's length sits in its second byte, so that byte must lie inside the image before it
    // is read. The length again counts 8-byte units.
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
  // Six leading bytes, seven bytes of fields and the end mark make 14. One pad byte puts the
  // checksum at the 16th, hence the length byte 0x02. The first 15 bytes add up to 0x509, and 0xF7
  // brings that to 0x600, whose low byte is zero.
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
  struct CASE { const char *File; std::vector<std::string> Shown; } Cases[] = {
    { "frost-creek.toml",
      { "product name        : \"FROST CREEK\"", "manufactured        : 2021-03-15 08:00 (13255680 minutes)",
        "Product info area at byte", "version             : \"B1\"" } },
    { "part-number-k88661.toml",
      { "product name        : \"CUSTOM CARRIER BOARD\"", "part number         : \"K88661-123\"",
        "product info area   : none" } },
    { "chassis-and-long-serial.toml",
      { "Chassis info area at byte 8", "chassis type        : 0x17", "custom 1            : \"rework 3\"",
        "custom 2            : \"lot 77\"", "asset tag           : \"LAB-0815\"" } },
  };
  for (const auto &Case : Cases) {
    // Puts the file name into failure messages, including those raised inside ExpectWellFormed,
    // which does not know which example it was given.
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
    // Compares whole descriptions, so a value lost or altered on either the build or the decode
    // side fails here even if the text lines below do not mention it.
    EXPECT_TRUE (Decoded == Description);
    std::string Text = ShowFruImage (Image);
    EXPECT_NE (Text.find ("Common header: format version 1, checksum OK"), std::string::npos) << Text;
    EXPECT_EQ (Text.find ("BAD"), std::string::npos) << Text;
    // The padding inside these strings is part of the expectation, so a change to the view's
    // column width breaks them. They also keep an unreadable example from passing, since empty
    // input could not produce such values.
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
  // The longest length that fits the low six bits of a type/length byte, which then reads 0xFF.
  Description.Chassis->SerialNumber = std::string (63, 's');
  Description.Board.emplace ();
  Description.Board->Language            = 25;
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
  // Checks the custom list without relying on the description's own equality operator, so a
  // dropped empty entry shows up directly.
  EXPECT_EQ (Decoded.Board->Custom, (std::vector<std::string>{ "", "x2" }));

  // No area at all: just the header.
  ASSERT_TRUE (BuildFruImage (FRU_DESCRIPTION{}, &Image, &Error)) << Error;
  EXPECT_EQ (Image, (std::vector<uint8_t>{ 0x01, 0, 0, 0, 0, 0, 0, 0xFF }));
  // Decoded still holds the three areas from the round trip above. The comparison after this
  // passes only if decoding clears them rather than just filling in what the image contains.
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
    // Works on a copy, so the cases stay independent of each other and Good stays intact for the
    // next one.
    std::vector<uint8_t> Image = Good;
    Image[Offset]              = Value;
    if (FixArea) {
      size_t  Start = Image[3] * 8u;
      // End is the index of the area's last byte, the checksum, which the sum below leaves out. It
      // is worked out after the change, so altering the length byte would move it.
      size_t  End   = Start + Image[Start + 1] * 8u - 1;
      uint8_t Sum   = 0;
      for (size_t Index = Start; Index < End; Index++) {
        Sum = static_cast<uint8_t>(Sum + Image[Index]);
      }
      // Makes the area add up to zero modulo 256. When Sum is already 0, the result 0x100 is cut
      // to 0 by the cast, which is still correct.
      Image[End] = static_cast<uint8_t>(0x100 - Sum);
    }
    return Image;
  };
  // Offsets count from the board area at byte 8. Its six leading bytes and the one-byte empty
  // manufacturer put the product name's type/length byte at 8 + 7 and its 11 characters at 8 + 8
  // to 8 + 18. Cases that pass true repair the area checksum, because otherwise the decoder could
  // refuse the image for that and never reach the intended check.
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
  };
  for (const auto &Case : Cases) {
    FRU_DESCRIPTION Decoded;
    EXPECT_FALSE (DecodeFruImage (Case.Image, &Decoded, &Error)) << Case.Error;
    EXPECT_NE (Error.find (Case.Error), std::string::npos) << Case.Error << " gave: " << Error;
  }

  // Header slots that a description cannot express.
  std::vector<uint8_t> Internal = { 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE };
  // The header checksum is valid here (0x01 + 0x01 + 0xFE = 0x100), so the refusal has to come
  // from the occupied slot 1 and not from a bad sum.
  EXPECT_FALSE (DecodeFruImage (Internal, &Description, &Error));
  EXPECT_NE (Error.find ("internal use"), std::string::npos) << Error;
}

TEST (FruImageTest, ManufacturingDateIsMinutesSince1996LittleEndian)
{
  // Starts at a nonzero value so that the expected 0 proves the function wrote its result.
  uint32_t Minutes = 1;
  EXPECT_TRUE (FruMinutesFromDate (1996, 1, 1, 0, 0, &Minutes));
  EXPECT_EQ (Minutes, 0u);
  EXPECT_TRUE (FruMinutesFromDate (1996, 3, 1, 0, 1, &Minutes));
  EXPECT_EQ (Minutes, (31u + 29u) * 1440u + 1u);   // 1996 is a leap year
  // The last minute that three bytes can hold: 11650 days of 1440 minutes plus 1215 minutes
  // (20:15) give 16777215, or 0xFFFFFF. One minute later must be refused, not wrapped to zero.
  EXPECT_TRUE (FruMinutesFromDate (2027, 11, 24, 20, 15, &Minutes));
  EXPECT_EQ (Minutes, FRU_MINUTES_MAX);
  EXPECT_FALSE (FruMinutesFromDate (2027, 11, 24, 20, 16, &Minutes));
  EXPECT_FALSE (FruMinutesFromDate (1995, 12, 31, 23, 59, &Minutes));

  FRU_DESCRIPTION Description;
  std::string     Error;
  ASSERT_TRUE (ParseFruToml ("[board]\nmanufactured = 2021-03-15T08:00:00\n", &Description, &Error)) << Error;
  std::vector<uint8_t> Image;
  ASSERT_TRUE (BuildFruImage (Description, &Image, &Error)) << Error;
  // The date follows the version, length and language bytes. 13255680 minutes is 0xCA4400, stored
  // with the low byte first.
  EXPECT_EQ (Image[8 + 3], 0x00);
  EXPECT_EQ (Image[8 + 4], 0x44);
  EXPECT_EQ (Image[8 + 5], 0xCA);
}

TEST (FruImageTest, DescriptionErrorsNameTheKey)
{
  // Numeric cases sit just outside their limits: 256 is one more than a byte holds, and 16777216
  // one more than the three date bytes hold. Messages are matched as substrings, so wording around
  // the quoted key may change but the dotted key path may not.
  struct CASE { const char *Text; const char *Error; } Cases[] = {
    { "[board]\ncolour = \"red\"\n",                       "unknown key 'board.colour'" },
    { "[boards]\n",                                        "unknown key 'boards'" },
    { "board = 3\n",                                       "'board' must be a table" },
    { "[board]\nproduct_name = 7\n",                       "'board.product_name' must be a string" },
    { "[board]\nlanguage = 256\n",                         "'board.language' = 256 is out of range 0..255" },
    { "[board]\nmanufactured_minutes = 16777216\n",        "'board.manufactured_minutes'" },
    { "[board]\nmanufactured = 1990-01-01\n",              "'board.manufactured' lies outside 1996-01-01 00:00 .. 2027-11-24 20:15" },
    { "[board]\nmanufactured = 2020-01-01\nmanufactured_minutes = 5\n", "are alternatives" },
    { "[board]\ncustom = [\"ok\", 3]\n",                   "'board.custom' must be an array of strings" },
    { "[chassis]\ntype = -1\n",                            "'chassis.type'" },
    { "[product]\nasset = \"x\"\n",                        "unknown key 'product.asset'" },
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
  // One character is refused between two lengths that work because its type/length byte would be
  // 0xC0 | 1 = 0xC1, the same value as the end mark, and a reader would stop there. At 64 the
  // count no longer fits in six bits.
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
      // The top two bits select 8-bit ASCII and the low six carry the length, so lengths 0, 2 and
      // 63 give 0xC0, 0xC2 and 0xFF.
      EXPECT_EQ (Image[8 + 7], 0xC0 | Case.Length);
    } else {
      EXPECT_NE (Error.find (Case.Error), std::string::npos) << Error;
      // A refused build must not leave a partial image behind that a caller could write out.
      EXPECT_TRUE (Image.empty ());
    }
  }
}

TEST (FruImageTest, ImageLargerThanTheEepromIsRefused)
{
  FRU_DESCRIPTION Description;
  Description.Board.emplace ();
  Description.Product.emplace ();
  // Four fields of 63 characters take 64 bytes each with their type/length bytes. That is 256
  // already, so the 8-byte header alone pushes the image over the limit although no single field
  // is too long.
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
  BadHeader[7] ^= 1;
  EXPECT_NE (ShowFruImage (BadHeader).find ("Common header: format version 1, checksum BAD"), std::string::npos);

  auto BadArea = Good;
  // Flipping this bit turns 'F' into 'f', which is still printable, so the checksum is the only
  // thing wrong.
  BadArea[8 + 8] ^= 0x20;   // one character of the product name
  EXPECT_NE (ShowFruImage (BadArea).find ("checksum BAD"), std::string::npos);

  auto Truncated = Good;
  // The board area starts at byte 8 and claims 24 bytes, so cutting the image to 20 leaves the 12
  // that the message reports.
  Truncated.resize (20);
  std::string Text = ShowFruImage (Truncated);
  EXPECT_NE (Text.find ("runs past the end of the image (12 bytes present)"), std::string::npos) << Text;

  auto Overrun = Good;
  Overrun[8 + 7] = 0xFF;    // product name claims 63 bytes
  Text = ShowFruImage (Overrun);
  EXPECT_NE (Text.find ("product name        : (63 bytes run past the end of the area)"), std::string::npos) << Text;

  EXPECT_NE (ShowFruImage ({ 0x01, 0x00 }).find ("shorter than 8 bytes"), std::string::npos);

  // An erased EEPROM: every offset points far outside a 16-byte dump.
  Text = ShowFruImage (std::vector<uint8_t>(16, 0xFF));
  // The offset byte 0xFF times 8 is 2040. The view has to compare this with the image size before
  // reading the area's length byte.
  EXPECT_NE (Text.find ("Board info area at byte 2040: outside the image"), std::string::npos) << Text;
}

TEST (FruImageTest, ShowDecodesOtherFieldTypes)
{
  // The top two bits of each type/length byte pick the encoding, and the low six count stored
  // bytes, not characters: 0x83 announces three bytes that unpack to four characters. The first
  // comes from the low six bits of 0x29, 41, plus 32, which is 73 or 'I'.
  std::vector<uint8_t> Image = {
    0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE,
    0x01, 0x03, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x12, 0xAB,                          // binary
    0x42, 0x12, 0x3B,                          // BCD plus "123-"
    0x83, 0x29, 0xDC, 0xA6,                    // 6-bit ASCII "IPMI"
    0xC1,
  };
  // Fills the area up to the three units its length byte claims, 8 + 24 = 32 bytes. The checksum
  // byte stays zero and does not match, yet the fields are still expected to be decoded.
  Image.resize (32, 0);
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

  // A fixed seed makes the sequence repeat on every run, so a failing round can be reproduced. It
  // must not be zero, because the shifts and XORs below would then return zero forever.
  uint32_t Seed = 0x9E3779B9;
  auto     Next = [&Seed]() {
    Seed ^= Seed << 13;
    Seed ^= Seed >> 17;
    Seed ^= Seed << 5;
    return Seed;
  };
  for (int Round = 0; Round < 3000; Round++) {
    std::vector<uint8_t> Image;
    if (Round % 2 == 0) {
      Image = Good;
      // Overwrites one to five bytes, which keeps most of the structure valid and so reaches
      // deeper into the view than noise does. Positions may repeat.
      for (int Flip = 0; Flip < 1 + Round % 5; Flip++) {
        Image[Next () % Image.size ()] = static_cast<uint8_t>(Next ());
      }
      // Keeps a random prefix, from nothing up to the whole image; the + 1 makes the full length
      // possible.
      Image.resize (Next () % (Image.size () + 1));
    } else {
      Image.resize (Next () % 301);
      for (auto &Byte : Image) {
        Byte = static_cast<uint8_t>(Next ());
      }
    }
    std::string Text = ShowFruImage (Image);
    // With a start position of 0, rfind matches only at the beginning of the text, so the size
    // line has to come first, even for an empty image.
    ASSERT_EQ (Text.rfind ("FRU image: " + std::to_string (Image.size ()) + " bytes\n", 0), 0u);
  }
}

} // namespace
} // namespace fru
