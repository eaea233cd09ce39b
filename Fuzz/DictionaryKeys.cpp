/** @file
  Check that a fuzz dictionary holds every key the board description reader
  knows. The keys come from the reader itself: every table of every valid
  description given is read once more with one key the reader cannot know,
  and the reader's refusal lists the keys of that table. A key of the
  reader's that the dictionary lacks is reported and fails the check.

    DictionaryKeys DICT [--base=DIR] DESC.toml... [--base=DIR] DESC.toml...

  --base=DIR names the folder the file names of the descriptions after it
  are taken from; without it, each description's own folder.
**/
#include <Board/BoardToml.h>

#include <Formats/Toml/TomlConfig.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr const char *PROBE_KEY = "zz_key_nobody_reads";

/** Keys of the "(known: a, b, c)" list of a refusal of the probe key. **/
void
HarvestKnown (
  const std::string      &Error,
  std::set<std::string>  *Keys
  )
{
  if (Error.find (std::string ("'") + PROBE_KEY + "'") == std::string::npos) {
    return;
  }
  size_t Start = Error.rfind ("(known: ");
  size_t End   = Error.rfind (')');
  if (Start == std::string::npos || End == std::string::npos || End < Start) {
    return;
  }
  std::stringstream List (Error.substr (Start + 8, End - Start - 8));
  std::string       Key;
  while (std::getline (List, Key, ',')) {
    size_t First = Key.find_first_not_of (' ');
    if (First == std::string::npos) {
      continue;
    }
    Key = Key.substr (First);
    if (Key.size () > 2 && Key.front () == '[' && Key.back () == ']') {
      // A sub-table listed as "[fru.board]": its key is the last name.
      Key = Key.substr (Key.rfind ('.') + 1);
      Key.pop_back ();
    }
    Keys->insert (Key);
  }
}

/** Every table of Node, tables inside arrays included. **/
void
CollectTables (
  toml::table                 &Table,
  std::vector<toml::table *>  *Tables
  )
{
  Tables->push_back (&Table);
  for (auto &&[Key, Value] : Table) {
    if (Value.is_table ()) {
      CollectTables (*Value.as_table (), Tables);
    } else if (Value.is_array ()) {
      for (auto &Element : *Value.as_array ()) {
        if (Element.is_table ()) {
          CollectTables (*Element.as_table (), Tables);
        }
      }
    }
  }
}

std::string
Text (
  const toml::table  &Table
  )
{
  std::ostringstream Out;
  Out << Table;
  return Out.str ();
}

} // namespace

int
main (
  int   Argc,
  char  **Argv
  )
{
  if (Argc < 3) {
    std::cerr << "usage: DictionaryKeys DICT [--base=DIR] DESC.toml...\n";
    return 2;
  }
  std::set<std::string> Keys;
  size_t                Probed = 0;
  std::string           Base;
  for (int Index = 2; Index < Argc; Index++) {
    std::string Argument = Argv[Index];
    if (Argument.rfind ("--base=", 0) == 0) {
      Base = Argument.substr (7);
      continue;
    }
    std::ifstream     File (Argument);
    std::stringstream Buffer;
    Buffer << File.rdbuf ();
    std::string BaseDir = !Base.empty () ? Base : std::filesystem::path (Argument).parent_path ().string ();
    sim::BOARD_DESCRIPTION Board;
    std::string            Error;
    if (!sim::ParseBoardDescription (Buffer.str (), BaseDir, &Board, &Error)) {
      continue;   // only a valid description reaches every unknown-key check
    }
    toml::table Root;
    try {
      Root = toml::parse (Buffer.str ());
    } catch (const toml::parse_error &) {
      continue;
    }
    std::vector<toml::table *> Tables;
    CollectTables (Root, &Tables);
    for (toml::table *Table : Tables) {
      Table->insert (PROBE_KEY, 1);
      if (!sim::ParseBoardDescription (Text (Root), BaseDir, &Board, &Error)) {
        HarvestKnown (Error, &Keys);
      }
      Table->erase (PROBE_KEY);
      Probed++;
    }
  }

  std::ifstream         Dict (Argv[1]);
  std::set<std::string> Entries;
  std::string           Line;
  while (std::getline (Dict, Line)) {
    if (Line.size () >= 2 && Line.front () == '"' && Line.back () == '"') {
      Entries.insert (Line.substr (1, Line.size () - 2));
    }
  }
  size_t Missing = 0;
  for (const std::string &Key : Keys) {
    if (Entries.count (Key) == 0) {
      std::cout << "\"" << Key << "\"\n";
      Missing++;
    }
  }
  std::cerr << Probed << " tables probed, " << Keys.size () << " reader keys, " << Missing << " missing from "
            << Argv[1] << (Missing != 0 ? " (the lines above)" : "") << "\n";
  return Missing == 0 && !Keys.empty () ? 0 : 1;
}
