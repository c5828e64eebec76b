#!/usr/bin/env python3
"""What the emulated card, the picture and --explain cost, each beside its peer.

    tests/bench/card_cost.py BUILD [--takes N] [--work DIR]

1. Instructions a take (valgrind's callgrind, which counts the same on every run): tameval
   --jobs 1 against take_limit (BUILD/tests/take_limit, the take's work without the card) on N
   one-second takes at 8000 Hz and at 16000 Hz (default 80 of each). Each program runs over
   all the takes and over half of them, and the difference is divided by the takes between, so
   that starting the program and reading the templates do not count. Goal: tameval within 1.25
   times take_limit at both rates.
2. tamview TAKE --templates FILE --png FILE against `sox TAKE -n spectrogram`: the median of 11
   runs in milliseconds. Goal: at most sox's time.
3. --explain DIR: the time it adds to one recognition of tamrin --mic TAKE (the keys "2 0": a
   recognition, then quit; the median of 11 runs with it and without it), its picture and its
   trace; and the time it adds to a run of tameval, divided by the pictures it writes (each a
   take heard again, drawn and written). Goal: at most 30 ms a recognition.

The takes are made once in DIR (default BUILD/card-cost) with tests/cli/lib/make_word_folder.sh.
Prints one table on standard output; exits 0 whether or not the goals are met (it reports, it
does not judge), 1 when a program fails.
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAKE_WORDS = os.path.join(ROOT, "tests", "cli", "lib", "make_word_folder.sh")
GOAL_CARD = 1.25
GOAL_EXPLAIN_MS = 30.0
RUNS = 11


def say(text):
    print(text, file=sys.stderr, flush=True)


def fail(text):
    say("card_cost: " + text)
    sys.exit(1)


def make_takes(folder, rate, takes):
    if len(glob.glob(os.path.join(folder, "*", "*.wav"))) >= takes:
        return
    shutil.rmtree(folder, ignore_errors=True)
    per_label = -(-takes // 10)
    speeds = max(1, -(-per_label // 2))
    speed_list = [120 + round(90 * i / max(1, speeds - 1)) for i in range(speeds)]
    subprocess.run(["bash", MAKE_WORDS, folder, "--rate", str(rate), "--seconds", "1",
                    "--voices", "en en-us", "--speeds", " ".join(map(str, speed_list)),
                    "--pitches", "50"], check=True)


def half_of(folder, scratch):
    """A folder of links to the first half of each label's takes."""
    half = os.path.join(scratch, os.path.basename(folder) + "-half")
    shutil.rmtree(half, ignore_errors=True)
    count = 0
    for label in sorted(os.listdir(folder)):
        takes = sorted(glob.glob(os.path.join(folder, label, "*.wav")))
        if not takes:
            continue
        os.makedirs(os.path.join(half, label))
        for take in takes[:len(takes) // 2]:
            os.symlink(os.path.abspath(take), os.path.join(half, label, os.path.basename(take)))
            count += 1
    return half, count


def instructions(command, scratch):
    """Instructions of the command and every process it starts."""
    out = tempfile.mkdtemp(dir=scratch)
    result = subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                             "--callgrind-out-file=" + os.path.join(out, "cg.%p")] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        fail("%s: status %d: %s" % (command[0], result.returncode, result.stderr[-400:]))
    total = 0
    for name in os.listdir(out):
        with open(os.path.join(out, name)) as f:
            for line in f:
                if line.startswith("summary:"):
                    total += int(line.split()[1])
    shutil.rmtree(out)
    return total


def median_ms(command, runs=RUNS, keys=None, fresh=None):
    times = []
    for _ in range(runs):
        if fresh:
            shutil.rmtree(fresh, ignore_errors=True)
            os.makedirs(fresh)
        start = time.perf_counter()
        result = subprocess.run(command, input=keys, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        times.append(time.perf_counter() - start)
        if result.returncode != 0:
            fail("%s: status %d" % (command[0], result.returncode))
    return statistics.median(times) * 1000.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--takes", type=int, default=80)
    parser.add_argument("--work")
    args = parser.parse_args()
    tameval = os.path.join(args.build, "tameval")
    tamview = os.path.join(args.build, "tamview")
    tamrin = os.path.join(args.build, "tamrin")
    take_limit = os.path.join(args.build, "tests", "take_limit")
    for tool in ("valgrind", "sox", "espeak-ng"):
        if shutil.which(tool) is None:
            say("card_cost: %s is missing: no figures of the card and the pictures" % tool)
            return 0
    work = args.work or os.path.join(args.build, "card-cost")
    os.makedirs(work, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="card-cost.")
    rows = []
    try:
        for rate in (8000, 16000):
            folder = os.path.join(work, "takes-%d" % rate)
            make_takes(folder, rate, args.takes)
            templates = os.path.join(scratch, "t%d.txt" % rate)
            subprocess.run([tameval, "templates", folder, "-o", templates], check=True,
                           stdout=subprocess.DEVNULL)
            half, half_count = half_of(folder, scratch)
            whole_count = len(glob.glob(os.path.join(folder, "*", "*.wav")))
            between = whole_count - half_count
            table = os.path.join(scratch, "t.tsv")
            card = [instructions([tameval, "--jobs", "1", "--templates", templates, "--tsv",
                                  table, f], scratch) for f in (folder, half)]
            limit = [instructions([take_limit, f, "--templates", templates], scratch)
                     for f in (folder, half)]
            card_take = (card[0] - card[1]) / between
            limit_take = (limit[0] - limit[1]) / between
            rows.append(("instructions a take, tameval --jobs 1, %d Hz" % rate,
                         "%.2f M" % (card_take / 1e6), "take_limit %.2f M" % (limit_take / 1e6),
                         "%.2fx" % (card_take / limit_take), "at most %.2fx" % GOAL_CARD))
        take = sorted(glob.glob(os.path.join(work, "takes-16000", "*", "*.wav")))[0]
        templates = os.path.join(scratch, "t16000.txt")
        picture = os.path.join(scratch, "p.png")
        view = median_ms([tamview, take, "--templates", templates, "--png", picture])
        sox = median_ms(["sox", take, "-n", "spectrogram", "-o", os.path.join(scratch, "s.png")])
        rows.append(("tamview --png, one take", "%.1f ms" % view, "sox spectrogram %.1f ms" % sox,
                     "%.2fx" % (view / sox), "at most 1.00x"))
        said = [tamrin, "--display", "none", "--mic", take, "--templates", templates]
        explain_dir = os.path.join(scratch, "recognised")
        plain = median_ms(said, keys=b"2 0")
        explained = median_ms(said + ["--explain", explain_dir], keys=b"2 0", fresh=explain_dir)
        if glob.glob(os.path.join(explain_dir, "*.png")):
            per = explained - plain
            rows.append(("tamrin --explain, a recognition", "+%.1f ms" % per,
                         "without %.1f ms" % plain, "%.2fx the goal" % (per / GOAL_EXPLAIN_MS),
                         "at most +%.0f ms" % GOAL_EXPLAIN_MS))
        # tameval --explain: a templates file of one take a word, so that many takes are wrong.
        folder = os.path.join(work, "takes-8000")
        few = os.path.join(scratch, "few")
        for label in sorted(os.listdir(folder)):
            first = sorted(glob.glob(os.path.join(folder, label, "*.wav")))[:1]
            if first:
                os.makedirs(os.path.join(few, label))
                shutil.copy(first[0], os.path.join(few, label))
        few_templates = os.path.join(scratch, "few.txt")
        subprocess.run([tameval, "templates", few, "-o", few_templates], check=True,
                       stdout=subprocess.DEVNULL)
        base = [tameval, "--jobs", "1", "--templates", few_templates, folder]
        plain = median_ms(base, 5)
        explained_dir = os.path.join(scratch, "explained")
        explained = median_ms(base + ["--explain", explained_dir], 5)
        pictures = len(glob.glob(os.path.join(explained_dir, "*.png")))
        if pictures > 0:
            per = (explained - plain) / pictures
            rows.append(("tameval --explain, a take explained", "+%.1f ms" % per,
                         "%d takes explained" % pictures,
                         "%.2fx the goal" % (per / GOAL_EXPLAIN_MS),
                         "at most +%.0f ms" % GOAL_EXPLAIN_MS))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    widths = [max(len(r[i]) for r in rows) for i in range(5)]
    print("The emulated card, the picture and --explain, beside their peers:")
    for r in rows:
        print("  " + "  ".join(r[i].ljust(widths[i]) for i in range(5)).rstrip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
