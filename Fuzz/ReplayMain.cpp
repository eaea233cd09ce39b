/** @file
  Runs a fuzz target once over each input of its corpus, without libFuzzer:
  the regression run of every build and CTest. Arguments are files or
  folders (read recursively, in name order); an input that breaks an
  invariant aborts the run, as it would under libFuzzer.
**/
#include "FuzzSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerInitialize (int *Argc, char ***Argv) __attribute__ ((weak));

int
main (
  int   Argc,
  char  **Argv
  )
{
  if (LLVMFuzzerInitialize != nullptr) {
    LLVMFuzzerInitialize (&Argc, &Argv);
  }
  std::vector<std::filesystem::path> Inputs;
  for (int Index = 1; Index < Argc; Index++) {
    std::filesystem::path Path (Argv[Index]);
    if (std::filesystem::is_directory (Path)) {
      for (const auto &Entry : std::filesystem::recursive_directory_iterator (Path)) {
        if (Entry.is_regular_file ()) {
          Inputs.push_back (Entry.path ());
        }
      }
    } else if (std::filesystem::is_regular_file (Path)) {
      Inputs.push_back (Path);
    } else {
      std::fprintf (stderr, "%s: no such file or folder\n", Argv[Index]);
      return 2;
    }
  }
  std::sort (Inputs.begin (), Inputs.end ());
  for (const auto &Path : Inputs) {
    std::ifstream        File (Path, std::ios::binary);
    std::vector<uint8_t> Bytes ((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    // A heap copy of exactly the input's size, so that a read past its end is seen.
    auto *Copy = new uint8_t[Bytes.empty () ? 1 : Bytes.size ()];
    std::copy (Bytes.begin (), Bytes.end (), Copy);
    LLVMFuzzerTestOneInput (Copy, Bytes.size ());
    delete[] Copy;
  }
  if (Inputs.empty ()) {
    std::fprintf (stderr, "no inputs\n");
    return 2;
  }
  std::printf ("replayed %zu inputs\n", Inputs.size ());
  return 0;
}
