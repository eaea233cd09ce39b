#!/usr/bin/env bash
# Build the fuzz preset and run every fuzz target at once for SECONDS
# (default 60), each on its own working corpus seeded from
# Fuzz/corpus/<target>/. Prints, per target, the executions per second,
# the coverage libFuzzer reached (edges and features), the corpus size and
# the findings. Exits 1 when any target found something.
#
#   scripts/fuzz.sh [SECONDS]
#
# Working corpora and findings stay in build/fuzz/campaign/<target>/
# (corpus/ grows from run to run; crash-*, leak-*, timeout-* files are the
# findings, each replayable with build/fuzz/Fuzz/<target> FILE). The seeds
# in the tree are never written. Fuzz/<target>.options, where present, adds
# that target's libFuzzer settings.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-options.sh
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 100
fi
scripts/install-deps.sh >&2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-6}" >&2

bin=build/fuzz/Fuzz
campaign=build/fuzz/campaign
mapfile -t targets < build/fuzz/fuzz-targets.txt
echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, in parallel" >&2

pids=()
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  dir=$campaign/$target
  mkdir -p "$dir/corpus"
  rm -f "$dir"/fuzz.log
  touch "$dir/.started"   # findings of earlier runs stay, and are not counted again
  dict=()
  if [ -f "Fuzz/$target.dict" ]; then
    dict=(-dict="$PWD/Fuzz/$target.dict")
  fi
  mapfile -t options < <(fuzz_options "$target")
  # A boot that stalls on purpose (a dead SMBus) takes seconds; only a run
  # of more than a minute is a hang.
  (cd "$dir" && exec "../../Fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$PWD/" "${dict[@]}" "${options[@]}" corpus "$OLDPWD/Fuzz/corpus/$target" >fuzz.log 2>&1) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || true
done

printf '%-20s %10s %8s %8s %8s %9s  %s\n' target execs exec/s cov ft corpus findings
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  dir=$campaign/$target
  log=$dir/fuzz.log
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")
  findings=$(find "$dir" -maxdepth 1 -newer "$dir/.started" \
               \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  note=$findings
  if [ "$findings" -gt 0 ] || grep -qE '^==[0-9]+==ERROR|==invariant==|runtime error' "$log"; then
    status=1
    note="$findings: $(grep -m1 -E '==invariant==|ERROR: |runtime error' "$log" | cut -c1-100) (see $log)"
  fi
  printf '%-20s %10s %8s %8s %8s %9s  %s\n' "$target" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corpus:-?}" "$note"
done
if [ "$status" -ne 0 ]; then
  echo "Findings: see the logs and inputs above." >&2
else
  echo "No findings." >&2
fi
exit "$status"
