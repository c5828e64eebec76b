# tamview --method dtw: the trace holds the warp of the take against the nearest and the
# runner-up, exactly: the local costs, the accumulated costs and the path are those a reference
# written here from the recurrence gives over the trace's own features and the templates file's
# rows, and the path's end gives the distance. --endpoint floor: the trace holds the mark each
# block was judged by, as the rule's description gives it, and a word too quiet for the fixed
# mark is cut. The options at their defaults change nothing; bad values are refused in one line.
source "$(dirname "$0")/lib/common.sh"
: "${TAMVIEW:?TAMVIEW must name the tamview binary}"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox python3 file
cd "$work"
bash "$SRC_DIR/tests/cli/lib/make_word_folder.sh" words --words "3=three 7=seven 8=eight" \
    --voices "en en-us" --speeds "130" --pitches "40" --jobs 4
"$TAMEVAL" templates words -o t.txt >/dev/null 2>&1 || fail "tameval templates"

# Each take, warped against the templates, checked against the reference.
for take in words/*/v1-*.wav; do
    "$TAMVIEW" "$take" --templates t.txt --method dtw --json dtw.json >/dev/null ||
        fail "tamview --method dtw $take"
    python3 - <<'PY' || fail "$take: the warp differs from the reference"
import json, struct
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]  # the float a shortest text names
t = json.load(open("dtw.json"))
m = t["templates"]
assert m["method"] == "dtw" and m["cmn"] is False and m["reject"] is None, m
assert m["shares"] == {"nearest": None, "runner_up": None}
word = [[f32(x) for x in f["features"]] for f in t["frames"]]
templates, slot = {}, None
for line in open("t.txt"):
    if line.startswith("# slot"):
        slot = int(line.split()[2])
        templates[slot] = []
    elif not line.startswith("#"):
        templates[slot].append([f32(float(x)) for x in line.split()])

def reference(a, b):  # local costs (float sums), accumulated costs (double), path, distance
    n, k = len(a), len(b)
    local = [[0.0] * k for _ in range(n)]
    for i in range(n):
        for j in range(k):
            s = 0.0
            for c in range(10):
                s = f32(s + (a[i][c] - b[j][c]) ** 2)
            local[i][j] = s
    g = [[0.0] * k for _ in range(n)]
    for i in range(n):
        for j in range(k):
            d = local[i][j]
            if i == 0 and j == 0:
                g[0][0] = 2 * d
                continue
            best = float("inf")
            if i > 0 and j > 0:
                best = g[i - 1][j - 1] + 2 * d
            if i > 0:
                best = min(best, g[i - 1][j] + d)
            if j > 0:
                best = min(best, g[i][j - 1] + d)
            g[i][j] = best
    return local, g, f32(g[n - 1][k - 1] * 15 / (n + k))

distances = m["distances"]
for key in ("nearest", "runner_up"):
    w = m["warps"][key]
    slot = m[key]
    assert w["slot"] == slot and w["take"] == 0 and m["takes"][slot] == 0, (key, w["slot"])
    local, g, distance = reference(word, templates[slot])
    assert (w["rows"], w["columns"]) == (15, 15)
    assert [[f32(x) for x in row] for row in w["local"]] == local, key
    assert w["accumulated"] == g, key
    assert f32(w["distance"]) == distance == f32(distances[slot]), (key, w["distance"], distance)
    path = [tuple(p) for p in w["path"]]
    assert path[0] == (0, 0) and path[-1] == (14, 14), path
    steps = [(b[0] - a[0], b[1] - a[1]) for a, b in zip(path, path[1:])]
    assert set(steps) <= {(1, 0), (0, 1), (1, 1)}, steps
    # The path's cost, each step weighed as the recurrence weighs it, is the corner's.
    weights = [2] + [2 if s == (1, 1) else 1 for s in steps]
    cost = 0.0
    for (i, j), wt in zip(path, weights):
        cost += wt * local[i][j]
    assert cost == g[14][14], (cost, g[14][14])
    assert f32(w["accumulated"][-1][-1] * 15 / (w["rows"] + w["columns"])) == f32(w["distance"])
    assert len(w["shares"]) == len(path)
    assert abs(sum(w["shares"]) - w["distance"]) <= 1e-5 * w["distance"], key
# The decision: the nearest of the warped distances.
trained = [k for k, d in enumerate(distances) if d is not None]
assert m["nearest"] == min(trained, key=lambda k: (distances[k], k))
assert m["decision"] == m["nearest"]
PY
done

# The picture: a row of the two warps under the panels.
take=words/7/v1-en-us-s130-p40.wav
"$TAMVIEW" "$take" --templates t.txt --method dtw --png dtw.png >/dev/null || fail "--png"
file dtw.png | grep -q 'PNG image data, 1000 x 1060' || fail "not the warp picture: $(file dtw.png)"

# The options at their defaults are no options: the same trace and picture, byte for byte.
"$TAMVIEW" "$take" --templates t.txt --json plain.json --png plain.png >plain.out
"$TAMVIEW" "$take" --templates t.txt --method seed --endpoint seed --json same.json \
    --png same.png >same.out
same_bytes plain.json same.json "the trace with --method seed --endpoint seed"
same_bytes plain.png same.png "the picture with --method seed --endpoint seed"
same_bytes plain.out same.out "the summary with --method seed --endpoint seed"
grep -q '"mark"\|"method"' plain.json && fail "the seed's trace names a mark or a method"

# --endpoint floor: a word at 45 % of its level never reaches 200 for 15 blocks, but stands well
# above its silence. The trace holds the marks, as the rule judges blocks: max(100, a quarter of
# the least sum of 8 blocks in a row judged before the block), the block after a restart unjudged.
sox words/7/v0-en-s130-p40.wav quiet.wav vol 0.45
status=0
"$TAMVIEW" quiet.wav --json quiet_seed.json >/dev/null 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "the quiet word with the fixed mark: status $status, 3 expected"
"$TAMVIEW" quiet.wav --endpoint floor --json quiet.json >/dev/null ||
    fail "the quiet word with --endpoint floor: status $?"
sox "$take" noise.wav synth whitenoise vol 0.08
sox -m "$take" noise.wav noisy.wav
"$TAMVIEW" noisy.wav --endpoint floor --json noisy.json >/dev/null 2>&1 || true
python3 - <<'PY' || fail "the floor's marks"
import json
for name in ("quiet.json", "noisy.json"):
    t = json.load(open(name))
    rule, e = t["rule"], t["rule"]["energies"]
    assert rule["mark"] == "floor" and len(rule["marks"]) == len(e), name
    count = t["heard"]["count"]
    judged, start, blocks, quiet, least, window = {}, 0, 0, 0, None, []
    while True:
        next_end = (blocks + 1) * 80
        if start + next_end >= count or next_end >= 40000:
            break
        b = start // 80 + blocks
        mark = 100 if least is None else max(100, least // 4)
        judged[b] = mark
        window.append(e[b])
        if len(window) >= 8:
            least = sum(window[-8:]) if least is None else min(least, sum(window[-8:]))
        if e[b] > mark:
            blocks, quiet = blocks + 1, 0
            continue
        quiet += 1
        if blocks < 15:
            start, blocks, quiet = start + next_end + 80, 0, 0
            continue
        if quiet > 10:
            break
        blocks += 1
    for b, mark in judged.items():
        assert rule["marks"][b] == mark, (name, b, rule["marks"][b], mark)
    if name == "noisy.json":
        assert max(judged.values()) > 100, "the noise raised no mark"
t = json.load(open("quiet.json"))
assert t["outcome"] == "analysed" and t["cut"]["ended_by_rule"], t["cut"]
PY

# Templates that dtw-frames cannot match, and bad values: one line, status 2, nothing written.
for args in "--method dtw-frames --templates t.txt" "--method fast" "--method" "--endpoint loud" \
    "--reject -1" "--reject abc" "--reject 1e99" "--reject nan" "--reject="; do
    status=0
    # shellcheck disable=SC2086
    "$TAMVIEW" "$take" $args --json bad.json >bad.out 2>bad.err || status=$?
    [ "$status" -eq 2 ] || fail "'$args': status $status, 2 expected"
    [ "$(wc -l <bad.err)" -eq 1 ] || fail "'$args': $(cat bad.err)"
    [ ! -s bad.out ] && [ ! -e bad.json ] || fail "'$args': wrote a trace or a summary"
done
echo "tamview warp: all cases passed"
