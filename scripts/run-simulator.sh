#!/usr/bin/env bash
# Build the command-line simulator and boot the built-in default board.
# Extra arguments go to `platforminfo-sim boot` (for example --json). Build
# output goes to standard error, so standard output is only the report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake --preset host-debug >/dev/null
cmake --build --preset host-debug --target platforminfo-sim >&2
exec build/host-debug/Tools/platforminfo-sim/platforminfo-sim boot "$@"
