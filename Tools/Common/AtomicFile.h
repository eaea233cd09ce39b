/** @file
  Output files of the host tools written whole or not at all: the bytes go
  to a temporary file beside the output, are flushed to the disk and only
  then renamed over it. A failed write (a full file system, a file-size
  limit) or a SIGINT, SIGTERM or SIGHUP while writing leaves the output as it
  was and removes the temporary file.
**/
#ifndef TOOLS_COMMON_ATOMIC_FILE_H_
#define TOOLS_COMMON_ATOMIC_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

/**
  Size bytes at Data into Path. A symbolic link is followed (the file it
  names is replaced and the link kept); an existing file keeps its
  permissions. A path that names no regular file (a device such as
  /dev/null, a pipe) is written in place: there is nothing to rename over.

  @param[out] Error  "cannot write 'Path': reason" on failure.
**/
bool WriteFileAtomically (const std::string &Path, const void *Data, size_t Size, std::string *Error);

/**
  TRUE when Output names an existing file that one of Inputs names too,
  through the same path, a symbolic link or a hard link (the same device and
  inode); Which is then that input. `-` (standard input or output) names no
  file.
**/
bool OutputIsAnInput (const std::string &Output, const std::vector<std::string> &Inputs, std::string *Which);

} // namespace tools

#endif // TOOLS_COMMON_ATOMIC_FILE_H_
