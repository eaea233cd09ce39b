/** @file
  Reading the files a board description names.
**/
#include "BinaryFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sim {

bool
ReadBinaryFile (
  const std::string   &Path,
  size_t              MaxBytes,
  std::vector<UINT8>  *Out,
  std::string         *Error
  )
{
  //
  // Pipes, process substitutions and devices are read like files; the
  // bound below holds for them too.
  //
  std::error_code Code;
  if (!std::filesystem::exists (Path, Code)) {
    *Error = "cannot read '" + Path + "': no such file";
    return false;
  }

  if (std::filesystem::is_directory (Path, Code)) {
    *Error = "cannot read '" + Path + "': it is a directory";
    return false;
  }

  errno = 0;
  std::ifstream File (Path, std::ios::binary);
  if (!File) {
    *Error = "cannot open '" + Path + "'" + (errno != 0 ? std::string (": ") + std::strerror (errno) : std::string ());
    return false;
  }

  std::vector<UINT8> Data;
  char               Chunk[4096];
  while (File.read (Chunk, sizeof Chunk) || File.gcount () > 0) {
    Data.insert (Data.end (), Chunk, Chunk + File.gcount ());
    if (Data.size () > MaxBytes) {
      *Error = "'" + Path + "' is larger than " + std::to_string (MaxBytes) + " bytes";
      return false;
    }
  }

  if (File.bad ()) {
    *Error = "error reading '" + Path + "'";
    return false;
  }

  *Out = std::move (Data);
  return true;
}

} // namespace sim
