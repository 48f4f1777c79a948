#!/usr/bin/env bash
# The figures that matter on the robot's own computer (a Raspberry Pi or
# another board), from a native build on it (scripts/setup.sh makes
# build/dev):
#   1. a 10-word recognition: Tovik -d and Oreille -d of one spoken command
#      against the ten-word vocabulary of tests/endpointer/make-recordings.sh,
#      whole runs, median and spread of RUNS (default 30);
#   2. end of word -> byte: the panel listening hands-free, each of ten
#      commands from the end of the word (as played into a private sound
#      server) to its byte on the simulated port, and the stages inside;
#   3. idle listening: the panel's share of one core while it listens and
#      nothing is said, and while it does not listen.
# Given a build for another processor (a cross build, scripts/check-arm64.sh),
# it runs only the first under user-mode emulation and labels it EMULATED:
# such times tell nothing of a board's speed.
#
#   bench/board/board-figures.sh [BUILD_FOLDER [RUNS]]
# Needs espeak-ng, sox and python3; the second and third also pulseaudio,
# paplay and xvfb-run (scripts/packages/).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f "${1:-$here/build/dev}")
runs=${2:-30}
work=$(mktemp -d /tmp/voicerobot-board-XXXXXX)
trap 'rm -rf "$work"' EXIT

tovik=$build/engine/Tovik
oreille=$build/room-engine/Oreille
[ -x "$tovik" ] && [ -x "$oreille" ] || { echo "no Tovik and Oreille in $build (build it first)" >&2; exit 2; }

# Native, or a build for another processor run under its emulator.
machine=$(uname -m)
built_for=$(file -b "$tovik" | grep -oE 'x86-64|ARM aarch64|ARM,' | head -1)
emulator=()
case "$machine:$built_for" in
  x86_64:x86-64 | aarch64:"ARM aarch64") label="native" ;;
  x86_64:"ARM aarch64")
    # The emulated programs get a /dev/shm of their own, so that their
    # libraries' shared files (JACK's database) never meet the machine's.
    if [ "${VOICEROBOT_OWN_SHM:-}" != yes ]; then
      [ "$(id -u)" = 0 ] || { echo "run as root to emulate (a private /dev/shm)" >&2; exit 2; }
      VOICEROBOT_OWN_SHM=yes exec unshare --mount --propagation private bash "$0" "$@"
    fi
    mount -t tmpfs -o mode=1777 tmpfs /dev/shm
    emulator=(qemu-aarch64-static -L /)
    label="EMULATED (qemu-aarch64-static on x86-64): not a speed figure"
    ;;
  *) echo "cannot run a $built_for build on $machine" >&2; exit 2 ;;
esac
if [ -r /proc/device-tree/model ]; then
  model=$(tr -d '\0' </proc/device-tree/model) # a board's own name ("Raspberry Pi 4 Model B Rev 1.4")
else
  model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
fi
echo "board figures: $machine, ${model:-unknown model}, $(nproc) cores, kernel $(uname -r); $label"

# 1. Ten words: each word's references made by the engines themselves.
bash "$here/tests/endpointer/make-recordings.sh" "$work/sound" >/dev/null 2>&1
: >"$work/dictionary.txt"
: >"$work/dictionary-oreille.txt"
for wav in "$work"/sound/words/*.wav; do
  word=$(basename "$wav" .wav)
  "${emulator[@]}" "$tovik" "$wav" "$work/$word.mfc" -s </dev/null >/dev/null || [ -f "$work/$word.mfc" ]
  "${emulator[@]}" "$oreille" "$wav" "$work/$word.ref" -s </dev/null >/dev/null || [ -f "$work/$word.ref" ]
  echo "$work/$word.mfc" >>"$work/dictionary.txt"
  echo "$work/$word.ref" >>"$work/dictionary-oreille.txt"
done
[ "$(wc -l <"$work/dictionary.txt")" = 10 ] || { echo "expected ten words, made $(wc -l <"$work/dictionary.txt")" >&2; exit 1; }
# The command said: the "gauche" of the ten commands' recording, cut out.
said=$work/sound/words/gauche.wav
python3 - "$runs" "$work" "$label" "$said" "${emulator[@]}" "$tovik" "$oreille" <<'EOF'
import os, statistics, subprocess, sys, time
runs, work, label, said = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
*emulator, tovik, oreille = sys.argv[5:]
for name, engine, dictionary in (("Tovik", tovik, "dictionary.txt"), ("Oreille", oreille, "dictionary-oreille.txt")):
    argv = [*emulator, engine, said, os.path.join(work, dictionary), "-d"]
    times = []
    for _ in range(runs + 2):
        start = time.perf_counter()
        subprocess.run(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - start) * 1000)
    times = sorted(times[2:])  # the first two runs warm the caches
    heard = open(os.path.join(work, "output.txt")).read().strip()
    print(f"10-word -d, {name}: median {statistics.median(times):.1f} ms, "
          f"fastest {times[0]:.1f}, slowest {times[-1]:.1f} ms over {runs} whole runs; heard \"{heard}\" ({label})")
EOF

if [ ${#emulator[@]} -gt 0 ]; then
  echo "end of word -> byte, idle listening: not measured under emulation (the panel, its sound server and timers would be emulated)"
  exit 0
fi

# 2. End of word -> byte: the hands-free listening tests print it.
if [ -x "$build/tests/panel-live/panel_listening_tests" ]; then
  ctest --test-dir "$build" -R '^panel_live[.]listening_(references|ten_commands)$|^endpointer_make_recordings$|^listening_daemon_a_' -V 2>&1 |
    sed -n 's/^[0-9]*: //; /hands-free latency/,/^\[/p' | grep -v '^\['
else
  echo "end of word -> byte: no panel_listening_tests in $build (a build with the tests)"
fi

# 3. Idle listening.
if command -v xvfb-run >/dev/null; then
  xvfb-run -a bash "$here/bench/endpointer/listening-idle-cpu.sh" 20 2>&1 | tail -3
else
  echo "idle listening: needs xvfb-run (package xvfb)"
fi
