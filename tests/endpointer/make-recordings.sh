#!/usr/bin/env bash
# Makes the recordings the endpointer's settings were chosen on, and that its
# tests and the hands-free listening tests play: ten spoken commands with
# pauses over a quiet noise floor, the floor alone, soft music and babble,
# a cough and a click before a command. All mono 16-bit PCM at 22050 Hz.
# Needs espeak-ng and sox; repeatable (sox -R). Usage: make-recordings.sh OUTDIR
set -euo pipefail
out=${1:?usage: make-recordings.sh OUTDIR}
mkdir -p "$out/words"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
format=(-r 22050 -c 1 -b 16 -e signed-integer)

# The ten-word vocabulary and the byte of each word.
words=(avance recule gauche droite stop pivote tourne lumière sirène alarme)
values=(5 10 6 9 0 1 4 16 32 128)
# The pauses between the commands, seconds.
pauses=(0.5 0.8 1.2 1.5 0.6 1.0 1.4 0.7 0.9 1.1)

rms() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
samples() { soxi -s "$1"; }
# to_level IN OUT DB: IN scaled so that its RMS level is DB dBFS.
to_level() {
  local gain
  gain=$(awk -v r="$(rms "$1")" -v db="$3" 'BEGIN { printf "%.6f", 10 ^ (db / 20) / r }')
  sox -R "$1" "${format[@]}" "$2" vol "$gain"
}
silence() { sox -R -n "${format[@]}" "$2" trim 0 "$1"; }
# floor SECONDS OUT: white noise at -60 dBFS.
floor() {
  sox -R -n "${format[@]}" "$work/noise.wav" synth "$1" whitenoise
  to_level "$work/noise.wav" "$2" -60
}
# over_floor IN OUT: IN with the -60 dBFS floor under it, as long as IN.
over_floor() {
  floor "$(soxi -D "$1")" "$work/under.wav"
  sox -R -m -v 1 "$1" -v 1 "$work/under.wav" "${format[@]}" "$2"
}

: > "$out/commandes.txt"
for i in "${!words[@]}"; do
  espeak-ng -v fr -s 175 -w "$work/raw.wav" "${words[$i]}"
  sox -R "$work/raw.wav" "${format[@]}" "$out/words/${words[$i]}.wav"
  printf '%s %s\r\n' "${words[$i]}" "${values[$i]}" >> "$out/commandes.txt"
done

# commands.wav: one second of floor, then each command and its pause; the
# labels give each command's place in samples (word, first, end).
parts=("$work/lead.wav")
silence 1.0 "$work/lead.wav"
at=$(samples "$work/lead.wav")
: > "$out/commands-labels.txt"
for i in "${!words[@]}"; do
  w="$out/words/${words[$i]}.wav"
  n=$(samples "$w")
  echo "${words[$i]} $at $((at + n))" >> "$out/commands-labels.txt"
  silence "${pauses[$i]}" "$work/pause$i.wav"
  parts+=("$w" "$work/pause$i.wav")
  at=$((at + n + $(samples "$work/pause$i.wav")))
done
sox -R "${parts[@]}" "$work/track.wav"
over_floor "$work/track.wav" "$out/commands.wav"
# The same commands said 20 dB softer (a speaker further away), same floor.
sox -R "$work/track.wav" "$work/track-soft.wav" vol -20 dB
over_floor "$work/track-soft.wav" "$out/commands-soft.wav"
cp "$out/commands-labels.txt" "$out/commands-soft-labels.txt"

floor 60 "$out/floor.wav"

# Each word said alone over the floor, a second before and after: what the
# references are made from.
mkdir -p "$out/said"
silence 1.0 "$work/second.wav"
for w in "${words[@]}"; do
  sox -R "$work/second.wav" "$out/words/$w.wav" "$work/second.wav" "$work/alone.wav"
  over_floor "$work/alone.wav" "$out/said/$w.wav"
done

# Soft music: held chords of soft tones under a plucked tune, looped to a
# minute, after two seconds of the floor alone (the music starts while the
# listening runs).
phrase=()
for chord in "C4 E4 G4 C5" "A3 C4 E4 A4" "F3 A3 C4 F4" "G3 B3 D4 G4" "E3 G3 B3 E4" "D3 F3 A3 D4" "F3 A3 C4 A4" "G3 B3 D4 B4"; do
  read -r a b c d <<< "$chord"
  n=${#phrase[@]}
  sox -R -n "${format[@]}" "$work/pad-$n.wav" synth 2.0 sine "$a" sine "$b" sine "$c" triangle "$d" \
    fade h 0.4 2.0 0.4 remix -
  sox -R -n "${format[@]}" "$work/tune-$n.wav" synth 0.5 pluck "$d" synth 0.5 pluck "$c" vol 0.5 \
    : synth 0.5 pluck "$b" vol 0.5 : synth 0.5 pluck "$d" vol 0.5 : synth 0.5 pluck "$c" vol 0.5 
  sox -R -m -v 0.6 "$work/pad-$n.wav" -v 0.4 "$work/tune-$n.wav" "${format[@]}" "$work/chord-$n.wav"
  phrase+=("$work/chord-$n.wav")
done
sox -R "${phrase[@]}" "$work/phrase.wav"
sox -R "$work/phrase.wav" "$work/music-loud.wav" repeat 4 trim 0 60
to_level "$work/music-loud.wav" "$work/music-soft.wav" -30
silence 2.0 "$work/two.wav"
sox -R "$work/two.wav" "$work/music-soft.wav" "$work/music.wav"
over_floor "$work/music.wav" "$out/music.wav"

# Babble: six voices reading at once, each its own text, at -30 dBFS, after
# two seconds of the floor alone.
texts=(
  "Le robot traverse la salle et revient vers la porte pendant que nous parlons de tout et de rien."
  "Demain il fera beau sur la côte, mais la pluie reviendra dans la soirée sur les collines."
  "La réunion commence à dix heures, apportez vos notes et le rapport de la semaine dernière."
  "Il a acheté du pain, des pommes et un journal avant de prendre le train de sept heures."
  "Nous avons visité le musée, puis nous avons marché longtemps le long de la rivière."
  "Le cuisinier prépare une soupe de légumes et une tarte aux fruits pour le dîner."
)
voices=(fr+m1 fr+f2 fr+m3 fr+f4 fr+m7 fr+f1)
mix=()
for i in "${!texts[@]}"; do
  espeak-ng -v "${voices[$i]}" -s 160 -w "$work/talk.wav" "${texts[$i]} ${texts[$(((i + 1) % 6))]}"
  sox -R "$work/talk.wav" "${format[@]}" "$work/talk-$i.wav" repeat 12 trim "$i.3" 60
  mix+=(-v 0.3 "$work/talk-$i.wav")
done
sox -R -m "${mix[@]}" "$work/babble-loud.wav"
to_level "$work/babble-loud.wav" "$work/babble-soft.wav" -30
sox -R "$work/two.wav" "$work/babble-soft.wav" "$work/babble.wav"
over_floor "$work/babble.wav" "$out/babble.wav"

# A cough (two bursts of shaped noise) and a click (3 ms), each followed by
# a command.
sox -R -n "${format[@]}" "$work/burst.wav" synth 0.18 pinknoise sinc 300-2500 fade q 0.01 0.18 0.15 vol 0.7
silence 0.08 "$work/gap.wav"
sox -R "$work/burst.wav" "$work/gap.wav" "$work/burst.wav" "$work/cough.wav"
sox -R -n "${format[@]}" "$work/click.wav" synth 0.003 square 1000 vol 0.8
silence 1.0 "$work/one.wav"
silence 0.8 "$work/pause-cough.wav"
silence 0.6 "$work/pause-click.wav"
sox -R "$work/one.wav" "$work/cough.wav" "$work/pause-cough.wav" "$out/words/avance.wav" "$work/one.wav" "$work/t1.wav"
over_floor "$work/t1.wav" "$out/cough-command.wav"
sox -R "$work/one.wav" "$work/click.wav" "$work/pause-click.wav" "$out/words/droite.wav" "$work/one.wav" "$work/t2.wav"
over_floor "$work/t2.wav" "$out/click-command.wav"

# Commands over a background that starts while listening: two seconds of
# the floor, then six-voice babble, white noise or a fan (a dull rush and its
# hum) 20 dB under the words, and from half a second after it starts the ten
# commands twice over with their pauses. NAME-labels.txt gives each command's
# place, NAME-onset.txt the sample where the background starts.
said=()
for w in "${words[@]}"; do said+=("$out/words/$w.wav"); done
# The words' level with the synthesiser's silences left out.
sox -R "${said[@]}" "$work/said.wav" silence 1 0.01 1% -1 0.01 1%
word_db=$(awk -v r="$(rms "$work/said.wav")" 'BEGIN { printf "%.2f", 20 * log(r) / log(10) }')
onset=$((2 * 22050))
silence 2.5 "$work/lead-bg.wav"
parts=("$work/lead-bg.wav")
at=$(samples "$work/lead-bg.wav")
: > "$work/bg-labels.txt"
for round in 0 1; do
  for i in "${!words[@]}"; do
    w="$out/words/${words[$i]}.wav"
    n=$(samples "$w")
    echo "${words[$i]} $at $((at + n))" >> "$work/bg-labels.txt"
    parts+=("$w" "$work/pause$i.wav")
    at=$((at + n + $(samples "$work/pause$i.wav")))
  done
done
sox -R "${parts[@]}" "$work/bg-track.wav"
length=$(soxi -D "$work/bg-track.wav")
sox -R -n "${format[@]}" "$work/white-loud.wav" synth "$length" whitenoise
sox -R -n "${format[@]}" "$work/rush.wav" synth "$length" pinknoise highpass 60 lowpass 1500
sox -R -n "${format[@]}" "$work/hum.wav" synth "$length" sine 100
sox -R -m -v 1 "$work/rush.wav" -v 0.3 "$work/hum.wav" "$work/fan-loud.wav"
sox -R "$work/babble-loud.wav" "$work/babble-long.wav" trim 0 "$length"
for name in babble white fan; do
  to_level "$work/$name-$([ $name = babble ] && echo long || echo loud).wav" "$work/bg.wav" "$(awk -v d="$word_db" 'BEGIN { print d - 20 }')"
  sox -R "$work/two.wav" "$work/bg.wav" "$work/bg-late.wav" trim 0 "$length"
  sox -R -m -v 1 "$work/bg-track.wav" -v 1 "$work/bg-late.wav" "${format[@]}" "$work/mixed.wav"
  over_floor "$work/mixed.wav" "$out/$name-commands.wav"
  cp "$work/bg-labels.txt" "$out/$name-commands-labels.txt"
  echo "$onset" > "$out/$name-commands-onset.txt"
done
