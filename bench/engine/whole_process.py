#!/usr/bin/env python3
"""Whole-process figures of Tovik -d, against the engine of an earlier commit
measured in the same session, as ratios (absolute times drift on a shared
machine; runs of the two engines are interleaved).

It makes its own corpus of varied feature files from the bundled recordings
(sox: different speeds, gains and silences around the word; Tovik -s),
copies them up to the largest dictionary asked for, and times whole -d runs
of a 49-frame recording against dictionaries of each size: median wall time,
largest resident memory, time per entry. The outputs of the two engines must
be the same, byte for byte. With both engines' engine_bench, it also runs the
Google Benchmark figures they share, interleaved, and gives their ratios.

    bench/engine/whole_process.py build/dev --old-commit 385d14e
    bench/engine/whole_process.py build/dev --old-build /path/to/old/build

Needs sox, GNU time, cmake, ninja and git (for --old-commit). Nothing is run
through a shell.
"""

import argparse
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLES = os.path.join(REPOSITORY, "samples")
WORDS = ["avance", "recule", "gauche", "droite", "stop"]
RECORDING = os.path.join(SAMPLES, "tests", "gauche-m3.wav")   # 49 frames


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, **kwargs)


def build_old(commit, scratch):
    """The engine of `commit`, built in a scratch folder: its Tovik and engine_bench."""
    source = os.path.join(scratch, "old-source")
    build = os.path.join(scratch, "old-build")
    os.makedirs(source)
    archive = subprocess.run(["git", "-C", REPOSITORY, "archive", commit], check=True, stdout=subprocess.PIPE).stdout
    run(["tar", "-x", "-C", source], input=archive)
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
        stdout=subprocess.DEVNULL)
    targets = ["Tovik"]
    if os.path.exists(os.path.join(source, "bench", "engine", "EngineBench.cpp")):
        targets.append("engine_bench")
    run(["cmake", "--build", build, "-j", "8", "--target"] + targets, stdout=subprocess.DEVNULL)
    return build


def binaries(build):
    tovik = os.path.join(build, "engine", "Tovik")
    bench = os.path.join(build, "bench", "engine", "engine_bench")
    return tovik, bench if os.path.exists(bench) else None


def frame_count(path):
    with open(path, "rb") as f:
        return struct.unpack("<4sII", f.read(12))[1]


def make_corpus(tovik, folder):
    """Feature files of the bundled recordings, each in several speeds,
    gains and silences."""
    recordings = []
    for word in WORDS:
        recordings.append(os.path.join(SAMPLES, "references", word + ".wav"))
        for variant in ("-m3", "-slow", "-f2-fast"):
            recordings.append(os.path.join(SAMPLES, "tests", word + variant + ".wav"))
    os.makedirs(folder)
    corpus = []
    for recording in recordings:
        base = os.path.splitext(os.path.basename(recording))[0]
        for tempo in ("0.8", "1.0", "1.25"):
            for gain in ("-6", "0", "3"):
                for pad in ("0", "0.12"):
                    name = f"{base}.t{tempo}.g{gain}.p{pad}"
                    wav = os.path.join(folder, name + ".wav")
                    effects = ["tempo", tempo, "gain", gain, "pad", pad, pad]
                    run(["sox", recording, "-r", "22050", "-c", "1", "-b", "16", wav] + effects,
                        stderr=subprocess.DEVNULL)
                    features = os.path.join(folder, name + ".mfc")
                    made = subprocess.run([tovik, wav, features, "-s"], stdout=subprocess.DEVNULL,
                                          stdin=subprocess.DEVNULL)
                    if made.returncode != 255:   # the engine's normal end, -1
                        sys.exit(f"Tovik -s failed on {wav}")
                    os.remove(wav)
                    corpus.append(features)
    return corpus


def make_entries(corpus, folder, count):
    """`count` entry files, the corpus over and over, and nothing else in the folder."""
    os.makedirs(folder, exist_ok=True)
    entries = []
    for i in range(count):
        entry = os.path.join(folder, f"e{i:06d}.mfc")
        if not os.path.exists(entry):
            shutil.copyfile(corpus[i % len(corpus)], entry)
        entries.append(entry)
    return entries


def timed_run(tovik, dictionary, folder):
    """One whole -d run: wall seconds and output."""
    env = dict(os.environ, TMPDIR=folder)
    start = time.perf_counter()
    output = subprocess.run([tovik, RECORDING, dictionary, "-d"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return time.perf_counter() - start, output


def largest_memory(tovik, dictionary, folder):
    """The largest resident memory of one whole -d run, in KiB, as GNU time
    reports it (a child's own figure: Python's would count its own memory in
    the child before the exec)."""
    env = dict(os.environ, TMPDIR=folder)
    report = subprocess.run(["/usr/bin/time", "-f", "%M", tovik, RECORDING, dictionary, "-d"], cwd=folder, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(report.stderr.strip().splitlines()[-1])


def compare_processes(old, new, entries, sizes, repeats, scratch):
    results = {}
    for size in sizes:
        dictionary = os.path.join(scratch, f"dictionary-{size}.txt")
        with open(dictionary, "w") as f:
            f.write("\n".join(entries[:size]) + "\n")
        times = {"old": [], "new": []}
        memory = {"old": [], "new": []}
        outputs = {}
        for i in range(repeats(size)):
            order = ("old", "new") if i % 2 == 0 else ("new", "old")
            for who in order:
                folder = os.path.join(scratch, "run-" + who)
                os.makedirs(folder, exist_ok=True)
                wall, output = timed_run(old if who == "old" else new, dictionary, folder)
                times[who].append(wall)
                outputs[who] = output
        if outputs["old"] != outputs["new"]:
            sys.exit(f"the engines' outputs differ for {size} entries")
        for who in ("old", "new"):
            memory[who].append(largest_memory(old if who == "old" else new, dictionary,
                                              os.path.join(scratch, "run-" + who)))
        results[size] = {who: (statistics.median(times[who]), max(memory[who])) for who in times}
        old_ms, new_ms = results[size]["old"][0] * 1e3, results[size]["new"][0] * 1e3
        print(f"  -d against {size:6d} entries: old {old_ms:9.2f} ms  new {new_ms:9.2f} ms  "
              f"ratio new/old {new_ms / old_ms:5.3f} ({old_ms / new_ms:4.2f}x faster)  "
              f"max RSS old {results[size]['old'][1] / 1024:6.1f} MiB new {results[size]['new'][1] / 1024:6.1f} MiB"
              f"  ({repeats(size)} runs each, same output)", flush=True)
    return results


def per_entry(results, small, large):
    lines = []
    for who in ("old", "new"):
        slope = (results[large][who][0] - results[small][who][0]) / (large - small)
        lines.append((who, slope * 1e6))
    return lines


def google_benchmarks(old_bench, new_bench, filter_, rounds):
    """Medians of the benchmarks both binaries have, interleaved."""
    figures = {"old": {}, "new": {}}
    for i in range(rounds):
        for who, bench in (("old", old_bench), ("new", new_bench)) if i % 2 == 0 else (("new", new_bench),
                                                                                      ("old", old_bench)):
            out = subprocess.run([bench, "--benchmark_filter=" + filter_, "--benchmark_format=json",
                                  "--benchmark_repetitions=3"], check=True, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout
            for b in json.loads(out)["benchmarks"]:
                if b.get("run_type") == "iteration":
                    figures[who].setdefault(b["run_name"], []).append((b["real_time"], b["time_unit"]))
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("new_build", help="build folder of the engine to measure (e.g. build/dev)")
    old = parser.add_mutually_exclusive_group(required=True)
    old.add_argument("--old-commit", help="commit whose engine is built in a scratch folder for comparison")
    old.add_argument("--old-build", help="build folder of the engine to compare with")
    parser.add_argument("--entries", default="1000,10000,100000", help="dictionary sizes (comma-separated)")
    parser.add_argument("--scratch", help="scratch folder (default: a fresh one in the temporary-files folder)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    scratch = args.scratch or tempfile.mkdtemp(prefix="tovik-whole-process-")
    os.makedirs(scratch, exist_ok=True)
    try:
        new_tovik, new_bench = binaries(os.path.abspath(args.new_build))
        old_build = build_old(args.old_commit, scratch) if args.old_commit else os.path.abspath(args.old_build)
        old_tovik, old_bench = binaries(old_build)
        sizes = [int(s) for s in args.entries.split(",")]

        corpus = make_corpus(new_tovik, os.path.join(scratch, "corpus"))
        frames = [frame_count(f) for f in corpus]
        print(f"corpus: {len(corpus)} feature files, {min(frames)} to {max(frames)} frames, "
              f"mean {statistics.mean(frames):.0f}; recording {os.path.basename(RECORDING)}, "
              f"{49} frames")
        entries = make_entries(corpus, os.path.join(scratch, "entries"), max(sizes))

        print("whole processes (median wall time, interleaved):")
        results = compare_processes(old_tovik, new_tovik, entries, sizes,
                                    lambda n: 21 if n <= 1000 else (9 if n <= 10000 else 3), scratch)
        if len(sizes) >= 2:
            for who, micro in per_entry(results, sizes[0], sizes[1]):
                print(f"  time per entry ({sizes[0]} to {sizes[1]} entries), {who}: {micro:.2f} us")
        if len(sizes) >= 3:
            for who, micro in per_entry(results, sizes[1], sizes[2]):
                print(f"  time per entry ({sizes[1]} to {sizes[2]} entries), {who}: {micro:.2f} us")

        if old_bench and new_bench:
            print("Google Benchmark figures both engines have (median of the repetitions, interleaved):")
            figures = google_benchmarks(old_bench, new_bench, "AnalysisOfOneSecond|DtwCompare86x86$|DictionaryRun1000",
                                        2)
            for name in sorted(figures["new"]):
                if name not in figures["old"]:
                    continue
                old_t = statistics.median(t for t, _ in figures["old"][name])
                new_t = statistics.median(t for t, _ in figures["new"][name])
                unit = figures["new"][name][0][1]
                print(f"  {name:40s} old {old_t:9.2f} {unit}  new {new_t:9.2f} {unit}  ratio new/old "
                      f"{new_t / old_t:5.3f} ({old_t / new_t:4.2f}x faster)")
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
