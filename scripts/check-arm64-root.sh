#!/usr/bin/env bash
# Installs the arm64 Debian package (scripts/check-arm64.sh makes it) into a
# minimal arm64 Debian 12 root and recognises the bundled test word there
# with the installed engines, every arm64 program under user-mode emulation
# (Debian 12, as root):
#   1. the root: debootstrap's first stage here (--foreign), its second stage
#      inside the root under proot, which starts every program the root runs
#      through qemu-aarch64-static (so this machine needs no binfmt_misc
#      registration); kept in ROOT_FOLDER and reused while it is there;
#   2. apt-get inside the root installs the package and its dependencies
#      from Debian's archive, as on a board;
#   3. the installed Oreille -d, then Tovik -d, recognise the installed test
#      recording "droite" against the installed dictionaries.
# Long (the root's packages are set up under emulation): run by hand, not in
# CI. Its times are emulated ones.
#
#   scripts/check-arm64-root.sh DEB [ROOT_FOLDER]     default build/arm64-root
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
deb=$(readlink -f "${1:?usage: check-arm64-root.sh voicerobot_VERSION_arm64.deb [ROOT_FOLDER]}")
folder=${2:-$top/build/arm64-root}
root=$folder/root
started=$SECONDS

step() { echo "check-arm64-root: $*"; }
fail() { echo "check-arm64-root: FAILED: $*" >&2; exit 1; }
# A command inside the root, under emulation, in the root's folder $within.
within=/
inside() {
  proot -q qemu-aarch64-static -r "$root" -b /dev -b /proc -b /sys -w "$within" \
    /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb is not an arm64 package"
for tool in debootstrap proot qemu-aarch64-static; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages/arm64.txt, install.txt)"
done

if [ ! -x "$root/usr/bin/apt-get" ] || [ -e "$root/debootstrap" ]; then
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  rm -rf "$root"
  mkdir -p "$folder"
  step "first stage of an arm64 bookworm root in $root, from $mirror"
  debootstrap --foreign --arch=arm64 --variant=minbase bookworm "$root" "$mirror" >"$folder/first-stage.log" ||
    { tail -20 "$folder/first-stage.log"; fail "debootstrap --foreign"; }
  step "second stage, under emulation ($((SECONDS - started)) s so far)"
  DEBOOTSTRAP_DIR=/debootstrap inside /debootstrap/debootstrap --second-stage >"$folder/second-stage.log" 2>&1 ||
    { tail -20 "$folder/second-stage.log"; fail "debootstrap --second-stage"; }
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No service of the root's packages is started (the usual rule of a build root).
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
step "root ready after $((SECONDS - started)) s"

step "installing $(basename "$deb") and its dependencies inside the root"
cp "$deb" "$root/tmp/voicerobot.deb"
inside apt-get -qq update >"$folder/apt.log" 2>&1 || { tail -20 "$folder/apt.log"; fail "apt-get update"; }
inside apt-get install -y -qq --no-install-recommends /tmp/voicerobot.deb >>"$folder/apt.log" 2>&1 ||
  { tail -20 "$folder/apt.log"; fail "apt-get install"; }
inside dpkg-query -W -f='${Status} ${Version} ${Architecture}\n' voicerobot | grep -q '^install ok installed .* arm64$' ||
  fail "the package is not installed in the root"
step "installed after $((SECONDS - started)) s"

rm -rf "$root/tmp/run"
mkdir -p "$root/tmp/run"
for engine in Oreille Tovik; do
  dictionary=/usr/share/voicerobot/dictionary.txt
  [ "$engine" = Oreille ] && dictionary=/usr/share/voicerobot/dictionary-oreille.txt
  rm -f "$root/tmp/run/output.txt"
  status=0
  within=/tmp/run inside "$engine" /usr/share/voicerobot/tests/droite-m3.wav "$dictionary" -d </dev/null \
    >"$folder/$engine.log" 2>&1 || status=$?
  [ "$status" = 255 ] || fail "the installed $engine -d ended with $status: $(cat "$folder/$engine.log")"
  [ "$(cat "$root/tmp/run/output.txt" 2>/dev/null)" = droite ] ||
    fail "the installed $engine -d recognised \"$(cat "$root/tmp/run/output.txt" 2>/dev/null)\", not droite"
  step "installed $engine -d in the arm64 root: $(tail -1 "$folder/$engine.log")"
done
step "all good after $((SECONDS - started)) s (emulated)"
