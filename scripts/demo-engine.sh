#!/usr/bin/env bash
# The engine recognising a bundled test recording against the bundled
# dictionary: runs "Tovik RECORDING DICTIONARY -d" in a scratch folder and
# shows the result file it leaves.
# Usage: scripts/demo-engine.sh <build-dir> [recording.wav]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${1:?usage: demo-engine.sh <build-dir> [recording.wav]}
build=$(cd "$build" && pwd)
recording=${2:-$top/samples/tests/gauche-m3.wav}
tovik=$build/engine/Tovik
dictionary=$build/samples/dictionary.txt

for needed in "$tovik" "$dictionary"; do
  if [ ! -e "$needed" ]; then
    echo "demo-engine: $needed is missing; build the project first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "demo-engine: recognising $recording"
status=0
(cd "$work" && TMPDIR="$work" "$tovik" "$recording" "$dictionary" -d </dev/null) || status=$?
echo
if [ -e "$work/output.txt" ]; then
  echo "demo-engine: output.txt holds '$(cat "$work/output.txt")'"
else
  echo "demo-engine: no output.txt was written"
fi
# 255 is the engine's normal end (-1).
if [ "$status" -ne 255 ]; then
  echo "demo-engine: Tovik ended with status $status" >&2
  exit 1
fi
