#!/usr/bin/env bash
# Hands-free in the real panel, timed: how long from the end of a spoken word
# to its byte on the port, and how much of a core the panel takes while it
# listens to a quiet room, for each period at which the capture hands its
# sound over (MARLO_LISTEN_PERIOD_MS; 0 is the sound system's own, 50 ms with
# PulseAudio). The periods run in turns, ROUNDS times, in the same run.
#
#   bench/panel/hands-free-latency.sh [ROUNDS] [PERIOD...]    default 3 rounds of 0 and 10
#
# Needs the dev build with the listening references its tests make
# (ctest --preset dev -R listening_references), pulseaudio, paplay, espeak-ng,
# sox and python3. The panel runs offscreen on a private sound server; the
# words are those of tests/endpointer/make-recordings.sh, each said alone over
# the room's floor. End of word: when paplay has drained the word into the
# server, less the word's trailing floor (the samples after its last one above
# -30 dBFS); byte: the simulated port file's modification time.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-3}
shift || true
periods=("$@")
[ ${#periods[@]} -gt 0 ] || periods=(0 10)
build=$here/build/dev
dictionary=$build/tests/panel-live/listening-references/dictionary.txt
[ -f "$dictionary" ] || { echo "no dictionary at $dictionary (run: ctest --preset dev -R listening_references)" >&2; exit 2; }
work=$(mktemp -d /tmp/marlo-latency-XXXXXX)
runtime=$work/pulse
panel=""
finish() {
  [ -z "$panel" ] || kill "$panel" 2>/dev/null || true
  bash "$here/scripts/pulse-daemon.sh" stop "$runtime" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT
eval "$(bash "$here/scripts/pulse-daemon.sh" start "$runtime")"
bash "$here/tests/endpointer/make-recordings.sh" "$work/sound" 2>/dev/null

mkdir -p "$work/panel" "$work/port"
cp "$build/panel/Marlo" "$work/panel/"
: >"$work/panel/output.txt"
cp "$work/sound/commandes.txt" "$work/panel/commandes.txt"
"$build/panel/marlo-write-config" "$work/panel/config.ini" "$build/engine/Tovik" "$dictionary" \
  "$work/panel/output.txt" "$work/panel/commandes.txt" 378 1

# PERIOD: one round of the panel at that period; prints "PERIOD latencies... idle".
run_period() {
  (cd "$work/panel" && QT_QPA_PLATFORM=offscreen MARLO_PORT="sim:$work/port" MARLO_LISTEN_PERIOD_MS=$1 \
    exec taskset -c 1 ./Marlo >"$work/marlo-$1.log" 2>&1) &
  panel=$!
  sleep 3 # started and listening
  python3 - "$1" "$panel" "$work/port/port-0378" "$work/sound/said" <<'PY'
import os, subprocess, sys, time, wave, array
period, pid, port, said = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
ticks = os.sysconf("SC_CLK_TCK")
def cpu_seconds():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks
def trailing_floor_seconds(path):
    with wave.open(path) as w:
        samples = array.array("h", w.readframes(w.getnframes()))
        rate = w.getframerate()
    last = max(i for i, s in enumerate(samples) if abs(s) > 1036)  # -30 dBFS
    return (len(samples) - 1 - last) / rate
def mtime(path):
    try:
        return os.stat(path).st_mtime_ns / 1e9
    except FileNotFoundError:
        return 0.0
# Idle: 20 s of the room's silence while listening.
start_cpu, start = cpu_seconds(), time.monotonic()
time.sleep(20)
idle = 100 * (cpu_seconds() - start_cpu) / (time.monotonic() - start)
latencies = []
for word in ["avance", "gauche", "droite", "recule", "stop", "pivote"]:
    path = os.path.join(said, word + ".wav")
    before = mtime(port)
    subprocess.run(["paplay", path], check=True)
    word_end = time.time() - trailing_floor_seconds(path)
    deadline = time.time() + 5
    while mtime(port) == before and time.time() < deadline:
        time.sleep(0.001)
    written = mtime(port)
    latencies.append(round(1000 * (written - word_end)) if written != before else None)
    time.sleep(1.5)  # the cycle's result shown, the room quiet again
print(period, " ".join("-" if v is None else str(v) for v in latencies), f"idle {idle:.2f}")
PY
  kill "$panel"
  wait "$panel" 2>/dev/null || true
  panel=""
}

echo "period_ms latencies_ms(avance gauche droite recule stop pivote) idle_percent_of_a_core"
for round in $(seq 1 "$rounds"); do
  for period in "${periods[@]}"; do
    run_period "$period"
  done
done
