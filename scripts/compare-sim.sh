#!/usr/bin/env bash
# Compare the simulator of two commits: the same boots must come out byte
# for byte the same, and the same benchmark shows how fast each one is.
#
#   scripts/compare-sim.sh BEFORE [AFTER]      (AFTER: the working tree)
#
# Each commit is exported (git archive) and built with its own host-release
# preset under build/compare/. Every built-in board and every boards/*.toml
# is booted by both simulators three ways: the text report, --json, and the
# text report with the whole register trace (every access with its virtual
# time and value; the board keeps the first 200000 and counts the rest).
# Then each platforminfo-bench runs once with --benchmark_repetitions=5 and
# the medians are printed side by side. Set BENCH_CPU to pin the benchmarks
# to one processor (taskset -c).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BEFORE [AFTER]" >&2
  exit 2
fi

jobs=${JOBS:-6}
root=build/compare

build() {   # build REV|worktree DIR
  local rev=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir/src"
  if [ "$rev" = worktree ]; then
    git ls-files -z | xargs -0 cp --parents -t "$dir/src"
  else
    git archive "$rev" | tar -x -C "$dir/src"
  fi
  # Each tree with its own host-release preset (its flags are part of it).
  (cd "$dir/src" && cmake --preset host-release -DPLATFORMINFO_BUILD_TESTS=OFF >/dev/null &&
   cmake --build --preset host-release -j "$jobs" --target platforminfo-sim platforminfo-bench >/dev/null)
  ln -s src/build/host-release "$dir/build"
}

before_rev=$(git rev-parse --short "$1")
after_rev=${2:-worktree}
[ "$after_rev" != worktree ] && after_rev=$(git rev-parse --short "$after_rev")
echo "=== building $before_rev and $after_rev (host release)"
build "$before_rev" "$root/before"
build "$after_rev" "$root/after"

sim_before=$root/before/build/Tools/platforminfo-sim/platforminfo-sim
sim_after=$root/after/build/Tools/platforminfo-sim/platforminfo-sim

boards=$("$sim_before" boards | awk 'NR > 1 { print $1 }')
for file in boards/*.toml; do
  case $file in *-fru.toml) continue ;; esac   # FRU descriptions, not boards
  boards="$boards $file"
done

echo "=== identical boots"
different=0
checked=0
for board in $boards; do
  for mode in text json trace; do
    case $mode in
      text)  args=() ;;
      json)  args=(--json) ;;
      trace) args=(--trace --trace-limit 0) ;;
    esac
    a=$("$sim_before" boot --board "$board" "${args[@]}" 2>&1 || true)
    b=$("$sim_after" boot --board "$board" "${args[@]}" 2>&1 || true)
    checked=$((checked + 1))
    if [ "$a" != "$b" ]; then
      different=$((different + 1))
      echo "DIFFERENT: $board ($mode)"
      diff <(printf '%s\n' "$a") <(printf '%s\n' "$b") | head -10 || true
    fi
  done
done
echo "$checked boots compared, $different different"

echo "=== benchmark (medians of 5 repetitions, one run each)"
pin=()
if [ -n "${BENCH_CPU:-}" ]; then
  pin=(taskset -c "$BENCH_CPU")
fi
for side in before after; do
  "${pin[@]}" "$root/$side/build/Tools/bench/platforminfo-bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, -v side="$side" '
      $1 == "name" { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }; next }
      $1 ~ /_median"?$/ {
        name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
        us = $(column["cpu_time"]) + 0
        virtual = $(column["virtual_ms"]) + 0
        printf "%-6s %-26s %10.1f us/boot %8.0f boots/s %9.1f virtual ms %6.0fx\n", side, name, us, 1e6 / us, virtual, virtual * 1000 / us
      }'
done

[ "$different" -eq 0 ]
