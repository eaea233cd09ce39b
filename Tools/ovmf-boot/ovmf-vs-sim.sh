#!/usr/bin/env bash
# Boot the module as a PEIM of OVMF on QEMU (scripts/run-ovmf.sh) and on
# the simulator's ovmf-q35 board, and compare the two boots
# (qemu-boot-compare --ovmf). Run by CTest as OvmfBootMatchesSimulator.
#
#   ovmf-vs-sim.sh --images DIR --simulator EXE --compare EXE --out DIR
#   ovmf-vs-sim.sh ... --fru FILE [--fru-absent] [--board-checksum-wrong]
#                                     the q35 build with a board FRU over QEMU's SMBus
#                                     (run-ovmf.sh --fru) against the ovmf-q35-fru board
#                                     (ovmf-q35-fru-absent with --fru-absent); FILE a FRU
#                                     description or image; --board-checksum-wrong spoils
#                                     the board area's checksum byte of the built image
#   ovmf-vs-sim.sh --skip REASON      report the test as skipped (status 77)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

images="" simulator="" compare="" out="" fru="" fru_absent=0 spoil_checksum=0
while [ $# -gt 0 ]; do
  case "$1" in
    --images) images="$2"; shift 2 ;;
    --simulator) simulator="$2"; shift 2 ;;
    --compare) compare="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --fru) fru="$2"; shift 2 ;;
    --fru-absent) fru_absent=1; shift ;;
    --board-checksum-wrong) spoil_checksum=1; shift ;;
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

# The FRU boot: the image built here (so it can be spoilt), the same file to both sides.
board=ovmf-q35
fru_args=()
sim_fru=()
if [ -n "$fru" ]; then
  board=ovmf-q35-fru
  if ! "$simulator" fru build "$fru" -o "$out/fru.bin" >/dev/null 2>&1; then
    cp "$fru" "$out/fru.bin"
  fi
  if [ "$spoil_checksum" -eq 1 ]; then
    # The board area's last byte is its checksum: header byte 3 = area offset / 8, area byte 1 = length / 8.
    byte() { od -An -tu1 -j "$1" -N1 "$out/fru.bin" | tr -d ' '; }
    area=$(( $(byte 3) * 8 ))
    at=$(( area + $(byte $(( area + 1 ))) * 8 - 1 ))
    printf "\\$(printf '%03o' $(( ($(byte $at) + 1) % 256 )))" | dd of="$out/fru.bin" bs=1 seek="$at" conv=notrunc 2>/dev/null
  fi
  fru_args=(--fru "$out/fru.bin")
  sim_fru=(--fru "$out/fru.bin")
fi
if [ "$fru_absent" -eq 1 ]; then
  board=ovmf-q35-fru-absent
  fru_args+=(--fru-absent)
fi

# The default boot takes the module with its step markers recorded, when
# the build made it: the reader then prints its steps, which must come in
# the order and nesting of the simulator's timeline.
timeline=()
if [ -z "$fru" ] && [ "$fru_absent" -eq 0 ] && [ -f "$images/PlatformInfoTimed.ffs" ]; then
  fru_args+=(--peim PlatformInfoTimed.ffs)
  timeline=(--timeline)
fi

start=$(ms)
"$root/scripts/run-ovmf.sh" --images "$images" --sim "$simulator" --out "$out/ovmf" --timeout 90 --quiet "${fru_args[@]}"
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
"$simulator" boot --board "$board" "${sim_fru[@]}" --json "${timeline[@]}" >"$out/sim.json"
sim_ms=$(( $(ms) - start ))

echo "wall clock: OVMF boot ${ovmf_ms} ms, simulator boot ${sim_ms} ms (board $board)"
exec "$compare" --ovmf "$out/ovmf" "$out/sim.json"
