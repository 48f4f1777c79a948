#!/usr/bin/env bash
# Installs, builds and runs the main job.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh" dev
cd "$(dirname "$here")"
echo "main job: nothing to run yet"
