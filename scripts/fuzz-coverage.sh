#!/usr/bin/env bash
# Line coverage of the firmware under fuzzing: replay each target's working
# corpus from the last scripts/fuzz.sh run (and its seeds) through a clang
# source-coverage build of the targets, then report the firmware folders.
#
#   scripts/fuzz-coverage.sh                 # summary per file and total
#   scripts/fuzz-coverage.sh TARGET DIR...   # one target: its seeds and the inputs in DIR...
#
# The build goes to build/fuzz-coverage; the report to
# build/fuzz-coverage/report.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
build=build/fuzz-coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" \
  -DPLATFORMINFO_BUILD_TESTS=OFF >/dev/null
mapfile -t targets < "$build/fuzz-targets.txt"
corpora=()
if [ $# -gt 0 ]; then
  targets=("$1")
  shift
  corpora=("$@")
fi
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-6}" --target "${targets[@]}" >&2

llvm_profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
llvm_cov=$(command -v llvm-cov || command -v llvm-cov-14)
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
objects=()
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  inputs=("Fuzz/corpus/$target")
  if [ ${#corpora[@]} -gt 0 ]; then
    inputs+=("${corpora[@]}")
  elif [ -d "build/fuzz/campaign/$target/corpus" ]; then
    inputs+=("build/fuzz/campaign/$target/corpus")
  fi
  LLVM_PROFILE_FILE="$build/profiles/$target.profraw" "$build/Fuzz/$target" "${inputs[@]}" >&2
  objects+=(-object "$build/Fuzz/$target")
done
"$llvm_profdata" merge -sparse "$build"/profiles/*.profraw -o "$build/fuzz.profdata"
# The first -object is the main binary of llvm-cov's command line.
"$llvm_cov" report "${objects[@]:1}" -instr-profile="$build/fuzz.profdata" \
  "$PWD/Platform/Pei" "$PWD/Library" "$PWD/Fpga" "$PWD/Platform/Services/Library" \
  -ignore-filename-regex='/Test/' | tee "$build/report.txt"
