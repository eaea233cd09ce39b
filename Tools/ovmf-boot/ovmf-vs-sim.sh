#!/usr/bin/env bash
# Boot the module as a PEIM of OVMF on QEMU (scripts/run-ovmf.sh) and on
# the simulator's ovmf-q35 board, and compare the two boots
# (qemu-boot-compare --ovmf). Run by CTest as OvmfBootMatchesSimulator.
#
#   ovmf-vs-sim.sh --images DIR --simulator EXE --compare EXE --out DIR
#   ovmf-vs-sim.sh --skip REASON      report the test as skipped (status 77)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

images="" simulator="" compare="" out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --images) images="$2"; shift 2 ;;
    --simulator) simulator="$2"; shift 2 ;;
    --compare) compare="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --skip) echo "SKIPPED: $2"; exit 77 ;;
    *) echo "ovmf-vs-sim.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
for value in "$images" "$simulator" "$compare" "$out"; do
  if [ -z "$value" ]; then
    echo "ovmf-vs-sim.sh: --images, --simulator, --compare and --out are required" >&2
    exit 2
  fi
done

mkdir -p "$out"
ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The module with its step markers recorded, when the build made it: the
# reader then prints its steps, which must come in the order and nesting of
# the simulator's timeline.
peim=PlatformInfo.ffs
timeline=()
if [ -f "$images/PlatformInfoTimed.ffs" ]; then
  peim=PlatformInfoTimed.ffs
  timeline=(--timeline)
fi

start=$(ms)
"$root/scripts/run-ovmf.sh" --images "$images" --peim "$peim" --sim "$simulator" --out "$out/ovmf" --timeout 90 --quiet
ovmf_ms=$(( $(ms) - start ))

# UEFIExtract, an independent reader of firmware images, must find both
# PEIM files in the image that booted, with no complaint (it exits 0 even
# when it complains, so its words are read).
if command -v UEFIExtract >/dev/null; then
  check="$out/uefiextract"
  rm -rf "$check"
  mkdir -p "$check"
  cp "$out/ovmf/OVMF32_CODE.fd" "$check/"
  (cd "$check" && UEFIExtract OVMF32_CODE.fd report >uefiextract.log 2>&1) || true
  report="$check/OVMF32_CODE.fd.report.txt"
  if grep -iE "invalid|checksum|error" "$check/uefiextract.log" "$report" 2>/dev/null; then
    echo "DIFFERENT UEFIExtract complains about the image with the PEIMs (see $check)"
    exit 1
  fi
  for name in PlatformInfo OvmfEarlyPlatform; do
    if ! grep -E "PEI module .*\| $name\$" "$report" >/dev/null 2>&1; then
      echo "DIFFERENT UEFIExtract does not list the PEI module $name (see $check)"
      exit 1
    fi
  done
  echo "UEFIExtract reads the image with both PEIMs and no complaint"
else
  echo "UEFIExtract (uefitool-cli) not installed: the image is not read back by it"
fi

start=$(ms)
"$simulator" boot --board ovmf-q35 --json "${timeline[@]}" >"$out/sim.json"
sim_ms=$(( $(ms) - start ))

echo "wall clock: OVMF boot ${ovmf_ms} ms, simulator boot ${sim_ms} ms (board ovmf-q35)"
exec "$compare" --ovmf "$out/ovmf" "$out/sim.json"
