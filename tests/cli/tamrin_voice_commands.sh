# tamrin enrol and listen through the file microphone, deterministically: four words enrolled
# from four takes each (two espeak-ng voices), the takes kept where tameval reads them, the near
# pair named and a threshold set; then a stream of 40 of those words said otherwise, 20 words
# outside the vocabulary and noise bursts: the words printed once each with the right name, the
# others rejected. --exec runs a program with no shell and never holds the listening up; bad input
# is refused in one line and loses nothing.
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox soxi python3
source "$SRC_DIR/tests/cli/lib/voice_commands.sh"
cd "$work"
voice_commands_corpus c
score() { python3 "$SRC_DIR/tests/cli/lib/score_listen.py" c/truth.tsv "$@"; }

# Enrolment.
"$TAMRIN" enrol --templates t.txt --words "yes no stop go" --takes 4 --method dtw --cmn \
    --mic c/enrol.wav --display none </dev/null 2>enrol.err || fail "enrol: $(cat enrol.err)"
[ "$(head -2 t.txt | tr '\n' ' ')" = "# tamrin templates 2 # method dtw " ] || fail "$(head -3 t.txt)"
[ "$(grep '^# slot' t.txt | tr '\n' ' ')" = "# slot 0 yes # slot 1 no # slot 2 stop # slot 3 go " ] ||
    fail "slots: $(grep '^# slot' t.txt)"
[ "$(grep -c '^# take' t.txt)" -eq 16 ] && grep -q '^# reject [0-9.]*$' t.txt || fail "takes or threshold"
expected=$(for w in yes no stop go; do for n in 01 02 03 04; do echo "t.txt.takes/$w/$n.wav"; done; done | sort)
[ "$(find t.txt.takes -type f | sort)" = "$expected" ] || fail "takes: $(find t.txt.takes -type f)"
[ "$(soxi -r t.txt.takes/go/03.wav):$(soxi -b t.txt.takes/go/03.wav)" = 8000:8 ] || fail "not 8-bit at 8000 Hz"
grep -q "^'no' and 'go': margin [0-9.]*, " enrol.err || fail "no near pair named: $(cat enrol.err)"
grep -q "^each take left out: 16 of 16 still nearest" enrol.err || fail "$(cat enrol.err)"
grep -q "^tamrin: 4 words enrolled in 't.txt'" enrol.err || fail "$(cat enrol.err)"
"$TAMEVAL" t.txt.takes >tameval.out 2>&1 || fail "tameval cannot score the takes: $(cat tameval.out)"

# Listening: each vocabulary word once and right, at most 3 of the 20 outside words, no noise.
"$TAMRIN" listen --templates t.txt --mic c/stream.wav --display none </dev/null >heard.tsv \
    2>listen.err || fail "listen: status $?, $(cat listen.err)"
[ ! -s listen.err ] || fail "listen said: $(cat listen.err)"
score heard.tsv >score.txt
read -r _ right _ _ _ outside _ _ _ noise _ _ _ twice _ stray < <(tr -d ';' <score.txt | head -1)
echo "listen: $(head -1 score.txt)"
[ "$right" -ge 38 ] && [ "$outside" -le 3 ] && [ "$noise" -eq 0 ] && [ "$twice" -eq 0 ] &&
    [ "$stray" -eq 0 ] || fail "$(cat score.txt)"
awk -F '\t' 'NF != 4 || $1 !~ /^[0-9]+\.[0-9][0-9]$/ || $3 !~ /^[0-9]+\.[0-9][0-9]$/ ||
    $4 !~ /^([0-9]+\.[0-9][0-9]|-)$/ { exit 1 }' heard.tsv || fail "lines: $(head -3 heard.tsv)"
"$TAMRIN" listen --templates t.txt --json --mic c/stream.wav --display none </dev/null \
    >heard.json 2>/dev/null || fail "listen --json"
python3 - heard.json heard.tsv <<'PY' || fail "the JSON lines differ from the text lines"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1])]
lines = [line.split("\t") for line in open(sys.argv[2]).read().splitlines()]
assert len(objects) == len(lines)
for o, (t, word, distance, margin) in zip(objects, lines):
    assert f"{o['time']:.2f}" == t and o["word"] == word, (o, t, word)
    assert f"{o['distance']:.2f}" == distance and ["no", "yes", "stop", "go"].index(word) >= 0
    assert o["slot"] == ["yes", "no", "stop", "go"].index(word)
PY

# A version 1 file: the slots' numbers are the names, and it says that nothing is rejected.
"$TAMEVAL" templates c/train -o v1.txt >/dev/null
"$TAMRIN" listen --templates v1.txt --mic c/stream.wav --display none </dev/null >v1.tsv 2>v1.err ||
    fail "listen, version 1"
grep -q "^tamrin: 'v1.txt' is a templates file of version 1" v1.err && [ "$(wc -l <v1.err)" -eq 1 ] ||
    fail "version 1: $(cat v1.err)"
cut -f2 v1.tsv | grep -q -v -x '[0-3]' && fail "version 1 names: $(cut -f2 v1.tsv | sort -u)"
[ "$(wc -l <v1.tsv)" -ge 60 ] || fail "version 1 rejected words: $(wc -l <v1.tsv)"

# --exec: a name full of shell characters reaches the program as it is, and runs nothing else.
odd='go;touch${IFS}x|$(touch${IFS}y)`touch${IFS}z`&&'
python3 - "$odd" <<'PY'
import sys
text = open("t.txt").read().replace("# slot 3 go\n", f"# slot 3 {sys.argv[1]}\n")
open("odd.txt", "w").write(text)
PY
gos=$(awk -F '\t' '$3 == "go" { print $4 }' c/truth.tsv | head -3)
# shellcheck disable=SC2086
sox -V1 $gos three-go.wav
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >>"%s/runs"\n' "$work" >record.sh
chmod +x record.sh
mkdir quiet && (cd quiet && "$TAMRIN" listen --templates ../odd.txt --mic ../three-go.wav \
    --display none --exec ../record.sh '{word}' 'd={distance}' 'x{word}{word}y' </dev/null \
    >../odd.tsv 2>../odd.err) || fail "listen --exec: $(cat odd.err)"
[ "$(wc -l <odd.tsv)" -eq 3 ] && [ "$(cut -f2 odd.tsv | sort -u)" = "$odd" ] || fail "$(cat odd.tsv)"
expected=$(while IFS=$'\t' read -r _ _ d _; do printf '%s\nd=%s\nx%s%sy\n' "$odd" "$d" "$odd" "$odd"; done <odd.tsv)
[ "$(cat runs)" = "$expected" ] || fail "the program was given: $(cat runs)"
[ -z "$(ls -A quiet)" ] || fail "a shell ran: $(ls -A quiet)"

# A program that hangs: the words are printed as without it, those that find the queue full are
# dropped in one line each, and SIGTERM ends the wait for the queue at the end of input.
printf '#!/bin/sh\necho $$ >>"%s/hung"\nexec sleep 60\n' "$work" >hang.sh
chmod +x hang.sh
cleanup_hooks+=('[ -f "$work/hung" ] && kill $(cat "$work/hung") 2>/dev/null')
"$TAMRIN" listen --templates t.txt --mic c/stream.wav --display none --exec ./hang.sh </dev/null \
    >hang.tsv 2>hang.err &
pid=$!
for _ in $(seq 1 100); do [ "$(wc -l <hang.tsv)" -ge "$(wc -l <heard.tsv)" ] && break; sleep 0.1; done
sleep 0.3
same_bytes heard.tsv hang.tsv "the words with a program that hangs"
kill -0 "$pid" 2>/dev/null || fail "listen did not wait for the queued runs"
kill -TERM "$pid"
status=0
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM: status $status"
[ "$(wc -l <hung)" -eq 1 ] || fail "the program ran $(wc -l <hung) times at once"
# One runs, eight wait (the first may not have started yet when the ninth comes).
dropped=$(grep -c "dropped: 8 words already wait for './hang.sh'" hang.err || true)
[ $((dropped + 9 - $(wc -l <heard.tsv))) -ge 0 ] && [ $((dropped + 9 - $(wc -l <heard.tsv))) -le 1 ] &&
    [ "$(grep -c -v dropped hang.err)" -eq 0 ] || fail "dropped $dropped: $(cat hang.err)"

# Bad input: one line each, nothing written or changed.
cp t.txt before.txt
bad() {  # words-of-the-line program subcommand options...
    local want=$1 status=0
    shift
    "$1" "$2" --display none "${@:3}" </dev/null >bad.out 2>bad.err || status=$?
    [ "$status" -ne 0 ] && [ "$(wc -l <bad.err)" -eq 1 ] && grep -q -- "$want" bad.err &&
        [ ! -s bad.out ] || fail "$*: status $status, said: $(cat bad.err)"
    same_bytes before.txt t.txt "$* changed the templates file"
}
for words in "yes a/b" "yes .." "yes no yes" "one two three four five six seven eight nine ten eleven"; do
    bad "tamrin: " "$TAMRIN" enrol --templates t.txt --words "$words" --mic c/enrol.wav
done
bad "no word to enrol" "$TAMRIN" enrol --templates t.txt --words " " --mic c/enrol.wav
bad "--takes takes 1 to 20" "$TAMRIN" enrol --templates t.txt --words yes --takes 0 --mic c/enrol.wav
bad "cannot listen: 'missing.txt'" "$TAMRIN" listen --templates missing.txt --mic c/stream.wav
: >empty.txt
bad "cannot listen: " "$TAMRIN" listen --templates empty.txt --mic c/stream.wav
bad "--exec needs a program" "$TAMRIN" listen --templates t.txt --mic c/stream.wav --exec
bad "missing.wav" "$TAMRIN" listen --templates t.txt --mic missing.wav
# A full disk (a file-size limit) while enrolling: the take is not kept, said in one line; the
# templates file and the takes of the run before stay as they were.
cp -r t.txt.takes takes.before
status=0
(trap "" XFSZ && ulimit -f 1 && exec "$TAMRIN" enrol --templates t.txt --words "yes no" \
    --mic c/enrol.wav --display none) </dev/null >full.out 2>full.err || status=$?
[ "$status" -eq 1 ] && grep -q "^tamrin: cannot keep the take 't.txt.takes/yes/05.wav': .*; 't.txt' is left as it was" full.err ||
    fail "full disk: status $status, $(cat full.err)"
same_bytes before.txt t.txt "the full disk changed the templates file"
diff -r takes.before t.txt.takes >/dev/null || fail "the full disk changed the takes"

# No microphone (SDL's disk driver with an input it cannot open): the device's one line, status 1,
# for listen at once and for enrol before its first prompt; the templates file as it was.
for sub in "listen --templates t.txt" "enrol --templates t.txt --words yes"; do
    status=0
    # shellcheck disable=SC2086
    env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN="$work/none/in.raw" timeout 20 "$TAMRIN" $sub \
        --display none </dev/null >nomic.out 2>nomic.err || status=$?
    [ "$status" -eq 1 ] && [ "$(wc -l <nomic.err)" -eq 1 ] && grep -q '^tamrin: no microphone (' nomic.err &&
        [ ! -s nomic.out ] || fail "$sub without a microphone: status $status, $(cat nomic.err)"
    same_bytes before.txt t.txt "$sub without a microphone changed the templates file"
done
