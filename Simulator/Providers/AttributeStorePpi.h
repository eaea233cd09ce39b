/** @file
  The board's attribute store: named configuration options holding UTF-16
  text ("Enabled") or raw bytes, served through the attribute read PPI
  (copies the value) and the attribute direct PPI (hands out a pointer).
**/
#ifndef SIMULATOR_PROVIDERS_ATTRIBUTE_STORE_PPI_H_
#define SIMULATOR_PROVIDERS_ATTRIBUTE_STORE_PPI_H_

#include <Part/BoardPart.h>

#include <string>
#include <vector>

namespace sim {

/** Largest value the PPIs can describe: their size is 16 bits. **/
constexpr size_t MAX_ATTRIBUTE_VALUE_BYTES = 0xFFFF;

/** One attribute: its name (UTF-8 here, UTF-16 on the PPIs) and its value bytes. **/
struct ATTRIBUTE {
  std::string           Name;
  std::vector<UINT8>    Value;   // text: UTF-16LE with its terminating NUL
  BOOLEAN               IsText = FALSE;
};

/** A named attribute whose every read fails with Status (32-bit form). **/
struct ATTRIBUTE_FAILURE {
  std::string    Name;
  UINT32         Status;
};

/** [attributes] **/
struct ATTRIBUTE_STORE_DESCRIPTION {
  std::vector<ATTRIBUTE>          Attributes;         // in the order given
  std::vector<ATTRIBUTE_FAILURE>  AttributeFailures;
  BOOLEAN                         AttributeReadPpi   = TRUE;
  BOOLEAN                         AttributeDirectPpi = TRUE;
};

/** Add the attribute, or replace the value of the attribute of that name. **/
VOID SetAttributeText (ATTRIBUTE_STORE_DESCRIPTION &Store, const std::string &Name, const std::string &Text);
VOID SetAttributeBytes (ATTRIBUTE_STORE_DESCRIPTION &Store, const std::string &Name, std::vector<UINT8> Bytes);

/** Make every read of Name fail with Status (32-bit form); replaces an earlier failure of Name. **/
VOID SetAttributeFailure (ATTRIBUTE_STORE_DESCRIPTION &Store, const std::string &Name, UINT32 Status);

/** "\"Disabled\"" for a text value, "hex 02 00" for raw bytes. **/
std::string AttributeValueText (const ATTRIBUTE &Attribute);

extern const BOARD_PART_TYPE<ATTRIBUTE_STORE_DESCRIPTION> gAttributeStorePpi;

} // namespace sim

#endif // SIMULATOR_PROVIDERS_ATTRIBUTE_STORE_PPI_H_
