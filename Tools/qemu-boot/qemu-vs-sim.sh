#!/usr/bin/env bash
# Boot the module on the emulated q35 machine and on the simulator's
# qemu-q35 board, and compare the two boots (qemu-boot-compare). Run by
# CTest as QemuBootMatchesSimulator.
#
#   qemu-vs-sim.sh --image ELF --simulator EXE --compare EXE --out DIR [--board NAME]
#                  [--setup-defaults FILE]   both machines get this setup-defaults file; the
#                                            emulated one must serve it in a firmware volume
#                  [--fru FILE]              the q35 build's stub (--image QemuBootQ35.elf) with
#                                            FILE in q35's SMBus EEPROM, against qemu-q35-fru
#   qemu-vs-sim.sh --skip REASON      report the test as skipped (status 77)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

image="" simulator="" compare="" out="" board="qemu-q35" setup_defaults="" fru=""
while [ $# -gt 0 ]; do
  case "$1" in
    --image) image="$2"; shift 2 ;;
    --simulator) simulator="$2"; shift 2 ;;
    --compare) compare="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --board) board="$2"; shift 2 ;;
    --setup-defaults) setup_defaults="$2"; shift 2 ;;
    --fru) fru="$2"; board=qemu-q35-fru; shift 2 ;;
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

qemu_args=(--image "$image" --out "$out/qemu" --timeout 60 --quiet --simulator "$simulator")
if [ -n "$setup_defaults" ]; then
  qemu_args+=(--setup-defaults "$setup_defaults")
fi
sim_args=()
if [ -n "$fru" ]; then
  qemu_args+=(--fru "$fru")
  sim_args+=(--fru "$out/qemu/fru.bin")   # the image run-qemu.sh built and booted
fi
start=$(ms)
"$root/scripts/run-qemu.sh" "${qemu_args[@]}"
qemu_ms=$(( $(ms) - start ))

# The setup-defaults file must be in a volume the PEI Foundation serves.
setup_file_line="fv 0 file 1AE42876-008F-4161-B2B7-1C0D15C5EF43 type 0x02"
if [ -n "$setup_defaults" ] && ! grep -qx "$setup_file_line" "$out/qemu/com1.txt"; then
  echo "DIFFERENT setup-defaults volume: the emulated machine's summary has no line '$setup_file_line'"
  exit 1
fi

start=$(ms)
"$simulator" boot --board "$board" "${sim_args[@]}" --json >"$out/sim.json"
sim_ms=$(( $(ms) - start ))

echo "wall clock: QEMU boot ${qemu_ms} ms, simulator boot ${sim_ms} ms (board $(basename "$board"))"
exec "$compare" "$out/qemu" "$out/sim.json"
