#!/bin/bash
# Recognition accuracy of Tovik, Oreille and PocketSphinx side by side, on
# the development data (see accuracy.py). Usage:
#   bench/accuracy/run-accuracy.sh [BUILD_DIR] [accuracy.py options...]
#   bench/accuracy/run-accuracy.sh build/dev --takes 3
# The engines must be built in BUILD_DIR (default build/dev).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-build/dev}"
[ $# -gt 0 ] && shift
# Debian's own interpreter: python3-pocketsphinx and python3-numpy live there.
exec /usr/bin/python3 "$here/accuracy.py" --build "$build" "$@"
