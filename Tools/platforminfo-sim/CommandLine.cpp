/** @file
  What the commands of platforminfo-sim share (see CommandLine.h).
**/
#include "CommandLine.h"

#include "Suggest.h"

#include <algorithm>
#include <cstdio>

namespace cli {

int
Fail (
  const std::string  &Message
  )
{
  std::fprintf (stderr, "platforminfo-sim: error: %s\n", Message.c_str ());
  return EXIT_BAD_INPUT;
}

CLI::Validator
Check (
  std::function<std::string (std::string &)>  Test
  )
{
  return CLI::Validator (std::move (Test), "");
}

CLI::Validator
OneOf (
  std::vector<std::string>  Values
  )
{
  return Check ([Values](std::string &Value) {
    if (std::find (Values.begin (), Values.end (), Value) != Values.end ()) {
      return std::string ();
    }
    return "'" + Value + "' is not one of " + JoinNames (Values) + DidYouMean (Value, Values);
  });
}

} // namespace cli
