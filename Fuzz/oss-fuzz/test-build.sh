#!/usr/bin/env bash
# Runs Fuzz/oss-fuzz/build.sh as the fuzzing infrastructure does (clang,
# its sanitizer and coverage flags, -fsanitize=fuzzer as the engine, $SRC,
# $WORK and a fresh $OUT), then checks that every target of the list is in
# $OUT with its zipped seed corpus, and replays each corpus once through
# its target (libFuzzer with -runs=0).
#
#   Fuzz/oss-fuzz/test-build.sh [--build-only] WORK_DIR
#
# WORK_DIR keeps the build between runs (the first one builds everything).
# --build-only builds and stops: scripts/run-tests.sh builds it so in its
# job slots, beside the presets, so that the test (a plain run) finds
# everything built and only replays the corpora. Two runs on one WORK_DIR
# take turns on WORK_DIR.lock. Without clang or its libFuzzer runtime the
# test is skipped (exit 77).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
work=${1:?usage: test-build.sh [--build-only] WORK_DIR}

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
exec 6>"$work.lock"
flock 6
out=$(mktemp -d)
trap 'rm -rf "$probe" "$out"' EXIT
flags="-O1 -fno-omit-frame-pointer -gline-tables-only -fsanitize=address -fsanitize-address-use-after-scope -fsanitize=fuzzer-no-link"
# Run as a test, the build runs outside scripts/run-tests.sh's job slots:
# the test already holds the slots of its place in the test run, and a
# compile waiting for one more slot of that pool waits for itself
# (env -u PLATFORMINFO_JOB_SLOTS). --build-only, called by that script
# outside any test, takes its compiles' slots from the pool.
slots=(-u PLATFORMINFO_JOB_SLOTS)
[ "$build_only" -eq 0 ] || slots=()
env "${slots[@]}" CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" LIB_FUZZING_ENGINE=-fsanitize=fuzzer \
    SANITIZER=address FUZZING_ENGINE=libfuzzer ARCHITECTURE=x86_64 SRC="$src/.." WORK="$work" OUT="$out" \
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-6}" \
    bash "$src/Fuzz/oss-fuzz/build.sh" > "$work/build.log" 2>&1 || { tail -30 "$work/build.log" >&2; exit 1; }
if [ "$build_only" -eq 1 ]; then
  echo "built every target into $work (build log: $work/build.log)"
  exit 0
fi

status=0
mapfile -t targets < "$work/platforminfo-fuzz-build/fuzz-targets.txt"
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  if [ ! -x "$out/$target" ] || [ ! -f "$out/${target}_seed_corpus.zip" ]; then
    echo "FAIL $target: binary or seed corpus missing from \$OUT" >&2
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
    echo "ok   $target: $(find "$corpus" -type f | wc -l) seeds replayed"
  else
    echo "FAIL $target: replay of its seed corpus" >&2
    tail -20 "$corpus.log" >&2
    status=1
  fi
done
exit $status
