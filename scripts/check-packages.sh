#!/usr/bin/env bash
# Checks that the set-up's package lists (scripts/packages/*.txt) cover what
# the programs, tests and scripts load at run time on this machine:
#   - every shared library a built program, test or benchmark links (ldd);
#   - the libraries the sound layer opens by name at run time (the sonames
#     given to dlopen in platform/);
#   - the font files fontconfig gives for the families the GUI layer names
#     (which must be those families, not a fallback);
#   - the programs the scripts and the tests start (every word of the
#     scripts' code and every string literal of the tests that names a
#     program on PATH).
# Each must come from a listed package, from a package those depend on
# (recursively), or from an Essential or required package that every Debian
# system has. Prints what it checked and every gap; exits 1 on a gap.
#
#   scripts/check-packages.sh [BUILD_FOLDER]     default build/dev
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${1:-$top/build/dev}
work=$(mktemp -d /tmp/voicerobot-packages-XXXXXX)
trap 'rm -rf "$work"' EXIT

listed=$(cat "$here"/packages/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
# What the lists bring on a fresh machine: the listed packages and what they
# depend on (first alternatives only).
python3 "$here/package-closure.py" $listed >"$work/covered"
dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' |
  awk '$2 == "yes" || $3 == "required" {print $1}' | sort -u >>"$work/covered"
sort -u -o "$work/covered" "$work/covered"

gaps=0
checked=0
# The package that owns a file (merged /usr: either spelling of the path).
owner() {
  local path=$1 real
  real=$(readlink -f "$path")
  for candidate in "$path" "$real" "${real#/usr}" "/usr${real#/usr}"; do
    dpkg -S "$candidate" 2>/dev/null | sed -n "1s/[:,].*//p" | grep . && return 0
  done
  return 1
}
need() {  # WHAT FILE
  local package
  checked=$((checked + 1))
  if ! package=$(owner "$2"); then
    echo "check-packages: $1: $2 belongs to no package" >&2
    gaps=$((gaps + 1))
  elif ! grep -qx "$package" "$work/covered"; then
    echo "check-packages: $1: $2 comes from $package, which no list in scripts/packages/ brings" >&2
    gaps=$((gaps + 1))
  fi
}

# Linked libraries of every built ELF program.
programs=0
while IFS= read -r -d '' binary; do
  [ "$(head -c 4 "$binary" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  programs=$((programs + 1))
  ldd "$binary" 2>/dev/null | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p' >>"$work/libraries"
done < <(find "$build" -type f -executable ! -name '*.so*' ! -path '*/CMakeFiles/*' -print0)
# (The build's own libraries, the test doubles, are no package's.)
for library in $(sort -u "$work/libraries" | grep -v "^$build/"); do need "linked library" "$library"; done

# Libraries opened by name at run time.
for soname in $(grep -rhoE '"lib[a-z0-9_+-]+\.so\.[0-9]+"' "$top/platform" | tr -d '"' | sort -u); do
  path=$(ldconfig -p | awk -v n="$soname" '$1 == n && /x86-64/ && !found {print $NF; found = 1}')
  if [ -z "$path" ]; then
    echo "check-packages: library opened at run time: $soname is not installed" >&2
    gaps=$((gaps + 1))
  else
    need "library opened at run time" "$path"
  fi
done

# Fonts the GUI layer names.
for family in $(grep -oE '\{"[^"]+", "[^"]+", "[a-z0-9-]+"\}' "$top/platform/gui/Twips.cpp" | cut -d'"' -f4 | sort -u | tr ' ' '_'); do
  family=${family//_/ }
  matched=$(fc-match -f '%{family[0]}' "$family")
  if [ "$matched" != "$family" ]; then
    echo "check-packages: font \"$family\" is missing (fontconfig gives \"$matched\")" >&2
    gaps=$((gaps + 1))
  else
    need "font $family" "$(fc-match -f '%{file}' "$family")"
  fi
done

# Programs the scripts and the tests start.
scripts=$(ls "$top"/scripts/*.sh "$top"/tests/scripts/*.sh "$top"/samples/*.sh "$top"/.ci/run "$top"/.ci/*.sh 2>/dev/null)
{
  sed 's/#.*//' $scripts | grep -oE '[A-Za-z][A-Za-z0-9._+-]*'
  grep -rhoE '"[a-z][a-z0-9._+-]*"' "$top/tests" --include='*.cpp' --include='*.h' --include='CMakeLists.txt' | tr -d '"'
} | sort -u >"$work/words"
# Words of the scripts that are not programs they start: Python's zip()
# in the fuzz corpus script, git's HEAD (libwww-perl has a program of that
# name), the policy-rc.d the arm64 root check writes into its root.
not_programs=" zip HEAD policy-rc.d "
while read -r word; do
  [[ $not_programs != *" $word "* ]] || continue
  # Looked up on the system's own PATH (not a user's shims).
  path=$(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin; type -P "$word" 2>/dev/null) || continue
  case $(type -t "$word" 2>/dev/null) in builtin | keyword) continue ;; esac
  need "program $word" "$path"
done <"$work/words"

echo "check-packages: $checked files checked ($programs built programs, their libraries, the run-time libraries, fonts and tools): $gaps gaps"
[ "$gaps" -eq 0 ]
