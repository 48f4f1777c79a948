#!/usr/bin/env bash
# Installs, builds and runs every test (preset dev, or the one given); any
# further arguments go to ctest (e.g. -LE sound-server).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
preset=${1:-dev}
[ $# -gt 0 ] && shift
bash "$here/setup.sh" "$preset"
cd "$(dirname "$here")"
ctest --preset "$preset" "$@"
