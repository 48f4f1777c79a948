#!/usr/bin/env bash
# marlo-listen's cost while it listens and nothing is said: a private
# PulseAudio daemon, its null sink playing the quiet noise floor (or
# nothing), marlo-listen on it for SECONDS; prints the processor time it
# used as a share of one core, and its resident memory at the start and end.
#
#   bench/listener/idle-cpu.sh BUILD_DIR RECORDINGS_DIR [SECONDS]
set -euo pipefail
build=${1:?usage: idle-cpu.sh BUILD_DIR RECORDINGS_DIR [SECONDS]}
recordings=${2:?usage: idle-cpu.sh BUILD_DIR RECORDINGS_DIR [SECONDS]}
seconds=${3:-60}
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
runtime=/tmp/marlo-idle-$$
cleanup() {
  [ -n "${listener:-}" ] && kill -TERM "$listener" 2>/dev/null && wait "$listener" 2>/dev/null || true
  [ -n "${player:-}" ] && kill "$player" 2>/dev/null || true
  bash "$here/scripts/pulse-daemon.sh" stop "$runtime" >/dev/null
  rm -rf "$work" "$runtime"
}
trap cleanup EXIT
eval "$(bash "$here/scripts/pulse-daemon.sh" start "$runtime")"
cp "$build/panel/marlo-listen" "$work/"
: > "$work/output.txt"
cp "$recordings/commandes.txt" "$work/"
printf '%s\r\n%s\r\n%s\r\n%s\r\n378\r\n' "$build/engine/Tovik" "$work/none.txt" "$work/output.txt" \
  "$work/commandes.txt" > "$work/config.ini"
mkdir "$work/port"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

for sound in floor silence; do
  player=
  if [ $sound = floor ]; then
    (while true; do paplay "$recordings/floor.wav"; done) &
    player=$!
  fi
  MARLO_PORT="sim:$work/port" "$work/marlo-listen" --events "$work/events-$sound" 2>/dev/null &
  listener=$!
  sleep 2
  start_ticks=$(ticks "$listener"); start_rss=$(rss "$listener"); start=$(date +%s.%N)
  sleep "$seconds"
  end_ticks=$(ticks "$listener"); end_rss=$(rss "$listener"); end=$(date +%s.%N)
  hz=$(getconf CLK_TCK)
  awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v s="$start" -v e="$end" -v r0="$start_rss" -v r1="$end_rss" \
    -v what=$sound 'BEGIN { printf "%-8s %5.2f %% of one core over %.0f s; resident %d KiB -> %d KiB\n",
      what, 100 * t / hz / (e - s), e - s, r0, r1 }'
  kill -TERM "$listener"; wait "$listener" || true; listener=
  if [ -n "$player" ]; then kill "$player"; wait "$player" 2>/dev/null || true; player=; fi
done
