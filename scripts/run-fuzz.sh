#!/usr/bin/env bash
# CI's fuzzing step: builds the harnesses (preset fuzz, clang), replays each
# harness's saved corpus, then fuzzes it for a short fixed time. Any finding
# (a crash, a sanitizer report, a wrong result, a hang) fails the run and
# leaves its input in build/fuzz/findings/.
# Usage: scripts/run-fuzz.sh [seconds per harness, default 20] [harness...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fuzz-common.sh"
seconds=${1:-20}
[ $# -gt 0 ] && shift
bash "$here/setup.sh" fuzz >/dev/null
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || mapfile -t harnesses < <(fuzz_harnesses)

logs="$top/build/fuzz/logs"
mkdir -p "$logs"
failed=()
for h in "${harnesses[@]}"; do
  fresh=$(mktemp -d)
  if fuzz_run "$h" -runs=0 "$top/fuzz/corpus/$h" >"$logs/$h-replay.log" 2>&1 &&
     fuzz_run "$h" -max_total_time="$seconds" "$fresh" "$top/fuzz/corpus/$h" >"$logs/$h.log" 2>&1; then
    echo "fuzz $h: $(grep -o 'Done [0-9]* runs' "$logs/$h.log" | tail -1), no finding"
  else
    echo "fuzz $h: FINDING (see $logs/$h.log and $fuzz_findings/)"
    tail -40 "$logs/$h.log" "$logs/$h-replay.log" 2>/dev/null | grep -v '^#' || true
    failed+=("$h")
  fi
  rm -rf "$fresh"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
