/** @file
  Reading the files a board description names (FRU, Platform Data region,
  setup defaults and flash images) and the description itself.
**/
#ifndef SIMULATOR_PART_BINARY_FILE_H_
#define SIMULATOR_PART_BINARY_FILE_H_

#include <Base.h>

#include <cstddef>
#include <string>
#include <vector>

namespace sim {

/**
  Read a whole binary file of at most MaxBytes bytes (pipes and devices
  too, within the same bound).

  @retval false  *Error names the file and the reason: missing, a
                 directory, unreadable, larger than MaxBytes.
**/
bool ReadBinaryFile (const std::string &Path, size_t MaxBytes, std::vector<UINT8> *Out, std::string *Error);

} // namespace sim

#endif // SIMULATOR_PART_BINARY_FILE_H_
