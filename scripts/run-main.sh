#!/usr/bin/env bash
# The main job: installs and builds everything, then starts the control panel
# Marlo with a working default configuration (the built engine, the bundled
# vocabulary, the port backend chosen by MARLO_PORT, auto by default), and
# beside it the robot simulator when the port is the simulated one.
# Without a display it shows the same chain headless: a bundled word said
# into a private sound server's microphone goes through the real recognition
# cycle, and the information box and the port byte are printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bash "$here/setup.sh" dev
build=$top/build/dev
panel=$build/panel

# config.ini beside Marlo: written once, then the user's own. The engine is
# Oreille, built for real voices in real rooms (docs/recognition.md); for
# Tovik, put build/dev/engine/Tovik in "Programme principal" and
# build/dev/samples/dictionary.txt in "Dictionnaire".
if [ ! -f "$panel/config.ini" ]; then
  "$panel/marlo-write-config" "$panel/config.ini" "$build/room-engine/Oreille" \
    "$build/samples/dictionary-oreille.txt" "$panel/output.txt" "$top/samples/commandes.txt" "378"
  echo "main job: wrote the default configuration $panel/config.ini"
fi
# The result file must exist before the first recognition.
[ -e "$panel/output.txt" ] || : >"$panel/output.txt"

# True when the port will be the simulated one (auto falls back to it when
# there is no parallel port).
simulated_port() {
  case ${MARLO_PORT:-auto} in
    sim*) return 0 ;;
    auto) ! ls /dev/parport* >/dev/null 2>&1 ;;
    *) return 1 ;;
  esac
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  simulator=
  if simulated_port; then
    "$build/robot-simulator/RobotSimulator" &
    simulator=$!
  fi
  "$panel/Marlo" || true
  [ -z "$simulator" ] || kill "$simulator" 2>/dev/null || true
  exit 0
fi

echo "main job: no display; the recognition chain runs headless"
word=$top/samples/tests/droite-m3.wav
runtime=$(mktemp -d /tmp/marlo-main-XXXXXX)
if environment=$(bash "$here/pulse-daemon.sh" start "$runtime" 2>/dev/null); then
  status=0
  (eval "$environment" && "$panel/marlo-demo" "$build/room-engine/Oreille" "$top/samples" "$word") || status=$?
  bash "$here/pulse-daemon.sh" stop "$runtime"
else
  echo "main job: no sound server could start; the recording goes straight to the engine"
  status=0
  "$panel/marlo-demo" "$build/room-engine/Oreille" "$top/samples" "$top/samples/references/droite.wav" \
    --from-file "$build/samples/dictionary-oreille.txt" || status=$?
fi
rm -rf "$runtime"
exit $status
