#!/usr/bin/env bash
# Starts and stops private sound daemons in parallel, ROUNDS times:
#   pulse-daemon-rounds.sh [ROUNDS] [FOLDERS]
# Each round starts FOLDERS daemons at the same moment (the first folder
# twice, as two fixtures sharing one folder would), checks that each answers
# and that the shared folder has exactly one daemon, checks that a stop whose
# pid file names some other process leaves that process alone, then stops
# them all at the same moment and checks that each daemon ended.
# Prints one line per failure and a summary; exits 1 on any failure.
set -uo pipefail
script=${PULSE_DAEMON_SCRIPT:-$(cd "$(dirname "$0")/../../scripts" && pwd)/pulse-daemon.sh}
rounds=${1:-50}
folders=${2:-4}
base=$(mktemp -d /tmp/pdr-XXXXXX)
failures=0

fail() {
  echo "round $round: $*" >&2
  failures=$((failures + 1))
}

daemons_serving() {
  pgrep -c -f "^pulseaudio .*socket=$1 " || true
}

sleep 600 &
bystander=$!
# Whatever a failed round left running under this run's own folder ends too.
clean_up() {
  kill "$bystander" 2>/dev/null
  local pid
  for pid in $(pgrep -f "^pulseaudio .*socket=$base/"); do kill "$pid" 2>/dev/null; done
  rm -rf "$base"
}
trap clean_up EXIT

for round in $(seq 1 "$rounds"); do
  pids=()
  for i in $(seq 1 "$folders") 1; do
    bash "$script" start "$base/$i" >"$base/start-$i-$BASHPID-$RANDOM.out" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || fail "a start failed: $(cat "$base"/start-*.out 2>/dev/null | head -5)"
  done
  rm -f "$base"/start-*.out

  daemon_pids=()
  for i in $(seq 1 "$folders"); do
    PULSE_SERVER="unix:$base/$i/native" pactl info >/dev/null 2>&1 || fail "folder $i does not answer"
    [ "$(daemons_serving "$base/$i/native")" = 1 ] || fail "folder $i has $(daemons_serving "$base/$i/native") daemons"
    daemon_pids+=("$(cat "$base/$i/daemon.pid" 2>/dev/null)")
  done

  mkdir -p "$base/other" && echo "$bystander" >"$base/other/daemon.pid"
  bash "$script" stop "$base/other" || fail "the stop of a foreign pid file failed"
  kill -0 "$bystander" 2>/dev/null || fail "the stop ended a process it did not start"

  pids=()
  for i in $(seq 1 "$folders"); do
    bash "$script" stop "$base/$i" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || fail "a stop failed"; done
  for pid in "${daemon_pids[@]}"; do
    [ -n "$pid" ] && [ ! -d "/proc/$pid" ] || fail "daemon $pid still runs after its stop"
  done
done

echo "pulse-daemon rounds: $rounds rounds of $folders folders (+1 shared start), $failures failures"
[ "$failures" -eq 0 ]
