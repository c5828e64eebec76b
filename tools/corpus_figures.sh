#!/usr/bin/env bash
# The figures of the recognition methods on a corpus that tools/make_corpus.py made.
#
#   tools/corpus_figures.sh CORPUS [TAMEVAL]
#
# Each voice of CORPUS is scored alone (a speaker-dependent corpus) by tameval with the three
# methods on the same takes, with and without --cmn, with each end point and with one and three
# takes a word; then calibrated for seed and dtw. The tables, in Markdown, go to standard
# output; the JSON reports stay in a folder of their own, named on standard error.
#
# Accuracy counts the takes of the test conditions only (not the "train" ones), so that every run
# is scored on the same takes: end to end, every one of them but those that had to be templates
# (a take too short to analyse, or one whose label has no template, is wrong), and of the takes the
# rule cut (tested, the rule ended the recording, and the take was long enough to analyse). A
# take is cut when the rule ended its recording and it was long enough to analyse; the cut rates
# are over the test conditions without background noise, one take a word; a runaway is a take
# whose recording filled the 40000 samples of the buffer.
set -euo pipefail
corpus=${1:?usage: tools/corpus_figures.sh CORPUS [TAMEVAL]}
tameval=${2:-build/tameval}
out=$(mktemp -d)
echo "corpus_figures: the reports are in $out" >&2
voices=()
for dir in "$corpus"/*/; do voices+=("$(basename "$dir")"); done
for voice in "${voices[@]}"; do
    for mark in seed floor; do
        for k in 1 3; do
            for cmn in off on; do
                flags=(--method seed --method dtw --method dtw-frames --endpoint "$mark"
                       --takes-per-word "$k")
                [ "$cmn" = on ] && flags+=(--cmn)
                "$tameval" "$corpus/$voice" "${flags[@]}" \
                    --json "$out/score-$voice-$mark-$k-$cmn.json" >/dev/null
            done
        done
    done
    for method in seed dtw; do
        "$tameval" calibrate "$corpus/$voice" --method "$method" \
            --json "$out/calibrate-$voice-$method.json" >/dev/null
    done
done
python3 - "$out" "${voices[@]}" <<'EOF'
import json
import os
import sys

out, voices = sys.argv[1], sys.argv[2:]
methods = ["seed", "dtw", "dtw-frames"]
buffer_samples = 40000


def condition(path):
    return os.path.splitext(os.path.basename(path))[0]


def load(name):
    with open(os.path.join(out, name)) as f:
        return json.load(f)


def cut(r):
    return r["ended_by_rule"] and r["outcome"] == "analysed"


print("Corpus: %d voices: %s\n" % (len(voices), ", ".join(voices)))
print("| end point | takes a word | cmn | method | correct, end to end | of the takes the rule cut |")
print("|---|---|---|---|---|---|")
cut_rates, by_condition = {}, {}
for mark in ["seed", "floor"]:
    for k in ["1", "3"]:
        for cmn in ["off", "on"]:
            tally = {m: [0, 0, 0, 0] for m in methods}  # correct, takes, correct cut, cut tested
            quiet, quiet_cut, noisy, runaways = 0, 0, 0, 0
            for voice in voices:
                report = load("score-%s-%s-%s-%s.json" % (voice, mark, k, cmn))
                for r in report["recordings"]:
                    name = condition(r["path"])
                    if "train" in name:
                        continue
                    for m, decision in zip(methods, r["decisions"]):
                        t = tally[m]
                        t[1] += r["role"] != "template"
                        t[0] += decision == r["label"]
                        if r["role"] == "test" and cut(r):
                            t[3] += 1
                            t[2] += decision == r["label"]
                    if k != "1" or cmn != "off":
                        continue
                    c = by_condition.setdefault(name, {}).setdefault(mark, [0, 0, 0])
                    c[0] += cut(r)
                    c[1] += 1
                    c[2] += r["samples"] >= buffer_samples
                    if "background" in name:
                        noisy += 1
                        runaways += r["samples"] >= buffer_samples
                    else:
                        quiet += 1
                        quiet_cut += cut(r)
            if k == "1" and cmn == "off":
                cut_rates[mark] = (quiet_cut, quiet, runaways, noisy)
            for m in methods:
                c, n, cc, cn = tally[m]
                print("| %s | %s | %s | %s | %.1f %% (%d of %d) | %.1f %% (%d of %d) |"
                      % (mark, k, cmn, m, 100.0 * c / n, c, n, 100.0 * cc / max(cn, 1), cc, cn))
print("\n| end point | cut, without background noise | runaways, with background noise |")
print("|---|---|---|")
for mark, (c, n, r, b) in cut_rates.items():
    print("| %s | %.1f %% (%d of %d) | %d of %d |" % (mark, 100.0 * c / n, c, n, r, b))
print("\n| condition | cut by seed | cut by floor | runaways seed, floor |")
print("|---|---|---|---|")
for name, c in by_condition.items():
    print("| %s | %d of %d | %d of %d | %d, %d |" % (name, c["seed"][0], c["seed"][1],
          c["floor"][0], c["floor"][1], c["seed"][2], c["floor"][2]))
print("\n| method | equal error rate, mean of the voices | lowest | highest |")
print("|---|---|---|---|")
for m in ["seed", "dtw"]:
    rates = [load("calibrate-%s-%s.json" % (v, m))["equal_error_rate"] for v in voices]
    print("| %s | %.1f %% | %.1f %% | %.1f %% |"
          % (m, 100 * sum(rates) / len(rates), 100 * min(rates), 100 * max(rates)))


def equal_error(trials):
    """The equal error rate of trials, counted as calibrate counts it."""
    inf = float("inf")
    known = [t["known"] if t["known"] is not None else inf for t in trials]
    unknown = [t["unknown"] if t["unknown"] is not None else inf for t in trials]
    best = None
    for t in sorted({d for d in known + unknown if d != inf}):
        fa = sum(d <= t for d in unknown) / len(unknown)
        fr = sum(d > t for d in known) / len(known)
        if best is None or abs(fa - fr) < best[0]:
            best = (abs(fa - fr), (fa + fr) / 2)
    return best[1]


groups = [("clean repeats", ["b-train", "c-train", "loud"]), ("tempo", ["slow", "fast"]),
          ("pitch", ["high", "low"]), ("level", ["quiet", "faint", "slow-quiet"]),
          ("noise over the word", ["noise20", "noise10", "fast-noise15"]),
          ("background noise", ["background20", "background30", "quiet-background20",
                                "high-background25"])]
print("\n| trials of | " + " | ".join(m for m in ["seed", "dtw"]) + " |")
print("|---|---|---|")
for name, conditions in groups:
    cells = []
    for m in ["seed", "dtw"]:
        rates = []
        for v in voices:
            trials = [t for t in load("calibrate-%s-%s.json" % (v, m))["trials"]
                      if condition(t["path"]) in conditions]
            if trials:
                rates.append(equal_error(trials))
        cells.append("%.1f %%" % (100 * sum(rates) / len(rates)))
    print("| %s (%s) | %s |" % (name, ", ".join(conditions), " | ".join(cells)))
EOF
