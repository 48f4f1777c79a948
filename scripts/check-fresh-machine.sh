#!/usr/bin/env bash
# Shows that a fresh Debian 12 machine needs nothing beyond the README
# (as root; needs the network for debootstrap and apt-get):
#   1. a minimal Debian 12 root (debootstrap --variant=minbase), made once in
#      FOLDER/pristine and copied for each check;
#   2. the repository's committed files (git archive HEAD: a clean clone),
#      then `bash scripts/run-tests.sh` and `bash scripts/run-main.sh` (no
#      display: the headless chain) inside that root;
#   3. in a second copy of the pristine root, `apt-get install ./voicerobot.deb`
#      (the package built in the first), then the installed Tovik -d on an
#      installed test recording and the installed panel's cycle.
# The chroots run in a private mount namespace: nothing is mounted outside.
#
#   scripts/check-fresh-machine.sh [FOLDER]     default /var/tmp/voicerobot-fresh
# CLONE (default /root/voicerobot) is where the committed files go inside the root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
folder=${1:-/var/tmp/voicerobot-fresh}
clone=${CLONE:-/root/voicerobot}
mkdir -p "$folder"

step() { echo "fresh-machine: $(date -u +%H:%M:%S) $*"; }

if [ ! -x "$folder/pristine/bin/bash" ]; then
  step "debootstrap bookworm into $folder/pristine"
  rm -rf "$folder/pristine"
  debootstrap --variant=minbase bookworm "$folder/pristine" http://deb.debian.org/debian >"$folder/debootstrap.log" 2>&1
fi

# Runs a command as root inside ROOT with /proc, /sys, /dev and the network's
# name service, in a mount namespace of its own.
in_root() {
  local root=$1
  shift
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  unshare --mount --propagation private bash -euo pipefail -c '
    root=$1; shift
    # A mount point of its own, as a machine'"'"'s root is (a private mount
    # namespace inside needs one).
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/dev/shm"
    mount -t tmpfs tmpfs "$root/tmp"
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb "$@"
  ' in_root "$root" "$@"
}

fresh_copy() {
  rm -rf "$folder/$1"
  cp -a "$folder/pristine" "$folder/$1"
  echo "$folder/$1"
}

step "README commands in a fresh root"
root=$(fresh_copy readme)
mkdir -p "$root$clone"
git -C "$top" archive HEAD | tar -x -C "$root$clone"
in_root "$root" bash -c "cd $clone && bash scripts/run-tests.sh" >"$folder/run-tests.log" 2>&1 ||
  { tail -40 "$folder/run-tests.log"; step "FAILED: run-tests.sh (log $folder/run-tests.log)"; exit 1; }
step "run-tests.sh: $(grep -E 'tests passed' "$folder/run-tests.log")"
in_root "$root" bash -c "cd $clone && bash scripts/run-main.sh" >"$folder/run-main.log" 2>&1 ||
  { tail -40 "$folder/run-main.log"; step "FAILED: run-main.sh (log $folder/run-main.log)"; exit 1; }
grep -q "Fichier reconnu: 'droite'" "$folder/run-main.log" ||
  { tail -40 "$folder/run-main.log"; step "FAILED: run-main.sh recognised no droite"; exit 1; }
step "run-main.sh: $(grep -o "Fichier reconnu: '[a-z]*'." "$folder/run-main.log" | tail -1) $(grep -o 'port 0x0378.*---' "$folder/run-main.log" | tail -1)"

step "the Debian package, built in that root"
in_root "$root" bash -c "cd $clone && bash scripts/check-install.sh /root/package" >"$folder/check-install.log" 2>&1 ||
  { tail -40 "$folder/check-install.log"; step "FAILED: check-install.sh"; exit 1; }
deb=$(ls "$root"/root/package/voicerobot_*.deb)

step "apt-get install ./$(basename "$deb") in another fresh root"
root=$(fresh_copy package)
cp "$deb" "$root/root/"
cp "$folder/readme/root/package/panel/marlo-demo" "$root/root/"
in_root "$root" bash -c '
  set -euo pipefail
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends ./root/voicerobot_*.deb >/root/apt.log 2>&1 || { tail -20 /root/apt.log; exit 1; }
  cd /tmp
  status=0; Tovik /usr/share/voicerobot/tests/gauche-m3.wav /usr/share/voicerobot/dictionary.txt -d </dev/null >tovik.log 2>&1 || status=$?
  [ "$status" = 255 ] && [ "$(cat output.txt)" = gauche ] || { cat tovik.log; exit 1; }
  echo "installed Tovik -d: $(tail -1 tovik.log)"
  QT_QPA_PLATFORM=offscreen MARLO_PORT=sim:/tmp /root/marlo-demo --installed /usr/bin /usr/share/voicerobot/tests/droite-m3.wav
  echo "config.ini of the first start:"; tr -d "\r" <"$HOME/.config/marlo/config.ini"
' >"$folder/package.log" 2>&1 || { cat "$folder/package.log"; step "FAILED: the package in a fresh root"; exit 1; }
cat "$folder/package.log"
grep -q "Fichier reconnu: 'droite'" "$folder/package.log" || { step "FAILED: the installed panel recognised no droite"; exit 1; }
step "all good"
