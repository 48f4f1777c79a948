#!/usr/bin/env bash
# The panel's cost while it listens and nothing is said: its share of one
# core over SECONDS (default 20) with "Écoute continue" ticked, then with it
# clear, on a private sound server whose input hears the room's floor; and
# its resident memory at the start and the end of each measure.
# Run inside an X server: xvfb-run -a bench/endpointer/listening-idle-cpu.sh [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-20}
work=$(mktemp -d /tmp/marlo-idle-XXXXXX)
runtime=$work/pulse
panel=""
player=""
finish() {
  [ -n "$panel" ] && kill "$panel" 2>/dev/null || true
  [ -n "$player" ] && kill "$player" 2>/dev/null || true
  bash "$here/scripts/pulse-daemon.sh" stop "$runtime" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT
eval "$(bash "$here/scripts/pulse-daemon.sh" start "$runtime")"
# The floor of a quiet room at -60 dBFS, for as long as the measures last.
sox -R -n -r 22050 -c 1 -b 16 "$work/floor.wav" synth $((2 * seconds + 10)) whitenoise vol 0.0017
paplay "$work/floor.wav" &
player=$!
clock_ticks=$(getconf CLK_TCK)

measure() { # LISTENING(0|1) -> percent of one core
  mkdir -p "$work/panel$1"
  cp "$here/build/dev/panel/Marlo" "$work/panel$1/"
  "$here/build/dev/panel/marlo-write-config" "$work/panel$1/config.ini" /nonexistent /nonexistent "$work/output.txt" \
    /nonexistent 378 "$1"
  (cd "$work/panel$1" && MARLO_PORT="sim:$work/port" exec ./Marlo 2>/dev/null) &
  panel=$!
  sleep 3
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$panel/stat")
  memory_before=$(awk '/^VmRSS/ {print $2}' "/proc/$panel/status")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$panel/stat")
  memory_after=$(awk '/^VmRSS/ {print $2}' "/proc/$panel/status")
  echo "listening=$1: resident ${memory_before} KiB, ${seconds} s later ${memory_after} KiB" >&2
  kill "$panel"
  wait "$panel" 2>/dev/null || true
  panel=""
  awk -v t=$((after - before)) -v hz="$clock_ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}
listening=$(measure 1)
clear=$(measure 0)
echo "panel idle over ${seconds} s: listening ${listening} % of one core, not listening ${clear} % of one core"
