#!/usr/bin/env bash
# Build the command-line simulator and boot the built-in default board.
# Extra arguments go to `platforminfo-sim boot` (for example --json). Build
# output, and the path of the program it runs, go to standard error, so
# standard output is only the report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake --preset host-debug >/dev/null
cmake --build --preset host-debug --target platforminfo-sim >&2
program="$PWD/build/host-debug/Tools/platforminfo-sim/platforminfo-sim"
echo "run-simulator.sh: running $program boot $* (scripts/install.sh PREFIX installs the release build in PREFIX/bin)" >&2
exec "$program" boot "$@"
