#!/usr/bin/env bash
# Makes the bundled vocabulary: one reference recording per word and a few
# other recordings of each word (another voice variant, another speed), all
# mono 16-bit PCM at 22050 Hz, the only format the engine accepts.
# Needs espeak-ng and sox. Run from anywhere; writes beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
words=(avance recule gauche droite stop)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# speak VOICE SPEED WORD OUT: one word through espeak-ng, converted by sox.
speak() {
  espeak-ng -v "$1" -s "$2" -w "$work/raw.wav" "$3"
  sox "$work/raw.wav" -r 22050 -c 1 -b 16 "$4"
}

mkdir -p "$here/references" "$here/tests"
for word in "${words[@]}"; do
  speak fr 175 "$word" "$here/references/$word.wav"
  speak fr+m3 175 "$word" "$here/tests/$word-m3.wav"
  speak fr 130 "$word" "$here/tests/$word-slow.wav"
  speak fr+f2 200 "$word" "$here/tests/$word-f2-fast.wav"
done

printf 'avance 5\r\nrecule 10\r\ngauche 6\r\ndroite 9\r\nstop 0\r\n' > "$here/commandes.txt"
