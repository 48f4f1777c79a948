#!/usr/bin/env bash
# Checks the installed product (Debian 12, as root):
#   1. the product builds without the tests and without GoogleTest;
#   2. `cmake --install` into a scratch root (DESTDIR) gives the expected
#      layout: the seven programs, the bundled vocabulary and a dictionary that
#      lists it where it is installed, a compressed man page for every
#      program, valid menu entries with their icons and file types, the docs
#      with the copyright file and the compressed changelog;
#   3. inside a private mount namespace where the scratch root lies over
#      /usr (nothing of the machine changes), the installed Tovik recognises
#      an installed test recording against the installed dictionary, the
#      installed Marlo's headless first start writes the user's default
#      configuration, and the installed panel's cycle recognises that word;
#   4. `cpack -G DEB` builds the package, whose contents are what was
#      installed (stripped) and whose dependencies come from the linked
#      libraries; lintian finds no error and no warning in it.
#
#   scripts/check-install.sh [BUILD_FOLDER]     default build/package
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=$(realpath -m "${1:-$top/build/package}")
scratch=$(mktemp -d /tmp/voicerobot-install-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
words=(avance recule gauche droite stop)
entries=(marlo entraineur zeppa nolvo robot-simulator)

step() { echo "check-install: $*"; }
fail() { echo "check-install: FAILED: $*" >&2; exit 1; }

step "product build (no tests, no GoogleTest) in $build"
# Debian's hardening for the package (checked libc calls, read-only
# relocations bound at start); neither changes any arithmetic.
cmake --no-warn-unused-cli -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2" "-DCMAKE_C_FLAGS=-D_FORTIFY_SOURCE=2" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j 8 >/dev/null

step "install into $root"
DESTDIR=$root cmake --install "$build" >/dev/null

programs=(Tovik Oreille Marlo marlo-listen Entraineur Zeppa Nolvo RobotSimulator)
expected=(usr/share/doc/voicerobot/README.md usr/share/doc/voicerobot/copyright usr/share/doc/voicerobot/changelog.gz
  usr/share/mime/packages/voicerobot.xml
  usr/share/voicerobot/dictionary.txt usr/share/voicerobot/dictionary-oreille.txt usr/share/voicerobot/commandes.txt
  usr/libexec/voicerobot/marlo-engine-start usr/lib/systemd/user/marlo-listen.service)
for program in "${programs[@]}"; do
  expected+=("usr/bin/$program" "usr/share/man/man1/$program.1.gz")
done
for word in "${words[@]}"; do
  expected+=("usr/share/voicerobot/features/$word.mfc" "usr/share/voicerobot/features/$word.ref"
    "usr/share/voicerobot/references/$word.wav"
    "usr/share/voicerobot/tests/$word-m3.wav")
done
for entry in "${entries[@]}"; do
  expected+=("usr/share/applications/voicerobot-$entry.desktop"
    "usr/share/icons/hicolor/scalable/apps/voicerobot-$entry.svg"
    "usr/share/icons/hicolor/48x48/apps/voicerobot-$entry.png")
done
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "not installed: /$file"
done
for program in "${programs[@]}"; do
  [ -x "$root/usr/bin/$program" ] || fail "not executable: /usr/bin/$program"
done
[ "$(cat "$root/usr/share/voicerobot/dictionary.txt")" = "$(printf '/usr/share/voicerobot/features/%s.mfc\n' "${words[@]}")" ] ||
  fail "the installed dictionary does not list the installed features: $(cat "$root/usr/share/voicerobot/dictionary.txt")"
[ "$(cat "$root/usr/share/voicerobot/dictionary-oreille.txt")" = "$(printf '/usr/share/voicerobot/features/%s.ref\n' "${words[@]}")" ] ||
  fail "the installed Oreille dictionary does not list the installed references: $(cat "$root/usr/share/voicerobot/dictionary-oreille.txt")"

step "menu entries and man pages"
for entry in "${entries[@]}"; do
  desktop=$root/usr/share/applications/voicerobot-$entry.desktop
  desktop-file-validate "$desktop" || fail "invalid entry $desktop"
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$root/usr/bin/$program" ] || fail "$desktop starts $program, which is not installed"
  grep -qx "Icon=voicerobot-$entry" "$desktop" || fail "$desktop names another icon"
done
grep -q "^MimeType=text/x-voicerobot-spectrum;" "$root/usr/share/applications/voicerobot-zeppa.desktop" ||
  fail "Zeppa's entry names no spectrum files"
grep -q "^MimeType=text/x-voicerobot-points;" "$root/usr/share/applications/voicerobot-nolvo.desktop" ||
  fail "Nolvo's entry names no point files"
for program in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "the man page $program.1: $warnings"
done

grep -qx "ExecStart=/usr/bin/marlo-listen" "$root/usr/lib/systemd/user/marlo-listen.service" ||
  fail "the user service does not start the installed marlo-listen"

step "the installed programs, run from /usr in a private mount namespace"
export scratch top
unshare --mount --propagation private bash -euo pipefail -c '
  fail() { echo "check-install: FAILED: $*" >&2; exit 1; }
  mount -t overlay overlay -o "lowerdir=$scratch/root/usr:/usr" /usr
  mkdir -p "$scratch/run" "$scratch/home" "$scratch/port"
  cd "$scratch/run"
  status=0
  Tovik /usr/share/voicerobot/tests/droite-m3.wav /usr/share/voicerobot/dictionary.txt -d </dev/null >tovik.log 2>&1 || status=$?
  [ "$status" = 255 ] || fail "Tovik -d ended with $status: $(cat tovik.log)"
  [ "$(cat output.txt)" = droite ] || fail "Tovik -d recognised \"$(cat output.txt)\", not droite"
  echo "check-install: installed Tovik -d: $(tail -1 tovik.log)"
  status=0
  Oreille /usr/share/voicerobot/tests/droite-m3.wav /usr/share/voicerobot/dictionary-oreille.txt -d </dev/null >oreille.log 2>&1 || status=$?
  [ "$status" = 255 ] || fail "Oreille -d ended with $status: $(cat oreille.log)"
  [ "$(cat output.txt)" = droite ] || fail "Oreille -d recognised \"$(cat output.txt)\", not droite"
  echo "check-install: installed Oreille -d: $(tail -1 oreille.log)"

  export HOME=$scratch/home QT_QPA_PLATFORM=offscreen MARLO_PORT=sim:$scratch/port
  unset XDG_CONFIG_HOME XDG_STATE_HOME DISPLAY WAYLAND_DISPLAY
  configuration=$HOME/.config/marlo/config.ini
  Marlo >marlo.log 2>&1 &
  marlo=$!
  for _ in $(seq 1 100); do [ -s "$configuration" ] && break; sleep 0.1; done
  kill "$marlo" 2>/dev/null || true
  wait "$marlo" 2>/dev/null || true
  expected=$(printf "%s\r\n" /usr/bin/Oreille /usr/share/voicerobot/dictionary-oreille.txt "$HOME/.local/state/marlo/output.txt" \
    /usr/share/voicerobot/commandes.txt 378)
  [ "$(cat "$configuration" 2>/dev/null)" = "$expected" ] ||
    fail "the first start of Marlo wrote \"$(cat "$configuration" 2>/dev/null)\"; its log: $(cat marlo.log)"
  [ ! -e /usr/bin/config.ini ] || fail "Marlo wrote into /usr/bin"
  echo "check-install: installed Marlo first start wrote $configuration"

  # The installed marlo-listen on that configuration, hearing a word played
  # into a private sound server, no display.
  eval "$(bash "$top/scripts/pulse-daemon.sh" start "$scratch/pulse")"
  marlo-listen --once --events listen.jsonl >listen.log 2>&1 &
  listener=$!
  sleep 1.5
  paplay /usr/share/voicerobot/tests/droite-m3.wav
  status=0
  for _ in $(seq 1 100); do kill -0 "$listener" 2>/dev/null || break; sleep 0.1; done
  kill "$listener" 2>/dev/null || true
  wait "$listener" || status=$?
  bash "$top/scripts/pulse-daemon.sh" stop "$scratch/pulse" >/dev/null
  unset PULSE_SERVER XDG_RUNTIME_DIR
  [ "$status" = 0 ] || fail "the installed marlo-listen --once ended with $status: $(cat listen.log)"
  grep -q "\"byte\":9,.*\"word\":\"droite\"" listen.jsonl ||
    fail "the installed marlo-listen did not send 9 for droite: $(cat listen.jsonl listen.log)"
  echo "check-install: installed marlo-listen: $(grep utterance listen.jsonl)"

  "$0" --installed /usr/bin /usr/share/voicerobot/tests/droite-m3.wav >demo.log 2>&1 || fail "the installed panel cycle: $(cat demo.log)"
  grep -q "Fichier reconnu: .droite.\." demo.log || fail "the installed panel did not recognise droite: $(cat demo.log)"
  grep -q "port 0x0378 .*: 9," demo.log || fail "the installed panel did not send 9: $(cat demo.log)"
  echo "check-install: installed panel: $(grep "Fichier reconnu" demo.log | tr -d "|") $(grep -o "port 0x0378.*: 9," demo.log)"
' "$build/panel/marlo-demo"

step "Debian package"
rm -f "$build"/voicerobot_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack -G DEB"
deb=$(ls "$build"/voicerobot_*.deb)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort >"$scratch/deb-files"
(cd "$root" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$scratch/installed-files"
diff -u "$scratch/installed-files" "$scratch/deb-files" || fail "the package's files differ from the install's"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6multimedia6 libpulse0 libc6 libportaudio2 libsndfile1 fonts-liberation2 fonts-comic-neue; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the package does not depend on $needed: $depends"
done
for needed in "pulseaudio | pipewire-pulse"; do
  [[ ", $depends," == *", $needed,"* ]] || fail "the package does not depend on $needed: $depends"
done
step "$(basename "$deb"): $(wc -l <"$scratch/deb-files") files; Depends: $depends"
dpkg-deb -x "$deb" "$scratch/unpacked"
for program in "${programs[@]}"; do
  file "$scratch/unpacked/usr/bin/$program" | grep -q ", stripped" || fail "/usr/bin/$program is not stripped"
done
step "lintian (errors and warnings fail; the remaining informational tags: docs/packaging.md)"
lint=$(lintian --fail-on error,warning --display-level ">=warning" "$deb" 2>&1) ||
  { echo "$lint" >&2; fail "lintian found errors or warnings in $(basename "$deb")"; }
step "all good"
