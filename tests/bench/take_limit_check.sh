# take_limit decides every take of a small folder of spoken digits as tameval does, the takes the
# rule never ends among them (silence, and a hum longer than the buffer), and gives the same
# distances; and it names a take whose decision or distances in tameval's table are others.
source "$SRC_DIR/tests/cli/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
: "${TAKE_LIMIT:?TAKE_LIMIT must name the take_limit binary}"
need espeak-ng sox
cd "$work"
bash "$SRC_DIR/tests/cli/lib/make_word_folder.sh" words --voices "en en-us" --speeds "130 160" \
    --pitches 50 --jobs 4
sox -n -r 16000 -b 16 -c 1 words/7/zz-silence.wav trim 0 1
sox -n -r 16000 -b 16 -c 1 words/8/zz-hum.wav synth 6 sine 300 vol 0.5
# A take at the card's own rate, and one in stereo at 44100 Hz.
sox words/3/v0-en-s130-p50.wav -r 8000 words/3/zz-8000.wav
sox words/5/v0-en-s130-p50.wav -r 44100 -c 2 words/5/zz-stereo.wav

"$TAMEVAL" templates words -o t.txt >/dev/null || fail "tameval templates: status $?"
"$TAMEVAL" --templates t.txt --tsv tameval.tsv words >/dev/null || fail "tameval: status $?"
"$TAKE_LIMIT" words --templates t.txt --expect tameval.tsv >out ||
    fail "take_limit: status $?: $(cat out)"
grep -q "^take_limit: 44 takes, every decision and distance as tameval's; " out || fail "$(cat out)"
grep -q '	too-short	' tameval.tsv || fail "no take is too short: the folder misses a case"

# Tables that say otherwise of one take: its decision, one of its distances in the last digit.
take=words/4/v1-en-us-s160-p50.wav
awk -F'\t' -v OFS='\t' -v p="$take" '$1 == p { $3 = "9" } 1' tameval.tsv >decision.tsv
awk -F'\t' -v OFS='\t' -v p="$take" '$1 == p { $5 = substr($5, 1, length($5) - 1) } 1' \
    tameval.tsv >distance.tsv
for table in decision distance; do
    status=0
    "$TAKE_LIMIT" words --templates t.txt --expect $table.tsv >out || status=$?
    [ "$status" -eq 1 ] || fail "take_limit with another $table: status $status"
    grep -q "^take_limit: '$take': tameval" out || fail "another $table: $(cat out)"
done
grep -qx "take_limit: '$take': tameval decides 9, take_limit 4" <("$TAKE_LIMIT" words \
    --templates t.txt --expect decision.tsv) || fail "another decision is not named"
