#!/usr/bin/env bash
# Installs, builds and runs every test (preset dev, or the one given).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
preset=${1:-dev}
bash "$here/setup.sh" "$preset"
cd "$(dirname "$here")"
ctest --preset "$preset"
