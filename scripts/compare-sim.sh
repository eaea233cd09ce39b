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
# Then the two platforminfo-bench programs run interleaved on one pinned
# processor, in the order before, after, after, before (ABBA), ROUNDS times
# (default 4), each run with BENCH_REPETITIONS repetitions (default 3) of
# every benchmark: the load of the machine and the processor's clock then
# fall on both sides alike. Printed per benchmark: the median of every
# sample of each side, the range, and after / before. BENCH_CPU chooses the
# processor (default 2).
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

rounds=${ROUNDS:-4}
repetitions=${BENCH_REPETITIONS:-3}
cpu=${BENCH_CPU:-2}
for value in "$rounds" "$repetitions" "$cpu"; do
  if ! [[ "$value" =~ ^[0-9]+$ ]]; then
    echo "ROUNDS, BENCH_REPETITIONS and BENCH_CPU take whole numbers, not '$value'" >&2
    exit 2
  fi
done
if [ "$rounds" -lt 1 ] || [ "$repetitions" -lt 1 ]; then
  echo "ROUNDS and BENCH_REPETITIONS must be at least 1" >&2
  exit 2
fi
echo "=== benchmark (ABBA x $rounds on processor $cpu, $repetitions repetitions a run)"
samples=$root/bench-samples.txt
: >"$samples"
# bench SIDE: one run; appends "side name cpu_us virtual_ms" per repetition.
bench() {
  taskset -c "$cpu" "$root/$1/build/Tools/bench/platforminfo-bench" --benchmark_repetitions="$repetitions" \
    --benchmark_format=csv 2>/dev/null |
    awk -F, -v side="$1" '
      $1 == "name" { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }; next }
      $1 ~ /_(mean|median|stddev|cv)"?$/ { next }
      column["cpu_time"] && $1 ~ /^"?BM_/ {
        name = $1; gsub(/"/, "", name)
        print side, name, $(column["cpu_time"]) + 0, $(column["virtual_ms"]) + 0
      }' >>"$samples"
}
for ((round = 1; round <= rounds; round++)); do
  bench before
  bench after
  bench after
  bench before
done
# Benchmarks in the order the program runs them.
order=$(awk '!seen[$2]++ { printf "%s ", $2 }' "$samples")
sort -k2,2 -k1,1 -k3,3g "$samples" | awk -v order="$order" '
  function report(   m, lo, hi) {
    if (n == 0) return
    m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    median[key] = m; low[key] = v[1]; high[key] = v[n]; count[key] = n; virt[key] = vm
  }
  { k = $2 SUBSEP $1; if (k != key) { report(); key = k; n = 0 } v[++n] = $3; vm = $4 }
  END {
    report()
    count_names = split(order, names, " ")
    for (i = 1; i <= count_names; i++) {
      name = names[i]
      b = name SUBSEP "before"; a = name SUBSEP "after"
      for (side = 0; side < 2; side++) {
        k = side ? a : b
        printf "%-6s %-26s %10.1f us/boot %8.0f boots/s  (%d samples, %.1f-%.1f us) %9.1f virtual ms\n",
               side ? "after" : "before", name, median[k], 1e6 / median[k], count[k], low[k], high[k], virt[k]
      }
      printf "       %-26s after/before %.3f (boots/s x %.2f)\n", name, median[a] / median[b], median[b] / median[a]
    }
  }'

[ "$different" -eq 0 ]
