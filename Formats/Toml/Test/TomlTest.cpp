/** @file
  toml++ through TomlConfig.h: documents that reach the library's internal
  checks or its unreachable branches are parse errors with a position, in
  every build configuration; and the shared words of the error texts.
**/
#include <Formats/Toml/TomlConfig.h>
#include <Formats/Toml/TomlText.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace platforminfo_toml;

/** The error text of parsing Document, with its position; "" when it parses. **/
std::string
ParseError (
  std::string_view  Document
  )
{
  try {
    (void)toml::parse (Document);
  } catch (const toml::parse_error &Error) {
    return TomlWhere (Error.source ()) + std::string (Error.description ());
  }
  return "";
}

TEST (TomlConfig, InputsThatReachTheParsersOwnChecksAreParseErrorsWithTheirPosition)
{
  const struct {
    std::string  Bytes;
    const char   *Where;
  } Documents[] = {
    { std::string ("[\0", 2),   "line 1, column 2: " },
    { "e=[}",                    "line 1, column 4: " },
    { "d=2026-01-12T:",          "line 1, column 14: " },
    { "[.pch]",                  "line 1, column 2: " },
    { "\xC4\xAF",                "line 1, column 1: " },   // a code point in a gap of the Unicode tables
  };
  for (const auto &Document : Documents) {
    SCOPED_TRACE (Document.Where);
    const std::string Text = ParseError (Document.Bytes);
    EXPECT_EQ (Text.rfind (Document.Where, 0), 0u) << Text;
  }
  EXPECT_EQ (ParseError ("a = 1\n[b]\nc = \"d\"\n"), "");
}

TEST (TomlText, ErrorWordsNameThePlaceTheTypeAndTheKnownKeys)
{
  toml::table Table = toml::parse (std::string_view ("id = 0x1F\nname = \"x\"\nsize = 2.5\n[sub]\n"));

  EXPECT_EQ (TomlWhere (Table["name"].node ()->source ()), "line 2, column 8: ");
  EXPECT_EQ (TomlWhere (toml::source_region{}), "");
  EXPECT_EQ (TomlHex (0x1F), "0x1F");
  EXPECT_EQ (TomlHex (0xFFFFFFFFFFFFFFFFull), "0xFFFFFFFFFFFFFFFF");
  EXPECT_EQ (TomlTypeName (*Table["id"].node ()), "an integer");
  EXPECT_EQ (TomlTypeName (*Table["name"].node ()), "a string");
  EXPECT_EQ (TomlTypeName (*Table["size"].node ()), "a floating-point number");
  EXPECT_EQ (TomlTypeName (*Table["sub"].node ()), "a table");

  auto Unknown = TomlFirstUnknownKey (Table, { "id", "name", "sub" });
  ASSERT_NE (Unknown, Table.cend ());
  EXPECT_EQ (Unknown->first.str (), "size");
  EXPECT_EQ (TomlFirstUnknownKey (Table, { "id", "name", "size", "sub" }), Table.cend ());
  EXPECT_EQ (TomlKnownList ({ "id", "name", "size" }), "id, name, size");
  EXPECT_EQ (TomlKnownList ({}), "");
}

} // namespace
