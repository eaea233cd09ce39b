#!/usr/bin/env bash
# Build and run every test: x86_64, IA32 (-m32) and sanitizer configurations,
# then the freestanding i686 image (must link with no undefined symbol).
#
# The presets build and test at the same time, sharing JOBS job slots (all
# cores by default): every compile and link of every build, and each test
# run's parallel tests, take slots from one pool (cmake/JobSlot.sh), so the
# machine stays busy while one build waits for its last objects or runs its
# tests, and never runs more than JOBS jobs. Each preset writes its output
# to build/run-tests/<preset>.log; the logs are printed one after the other
# in the order below once all are done. While they run, each step of each
# preset prints one line as it ends (configured, built, tested with the
# tests passed, failed and skipped so far), with the seconds since the start.
#
# The fuzzing infrastructure's build of every fuzz target (the test
# Fuzz.OssFuzzBuildScript.BuildsEveryTargetAndReplaysItsCorpus of
# host-debug runs it, then replays the corpora) is built here too, in the
# job slots beside the presets, so that the test finds it built instead of
# compiling the whole tree as one long test at the end.
#
# A preset that fails to build is reported and the others still run; the
# script ends with a table of every preset (tests passed, failed and
# skipped), then names each skipped test with its reason, and exits
# non-zero when anything failed. Further checks go through run_step (a row
# of the table each):
#   run_step "qemu-comparison" scripts/run-qemu.sh
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a positive number, not '$jobs'" >&2
  exit 2
fi
host_presets=(host-debug host-ia32 host-asan)
root=$PWD
logs=$root/build/run-tests
summary=()
failed=0

rm -rf "$logs"
mkdir -p "$logs"

# The job slots: a pipe holding one byte per free slot, kept open here.
slots=$logs/job-slots
mkfifo "$slots" || exit 1
exec 8<>"$slots"
printf '%*s' "$jobs" '' | tr ' ' '+' >&8
export PLATFORMINFO_JOB_SLOTS=$slots
# Taking several slots at once (a test run) is one taker at a time, so two
# test runs never wait on each other holding part of what they need.
take_lock=$logs/job-slots.lock

# The freestanding build folder holds the QEMU boot image the host presets
# test; they share it, taking turns on this lock.
image_dir=$root/build/freestanding-i686
image_lock=$image_dir.lock

# Progress lines go to the terminal (fd 3) while the presets' own output
# goes to their logs; one line is one write, so lines of presets that end a
# step at the same moment do not mix.
exec 3>&1
progress_lock=$logs/progress.lock
progress() {
  printf '[%4d s] %s\n' "$SECONDS" "$*" >&3
}

# The tests passed, failed and skipped so far in all presets that ran theirs.
tests_so_far() {
  local file build passed bad skipped rest total_passed=0 total_bad=0 total_skipped=0
  for file in "$logs"/*.row; do
    [ -f "$file" ] || continue
    read -r build passed bad skipped rest <"$file"
    [[ "$passed" =~ ^[0-9]+$ ]] && total_passed=$((total_passed + passed))
    [[ "$bad" =~ ^[0-9]+$ ]] && total_bad=$((total_bad + bad))
    [[ "$skipped" =~ ^[0-9]+$ ]] && total_skipped=$((total_skipped + skipped))
  done
  echo "$total_passed passed, $total_bad failed, $total_skipped skipped"
}

# The counts of a test run from its JUnit report (ctest --output-junit):
# "TOTAL FAILED SKIPPED", or nothing without a report.
junit_counts() {
  sed -n '/<testsuite/,/>/p' "$1" 2>/dev/null | tr '\t\n' '  ' |
    sed -nE 's/.* tests="([0-9]+)".* failures="([0-9]+)".* skipped="([0-9]+)".*/\1 \2 \3/p'
}

# The skipped tests of a test run's JUnit report, one line each: the test's
# name, then its reason: GoogleTest's message after "Skipped", else the
# test's "skipped: ..." line, else its last line of output.
junit_skipped() {
  awk '
    function unescape(t) {
      gsub(/&lt;/, "<", t); gsub(/&gt;/, ">", t); gsub(/&quot;/, "\"", t); gsub(/&apos;/, "\047", t); gsub(/&amp;/, "\\&", t)
      return t
    }
    function flush() {
      if (name != "") {
        reason = gtest != "" ? gtest : (said != "" ? said : last)
        print name ": " (reason != "" ? reason : "no reason given")
      }
      name = ""
    }
    /<testcase / {
      flush()
      if ($0 ~ /status="notrun"/ && match($0, /name="[^"]*"/)) {
        name = unescape(substr($0, RSTART + 6, RLENGTH - 7))
        gtest = ""; said = ""; last = ""; ingtest = 0
      }
      next
    }
    name == "" { next }
    /<\/testcase>/ { flush(); next }
    {
      line = unescape($0)
      sub(/^[ \t]*<system-out>/, "", line)
      sub(/<\/system-out>[ \t]*$/, "", line)
      sub(/^[ \t]*<skipped message=.*\/>[ \t]*$/, "", line)
      if (line ~ /^\[  SKIPPED \]/) { ingtest = 0; next }
      if (ingtest) { gtest = gtest (gtest != "" ? " " : "") line; next }
      if (line ~ /: Skipped$/) { ingtest = 1; next }
      if (tolower(line) ~ /^skipped: / && said == "") { said = substr(line, 10) }
      if (line ~ /[^ \t]/) { last = line }
    }
    END { flush() }
  ' "$1"
}

workers=()
cleanup() {
  local pid
  for pid in "${workers[@]}"; do
    kill -- "$pid" 2>/dev/null
  done
  rm -f "$slots"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Adds one row to the summary: preset, build result, tests passed, failed, skipped, seconds.
record() {
  summary+=("$(printf '%-20s %-8s %7s %7s %7s %7s' "$1" "$2" "$3" "$4" "$5" "$6")")
}

# Runs one further check ("$1", then its command) and adds its row.
run_step() {
  local name=$1
  shift
  local start=$SECONDS
  echo "=== $name"
  if "$@"; then
    record "$name" "ok" "-" "-" "-" "$((SECONDS - start))"
    progress "$name: ok"
  else
    echo "=== $name: FAILED"
    record "$name" "FAILED" "-" "-" "-" "$((SECONDS - start))"
    progress "$name: FAILED"
    failed=1
  fi
}

# host_preset PRESET NINJA_JOBS: configure, build and test one host preset;
# its output goes to the preset's log, its row (build, passed, failed,
# skipped, seconds, test status) to <preset>.row, its JUnit report to
# <preset>.junit.xml.
host_preset() {
  local preset=$1
  local build_jobs=$2
  local start=$SECONDS
  local row=$logs/$preset.row
  echo "=== $preset: configure and build"
  # The OVMF boot does not depend on the host build: one preset runs it.
  local ovmf_test=OFF
  [ "$preset" != host-debug ] || ovmf_test=ON
  if ! cmake --preset "$preset" -DPLATFORMINFO_QEMU_IMAGE_DIR="$image_dir" -DPLATFORMINFO_OVMF_TEST="$ovmf_test" >/dev/null; then
    rm -f "$logs/$preset.building"
    echo "=== $preset: CONFIGURE FAILED"
    echo "FAILED - - - $((SECONDS - start)) 1" >"$row"
    progress "$preset: configure FAILED (see $logs/$preset.log)"
    return
  fi
  progress "$preset: configured"
  if ! cmake --build --preset "$preset" -j "$build_jobs"; then
    rm -f "$logs/$preset.building"
    echo "=== $preset: BUILD FAILED"
    echo "FAILED - - - $((SECONDS - start)) 1" >"$row"
    progress "$preset: build FAILED (see $logs/$preset.log)"
    return
  fi
  rm -f "$logs/$preset.building"
  progress "$preset: built"
  # The build-script test runs what the fuzz build below builds: it waits
  # for that build before taking slots (it runs no compile in them).
  if [ "$preset" = host-debug ] && [ -f "$logs/oss-fuzz-build.building" ]; then
    progress "$preset: waiting for oss-fuzz-build"
    while [ -f "$logs/oss-fuzz-build.building" ]; do
      sleep 1
    done
  fi
  echo "=== $preset: test"
  # Half the slots, so that another preset's build or tests go on beside
  # these; once no preset builds any more, every slot the other test runs
  # leave, if that is more. The slots are taken one by one as they come free.
  local half=$(((jobs + 1) / 2))
  local want=$half
  local taken=""
  {
    flock 7
    if ! compgen -G "$logs/*.building" >/dev/null; then
      want=$jobs
      local file
      for file in "$logs"/*.held; do
        [ -f "$file" ] && want=$((want - $(<"$file")))
      done
      [ "$want" -ge "$half" ] || want=$half
    fi
    IFS= read -r -N "$want" -u 8 taken
    echo "${#taken}" >"$logs/$preset.held"
  } 7>"$take_lock"
  local test_log=$logs/$preset.ctest
  local junit=$logs/$preset.junit.xml
  ctest --preset "$preset" -j "${#taken}" --output-junit "$junit" 2>&1 | tee "$test_log"
  local status=${PIPESTATUS[0]}
  rm -f "$logs/$preset.held"
  printf '%s' "$taken" >&8
  local counts total bad skipped passed
  counts=$(junit_counts "$junit")
  if [ -z "$counts" ]; then
    total="-"
    bad="-"
    skipped="-"
    passed="-"
    [ "$status" -ne 0 ] || status=1
  else
    read -r total bad skipped <<<"$counts"
    passed=$((total - bad - skipped))
    junit_skipped "$junit" >"$logs/$preset.skipped"
  fi
  {
    flock 7
    echo "ok $passed $bad $skipped $((SECONDS - start)) $status" >"$row"
    if [ "$status" -eq 0 ]; then
      progress "$preset: tested, $passed passed, $bad failed, $skipped skipped (all presets so far: $(tests_so_far))"
    else
      progress "$preset: tests FAILED, $passed passed, $bad failed, $skipped skipped (all presets so far: $(tests_so_far))"
    fi
  } 7>"$progress_lock"
}

# The freestanding image; it also builds the QEMU boot image of the host
# presets' tests.
freestanding() {
  local start=$SECONDS
  local row=$logs/freestanding-i686.row
  echo "=== freestanding-i686: image"
  if flock "$image_lock" bash -c 'cmake --preset freestanding-i686 >/dev/null &&
                                  cmake --build --preset freestanding-i686 -j "$1"' _ "$jobs"; then
    echo "ok - - - $((SECONDS - start)) 0" >"$row"
    progress "freestanding-i686: image built"
  else
    echo "=== freestanding-i686: BUILD FAILED"
    echo "FAILED - - - $((SECONDS - start)) 1" >"$row"
    progress "freestanding-i686: build FAILED (see $logs/freestanding-i686.log)"
  fi
}

# The fuzzing infrastructure's build of every fuzz target, into the folder
# where host-debug's build-script test looks for it (see the top).
oss_fuzz_build() {
  local start=$SECONDS
  local row=$logs/oss-fuzz-build.row
  echo "=== oss-fuzz-build: Fuzz/oss-fuzz/build.sh, every fuzz target, address and undefined flag sets"
  CMAKE_BUILD_PARALLEL_LEVEL=$(((jobs + 1) / 2)) Fuzz/oss-fuzz/test-build.sh --build-only "$root/build/host-debug/oss-fuzz-work"
  local status=$?
  rm -f "$logs/oss-fuzz-build.building"
  if [ "$status" -eq 0 ]; then
    echo "ok - - - $((SECONDS - start)) 0" >"$row"
    progress "oss-fuzz-build: built"
  elif [ "$status" -eq 77 ]; then
    echo "skipped - - - $((SECONDS - start)) 0" >"$row"
    progress "oss-fuzz-build: skipped (see $logs/oss-fuzz-build.log)"
  else
    echo "=== oss-fuzz-build: BUILD FAILED"
    echo "FAILED - - - $((SECONDS - start)) 1" >"$row"
    progress "oss-fuzz-build: build FAILED (see $logs/oss-fuzz-build.log)"
  fi
}

# The sanitizer build has twice the work of the others and the longest
# tests: it asks for every slot and the others for half, so it gets more of
# them and its tests do not finish last.
for preset in host-asan host-ia32 host-debug; do
  build_jobs=$(((jobs + 1) / 2))
  [ "$preset" != host-asan ] || build_jobs=$jobs
  touch "$logs/$preset.building"
  host_preset "$preset" "$build_jobs" >"$logs/$preset.log" 2>&1 &
  workers+=($!)
done
freestanding >"$logs/freestanding-i686.log" 2>&1 &
workers+=($!)
touch "$logs/oss-fuzz-build.building"
oss_fuzz_build >"$logs/oss-fuzz-build.log" 2>&1 &
workers+=($!)
progress "started ${#workers[@]} builds sharing $jobs job slots; logs in $logs"

# Until all are done: every 30 s, how far the builds still running are
# (ninja's count of steps).
next_tick=$((SECONDS + 30))
while :; do
  running=0
  for pid in "${workers[@]}"; do
    kill -0 "$pid" 2>/dev/null && running=1
  done
  [ "$running" -eq 1 ] || break
  if [ "$SECONDS" -ge "$next_tick" ]; then
    next_tick=$((SECONDS + 30))
    state=""
    for preset in "${host_presets[@]}"; do
      [ -f "$logs/$preset.building" ] || continue
      step=$(grep -oE '^\[[0-9]+/[0-9]+\]' "$logs/$preset.log" 2>/dev/null | tail -1 | tr -d '[]')
      state+="${state:+, }$preset ${step:-configuring}"
    done
    [ -z "$state" ] || progress "building: $state"
  fi
  sleep 1
done
for pid in "${workers[@]}"; do
  wait "$pid"
done
workers=()

for preset in "${host_presets[@]}" freestanding-i686 oss-fuzz-build; do
  cat "$logs/$preset.log"
  if [ ! -f "$logs/$preset.row" ]; then
    echo "=== $preset: did not finish"
    echo "FAILED - - - - 1" >"$logs/$preset.row"
  fi
  build="" passed="" bad="" skipped="" seconds="" status=""
  read -r build passed bad skipped seconds status <"$logs/$preset.row"
  # (A row that could not be written, as on a full disk, is a failure.)
  [ -n "$build" ] || build=FAILED
  [[ "$status" =~ ^[0-9]+$ ]] || status=1
  record "$preset" "$build" "${passed:--}" "${bad:--}" "${skipped:--}" "${seconds:--}"
  if [ "$build" = FAILED ] || [ "$status" -ne 0 ]; then
    failed=1
  fi
done

echo
echo "=== Summary"
printf '%-20s %-8s %7s %7s %7s %7s\n' "PRESET" "BUILD" "PASSED" "FAILED" "SKIPPED" "SECONDS"
for row in "${summary[@]}"; do
  echo "$row"
done
if [ -n "$(cat "$logs"/*.skipped 2>/dev/null)" ]; then
  echo
  echo "=== Skipped tests"
  for preset in "${host_presets[@]}"; do
    [ -s "$logs/$preset.skipped" ] || continue
    sed "s/^/$preset  /" "$logs/$preset.skipped"
  done
fi

if [ "$failed" -ne 0 ]; then
  echo "Some builds or tests failed."
  exit 1
fi
echo "All configurations passed."
