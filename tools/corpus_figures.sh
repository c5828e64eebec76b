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
# Accuracy counts the takes of the test conditions only (not the "train" ones), so that one and
# three takes a word are scored on the same takes: end to end (a take too short to analyse, or
# rejected, is wrong), and of the takes the rule cut (the rule ended the recording, and the take
# was long enough to analyse). The floor's cut rate is over the test takes without background
# noise; a runaway is a take whose recording filled the 40000 samples of the buffer.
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


def cut(r, decision):
    return r["ended_by_rule"] and decision not in (None, "too-short")


print("Corpus: %d voices: %s\n" % (len(voices), ", ".join(voices)))
print("| end point | takes a word | cmn | method | correct, end to end | of the takes the rule cut |")
print("|---|---|---|---|---|---|")
cut_rates = {}
for mark in ["seed", "floor"]:
    for k in ["1", "3"]:
        for cmn in ["off", "on"]:
            tally = {m: [0, 0, 0, 0] for m in methods}  # correct, tested, correct cut, cut
            quiet, quiet_cut, noisy, runaways = 0, 0, 0, 0
            for voice in voices:
                report = load("score-%s-%s-%s-%s.json" % (voice, mark, k, cmn))
                for r in report["recordings"]:
                    name = condition(r["path"])
                    if "train" in name or r["role"] != "test":
                        continue
                    for m, decision in zip(methods, r["decisions"]):
                        t = tally[m]
                        t[1] += 1
                        t[0] += decision == r["label"]
                        if cut(r, decision):
                            t[3] += 1
                            t[2] += decision == r["label"]
                    if "background" in name:
                        noisy += 1
                        runaways += r["samples"] >= buffer_samples
                    else:
                        quiet += 1
                        quiet_cut += cut(r, r["decisions"][0])
            cut_rates[mark] = (quiet_cut, quiet, runaways, noisy)
            for m in methods:
                c, n, cc, cn = tally[m]
                print("| %s | %s | %s | %s | %.1f %% (%d of %d) | %.1f %% (%d of %d) |"
                      % (mark, k, cmn, m, 100.0 * c / n, c, n, 100.0 * cc / max(cn, 1), cc, cn))
print("\n| end point | cut, without background noise | runaways, with background noise |")
print("|---|---|---|")
for mark, (c, n, r, b) in cut_rates.items():
    print("| %s | %.1f %% (%d of %d) | %d of %d |" % (mark, 100.0 * c / n, c, n, r, b))
print("\n| method | equal error rate, mean of the voices | lowest | highest |")
print("|---|---|---|---|")
for m in ["seed", "dtw"]:
    rates = [load("calibrate-%s-%s.json" % (v, m))["equal_error_rate"] for v in voices]
    print("| %s | %.1f %% | %.1f %% | %.1f %% |"
          % (m, 100 * sum(rates) / len(rates), 100 * min(rates), 100 * max(rates)))
EOF
