# tameval segment: a recording of ten words said with pauses, cut into ten takes in their label
# folders, with an Audacity label track and a Praat TextGrid (read by tests/cli/lib/textgrid.py,
# written from the format's description) that agree with the files; bad input refused in one
# line with nothing written.
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox soxi python3
cd "$work"

digits=(zero one two three four five six seven eight nine)
parts=()
sox -V1 -n -r 16000 -b 16 -c 1 lead.wav trim 0 0.5
for d in "${!digits[@]}"; do
    espeak-ng -v en -s 150 --stdout "${digits[$d]}" |
        sox -V1 -t wav - -b 16 "w$d.wav" rate 16000 remix 1 norm -1 \
            silence 1 0.001 0.1% reverse silence 1 0.001 0.1% reverse pad 0 0.6
    parts+=("w$d.wav")
done
sox -V1 lead.wav "${parts[@]}" ten.wav

"$TAMEVAL" segment ten.wav --out takes --labels "0 1 2 3 4 5 6 7 8 9" --endpoint floor \
    --audacity ten.txt --textgrid ten.TextGrid 2>err || fail "segment: $(cat err)"
grep -q "^tameval: 10 words of 10.71 s kept in 'takes', none dropped$" err || fail "said: $(cat err)"
[ "$(find takes -type f | sort | tr '\n' ' ')" = "$(for d in 0 1 2 3 4 5 6 7 8 9; do
    printf 'takes/%d/%03d.wav ' "$d" $((d + 1)); done)" ] || fail "files: $(find takes -type f)"

# The label track: START<TAB>END<TAB>LABEL, seconds, in order and apart; the TextGrid: the same
# words, with empty intervals between them, from 0 to the end of the recording.
awk -F '\t' 'NF != 3 || $1 !~ /^[0-9]+\.[0-9]+$/ || $2 !~ /^[0-9]+\.[0-9]+$/ || $1 >= $2 ||
    $1 < last || $3 != NR - 1 { exit 1 } { last = $2 }' ten.txt || fail "label track: $(cat ten.txt)"
[ "$(wc -l <ten.txt)" -eq 10 ] || fail "label track lines: $(cat ten.txt)"
python3 "$SRC_DIR/tests/cli/lib/textgrid.py" ten.TextGrid >grid.tsv || fail "not a TextGrid"
awk -F '\t' '$3 != ""' grid.tsv >grid.words
[ "$(cut -f3 grid.words | tr '\n' ' ')" = "0 1 2 3 4 5 6 7 8 9 " ] || fail "grid: $(cat grid.tsv)"
awk -v end="$(soxi -D ten.wav)" 'END { exit !($2 == int(end * 8000) / 8000) }' grid.tsv ||
    fail "the grid ends at $(tail -n 1 grid.tsv)"
awk -F '\t' '$3 == "" && NR % 2 == 0 { exit 1 }' grid.tsv || fail "words not apart: $(cat grid.tsv)"
# Each word file is 8-bit at 8000 Hz and as long as its interval in both.
paste grid.words ten.txt | while IFS=$'\t' read -r a b label la lb llabel; do
    f=$(printf 'takes/%s/%03d.wav' "$label" $((label + 1)))
    [ "$(soxi -r "$f"):$(soxi -b "$f")" = "8000:8" ] || fail "$f is not 8-bit at 8000 Hz"
    awk -v a="$a" -v b="$b" -v la="$la" -v lb="$lb" -v n="$(soxi -s "$f")" 'BEGIN {
        exit !(n == int((b - a) * 8000 + 0.5) && (la - a) ^ 2 < 1e-12 && (lb - b) ^ 2 < 1e-12) }' ||
        fail "$f: $n samples, the grid $a to $b, the track $la to $lb ($llabel)"
done

# Labels repeat in turn: two labels over ten words, five takes each; the default words have
# their numbers as labels.
"$TAMEVAL" segment ten.wav --out two --labels "yes no" --endpoint floor 2>/dev/null || fail "two"
[ "$(ls two/yes | tr '\n' ' ')" = "001.wav 003.wav 005.wav 007.wav 009.wav " ] &&
    [ "$(ls two/no | wc -l)" -eq 5 ] || fail "two labels: $(find two -type f)"
"$TAMEVAL" segment w4.wav --out one --audacity one.txt 2>/dev/null || fail "one word"
[ "$(ls one)" = 001.wav ] && [ "$(cut -f3 one.txt)" = 001 ] || fail "one word: $(ls one)"

# Bad input: one line, status 1, nothing written (and what was there is kept).
mkdir kept && echo mine >kept/001.wav && echo file >plain
bad() {  # expected-words options...
    local want=$1 status=0
    shift
    "$TAMEVAL" segment "$@" >bad.out 2>bad.err || status=$?
    [ "$status" -eq 1 ] && [ "$(wc -l <bad.err)" -eq 1 ] && grep -q -- "$want" bad.err &&
        [ ! -s bad.out ] || fail "segment $*: status $status, said: $(cat bad.err)"
    [ ! -e new ] || fail "segment $*: wrote $(find new)"
}
bad "cannot hear 'missing.wav'" missing.wav --out new
bad "'plain' is not a folder" ten.wav --out plain
bad "'a/b' cannot be a folder" ten.wav --out new --labels "x a/b"
bad "'..' cannot be a folder" ten.wav --out new --label ..
bad "at most 10 labels" ten.wav --out new --labels "a b c d e f g h i j k"
bad "'kept/001.wav' is there already" w4.wav --out kept
[ "$(cat kept/001.wav)" = mine ] && [ "$(ls kept)" = 001.wav ] || fail "kept/ changed"
[ "$(cat plain)" = file ] || fail "plain changed"
