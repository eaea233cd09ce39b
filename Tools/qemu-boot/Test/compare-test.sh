#!/usr/bin/env bash
# qemu-boot-compare on small made-up boots: two that agree (a pointer
# printed 16 digits wide on the host side included), and one change per
# compared fact that it must report. Run by CTest as QemuBootCompareReportsDifferences.
#
#   compare-test.sh COMPARE_EXE WORK_DIR
set -euo pipefail
compare="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"

record_a=$(printf '00%.0s' $(seq 1 272))
record_b="11${record_a:2}"

# The QEMU side: module text, summary; COM2; the module's I/O writes.
make_qemu() {  # folder record ppi2 cmos-value console-line-2
  mkdir -p "$1"
  printf 'PlatformInfo constructor 1, serial console: Success\n%s\nReload MM7 with new pointer: 7E000050 => 7E020050\n' "$5" >"$1/com2.txt"
  { cat "$1/com2.txt"
    printf '@@ qemu-boot summary\nstatus 0x00000000\nhob 0x0001\nhob 0x0004 1E2ACC41-E26A-483D-AFC7-A056C34E087B 272\n'
    printf 'record %s\nboard_id 0x0E\nppi 2AB86EF5-ECB5-4134-B556-3854CA1FE1B4\nppi %s\n' "$2" "$3"
    printf 'status_code 0x00000001 0x00060001 0\nmm7 0x000000007E020050\nassertions 3\n@@ qemu-boot end\n'
  } >"$1/com1.txt"
  printf '0x72 0x18 1\n0x73 %s 1\n0x72 0x19 1\n0x73 0x0 1\n0xcb0 0xd2 1\n' "$4" >"$1/io-writes.txt"
}

# The simulator side as `platforminfo-sim boot --json` writes it (64-bit host: %p has 16 digits).
cat >"$work/sim.json" <<JSON
{
  "status": "0x00000000", "board_id": 14, "record": "${record_a}",
  "serial": {
    "com1": "PlatformInfo constructor 1, serial console: Success\nPlatformInfoInit: board id 0xe from the FRU\nReload MM7 with new pointer: 000000007E000050 => 000000007E020050\n",
    "com2": "PlatformInfo constructor 1, serial console: Success\nPlatformInfoInit: board id 0xe from the FRU\nReload MM7 with new pointer: 000000007E000050 => 000000007E020050\n"
  },
  "cmos_extended_writes": [ { "index": "0x18", "value": 14 }, { "index": "0x19", "value": 0 } ],
  "post_codes": [ { "port": "0xCB0", "value": "0xD2" } ],
  "all_hobs": [ { "type": 1 }, { "type": 4, "guid": "1E2ACC41-E26A-483D-AFC7-A056C34E087B", "data_length": 272 } ],
  "ppis": [ "2AB86EF5-ECB5-4134-B556-3854CA1FE1B4", "A6432638-32A1-487A-B98D-B3733D0620B4" ],
  "status_codes": [ { "type": "0x00000001", "value": "0x00060001", "instance": 0 } ],
  "mm7": "0x000000007E020050", "assertions": 3
}
JSON

same_line="PlatformInfoInit: board id 0xe from the FRU"
ppi="A6432638-32A1-487A-B98D-B3733D0620B4"
failed=0

expect() {  # name expected-status expected-text folder
  set +e
  output=$("$compare" "$4" "$work/sim.json" 2>&1)
  status=$?
  set -e
  if [ "$status" -ne "$2" ] || ! grep -qF -- "$3" <<<"$output"; then
    echo "FAIL $1: status $status (want $2), output lacks '$3':"
    echo "$output"
    failed=1
  else
    echo "ok   $1"
  fi
}

make_qemu "$work/agree" "$record_a" "$ppi" 0xe "$same_line"
expect "boots that agree" 0 "agree in all 12 comparisons" "$work/agree"

make_qemu "$work/console" "$record_a" "$ppi" 0xe "PlatformInfoInit: board id 0xf from the FRU"
expect "one console line" 1 "DIFFERENT COM1 console line 2" "$work/console"

make_qemu "$work/record" "$record_b" "$ppi" 0xe "$same_line"
expect "one record byte" 1 "DIFFERENT record (272 bytes)" "$work/record"

make_qemu "$work/cmos" "$record_a" "$ppi" 0xf "$same_line"
expect "one CMOS write" 1 "DIFFERENT CMOS extended-bank writes" "$work/cmos"

make_qemu "$work/ppi" "$record_a" "1E2ACC41-E26A-483D-AFC7-A056C34E087B" 0xe "$same_line"
expect "another PPI" 1 "DIFFERENT PPI list" "$work/ppi"

make_qemu "$work/unfinished" "$record_a" "$ppi" 0xe "$same_line"
printf 'PlatformInfo constructor 1, serial console: Success\n' >"$work/unfinished/com1.txt"
expect "no summary" 2 "no boot summary" "$work/unfinished"

exit "$failed"
