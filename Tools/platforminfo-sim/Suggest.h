/** @file
  The closest of a list of names to a word that names none of them: the
  "did you mean" of misspelt options, commands, attributes and sections.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_SUGGEST_H_
#define TOOLS_PLATFORMINFO_SIM_SUGGEST_H_

#include <string>
#include <vector>

namespace cli {

/**
  The name of Names nearest to Word in edits (a character inserted, removed,
  replaced, or two neighbours swapped; case is ignored), when it is near
  enough to be a slip: at most one edit per three characters of the word,
  and at least one allowed. "" when none is, or when Word is one of Names.
**/
std::string ClosestName (const std::string &Word, const std::vector<std::string> &Names);

/** " (did you mean X?)" for ClosestName, or "". **/
std::string DidYouMean (const std::string &Word, const std::vector<std::string> &Names);

/** "a, b, c". **/
std::string JoinNames (const std::vector<std::string> &Names);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_SUGGEST_H_
