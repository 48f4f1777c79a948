#!/usr/bin/python3
"""Recognition accuracy of the engines on recorded and synthetic speech.

Every engine runs through its real command line: one reference per word
made with -s, every other take recognised with -d against the dictionary,
and the result read from output.txt. Each take of a word is its reference in
turn (rotation), the other words' references turning with it; each test is
recognised twice: against
the whole vocabulary (correct, wrong, rejected) and against the vocabulary
without its own word (a foreign word: accepted or rejected). PocketSphinx,
speaker-independent with a grammar of the words, runs on the English sets
in the same pass, each decoder in a process of its own.

Every real speaker is reported on its own and the synthetic voices apart,
and the goals are judged per real speaker. Random draws (silences, noise)
are seeded by the condition and the take's name in the cache, not its path.

Data (Debian packages, see scripts/packages/accuracy-bench.txt):
  en     asterisk-core-sounds-en-wav: prompts whose transcript is the same
         one or two words (transcripts from asterisk-core-sounds-en)
  it     asterisk-core-sounds-it-wav: the Italian prompts, grouped alike
         (transcripts from asterisk-core-sounds-it)
  fr     ktuberling-data sounds/fr: object names recorded for several themes
  synth  ten English commands from flite, festival and espeak-ng, four
         takes each (rate and pitch varied); each voice is its own speaker
"""

import argparse
import collections
import concurrent.futures
import gzip
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import wave

import numpy as np

RATE = 22050
# set name -> (speaker, prompt folder, transcripts)
ASTERISK = {
    "en": ("allison", "/usr/share/asterisk/sounds/en_US_f_Allison",
           "/usr/share/doc/asterisk-core-sounds-en/core-sounds-en.txt.gz"),
    "it": ("carlo", "/usr/share/asterisk/sounds/it_IT_m_Carlo",
           "/usr/share/doc/asterisk-core-sounds-it/core-sounds-it.txt.gz"),
}
REAL_SETS = ("en", "it", "fr")
KTUBERLING = "/usr/share/ktuberling/sounds/fr"
PS_MODEL = "/usr/share/pocketsphinx/model/en-us"
SYNTH_WORDS = ["forward", "backward", "left", "right", "stop", "faster", "slower", "lights", "music", "home"]
BABBLE_TEXT = [
    ("en-us", "The quick brown fox jumps over the lazy dog while the children play in the garden."),
    ("en-gb+m3", "Please remember to bring the documents to the meeting on Thursday afternoon."),
    ("fr+f2", "Le petit chat dort sur le canapé pendant que la pluie tombe doucement dehors."),
    ("de+m1", "Wir fahren morgen früh mit dem Zug nach Berlin und besuchen unsere Freunde."),
    ("es+f3", "La cena estará lista a las ocho y después veremos una película en casa."),
    ("en-us+f4", "Several engineers discussed the results of the experiment for a long time."),
]


# ---------------------------------------------------------------- data sets

class Speaker:
    """One speaker's vocabulary: word -> list of clean 22050 Hz takes."""

    def __init__(self, set_name, name, language):
        self.set_name = set_name
        self.name = name
        self.language = language
        self.words = collections.OrderedDict()

    @property
    def key(self):
        return "%s/%s" % (self.set_name, self.name)

    @property
    def real(self):
        return self.set_name in REAL_SETS


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def convert(src, dst):
    """22050 Hz, mono, 16-bit, without dither."""
    if not os.path.exists(dst):
        run(["sox", "-D", src, "-r", str(RATE), "-b", "16", "-c", "1", dst])


def word_id(text):
    return text.replace(" ", "-")


def asterisk_speaker(cache, set_name):
    """Prompts whose whole transcript is the same one or two words. Transcripts
    with digits are left out ("H.323" is not the letter h), and so are those
    whose accented letters were lost to "?"; identical files count once."""
    speaker_name, folder, transcripts = ASTERISK[set_name]
    groups = collections.OrderedDict()
    with gzip.open(transcripts, "rt", encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith(";") or ":" not in line:
                continue
            name, text = line.split(":", 1)
            text = re.sub(r"\[.*?\]", "", text).strip()
            if not text or re.search(r"[\d?\ufffd]", text):
                continue
            words = re.sub(r"[^\w' ]|_", " ", text.lower()).split()
            if 1 <= len(words) <= 2 and os.path.exists(os.path.join(folder, name.strip() + ".wav")):
                groups.setdefault(" ".join(words), []).append(name.strip())
    speaker = Speaker(set_name, speaker_name, set_name)
    for text, names in sorted(groups.items()):
        distinct = collections.OrderedDict()
        for name in names:
            digest = hashlib.md5(open(os.path.join(folder, name + ".wav"), "rb").read()).hexdigest()
            distinct.setdefault(digest, name)
        if len(distinct) < 2:
            continue
        takes = []
        for name in distinct.values():
            dst = os.path.join(cache, set_name, name.replace("/", "_") + ".wav")
            convert(os.path.join(folder, name + ".wav"), dst)
            takes.append(dst)
        speaker.words[text] = takes
    return speaker


def ktuberling_speaker(cache):
    """Object names recorded again for another theme (identical files once)."""
    groups = collections.OrderedDict()
    for f in sorted(os.listdir(KTUBERLING)):
        if not f.endswith(".wav"):
            continue
        word = f[:-4].split("_")[-1]
        digest = hashlib.md5(open(os.path.join(KTUBERLING, f), "rb").read()).hexdigest()
        groups.setdefault(word, collections.OrderedDict()).setdefault(digest, f)
    speaker = Speaker("fr", "ktuberling", "fr")
    for word, files in groups.items():
        if len(files) < 2:
            continue
        takes = []
        for f in files.values():
            dst = os.path.join(cache, "fr", f)
            convert(os.path.join(KTUBERLING, f), dst)
            takes.append(dst)
        speaker.words[word] = takes
    return speaker


def synth_speakers(cache):
    """Each synthesiser is a speaker; its four takes differ in rate and pitch."""
    variants = [(1.0, 0), (1.25, 0), (0.85, 0), (1.0, 1)]
    out = []
    for synth in ["espeak", "flite", "festival"]:
        speaker = Speaker("synth", synth, "en")
        for word in SYNTH_WORDS:
            takes = []
            for k, (stretch, pitch) in enumerate(variants):
                raw = os.path.join(cache, "synth", "%s-%s-%d.raw.wav" % (synth, word, k))
                dst = os.path.join(cache, "synth", "%s-%s-%d.wav" % (synth, word, k))
                if not os.path.exists(dst):
                    if synth == "espeak":
                        run(["espeak-ng", "-v", "en-us", "-s", str(int(160 / stretch)),
                             "-p", str(50 + 25 * pitch), "-w", raw, word])
                    elif synth == "flite":
                        run(["flite", "-voice", "slt", "--setf", "duration_stretch=%g" % stretch,
                             "--setf", "int_f0_target_mean=%d" % (170 + 40 * pitch), "-t", word, "-o", raw])
                    else:
                        run(["text2wave", "-o", raw, "-eval",
                             "(Parameter.set 'Duration_Stretch %g)" % stretch] +
                            (["-eval", "(set! int_general_params (list (list 'f0_mean 140)))"] if pitch else []),
                            input=word.encode())
                    convert(raw, dst)
                    os.remove(raw)
                takes.append(dst)
            speaker.words[word] = takes
        out.append(speaker)
    return out


# ---------------------------------------------------------------- signals

def read_wav(path):
    with wave.open(path, "rb") as w:
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0


def write_wav(path, x):
    pcm = np.clip(np.round(x * 32768.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def speech_power(x):
    """Mean power of the frames within 30 dB of the loudest (the word itself)."""
    n = 441
    frames = x[: len(x) // n * n].reshape(-1, n)
    p = (frames ** 2).mean(axis=1)
    if len(p) == 0 or p.max() <= 0:
        return 1e-12
    return p[p >= p.max() * 1e-3].mean()


def white(rng, n):
    return rng.standard_normal(n)


def pink(rng, n):
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.arange(len(spectrum))
    f[0] = 1
    return np.fft.irfft(spectrum / np.sqrt(f), n)


class Babble:
    def __init__(self, cache):
        path = os.path.join(cache, "babble.wav")
        if not os.path.exists(path):
            parts = []
            for k, (voice, text) in enumerate(BABBLE_TEXT):
                raw = os.path.join(cache, "babble-%d.raw.wav" % k)
                one = os.path.join(cache, "babble-%d.wav" % k)
                run(["espeak-ng", "-v", voice, "-w", raw, text + " " + text])
                convert(raw, one)
                os.remove(raw)
                parts.append(read_wav(one))
            n = max(len(p) for p in parts)
            mix = np.zeros(n)
            for k, p in enumerate(parts):
                p = np.tile(p, n // len(p) + 1)[:n]
                mix += np.roll(p, k * 9000) / np.sqrt((p ** 2).mean())
            write_wav(path, 0.1 * mix / np.sqrt((mix ** 2).mean()))
        self.signal = read_wav(path)

    def __call__(self, rng, n):
        start = rng.integers(0, len(self.signal))
        return np.tile(self.signal, n // len(self.signal) + 2)[start:start + n]


def add_noise(x, noise, snr_db):
    scale = np.sqrt(speech_power(x) / (10 ** (snr_db / 10)) / max((noise ** 2).mean(), 1e-20))
    return x + scale * noise


def room(x, rng):
    """0.1-2 s of silence each side and a -60 dBFS floor over everything."""
    before = np.zeros(int(rng.uniform(0.1, 2.0) * RATE))
    after = np.zeros(int(rng.uniform(0.1, 2.0) * RATE))
    y = np.concatenate([before, x, after])
    floor = pink(rng, len(y))
    return y + floor * (10 ** (-60 / 20)) / np.sqrt((floor ** 2).mean())


# A condition: what is done to the reference side and to the test side.
def make_conditions(babble):
    noises = {"white": white, "pink": pink, "babble": babble}
    conds = collections.OrderedDict()
    conds["clean"] = (None, None)
    conds["room"] = ("room", "room")
    for g in (6, -6, -20):
        conds["gain%+d" % g] = (None, ("gain", g))
    # The test word 20 dB softer under the same room floor: a lower
    # signal-to-noise ratio, as a speaker further from the microphone.
    conds["room-soft20"] = ("room", ("room-gain", -20))
    for name in ("white", "pink", "babble"):
        for snr in (30, 20, 10):
            conds["%s%d" % (name, snr)] = (None, ("noise", noises[name], snr))
    for name in ("white", "babble"):
        conds["both-%s20" % name] = (("noise", noises[name], 20), ("noise", noises[name], 20))
    # A DC offset of 1000 (-30 dBFS) in the tests, as cheap microphones and
    # sound adapters give, over the room's floor and silences.
    conds["dc1000-room"] = ("room", ("room-dc", 1000 / 32768))
    return conds


def apply(effect, x, rng):
    if effect is None:
        return x
    if effect == "room":
        return room(x, rng)
    if effect[0] == "room-dc":
        return room(x, rng) + effect[1]
    if effect[0] == "room-gain":
        return room(x * 10 ** (effect[1] / 20), rng)
    if effect[0] == "gain":
        return x * 10 ** (effect[1] / 20)
    if effect[0] == "noise":
        return add_noise(x, effect[1](rng, len(x)), effect[2])
    raise ValueError(effect)


# ---------------------------------------------------------------- engines

class Worker(threading.local):
    def __init__(self, root):
        self.dir = tempfile.mkdtemp(prefix="w-", dir=root)


class CommandEngine:
    """An engine with the -s / -d command line."""

    def __init__(self, name, program, extension, strictness=None):
        self.name = name
        self.program = program
        self.extension = extension
        # Written as strictness.txt beside the dictionaries (Oreille's).
        self.strictness = strictness

    def _run(self, worker, args):
        env = dict(os.environ, TMPDIR=worker.dir)
        return subprocess.run([self.program] + args, cwd=worker.dir, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")

    def make(self, worker, wav, ref):
        p = self._run(worker, [wav, ref, "-s"])
        if p.returncode != 255 or not os.path.exists(ref):
            raise RuntimeError("%s -s %s failed: %s" % (self.name, wav, p.stdout[-300:]))

    def recognise(self, worker, wav, dictionary):
        out = os.path.join(worker.dir, "output.txt")
        if os.path.exists(out):
            os.remove(out)
        p = self._run(worker, [wav, dictionary, "-d"])
        if p.returncode not in (255, 1) or not os.path.exists(out):
            raise RuntimeError("%s -d %s failed (%d): %s" % (self.name, wav, p.returncode, p.stdout[-300:]))
        distances = [(m.group(1), float(m.group(2))) for m in
                     re.finditer(r"^Fichier (.*): Resultat DTW: (\S+)$", p.stdout, re.M)]
        return open(out).read(), distances


# PocketSphinx decoders started in threads of one process at once can hang at
# their log file: each decoder lives in a worker process of its own.
_decoder = None
_grammars = {}


def _sphinx_start():
    global _decoder
    from pocketsphinx import Decoder
    config = Decoder.default_config()
    config.set_string("-hmm", os.path.join(PS_MODEL, "en-us"))
    config.set_string("-dict", os.path.join(PS_MODEL, "cmudict-en-us.dict"))
    config.set_string("-logfn", "/dev/null")
    _decoder = Decoder(config)


def _sphinx_recognise(wav, words):
    key = "|".join(words)
    if key not in _grammars:
        name = "g%d" % len(_grammars)
        alternatives = " | ".join(words)
        _decoder.set_jsgf_string(name, "#JSGF V1.0;\ngrammar words;\npublic <word> = %s;\n" % alternatives)
        _grammars[key] = name
    _decoder.set_search(_grammars[key])
    x = read_wav(wav)
    # 22050 -> 16000 Hz for the acoustic model (linear interpolation is
    # enough below 8 kHz, where all of these recordings live).
    t = np.arange(0, len(x) - 1, RATE / 16000.0)
    y = np.interp(t, np.arange(len(x)), x)
    pcm = np.clip(np.round(y * 32768), -32768, 32767).astype("<i2").tobytes()
    _decoder.start_utt()
    _decoder.process_raw(pcm, False, True)
    _decoder.end_utt()
    hyp = _decoder.hyp()
    return hyp.hypstr.strip() if hyp is not None else ""


class PocketSphinx:
    name = "pocketsphinx"

    def __init__(self, jobs):
        import multiprocessing
        self.pool = concurrent.futures.ProcessPoolExecutor(
            jobs, mp_context=multiprocessing.get_context("spawn"), initializer=_sphinx_start)

    def submit(self, wav, words):
        return self.pool.submit(_sphinx_recognise, wav, words)

    def shutdown(self):
        self.pool.shutdown()


# ---------------------------------------------------------------- the run

def trials(speaker, takes):
    """(word, test take, {word: [reference takes]}, round) for one speaker.
    One take per word: each take of the word is its reference in turn (round
    k), the other words' references being their take k (modulo their count),
    and the word's other takes are the tests.
    More takes: every take is a test against up to `takes` other takes of its
    word, and up to `takes` takes of every other word."""
    out = []
    for word, files in speaker.words.items():
        if takes == 1:
            for k, ref in enumerate(files):
                refs = {w: [fs[k % len(fs)]] for w, fs in speaker.words.items()}
                refs[word] = [ref]
                out.extend((word, t, refs, k) for t in files if t != ref)
            continue
        for t in files:
            refs = {}
            for w, fs in speaker.words.items():
                pool = [f for f in fs if f != t]
                refs[w] = pool[:takes]
            if refs[word]:
                out.append((word, t, refs, 0))
    return out


def evaluate(args):
    cache = args.data
    for set_name in ("en", "it", "fr", "synth"):
        os.makedirs(os.path.join(cache, set_name), exist_ok=True)
    speakers = []
    for set_name in ("en", "it"):
        if set_name in args.sets:
            speakers.append(asterisk_speaker(cache, set_name))
    if "fr" in args.sets:
        speakers.append(ktuberling_speaker(cache))
    if "synth" in args.sets:
        speakers.extend(synth_speakers(cache))
    for s in speakers:
        print("# %s/%s: %d words, %d takes" % (s.set_name, s.name, len(s.words),
                                              sum(len(t) for t in s.words.values())), file=sys.stderr)
    conditions = make_conditions(Babble(cache))
    if args.conditions:
        conditions = collections.OrderedDict((k, v) for k, v in conditions.items() if k in args.conditions)

    engines = []
    for name in args.engines:
        if name == "tovik":
            engines.append(CommandEngine("tovik", os.path.join(args.build, "engine", "Tovik"), ".mfc"))
        elif name == "oreille":
            program = os.path.join(args.build, "room-engine", "Oreille")
            if not args.strictness:
                engines.append(CommandEngine("oreille", program, ".ref"))
            for level in args.strictness:
                engines.append(CommandEngine("oreille-s%d" % level, program, ".ref", level))
        elif name == "pocketsphinx":
            engines.append(PocketSphinx(args.jobs))

    root = tempfile.mkdtemp(prefix="accuracy-")
    worker = Worker(root)
    pool = concurrent.futures.ThreadPoolExecutor(args.jobs)
    results = {}
    dumps = []
    kept = collections.defaultdict(list)
    word_frames = os.path.join(args.build, "bench", "room-engine", "oreille_word_frames")
    clean_frames = None
    try:
        for cname, (ref_effect, test_effect) in conditions.items():
            cdir = os.path.join(root, cname)
            os.makedirs(cdir)
            # Both sides of every take under this condition, seeded per take.
            sides = {}
            for s in speakers:
                for word, files in s.words.items():
                    for k, f in enumerate(files):
                        x = read_wav(f)
                        take_name = os.path.relpath(f, cache)
                        seed = int(hashlib.md5(("%s|%s" % (cname, take_name)).encode()).hexdigest()[:8], 16)
                        rng = np.random.default_rng(seed)
                        base = os.path.join(cdir, "%s-%s-%s-%d" % (s.set_name, s.name, word_id(word), k))
                        write_wav(base + ".ref.wav", apply(ref_effect, x, rng))
                        write_wav(base + ".test.wav", apply(test_effect, x, rng))
                        sides[f] = (base + ".ref.wav", base + ".test.wav", word_id(word), k)
            if os.path.exists(word_frames) and any(e.name.startswith("oreille") for e in engines):
                if clean_frames is None:
                    clean_frames = count_word_frames(word_frames, [f for s in speakers for fs in s.words.values()
                                                                   for f in fs], args.jobs)
                tested = count_word_frames(word_frames, [sides[f][1] for f in clean_frames], args.jobs)
                for s in speakers:
                    for fs in s.words.values():
                        for f in fs:
                            if clean_frames[f] > 0:
                                ratio = max(tested[sides[f][1]], 0) / clean_frames[f]
                                for group in (s.key, s.set_name, "all"):
                                    kept[(cname, group)].append(ratio)
            for engine in engines:
                if isinstance(engine, PocketSphinx):
                    # Its answer does not depend on the references: each test
                    # take is decoded once, and counted in every trial it is in.
                    decoded = {}
                    jobs = []
                    for s in speakers:
                        if s.language != "en":
                            continue
                        words = list(s.words)
                        for word, t, refs, k in trials(s, args.takes):
                            if t not in decoded:
                                test = sides[t][1]
                                others = [w for w in words if w != word]
                                decoded[t] = (engine.submit(test, words), engine.submit(test, others))
                            jobs.append((s, word, t))
                    for s, word, t in jobs:
                        heard = decoded[t][0].result()
                        count(results, cname, engine.name, s,
                              "correct" if heard == word else ("rejected" if not heard else "wrong"),
                              bool(decoded[t][1].result()))
                    continue
                edir = os.path.join(cdir, engine.name)
                os.makedirs(edir)
                if engine.strictness is not None:
                    with open(os.path.join(edir, "strictness.txt"), "w") as f:
                        f.write("%d\r\n" % engine.strictness)
                needed = {}
                for s in speakers:
                    for word, t, refs, _ in trials(s, args.takes):
                        for w, fs in refs.items():
                            for f in fs:
                                ref_wav, _, wid, k = sides[f]
                                # One folder per speaker: the synthetic voices say the same words.
                                os.makedirs(os.path.join(edir, s.name), exist_ok=True)
                                needed[f] = os.path.join(edir, s.name, "%s.%d%s" % (wid, k, engine.extension))
                list(pool.map(lambda item: engine.make(worker, sides[item[0]][0], item[1]), needed.items()))
                if args.dump:
                    # Every reference against every other of its speaker: the
                    # distances among the references, to replay decisions.
                    for s in speakers:
                        fs = [f for fl in s.words.values() for f in fl if f in needed]
                        dpath = os.path.join(edir, "refref-%s-%s.txt" % (s.set_name, s.name))
                        with open(dpath, "w") as d:
                            for f in fs:
                                d.write(needed[f] + "\n")
                        outs = list(pool.map(lambda f: engine.recognise(worker, sides[f][0], dpath), fs))
                        for f, (_, dist) in zip(fs, outs):
                            dumps.append({"condition": cname, "engine": engine.name, "set": s.set_name,
                                          "speaker": s.name, "refref": needed[f], "distances": dist})
                jobs = []
                for s in speakers:
                    for word, t, refs, rnd in trials(s, args.takes):
                        def dictionary(words, tag):
                            path = os.path.join(edir, "dict-%s-%s-%s-%d-r%d-%s.txt" % (
                                s.set_name, s.name, word_id(word), sides[t][3], rnd, tag))
                            with open(path, "w") as d:
                                for w in words:
                                    for f in refs[w]:
                                        d.write(needed[f] + "\n")
                            return path
                        full = dictionary(list(refs), "all")
                        foreign = dictionary([w for w in refs if w != word], "foreign")
                        test = sides[t][1]
                        jobs.append((s, word, t, pool.submit(engine.recognise, worker, test, full),
                                     pool.submit(engine.recognise, worker, test, foreign)))
                for s, word, t, full, foreign in jobs:
                    heard, distances = full.result()
                    heard_foreign, distances_foreign = foreign.result()
                    count(results, cname, engine.name, s,
                          "correct" if heard == word_id(word) else ("rejected" if not heard else "wrong"),
                          bool(heard_foreign))
                    dumps.append({"condition": cname, "engine": engine.name, "set": s.set_name,
                                  "speaker": s.name, "word": word_id(word), "take": t,
                                  "distances": distances, "foreign": distances_foreign})
            print("# %s done" % cname, file=sys.stderr)
    finally:
        pool.shutdown()
        for engine in engines:
            if isinstance(engine, PocketSphinx):
                engine.shutdown()
        shutil.rmtree(root, ignore_errors=True)
    if args.dump:
        with open(args.dump, "w") as f:
            json.dump(dumps, f)
    return conditions, engines, results, speakers, kept


def count_word_frames(program, wavs, jobs):
    """wav -> the frames of its word Oreille compares (-1: unreadable)."""
    wavs = list(wavs)
    chunks = [wavs[i::max(jobs, 1)] for i in range(max(jobs, 1))]

    def one(chunk):
        if not chunk:
            return {}
        out = subprocess.run([program] + chunk, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                             check=True).stdout
        return {path: int(n) for n, path in (line.split(" ", 1) for line in out.splitlines())}

    counts = {}
    with concurrent.futures.ThreadPoolExecutor(max(jobs, 1)) as pool:
        for part in pool.map(one, chunks):
            counts.update(part)
    return counts


def print_kept(conditions, kept, groups):
    """How much of each test word Oreille's cut keeps: the frames it compares
    in the test over those of the same take clean."""
    if not kept:
        return
    print("## How much of each test word the cut keeps (Oreille's compared frames, test over its clean take)")
    print("median, and in brackets the share of tests kept below 0.8 of their length")
    print()
    shown = [g for g in groups if any((c, g) in kept for c in conditions)]
    print("| condition | " + " | ".join(shown) + " |")
    print("|---|" + "---:|" * len(shown))
    for cname in conditions:
        cells = []
        for g in shown:
            ratios = sorted(kept.get((cname, g), []))
            if not ratios:
                cells.append("-")
                continue
            below = 100.0 * sum(1 for r in ratios if r < 0.8) / len(ratios)
            cells.append("%.2f (%.0f %%)" % (ratios[len(ratios) // 2], below))
        print("| %s | %s |" % (cname, " | ".join(cells)))
    print()


def count(results, condition, engine, speaker, outcome, foreign_accepted):
    """One test into its speaker's tally, its set's, and the pooled one."""
    groups = {"all", speaker.key, speaker.set_name}
    for key in ((condition, engine, g) for g in groups):
        t = results.setdefault(key, collections.Counter())
        t["tests"] += 1
        t[outcome] += 1
        t["foreign"] += 1
        t["accepted"] += 1 if foreign_accepted else 0


def percent(a, b):
    return "%5.1f" % (100.0 * a / b) if b else "    -"


def print_table(conditions, engines, results, takes, set_name):
    print("## %s; reference takes per word: %d" % ("Pooled, every speaker (hides each one's figures)" if set_name == "all"
                                                 else "Speaker or set: " + set_name, takes))
    print("Correct / wrong / rejected in % of the tests; foreign: % of foreign words accepted")
    print("(the true word's references removed). PocketSphinx: English sets only.")
    print()
    header = "| condition |"
    line = "|---|"
    for e in engines:
        header += " %s ok | wrong | rej | foreign |" % e.name
        line += "---:|---:|---:|---:|"
    print(header)
    print(line)
    for cname in conditions:
        row = "| %s |" % cname
        for e in engines:
            t = results.get((cname, e.name, set_name), collections.Counter())
            n = t["tests"]
            row += " %s | %s | %s | %s |" % (percent(t["correct"], n), percent(t["wrong"], n),
                                             percent(t["rejected"], n), percent(t["accepted"], t["foreign"]))
        print(row)
    print()
    for e in engines:
        t = results.get((next(iter(conditions)), e.name, set_name), collections.Counter())
        print("%s: %d tests per condition" % (e.name, t["tests"]))
    print()


# The goals, each real speaker on its own: (label, conditions averaged, measure, bound).
GOALS = [
    ("clean", ["clean"], "correct", ">=", 92),
    ("room", ["room"], "correct", ">=", 92),
    ("noise 20 dB", ["white20", "pink20", "babble20"], "correct", ">=", 85),
    ("20 dB softer", ["room-soft20"], "correct", ">=", 85),
    ("noise 10 dB", ["white10", "pink10", "babble10"], "correct", ">=", 60),
]
# Wrong answers and foreign acceptance over every trial of the goals' conditions.
GOAL_CONDITIONS = sorted({c for g in GOALS for c in g[1]})


def goal_figures(results, engine, group, conditions):
    """Per goal its figure (None when a condition was not run), then wrong and foreign."""
    out = []
    for label, conds, measure, op, bound in GOALS:
        tallies = [results.get((c, engine, group)) for c in conds if c in conditions]
        tallies = [t for t in tallies if t and t["tests"]]
        out.append((label, op, bound, 100.0 * sum(t[measure] for t in tallies) /
                    sum(t["tests"] for t in tallies) if tallies else None))
    total = collections.Counter()
    for c in GOAL_CONDITIONS:
        if c in conditions:
            total.update(results.get((c, engine, group), collections.Counter()))
    out.append(("wrong", "<=", 2, 100.0 * total["wrong"] / total["tests"] if total["tests"] else None))
    out.append(("foreign accepted", "<=", 8,
                100.0 * total["accepted"] / total["foreign"] if total["foreign"] else None))
    return out


def print_goals(conditions, engines, results, groups):
    print("## Goals per speaker (one reference take, rotation); noise = white, pink, babble averaged")
    print()
    labels = [g[0] for g in goal_figures(results, "", "", conditions)]
    print("| speaker | engine | " + " | ".join(labels) + " | goals missed |")
    print("|---|---|" + "---:|" * len(labels) + "---|")
    for group in groups:
        for e in engines:
            figures = goal_figures(results, e.name, group, conditions)
            if all(f[3] is None for f in figures):
                continue
            cells, missed = [], []
            for label, op, bound, value in figures:
                cells.append("    -" if value is None else "%5.1f" % value)
                if value is not None and (value < bound if op == ">=" else value > bound):
                    missed.append(label)
            real = group.split("/")[0] in REAL_SETS
            print("| %s | %s | %s | %s |" % (group, e.name, " | ".join(cells),
                                             (", ".join(missed) or "none") if real else "(synthetic)"))
    print()
    print("Goals: clean, room >= 92; noise 20 dB, 20 dB softer >= 85; noise 10 dB >= 60;")
    print("wrong <= 2 and foreign accepted <= 8 over the trials of those conditions.")
    print()


def print_monotone(conditions, engines, results, groups):
    """The strictness promise: as it rises, wrong answers and foreign words
    accepted never rise, in any condition, for any speaker."""
    levels = [e for e in engines if getattr(e, "strictness", None) is not None]
    if len(levels) < 2:
        return
    levels.sort(key=lambda e: e.strictness)
    broken = []
    for group in groups:
        for cname in conditions:
            tallies = [results.get((cname, e.name, group), collections.Counter()) for e in levels]
            for measure in ("wrong", "accepted"):
                counts = [t[measure] for t in tallies]
                if any(b > a for a, b in zip(counts, counts[1:])):
                    broken.append("%s %s %s: %s" % (group, cname, measure, counts))
    print("## Strictness %s: wrong and foreign accepted %s" % (
        ",".join(str(e.strictness) for e in levels), "never rise" if not broken else "RISE in:"))
    for line in broken:
        print("- " + line)
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/dev", help="the CMake build folder with Tovik and Oreille")
    parser.add_argument("--data", default=None, help="cache of the converted takes (default BUILD/bench/accuracy-data)")
    parser.add_argument("--engines", default="tovik,oreille,pocketsphinx")
    parser.add_argument("--sets", default="en,it,fr,synth")
    parser.add_argument("--conditions", default="", help="comma-separated subset (default: all)")
    parser.add_argument("--takes", type=int, default=1, help="reference takes per word (1, or up to 3)")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--strictness", default="",
                        help="Oreille at these strictness levels side by side, e.g. 1,2,3,4,5 (default: none written)")
    parser.add_argument("--dump", default="",
                        help="write every -d run's distances, and those between each speaker's references, to this JSON file")
    args = parser.parse_args()
    args.engines = [e for e in args.engines.split(",") if e]
    args.sets = [s for s in args.sets.split(",") if s]
    args.conditions = [c for c in args.conditions.split(",") if c]
    args.strictness = [int(v) for v in args.strictness.split(",") if v]
    args.build = os.path.abspath(args.build)
    args.data = os.path.abspath(args.data or os.path.join(args.build, "bench", "accuracy-data"))
    conditions, engines, results, speakers, kept = evaluate(args)
    real = [s.key for s in speakers if s.real]
    synthetic = [s.key for s in speakers if not s.real]
    groups = real + (["synth"] if synthetic else []) + synthetic
    print_goals(conditions, engines, results, groups)
    print_monotone(conditions, engines, results, groups)
    print_kept(conditions, kept, groups)
    for group in groups + ["all"]:
        print_table(conditions, engines, results, args.takes, group)


if __name__ == "__main__":
    main()
