#!/usr/bin/env bash
# Boot the module as a real PEIM: PlatformInfo.ffs and the earlier-firmware
# PEIM OvmfEarlyPlatform.ffs put into a copy of OVMF's IA32 code image,
# OVMF's PEI Foundation dispatching them on QEMU's q35 machine, and the
# reader application started by OVMF's boot manager printing the module's
# HOBs after DXE (docs/ovmf.md).
#
#   scripts/run-ovmf.sh                build everything, boot, print the headline,
#                                      the module's COM1 text and the summary
#
# Options:
#   --images DIR    take PlatformInfo.ffs, OvmfEarlyPlatform.ffs and
#                   OvmfHobReader.efi from DIR instead of building them
#   --peim NAME     the module's PEIM file in the images folder, in place of
#                   the one the other options choose (PlatformInfoTimed.ffs:
#                   the module with its step markers recorded)
#   --sim EXE       the platforminfo-sim whose `flash add` builds the image
#                   (default: build host-debug's)
#   --firmware FD   code image to boot (default: OVMF32_CODE_4M.secboot.fd of
#                   ovmf-ia32). One that already holds PlatformInfo (an image
#                   the user built) is booted with its own module: nothing is
#                   added to it but the earlier-firmware PEIM, when it lacks it
#   --vars VARS     variables image, copied for the boot (default:
#                   OVMF32_VARS_4M.fd of ovmf-ia32)
#   --out DIR       keep the results there (default: a temporary folder):
#                   com1.txt, com2.txt, io-writes.txt (the module's writes to
#                   the CMOS and post-code ports), OVMF32_CODE.fd, flash-add.log, qemu.log
#   --timeout S     wall-clock limit in seconds (default 90)
#   --quiet         print nothing but errors
#   --fru FILE      boot the q35 build of the module (PlatformInfoQ35.ffs: SMBus at
#                   0:1f.3, FRU EEPROM at AEh) with FILE in q35's SMBus EEPROM 57h:
#                   FILE is a FRU image or a FRU description (built with `fru build`);
#                   the earlier-firmware PEIM writes it over the ICH9 SMBus. Prints
#                   the board id, how the board was identified, the SMBus
#                   transactions and the record read back after DXE; keeps
#                   debugcon.txt (the PEIM's SMBus measurements) and
#                   smbus-transactions.txt in --out
#   --fru-absent    with or without --fru: the q35 build that looks for its FRU at
#                   FEh, where q35 has no SMBus device (PlatformInfoQ35NoFru.ffs)
#
# Exit status: 0 when the reader saw the record HOB (QEMU ends with 85
# through isa-debug-exit); 1 for any other end (43: the reader found no
# record; 124: the time limit; 0: reset or triple fault); 2 for a usage error.
set -euo pipefail
cd "$(dirname "$0")/.."

images=""
peim=""
sim=""
firmware=""
vars=""
out=""
timeout_s=90
quiet=0
fru=""
fru_absent=0

usage() { sed -n '2,43p' "$0" | sed 's/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --images) images="${2:?--images needs a folder}"; shift 2 ;;
    --peim) peim="${2:?--peim needs a file name}"; shift 2 ;;
    --sim) sim="${2:?--sim needs a program}"; shift 2 ;;
    --firmware) firmware="${2:?--firmware needs a file}"; shift 2 ;;
    --vars) vars="${2:?--vars needs a file}"; shift 2 ;;
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    --timeout) timeout_s="${2:?--timeout needs seconds}"; shift 2 ;;
    --quiet) quiet=1; shift ;;
    --fru) fru="${2:?--fru needs a FRU image or description}"; shift 2 ;;
    --fru-absent) fru_absent=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run-ovmf.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
case "$timeout_s" in
  ''|*[!0-9]*|0) echo "run-ovmf.sh: --timeout takes whole seconds (at least 1), not '$timeout_s'" >&2; exit 2 ;;
esac

log() { if [ "$quiet" -eq 0 ]; then echo "$@"; fi; }

# OVMF's PEI volume (inside the LZMA-compressed volume of the code image).
pei_volume=6938079B-B503-4E3D-9D24-B28337A25806

if [ -z "$images" ] || [ -z "$sim" ]; then
  scripts/install-deps.sh >&2
fi
if [ -z "$images" ]; then
  cmake --preset freestanding-i686 >/dev/null
  cmake --build --preset freestanding-i686 --target PlatformInfoImage OvmfBootImages ElfToPeimTool >&2
  images=build/freestanding-i686
fi
if [ -z "$sim" ]; then
  cmake --preset host-debug >/dev/null
  cmake --build --preset host-debug --target platforminfo-sim >&2
  sim=build/host-debug/Tools/platforminfo-sim/platforminfo-sim
fi
# ---- FRU over QEMU's SMBus (--fru, --fru-absent): the q35 build of the
# module, the FRU image as a free-form file for the earlier-firmware PEIM,
# QEMU's debug console for its SMBus measurements.
module_ffs=PlatformInfo.ffs
fru_mode=0
fru_ffs_guid=7C7B1F0E-5E3A-4C55-9A43-2D4F0E6B1A57   # gOvmfBootFruFileGuid (Tools/ovmf-boot/OvmfBoot.h)
smbus_io_base=0x700                                  # OVMF_BOOT_SMBUS_IO_BASE
if [ -n "$fru" ] || [ "$fru_absent" -eq 1 ]; then
  fru_mode=1
  module_ffs=PlatformInfoQ35.ffs
  if [ "$fru_absent" -eq 1 ]; then
    module_ffs=PlatformInfoQ35NoFru.ffs
  fi
  if [ -n "$fru" ] && [ ! -f "$fru" ]; then
    echo "run-ovmf.sh: --fru $fru: no such file" >&2
    exit 2
  fi
  if [ ! -x "$images/elf-to-peim" ]; then
    echo "run-ovmf.sh: $images/elf-to-peim does not exist (it wraps the FRU image as an FFS file)" >&2
    exit 2
  fi
fi
# ---- end of the FRU block
if [ -n "$peim" ]; then
  module_ffs=$peim
fi

for file in "$module_ffs" OvmfEarlyPlatform.ffs OvmfHobReader.efi; do
  if [ ! -f "$images/$file" ]; then
    echo "run-ovmf.sh: $images/$file does not exist" >&2
    exit 2
  fi
done
debian_code=$(dpkg -L ovmf-ia32 2>/dev/null | grep '/OVMF32_CODE_4M.secboot.fd$' || true)
if [ -z "$firmware" ]; then
  firmware=$debian_code
fi
if [ -z "$vars" ] && [ -n "$debian_code" ]; then
  vars=$(dirname "$debian_code")/OVMF32_VARS_4M.fd
fi
if [ -z "$firmware" ] || [ ! -f "$firmware" ]; then
  echo "run-ovmf.sh: no code image: ${firmware:-OVMF's IA32 images are not installed (apt-get install ovmf-ia32)}" \
       "${firmware:+does not exist}" >&2
  exit 1
fi
if [ -z "$vars" ] || [ ! -f "$vars" ]; then
  echo "run-ovmf.sh: no variables image: ${vars:-OVMF's IA32 images are not installed (apt-get install ovmf-ia32); or give --vars}" \
       "${vars:+does not exist}" >&2
  exit 1
fi
if ! command -v qemu-system-i386 >/dev/null; then
  echo "run-ovmf.sh: qemu-system-i386 is not installed (apt-get install qemu-system-x86)" >&2
  exit 1
fi

if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
rm -rf "$out"/com1.txt "$out"/com2.txt "$out"/io-writes.txt "$out"/qemu.log "$out"/qemu-trace.log "$out"/flash-add.log \
       "$out"/firmware.json "$out"/esp "$out"/*.fd "$out"/debugcon.txt "$out"/smbus-transactions.txt "$out"/fru.bin \
       "$out"/fru.ffs

# What the code image holds: the IA32 PEI phase the module needs, and
# whether the module and the earlier-firmware PEIM are in it already.
guid_of_ffs() {
  local h
  h=$(od -A n -t x1 -N 16 "$1" | tr -d ' \n')
  echo "${h:6:2}${h:4:2}${h:2:2}${h:0:2}-${h:10:2}${h:8:2}-${h:14:2}${h:12:2}-${h:16:4}-${h:20:12}" | tr a-f A-F
}
module_guid=$(guid_of_ffs "$images/$module_ffs")
early_guid=$(guid_of_ffs "$images/OvmfEarlyPlatform.ffs")
firmware_given=0
[ "$firmware" != "$debian_code" ] && firmware_given=1
if [ "$firmware_given" -eq 1 ]; then
  if ! "$sim" flash show --json "$firmware" >"$out/firmware.json" 2>"$out/flash-add.log"; then
    cat "$out/flash-add.log" >&2
    echo "run-ovmf.sh: $firmware is no firmware image this can boot" >&2
    exit 1
  fi
  pei_machine=$(jq -r '.nodes as $n | [.nodes[] | select(.kind == "section" and .pe != null and $n[.parent].type == 4)
                       | .pe.machine_name] | .[0] // "none"' "$out/firmware.json")
  if [ "$pei_machine" != "i386" ]; then
    echo "run-ovmf.sh: $firmware has no IA32 PEI phase (its PEI Foundation is ${pei_machine/none/not found}): the module is" \
         "a 32-bit PEIM and runs only under an IA32 PEI Foundation (Debian's ovmf-ia32 image, or an OVMF IA32 or" \
         "IA32X64 build)" >&2
    exit 1
  fi
fi
# Debian's image holds neither PEIM.
holds() { [ "$firmware_given" -eq 1 ] &&
          jq -e --arg g "$1" 'any(.nodes[]; .kind == "file" and .name == $g and .complete)' "$out/firmware.json" \
            >/dev/null; }
to_add=()
if holds "$module_guid"; then
  if ! holds "$early_guid"; then
    # The earlier-firmware PEIM must come before the module in the volume:
    # the image's own module is taken out and put back after it.
    log "run-ovmf.sh: $firmware holds PlatformInfo but not the earlier-firmware PEIM; putting that in before it"
    if ! "$sim" flash extract "$firmware" "$module_guid" -o "$out/own-PlatformInfo.ffs" >>"$out/flash-add.log" 2>&1 ||
       ! "$sim" flash remove "$firmware" "$module_guid" -o "$out/stage.fd" --fast >>"$out/flash-add.log" 2>&1; then
      cat "$out/flash-add.log" >&2
      echo "run-ovmf.sh: the module could not be moved behind the earlier-firmware PEIM in $firmware" >&2
      exit 1
    fi
    to_add=("$images/OvmfEarlyPlatform.ffs" "$out/own-PlatformInfo.ffs")
    source_image=$out/stage.fd
  else
    log "run-ovmf.sh: $firmware holds PlatformInfo and the earlier-firmware PEIM: booted as it is"
    cp "$firmware" "$out/OVMF32_CODE.fd"
  fi
else
  # The earlier-firmware PEIM first: both are dispatched in volume order
  # once permanent memory is there (the module waits for the read-only
  # variable PPI), so it runs before the module. One call puts both in,
  # decoding and encoding the compressed volume once, at liblzma's fast
  # level (the image is booted here, not shipped).
  holds "$early_guid" || to_add+=("$images/OvmfEarlyPlatform.ffs")
  to_add+=("$images/$module_ffs")
  source_image=$firmware
fi
# ---- FRU block: the FRU image (a description built first) as a free-form
# file in the PEI volume, where the earlier-firmware PEIM finds it; it goes
# in with the PEIMs, in the same call, when they are added.
fru_alone=0
if [ "$fru_mode" -eq 1 ] && [ -n "$fru" ]; then
  if ! "$sim" fru build "$fru" -o "$out/fru.bin" >>"$out/flash-add.log" 2>&1; then
    cp "$fru" "$out/fru.bin"     # not a description: a FRU image as it stands
  fi
  if ! "$images/elf-to-peim" ffs "$out/fru.bin" -o "$out/fru.ffs" --guid "$fru_ffs_guid" --type freeform \
         --name PlatformInfoFru >>"$out/flash-add.log" 2>&1; then
    cat "$out/flash-add.log" >&2
    echo "run-ovmf.sh: the FRU image $fru could not be made into a firmware file" >&2
    exit 1
  fi
  if [ "${#to_add[@]}" -gt 0 ]; then
    to_add+=("$out/fru.ffs")
  else
    fru_alone=1
  fi
fi
# ---- end of the FRU block
if [ "${#to_add[@]}" -gt 0 ] &&
   ! "$sim" flash add "$source_image" "${to_add[@]}" -o "$out/OVMF32_CODE.fd" --volume "$pei_volume" --fast \
       >>"$out/flash-add.log" 2>&1; then
  cat "$out/flash-add.log" >&2
  echo "run-ovmf.sh: the PEIMs could not be put into $firmware" >&2
  exit 1
fi
if [ "$fru_alone" -eq 1 ]; then
  if ! "$sim" flash add "$out/OVMF32_CODE.fd" "$out/fru.ffs" -o "$out/stage.fd" --volume "$pei_volume" --fast \
         >>"$out/flash-add.log" 2>&1; then
    cat "$out/flash-add.log" >&2
    echo "run-ovmf.sh: the FRU image $fru could not be put into the firmware image" >&2
    exit 1
  fi
  mv "$out/stage.fd" "$out/OVMF32_CODE.fd"
fi
rm -f "$out/stage.fd" "$out/own-PlatformInfo.ffs"

cp "$vars" "$out/OVMF32_VARS.fd"
mkdir -p "$out/esp/EFI/BOOT"
cp "$images/OvmfHobReader.efi" "$out/esp/EFI/BOOT/BOOTIA32.EFI"

# The machine: q35 with SMM (OVMF needs it), one processor, 2 GiB of RAM
# below 80000000h (the board's PCI Express window), nothing but the
# firmware flash, a FAT folder with the reader as the default boot
# program, two serial ports and the debug exit port.
args=(
  -machine q35 -smp 1 -m 2048
  -nodefaults -nographic -no-reboot
  -drive "if=pflash,format=raw,unit=0,readonly=on,file=$out/OVMF32_CODE.fd"
  -drive "if=pflash,format=raw,unit=1,file=$out/OVMF32_VARS.fd"
  -drive "file=fat:rw:$out/esp,format=raw,if=ide"
  -serial "file:$out/com1.txt" -serial "file:$out/com2.txt"
  -device isa-debug-exit,iobase=0xf4,iosize=0x04
  -trace memory_region_ops_write -D "$out/qemu-trace.log"
)
if [ "$fru_mode" -eq 1 ]; then
  # FRU block: the earlier-firmware PEIM's SMBus lines (OVMF_BOOT_DEBUGCON_PORT)
  args+=(-chardev "file,id=debugcon,path=$out/debugcon.txt" -device isa-debugcon,iobase=0x402,chardev=debugcon)
fi

start_ns=$(date +%s%N)
set +e
timeout --kill-after=5 "$timeout_s" qemu-system-i386 "${args[@]}" >"$out/qemu.log" 2>&1
status=$?
set -e
wall_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))

# The module's I/O writes to the CMOS and post-code ports, between the
# earlier-firmware PEIM's markers (its entry's end, the end of PEI).
awk -f scripts/lib/io-writes.awk "$out/qemu-trace.log" >"$out/io-writes.txt" 2>/dev/null || true
if ! grep -q memory_region_ops_write "$out/qemu-trace.log" 2>/dev/null; then
  echo "run-ovmf.sh: QEMU recorded no I/O writes (it needs the 'log' trace backend); io-writes.txt is empty" >&2
fi
# FRU block: the module's SMBus transactions as QEMU saw them (writes of
# the start bit to host control, with the slave address and command).
if [ "$fru_mode" -eq 1 ]; then
  awk -v base="$smbus_io_base" -f scripts/lib/smbus-transactions.awk "$out/qemu-trace.log" \
    >"$out/smbus-transactions.txt" 2>/dev/null || true
fi
rm -f "$out/qemu-trace.log"

# Headline first; then the module's console (COM1 up to the end of PEI,
# repeated lines counted) and the reader's summary.
if [ "$quiet" -eq 0 ] && [ -f "$out/com1.txt" ]; then
  awk -v ms="$wall_ms" '
    /^@@ ovmf-boot end of PEI/ { pei_end = 1 }
    /^record none/            { board = "none (no record HOB)" }
    /^board_id /              { board = $2 }
    /^assertions /            { asserts = $2 }
    /^record_at_end_of_pei 1/ { ran = 1 }
    END {
      printf "OVMF boot: module %s; board id %s; %s assertions; %d ms wall clock\n\n",
             (ran ? "dispatched, record HOB built" : "NOT seen to run"), (board == "" ? "unknown" : board),
             (asserts == "" ? "unknown" : asserts), ms
    }' "$out/com1.txt"
  awk -v stop='@@ ovmf-boot end of PEI' -f scripts/lib/collapse-repeats.awk "$out/com1.txt"
  echo
  sed -n '/^@@ qemu-boot summary/,/^@@ qemu-boot end/p' "$out/com1.txt" | grep -v '^hob_data ' || true
fi

# A module that never ran, in an image whose PEI phase never installed the
# read-only variable PPI its depex asks for: OVMF's dispatcher skips it
# without a word (the earlier-firmware PEIM lists the PPIs present at the
# end of PEI).
if [ -f "$out/com1.txt" ] && ! grep -q '^record_at_end_of_pei 1' "$out/com1.txt" &&
   grep -q '^@@ ovmf-boot end of PEI' "$out/com1.txt" &&
   ! grep -q '^ppi 2AB86EF5-ECB5-4134-B556-3854CA1FE1B4' "$out/com1.txt"; then
  echo "run-ovmf.sh: the module did not run: no PEIM of $firmware installs the read-only variable PPI" \
       "{2AB86EF5-ECB5-4134-B556-3854CA1FE1B4} its depex waits for, so OVMF's PEI Foundation never dispatches it" \
       "and says nothing (an OVMF built without its PEI variable driver is such an image; Debian's" \
       "OVMF32_CODE_4M.secboot.fd has it)" >&2
fi
# ---- FRU block: what the FRU boot found, in a few lines.
if [ "$fru_mode" -eq 1 ] && [ "$quiet" -eq 0 ] && [ -f "$out/com1.txt" ]; then
  awk -v transactions="$(wc -l <"$out/smbus-transactions.txt" 2>/dev/null || echo 0)" \
      -v asserts="$(grep -c '^0xcb0 0xd2 ' "$out/io-writes.txt" 2>/dev/null || echo 0)" \
      -v written="$(grep '^fru wrote ' "$out/debugcon.txt" 2>/dev/null || echo 'fru none written')" '
    /^@@ ovmf-boot end of PEI/ { pei_end = 1 }
    !pei_end && /^Board product name: /                       { path = "FRU product name" }
    !pei_end && /^Board id fetched using part number: /       { path = "FRU part number" }
    !pei_end && /^FRU device not reachable/                   { path = "default (FRU not reachable)" }
    !pei_end && /^Matching part number not found/             { path = "default (no matching part number)" }
    !pei_end && /^FRU header invalid/                         { header = 1 }
    !pei_end && /^GetFruData failed at Byte /                 { failed++ }
    /^board_id /                                              { board = $2 }
    END {
      printf "\nFRU boot: board id %s, identified by %s%s; %d SMBus transactions of the module (counted by QEMU), %d failed FRU read attempts, %d assertions (post code D2h)\n",
             (board == "" ? "unknown" : board), (path == "" ? "nothing" : path),
             (header ? " after \"FRU header invalid\"" : ""), transactions, failed, asserts
      sub(/^fru /, "", written)
      printf "earlier-firmware PEIM: %s\n", written
    }' "$out/com1.txt"
fi
# ---- end of the FRU block

if [ "$status" -ne 85 ]; then
  echo "run-ovmf.sh: the boot failed: QEMU exit status $status (85: the reader saw the record; 43: it did not; 124: the ${timeout_s} s time limit; 0: reset or triple fault); see $out" >&2
  exit 1
fi
log "run-ovmf.sh: boot finished in ${wall_ms} ms wall clock"

# The simulator's ovmf-q35 board predicts this boot: say whether the
# assertion count is the one it predicts (Tools/ovmf-boot/ovmf-vs-sim.sh
# compares the whole boot).
asserts=$(awk '/^assertions / { print $2 }' "$out/com1.txt" 2>/dev/null | tail -n 1)
prediction=(--board ovmf-q35)
# FRU block: the q35 build breaks on no assertion, so they are counted by
# their post code; the ovmf-q35-fru board predicts that boot.
if [ "$fru_mode" -eq 1 ]; then
  asserts=$(grep -c '^0xcb0 0xd2 ' "$out/io-writes.txt" 2>/dev/null || true)
  prediction=(--board ovmf-q35-fru)
  if [ "$fru_absent" -eq 1 ]; then prediction=(--board ovmf-q35-fru-absent); fi
  if [ -n "$fru" ]; then prediction+=(--fru "$out/fru.bin"); fi
fi
predicted=$("$sim" boot "${prediction[@]}" --show summary 2>/dev/null | awk '/Assertions raised:/ { print $3 }' || true)
if [ -z "$predicted" ] || [ -z "$asserts" ]; then
  echo "run-ovmf.sh: no prediction of the assertion count (the simulator did not run, or the reader printed no count)" >&2
elif [ "$asserts" = "$predicted" ]; then
  log "run-ovmf.sh: $asserts assertions, the count the simulator's ${prediction[1]} board predicts"
else
  echo "run-ovmf.sh: $asserts assertions, but the simulator's ${prediction[1]} board predicts $predicted (Tools/ovmf-boot/ovmf-vs-sim.sh compares the whole boot)" >&2
fi
