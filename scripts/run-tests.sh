#!/usr/bin/env bash
# Build and run every test: x86_64, IA32 (-m32) and sanitizer configurations,
# then the freestanding i686 image (must link with no undefined symbol).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}   # JOBS=6 on a shared machine
failed=0
for preset in host-debug host-ia32 host-asan; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  if ! ctest --preset "$preset" -j "$jobs"; then
    failed=1
  fi
done

echo "=== freestanding-i686: image"
cmake --preset freestanding-i686 >/dev/null
cmake --build --preset freestanding-i686 -j "$jobs"

if [ "$failed" -ne 0 ]; then
  echo "Some tests failed."
  exit 1
fi
echo "All configurations passed."
