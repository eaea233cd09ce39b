/** @file
  The checked table reader: each kind of mistake with its line and column,
  ranges in the base the value was written in, the closest known key for an
  unknown one, byte maps and hex byte strings; the closest-name helper.
**/
#include <Formats/Toml/ClosestName.h>
#include <Formats/Toml/TomlTable.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platforminfo_toml;

/**
  The first error of reading Document with Read (a reader of the top level,
  "" as its name), after the unknown-key check; "" when there is none.
**/
std::string
ReadError (
  std::string_view                          Document,
  const std::function<void (TOML_TABLE &)>  &Read
  )
{
  // A document that is not valid TOML throws here, before the reader is involved, so the cases
  // below have to parse and be wrong only in their content.
  const toml::table Table = toml::parse (Document);
  std::string       Error;
  TOML_TABLE        Top (Table, "", &Error);
  Read (Top);
  // This has to follow Read: a key counts as known once the reader has asked for it, so an earlier
  // check would report every key of the document.
  Top.CheckUnknown ();
  return Error;
}

/** The keys of a small description: [dev] with id, name, enable, data, regs, [[slot]] with addr. **/
void
ReadDevice (
  TOML_TABLE  &Top
  )
{
  // The order of the reads below shows in the error texts, which list the known keys in the order
  // they were asked for: "known: id, level, name, enable, data, regs, tags". Moving a line or
  // adding a key changes the expected strings of the unknown-key cases.
  if (auto Dev = Top.SubTable ("dev")) {
    uint16_t             Id     = 0;
    uint8_t              Level  = 0;
    std::string          Name;
    bool                 Enable = false;
    std::vector<uint8_t> Data;
    std::vector<std::pair<uint8_t, uint8_t>> Regs;
    std::vector<std::string>                 Tags;
    // No bounds are passed, so the range comes from the type of the variable: 0 to 65535 for a
    // uint16_t.
    Dev->Unsigned ("id", &Id);
    // The maximum comes before the minimum: level accepts 0x10 to 0x40.
    Dev->Unsigned ("level", &Level, 0x40, 0x10);
    Dev->String ("name", &Name);
    Dev->Bool ("enable", &Enable);
    Dev->HexBytes ("data", &Data);
    // The limit applies to the index, not the value: 0x7F is the last index accepted, while a
    // value may go up to 0xFF.
    Dev->ByteMap ("regs", 0x7F, &Regs);
    Dev->StringArray ("tags", &Tags);
    Dev->CheckUnknown ();
  }
  // Asking for "slot" even when the document has none makes it a known name, so an unknown key of
  // the top level is reported with "known: dev, slot".
  for (auto &Slot : Top.TableArray ("slot")) {
    uint32_t Address = 0;
    Slot->Unsigned ("addr", &Address);
    // Each slot checks its own keys, which gives the error its indexed name, such as [slot[0]].
    Slot->CheckUnknown ();
  }
}

TEST (TomlTable, EveryMistakeIsNamedWithItsLineAndColumnInOneStyle)
{
  // Numbers are printed from the parsed value, not copied from the document: 0x0F is expected as
  // 0xF, and 0x1_0000_0000 as 0x100000000. Whether a name is suggested depends on the length of
  // the word: "adr" is one edit from addr and gets it, while "address" has 7 letters, may differ
  // by 2 edits and is 3 away.
  const struct {
    const char  *Document;
    const char  *Error;
  } Cases[] = {
    // Types.
    { "[dev]\nid = \"1\"\n",            "line 2, column 6: dev.id must be an integer, not a string" },
    { "[dev]\nname = 3\n",              "line 2, column 8: dev.name must be a string, not an integer" },
    { "[dev]\nenable = 1\n",            "line 2, column 10: dev.enable must be true or false, not an integer" },
    { "[dev]\ntags = \"a\"\n",          "line 2, column 8: dev.tags must be an array of strings, not a string" },
    { "[dev]\ntags = [\"a\", 2]\n",     "line 2, column 14: dev.tags[1] must be a string, not an integer" },
    { "dev = 3\n",                      "line 1, column 7: 'dev' must be a table ([dev]), not an integer" },
    { "slot = 3\n",                     "line 1, column 8: slot must be an array of tables ([[slot]] or [{...}]), not an integer" },
    { "slot = [1, 2]\n",                "slot must be an array of tables" },
    // Ranges: the value and its range in the base the value was written in.
    { "[dev]\nid = 65536\n",            "line 2, column 6: dev.id = 65536 is out of range (0 to 65535)" },
    { "[dev]\nid = 0x10000\n",          "line 2, column 6: dev.id = 0x10000 is out of range (0x0 to 0xFFFF)" },
    { "[dev]\nid = 0o200000\n",         "dev.id = 0o200000 is out of range (0o0 to 0o177777)" },
    { "[dev]\nid = -1\n",               "dev.id = -1 is out of range (0 to 65535)" },
    { "[dev]\nlevel = 0x0F\n",          "dev.level = 0xF is out of range (0x10 to 0x40)" },
    { "[dev]\nlevel = 65\n",            "dev.level = 65 is out of range (16 to 64)" },
    { "[[slot]]\n[[slot]]\naddr = 0x1_0000_0000\n",
                                        "line 3, column 8: slot[1].addr = 0x100000000 is out of range (0x0 to 0xFFFFFFFF)" },
    // Unknown keys and tables, with the closest known name when it is a slip.
    { "[dev]\nid = 1\nnmae = \"x\"\n", "line 3, column 1: unknown key 'nmae' in [dev] (did you mean name?) (known: id, level, name," },
    { "[dev]\ncolour = 1\n",            "line 2, column 1: unknown key 'colour' in [dev] (known: id, level, name, enable, data, regs, tags)" },
    { "[[slot]]\naddress = 1\n",        "line 2, column 1: unknown key 'address' in [slot[0]] (known: addr)" },
    { "[[slot]]\nadr = 1\n",            "unknown key 'adr' in [slot[0]] (did you mean addr?) (known: addr)" },
    { "[devs]\n",                       "line 1, column 2: unknown table [devs] (did you mean dev?) (known: dev, slot)" },
    { "colour = 1\n",                   "line 1, column 1: unknown key 'colour' (known: dev, slot)" },
    // Hex byte strings.
    { "[dev]\ndata = \"01 0g\"\n",      "line 2, column 8: dev.data = \"01 0g\" is not a string of hex bytes (for example \"01 a5\"): character 5 is not a hex digit" },
    { "[dev]\ndata = \"012\"\n",        "dev.data = \"012\" is not a string of hex bytes (for example \"01 a5\"): an odd number of hex digits" },
    { "[dev]\ndata = \"0 1\"\n",        "character 2 splits a byte's two digits" },
    { "[dev]\ndata = 1\n",              "dev.data must be a string of hex bytes, not an integer" },
    // Byte maps.
    { "[dev]\nregs = 3\n",              "dev.regs must be a table of index = value pairs, for example { 0x40 = 0x12 }, not an integer" },
    { "[dev]\nregs = { 0x80 = 1 }\n",   "line 2, column 10: dev.regs: index '0x80' is out of range (0x0 to 0x7F)" },
    { "[dev]\nregs = { 128 = 1 }\n",    "dev.regs: index '128' is out of range (0 to 127)" },
    { "[dev]\nregs = { zz = 1 }\n",     "dev.regs: index 'zz' is not a number (written 0x18 or 24)" },
    { "[dev]\nregs = { 0x10 = 0x100 }\n", "line 2, column 17: dev.regs.0x10 = 0x100 is out of range (0x0 to 0xFF)" },
    { "[dev]\nregs = { 16 = 256 }\n",   "dev.regs.16 = 256 is out of range (0 to 255)" },
    { "[dev]\nregs = { 16 = \"a\" }\n", "dev.regs.16 must be an integer, not a string" },
  };
  // Each document goes through a fresh reader and error string, so one case cannot influence the
  // next.
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Document);
    const std::string Error = ReadError (Case.Document, ReadDevice);
    // A case may give just a part of the message, which is why some leave out the position or the
    // end of the known list.
    EXPECT_NE (Error.find (Case.Error), std::string::npos) << Error;
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with "line ". It covers the cases whose expected text has no position.
    EXPECT_EQ (Error.rfind ("line ", 0), 0u) << "no line and column: " << Error;
  }
}

TEST (TomlTable, ValuesAreReadAndOnlyTheFirstMistakeIsKept)
{
  // regs mixes a hex and a decimal index, and data mixes spaced and unspaced bytes, so both
  // spellings are read in one pass.
  const toml::table Table = toml::parse (std::string_view (
    "[dev]\nid = 0x18DC\nname = \"x\"\nenable = true\ndata = \"01 a5ff\"\nregs = { 0x18 = 0x12, 24 = 7 }\n"
    "tags = [\"a\", \"b\"]\n[[slot]]\naddr = 4\n"));
  std::string Error;
  // Top gets the address of Error, and the mistakes made through Dev further down arrive in the
  // same string.
  TOML_TABLE  Top (Table, "", &Error);
  auto        Dev = Top.SubTable ("dev");
  ASSERT_NE (Dev, nullptr);
  uint16_t                                 Id     = 0;
  std::string                              Name;
  bool                                     Enable = false;
  std::vector<uint8_t>                     Data;
  std::vector<std::pair<uint8_t, uint8_t>> Regs;
  std::vector<std::string>                 Tags;
  Dev->Unsigned ("id", &Id);
  EXPECT_TRUE (Dev->String ("name", &Name));
  Dev->Bool ("enable", &Enable);
  EXPECT_TRUE (Dev->HexBytes ("data", &Data));
  Dev->ByteMap ("regs", 0xFF, &Regs);
  EXPECT_TRUE (Dev->StringArray ("tags", &Tags));
  // level is absent from the document; Has answers for a missing key without recording a mistake,
  // so the check on the next line still passes.
  EXPECT_FALSE (Dev->Has ("level"));
  EXPECT_TRUE (Dev->CheckUnknown ()) << Error;
  EXPECT_EQ (Id, 0x18DC);
  EXPECT_EQ (Name, "x");
  EXPECT_TRUE (Enable);
  // The blank between bytes is optional: "a5ff" gives two bytes just as "a5 ff" would.
  EXPECT_EQ (Data, (std::vector<uint8_t>{ 0x01, 0xA5, 0xFF }));
  // toml++ keeps a table's keys in name order: "0x18" before "24".
  EXPECT_EQ (Regs, (std::vector<std::pair<uint8_t, uint8_t>>{ { 0x18, 0x12 }, { 24, 7 } }));
  EXPECT_EQ (Tags, (std::vector<std::string>{ "a", "b" }));
  auto Slots = Top.TableArray ("slot");
  // An assertion that stops the test, since Slots[0] below would be out of bounds on an empty
  // list.
  ASSERT_EQ (Slots.size (), 1u);
  EXPECT_EQ (Slots[0]->Name (), "slot[0]");
  EXPECT_EQ (Slots[0]->KeyName ("addr"), "slot[0].addr");
  EXPECT_TRUE (Top.CheckUnknown ()) << "slot[0].addr is the slot's reader's business";

  // After the first mistake the reader stores nothing and keeps that mistake.
  uint16_t Other = 7;
  // Fail returns false whether or not it stores the message. An empty source region adds no
  // position, which is why Error can be compared with plain "first" at the end.
  EXPECT_FALSE (Dev->Fail (toml::source_region{}, "first"));
  EXPECT_FALSE (Dev->Fail (toml::source_region{}, "second"));
  Dev->Unsigned ("id", &Other);
  // The document still holds a valid id, 0x18DC; the 7 shows that the read was skipped, not that
  // it found nothing.
  EXPECT_EQ (Other, 7);
  EXPECT_FALSE (Dev->Ok ());
  EXPECT_EQ (Error, "first");
}

TEST (TomlTable, HexValuesStayInTheirBase)
{
  // The parser keeps the base of a literal in the flags of its value; the number alone could not
  // tell 0x1F from 31.
  const toml::table Table = toml::parse (std::string_view ("h = 0x1F\no = 0o17\nb = 0b101\nd = 31\n"));
  const struct { const char *Key; const char *Text; } Cases[] = {
    { "h", "0x1F" }, { "o", "0o17" }, { "b", "0b101" }, { "d", "31" },
  };
  for (const auto &Case : Cases) {
    const toml::value<int64_t> &Value = *Table[Case.Key].as_integer ();
    EXPECT_EQ (TomlInBase (Value.get (), Value.flags ()), Case.Text) << Case.Key;
  }
  // The sign goes before the prefix, and the magnitude is printed, not the two's complement bits.
  EXPECT_EQ (TomlInBase (-16, toml::value_flags::format_as_hexadecimal), "-0x10");
  std::vector<uint8_t> Bytes;
  // Blanks may stand before, between and after the bytes, tabs and newlines included.
  EXPECT_TRUE (ParseHexBytes (" 00\t1f\na5 ", &Bytes));
  EXPECT_EQ (Bytes, (std::vector<uint8_t>{ 0x00, 0x1F, 0xA5 }));
  // Empty text is valid and means no bytes; it also clears the three bytes left from the call
  // above.
  EXPECT_TRUE (ParseHexBytes ("", &Bytes));
  EXPECT_TRUE (Bytes.empty ());
  EXPECT_FALSE (ParseHexBytes ("0 1", &Bytes));
}

TEST (ClosestName, ASlipOfOneEditInThreeCharactersIsSuggested)
{
  // The names mix plain keys and dashed options, because the helper serves both.
  const std::vector<std::string> Names = { "device_id", "revision_id", "espi", "--json", "--check" };
  const struct { const char *Word; const char *Closest; } Cases[] = {
    { "devcie_id",   "device_id" },     // two neighbours swapped
    { "device_di",   "device_id" },
    { "DEVICE_ID",   "device_id" },     // case is ignored
    { "esp",         "espi" },          // one edit is always allowed
    { "xyz",         "" },              // nothing near
    { "--jsno",      "--json" },        // the dashes of an option do not count
    { "revison_id",  "revision_id" },
    { "device_id",   "" },              // a known name
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Word);
    EXPECT_EQ (ClosestName (Case.Word, Names), Case.Closest);
  }
  // One replaced letter in a word of four is within the limit, and the result starts with a space
  // so that it can be appended to a message as it is.
  EXPECT_EQ (DidYouMean ("espj", Names), " (did you mean espi?)");
  EXPECT_EQ (DidYouMean ("xyz", Names), "");
}

} // namespace
