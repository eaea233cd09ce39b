#!/usr/bin/env bash
# Throughput of one fuzz target on one core: the host time of one execution
# of each of its seed inputs, and the executions per second of a fuzzing run
# of SECONDS (default 60) on its seeds with its settings (Fuzz/<target>.options).
# Everything runs pinned to CORE (default 2), one process at a time.
#
#   scripts/fuzz-speed.sh [--no-sanitizers] [--keep-corpus DIR] [TARGET [SECONDS [CORE]]]
#
# TARGET defaults to BootWithFruFuzzer. The fuzz preset is measured (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer); --no-sanitizers builds
# and measures the same target with the coverage instrumentation only
# (build/fuzz-coverage-only), which gives the sanitizers' share. The time of
# one execution is taken from libFuzzer's replay of the input: (time of N
# executions - time of 1) / (N - 1), the best of three, so that the start of
# the process and the target's one-time set-up are left out. --keep-corpus
# copies the fuzzing run's corpus to DIR, so that two runs side by side can
# be compared by the firmware lines they reach (scripts/fuzz-coverage.sh
# TARGET DIR), not by libFuzzer's counts of two differently instrumented
# builds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-options.sh

sanitizers=1
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-sanitizers) sanitizers=0; shift ;;
    --keep-corpus) keep=${2:?--keep-corpus needs a folder}; shift 2 ;;
    *) break ;;
  esac
done
target=${1:-BootWithFruFuzzer}
seconds=${2:-60}
core=${3:-2}
if ! [[ "$seconds" =~ ^[0-9]+$ && "$core" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ ! -d "Fuzz/corpus/$target" ]; then
  echo "usage: scripts/fuzz-speed.sh [--no-sanitizers] [--keep-corpus DIR] [TARGET [SECONDS [CORE]]]" >&2
  exit 100
fi

scripts/install-deps.sh >&2
if [ "$sanitizers" = 1 ]; then
  build=build/fuzz
  cmake --preset fuzz >/dev/null
else
  build=build/fuzz-coverage-only
  flags="-fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DPLATFORMINFO_FUZZ=ON -DPLATFORMINFO_BUILD_TESTS=OFF \
    -DPLATFORMINFO_FUZZING_ENGINE=-fsanitize=fuzzer >/dev/null
fi
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-6}" --target "$target" >&2
bin=$PWD/$build/Fuzz/$target

# Milliseconds of COUNT executions of FILE in one process, the best of three.
replay_ms() {
  local file=$1 count=$2 best= ms
  for _ in 1 2 3; do
    ms=$(taskset -c "$core" "$bin" -runs="$count" "$file" 2>&1 | sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' | tail -1)
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then
      best=$ms
    fi
  done
  echo "$best"
}

echo "$target ($build), one core ($core)"
printf '%-36s %10s\n' "seed input" "ms/exec"
times=()
for file in Fuzz/corpus/"$target"/*; do
  one=$(replay_ms "$file" 1)
  count=11
  if [ "$one" -gt 200 ]; then
    count=3
  fi
  many=$(replay_ms "$file" "$count")
  ms=$(awk -v a="$many" -v b="$one" -v n="$count" 'BEGIN { v = (a - b) / (n - 1); if (v < 0) v = 0; printf "%.1f", v }')
  printf '%-36s %10s\n' "$(basename "$file")" "$ms"
  times+=("$ms")
done
printf '%s\n' "${times[@]}" | sort -g | awk '
  { v[NR] = $1; sum += $1 }
  END {
    mean = sum / NR; median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%-36s %10.1f  (%.0f exec/s)\n", "mean of the seeds", mean, 1000 / mean
    printf "%-36s %10.1f  (%.0f exec/s)\n", "median of the seeds", median, 1000 / median
  }'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
mapfile -t options < <(fuzz_options "$target")
dict=()
if [ -f "Fuzz/$target.dict" ]; then
  dict=(-dict="$PWD/Fuzz/$target.dict")
fi
(cd "$work" && taskset -c "$core" "$bin" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
   -artifact_prefix="$work/" "${dict[@]}" "${options[@]}" corpus "$OLDPWD/Fuzz/corpus/$target" >fuzz.log 2>&1) || true
execs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)/\1/p' "$work/fuzz.log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *\([0-9]*\)/\1/p' "$work/fuzz.log")
last=$(grep -E '^#[0-9]+' "$work/fuzz.log" | tail -1 || true)
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp -r "$work/corpus/." "$keep/"
fi
echo "fuzzing ${seconds} s: ${execs:-?} executions, ${rate:-?} exec/s, $(grep -oE 'cov: [0-9]+ ft: [0-9]+' <<<"$last" || echo 'no coverage line')"
if grep -qE '^==[0-9]+==ERROR|==invariant==|runtime error' "$work/fuzz.log"; then
  echo "the fuzzing run found something: $(grep -m1 -E '==invariant==|ERROR: |runtime error' "$work/fuzz.log" | cut -c1-100)" >&2
  exit 1
fi
