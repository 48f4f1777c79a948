#!/usr/bin/env bash
# Builds the product for 64-bit Arm (Raspberry Pi class boards) with Debian's
# own cross tools and runs its tests under user-mode emulation (Debian 12, as
# root):
#   1. arm64 as a foreign architecture (multiarch), the cross compilers and
#      qemu-user-static (scripts/packages/arm64.txt), and as :arm64 every
#      development package the package lists name;
#   2. a cross build (cmake/toolchains/aarch64-linux-gnu.cmake) of every
#      program and of the tests run here; with --all, of every test and
#      benchmark as well;
#   3. the built programs hold no fused multiply-add but the DTW's, the one
#      the kernels' proof allows (contraction stays off on Arm, where GCC
#      would otherwise fuse);
#   4. the tests under qemu, but those of windows and of a sound server: the
#      engines', the contracts', the endpointer's, the port core's and
#      backends', the shared code's (with --all, every unit test); the engine's
#      golden feature files, byte for byte, and every DTW and transform
#      kernel bit for bit against the plain code;
#   5. the bundled references the arm64 engines made (Tovik's .mfc,
#      Oreille's .ref) byte for byte as an x86-64 build's, when one is given;
#   6. the arm64 Debian package (cpack), its files and dependencies checked
#      as scripts/check-install.sh checks the amd64 one. Installing it into
#      an arm64 root and recognising a word there: scripts/check-arm64-root.sh.
# Times printed by the tests are emulated ones: no speed figure.
#
#   scripts/check-arm64.sh [--all] [BUILD_FOLDER [X86_64_BUILD_FOLDER]]
#       default build/arm64 and build/dev; JOBS (default: all cores) builds
set -euo pipefail
# Every program run here under emulation gets a /dev/shm of its own (a
# private mount namespace): libraries of both architectures share files
# there (JACK's metadata database, which PortAudio's JACK part opens), and
# one made by the arm64 copy breaks every amd64 program that opens it after.
if [ "${VOICEROBOT_OWN_SHM:-}" != yes ]; then
  VOICEROBOT_OWN_SHM=yes exec unshare --mount --propagation private bash "$0" "$@"
fi
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
everything=no
if [ "${1:-}" = "--all" ]; then
  everything=yes
  shift
fi
build=$(realpath -m "${1:-$top/build/arm64}")
native=$(realpath -m "${2:-$top/build/dev}")
jobs=${JOBS:-$(nproc)}
started=$SECONDS

step() { echo "check-arm64: $*"; }
fail() { echo "check-arm64: FAILED: $*" >&2; exit 1; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
listed() { sed 's/#.*//' "$@" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u; }
# A field of the package apt would install (read whole: no early end of the pipe).
field() { apt-cache show --no-all-versions "$1" 2>/dev/null | awk -v f="$2:" '$1 == f && !seen {print $2; seen = 1}'; }

# 1. The machine.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  step "adding the arm64 architecture"
  dpkg --add-architecture arm64
  fresh_lists=yes
fi
# The development packages of every list but the fuzz harnesses' (never
# cross built). A package that cannot sit beside its amd64 self (not
# Multi-Arch: same) is left out, and with it the part it builds (libftdi1-dev:
# the FTDI port backend, which the build then leaves out by itself).
wanted=()
for pkg in $(listed "$here/packages/arm64.txt"); do installed "$pkg" || wanted+=("$pkg"); done
target_packages=()
for pkg in $(listed $(ls "$here"/packages/*.txt | grep -v '/fuzz\.txt$') | grep -- '-dev$'); do
  case $pkg in dpkg-dev | libclang-rt-*) continue ;; esac # tools, not libraries
  target_packages+=("$pkg")
done
# The libraries the sound layer opens by name at run time.
target_packages+=(libportaudio2 libsndfile1)
if [ ${#wanted[@]} -gt 0 ] || [ -n "${fresh_lists:-}" ]; then
  apt-get -o DPkg::Lock::Timeout=600 update -qq
fi
for pkg in "${target_packages[@]}"; do
  installed "$pkg:arm64" && continue
  if [ "$(field "$pkg:arm64" Multi-Arch)" != same ]; then
    step "leaving out $pkg:arm64 (it cannot be installed beside $pkg)"
    continue
  fi
  wanted+=("$pkg:arm64")
done
if [ ${#wanted[@]} -gt 0 ]; then
  step "installing ${wanted[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${wanted[@]}" >/dev/null
fi
step "machine ready after $((SECONDS - started)) s"

# 2. The cross build.
step "cross build in $build ($jobs jobs)"
mkdir -p "$build"
cmake --no-warn-unused-cli -S "$top" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOICEROBOT_WARNINGS_AS_ERRORS=ON -DCMAKE_INSTALL_PREFIX=/usr >"$build/configure.log" ||
  { cat "$build/configure.log"; fail "configure"; }
grep -q '^VOICEROBOT_QEMU_AARCH64:FILEPATH=/' "$build/CMakeCache.txt" ||
  fail "qemu-aarch64-static was not found"
# The product: every folder of the source tree but the tests', benchmarks'
# and fuzz harnesses' (their own "all" targets), so a new program joins by
# itself.
product_folders=()
for list in "$top"/*/CMakeLists.txt "$top"/platform/*/CMakeLists.txt; do
  folder=$(dirname "${list#"$top"/}")
  case $folder in tests | bench | fuzz | .) continue ;; esac
  [ -d "$build/$folder" ] && product_folders+=("$folder") # a folder the build takes

done
# The test folders run here: the engines', the contracts', the endpointer's,
# the port core's and backends', the shared code's. With --all, every test
# and benchmark is built, and every unit test run (the windows' and the
# sound layer's as well).
test_folders=(contracts desktop-common engine room-engine endpointer port port-backends)
if [ "$everything" = yes ]; then
  targets=(all)
  test_folders=(contracts desktop-common engine room-engine endpointer port port-backends
    capture sound plot-viewer spectrogram-viewer robot-simulator training-assistant)
else
  targets=()
  for folder in "${product_folders[@]}" "${test_folders[@]/#/tests/}"; do targets+=("$folder/all"); done
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$build/build.log" ||
  { tail -40 "$build/build.log"; fail "build"; }
step "built ${#product_folders[@]} product folders and ${#test_folders[@]} test folders for arm64 after $((SECONDS - started)) s"

# 3. No contraction: the only fused multiply-adds are the DTW's single
# precision square-adds of a difference with itself (FMLA vD.4S, vX.4S, vX.4S).
for binary in "$build/engine/Tovik" "$build/room-engine/Oreille"; do
  program=$(basename "$binary")
  fused=$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$binary" |
    grep -E $'\t(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub|fnmla|fnmls)\t' || true)
  others=$(echo "$fused" | grep -vE $'\tfmla\tv[0-9]+\\.4s, (v[0-9]+)\\.4s, \\1\\.4s$' | sed '/^$/d' || true)
  [ -z "$others" ] || fail "$program holds fused operations the proof does not cover:"$'\n'"$others"
  step "$program: $(echo "$fused" | sed '/^$/d' | wc -l) fused operations, none but the DTW's square-adds"
done

# 4. The tests under emulation.
step "tests under qemu (emulated times, no speed figures)"
# Each folder's tests by their names' prefixes (the test programs call the
# shared code's desktop_common, the viewers' zeppa and plot_viewer, ...).
declare -A prefix=([desktop-common]=desktop_common [spectrogram-viewer]=zeppa [plot-viewer]=plot_viewer
  [robot-simulator]=robot_simulator [training-assistant]=training)
names=()
for folder in "${test_folders[@]}"; do names+=("${prefix[$folder]:-$folder}"); done
pattern="^($(IFS='|'; echo "${names[*]}"))[._]|^endpointer_make_recordings\$"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 -R "$pattern" -LE 'gui|sound-server' ||
  fail "tests under emulation"

# 5. The bundled references against an x86-64 build's.
if [ -d "$native/samples" ]; then
  compared=0
  for reference in "$build"/samples/*.mfc "$build"/samples/*.ref; do
    name=$(basename "$reference")
    [ -f "$native/samples/$name" ] || fail "no $name in the x86-64 build $native"
    cmp -s "$reference" "$native/samples/$name" || fail "$name differs between arm64 and x86-64"
    compared=$((compared + 1))
  done
  [ "$compared" -gt 0 ] || fail "no bundled references were made"
  step "$compared bundled references byte for byte as in $native"
else
  step "no x86-64 build at $native: bundled references not compared (the golden files were)"
fi
# 6. The Debian package, from the same packaging as the amd64 one: its
# files are what the build installs, its programs arm64 ones, its
# dependencies those of the amd64 package, each one Debian has for arm64.
step "Debian package"
scratch=$(mktemp -d /tmp/voicerobot-arm64-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch/root cmake --install "$build" >/dev/null
programs=0
while IFS= read -r -d '' installed_file; do
  kind=$(file -b "$installed_file")
  [[ $kind == ELF* ]] || continue
  [[ $kind == *'ARM aarch64'* ]] || fail "${installed_file#"$scratch/root"} is not an arm64 program: $kind"
  programs=$((programs + 1))
done < <(find "$scratch/root" -type f -print0)
[ "$programs" -ge 7 ] || fail "only $programs programs installed"
rm -f "$build"/voicerobot_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$build"/voicerobot_*_arm64.deb) || fail "no voicerobot_*_arm64.deb in $build"
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "the package's architecture is $(dpkg-deb -f "$deb" Architecture)"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort >"$scratch/deb-files"
(cd "$scratch/root" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$scratch/installed-files"
diff -u "$scratch/installed-files" "$scratch/deb-files" || fail "the package's files differ from the install's"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6multimedia6 libpulse0 libc6 libportaudio2 libsndfile1 fonts-liberation2 fonts-comic-neue; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the package does not depend on $needed: $depends"
done
for name in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | sed '/^$/d' | sort -u); do
  [ "$name" = x-terminal-emulator ] && continue # a virtual package, with xterm beside it
  [ "$(field "$name" Architecture)" = all ] || [ "$(field "$name:arm64" Architecture)" = arm64 ] ||
    fail "the package depends on $name, which Debian does not have for arm64"
done
step "$(basename "$deb"): $(wc -l <"$scratch/deb-files") files, $programs arm64 programs; Depends: $depends"
step "all good after $((SECONDS - started)) s"
