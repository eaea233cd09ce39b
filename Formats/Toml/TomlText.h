/** @file
  The words every host library and program of this tree uses when it
  reports a problem in a TOML file: where it is, what kind of value was
  found, a number in hex, and the key nobody asked for with the keys that
  are known.
**/
#ifndef FORMATS_TOML_TOML_TEXT_H_
#define FORMATS_TOML_TOML_TEXT_H_

#include <Formats/Toml/TomlConfig.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platforminfo_toml {

/** "line 3, column 1: " for a problem at Source; "" when the position is unknown. **/
inline std::string
TomlWhere (
  const toml::source_region  &Source
  )
{
  if (Source.begin.line == 0) {
    return "";
  }

  return "line " + std::to_string (Source.begin.line) + ", column " + std::to_string (Source.begin.column) + ": ";
}

/** "0x1F". **/
inline std::string
TomlHex (
  std::uint64_t  Value
  )
{
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

/** What a node holds, for "must be an integer, not a string". **/
inline std::string
TomlTypeName (
  const toml::node  &Node
  )
{
  switch (Node.type ()) {
    case toml::node_type::table:           return "a table";
    case toml::node_type::array:           return "an array";
    case toml::node_type::string:          return "a string";
    case toml::node_type::integer:         return "an integer";
    case toml::node_type::floating_point:  return "a floating-point number";
    case toml::node_type::boolean:         return "a boolean";
    case toml::node_type::date:            return "a date";
    case toml::node_type::time:            return "a time";
    case toml::node_type::date_time:       return "a date-time";
    default:                               return "nothing";
  }
}

/**
  The first key of Table whose name is not one of Known (the keys a reader
  asked for), or Table.cend () when every key is known.
**/
inline toml::table::const_iterator
TomlFirstUnknownKey (
  const toml::table                &Table,
  const std::vector<const char *>  &Known
  )
{
  for (auto Entry = Table.cbegin (); Entry != Table.cend (); ++Entry) {
    bool IsKnown = false;
    for (const char *Name : Known) {
      IsKnown = IsKnown || Entry->first.str () == Name;
    }

    if (!IsKnown) {
      return Entry;
    }
  }

  return Table.cend ();
}

/** Known as a list for an error text: "id, name, size". **/
inline std::string
TomlKnownList (
  const std::vector<const char *>  &Known
  )
{
  std::string List;
  for (const char *Name : Known) {
    if (!List.empty ()) {
      List += ", ";
    }
    List += Name;
  }

  return List;
}

} // namespace platforminfo_toml

#endif // FORMATS_TOML_TOML_TEXT_H_
