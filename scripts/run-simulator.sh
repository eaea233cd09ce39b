#!/usr/bin/env bash
# Build the command-line simulator and boot the built-in default board.
# Extra arguments go to `platforminfo-sim boot` (for example --json).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host-debug >/dev/null
cmake --build --preset host-debug --target platforminfo-sim
exec build/host-debug/Tools/platforminfo-sim/platforminfo-sim boot "$@"
