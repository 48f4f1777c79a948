#!/usr/bin/env bash
# Makes the fuzz harnesses' seed corpora (fuzz/corpus/<harness>/seed-*) from
# the bundled samples: recordings cut short, their feature files (made by the
# engine), the voice-command file, a configuration, point and spectrum files
# from the recordings' samples, and picture-box segments.
# Oreille's harnesses get its references of the same recordings, raw samples,
# dictionaries of takes and endpointer streams.
# Usage: scripts/make-fuzz-corpus.sh [engine]   (default: the fuzz or dev build's Tovik; Oreille beside it)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
engine=${1:-}
for candidate in "$top/build/fuzz/engine/Tovik" "$top/build/dev/engine/Tovik"; do
  [ -n "$engine" ] || { [ -x "$candidate" ] && engine=$candidate; }
done
[ -x "$engine" ] || { echo "make-fuzz-corpus: no built Tovik (build preset fuzz or dev first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus="$top/fuzz/corpus"
rm -rf "$corpus"/*/seed-*

python3 - "$top" "$corpus" "$work" <<'PY'
import os, struct, sys
top, corpus, work = sys.argv[1:4]
def put(harness, name, data):
    os.makedirs(os.path.join(corpus, harness), exist_ok=True)
    with open(os.path.join(corpus, harness, "seed-" + name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))

wavs = [("references", w) for w in ("avance", "stop")] + [("tests", "gauche-m3"), ("tests", "droite-f2-fast")]
for folder, word in wavs:
    data = open(os.path.join(top, "samples", folder, word + ".wav"), "rb").read()
    short = data[:44 + 2 * 4000]               # its header still claims the whole recording
    put("wav_analysis", word + ".wav", short)
    fixed = short[:40] + struct.pack("<I", len(short) - 44) + short[44:]
    put("wav_analysis", word + "-whole.wav", fixed)
    open(os.path.join(work, word + ".wav"), "wb").write(fixed)
    samples = struct.unpack("<%dh" % ((len(fixed) - 44) // 2), fixed[44:])
    put("plot_viewer", word + ".pts", "".join("%d\r\n" % s for s in samples[:600]))
    put("spectrum_viewer", word + ".spc", "".join("%d\r\n" % abs(s) for s in samples[:300]))
put("wav_analysis", "empty.wav", open(os.path.join(top, "samples/references/avance.wav"), "rb").read()[:40] + struct.pack("<I", 0))
put("plot_viewer", "three.pts", "1\r\n-2\r\n3")
put("plot_viewer", "boxes.pts", "100\r\n1.7976931348623157e308\r\n0\r\n-32768\r\n0.5\r\n1\n2\n3\r\n")
put("spectrum_viewer", "257.spc", "7\r\n" * 257)
put("spectrum_viewer", "odd.spc", "12.7\r\n3,5\r\nabc\r\n\r\n1E39\r\n" + "9520\r\n" * 260)

commands = open(os.path.join(top, "samples/commandes.txt"), "rb").read().decode("latin-1")
put("panel_lookup", "avance", "avance\0" + commands)
put("panel_lookup", "prefix", "alpha\0alphas 3\r\nalpha 1\r\nGOLF7\r\n&HFFFF\r\n")
put("panel_lookup", "wildcards", "*notes.txt\0*.txt\r\n\"/opt/Tovik\" \"/tmp/output.wav\" \"dico.txt\" -d")
put("panel_config", "config.ini", "/opt/robot/Tovik\r\n/home/l\xe9a/dictionary.txt\r\n/home/lea/output.txt\r\n" + "/home/lea/commandes.txt\r\n378\r\n")
put("panel_config", "short.ini", "a\r\nb\r\n")
put("panel_config", "empty-address.ini", "a\r\nb\r\nc\r\nd\r\n\r\nsixth\r\n")
put("panel_config", "lf.ini", "a\nb\nc\nd\n10000\n")

put("text_numbers", "commandes", commands)
put("text_numbers", "numbers", "12.7\r\n 12 abc\r\n3,5\r\n&H378\r\n&HFFFF\r\n&O777\r\n-0.5\r\n2.5D+2\r\n1.79769313486231E+308\r\n4.94065645841247E-324\r\n1e-400\r\n0.0001e309\r\n")
put("text_numbers", "lines", "12\n34\r\n56\r78\r\n\n\r")
put("text_numbers", "largest", struct.pack("<d", 1.7976931348623157e308))

for name, values in {"diagonal": (-1.5e308, -1.5e308, 1.5e308, 1.5e308),
                     "inside": (3.0, 4.0, 60.0, 40.0),
                     "scaled": (0.0, 2.0, 1.0, 5.0, 0.0, 0.0, 3.0, 6.0),
                     "far": (-1e12, 24.0, 1e12, 24.5, -10.0, 0.0, 20.0, -10.0)}.items():
    put("picture_clip", name, struct.pack("<%dd" % len(values), *values))

for number, text in enumerate(("avance.mfc stop.mfc\n", "recule.v2.mfc\r\nvide.mfc\tgauche", "stop.mfc bad.mfc avance.mfc",
             "short.mfc", " \n\t ", "avance.mfc\n" + "x" * 300)):
    put("dictionary", "%d" % number, text)
PY

# Feature files of the short recordings, made by the engine itself.
for wav in "$work"/*.wav; do
  "$engine" "$wav" "${wav%.wav}.mfc" -s </dev/null >/dev/null || true  # a normal end is code -1
  [ -s "${wav%.wav}.mfc" ] || { echo "make-fuzz-corpus: the engine made no feature file of $wav" >&2; exit 1; }
done
python3 - "$corpus" "$work" <<'PY'
import glob, os, struct, sys
corpus, work = sys.argv[1:3]
files = sorted(glob.glob(os.path.join(work, "*.mfc")))
os.makedirs(os.path.join(corpus, "feature_dtw"), exist_ok=True)
for a, b in zip(files, files[1:] + files[:1]):
    first, second = open(a, "rb").read(), open(b, "rb").read()
    name = os.path.basename(a)[:-4] + "-" + os.path.basename(b)[:-4]
    open(os.path.join(corpus, "feature_dtw", "seed-" + name), "wb").write(struct.pack("<H", len(first)) + first + second)
tiny = b"MFCC" + struct.pack("<II", 2, 3) + struct.pack("<6h", 1, -2, 3, 8191, -8192, 0)
one = b"MFCC" + struct.pack("<II", 1, 2) + struct.pack("<2h", 4096, -4096)
open(os.path.join(corpus, "feature_dtw", "seed-tiny"), "wb").write(struct.pack("<H", len(tiny)) + tiny + one)
PY
# Oreille's references of the short recordings, made by Oreille itself.
oreille=$(dirname "$(dirname "$engine")")/room-engine/Oreille
[ -x "$oreille" ] || { echo "make-fuzz-corpus: no built Oreille beside $engine" >&2; exit 1; }
for wav in "$work"/*.wav; do
  "$oreille" "$wav" "${wav%.wav}.ref" -s </dev/null >/dev/null || true
  [ -s "${wav%.wav}.ref" ] || { echo "make-fuzz-corpus: Oreille made no reference of $wav" >&2; exit 1; }
done
python3 - "$corpus" "$work" "$top" <<'PY'
import glob, os, struct, sys
corpus, work, top = sys.argv[1:4]
def put(harness, name, data):
    os.makedirs(os.path.join(corpus, harness), exist_ok=True)
    with open(os.path.join(corpus, harness, "seed-" + name), "wb") as f:
        f.write(data)
references = sorted(glob.glob(os.path.join(work, "*.ref")))
for path in references:
    data = open(path, "rb").read()
    word = os.path.basename(path)[:-4]
    put("oreille_reference", word + ".ref", data[:32768])
    put("oreille_reference", word + "-cut.ref", data[:76 + 24 * 8 + 3 * 8 + 5])
first = open(references[0], "rb").read()
header = first[:52]
put("oreille_reference", "nan.ref", header + struct.pack("<III", 1, 0, 1) + bytes(12) + struct.pack("<d", 1.0) * 23 + b"\x00" * 6 + b"\xf8\x7f" + struct.pack("<d", -20.0) + struct.pack("<d", 0.5) * 24)
put("oreille_reference", "version3.ref", first[:8] + struct.pack("<HH", 3, 76) + first[12:400])
put("oreille_reference", "mfcc.ref", b"MFCC" + struct.pack("<II", 1, 2) + struct.pack("<2h", 4096, -4096))
put("oreille_reference", "empty.ref", header + struct.pack("<III", 0, 0, 0) + bytes(12) + struct.pack("<d", 0.0) * 24)
# Version 1 (rows only, still read): the references an earlier Oreille made of the bundled words.
for word in ("avance", "stop"):
    old = open(os.path.join(top, "tests/room-engine/golden", word + ".ref"), "rb").read()
    put("oreille_reference", "first-" + word + ".ref", old[:8192])
    put("oreille_reference", "first-" + word + "-cut.ref", old[:76 + 26 * 4 * 3 + 5])
put("oreille_reference", "first-nan.ref", old[:52] + struct.pack("<II", 1, 26) + bytes(16) + struct.pack("<f", 1.0) * 25 + b"\x00\x00\xc0\x7f")

for path in sorted(glob.glob(os.path.join(work, "*.wav"))):
    data = open(path, "rb").read()[44:]
    put("oreille_front_end", os.path.basename(path)[:-4], data[:20000])
put("oreille_front_end", "silence", bytes(4000))
put("oreille_front_end", "short", struct.pack("<4h", 1000, -1000, 32767, -32768))

# Takes: a byte per file (how it is made) then its rows, the recording, the entries.
import random
rng = random.Random(23)
for n in range(6):
    put("oreille_takes", "%d" % n, bytes(rng.randrange(256) for _ in range(300 + 200 * n)))
put("oreille_takes", "zeros", bytes(600))

# Streams: the piece pattern, then segments (kind, level below full scale, length).
def stream(*segments):
    return bytes(b for segment in segments for b in segment)
put("endpointer_stream", "word", stream((3,), (1, 60, 255), (1, 60, 255), (2, 20, 36), (1, 60, 255), (1, 60, 255)))
put("endpointer_stream", "two-words", stream((5,), (1, 55, 200), (2 | 40, 15, 40), (1, 55, 60), (2, 25, 30), (1, 55, 250)))
put("endpointer_stream", "offset", stream((1,), (0x81, 60, 255), (0x82, 20, 40), (0x81, 60, 255)))
put("endpointer_stream", "too-long", stream((2,), (1, 60, 200), (2, 10, 255), (2, 10, 255), (2, 10, 255), (1, 60, 255)))
put("endpointer_stream", "clicks", stream((6,), (0, 0, 100), (3, 0, 10), (0, 0, 100), (3, 3, 10), (0, 0, 50)))
PY
echo "make-fuzz-corpus: $(find "$corpus" -name 'seed-*' | wc -l) seeds in $corpus"
