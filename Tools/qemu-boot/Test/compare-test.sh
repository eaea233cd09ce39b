#!/usr/bin/env bash
# qemu-boot-compare on small made-up boots: two that agree (a pointer
# printed 16 digits wide on the host side included), and one change per
# compared fact that it must report; the same for --ovmf. Run by CTest as QemuBootCompareReportsDifferences.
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

# --ovmf: the module's console ends at the earlier-firmware PEIM's line;
# OVMF's own terminal output and the reader's summary follow. The table
# lies at 7AF9A748h there and at 7E020050h in the simulator.
make_ovmf() {  # folder console-line-3 hob-data assertions ppi mm7 [cmos-value]
  mkdir -p "$1"
  printf '0x72 0x18 1\n0x73 %s 1\n0x72 0x19 1\n0x73 0x0 1\n0xcb0 0xd2 1\n' "${7:-0xe}" >"$1/io-writes.txt"
  { printf 'PlatformInfo constructor 1, serial console: Success\nReload MM7 with new pointer: 00000000 => 7AF9A748\n'
    printf '%s\n@@ ovmf-boot end of PEI\n\033[2JBdsDxe: starting Boot0001\r\n\n@@ qemu-boot summary\n' "$2"
    printf 'hob 0x0004 A6A8D25B-FAB2-411A-9877-FE9FE407C7BA 8\nhob_data A6A8D25B-FAB2-411A-9877-FE9FE407C7BA %s\n' "$3"
    printf 'hob_address A6A8D25B-FAB2-411A-9877-FE9FE407C7BA 0x7EBE1758\n'
    printf 'hob 0x0004 1E2ACC41-E26A-483D-AFC7-A056C34E087B 272\nhob_data 1E2ACC41-E26A-483D-AFC7-A056C34E087B %s\n' "$record_a"
    printf 'record %s\nboard_id 0x0E\nassertions %s\nmm7 %s\nhost_state_table_in_pei 0x7AF9A748\n' "$record_a" "$4" "$6"
    printf 'ppi 2AB86EF5-ECB5-4134-B556-3854CA1FE1B4\nppi %s\nhob_count 81\n@@ qemu-boot end\n' "$5"
  } >"$1/com1.txt"
  printf 'PlatformInfo constructor 1, serial console: Success\nReload MM7 with new pointer: 00000000 => 7AF9A748\n%s\n@@ ovmf-boot end of PEI\n\033[2J' "${8:-$2}" >"$1/com2.txt"
}
cat >"$work/sim-ovmf.json" <<JSON
{
  "status": "0x00000000", "board_id": 14, "record": "${record_a}",
  "serial": { "com1": "PlatformInfo constructor 1, serial console: Success\nReload MM7 with new pointer: 0000000000000000 => 000000007E020050\nSync MM7: 7e020050\n",
              "com2": "PlatformInfo constructor 1, serial console: Success\nReload MM7 with new pointer: 0000000000000000 => 000000007E020050\nSync MM7: 7e020050\n" },
  "hobs": [ { "type": 4, "guid": "A6A8D25B-FAB2-411A-9877-FE9FE407C7BA", "data_length": 8, "data": "0000000000000000" },
            { "type": 4, "guid": "1E2ACC41-E26A-483D-AFC7-A056C34E087B", "data_length": 272, "data": "${record_a}" } ],
  "ppis": [ "2AB86EF5-ECB5-4134-B556-3854CA1FE1B4", "EE16160A-E8BE-47A6-820A-C6900DB0250A", "A6432638-32A1-487A-B98D-B3733D0620B4" ],
  "cmos_extended_writes": [ { "index": "0x18", "value": 14 }, { "index": "0x19", "value": 0 } ],
  "post_codes": [ { "port": "0xCB0", "value": "0xD2" } ],
  "mm7": "0x000000007E020050", "assertions": 3
}
JSON
expect_ovmf() {  # name expected-status expected-text folder
  set +e
  output=$("$compare" --ovmf "$4" "$work/sim-ovmf.json" 2>&1)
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
sync_line="Sync MM7: 7af9a748"
mp="EE16160A-E8BE-47A6-820A-C6900DB0250A"
mm7=0x000000007AF9A748
make_ovmf "$work/ovmf-agree" "$sync_line" 0000000000000000 3 "$mp" "$mm7"
expect_ovmf "OVMF boots that agree" 0 "agree in all 11 comparisons" "$work/ovmf-agree"
make_ovmf "$work/ovmf-com2" "$sync_line" 0000000000000000 3 "$mp" "$mm7" 0xe "Sync MM7: 7af9a749"
expect_ovmf "OVMF COM2 line" 1 "DIFFERENT COM2 console (the module's, up to the end of PEI) line 3" "$work/ovmf-com2"
make_ovmf "$work/ovmf-cmos" "$sync_line" 0000000000000000 3 "$mp" "$mm7" 0xf
expect_ovmf "OVMF CMOS write" 1 "DIFFERENT CMOS extended-bank writes" "$work/ovmf-cmos"
make_ovmf "$work/ovmf-address" "Sync MM7: 7af9a750" 0000000000000000 3 "$mp" "$mm7"
expect_ovmf "OVMF console with another address" 1 "DIFFERENT COM1 console (the module's, up to the end of PEI) line 3" "$work/ovmf-address"
make_ovmf "$work/ovmf-hob" "$sync_line" 0000000001000000 3 "$mp" "$mm7"
expect_ovmf "OVMF HOB data" 1 "DIFFERENT module HOB data" "$work/ovmf-hob"
make_ovmf "$work/ovmf-asserts" "$sync_line" 0000000000000000 4 "$mp" "$mm7"
expect_ovmf "OVMF assertion count" 1 "DIFFERENT assertions" "$work/ovmf-asserts"
make_ovmf "$work/ovmf-ppi" "$sync_line" 0000000000000000 3 "06E81C58-4AD7-44BC-8390-F10265F72480" "$mm7"
expect_ovmf "OVMF PPIs" 1 "DIFFERENT the PPIs the module looks for" "$work/ovmf-ppi"
make_ovmf "$work/ovmf-mm7" "$sync_line" 0000000000000000 3 "$mp" 0x0000000000000000
expect_ovmf "MM7 not the table" 1 "DIFFERENT MM7 at the end of PEI" "$work/ovmf-mm7"
# The module with its step markers recorded: the reader's "step" lines
# against the simulator's timeline walked depth first (A holding B, then C).
jq '. + { "timeline": { "steps": [ { "name": "A", "parent": null }, { "name": "B", "parent": 0 },
                                   { "name": "C", "parent": 0 } ] } }' "$work/sim-ovmf.json" >"$work/sim-ovmf-steps.json"
with_steps() {  # folder dropped step-line...
  local folder=$1 dropped=$2
  shift 2
  local lines
  lines=$(printf 'step_records %s\nstep_dropped %s\n' "$#" "$dropped"; printf 'step %s\n' "$@")
  make_ovmf "$folder" "$sync_line" 0000000000000000 3 "$mp" "$mm7"
  awk -v steps="$lines" '/^@@ qemu-boot end/ { print steps } { print }' "$folder/com1.txt" >"$folder/com1.new"
  mv "$folder/com1.new" "$folder/com1.txt"
}
expect_steps() {  # name expected-status expected-text folder
  set +e
  output=$("$compare" --ovmf "$4" "$work/sim-ovmf-steps.json" 2>&1)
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
with_steps "$work/steps-agree" 0 "begin A" "begin B" "end B" "begin C" "end C" "end A"
expect_steps "OVMF steps that agree" 0 "agree in all 13 comparisons" "$work/steps-agree"
with_steps "$work/steps-order" 0 "begin A" "begin C" "end C" "begin B" "end B" "end A"
expect_steps "OVMF steps in another order" 1 "DIFFERENT step markers (order and nesting) line 2" "$work/steps-order"
with_steps "$work/steps-nesting" 0 "begin A" "begin B" "begin C" "end C" "end B" "end A"
expect_steps "OVMF steps nested otherwise" 1 "DIFFERENT step markers (order and nesting) line 3" "$work/steps-nesting"
with_steps "$work/steps-dropped" 2 "begin A" "begin B" "end B" "begin C" "end C" "end A"
expect_steps "OVMF markers dropped" 1 "DIFFERENT step markers dropped" "$work/steps-dropped"

make_ovmf "$work/ovmf-unfinished" "$sync_line" 0000000000000000 3 "$mp" "$mm7"
printf 'PlatformInfo constructor 1, serial console: Success\n' >"$work/ovmf-unfinished/com1.txt"
expect_ovmf "OVMF boot without the end of PEI" 2 "no end-of-PEI line" "$work/ovmf-unfinished"

exit "$failed"
