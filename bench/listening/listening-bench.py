#!/usr/bin/python3
"""Hands-free listening measured through the real listening path.

Every figure comes from `marlo-listen` listening to a private PulseAudio
daemon (scripts/pulse-daemon.sh) whose null sink plays the sound in real
time; the real engine (Tovik, or Oreille with --engine) recognises each
utterance; each byte is read from a serial link on a pseudo-terminal (every
byte, in order, with the time it arrived) and each utterance from the JSON
event stream.

The references are made through the same path: each word said alone by
espeak-ng's French voice, heard by marlo-listen (output.wav of the
utterance) and turned into a reference by the engine's -s (one take a
word). The vocabulary is the ten commands of the listening recordings, the
arming word "robot", the sleep word "silence" and the wake word "écoute"
(these three have no byte). The ordinary sound is of other voices.

Parts (--parts, all by default):
  false   false accepts: lanes of ordinary sound, MINUTES each, side by side,
          each on its own daemon with three listeners: arming on (the
          arming word alone set), arming and stop (the stop word too, which
          is sent in every state) and arming off (no listening word). Speech without
          any command: the asterisk prompts of the English and Italian
          speakers, ktuberling's French words, prose read by espeak-ng
          (French, English) and flite (English); music and babble at the
          speech's level. Each real speaker is its own lane.
  hits    20 "robot + command" pairs at 0.5-1.5 s gaps; the same 20
          commands without the arming word; 10 commands after the window
  stop    the stop word in each state: standby, armed, asleep, and said
          0.2 s after a command (while that command is being recognised);
          again with each cycle but stop's made 1 s longer (the engine
          followed by a pause), so that stop waits for another cycle
  background  commands at 20 dB over babble, from the babble's first second

Usage:
  bench/listening/listening-bench.py [--build build/dev] [--minutes 15]
      [--parts false,hits,stop,background] [--engine Tovik|Oreille]
      [--cores 0-3] [--work DIR] [--report DIR/results.json]
The short check: --minutes 1 (about 6 minutes in all, the parts side by side,
the hits' 5 minutes the longest). Run it under `taskset -c 4-14`: the sounds
are made there, the daemons, players and listeners run on --cores.
Needs: pulseaudio, pulseaudio-utils, espeak-ng, flite, sox, util-linux
(taskset), the asterisk and ktuberling packages (scripts/packages/listening-bench.txt).
"""

import argparse
import audioop
import concurrent.futures
import datetime
import gzip
import json
import math
import os
import pty
import random
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PULSE_SCRIPT = os.path.join(ROOT, "scripts", "pulse-daemon.sh")

COMMANDS = [("avance", 5), ("recule", 10), ("gauche", 6), ("droite", 9), ("stop", 0), ("pivote", 1),
            ("tourne", 4), ("lumière", 16), ("sirène", 32), ("alarme", 128)]
ARMING, SLEEP, WAKE, STOP = "robot", "silence", "écoute", "stop"
VOCABULARY = [w for w, _ in COMMANDS] + [ARMING, SLEEP, WAKE]
REFERENCE_VOICE = ("fr", 175)  # espeak-ng voice and speed of the references and the commands said
# Prose and prompts whose words start like one of these are left out: the
# commands, the listening words and their nearest cognates.
EXCLUDED_STEMS = ("avanc", "recul", "gauch", "droit", "stop", "pivot", "tourn", "lumi", "sir", "alarm", "robot",
                  "silen", "écout", "ecout")

ASTERISK = {
    "allison-en": ("/usr/share/asterisk/sounds/en_US_f_Allison",
                   "/usr/share/doc/asterisk-core-sounds-en/core-sounds-en.txt.gz"),
    "carlo-it": ("/usr/share/asterisk/sounds/it_IT_m_Carlo",
                 "/usr/share/doc/asterisk-core-sounds-it/core-sounds-it.txt.gz"),
}
KTUBERLING = "/usr/share/ktuberling/sounds/fr"
# engine -> its build folder, its references' extension, the espeak-ng speeds of a word's takes (the
# commands said are the first)
ENGINES = {"Tovik": ("engine", "mfc", (175,)), "Oreille": ("room-engine", "ref", (175, 160, 190))}
REAL_SPEAKERS = ("allison-en", "carlo-it", "ktuberling-fr")


def log(*words):
    print(*words, file=sys.stderr, flush=True)


def run(command, **kw):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


# ---------------------------------------------------------------- sound ----

def read_samples(path):
    """The samples of any sound file, as 16-bit mono bytes at RATE."""
    with tempfile.NamedTemporaryFile(suffix=".wav") as converted:
        run(["sox", "-D", path, "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer", converted.name])
        with wave.open(converted.name) as w:
            return w.readframes(w.getnframes())


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples)


def silence(seconds):
    return b"\0\0" * int(round(seconds * RATE))


def dbfs(samples):
    r = audioop.rms(samples, 2)
    return 20 * math.log10(r / 32768) if r else -120.0


def at_level(samples, db):
    """The samples scaled so that their RMS level is `db` dBFS."""
    r = audioop.rms(samples, 2)
    return audioop.mul(samples, 2, (32768 * 10 ** (db / 20)) / r) if r else samples


def trimmed(samples, floor_db=-45.0):
    """The samples without the quiet at their start and end (10 ms blocks)."""
    block = RATE // 100 * 2
    blocks = [samples[i:i + block] for i in range(0, len(samples), block)]
    loud = [i for i, b in enumerate(blocks) if dbfs(b) > floor_db]
    if not loud:
        return samples
    return samples[loud[0] * block:(loud[-1] + 1) * block]


def espeak(voice, text, speed=160):
    with tempfile.NamedTemporaryFile(suffix=".wav") as out:
        run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", out.name, text])
        return read_samples(out.name)


def flite(voice, text):
    with tempfile.NamedTemporaryFile(suffix=".wav") as out:
        run(["flite", "-voice", voice, "-t", text, "-o", out.name])
        return read_samples(out.name)


def said_word(word, speed=None):
    voice, default_speed = REFERENCE_VOICE
    return trimmed(espeak(voice, word, speed or default_speed))


def with_floor(track_path, out_path):
    """The track with the listening recordings' floor under it (white noise at -60 dBFS)."""
    seconds = os.path.getsize(track_path) / 2 / RATE + 1
    with tempfile.TemporaryDirectory() as d:
        probe = os.path.join(d, "probe.wav")
        run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", probe, "synth", "2", "whitenoise"])
        with wave.open(probe) as w:
            gain = 10 ** (-60 / 20) * 32768 / audioop.rms(w.readframes(w.getnframes()), 2)
        noise = os.path.join(d, "floor.wav")
        run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", noise, "synth", str(seconds), "whitenoise",
             "vol", "%.6f" % gain])
        run(["sox", "-R", "-m", "-v", "1", track_path, "-v", "1", noise, "-b", "16", out_path, "trim", "0",
             str(seconds - 1)])


class Track:
    """A sound put together piece by piece, with the place of each labelled word."""

    def __init__(self):
        self.samples = bytearray()
        self.labels = []  # (word, begin s, end s)

    def seconds(self):
        return len(self.samples) / 2 / RATE

    def add(self, samples, label=None):
        begin = self.seconds()
        self.samples += samples
        if label:
            self.labels.append((label, begin, self.seconds()))

    def pause(self, seconds):
        self.add(silence(seconds))

    def save(self, path):
        raw = path + ".raw.wav"
        write_wav(raw, bytes(self.samples))
        with_floor(raw, path)
        os.remove(raw)
        with open(path + ".labels.json", "w") as f:
            json.dump(self.labels, f)


# ---------------------------------------------------------------- prose ----

PROSE = {
    "fr": {
        "subjects": ["Le voisin", "Ma sœur", "Le boulanger", "Notre équipe", "La directrice", "Un enfant",
                     "Le médecin", "Mon grand-père", "La classe entière", "Le facteur", "Une amie de Paris",
                     "Le chef de gare", "La musicienne", "Le jardinier", "Notre professeur"],
        "verbs": ["a préparé", "raconte", "attend", "regarde", "a oublié", "cherche", "achète", "répare",
                  "dessine", "écrit", "prépare", "aime beaucoup", "a trouvé", "lit", "visite"],
        "objects": ["une lettre pour sa famille", "le journal du matin", "un gâteau aux pommes",
                    "la vieille maison du village", "les photos de vacances", "un livre sur les oiseaux",
                    "le marché du samedi", "une chanson pour la fête", "la carte de la région",
                    "un panier de légumes", "le train de huit heures", "les fleurs du jardin",
                    "une recette de sa mère", "le film de la semaine", "les nouvelles du pays"],
        "tails": ["avant le déjeuner", "pendant les vacances", "sous la pluie", "avec ses amis",
                  "au bord de la mer", "près de la fontaine", "depuis ce matin", "tous les dimanches",
                  "sans rien dire", "en chantant doucement", "dans la cuisine", "au fond du couloir",
                  "après la réunion", "chaque soir", "malgré le froid"],
        "joins": ["Ensuite", "Puis", "Hier", "Ce matin", "Parfois", "En général", "Cette année", "Plus tard"],
    },
    "en": {
        "subjects": ["The neighbour", "My sister", "The baker", "Our team", "The manager", "A small child",
                     "The doctor", "My grandfather", "The whole class", "The postman", "A friend from London",
                     "The station master", "The singer", "The gardener", "Our teacher"],
        "verbs": ["has prepared", "is telling", "waits for", "is watching", "forgot", "is looking for", "buys",
                  "repairs", "draws", "writes", "is cooking", "really likes", "has found", "reads", "visits"],
        "objects": ["a letter to the family", "the morning paper", "an apple cake", "the old house in the village",
                    "the holiday photographs", "a book about birds", "the Saturday market", "a song for the party",
                    "the map of the county", "a basket of vegetables", "the eight o'clock train",
                    "the flowers in the garden", "a recipe from her mother", "the film of the week",
                    "the news from home"],
        "tails": ["before lunch", "during the holidays", "in the rain", "with some friends", "by the sea",
                  "near the fountain", "since this morning", "every Sunday", "without a word", "while humming",
                  "in the kitchen", "at the end of the corridor", "after the meeting", "every evening",
                  "despite the cold"],
        "joins": ["Then", "Later", "Yesterday", "This morning", "Sometimes", "Usually", "This year", "Afterwards"],
    },
}


def excluded(text):
    return any(w.startswith(EXCLUDED_STEMS) for w in re.findall(r"\w+", text.lower()))


def paragraph(language, rng, sentences=4):
    """A few sentences of ordinary prose without any command."""
    p = PROSE[language]
    out = []
    for i in range(sentences):
        s = "%s %s %s %s." % (rng.choice(p["subjects"]), rng.choice(p["verbs"]), rng.choice(p["objects"]),
                              rng.choice(p["tails"]))
        if i and rng.random() < 0.4:
            s = rng.choice(p["joins"]) + ", " + s[0].lower() + s[1:]
        out.append(s)
    text = " ".join(out)
    assert not excluded(text), text
    return text


# ---------------------------------------------------------------- lanes ----

SPEECH_DB = -20.0  # the level every speech piece is set to (the commands said are set to it too)


def asterisk_prompts(name):
    folder, transcripts = ASTERISK[name]
    prompts = []
    with gzip.open(transcripts, "rt", encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith(";") or ":" not in line:
                continue
            key, text = line.split(":", 1)
            text = re.sub(r"\[.*?\]", "", text).strip()
            path = os.path.join(folder, key.strip() + ".wav")
            if text and not excluded(text) and os.path.exists(path):
                prompts.append(path)
    return sorted(set(prompts))


def fill(track, minutes, pieces, rng, gaps=(0.3, 1.5)):
    """Pieces (callables giving samples and what they say) in turn, with pauses, until the track is
    `minutes` long; each piece labelled, so that a word found in it can be traced to what was said."""
    i = 0
    while track.seconds() < minutes * 60:
        samples, said = pieces[i % len(pieces)]()
        i += 1
        if samples:
            track.add(at_level(samples, SPEECH_DB), said)
            track.pause(rng.uniform(*gaps))


def reading(speak, voice, text):
    return speak(text), "%s: %s" % (voice, text)


def speech_lane(name, minutes, rng):
    track = Track()
    track.pause(1.0)
    if name in ASTERISK:
        pieces = [lambda p=p: (read_samples(p), os.path.basename(p)) for p in asterisk_prompts(name)]
        rng.shuffle(pieces)
    elif name == "ktuberling-fr":
        words = sorted(f for f in os.listdir(KTUBERLING) if f.endswith(".wav") and not excluded(f[:-4]))
        pieces = [lambda p=os.path.join(KTUBERLING, f): (read_samples(p), os.path.basename(p)) for f in words]
        rng.shuffle(pieces)
    elif name == "espeak-fr":
        voices = ["fr+m1", "fr+f2", "fr+m3", "fr+f4", "fr+m7", "fr+f1"]
        pieces = [lambda i=i: reading(lambda t: espeak(voices[i % 6], t, rng.choice([150, 165, 180])),
                                      voices[i % 6], paragraph("fr", rng)) for i in range(600)]
    elif name == "espeak-en":
        voices = ["en-us+m1", "en-gb+f2", "en-us+f3", "en-gb+m3", "en-us+m7", "en-gb+f4"]
        pieces = [lambda i=i: reading(lambda t: espeak(voices[i % 6], t, rng.choice([150, 165, 180])),
                                      voices[i % 6], paragraph("en", rng)) for i in range(600)]
    elif name == "flite-en":
        voices = ["kal", "slt", "awb", "rms"]
        pieces = [lambda i=i: reading(lambda t: flite(voices[i % 4], t), voices[i % 4], paragraph("en", rng))
                  for i in range(600)]
    else:
        raise ValueError(name)
    fill(track, minutes, pieces, rng)
    return track


def music(minutes, rng):
    """Held chords of soft tones under a plucked tune, a new random progression each phrase."""
    notes = ["C", "D", "E", "F", "G", "A", "B"]
    track = Track()
    track.pause(1.0)
    with tempfile.TemporaryDirectory() as d:
        while track.seconds() < minutes * 60:
            root = rng.randrange(7)
            chord = ["%s%d" % (notes[(root + k) % 7], 3 + (root + k) // 7) for k in (0, 2, 4, 7)]
            length = rng.choice([1.0, 1.5, 2.0])
            pad, tune, both = (os.path.join(d, n) for n in ("pad.wav", "tune.wav", "both.wav"))
            run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", pad, "synth", str(length),
                 "sine", chord[0], "sine", chord[1], "sine", chord[2], "triangle", chord[3],
                 "fade", "h", "0.2", str(length), "0.2", "remix", "-"])
            plucks = []
            for _ in range(int(length / 0.25)):
                plucks += ["synth", "0.25", "pluck", rng.choice(chord[1:]) , ":"]
            run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", tune] + plucks[:-1])
            run(["sox", "-R", "-m", "-v", "0.6", pad, "-v", "0.4", tune, both])
            with wave.open(both) as w:
                track.add(w.readframes(w.getnframes()))
    track.samples = bytearray(at_level(bytes(track.samples), SPEECH_DB))
    return track


def babble_samples(seconds, rng, voices=4):
    """Several voices reading different prose at once (French and English)."""
    who = [("espeak", "fr+m3"), ("espeak", "en-gb+f2"), ("flite", "slt"), ("espeak", "fr+f4"),
           ("flite", "awb"), ("espeak", "en-us+m1")]
    mixed = None
    for k in range(voices):
        kind, voice = who[k % len(who)]
        talk = bytearray()
        while len(talk) < seconds * RATE * 2:
            language = "fr" if voice.startswith("fr") else "en"
            text = paragraph(language, rng, 6)
            talk += at_level(espeak(voice, text) if kind == "espeak" else flite(voice, text), SPEECH_DB)
            talk += silence(rng.uniform(0.1, 0.4))
        talk = bytes(talk[:int(seconds * RATE) * 2])
        mixed = talk if mixed is None else audioop.add(mixed, talk, 2)
    return mixed


def babble(minutes, rng):
    track = Track()
    track.pause(1.0)
    track.add(at_level(babble_samples(minutes * 60, rng), SPEECH_DB))
    return track


def hits_track(words, rng):
    """20 arming word + command pairs, the 20 commands alone, 10 commands after the window."""
    commands = [w for w, _ in COMMANDS if w != STOP]
    sequence = [commands[i % len(commands)] for i in range(20)]
    track = Track()
    track.pause(1.0)
    for i, command in enumerate(sequence):
        track.add(words[ARMING], "pair-arming")
        track.pause(0.5 + i / 19)  # 0.5 to 1.5 s
        track.add(words[command], "pair:" + command)
        track.pause(6.0)  # the window (5 s) ends before the next pair
    for command in sequence:
        track.add(words[command], "alone:" + command)
        track.pause(rng.uniform(0.8, 1.5))
    track.pause(5.0)
    for i in range(10):
        track.add(words[ARMING], "late-arming")
        track.pause(5.5 + i * 0.3)  # 5.5 to 8.2 s: after the window
        track.add(words[commands[i % len(commands)]], "late:" + commands[i % len(commands)])
        track.pause(1.0)
    return track


def stop_track(words):
    """The stop word in each state, five times each."""
    track = Track()
    track.pause(1.0)
    for _ in range(5):
        track.add(words[STOP], "stop:standby")
        track.pause(2.0)
    for i in range(5):
        track.add(words[ARMING])
        track.pause(1.0)
        track.add(words[STOP], "stop:armed")
        track.pause(6.0)
    for _ in range(5):
        track.add(words[SLEEP])
        track.pause(1.0)
        track.add(words[STOP], "stop:asleep")
        track.pause(1.0)
        track.add(words[WAKE])
        track.pause(1.5)
    commands = [w for w, _ in COMMANDS if w != STOP]
    for i in range(5):
        track.add(words[ARMING])
        track.pause(0.8)
        track.add(words[commands[i]], "before-stop:" + commands[i])
        track.pause(0.2)
        track.add(words[STOP], "stop:during-cycle")
        track.pause(6.0)
    return track


def slow_cycle_track(words):
    """Stop said 0.2 s after a command whose cycle lasts a second."""
    track = Track()
    track.pause(1.0)
    commands = [w for w, _ in COMMANDS if w != STOP]
    for i in range(5):
        track.add(words[ARMING])
        track.pause(2.5)  # the arming word's own long cycle over
        track.add(words[commands[i]], "before-stop:" + commands[i])
        track.pause(0.2)
        track.add(words[STOP], "stop:during-1s-cycle")
        track.pause(6.0)
    return track


def slow_engine(engine, folder, seconds=1.0):
    """The engine, then a pause for every word but stop: a cycle that lasts, as on a slow board."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, os.path.basename(engine))
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "# %s, then %.1f s more unless its word (output.txt) is %s\n"
                "%s \"$@\"\nstatus=$?\n"
                "[ \"$(cat output.txt 2>/dev/null)\" = %s ] || sleep %.1f\n"
                "exit $status\n" % (os.path.basename(engine), seconds, STOP, shlex_quote(engine), STOP, seconds))
    os.chmod(path, 0o755)
    return path


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def background_track(words, rng, seconds=30.0):
    """Commands at 20 dB over babble that starts at 1 s, from its first second on."""
    commands = [w for w, _ in COMMANDS]
    voice = Track()
    voice.pause(1.0)
    i = 0
    voice.pause(0.2)
    while voice.seconds() < seconds - 1.0:
        w = commands[i % len(commands)]
        i += 1
        voice.add(words[w], "bg:" + w)
        voice.pause(rng.uniform(0.7, 1.0))
    noise = at_level(babble_samples(voice.seconds() - 1.0, rng), SPEECH_DB - 20)
    track = Track()
    track.samples = bytearray(audioop.add(bytes(voice.samples), silence(1.0) + noise[:len(voice.samples) - 2 * RATE], 2))
    track.labels = voice.labels
    return track


# ------------------------------------------------------------- listeners ----

class SerialLink:
    """A pseudo-terminal under a name, as a serial adapter: every byte that arrives, with its time."""

    def __init__(self, path):
        self.path = path
        self.leader, follower = pty.openpty()
        tty.setraw(follower)
        target = os.ttyname(follower)
        os.close(follower)
        os.symlink(target, path)
        self.bytes = []  # (monotonic s, value)
        self.done = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.done:
            ready, _, _ = select.select([self.leader], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.leader, 64)
            except OSError:  # nobody has the follower open yet
                time.sleep(0.02)
                continue
            now = time.monotonic()
            self.bytes += [(now, b) for b in data]

    def close(self):
        self.done = True
        self.thread.join()
        os.close(self.leader)


class Listener:
    """marlo-listen in a folder of its own (config.ini, commandes.txt, output.wav), on a serial link."""

    def __init__(self, name, folder, build, engine, dictionary, env, cores, options):
        self.name = name
        self.folder = folder
        os.makedirs(folder)
        self.program = os.path.join(folder, "marlo-listen")
        shutil.copy(os.path.join(build, "panel", "marlo-listen"), self.program)
        open(os.path.join(folder, "output.txt"), "w").close()
        with open(os.path.join(folder, "commandes.txt"), "w", newline="") as f:
            f.writelines("%s %d\r\n" % c for c in COMMANDS)
        with open(os.path.join(folder, "config.ini"), "w", newline="") as f:
            f.write("\r\n".join([engine, dictionary,
                                 os.path.join(folder, "output.txt"), os.path.join(folder, "commandes.txt"),
                                 "378"]) + "\r\n")
        self.events = os.path.join(folder, "events.jsonl")
        self.link = SerialLink(os.path.join(folder, "ttyROBOT"))
        temp = os.path.join(folder, "tmp")
        os.makedirs(temp)
        environment = dict(env, MARLO_PORT="serial:" + self.link.path, TMPDIR=temp)
        environment.pop("DISPLAY", None)
        self.stderr = open(os.path.join(folder, "stderr.txt"), "w")
        self.process = subprocess.Popen(
            ["taskset", "-c", cores, self.program, "--config", os.path.join(folder, "config.ini"),
             "--events", self.events] + options,
            cwd=folder, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr)

    def read_events(self, kind=None):
        try:
            with open(self.events, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [e for e in lines if kind is None or e["event"] == kind]

    def wait_listening(self, seconds=20):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.read_events("listening"):
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("%s did not start listening; see %s" % (self.name, self.stderr.name))

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.link.close()
        self.stderr.close()


class Daemon:
    def __init__(self, runtime):
        self.runtime = runtime
        out = subprocess.run(["bash", PULSE_SCRIPT, "start", runtime], check=True, capture_output=True, text=True)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime, PULSE_SERVER="unix:%s/native" % runtime)
        assert "PULSE_SERVER" in out.stdout

    def stop(self):
        subprocess.run(["bash", PULSE_SCRIPT, "stop", self.runtime], check=False, capture_output=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


def run_lane(name, wav, listeners, build, engine, dictionary, cores, work, runtime):
    """Plays `wav` in real time into a daemon of its own, heard by each listener (name -> options)."""
    daemon = Daemon(runtime)
    started = []
    try:
        for listener_name, options in listeners.items():
            started.append(Listener(listener_name, os.path.join(work, name, listener_name), build, engine,
                                    dictionary, daemon.env, cores, options))
        for listener in started:
            listener.wait_listening()
        time.sleep(3.0)  # the serial link settles; the input runs
        log("%s: playing %.1f min" % (name, os.path.getsize(wav) / 2 / RATE / 60))
        played_at, played_wall = time.monotonic(), time.time()
        subprocess.run(["taskset", "-c", cores, "paplay", wav], env=daemon.env, check=True)
        time.sleep(3.0)  # the last word's cycle
    finally:
        for listener in started:
            listener.end()
        daemon.stop()
    return {listener.name: {"events": listener.read_events("utterance"), "bytes": listener.link.bytes,
                            "played_at": played_at, "played_wall": played_wall,
                            "lead": played_wall - listening_since(listener)}
            for listener in started}


def listening_since(listener):
    """The wall time of the listener's (first) listening event."""
    return stamp_seconds(listener.read_events("listening")[0]["time"])


# ------------------------------------------------------------ references ----

def make_references(build, engine, folder, words, cores, runtime):
    """Each word said alone through the listening path; its output.wav becomes its reference (ENGINE -s)."""
    os.makedirs(folder, exist_ok=True)
    daemon = Daemon(runtime)
    listener = None
    try:
        listener = Listener("references", os.path.join(folder, "listener"), build, engine,
                            os.path.join(folder, "none.txt"), daemon.env, cores, [])
        return make_each_reference(engine, folder, words, daemon, listener)
    finally:
        if listener:
            listener.end()
        daemon.stop()


def make_each_reference(engine, folder, words, daemon, listener):
    """Each take of each word played alone; the utterance heard becomes its reference (WORD.EXT with one
    take, WORD.N.EXT with more)."""
    listener.wait_listening()
    time.sleep(1.0)
    mfcs = []
    _, extension, speeds = ENGINES[os.path.basename(engine)]
    for word, take in [(w, t) for w in VOCABULARY for t in range(len(speeds))]:
        stem = word if len(speeds) == 1 else "%s.%d" % (word, take + 1)
        clip = os.path.join(folder, "said-%s.wav" % stem)
        track = Track()
        track.pause(1.0)
        track.add(words[word] if take == 0 else at_level(said_word(word, speeds[take]), SPEECH_DB))
        track.pause(1.0)
        track.save(clip)
        heard = len(listener.read_events("utterance"))
        subprocess.run(["paplay", clip], env=daemon.env, check=True)
        end = time.monotonic() + 5
        while len(listener.read_events("utterance")) == heard and time.monotonic() < end:
            time.sleep(0.05)
        time.sleep(0.5)
        if len(listener.read_events("utterance")) != heard + 1:
            raise RuntimeError("%s was not heard as one word" % word)
        wav, mfc = os.path.join(folder, stem + ".wav"), os.path.join(folder, stem + "." + extension)
        shutil.copy(os.path.join(listener.folder, "output.wav"), wav)
        subprocess.run([engine, wav, mfc, "-s"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
        if not os.path.exists(mfc):
            raise RuntimeError("%s made no reference of %s" % (engine, word))
        mfcs.append(mfc)
    dictionary = os.path.join(folder, "dictionary.txt")
    with open(dictionary, "w") as f:
        f.writelines(m + "\n" for m in mfcs)
    return dictionary


# --------------------------------------------------------------- figures ----

def per_hour(count, seconds):
    return count * 3600.0 / seconds


def heard_in(result, labels, events):
    """What was being said when each event's word was heard: the labelled piece its end falls in, found by
    the wall clock (the events' own start runs behind the track by the sound not heard during cycles)."""
    played_wall = result.get("played_wall")
    if played_wall is None and result["events"]:  # an older run: from its first event
        first = result["events"][0]
        played_wall = stamp_seconds(first["time"]) - (first["start"] + first["length"] - result["lead"]) - 0.2
    out = []
    for e in events:
        end = stamp_seconds(e["time"]) - played_wall - 0.2  # the hangover and the cycle
        piece = next(((text, begin, stop) for text, begin, stop in labels if begin - 0.5 <= end <= stop + 0.5), None)
        out.append((e, near_word(piece, end - e["length"] / 2) if piece else "?"))
    return out


def near_word(piece, at):
    """The piece's text with the words around `at` (placed by the share of its length, as the reading goes
    at an even pace) marked: a guess at what was taken for the word."""
    text, begin, stop = piece
    words = text.split(" ")
    share = min(max((at - begin) / max(stop - begin, 1e-3), 0.0), 1.0)
    i = int(share * (len(words) - 1))
    return "%s [%s] (%.1f s into it)" % (text, " ".join(words[max(i - 1, 0):i + 2]), at - begin)


def stamp_seconds(stamp):
    return datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ").replace(
        tzinfo=datetime.timezone.utc).timestamp()


def report_false(results, seconds_by_lane, labels_by_lane):
    print("\nFalse accepts (ordinary sound, no command said)")
    print("%-14s %7s | %-36s | %s" % ("sound", "minutes", "arming on: arming events, bytes", "arming off: bytes, their words"))
    totals = {}
    for lane, result in results.items():
        seconds = seconds_by_lane[lane]
        on, off = result["arming-on"], result["arming-off"]
        arming = [e for e in on["events"] if e.get("control") == "arming"]
        on_bytes, off_bytes = len(on["bytes"]), len(off["bytes"])
        off_words = [e["word"] for e in off["events"] if e.get("byte") is not None]
        print("%-14s %7.1f | %3d (%5.2f/h), %3d bytes (%5.2f/h) | %3d bytes (%5.2f/h)  %s" % (
            lane, seconds / 60, len(arming), per_hour(len(arming), seconds), on_bytes, per_hour(on_bytes, seconds),
            off_bytes, per_hour(off_bytes, seconds), " ".join(sorted(off_words))))
        if "arming-and-stop" in result:
            with_stop = result["arming-and-stop"]
            print("%-14s %7s | with the stop word too: %3d bytes (%5.2f/h), arming events %d" % (
                "", "", len(with_stop["bytes"]), per_hour(len(with_stop["bytes"]), seconds),
                sum(1 for e in with_stop["events"] if e.get("control") == "arming")))
        kind = "music, babble" if lane in ("music", "babble") else (
            "real speakers" if lane in REAL_SPEAKERS else "synthetic voices")
        t = totals.setdefault(kind, [0, 0, 0, 0.0])
        t[0] += len(arming)
        t[1] += on_bytes
        t[2] += off_bytes
        t[3] += seconds
    for kind, (arming, on_bytes, off_bytes, seconds) in totals.items():
        print("%-14s %7.1f | %3d (%5.2f/h), %3d bytes (%5.2f/h) | %3d bytes (%5.2f/h)" % (
            kind, seconds / 60, arming, per_hour(arming, seconds), on_bytes, per_hour(on_bytes, seconds),
            off_bytes, per_hour(off_bytes, seconds)))
    print("utterances heard (arming off):",
          ", ".join("%s %d" % (lane, len(r["arming-off"]["events"])) for lane, r in results.items()))
    for lane, result in results.items():
        for listener in [n for n in ("arming-on", "arming-and-stop", "arming-off") if n in result]:
            taken = [e for e in result[listener]["events"] if e.get("byte") is not None or e.get("control")]
            for e, said in heard_in(result[listener], labels_by_lane[lane], taken):
                print("  %s, %s: %s (distance %s, margin %s) in \"%s\"" % (
                    lane, listener, e["word"], e.get("distance"), e.get("margin"), said))


def matched(labels, events, lead):
    """Each labelled word with the event of the utterance heard over it, in order. An event's start counts
    the sound heard since the start of listening, which runs behind the track by the sound not heard while
    an utterance waits for a cycle: the offset (`lead` at first) follows each match."""
    out = []
    shift, next_event = lead, 0
    for label, begin, end in labels:
        hit = None
        for i in range(next_event, len(events)):
            s = events[i]["start"] - shift
            if s > end + 0.3:
                break
            if s + events[i]["length"] > begin - 0.3:
                hit = events[i]
                next_event = i + 1
                shift = hit["start"] - begin
                break
        out.append((label, begin, end, hit))
    return out


def align(labels, result):
    return matched(labels, result["events"], result["lead"])


def bytes_after(link_bytes, t0, t1):
    return [(t, b) for t, b in link_bytes if t0 <= t < t1]


def report_hits(result, labels):
    events, link = result["events"], result["bytes"]
    played_at = result["played_at"]
    rows = align(labels, result)
    values = dict(COMMANDS)
    print("\nHits (arming word \"robot\", window 5 s)")
    pairs = [r for r in rows if r[0].startswith("pair:")]
    alone = [r for r in rows if r[0].startswith("alone:")]
    late = [r for r in rows if r[0].startswith("late:")]
    expected = [values[r[0].split(":")[1]] for r in pairs]
    first_alone = alone[0][1] if alone else 1e9
    got = [b for t, b in link if t < played_at + first_alone - 0.5]
    right = sum(1 for r in pairs if r[3] and r[3].get("byte") == values[r[0].split(":")[1]])
    print("  armed commands: %d of %d right; bytes on the link in order: %s" % (
        right, len(pairs), "yes" if got == expected else "no (%s, expected %s)" % (got, expected)))
    for label, begin, end, e in pairs:
        if not e or e.get("byte") != values[label.split(":")[1]]:
            print("    missed %s at %.1f s: %s" % (label, begin, describe(e)))
    after_alone = [b for t, b in link if played_at + first_alone - 0.5 <= t < played_at + (late[0][1] if late else 1e9) - 0.5]
    print("  the same commands without the arming word: %d bytes; refusals: %s" % (
        len(after_alone), summary(r[3] for r in alone)))
    late_bytes = [b for t, b in link if late and t >= played_at + late[0][1] - 0.5]
    print("  commands after the window (5.5 to 8.2 s after the arming word): %d bytes; refusals: %s" % (
        len(late_bytes), summary(r[3] for r in late)))


def describe(e):
    if not e:
        return "not heard as a word"
    if "reason" in e:
        return "%s, distance %s" % (e["reason"], e.get("distance"))
    return "taken for %s, distance %s" % (e.get("word"), e.get("distance"))


def summary(events):
    counts = {}
    for e in events:
        key = "unheard" if not e else e.get("reason", "accepted:%s" % e.get("word"))
        counts[key] = counts.get(key, 0) + 1
    return ", ".join("%s %d" % kv for kv in sorted(counts.items()))


def report_stop(result, labels, title=""):
    events, link = result["events"], result["bytes"]
    played_at = result["played_at"]
    rows = align(labels, result)
    print("\nStop in each state %s\n(end of the word as played -> its byte on the serial link; the event's latency_ms)" % title)
    by_state = {}
    for label, begin, end, e in rows:
        if not label.startswith("stop:"):
            continue
        state = label.split(":")[1]
        zero = [t for t, b in link if b == 0 and played_at + end - 0.05 <= t < played_at + end + 3.0]
        on_link = (zero[0] - played_at - end) * 1000 if zero else None
        by_state.setdefault(state, []).append((on_link, e))
    for state, cases in by_state.items():
        links = [c[0] for c in cases if c[0] is not None]
        latencies = [c[1]["latency_ms"] for c in cases if c[1] and c[1].get("latency_ms") is not None]
        heard_in = sorted({c[1].get("state", "?") for c in cases if c[1]})
        print("  %-13s %d of %d sent; on the link %s ms (max %s); latency_ms %s (max %s); heard in %s" % (
            state, len(links), len(cases), fmt(statistics.median(links)) if links else "-",
            fmt(max(links)) if links else "-", fmt(statistics.median(latencies)) if latencies else "-",
            fmt(max(latencies)) if latencies else "-", ",".join(heard_in)))
    before = [r for r in rows if r[0].startswith("before-stop:")]
    print("  the commands said 0.2 s before stop: %s" % summary(r[3] for r in before))


def fmt(v):
    return "%.0f" % v


def report_background(result, labels, title):
    rows = align(labels, result)
    values = dict(COMMANDS)
    print("\nCommands at 20 dB over babble starting at 1.0 s (%s)" % title)
    line = []
    first_run = None
    for label, begin, end, e in rows:
        word = label.split(":")[1]
        ok = bool(e) and e.get("byte") == values[word] and e.get("word") == word
        line.append("%.1f %s" % (begin - 1.0, "ok" if ok else "MISS(%s)" % (describe(e))))
        if ok and first_run is None:
            first_run = begin - 1.0
        if not ok:
            first_run = None
    for item in line:
        print("  " + item)
    right = sum(1 for r in rows if r[3] and r[3].get("byte") == values[r[0].split(":")[1]])
    heard_from = None
    for label, begin, end, e in rows:
        heard_from = (begin - 1.0 if heard_from is None else heard_from) if e else None
    print("  %d of %d right, %d heard as a word of their own; every command heard as a word from %s s after "
          "the babble began, every command right from %s s" % (
              right, len(rows), sum(1 for r in rows if r[3]), "%.1f" % heard_from if heard_from is not None else "(never)",
              "%.1f" % first_run if first_run is not None else "(never)"))


# ------------------------------------------------------------------ main ----

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--minutes", type=float, default=15.0, help="length of each false-accept lane")
    parser.add_argument("--parts", default="false,hits,stop,background")
    parser.add_argument("--lanes", default="allison-en,carlo-it,ktuberling-fr,espeak-fr,espeak-en,flite-en,music,babble")
    parser.add_argument("--cores", default="0-3", help="the cores the daemons, players and listeners run on")
    parser.add_argument("--work", help="keep the sounds, events and references in this folder")
    parser.add_argument("--seed", type=int, default=26)
    parser.add_argument("--engine", default="Tovik", choices=sorted(ENGINES))
    parser.add_argument("--report", metavar="RESULTS", help="print the figures of an earlier run's results.json")
    args = parser.parse_args()
    if args.report:
        with open(args.report) as f:
            report(json.load(f))
        return
    parts = set(args.parts.split(","))
    build = os.path.abspath(args.build)
    for program in ("panel/marlo-listen", "%s/%s" % (ENGINES[args.engine][0], args.engine)):
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit("listening-bench: %s not built in %s" % (program, build))
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="listening-bench-")
    os.makedirs(work, exist_ok=True)
    runtime = "/tmp/mlb-%d" % os.getpid()
    started = time.time()

    log("the words said (espeak-ng %s at %d)" % REFERENCE_VOICE)
    words = {w: at_level(said_word(w), SPEECH_DB) for w in VOCABULARY}
    engine = os.path.join(build, ENGINES[args.engine][0], args.engine)
    dictionary = make_references(build, engine, os.path.join(work, "references"), words, args.cores, runtime + "-ref")

    tracks = {}
    rng = random.Random(args.seed)
    lanes = [l for l in args.lanes.split(",") if l] if "false" in parts else []

    def prepare(lane):
        r = random.Random("%d-%s" % (args.seed, lane))
        if lane == "music":
            t = music(args.minutes, r)
        elif lane == "babble":
            t = babble(args.minutes, r)
        else:
            t = speech_lane(lane, args.minutes, r)
        path = os.path.join(work, "sound-%s.wav" % lane)
        t.save(path)
        return lane, path, t

    jobs = list(lanes)
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        futures = [pool.submit(prepare, lane) for lane in jobs]
        if "hits" in parts:
            t = hits_track(words, rng)
            t.save(os.path.join(work, "sound-hits.wav"))
            tracks["hits"] = (os.path.join(work, "sound-hits.wav"), t)
        if "stop" in parts:
            t = stop_track(words)
            t.save(os.path.join(work, "sound-stop.wav"))
            tracks["stop"] = (os.path.join(work, "sound-stop.wav"), t)
            t = slow_cycle_track(words)
            t.save(os.path.join(work, "sound-stop-slow.wav"))
            tracks["stop-slow"] = (os.path.join(work, "sound-stop-slow.wav"), t)
        if "background" in parts:
            t = background_track(words, rng)
            t.save(os.path.join(work, "sound-background.wav"))
            tracks["background"] = (os.path.join(work, "sound-background.wav"), t)
        for f in futures:
            lane, path, t = f.result()
            tracks[lane] = (path, t)
    log("sounds ready after %.0f s" % (time.time() - started))

    full = ["--arming-word", ARMING, "--stop-word", STOP, "--sleep-word", SLEEP, "--wake-word", WAKE]
    plans = {lane: {"arming-on": ["--arming-word", ARMING], "arming-and-stop": ["--arming-word", ARMING, "--stop-word", STOP],
                    "arming-off": []} for lane in lanes}
    if "hits" in parts:
        plans["hits"] = {"words": full}
    if "stop" in parts:
        plans["stop"] = {"words": full}
        plans["stop-slow"] = {"words": full}
    if "background" in parts:
        plans["background"] = {"plain": []}
    engines = {name: engine for name in plans}
    if "stop" in parts:
        engines["stop-slow"] = slow_engine(engine, os.path.join(work, "slow-engine"))
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(plans)) as pool:
        futures = {pool.submit(run_lane, name, tracks[name][0], listeners, build, engines[name], dictionary, args.cores, work,
                               "%s-%d" % (runtime, i)): name for i, (name, listeners) in enumerate(plans.items())}
        for f in concurrent.futures.as_completed(futures):
            results[futures[f]] = f.result()

    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    saved = {"engine": args.engine, "results": results, "lanes": lanes, "parts": sorted(parts), "cores": args.cores, "load": load,
             "seconds": time.time() - started,
             "tracks": {name: {"labels": t.labels, "seconds": t.seconds()} for name, (_, t) in tracks.items()}}
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump(saved, f)
    report(saved)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


def report(saved):
    results, lanes, tracks, parts = saved["results"], saved["lanes"], saved["tracks"], set(saved["parts"])
    print("listening-bench: %s, %d lanes side by side on cores %s, load average %s at the end, %.0f s in all" % (
        saved["engine"], len(results), saved["cores"], saved["load"], saved["seconds"]))
    if lanes:
        report_false({l: results[l] for l in lanes}, {l: tracks[l]["seconds"] for l in lanes},
                     {l: tracks[l]["labels"] for l in lanes})
    if "hits" in parts:
        report_hits(results["hits"]["words"], tracks["hits"]["labels"])
    if "stop" in parts:
        report_stop(results["stop"]["words"], tracks["stop"]["labels"])
        report_stop(results["stop-slow"]["words"], tracks["stop-slow"]["labels"], "(the commands' cycle made 1 s longer)")
    if "background" in parts:
        report_background(results["background"]["plain"], tracks["background"]["labels"], "no listening word")


if __name__ == "__main__":
    main()
