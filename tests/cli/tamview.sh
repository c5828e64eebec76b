# tamview traces a take exactly as tamrin and tameval decide it: on a folder of spoken words its
# matrix is key 8's print of the same recording, its distances and decision are tameval's row
# and tamrin's result, and each frame's shares add up to the distance. tamrin --explain writes
# the same trace. Takes that hold no word, and files that cannot be read or written, get one
# line and the status the help gives, and no file half-written.
source "$(dirname "$0")/lib/common.sh"
: "${TAMVIEW:?TAMVIEW must name the tamview binary}"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox python3
cd "$work"
bash "$SRC_DIR/tests/cli/lib/make_word_folder.sh" words --words "3=three 7=seven 8=eight" \
    --voices "en en-us" --speeds "130 150" --pitches "40 60" --jobs 4
"$TAMEVAL" templates words -o t.txt >/dev/null 2>&1 || fail "tameval templates"
"$TAMEVAL" --templates t.txt --tsv rows.tsv words >/dev/null 2>&1 || fail "tameval --tsv"

# Every take: the trace against tameval's row, tamrin's result and key 8's print.
checked=0
while IFS=$'\t' read -r path _; do
    [ "$path" = path ] && continue
    "$TAMVIEW" "$path" --templates t.txt --json trace.json >/dev/null || fail "tamview $path"
    out=$(printf '2 8 ' | "$TAMRIN" --display none --mic "$path" --templates t.txt 2>/dev/null)
    grep -o 'FRAME.*' <<<"$out" >key8.txt
    result=$(grep -E '^(Recognition Result|You must train)' <<<"$out")
    python3 - "$path" "$result" <<'PY' || fail "$path: the trace differs"
import json, struct, sys
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]  # the float a shortest text names
path, result = sys.argv[1], sys.argv[2]
row = next(r for r in (l.rstrip("\n").split("\t") for l in open("rows.tsv")) if r[0] == path)
decision, distances = row[2], row[3:]
t = json.load(open("trace.json"))
m = t["templates"]
key8 = open("key8.txt").read()
# key 8 prints each line with its trailing blank; the trace's text is the same bytes
assert t["matrix_text"] == key8, "matrix text"
assert [row["features"] for row in t["frames"]] == [row["cepstrum"] for row in t["frames"]]
got = [None if d is None else float(d) for d in m["distances"]]
want = [None if d == "" else float(d) for d in distances]
assert got == want, (got, want)
assert m["result"] == result, (m["result"], result)
assert str(m["decision"]) == decision or (decision == "none" and m["decision"] == 10)
for key, slot in (("nearest", m["nearest"]), ("runner_up", m["runner_up"])):
    total = 0.0
    for share in m["shares"][key]:
        total += share
    assert total == f32(m["distances"][slot]), (key, total)
PY
    checked=$((checked + 1))
done <rows.tsv
[ "$checked" -eq 24 ] || fail "$checked takes checked, 24 expected"

# tamrin --explain: the same trace, numbered after the files already there.
take=words/7/v0-en-s150-p40.wav
mkdir ex && touch ex/explain-0004.png
printf '2 0' | "$TAMRIN" --display none --mic "$take" --templates t.txt --explain ex \
    >with.out 2>with.err || fail "tamrin --explain"
printf '2 0' | "$TAMRIN" --display none --mic "$take" --templates t.txt >without.out 2>/dev/null
same_bytes without.out with.out "tamrin's output with --explain"
[ -s ex/explain-0005.png ] && [ -s ex/explain-0005.json ] || fail "no explain-0005 files"
"$TAMVIEW" "$take" --templates t.txt --json view.json >/dev/null
python3 - <<'PY' || fail "tamrin's trace differs from tamview's"
import json
a, b = json.load(open("ex/explain-0005.json")), json.load(open("view.json"))
del a["take"], b["take"]
assert a == b
PY

# The picture: a PNG of the frame's size.
"$TAMVIEW" "$take" --templates t.txt --png view.png >/dev/null || fail "tamview --png"
file view.png | grep -q 'PNG image data, 1000 x 760' || fail "not the picture: $(file view.png)"

# A word lost at its pause (en-gb "seven": "-ven" has 14 loud blocks where 15 are needed): the
# cut is what the rule kept, after its last start; the trace marks the restarts that dropped loud
# blocks, and the picture draws those as labelled ticks, the waiting as spans, and says why.
espeak-ng -v en-gb -w lost.wav seven
status=0
"$TAMVIEW" lost.wav --json lost.json --png lost.png >/dev/null 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "the lost word: status $status, 3 expected (no word to analyse)"
python3 - <<'PY' || fail "the lost word's trace or picture"
import json, struct
t = json.load(open("lost.json"))
decisions = t["rule"]["decisions"]
restarts = [d for d in decisions if d["kind"] == "restart"]
last_start = [d for d in decisions if d["kind"] == "start"][-1]["sample"]
assert t["cut"]["start"] == min(last_start, t["heard"]["count"]), (t["cut"], last_start)
assert all("loud_blocks" in d for d in restarts), restarts[:3]
dropped = [d["loud_blocks"] for d in restarts if d["loud_blocks"] > 0]
assert dropped and dropped[-1] == 14, dropped
assert "after 0.14 s" in t["hint"], t["hint"]
data, text = open("lost.png", "rb").read()[8:], {}
while data:
    n, = struct.unpack(">I", data[:4])
    if data[4:8] == b"tEXt":
        key, _, value = data[8:8 + n].partition(b"\0")
        text[key.decode()] = value.decode("latin-1")
    data = data[12 + n:]
labels = text["Comment"].splitlines()
assert "14 loud blocks, 15 needed" in labels, labels
assert labels.count("waiting for speech") <= len(dropped) + 1 < len(restarts), labels
assert t["hint"] in labels and "(the rule never ended it)" in text["Title"], text
PY

# tameval --explain: the wrong takes' files, named after them.
"$TAMEVAL" --templates t.txt --explain wrong words >report.txt 2>/dev/null || fail "tameval --explain"
sed -n '/^Wrong/,$p' report.txt | tail -n +2 | while read -r line; do
    path=${line%%:*}
    label=$(basename "$(dirname "$path")")
    name=$(basename "$path" .wav)
    [ -s "wrong/$label-$name.png" ] && [ -s "wrong/$label-$name.json" ] ||
        fail "no files for the wrong take $path"
done

# Takes without a word, and files that cannot be read: one line, the documented status.
sox -n -r 16000 -b 16 -c 1 silent.wav trim 0 1
sox -n -r 16000 -b 16 -c 1 hum.wav synth 6 sine 300 vol 0.5
sox -n -r 16000 -b 16 -c 1 click.wav synth 0.05 sine 300 vol 0.5 pad 0.3 0.3
printf 'RIFF....WAVEjunk' >damaged.wav
expect_status() {  # status lines-on-stderr args...
    local want=$1 lines=$2 got=0
    shift 2
    "$TAMVIEW" "$@" >/dev/null 2>err.txt || got=$?
    [ "$got" -eq "$want" ] || fail "tamview $*: status $got, $want expected"
    [ "$(wc -l <err.txt)" -eq "$lines" ] || fail "tamview $*: $(cat err.txt)"
}
expect_status 3 1 silent.wav --json silent.json
grep -q '"outcome": "too_short"' silent.json || fail "the silent take's trace"
expect_status 3 1 click.wav
expect_status 0 1 hum.wav --templates t.txt
expect_status 2 1 missing.wav
expect_status 2 1 damaged.wav
# A VOC file the programs' load refuses is refused in the load's words, not heard by libsndfile.
expect_status 2 1 "$FIXTURES/voc/packed_adpcm4.voc"
grep -q "packed_adpcm4.voc': Invalid VOC file format. Only 8-bit and 16-bit PCM, mono or stereo, is read; this file holds 4-bit ADPCM.$" err.txt ||
    fail "the compressed VOC file: $(cat err.txt)"
expect_status 2 1 "$take" --templates damaged.wav
expect_status 2 1
expect_status 1 1 "$take" --png nowhere/x.png
expect_status 1 1 "$take" --json nowhere/x.json
mkdir kept && echo old >kept/x.png && chmod a-w kept/x.png
expect_status 1 1 "$take" --png kept/x.png
[ "$(ls -A kept)" = x.png ] && [ "$(cat kept/x.png)" = old ] || fail "a half-written file"
expect_status 1 1 "$take" --png /dev/full

# tameval --explain draws the puzzling takes too: one too short (the lost word), one quiet
# throughout, each with the reason in its picture; the report says the quiet one never reached
# the mark.
mkdir -p puzzling/3 puzzling/7
cp words/3/v0-en-s150-p40.wav puzzling/3/word.wav
cp lost.wav puzzling/7/lost.wav
sox -n -r 16000 -b 16 -c 1 puzzling/7/quiet.wav synth 1 sine 300 vol 0.02
"$TAMEVAL" --templates t.txt --explain puz puzzling >puz.txt 2>/dev/null || fail "tameval puzzling"
grep -q 'puzzling/7/quiet.wav ([0-9]* samples; no block reached 200, the mark)' puz.txt ||
    fail "the quiet take's line: $(grep quiet puz.txt)"
for name in 7-lost 7-quiet; do
    [ -s "puz/$name.png" ] && [ -s "puz/$name.json" ] || fail "no files for the take $name"
done
[ ! -e puz/3-word.png ] || fail "a take decided right was drawn"
python3 - <<'PY' || fail "the puzzling takes' pictures"
import json
for name, words in (("7-lost", "stopped at a pause after 0.14 s"), ("7-quiet", "quiet or muted")):
    t = json.load(open(f"puz/{name}.json"))
    assert t["hint"] and words in t["hint"], (name, t["hint"])
    assert t["hint"].encode() in open(f"puz/{name}.png", "rb").read(), name
PY

# Too few descriptors (a limit on open files) is a take that cannot be read, said with the
# system's reason, never a take heard as silence: at each limit, the run as without it, or one
# line with the reason (tamview: status 2; tameval: the takes skipped with it, or status 1).
"$TAMVIEW" "$take" >free.out || fail "tamview without a limit"
"$TAMVIEW" "$take" --whole >free-whole.out || fail "tamview --whole without a limit"
"$TAMEVAL" --templates t.txt words >free-eval.out || fail "tameval without a limit"
few_fds() {  # limit command...: run with only 0 to 2 open and at most limit descriptors
    python3 -c 'import os, resource, sys
n = int(sys.argv[1])
os.closerange(3, 65536)
resource.setrlimit(resource.RLIMIT_NOFILE, (n, n))
os.execvp(sys.argv[2], sys.argv[2:])' "$@"
}
# (Not in the sanitized build: UBSan's type check opens a file of its own when it meets a type
# first, so at the limit it reports itself.)
limits="4 5 6 7 8 10 12"
! ldd "$TAMVIEW" | grep -q libubsan || limits=""
for limit in $limits; do
    for whole in "" --whole; do
        got=0
        few_fds $limit "$TAMVIEW" "$take" $whole >few.out 2>few.err || got=$?
        if [ "$got" -eq 0 ]; then
            cmp -s few.out free${whole:+-whole}.out || fail "tamview $whole at $limit descriptors"
        else
            [ "$got" -eq 2 ] && [ "$(wc -l <few.err)" -eq 1 ] &&
                grep -q 'Too many open files' few.err ||
                fail "tamview $whole at $limit descriptors: status $got, $(cat few.err)"
        fi
    done
    got=0
    few_fds $limit "$TAMEVAL" --templates t.txt words >few.out 2>few.err || got=$?
    ! grep -q '(0 samples' few.out || fail "tameval at $limit descriptors heard silence"
    if [ "$got" -eq 0 ]; then
        cmp -s few.out free-eval.out || fail "tameval at $limit descriptors: another report"
    else
        grep -q 'Too many open files' few.out few.err ||
            fail "tameval at $limit descriptors: status $got, $(cat few.err)"
    fi
done

# Standard output that cannot be written, a pipe without a reader or a full device: one line and
# status 1, as the other programs say it, for the summary and for the trace.
closed_pipe() {  # command...: run with standard output a pipe whose reader has gone
    python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(subprocess.call(sys.argv[1:], stdout=w))' "$@"
}
for out in closed-pipe /dev/full; do
    for args in "" "--json -"; do
        got=0
        if [ "$out" = closed-pipe ]; then
            closed_pipe "$TAMVIEW" "$take" $args 2>err.txt || got=$?
        else
            "$TAMVIEW" "$take" $args >"$out" 2>err.txt || got=$?
        fi
        [ "$got" -eq 1 ] && [ "$(wc -l <err.txt)" -eq 1 ] &&
            grep -q '^tamview: cannot write standard output: ' err.txt ||
            fail "tamview $args into $out: status $got, '$(cat err.txt)'"
    done
done
echo ok
