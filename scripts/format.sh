#!/usr/bin/env bash
# Formats every C++ source the project tracks with its .clang-format
# (Debian package clang-format). With --check, changes nothing and fails when
# a file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run -Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
