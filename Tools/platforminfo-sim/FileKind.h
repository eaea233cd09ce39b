/** @file
  The file kinds of the simulator (Simulator/Board/FileKind.h) under the
  program's names.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_FILE_KIND_H_
#define TOOLS_PLATFORMINFO_SIM_FILE_KIND_H_

#include <Board/FileKind.h>

namespace cli {

using sim::FILE_KIND;
using sim::FILE_LOOK;
using sim::IsEmptyToml;
using sim::IsTextBytes;
using sim::LookAtFile;
using sim::WhereItGoes;

} // namespace cli

#endif // TOOLS_PLATFORMINFO_SIM_FILE_KIND_H_
