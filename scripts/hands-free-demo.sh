#!/usr/bin/env bash
# Hands-free, shown: the panel listening continuously beside the robot
# simulator, spoken commands played into a private sound server, one
# screenshot after each command. Run it inside an X server (xvfb-run):
#
#   xvfb-run -a -s "-screen 0 1600x720x24" scripts/hands-free-demo.sh OUT_DIR [DICTIONARY]
#
# DICTIONARY (default: the references the listening tests made through the
# listening path, build/dev/tests/panel-live/listening-references) lists one
# feature file per word of the ten-word vocabulary of
# tests/endpointer/make-recordings.sh. Needs a build (build/dev), pulseaudio,
# paplay, espeak-ng, sox, xdotool and ImageMagick's import.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: hands-free-demo.sh OUT_DIR [DICTIONARY]}
build=$here/build/dev
dictionary=${2:-$build/tests/panel-live/listening-references/dictionary.txt}
[ -f "$dictionary" ] || { echo "no dictionary at $dictionary (run: ctest --preset dev -R listening_references)" >&2; exit 2; }
mkdir -p "$out"
demo=$(mktemp -d /tmp/marlo-handsfree-XXXXXX)
runtime=$demo/pulse
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash "$here/scripts/pulse-daemon.sh" stop "$runtime" >/dev/null 2>&1 || true
  rm -rf "$demo"
}
trap finish EXIT

eval "$(bash "$here/scripts/pulse-daemon.sh" start "$runtime")"
bash "$here/tests/endpointer/make-recordings.sh" "$demo/sound" 2>/dev/null

# The panel in a folder of its own, listening from the start (config.ini's
# sixth line), the simulated port in the demo's folder.
mkdir -p "$demo/panel" "$demo/port"
cp "$build/panel/Marlo" "$demo/panel/"
: > "$demo/panel/output.txt"
cp "$demo/sound/commandes.txt" "$demo/panel/commandes.txt"
"$build/panel/marlo-write-config" "$demo/panel/config.ini" "$build/engine/Tovik" "$dictionary" \
  "$demo/panel/output.txt" "$demo/panel/commandes.txt" 378 1

(cd "$demo/panel" && MARLO_PORT="sim:$demo/port" MARLO_LISTEN_TIMINGS=1 ./Marlo) &
pids+=($!)
"$build/robot-simulator/RobotSimulator" 378 --dossier "$demo/port" &
pids+=($!)
sleep 3
xdotool search --name '^Marlo$' windowmove 0 0 2>/dev/null || true
xdotool search --name "Simulateur de robot" windowmove 800 0 2>/dev/null || true
sleep 1
import -window root "$out/00-listening.png"

# Each command said over the room's floor, then a moment for the robot to move.
n=0
for word in avance gauche avance droite recule stop; do
  n=$((n + 1))
  paplay "$demo/sound/said/$word.wav"
  sleep 1.5
  import -window root "$(printf '%s/%02d-%s.png' "$out" "$n" "$word")"
done
echo "screenshots in $out"
