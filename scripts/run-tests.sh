#!/usr/bin/env bash
# Build and run every test: x86_64, IA32 (-m32) and sanitizer configurations,
# then the freestanding i686 image (must link with no undefined symbol).
# A preset that fails to build is reported and the others still run; the
# script ends with a table of every preset and exits non-zero when anything
# failed. Further checks go through run_step (a row of the table each):
#   run_step "qemu-comparison" scripts/run-qemu.sh
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

jobs=${JOBS:-$(nproc)}
summary=()
failed=0

# Adds one row to the summary: preset, build result, tests passed, failed, seconds.
record() {
  summary+=("$(printf '%-20s %-8s %7s %7s %7s' "$1" "$2" "$3" "$4" "$5")")
}

# Runs one further check ("$1", then its command) and adds its row.
run_step() {
  local name=$1
  shift
  local start=$SECONDS
  echo "=== $name"
  if "$@"; then
    record "$name" "ok" "-" "-" "$((SECONDS - start))"
  else
    echo "=== $name: FAILED"
    record "$name" "FAILED" "-" "-" "$((SECONDS - start))"
    failed=1
  fi
}

for preset in host-debug host-ia32 host-asan; do
  start=$SECONDS
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
    echo "=== $preset: BUILD FAILED"
    record "$preset" "FAILED" "-" "-" "$((SECONDS - start))"
    failed=1
    continue
  fi
  echo "=== $preset: test"
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  # "100% tests passed, 0 tests failed out of 212"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  rm -f "$log"
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  if [ -z "$line" ]; then
    total="-"
    bad="-"
    passed="-"
  else
    passed=$((total - bad))
  fi
  if [ "$status" -ne 0 ]; then
    failed=1
  fi
  record "$preset" "ok" "$passed" "$bad" "$((SECONDS - start))"
done

start=$SECONDS
echo "=== freestanding-i686: image"
if cmake --preset freestanding-i686 >/dev/null && cmake --build --preset freestanding-i686 -j "$jobs"; then
  record "freestanding-i686" "ok" "-" "-" "$((SECONDS - start))"
else
  echo "=== freestanding-i686: BUILD FAILED"
  record "freestanding-i686" "FAILED" "-" "-" "$((SECONDS - start))"
  failed=1
fi

echo
echo "=== Summary"
printf '%-20s %-8s %7s %7s %7s\n' "PRESET" "BUILD" "PASSED" "FAILED" "SECONDS"
for row in "${summary[@]}"; do
  echo "$row"
done

if [ "$failed" -ne 0 ]; then
  echo "Some builds or tests failed."
  exit 1
fi
echo "All configurations passed."
