#!/bin/bash -eu
# Build script in the convention of OSS-Fuzz and ClusterFuzzLite: the
# infrastructure sets $CC, $CXX, $CFLAGS, $CXXFLAGS (sanitizer and coverage
# flags), $LIB_FUZZING_ENGINE (the engine's link flags) and $OUT, and runs
# this script from the source tree ($SRC/platforminfo). It leaves in $OUT one
# binary per fuzz target, its seed corpus as <target>_seed_corpus.zip, and
# its dictionary and libFuzzer settings (<target>.dict, <target>.options)
# where it has them.
#
# The infrastructure's flags go to every object, the simulated board's too
# (PLATFORMINFO_FUZZ_SANITIZE_BOARD): its sanitizer builds expect all code
# instrumented alike.
#
# The build image needs: cmake ninja-build zip libtomlplusplus-dev
# libcli11-dev libfmt-dev nlohmann-json3-dev (see Fuzz/README.md).
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${WORK:-/tmp}/platforminfo-fuzz-build

cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
  -DPLATFORMINFO_FUZZ=ON -DPLATFORMINFO_BUILD_TESTS=OFF -DPLATFORMINFO_FUZZ_SANITIZE_BOARD=ON \
  -DPLATFORMINFO_FUZZING_ENGINE="$LIB_FUZZING_ENGINE"
cmake --build "$build" --target $(tr '\n' ' ' < "$build/fuzz-targets.txt")

while read -r target; do
  [ -n "$target" ] || continue
  cp "$build/Fuzz/$target" "$OUT/"
  (cd "$src/Fuzz/corpus/$target" && zip -q -r "$OUT/${target}_seed_corpus.zip" .)
  for extra in dict options; do
    if [ -f "$src/Fuzz/$target.$extra" ]; then
      cp "$src/Fuzz/$target.$extra" "$OUT/"
    fi
  done
done < "$build/fuzz-targets.txt"
