/** @file
  The closest name to a misspelt word: the command line's words use the one
  of the TOML descriptions (Formats/Toml/ClosestName.h).
**/
#include "Suggest.h"

#include <Formats/Toml/ClosestName.h>

namespace cli {

std::string
ClosestName (
  const std::string               &Word,
  const std::vector<std::string>  &Names
  )
{
  return platforminfo_toml::ClosestName (Word, Names);
}

std::string
DidYouMean (
  const std::string               &Word,
  const std::vector<std::string>  &Names
  )
{
  return platforminfo_toml::DidYouMean (Word, Names);
}

std::string
JoinNames (
  const std::vector<std::string>  &Names
  )
{
  std::string Text;
  for (const std::string &Name : Names) {
    // Text is still empty at the first name, so no separator leads the list.
    Text += (Text.empty () ? "" : ", ") + Name;
  }
  return Text;
}

} // namespace cli
