#!/usr/bin/env python3
"""How fast tameval scores a folder of one-second takes, on one core and on all of them.

    tests/bench/tameval_bench.py TAMEVAL [--corpus DIR] [--takes N] [--limit TAKE_LIMIT]

Makes (once; later runs find it in DIR, default build-bench/tameval-corpus) a folder of N
one-second takes of the ten spoken digits (default 2000: 200 takes of each digit, said by 2
voices at 10 speeds and 10 pitches) with tests/cli/lib/make_word_folder.sh, chooses its
templates once (`TAMEVAL templates DIR -o FILE`), then runs `TAMEVAL --jobs 1` and `TAMEVAL`
(all cores) with `--templates FILE --tsv TABLE DIR`, each under /usr/bin/time -v, while a
sampler adds up the memory of tameval and all its child processes every 20 ms. Prints, in one
table, the seconds and takes per second of each run, the speed-up, the largest resident set of
any one process (from /usr/bin/time) and the peak of the whole process tree's summed PSS (the
resident memory with each shared page split among the processes that share it), then each
against its target: under 10 s on all cores, a speed-up of at least 10x, under 100 MB. Beside
the speed-up stands this machine's own: how much faster all cores run as many copies of a
CPU-bound loop than one core runs one, which is as far as any program can scale here. A third
run scores a folder ten times as large (each take linked ten times) on all cores, to show that
the memory does not grow with the folder.

Beside tameval stands the limit: take_limit (tests/bench/take_limit.cpp; by default the one in
the build folder of TAMEVAL, BUILD/tests/take_limit) does each take's work without the emulated
card and must decide every take as the run on one core did (its table's decisions and
distances). Its processor time per take (the best of 3 passes) is set beside tameval's wall
time and processor time (with its workers') per take on one core and on all cores, as ratios;
the target: tameval's processor time per take on one core within 2 times the limit.
MB here is 1,000,000 bytes.

Exits 0 whether or not the targets are met: it reports, it does not judge. A run of tameval
that fails (a status other than 0) is said with the end of its standard error, and the exit
status is then 1; so is a take_limit that fails or decides a take otherwise, with what it said.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAKE_WORDS = os.path.join(ROOT, "tests", "cli", "lib", "make_word_folder.sh")
TIME = "/usr/bin/time"
STAMP = ".tameval-bench"  # what a finished corpus holds: how it was made
MB = 1000000.0

VOICES = ["en", "en-us"]
TARGET_SECONDS = 10.0
TARGET_SPEEDUP = 10.0
TARGET_MB = 100.0
TARGET_LIMIT_RATIO = 2.0
LIMIT_PASSES = 3


def say(text):
    print(text, file=sys.stderr, flush=True)


def variants(per_label):
    """Speeds and pitches so that the voices x speeds x pitches hold at least per_label takes."""
    speeds = 1
    while len(VOICES) * speeds * speeds < per_label:
        speeds += 1
    pitches = max(1, -(-per_label // (len(VOICES) * speeds)))
    # Speeds 120 to 210 words a minute, pitches 20 to 92: every word still fits in a second.
    speed_list = [120 + round(90 * i / max(1, speeds - 1)) for i in range(speeds)]
    pitch_list = [20 + round(72 * i / max(1, pitches - 1)) for i in range(pitches)]
    return speed_list, pitch_list


def wav_files(folder):
    found = []
    for top, _, names in os.walk(folder):
        found.extend(os.path.join(top, n) for n in names if n.endswith(".wav"))
    return found


def make_corpus(folder, takes):
    """The corpus of takes one-second takes in folder, made unless it is there already."""
    recipe = {"takes": takes, "voices": VOICES, "seconds": 1, "rate": 16000}
    stamp = os.path.join(folder, STAMP)
    try:
        with open(stamp) as f:
            if json.load(f) == recipe:
                return
    except (OSError, ValueError):
        pass
    if os.path.exists(folder) and not os.path.exists(stamp) and os.listdir(folder):
        say("tameval_bench: %s holds files that are not a corpus of this benchmark; "
            "give another --corpus" % folder)
        sys.exit(2)
    say("making %d one-second takes in %s ..." % (takes, folder))
    started = time.monotonic()
    parent = os.path.dirname(os.path.abspath(folder))
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".tameval-corpus-", dir=parent)
    try:
        per_label = -(-takes // 10)
        speeds, pitches = variants(per_label)
        subprocess.run(["bash", MAKE_WORDS, work, "--seconds", "1", "--rate", "16000",
                        "--voices", " ".join(VOICES),
                        "--speeds", " ".join(map(str, speeds)),
                        "--pitches", " ".join(map(str, pitches))], check=True)
        # Each label keeps its first takes in name order, the first ones of 'takes % 10' of
        # them one more, so that the folder holds exactly takes.
        labels = sorted(os.listdir(work))
        for i, label in enumerate(labels):
            keep = takes // 10 + (1 if i < takes % 10 else 0)
            for name in sorted(os.listdir(os.path.join(work, label)))[keep:]:
                os.unlink(os.path.join(work, label, name))
        with open(os.path.join(work, STAMP), "w") as f:
            json.dump(recipe, f)
        if os.path.exists(folder):
            shutil.rmtree(folder)
        os.rename(work, folder)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    say("made the corpus in %.1f s" % (time.monotonic() - started))


def children(pid):
    """The child processes of pid (of each of its threads)."""
    kids = []
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                kids.extend(int(k) for k in f.read().split())
    except (OSError, ValueError):
        pass
    return kids


def memory_of(pid):
    """(PSS, RSS) of a process in bytes; PSS is RSS where smaps_rollup is not there."""
    pss = rss = None
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1]) * 1024
                elif line.startswith("Rss:"):
                    rss = int(line.split()[1]) * 1024
    except (OSError, ValueError):
        pass
    if rss is None:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss = int(line.split()[1]) * 1024
        except (OSError, ValueError):
            return 0, 0
    rss = rss or 0
    return (pss if pss is not None else rss), rss


class Sampler(threading.Thread):
    """Every 20 ms, the summed memory of the processes under root (root itself left out)."""

    def __init__(self, root):
        super().__init__(daemon=True)
        self.root = root
        self.done = threading.Event()
        self.peak_pss = self.peak_rss = 0
        self.peak_processes = 0
        self.samples = 0

    def run(self):
        while not self.done.is_set():
            tree, todo = [], children(self.root)
            while todo:
                pid = todo.pop()
                tree.append(pid)
                todo.extend(children(pid))
            pss = rss = 0
            for pid in tree:
                p, r = memory_of(pid)
                pss += p
                rss += r
            self.peak_pss = max(self.peak_pss, pss)
            self.peak_rss = max(self.peak_rss, rss)
            self.peak_processes = max(self.peak_processes, len(tree))
            self.samples += 1
            self.done.wait(0.02)


SPIN = "x = 0\nfor i in range(12000000):\n    x += i\n"


def machine_speedup(cores):
    """How much faster this machine runs cores copies of a CPU-bound loop than one copy: the
    speed-up that cores processes can have here at best."""
    def spin(copies):
        started = time.monotonic()
        procs = [subprocess.Popen([sys.executable, "-c", SPIN]) for _ in range(copies)]
        for p in procs:
            p.wait()
        return time.monotonic() - started
    one = min(spin(1) for _ in range(2))
    every = min(spin(cores) for _ in range(2))
    return cores * one / every


def scaled_corpus(corpus, times, folder):
    """A folder holding each take of corpus times over, as links: a large folder for the
    memory measurement, at no cost of disk."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    for label in sorted(os.listdir(corpus)):
        source = os.path.join(corpus, label)
        if label.startswith(".") or not os.path.isdir(source):
            continue
        os.makedirs(os.path.join(folder, label))
        for name in sorted(os.listdir(source)):
            for k in range(times):
                os.symlink(os.path.join(source, name),
                           os.path.join(folder, label, "r%02d-%s" % (k, name)))
    return folder


def time_field(text, name):
    for line in text.splitlines():
        line = line.strip()
        if line.startswith(name + ":"):
            return line.split(":", 1)[1].strip()
    return None


def run(tameval, args, corpus):
    """One run: its wall seconds, the max RSS of one process, the sampler, its report."""
    with tempfile.TemporaryDirectory() as tmp:
        timing = os.path.join(tmp, "time")
        out_path, err_path = os.path.join(tmp, "out"), os.path.join(tmp, "err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            started = time.monotonic()
            proc = subprocess.Popen([TIME, "-v", "-o", timing, tameval] + args + [corpus],
                                    stdout=out, stderr=err)
            sampler = Sampler(proc.pid)
            sampler.start()
            status = proc.wait()
            seconds = time.monotonic() - started
            sampler.done.set()
            sampler.join()
        with open(timing) as f:
            measured = f.read()
        with open(out_path, errors="replace") as f:
            report = f.read()
        with open(err_path, errors="replace") as f:
            errors = f.read()
    exit_text = time_field(measured, "Exit status")
    if exit_text is not None and exit_text.isdigit():
        status = int(exit_text)
    max_rss = int(time_field(measured, "Maximum resident set size (kbytes)") or 0) * 1024
    cpu = sum(float(time_field(measured, f) or 0) for f in ("User time (seconds)",
                                                             "System time (seconds)"))
    return {"status": status, "seconds": seconds, "cpu": cpu, "max_rss": max_rss,
            "sampler": sampler, "report": report, "errors": errors}


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def make_templates(tameval, corpus, path):
    """The templates of corpus, chosen as a run of tameval chooses them, in the file at path."""
    subprocess.run([tameval, "templates", corpus, "-o", path], check=True,
                   stdout=subprocess.DEVNULL)


def limit_per_take(limit, corpus, templates, table):
    """take_limit's processor seconds per take over corpus, its decisions checked against
    tameval's table; (None, what it said) when it failed or decided otherwise."""
    proc = subprocess.run([limit, corpus, "--templates", templates, "--expect", table,
                           "--passes", str(LIMIT_PASSES)], capture_output=True, text=True)
    said = (proc.stdout + proc.stderr).strip()
    match = re.search(r"; ([0-9.]+) ms of processor time per take", proc.stdout)
    if proc.returncode != 0 or match is None:
        return None, said
    return float(match.group(1)) / 1000.0, said


def main():
    ap = argparse.ArgumentParser(description="tameval's speed and memory over a folder of takes")
    ap.add_argument("tameval", help="the tameval program")
    ap.add_argument("--corpus", default=os.path.join(ROOT, "build-bench", "tameval-corpus"),
                    help="where the takes are kept between runs")
    ap.add_argument("--takes", type=int, default=2000, help="how many takes (default 2000)")
    ap.add_argument("--limit", help="the take_limit program (default: BUILD/tests/take_limit "
                    "beside BUILD/tameval)")
    a = ap.parse_args()
    if a.takes < 10:
        ap.error("--takes must be at least 10")
    tameval = os.path.abspath(a.tameval)
    if not os.access(tameval, os.X_OK):
        ap.error("no program at %s" % tameval)
    limit = os.path.abspath(a.limit or os.path.join(os.path.dirname(tameval), "tests",
                                                    "take_limit"))
    if not os.access(limit, os.X_OK):
        ap.error("no take_limit at %s (ninja -C BUILD take_limit, or --limit)" % limit)
    if not os.access(TIME, os.X_OK):
        ap.error("%s is missing (apt-get install time)" % TIME)

    make_corpus(a.corpus, a.takes)
    corpus = os.path.abspath(a.corpus)
    takes = len(wav_files(corpus))
    for path in wav_files(corpus):  # in the page cache before either run starts
        with open(path, "rb") as f:
            f.read()
    cores = os.cpu_count() or 1

    scratch = tempfile.mkdtemp(prefix="tameval-bench-")
    templates = os.path.join(scratch, "templates.txt")
    tables = [os.path.join(scratch, "jobs1.tsv"), os.path.join(scratch, "all.tsv")]
    make_templates(tameval, corpus, templates)
    runs = [("--jobs 1", ["--jobs", "1"]), ("all cores (%d)" % cores, [])]
    results = []
    for (name, args), table in zip(runs, tables):
        say("tameval %s over %d takes ..." % (" ".join(args) or "(all cores)", takes))
        results.append((name, run(tameval, args + ["--templates", templates, "--tsv", table],
                                  corpus)))
    say("take_limit over %d takes, %d passes ..." % (takes, LIMIT_PASSES))
    limit_seconds, limit_said = limit_per_take(limit, corpus, templates, tables[0])
    same_tables = all(r["status"] == 0 for _, r in results) and file_bytes(
        tables[0]) == file_bytes(tables[1])
    shutil.rmtree(scratch, ignore_errors=True)

    say("the machine's own speed-up on %d cores (a CPU-bound loop) ..." % cores)
    ceiling = machine_speedup(cores)
    large = scaled_corpus(corpus, 10, corpus.rstrip("/") + "-x10")
    say("tameval (all cores) over %d takes, for the memory ..." % (10 * takes))
    results.append(("all cores, x10", run(tameval, [], large)))
    shutil.rmtree(large, ignore_errors=True)

    failed = [(n, r) for n, r in results if r["status"] != 0]
    print("tameval over %s: %d takes of one second, %d labels; this machine has %d cores"
          % (corpus, takes, len([d for d in os.listdir(corpus) if not d.startswith(".")]),
             cores))
    print("%-18s %6s %8s %8s %16s %16s %10s" % ("", "takes", "seconds", "takes/s",
                                                "max RSS 1 proc", "peak PSS tree", "processes"))
    for (name, r), n in zip(results, [takes, takes, 10 * takes]):
        s = r["sampler"]
        print("%-18s %6d %8.2f %8.1f %13.1f MB %13.1f MB %10d"
              % (name, n, r["seconds"], n / r["seconds"] if r["seconds"] > 0 else 0,
                 r["max_rss"] / MB, s.peak_pss / MB, s.peak_processes))
    one, every = results[0][1], results[1][1]
    speedup = one["seconds"] / every["seconds"] if every["seconds"] > 0 else float("nan")
    print("speed-up on %d cores: %.1fx (this machine's own, for a CPU-bound loop: %.1fx)"
          % (cores, speedup, ceiling))
    same = one["report"] == every["report"]
    print("the two reports are %s" % ("the same" if same else "different"))
    for name, r in results[:2]:
        first = next((line for line in r["report"].splitlines() if line.strip()), "")
        print("  %s: %s" % (name, first or "(no report)"))
    print("the two tables of takes are %s" % ("the same" if same_tables else "different"))

    print()
    if limit_seconds is None:
        print("take_limit failed: %s" % " | ".join(limit_said.splitlines()[-3:]))
    else:
        print("per take, beside the limit (take_limit: the same work without the emulated card,")
        print("every decision and distance as tameval's; its processor time, best of %d passes)"
              % LIMIT_PASSES)
        print("%-24s %10s %10s %12s %12s" % ("", "wall ms", "CPU ms", "wall/limit",
                                               "CPU/limit"))
        print("%-24s %10s %10.3f %12s %12s" % ("take_limit", "", 1000 * limit_seconds, "",
                                               "1.0x"))
        for name, r in results[:2]:
            wall, cpu = r["seconds"] / takes, r["cpu"] / takes
            print("%-24s %10.3f %10.3f %11.1fx %11.1fx"
                  % ("tameval " + name, 1000 * wall, 1000 * cpu, wall / limit_seconds,
                     cpu / limit_seconds))
        print("(tameval's wall time per take, and its processor time per take with its workers',")
        print("each against the limit's processor time per take)")

    peak = max(max(r["max_rss"], r["sampler"].peak_pss) for _, r in results)
    ratio = one["cpu"] / takes / limit_seconds if limit_seconds else float("nan")
    print()
    print("%-40s %14s %8s" % ("target", "measured", ""))
    for text, value, met in [
        ("tameval --jobs 1 within %.0fx the limit (CPU)" % TARGET_LIMIT_RATIO, "%.1fx" % ratio,
         ratio <= TARGET_LIMIT_RATIO),
        ("%d takes in under %.0f s on all cores" % (takes, TARGET_SECONDS),
         "%.2f s" % every["seconds"], every["seconds"] < TARGET_SECONDS),
        ("a speed-up of at least %.0fx" % TARGET_SPEEDUP, "%.1fx" % speedup,
         speedup >= TARGET_SPEEDUP),
        ("peak memory under %.0f MB" % TARGET_MB, "%.1f MB" % (peak / MB), peak / MB < TARGET_MB),
    ]:
        print("%-40s %14s %8s" % (text, value, "met" if met else "MISSED"))
    print("(peak memory: the larger of one process's max RSS and the tree's summed PSS)")

    for name, r in failed:
        print("tameval %s failed with status %d: %s"
              % (name, r["status"], " | ".join(r["errors"].strip().splitlines()[-3:])))
    return 1 if failed or limit_seconds is None else 0


if __name__ == "__main__":
    sys.exit(main())
