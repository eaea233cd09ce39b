#!/usr/bin/env bash
# Boot the module on the emulated q35 machine and on the simulator's
# qemu-q35 board, and compare the two boots (qemu-boot-compare). Run by
# CTest as QemuBootMatchesSimulator.
#
#   qemu-vs-sim.sh --image ELF --simulator EXE --compare EXE --out DIR [--board NAME]
#   qemu-vs-sim.sh --skip REASON      report the test as skipped (status 77)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

image="" simulator="" compare="" out="" board="$root/boards/qemu-q35.toml"
while [ $# -gt 0 ]; do
  case "$1" in
    --image) image="$2"; shift 2 ;;
    --simulator) simulator="$2"; shift 2 ;;
    --compare) compare="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --board) board="$2"; shift 2 ;;
    --skip) echo "SKIPPED: $2"; exit 77 ;;
    *) echo "qemu-vs-sim.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
for value in "$image" "$simulator" "$compare" "$out"; do
  if [ -z "$value" ]; then
    echo "qemu-vs-sim.sh: --image, --simulator, --compare and --out are required" >&2
    exit 2
  fi
done

mkdir -p "$out"
ms() { echo $(( $(date +%s%N) / 1000000 )); }

start=$(ms)
"$root/scripts/run-qemu.sh" --image "$image" --out "$out/qemu" --timeout 60 --quiet
qemu_ms=$(( $(ms) - start ))

start=$(ms)
"$simulator" boot --board "$board" --json >"$out/sim.json"
sim_ms=$(( $(ms) - start ))

echo "wall clock: QEMU boot ${qemu_ms} ms, simulator boot ${sim_ms} ms (board $(basename "$board"))"
exec "$compare" "$out/qemu" "$out/sim.json"
