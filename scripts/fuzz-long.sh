#!/usr/bin/env bash
# Fuzzes every harness (or those named) for longer, by hand: at most JOBS at
# once, each for MINUTES, from its saved corpus. New inputs gather in
# build/fuzz/corpus-work/<harness>; with --merge they are minimised into the
# saved corpus fuzz/corpus/<harness> afterwards. Prints the executions per
# harness.
# Usage: scripts/fuzz-long.sh [--merge] [minutes, default 10] [jobs, default 4] [harness...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fuzz-common.sh"
merge=0
if [ "${1:-}" = "--merge" ]; then merge=1; shift; fi
minutes=${1:-10}
jobs=${2:-4}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
bash "$here/setup.sh" fuzz >/dev/null
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || mapfile -t harnesses < <(fuzz_harnesses)

logs="$top/build/fuzz/logs"
work="$top/build/fuzz/corpus-work"
mkdir -p "$logs" "$work"
one() {
  local h=$1
  mkdir -p "$work/$h"
  fuzz_run "$h" -max_total_time=$((minutes * 60)) "$work/$h" "$top/fuzz/corpus/$h" >"$logs/$h-long.log" 2>&1
}
declare -A outcome
running=0
for h in "${harnesses[@]}"; do
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
  one "$h" &
  running=$((running + 1))
done
wait || true
status=0
for h in "${harnesses[@]}"; do
  runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$logs/$h-long.log" | tail -1 || true)
  if [ -n "$runs" ]; then
    echo "fuzz $h: $runs(s), no finding"
  else
    echo "fuzz $h: FINDING or no end (see $logs/$h-long.log, $fuzz_findings/)"
    status=1
  fi
  if [ "$merge" = 1 ] && [ -n "$runs" ]; then
    fuzz_run "$h" -merge=1 "$top/fuzz/corpus/$h" "$work/$h" >"$logs/$h-merge.log" 2>&1
  fi
done
exit $status
