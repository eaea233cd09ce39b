/** @file
  toml++'s compiled part (parser, printers, node types), built once with
  the checks of TomlConfig.h. Every other translation unit sees only its
  declarations and templates (TOML_HEADER_ONLY=0 on the Toml target).
**/
#define TOML_IMPLEMENTATION
#include <Formats/Toml/TomlConfig.h>
