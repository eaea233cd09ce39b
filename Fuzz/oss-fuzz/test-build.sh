#!/usr/bin/env bash
# Runs Fuzz/oss-fuzz/build.sh as the fuzzing infrastructure does (clang,
# its sanitizer and coverage flags, -fsanitize=fuzzer as the engine, $SRC,
# $WORK and a fresh $OUT), with the address and then the undefined flag
# set, then checks that every target of the list is in $OUT with its zipped
# seed corpus, and replays each corpus once through its target (libFuzzer
# with -runs=0). First, with a stand-in for cmake whose build fails, it
# checks that the script and .clusterfuzzlite/build.sh, run as `bash
# build.sh`, exit non-zero.
#
#   Fuzz/oss-fuzz/test-build.sh WORK_DIR
#
# WORK_DIR keeps the builds between runs (the first one builds everything;
# the undefined build in WORK_DIR/undefined).
# Without clang or its libFuzzer runtime the test is skipped (exit 77).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:?usage: test-build.sh WORK_DIR}

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "skipped: clang is not installed" >&2
  exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput (const unsigned char *, unsigned long) { return 0; }\n' > "$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "skipped: clang has no libFuzzer runtime (-fsanitize=fuzzer)" >&2
  exit 77
fi
if ! command -v zip >/dev/null || ! command -v unzip >/dev/null; then
  echo "skipped: zip and unzip are needed" >&2
  exit 77
fi

mkdir -p "$work"

#
# A failed build fails the script, however it is started: cmake here is a
# stand-in that configures (it writes the list of targets) and fails to build.
#
fake=$(mktemp -d)
trap 'rm -rf "$probe" "$fake"' EXIT
mkdir -p "$fake/bin" "$fake/out" "$fake/src"
cat > "$fake/bin/cmake" <<'FAKE'
#!/bin/bash
if [ "$1" = "--build" ]; then
  echo "stand-in cmake: the build fails" >&2
  exit 1
fi
while [ $# -gt 0 ]; do
  if [ "$1" = "-B" ]; then mkdir -p "$2" && echo FruImageFuzzer > "$2/fuzz-targets.txt"; fi
  shift
done
FAKE
chmod +x "$fake/bin/cmake"
ln -s "$src" "$fake/src/platforminfo"
for script in "$src/Fuzz/oss-fuzz/build.sh" "$src/.clusterfuzzlite/build.sh"; do
  if env PATH="$fake/bin:$PATH" CC=clang CXX=clang++ CFLAGS= CXXFLAGS= LIB_FUZZING_ENGINE=-fsanitize=fuzzer \
         SRC="$fake/src" WORK="$fake" OUT="$fake/out" bash "$script" > "$fake/log" 2>&1; then
    echo "FAIL ${script#"$src"/}: exit 0 after a failed build" >&2
    cat "$fake/log" >&2
    exit 1
  fi
  echo "ok   ${script#"$src"/}: a failed build exits non-zero"
done

out=$(mktemp -d)
trap 'rm -rf "$probe" "$fake" "$out"' EXIT
common="-O1 -fno-omit-frame-pointer -gline-tables-only"
# The infrastructure's sanitizer flag sets (its base image's SANITIZER_FLAGS_*).
address="-fsanitize=address -fsanitize-address-use-after-scope"
ubsan_checks="array-bounds,bool,builtin,enum,float-divide-by-zero,function,integer-divide-by-zero,null,object-size,return,returns-nonnull-attribute,shift,signed-integer-overflow,unsigned-integer-overflow,unreachable,vla-bound,vptr"
ubsan_fatal="array-bounds,bool,builtin,enum,float-divide-by-zero,function,integer-divide-by-zero,null,object-size,return,returns-nonnull-attribute,shift,signed-integer-overflow,unreachable,vla-bound,vptr"
undefined="-fsanitize=$ubsan_checks -fno-sanitize-recover=$ubsan_fatal"

status=0
for sanitizer in address undefined; do
  flags="$common ${!sanitizer} -fsanitize=fuzzer-no-link"
  # The address build keeps the folder it always had (WORK_DIR itself).
  build_work=$work
  [ "$sanitizer" = address ] || build_work=$work/$sanitizer
  mkdir -p "$build_work"
  rm -rf "${out:?}"/*
  # The build runs outside scripts/run-tests.sh's job slots: this test already
  # holds the slots of its place in the test run, and a compile waiting for
  # one more slot of that pool waits for itself (env -u PLATFORMINFO_JOB_SLOTS).
  env -u PLATFORMINFO_JOB_SLOTS CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" LIB_FUZZING_ENGINE=-fsanitize=fuzzer \
      SANITIZER=$sanitizer FUZZING_ENGINE=libfuzzer ARCHITECTURE=x86_64 SRC="$src/.." WORK="$build_work" OUT="$out" \
      CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-6}" \
      bash "$src/Fuzz/oss-fuzz/build.sh" > "$build_work/build.log" 2>&1 ||
    { echo "FAIL the $sanitizer build" >&2; tail -30 "$build_work/build.log" >&2; exit 1; }

  mapfile -t targets < "$build_work/platforminfo-fuzz-build/fuzz-targets.txt"
  for target in "${targets[@]}"; do
    [ -n "$target" ] || continue
    if [ ! -x "$out/$target" ] || [ ! -f "$out/${target}_seed_corpus.zip" ]; then
      echo "FAIL $sanitizer $target: binary or seed corpus missing from \$OUT" >&2
      status=1
      continue
    fi
    corpus=$(mktemp -d -p "$out")
    unzip -q "$out/${target}_seed_corpus.zip" -d "$corpus"
    options=()
    if [ -f "$out/$target.dict" ]; then
      options+=(-dict="$out/$target.dict")
    fi
    if (cd "$out" && "./$target" -runs=0 -timeout=120 -rss_limit_mb=4096 "${options[@]}" "$corpus" > "$corpus.log" 2>&1); then
      echo "ok   $sanitizer $target: $(find "$corpus" -type f | wc -l) seeds replayed"
    else
      echo "FAIL $sanitizer $target: replay of its seed corpus" >&2
      tail -20 "$corpus.log" >&2
      status=1
    fi
  done
done
exit $status
