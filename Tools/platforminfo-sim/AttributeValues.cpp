/** @file
  The attribute values the module's overlays compare (see AttributeValues.h).
**/
#include "AttributeValues.h"

#include "CliFiles.h"
#include "Suggest.h"

#include <Library/SetupLib/VinqAttributeOverlay.h>

#include <algorithm>
#include <map>

namespace cli {

namespace {

/** UTF-16 text of the overlays (ASCII) as a string. **/
std::string
Narrow (
  CONST CHAR16  *Text
  )
{
  // UTF-16 units of 80h and above become '?', one for each unit, so a surrogate pair gives two.
  // CheckAttributeText maps its units the same way, which keeps both sides of a comparison alike.
  std::string Out;
  for (CONST CHAR16 *Character = Text; *Character != 0; Character++) {
    Out += static_cast<char>(*Character < 0x80 ? *Character : '?');
  }
  return Out;
}

/** Attribute name -> the values compared with it, from the overlays' tables. **/
const std::map<std::string, std::vector<std::string>> &
ValueTable (
  VOID
  )
{
  // The table is built on the first call and kept for the rest of the run; later calls return a
  // reference to the same map.
  static const std::map<std::string, std::vector<std::string>> Table = [] {
    std::map<std::string, std::vector<std::string>> Values;
    CONST CHAR16                                    *Name = nullptr;
    // One call gives both the value and the name it belongs to, and the first null value ends the
    // walk.
    for (UINTN Index = 0; CONST CHAR16 *Value = OverlayAttributeValue (Index, &Name); Index++) {
      std::vector<std::string> &List = Values[Narrow (Name)];
      std::string              Text  = Narrow (Value);
      // A value that several rows compare is kept once, at its first place, so the warning lists
      // the values in overlay order.
      if (std::find (List.begin (), List.end (), Text) == List.end ()) {
        List.push_back (Text);
      }
    }
    return Values;
  }();
  return Table;
}

} // namespace

std::vector<std::string>
KnownAttributeValues (
  const std::string  &Name
  )
{
  // An unknown name gives an empty list, which CheckAttributeValue takes as nothing to compare
  // with.
  auto Found = ValueTable ().find (Name);
  return Found == ValueTable ().end () ? std::vector<std::string>{} : Found->second;
}

void
CheckAttributeValue (
  const std::string  &Where,
  const std::string  &Name,
  const std::string  &Value
  )
{
  std::vector<std::string> Known = KnownAttributeValues (Name);
  if (Known.empty () || std::find (Known.begin (), Known.end (), Value) != Known.end ()) {
    return;
  }

  //
  // The closest value by spelling, else the one value that starts with the
  // text given ("Mirror" for "MirrorMode").
  //
  std::string Hint = DidYouMean (Value, Known);
  if (Hint.empty ()) {
    std::vector<std::string> Starting;
    for (const std::string &Text : Known) {
      // An empty value would be a prefix of every known value, so it gets no hint from here.
      if (!Value.empty () && Text.size () > Value.size () && Text.compare (0, Value.size (), Value) == 0) {
        Starting.push_back (Text);
      }
    }
    // With two or more candidates the hint would be a guess, so none is given.
    if (Starting.size () == 1) {
      Hint = " (did you mean " + Starting.front () + "?)";
    }
  }

  Warn (Where + ": the module's overlays know no value \"" + Value + "\" for this attribute" + Hint +
        "; they compare it with " + JoinNames (Known) + ", and a value that is none of them matches none of "
        "their rows; it is put in the attribute store all the same");
}

void
CheckAttributeText (
  const std::string                 &Where,
  const std::string                 &Name,
  const std::vector<unsigned char>  &Utf16
  )
{
  std::string Text;
  // The bound needs a whole pair: of 5 bytes, those at 0-1 and 2-3 are read and the last is
  // ignored.
  for (size_t Index = 0; Index + 1 < Utf16.size (); Index += 2) {
    // The low byte comes first: 4Dh 00h gives 004Dh, 'M'.
    unsigned Unit = Utf16[Index] | (Utf16[Index + 1] << 8);
    if (Unit == 0) {
      break;
    }
    Text += static_cast<char>(Unit < 0x80 ? Unit : '?');
  }
  CheckAttributeValue (Where, Name, Text);
}

} // namespace cli
