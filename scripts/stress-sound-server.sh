#!/usr/bin/env bash
# The sound tests under load: the whole `sound-server` label, ROUNDS times in
# a row, pinned to CORES together with one busy loop per core on the same
# cores, so that the capture, the engine runs and the panel's event loop
# fight for the processor as on a small computer. Every sanitizer report of
# any process the tests start (the engine included, whose crash would not
# fail a test by itself) is written under the run's log folder; one report
# or one failed test fails the run.
#
#   scripts/stress-sound-server.sh [ROUNDS] [CORES] [PRESET] [CTEST OPTIONS...]
#     ROUNDS  default 20
#     CORES   default (or ""): the first two processors this process may use
#     PRESET  default asan (tsan and dev work too)
# e.g. scripts/stress-sound-server.sh 2 2,3 asan -R listening
# The preset is built first if needed (scripts/setup.sh). Logs:
# build/<preset>/stress/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
rounds=${1:-20}
cores=${2:-}
[ -n "$cores" ] || cores=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
preset=${3:-asan}
shift $(($# < 3 ? $# : 3))

taskset -c "$cores" bash "$here/setup.sh" "$preset" >/dev/null
logs=$top/build/$preset/stress
rm -rf "$logs"
mkdir -p "$logs/reports"
# Reports go to files (one per process), not only to a test's output.
export ASAN_OPTIONS="detect_leaks=0:log_path=$logs/reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$logs/reports/ubsan"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$top/tests/tsan-suppressions.txt:log_path=$logs/reports/tsan"

hogs=()
stop_hogs() {
  local pid
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_hogs EXIT
IFS=, read -ra core_list <<<"$cores"
for core in "${core_list[@]}"; do
  taskset -c "$core" bash -c 'while :; do :; done' &
  hogs+=($!)
done

cd "$top"
jobs=$(taskset -c "$cores" nproc)
failed=0
for round in $(seq 1 "$rounds"); do
  started=$SECONDS
  if taskset -c "$cores" ctest --preset "$preset" -L sound-server -j "$jobs" --output-log "$logs/round-$round.log" \
    "$@" >/dev/null 2>&1; then
    outcome=passed
  else
    outcome=FAILED
    failed=1
  fi
  reports=$(find "$logs/reports" -type f | wc -l)
  echo "stress round $round/$rounds: $outcome, $reports sanitizer reports, $((SECONDS - started)) s"
  if [ "$outcome" = FAILED ] || [ "$reports" -gt 0 ]; then
    grep -E '^ *[0-9]+/[0-9]+ Test .*(Failed|Exception|Timeout|Not Run)' "$logs/round-$round.log" || true
    find "$logs/reports" -type f -exec head -40 {} \;
    failed=1
    break
  fi
done
[ "$failed" = 0 ] && echo "stress: $rounds rounds of the sound-server label on cores $cores under load, no failure, no report"
exit "$failed"
