#!/usr/bin/env bash
# A first-time user's machine (as root; needs Debian's package archive):
#   1. a minimal Debian 12 root (debootstrap --variant=minbase, made once and
#      kept in FOLDER/pristine, as scripts/check-fresh-machine.sh does);
#   2. in a copy of it, `apt-get install --no-install-recommends ./voicerobot.deb`
#      (what the package's Depends bring, nothing else), then the check's own
#      tools (a virtual X server, xprop, ImageMagick's import);
#   3. as a normal user, with a private sound server: Tovik and Oreille
#      recognise a bundled test recording; each desktop program starts once
#      under the virtual X server, and its window must show within 20 s, carry
#      the window class its menu entry names (StartupWMClass) and the window
#      icon, be drawn with the stand-in sans family (the font files the
#      program has mapped: Liberation Sans, never Liberation Mono, whatever
#      `fc-match sans-serif` says) and print no font or plugin warning. Zeppa
#      and Nolvo are given a file on the command line, as their menu entries
#      do (%f). A screenshot of each window is left in FOLDER/screens.
#
#   scripts/check-clean-root.sh DEB [FOLDER]     FOLDER default /var/tmp/voicerobot-fresh
# The downloaded packages are kept in FOLDER/apt-cache between runs.
set -euo pipefail
deb=$(readlink -f "${1:?usage: check-clean-root.sh DEB [FOLDER]}")
folder=${2:-/var/tmp/voicerobot-fresh}
mkdir -p "$folder/apt-cache/partial" "$folder/screens"

step() { echo "clean-root: $(date -u +%H:%M:%S) $*"; }
fail() { echo "clean-root: FAILED: $*" >&2; exit 1; }

if [ ! -x "$folder/pristine/bin/bash" ]; then
  step "debootstrap bookworm into $folder/pristine"
  rm -rf "$folder/pristine"
  debootstrap --variant=minbase bookworm "$folder/pristine" http://deb.debian.org/debian >"$folder/debootstrap.log" 2>&1 ||
    { tail -20 "$folder/debootstrap.log"; fail "debootstrap"; }
fi

root=$folder/desktop
step "a copy of the pristine root in $root"
rm -rf "$root"
cp -a "$folder/pristine" "$root"
cp "$deb" "$root/root/voicerobot.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The check that runs inside the root, as root first, then as the user.
cat >"$root/root/check.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
fail() { echo "clean-root: FAILED: $*" >&2; exit 1; }
apt-get update -qq
apt-get install -y -qq --no-install-recommends /root/voicerobot.deb >/root/apt.log 2>&1 ||
  { tail -20 /root/apt.log; fail "apt-get install ./voicerobot.deb"; }
echo "clean-root: fc-match sans-serif gives: $(fc-match sans-serif)"
apt-get install -y -qq --no-install-recommends xvfb x11-utils imagemagick >>/root/apt.log 2>&1 ||
  { tail -20 /root/apt.log; fail "the check's own tools"; }
useradd -m -s /bin/bash robot
uid=$(id -u robot)
install -d -o robot -g robot -m 0700 /run/user/$uid
runuser -u robot -- env -i HOME=/home/robot USER=robot PATH=/usr/bin:/bin LANG=C.UTF-8 \
  XDG_RUNTIME_DIR=/run/user/$uid bash /usr/local/bin/as-user.sh
INSIDE

cat >"$root/usr/local/bin/as-user.sh" <<'USER'
set -euo pipefail
fail() { echo "clean-root: FAILED: $*" >&2; exit 1; }
cd "$HOME"
xvfb=""
# Nothing of the user's outlives the check, whether it passes or fails.
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; pulseaudio --kill 2>/dev/null || true' EXIT
pulseaudio --daemonize=yes --exit-idle-time=-1 --log-target=file:"$HOME/pulse.log" ||
  fail "the sound server does not start: $(cat "$HOME/pulse.log")"

for engine in Tovik Oreille; do
  dictionary=/usr/share/voicerobot/dictionary.txt
  [ "$engine" = Oreille ] && dictionary=/usr/share/voicerobot/dictionary-oreille.txt
  status=0
  "$engine" /usr/share/voicerobot/tests/gauche-m3.wav "$dictionary" -d </dev/null >"$engine.log" 2>&1 || status=$?
  [ "$status" = 255 ] && [ "$(cat output.txt)" = gauche ] || fail "$engine -d: $(cat "$engine.log")"
  echo "clean-root: $engine -d: $(tail -1 "$engine.log")"
done

# Files for the viewers: a spectrum of 40 frames of 256 values, a point file.
awk 'BEGIN { for (f = 0; f < 40; f++) for (b = 0; b < 256; b++) print int(4000 * exp(-((b - 3 * f) ^ 2) / 200)) }' >mots.spc
awk 'BEGIN { for (k = 0; k < 2000; k++) print int(8000 * sin(k / 30)) }' >mots.pts

# A display number no other X server of the machine holds (their sockets are
# shared with the root's), which the server writes once it listens.
Xvfb -displayfd 9 -screen 0 1280x900x24 -nolisten tcp 9>xvfb.display >xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -s xvfb.display ] && break; sleep 0.1; done
[ -s xvfb.display ] || fail "the X server does not start: $(cat xvfb.log)"
export DISPLAY=":$(head -1 xvfb.display)"
for _ in $(seq 1 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done

# PROGRAM ENTRY [ARGUMENT]: starts it, waits for the window of the class its
# menu entry names, checks it, ends it.
check_program() {
  local program=$1 entry=$2 window="" pid expected
  shift 2
  expected=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/voicerobot-$entry.desktop")
  [ -n "$expected" ] || fail "the menu entry of $program names no StartupWMClass"
  MARLO_PORT=sim "$program" "$@" >"$program.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do
    # A top-level window: ' 0x... "title": ("instance" "class")  WxH+X+Y'.
    window=$(xwininfo -root -children | awk -v class="\"$expected\")" 'index($0, class) {print $1; exit}')
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$program ended at start: $(cat "$program.log")"
    sleep 0.1
  done
  [ -n "$window" ] ||
    fail "$program showed no window of the class $expected within 20 s: $(xwininfo -root -children) $(cat "$program.log")"
  sleep 2 # drawn, and a file given on the command line read
  for _ in $(seq 1 50); do # set as the window is shown, which may come a moment after it is made
    xprop -id "$window" _NET_WM_ICON | grep -q "Icon (48 x 48)" && break
    sleep 0.1
  done
  xprop -id "$window" _NET_WM_ICON | grep -q "Icon (48 x 48)" ||
    fail "$program's window $window has no 48x48 icon: $(xwininfo -root -children) $(xprop -id "$window" | cut -c1-100)"
  local fonts
  fonts=$(grep -o '[^/]*\.[ot]tf$' "/proc/$pid/maps" | sort -u | tr '\n' ' ')
  [[ "$fonts" == *LiberationSans-* ]] || fail "$program draws with no Liberation Sans: $fonts"
  [[ "$fonts" != *LiberationMono* ]] || fail "$program draws with Liberation Mono: $fonts"
  import -window root -crop "$(xwininfo -id "$window" | awk '/-geometry/ {print $2}')" "$program.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  ! grep -Ei "font|plugin|could not|cannot" "$program.log" | grep -v "^port access:" ||
    fail "$program warned: $(cat "$program.log")"
  echo "clean-root: $program: window class $expected, icon, fonts $fonts"
}
check_program Marlo marlo
check_program Entraineur entraineur
check_program RobotSimulator robot-simulator
check_program Zeppa zeppa "$HOME/mots.spc"
check_program Nolvo nolvo "$HOME/mots.pts"
USER

step "the package and the programs, inside the root (as a normal user)"
status=0
unshare --mount --propagation private bash -euo pipefail -c '
  root=$1 cache=$2
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/dev/shm"
  mount -t tmpfs tmpfs "$root/tmp"
  chmod 1777 "$root/tmp"
  mount --bind "$cache" "$root/var/cache/apt/archives"
  exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
    bash /root/check.sh
' check-clean-root "$root" "$folder/apt-cache" >"$folder/clean-root.log" 2>&1 || status=$?
cat "$folder/clean-root.log"
cp "$root"/home/robot/*.png "$folder/screens/" 2>/dev/null || true
[ "$status" = 0 ] || fail "see above (log $folder/clean-root.log)"
step "screenshots in $folder/screens"
step "all good"
