/** @file
  The closest name to a misspelt word.
**/
#include "ClosestName.h"

#include <algorithm>
#include <cctype>

namespace platforminfo_toml {

namespace {

/** Edits from A to B: insert, remove, replace, swap of neighbours (optimal string alignment). **/
size_t
EditDistance (
  const std::string  &A,
  const std::string  &B
  )
{
  // The cast to unsigned char is needed because tolower is undefined for negative char values,
  // which bytes of 0x80 and above can be.
  auto Same = [](char X, char Y) {
    return std::tolower (static_cast<unsigned char>(X)) == std::tolower (static_cast<unsigned char>(Y));
  };

  const size_t                     Columns = B.size () + 1;
  std::vector<size_t>              Rows ((A.size () + 1) * Columns);
  auto                             At = [&](size_t I, size_t J) -> size_t & { return Rows[I * Columns + J]; };
  for (size_t I = 0; I <= A.size (); I++) {
    At (I, 0) = I;
  }
  for (size_t J = 0; J <= B.size (); J++) {
    At (0, J) = J;
  }
  for (size_t I = 1; I <= A.size (); I++) {
    for (size_t J = 1; J <= B.size (); J++) {
      size_t Cost = Same (A[I - 1], B[J - 1]) ? 0 : 1;
      At (I, J)   = std::min ({ At (I - 1, J) + 1, At (I, J - 1) + 1, At (I - 1, J - 1) + Cost });
      // Without this step a swap would cost two replacements: "nmae" to "name" is 1 here, not 2.
      if (I > 1 && J > 1 && Same (A[I - 1], B[J - 2]) && Same (A[I - 2], B[J - 1])) {
        At (I, J) = std::min (At (I, J), At (I - 2, J - 2) + 1);
      }
    }
  }
  return At (A.size (), B.size ());
}

} // namespace

std::string
ClosestName (
  const std::string               &Word,
  const std::vector<std::string>  &Names
  )
{
  // Leading dashes of an option are not part of its spelling.
  const size_t Dashes  = Word.find_first_not_of ('-');
  const size_t Letters = Dashes == std::string::npos ? 0 : Word.size () - Dashes;
  // "revison_id" has 10 letters and may differ by 3 edits; "--jsno" has 4 and may differ by 1.
  const size_t Allowed = std::max<size_t>(1, Letters / 3);
  std::string  Best;
  // Starting one above the limit lets the strict comparison below accept exactly Allowed edits,
  // and on a tie the earlier name stays.
  size_t       BestDistance = Allowed + 1;
  for (const std::string &Name : Names) {
    // This comparison minds case, so "DEVICE_ID" is not taken as known and gets "device_id" at
    // distance 0.
    if (Name == Word) {
      return "";
    }
    size_t Distance = EditDistance (Word, Name);
    if (Distance < BestDistance) {
      Best         = Name;
      BestDistance = Distance;
    }
  }
  return Best;
}

std::string
DidYouMean (
  const std::string               &Word,
  const std::vector<std::string>  &Names
  )
{
  std::string Closest = ClosestName (Word, Names);
  return Closest.empty () ? std::string () : " (did you mean " + Closest + "?)";
}

} // namespace platforminfo_toml
