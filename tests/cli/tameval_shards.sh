#!/usr/bin/env bash
# tameval over shards: a folder of 200 takes scored whole, and as four shards run by GNU parallel
# then merged, gives the same table of takes, report and JSON report, with templates chosen once
# by tameval templates and with each shard choosing them itself. The merge refuses, in one line
# and status 2, a missing shard, a doubled one, a part scored with other templates and a row
# whose decision is not the recogniser's.
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox parallel python3
cd "$work"
bash "$SRC_DIR/tests/cli/lib/make_word_folder.sh" words --voices "en en-us" \
    --speeds "120 140 160 180 200" --pitches "40 70" --jobs 4
[ "$(find words -type f | wc -l)" -eq 200 ] || fail "the folder does not hold 200 takes"

"$TAMEVAL" templates words -o t.txt >templates.out || fail "tameval templates: status $?"
grep -c '^# slot' t.txt | grep -qx 10 || fail "tameval templates kept no ten templates"

# Scored whole, then as four shards and merged; each way with the templates file and without.
for mode in file first; do
    args=()
    [ "$mode" = file ] && args=(--templates t.txt)
    "$TAMEVAL" --jobs 2 "${args[@]}" --tsv whole-$mode.tsv --json whole-$mode.json words \
        >whole-$mode.out || fail "the whole run ($mode): status $?"
    parallel -j 4 "$TAMEVAL" --jobs 1 "${args[@]}" --shard {}/4 --tsv part-$mode-{}.tsv words \
        ::: 1 2 3 4 >/dev/null || fail "a shard ($mode) failed"
    "$TAMEVAL" merge part-$mode-*.tsv --tsv merged-$mode.tsv --json merged-$mode.json \
        >merged-$mode.out || fail "merge ($mode): status $?"
    same_bytes whole-$mode.tsv merged-$mode.tsv "merged table of takes ($mode)"
    same_bytes whole-$mode.out merged-$mode.out "merged report ($mode)"
    same_bytes whole-$mode.json merged-$mode.json "merged JSON report ($mode)"
done
grep -q $'\ttemplate\t' whole-first.tsv || fail "no template rows in the run that trains"

# The JSON report is JSON, and says what the text report says.
python3 - whole-file.json whole-file.out <<'PY' || fail "the JSON report"
import json, re, sys
doc = json.load(open(sys.argv[1]))
text = open(sys.argv[2]).read()
m = re.search(r"Accuracy: (\d+) of (\d+) correct", text)
assert (doc["correct"], doc["tested"]) == (int(m.group(1)), int(m.group(2))), doc
assert doc["accuracy"] == doc["correct"] / doc["tested"]
assert doc["templates"] == {"origin": "file", "file": "t.txt", "slots": [str(d) for d in range(10)]}
assert sum(map(sum, doc["confusion"]["counts"])) == doc["tested"]
assert doc["confusion"]["columns"][-1] == "none" and doc["confusion"]["rows"] == doc["labels"]
assert len(doc["too_short"]) == len(re.findall(r"^  .* \(\d+ samples\)$", text, re.M)) > 0
PY
"$TAMEVAL" merge part-file-*.tsv --json - >stdout.json || fail "merge --json -: status $?"
same_bytes whole-file.json stdout.json "the JSON report on standard output"
"$TAMEVAL" --templates t.txt --tsv - words >stdout.tsv || fail "--tsv -: status $?"
same_bytes whole-file.tsv stdout.tsv "the table of takes on standard output"

# Parts that do not make one run: one line on standard error, status 2, nothing written.
cp part-file-4.tsv again-4.tsv
sed '3s/^[^ ]*/0.5/' t.txt >other.txt
"$TAMEVAL" --templates other.txt --shard 2/4 --tsv other-2.tsv words >/dev/null ||
    fail "the shard with other templates: status $?"
refused() {  # what message parts...
    local what=$1 message=$2 status=0
    shift 2
    "$TAMEVAL" merge "$@" --tsv refused.tsv >refused.out 2>refused.err || status=$?
    [ "$status" -eq 2 ] || fail "$what: status $status, 2 expected"
    [ "$(wc -l <refused.err)" -eq 1 ] || { cat refused.err >&2; fail "$what: not one line"; }
    grep -qF -- "$message" refused.err || { cat refused.err >&2; fail "$what: not '$message'"; }
    [ ! -s refused.out ] && [ ! -e refused.tsv ] || fail "$what: something was written"
}
refused "a missing shard" "shard 3 of 4 is missing" part-file-{1,2,4}.tsv
refused "a doubled shard" "shard 4 of 4 is given twice" part-file-{1,2,3,4}.tsv again-4.tsv
refused "other templates" "'other-2.tsv' was scored with other templates than 'part-file-1.tsv'" \
    part-file-1.tsv other-2.tsv part-file-{3,4}.tsv
refused "a part of another run" "other templates" part-file-{1,2,3}.tsv part-first-4.tsv
head -c 300 part-file-1.tsv >cut.tsv
refused "a part cut short" "cut.tsv" cut.tsv part-file-{2,3,4}.tsv
# A damaged part: a decided take's decision made -1, then one not the nearest of its distances.
for decision in -1 nearest; do
    awk -F'\t' -v OFS='\t' -v to=$decision '
        NR > 2 && !done && $4 == "test" && $5 == "analysed" {
            if (to == "nearest") to = $8 == 0 ? 1 : 0
            $8 = to; done = 1; print NR >"line.txt"
        } { print }' part-file-2.tsv >bad-2.tsv
    refused "decision $decision" "'bad-2.tsv', line $(cat line.txt): decision" \
        part-file-1.tsv bad-2.tsv part-file-{3,4}.tsv
done
echo ok
