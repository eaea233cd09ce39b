/** @file
  The attribute values the module's overlays compare, taken from the
  overlays themselves (OverlayAttributeValue), so that a value given to an
  attribute can be checked as its name is.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_ATTRIBUTE_VALUES_H_
#define TOOLS_PLATFORMINFO_SIM_ATTRIBUTE_VALUES_H_

#include <string>
#include <vector>

namespace cli {

/** The values the overlays compare attribute Name with, in the order they first come; empty for none. **/
std::vector<std::string> KnownAttributeValues (const std::string &Name);

/**
  A warning (prefixed Where) when the overlays compare attribute Name with
  values and Value is none of them: such a value changes nothing. An
  attribute the overlays take as a number or bytes, or whose name they do
  not read, gets none here.
**/
void CheckAttributeValue (const std::string &Where, const std::string &Name, const std::string &Value);

/** The same for a text attribute as the store holds it (UTF-16LE with its NUL). **/
void CheckAttributeText (const std::string &Where, const std::string &Name, const std::vector<unsigned char> &Utf16);

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_ATTRIBUTE_VALUES_H_
