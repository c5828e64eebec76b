# tameval's methods over a small corpus of one synthetic voice (tools/make_corpus.py): several
# methods in one report agree with a run of each alone, with McNemar's p counted from those runs;
# several takes a word decide by the nearest of them; --reject turns a far take into none;
# calibrate's rates recount from its trials, and the templates it saves carry its threshold into
# a scoring run. Bad options are one line and status 2.
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox python3
cd "$work"
python3 "$SRC_DIR/tools/make_corpus.py" c --voices en+m3 \
    --conditions a-train,b-train,slow,fast,high,low,noise10,quiet 2>/dev/null
words=c/en-m3
sox -n -r 16000 -b 16 -c 1 "$words/5/zz-silence.wav" trim 0 1  # too short under either mark

# The table of one method alone, and the three in one run.
"$TAMEVAL" --tsv seed.tsv "$words" >/dev/null || fail "seed alone: status $?"
"$TAMEVAL" --method dtw-frames --tsv frames.tsv "$words" >/dev/null || fail "dtw-frames: status $?"
"$TAMEVAL" --method seed --method dtw --method dtw-frames --json all.json "$words" >all.out ||
    fail "three methods: status $?"
python3 - seed.tsv frames.tsv all.json all.out <<'PY' || fail "three methods against each alone"
import json, math, re, sys
def decisions(path):
    rows = [l.rstrip("\n").split("\t") for l in open(path)][1:]
    return {r[0]: (r[1], r[2]) for r in rows}
seed, frames = decisions(sys.argv[1]), decisions(sys.argv[2])
report = json.load(open(sys.argv[3]))
text = open(sys.argv[4]).read()
methods = [m["method"] for m in report["methods"]]
assert methods == ["seed", "dtw", "dtw-frames"], methods
for r in report["recordings"]:
    if r["role"] != "test":
        continue
    label, s = seed[r["path"]]
    assert r["decisions"][0] == s, (r, s)
    assert r["decisions"][2] == frames[r["path"]][1], (r, frames[r["path"]])
# McNemar's exact test of seed against dtw-frames, counted from the two runs alone.
b = sum(1 for p, (l, d) in seed.items() if d == l and frames[p][1] != l)
c = sum(1 for p, (l, d) in seed.items() if d != l and frames[p][1] == l)
assert b + c > 0, "the methods never differ on this corpus"
n = b + c
p = min(1.0, 2 * sum(math.comb(n, i) for i in range(min(b, c) + 1)) / 2 ** n)
pair = [x for x in report["comparisons"] if x["methods"] == ["seed", "dtw-frames"]][0]
assert (pair["only_first_right"], pair["only_second_right"]) == (b, c), (pair, b, c)
assert abs(pair["p"] - p) < 1e-12, (pair["p"], p)
line = "  seed and dtw-frames: %d right by seed only, %d by dtw-frames only, p = %.4g" % (b, c, p)
assert line in text.splitlines(), line
# Each further method has its own accuracy line, per label table and confusion matrix.
for m in report["methods"][1:]:
    head = "Method %s: %d of %d correct" % (m["method"], m["correct"], m["tested"])
    assert head in text, head
assert text.count("Confusion matrix") == 3
differ = [d["path"] for d in pair["differ"]]
assert differ == [p for p in seed if seed[p][1] not in ("template", "too-short")
                  and seed[p][1] != frames[p][1]], differ
PY
# One method given keeps the existing keys' values: the JSON of the run without options is the
# start of the run with --method seed.
"$TAMEVAL" --json plain.json "$words" >/dev/null
"$TAMEVAL" --method seed --json one.json "$words" >/dev/null
head -n "$(($(wc -l <plain.json) - 2))" plain.json >plain.head
head -n "$(($(wc -l <plain.json) - 2))" one.json >one.head
same_bytes plain.head one.head "the existing keys with --method seed"

# --endpoint floor: the quiet takes the seed's mark leaves too short are cut by the noise floor's
# (the recordings are heard with it, in every worker).
"$TAMEVAL" --endpoint floor --jobs 3 --json floor.json "$words" >floor.out || fail "--endpoint floor"
# Its too short takes are not said to be under the seed's mark (silence is under the floor's).
! grep -q "no block reached 200" floor.out || fail "--endpoint floor: $(grep 'no block' floor.out)"
python3 - plain.json floor.json <<'PY' || fail "--endpoint floor cuts as the seed's mark does"
import json, sys
seed = {t["path"] for t in json.load(open(sys.argv[1]))["too_short"]}
floor = json.load(open(sys.argv[2]))
assert floor["settings"]["endpoint"] == "floor"
short = {r["path"] for r in floor["recordings"] if r["outcome"] == "too-short"}
assert short < seed and len(seed - short) >= 3, (seed, short)
PY

# Two takes a word: the two first in name order train, and each slot's distance is the nearer of
# its two takes', as a run with either take alone as the template gives it.
"$TAMEVAL" --method dtw --takes-per-word 2 --tsv two.tsv "$words" >two.out ||
    fail "--takes-per-word 2: status $?"
grep -q "^Templates: the first 2 takes of each label, all kept (" two.out ||
    fail "--takes-per-word 2: $(grep '^Templates' two.out)"
cp -r "$words" without-a && rm without-a/*/a-train.wav
"$TAMEVAL" --method dtw --tsv a.tsv "$words" >/dev/null
"$TAMEVAL" --method dtw --tsv b.tsv without-a >/dev/null
python3 - two.tsv a.tsv b.tsv <<'PY' || fail "two takes a word"
import os, sys
def rows(path):
    out = {}
    for l in list(open(path))[1:]:
        f = l.rstrip("\n").split("\t")
        out[os.path.join(*f[0].split("/")[-2:])] = f
    return out
two, a, b = (rows(p) for p in sys.argv[1:])
# The first two takes in name order that can be templates (the rule cuts the same either way).
expected = {}
for k in sorted(a):
    if a[k][2] != "too-short":
        expected.setdefault(k.split("/")[0], []).append(k)
templates = sorted(k for k, f in two.items() if f[2] == "template")
assert templates == sorted(k for t in expected.values() for k in t[:2]), templates
# The slots whose two takes are the a and b takes: each distance the nearer of the two runs'.
both = [int(d) for d, t in expected.items() if t[:2] == [d + "/a-train.wav", d + "/b-train.wav"]]
assert len(both) >= 6, both
tested = 0
for k, f in two.items():
    if f[2] in ("template", "too-short"):
        continue
    for s in both:
        assert float(f[3 + s]) == min(float(a[k][3 + s]), float(b[k][3 + s])), (k, s, f, a[k], b[k])
    distances = {s: float(x) for s, x in enumerate(f[3:]) if x}
    assert f[2] == str(min(distances, key=lambda s: (distances[s], s))), (k, f)
    tested += 1
assert tested >= 30, tested
PY

# --reject: a take whose nearest template is farther than the threshold decides none; the
# others keep their decision.
# The threshold: the median of the decided takes' nearest distances.
threshold=$(python3 -c '
import sys
rows = [l.rstrip("\n").split("\t") for l in list(open(sys.argv[1]))[1:]]
nearest = sorted(min(float(x) for x in f[3:] if x) for f in rows if f[2].isdigit())
print(repr(nearest[len(nearest) // 2]))' seed.tsv)
"$TAMEVAL" --reject "$threshold" --tsv reject.tsv --json reject.json "$words" >reject.out ||
    fail "--reject: status $?"
python3 - seed.tsv reject.tsv "$threshold" <<'PY' || fail "--reject $threshold"
import sys
seed = {l.split("\t")[0]: l.rstrip("\n").split("\t") for l in list(open(sys.argv[1]))[1:]}
limit = float(sys.argv[3])
rejected = 0
for l in list(open(sys.argv[2]))[1:]:
    f = l.rstrip("\n").split("\t")
    before = seed[f[0]]
    if before[2] in ("template", "too-short"):
        assert f[2] == before[2], (f, before)
        continue
    far = min(float(x) for x in f[3:] if x) > limit
    assert f[2] == ("none" if far else before[2]), (f, before)
    rejected += far
assert rejected > 0
PY
grep -q "^Rejected: [1-9][0-9]* of " reject.out || fail "--reject: no count of the rejected"

# calibrate: the rates at every threshold recount from the trials it lists; the threshold it
# saves is the one for the false-accept rate asked, and a run over its templates rejects by it.
"$TAMEVAL" calibrate "$words" --method dtw --false-accept 10 --json cal.json -o cal.txt \
    --png cal.png >cal.out || fail "calibrate: status $?"
file cal.png | grep -q 'PNG image data' || fail "calibrate: no picture"
grep -qx '# tamrin templates 2' <(head -1 cal.txt) || fail "calibrate -o: not version 2"
grep -qx '# method dtw' cal.txt || fail "calibrate -o: not dtw"
python3 - cal.json cal.txt <<'PY' || fail "calibrate's rates"
import json, math, struct, sys
c = json.load(open(sys.argv[1]))
known = [t["known"] if t["known"] is not None else math.inf for t in c["trials"]]
unknown = [t["unknown"] if t["unknown"] is not None else math.inf for t in c["trials"]]
assert len(known) == c["known"] > 20
points = sorted({d for d in known + unknown if math.isfinite(d)})
assert [p[0] for p in c["curve"]] == points
for t, fa, fr in c["curve"]:
    assert fa == sum(d <= t for d in unknown) / len(unknown)
    assert fr == sum(d > t for d in known) / len(known)
best = min(c["curve"], key=lambda p: abs(p[1] - p[2]))
assert c["equal_error_threshold"] == best[0]
assert c["equal_error_rate"] == (best[1] + best[2]) / 2
chosen = max(p[0] for p in c["curve"] if p[1] <= 0.10)
assert c["threshold"] == chosen, (c["threshold"], chosen)
saved = [l.split()[2] for l in open(sys.argv[2]) if l.startswith("# reject ")]
assert struct.unpack("f", struct.pack("f", float(saved[0])))[0] == chosen, saved
open("threshold", "w").write(saved[0])
PY
"$TAMEVAL" --templates cal.txt --tsv kept.tsv --json kept.json "$words" >kept.out ||
    fail "the calibrated templates: status $?"
"$TAMEVAL" --templates cal.txt --method dtw --reject "$(cat threshold)" --tsv given.tsv "$words" \
    >/dev/null || fail "the calibrated templates with its threshold given"
same_bytes given.tsv kept.tsv "the file's threshold and method against the same given"
grep -q "rejection beyond $(cat threshold)" kept.out || fail "the file's threshold: $(grep Scored kept.out)"

# Bad options and input: one line on standard error, status 2.
mkdir one && cp -r "$words/3" one/
refused() {  # what expected-text args...
    local what=$1 text=$2 status=0
    shift 2
    "$TAMEVAL" "$@" >r.out 2>r.err || status=$?
    [ "$status" -eq 2 ] || fail "$what: status $status, 2 expected"
    [ ! -s r.out ] && [ "$(wc -l <r.err)" -eq 1 ] || fail "$what: one line on standard error only"
    grep -q -- "$text" r.err || fail "$what: $(cat r.err)"
}
while IFS='|' read -r what text args; do
    # shellcheck disable=SC2086
    refused "$what" "$text" $args
done <<EOF
an unknown method|--method takes seed, dtw, dtw-frames, not 'hmm'|--method hmm $words
no takes a word|--takes-per-word takes a number from 1 to 64, not '0'|--takes-per-word 0 $words
takes a word not a number|not 'two'|--takes-per-word two $words
an unknown template|--template takes first or medoid|--template mean $words
a negative threshold|--reject takes a distance (a number, 0 or more), not '-1'|--reject -1 $words
an unknown end point|--endpoint takes seed or floor|--endpoint loud $words
a method with shards|--shard scores with the default method only|--method dtw --shard 1/2 --tsv p $words
frames over 15-frame templates|made by dtw, which dtw-frames cannot use|--templates cal.txt --method dtw-frames $words
calibrate a false-accept rate over 100|from 0 to 100, not '101'|calibrate --false-accept 101 $words
calibrate a negative false-accept rate|not '-5'|calibrate --false-accept -5 $words
calibrate one label|has one label|calibrate one
calibrate two methods|--method is given twice|calibrate --method seed --method dtw $words
EOF
