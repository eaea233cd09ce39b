/** @file
  The closest of a list of names to a word that names none of them: the
  "did you mean" of misspelt keys and tables of a TOML description, and of
  the command line's options, commands, attributes and sections.
**/
#ifndef FORMATS_TOML_CLOSEST_NAME_H_
#define FORMATS_TOML_CLOSEST_NAME_H_

#include <string>
#include <vector>

namespace platforminfo_toml {

/**
  The name of Names nearest to Word in edits (a character inserted, removed,
  replaced, or two neighbours swapped; case is ignored), when it is near
  enough to be a slip: at most one edit per three characters of the word
  (leading dashes of an option not counted), and at least one allowed. ""
  when none is, or when Word is one of Names.
**/
std::string ClosestName (const std::string &Word, const std::vector<std::string> &Names);

/** " (did you mean X?)" for ClosestName, or "". **/
std::string DidYouMean (const std::string &Word, const std::vector<std::string> &Names);

} // namespace platforminfo_toml

#endif // FORMATS_TOML_CLOSEST_NAME_H_
