#!/usr/bin/env bash
# Boot the freestanding image on an emulated q35 machine (QEMU) and show
# the module's console and the boot stub's summary.
#
#   scripts/run-qemu.sh                        build the image, boot it, print COM1
#   scripts/run-qemu.sh --probe                measure the machine instead (docs/qemu.md)
#   scripts/run-qemu.sh --setup-defaults F     hand the module a setup-defaults file
#                                              (raw FFS file or firmware volume)
#
# Options:
#   --image ELF     boot this stub image instead of building one
#   --out DIR       keep the results there (default: a temporary folder):
#                   com1.txt, com2.txt, io-writes.txt (the module's writes
#                   to the CMOS and post-code ports), qemu.log
#   --timeout S     wall-clock limit in seconds (default 60)
#   --quiet         print nothing but errors
#   --simulator EXE platforminfo-sim for the assertion-count prediction
#                   (default: build host-debug's)
#   --fru FILE      boot the stub with the q35 build of the module (QemuBootQ35.elf:
#                   SMBus at 0:1f.3, FRU EEPROM AEh) and FILE (a FRU image, or a
#                   description built with `fru build`) written into q35's SMBus
#                   EEPROM 57h first; keeps debugcon.txt and smbus-transactions.txt
#
# Exit status: 0 when the stub reported success through the debug exit
# port; 1 for any other end (a triple fault or reset ends with status 0
# from QEMU, the time limit with 124); 2 for a usage error.
set -euo pipefail
cd "$(dirname "$0")/.."

image=""
out=""
timeout_s=60
probe=0
quiet=0
setup_defaults=""
simulator=""
fru=""

usage() { sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --image) image="${2:?--image needs a file}"; shift 2 ;;
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    --timeout) timeout_s="${2:?--timeout needs seconds}"; shift 2 ;;
    --setup-defaults) setup_defaults="${2:?--setup-defaults needs a file}"; shift 2 ;;
    --probe) probe=1; shift ;;
    --quiet) quiet=1; shift ;;
    --simulator) simulator="${2:?--simulator needs a program}"; shift 2 ;;
    --fru) fru="${2:?--fru needs a FRU image or description}"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run-qemu.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

case "$timeout_s" in
  ''|*[!0-9]*|0) echo "run-qemu.sh: --timeout takes whole seconds (at least 1), not '$timeout_s'" >&2; exit 2 ;;
esac
if [ -n "$setup_defaults" ] && [ ! -f "$setup_defaults" ]; then
  echo "run-qemu.sh: setup-defaults file '$setup_defaults' does not exist" >&2
  exit 2
fi
# QEMU splits its -initrd list at commas.
case "$setup_defaults" in
  *,*) echo "run-qemu.sh: the setup-defaults file name must not contain a comma" >&2; exit 2 ;;
esac

log() { if [ "$quiet" -eq 0 ]; then echo "$@"; fi; }

if [ -z "$image" ]; then
  # install-deps.sh only when a program this script runs is missing.
  for program in cmake ninja clang ld.lld qemu-system-i386; do
    if ! command -v "$program" >/dev/null; then
      scripts/install-deps.sh >&2
      break
    fi
  done
  cmake --preset freestanding-i686 >/dev/null
  cmake --build --preset freestanding-i686 --target QemuBootImage QemuBootQ35Image >&2
  image=build/freestanding-i686/QemuBoot.elf
  if [ -n "$fru" ]; then image=build/freestanding-i686/QemuBootQ35.elf; fi
fi
if [ ! -f "$image" ]; then
  echo "run-qemu.sh: image '$image' does not exist" >&2
  exit 2
fi
if ! command -v qemu-system-i386 >/dev/null; then
  echo "run-qemu.sh: qemu-system-i386 is not installed (apt-get install qemu-system-x86)" >&2
  exit 1
fi

if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
rm -f "$out"/com1.txt "$out"/com2.txt "$out"/io-writes.txt "$out"/qemu.log "$out"/qemu-trace.log \
      "$out"/debugcon.txt "$out"/smbus-transactions.txt "$out"/fru.bin

# ---- FRU block (--fru): the image (a description built first) as the
# loader's last module; "fru" on the command line tells the stub.
sim=${simulator:-build/host-debug/Tools/platforminfo-sim/platforminfo-sim}
if [ -n "$fru" ]; then
  if [ ! -f "$fru" ]; then
    echo "run-qemu.sh: --fru $fru: no such file" >&2
    exit 2
  fi
  if [ -z "$simulator" ] && [ ! -x "$sim" ]; then
    { cmake --preset host-debug >/dev/null && cmake --build --preset host-debug --target platforminfo-sim; } >&2 || true
  fi
  if ! "$sim" fru build "$fru" -o "$out/fru.bin" >/dev/null 2>&1; then
    cp "$fru" "$out/fru.bin"
  fi
fi
# ---- end of the FRU block

# The machine: q35 with one processor, nothing but what the stub and the
# module use (no display, no network, no firmware console on COM1), 2 GiB
# of RAM below the PCI Express window at 80000000h. -icount makes every run
# execute the same instructions in the same virtual time; at shift 4 each
# instruction takes 16 ns of it, so the module's microsecond waits on the
# PM timer cost few host instructions and a boot takes about a second.
args=(
  -machine q35 -smp 1 -m 2048
  -nodefaults -nographic -no-reboot
  -fw_cfg name=etc/sercon-port,string=0
  -serial "file:$out/com1.txt" -serial "file:$out/com2.txt"
  -device isa-debug-exit,iobase=0xf4,iosize=0x04
  -icount shift=4,sleep=off
  -kernel "$image"
  -trace memory_region_ops_write -D "$out/qemu-trace.log"
)
if [ "$probe" -eq 1 ]; then
  args+=(-append probe)
fi
if [ -n "$fru" ]; then
  # FRU block: the FRU module last, the stub's SMBus lines on the debug console.
  args+=(-append fru -initrd "${setup_defaults:+$setup_defaults,}$out/fru.bin"
         -chardev "file,id=debugcon,path=$out/debugcon.txt" -device isa-debugcon,iobase=0x402,chardev=debugcon)
elif [ -n "$setup_defaults" ]; then
  args+=(-initrd "$setup_defaults")
fi

start_ns=$(date +%s%N)
set +e
timeout --kill-after=5 "$timeout_s" qemu-system-i386 "${args[@]}" >"$out/qemu.log" 2>&1
status=$?
set -e
end_ns=$(date +%s%N)
wall_ms=$(( (end_ns - start_ns) / 1000000 ))

# The module's I/O writes to the CMOS and post-code ports, between the
# stub's markers at port 460h: "port value width", hex.
awk -f scripts/lib/io-writes.awk "$out/qemu-trace.log" >"$out/io-writes.txt" 2>/dev/null || true
if ! grep -q memory_region_ops_write "$out/qemu-trace.log" 2>/dev/null; then
  echo "run-qemu.sh: QEMU recorded no I/O writes (it needs the 'log' trace backend); io-writes.txt is empty" >&2
fi
if [ -n "$fru" ]; then
  # FRU block: the module's SMBus transactions as QEMU saw them (I/O base 700h).
  awk -v base=0x700 -f scripts/lib/smbus-transactions.awk "$out/qemu-trace.log" >"$out/smbus-transactions.txt" 2>/dev/null || true
fi
rm -f "$out/qemu-trace.log"

# Headline first, then COM1 with runs of a repeated line (or pair of
# lines) shown once and counted.
if [ "$quiet" -eq 0 ] && [ -f "$out/com1.txt" ]; then
  awk '
    /^status /     { status = $2 }
    /^board_id /   { board = $2 }
    /^assertions / { asserts = $2 }
    /^record none/ { board = "none (no record HOB)" }
    END {
      if (status != "") printf "Module entry returned %s; board id %s; %s assertions\n\n", status, board, asserts
    }' "$out/com1.txt"
  awk -f scripts/lib/collapse-repeats.awk "$out/com1.txt"
  if [ -n "$fru" ]; then
    # FRU block: the q35 build breaks on no assertion: they are counted by post code D2h.
    echo "FRU boot: $(wc -l <"$out/smbus-transactions.txt") SMBus transactions of the module (counted by QEMU), $(grep -c '^0xcb0 0xd2 ' "$out/io-writes.txt" || true) assertions (post code D2h); $(grep '^fru wrote' "$out/debugcon.txt" | sed 's/^fru //')"
  fi
fi

if [ "$status" -ne 85 ]; then
  echo "run-qemu.sh: the boot failed: QEMU exit status $status (85 is success; 0 a triple fault or reset, 124 the ${timeout_s} s time limit); see $out/qemu.log" >&2
  exit 1
fi
log "run-qemu.sh: boot finished in ${wall_ms} ms wall clock"

# The simulator's qemu-q35 board predicts this boot: say whether the
# assertion count is the one it predicts (Tools/qemu-boot/qemu-vs-sim.sh
# compares the whole boot).
if [ "$probe" -eq 0 ]; then
  asserts=$(awk '/^assertions / { print $2 }' "$out/com1.txt" 2>/dev/null | tail -n 1)
  # A caller that has its own build (the comparison test) names its program,
  # so this never builds host-debug while another build of it may be running.
  if [ -z "$simulator" ] && [ ! -x "$sim" ]; then
    { cmake --preset host-debug >/dev/null && cmake --build --preset host-debug --target platforminfo-sim; } >&2 || true
  fi
  sim_args=(boot --board qemu-q35 --show summary)
  if [ -n "$fru" ]; then
    # FRU block: the qemu-q35-fru board predicts it; assertions by post code.
    asserts=$(grep -c '^0xcb0 0xd2 ' "$out/io-writes.txt" 2>/dev/null || true)
    sim_args=(boot --board qemu-q35-fru --fru "$out/fru.bin" --show summary)
  fi
  if [ -n "$setup_defaults" ]; then
    sim_args+=(--setup-defaults "$setup_defaults")
  fi
  predicted=$("$sim" "${sim_args[@]}" 2>/dev/null | awk '/Assertions raised:/ { print $3 }' || true)
  if [ -z "$predicted" ] || [ -z "$asserts" ]; then
    echo "run-qemu.sh: no prediction of the assertion count (the simulator did not run, or the stub printed no count)" >&2
  elif [ "$asserts" = "$predicted" ]; then
    log "run-qemu.sh: $asserts assertions, the count the simulator's ${sim_args[2]} board predicts"
  else
    echo "run-qemu.sh: $asserts assertions, but the simulator's ${sim_args[2]} board predicts $predicted (Tools/qemu-boot/qemu-vs-sim.sh compares the whole boot)" >&2
  fi
fi
