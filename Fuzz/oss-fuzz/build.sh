#!/bin/bash
# Build script in the convention of OSS-Fuzz and ClusterFuzzLite: the
# infrastructure sets $CC, $CXX, $CFLAGS, $CXXFLAGS (sanitizer and coverage
# flags), $LIB_FUZZING_ENGINE (the engine's link flags) and $OUT, and runs
# this script from the source tree ($SRC/platforminfo). It leaves in $OUT one
# binary per fuzz target, its seed corpus as <target>_seed_corpus.zip, and
# its dictionary and libFuzzer settings (<target>.dict, <target>.options)
# where it has them.
#
# It takes the flag sets of the address, undefined and coverage builds as
# the infrastructure passes them, and stops with a non-zero status at the
# first step that fails, whether it is run as `bash build.sh`, `./build.sh`
# or from .clusterfuzzlite/build.sh (the options are set here, not only on
# the first line, which `bash build.sh` does not read).
#
# The infrastructure's flags go to every object, the simulated board's too
# (PLATFORMINFO_FUZZ_SANITIZE_BOARD): its sanitizer builds expect all code
# instrumented alike.
#
# The build image needs: cmake (3.25 or later) ninja-build zip
# libtomlplusplus-dev libcli11-dev libfmt-dev nlohmann-json3-dev liblzma-dev
# (see Fuzz/README.md).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${WORK:-/tmp}/platforminfo-fuzz-build

# The undefined build's flags include -fsanitize=vptr, the check of an
# object's dynamic type at virtual calls and casts. That check reads the
# type information of RTTI, and the module and its libraries are built
# without RTTI (-fno-rtti, as the freestanding firmware image is): clang
# refuses the two together and no target would build. The fuzz build keeps
# the module as it ships and takes only that one check out; the other
# undefined-behaviour checks stay.
case " $CFLAGS $CXXFLAGS " in
  *vptr*)
    CFLAGS="$CFLAGS -fno-sanitize=vptr"
    CXXFLAGS="$CXXFLAGS -fno-sanitize=vptr"
    ;;
esac

cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
  -DPLATFORMINFO_FUZZ=ON -DPLATFORMINFO_BUILD_TESTS=OFF -DPLATFORMINFO_FUZZ_SANITIZE_BOARD=ON \
  -DPLATFORMINFO_FUZZING_ENGINE="$LIB_FUZZING_ENGINE"
mapfile -t targets < <(grep -v '^$' "$build/fuzz-targets.txt")
if [ "${#targets[@]}" -eq 0 ]; then
  echo "build.sh: $build/fuzz-targets.txt lists no fuzz target" >&2
  exit 1
fi
cmake --build "$build" --target "${targets[@]}"

for target in "${targets[@]}"; do
  cp "$build/Fuzz/$target" "$OUT/"
  (cd "$src/Fuzz/corpus/$target" && zip -q -r "$OUT/${target}_seed_corpus.zip" .)
  for extra in dict options; do
    if [ -f "$src/Fuzz/$target.$extra" ]; then
      cp "$src/Fuzz/$target.$extra" "$OUT/"
    fi
  done
done
