# tamrin --templates FILE: a run trains the ten digits (espeak-ng words through the file
# microphone) and each training writes the file; a second run loads it and recognises the test
# words as the first did. A damaged or foreign file is refused at start-up with one line, status
# 2, nothing on standard output and the file left as it was; a write that fails (a folder it may
# not write, a file-size limit) keeps the old file, says so in one line, and the dialogue goes on
# as without the option.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox
BRISEL=${BRISEL:-$BUILD_DIR/brisel}
chmod 0755 "$work"
cd "$work"

digits=(zero one two three four five six seven eight nine)
bash "$SRC_DIR/tools/speak_words.sh" train.wav en 130 50 "${digits[@]}"
bash "$SRC_DIR/tools/speak_words.sh" test.wav en 118 62 "${digits[@]}"
sox train.wav test.wav both.wav
chmod 0644 ./*.wav

# The keys: train slot d on digit d (key 1, the number, a key after the waveform), then test
# each digit (key 2, a key after the result), then quit.
{
    for d in 0 1 2 3 4 5 6 7 8 9; do printf '1%d\n ' "$d"; done
    for d in 0 1 2 3 4 5 6 7 8 9; do printf '2 '; done
    printf 0
} >train_and_test.keys
{
    for d in 0 1 2 3 4 5 6 7 8 9; do printf '2 '; done
    printf 0
} >test.keys

tamrin() {  # name keys mic [options...]: the output in NAME.out and NAME.err
    local name=$1 keys=$2 mic=$3 status=0
    shift 3
    timeout 60 "$TAMRIN" --display none --mic "$mic" "$@" <"$keys" >"$name.out" 2>"$name.err" ||
        status=$?
    echo "$status" >"$name.status"
}

expect_err() {  # name text...: standard error holds exactly these lines
    printf '%s\n' "${@:2}" >expected.err
    same_bytes expected.err "$1.err" "$1: standard error"
}

# (a) Trained in one run, recognised in the next.
tamrin plain train_and_test.keys both.wav
[ "$(cat plain.status)" = 0 ] || fail "a run without the option: status $(cat plain.status)"
[ ! -s plain.err ] || fail "a run without the option wrote to standard error"

mkdir kept
tamrin first train_and_test.keys both.wav --templates kept/t.txt
[ "$(cat first.status)" = 0 ] || fail "the training run: status $(cat first.status)"
expect_err first "tamrin: templates file 'kept/t.txt' not found; it is written at the first training"
same_bytes plain.out first.out "the training run prints what a run without the option prints"
[ "$(ls -A kept)" = t.txt ] || fail "files left beside the templates file: $(ls -A kept)"
[ "$(head -n 1 kept/t.txt)" = "# tamrin templates 1" ] || fail "the file starts with its header"
[ "$(grep -c '^# slot [0-9]$' kept/t.txt)" -eq 10 ] || fail "the file holds ten slots"
[ "$(wc -l <kept/t.txt)" -eq 161 ] || fail "the file has 1 + 10 x 16 lines"
cp kept/t.txt good.txt

grep -a -o 'Recognition Result -> [0-9]*' first.out >first.results
[ "$(wc -l <first.results)" -eq 10 ] || fail "the training run recognised $(wc -l <first.results) words, not 10"
tamrin second test.keys test.wav --templates kept/t.txt
[ "$(cat second.status)" = 0 ] || fail "the loading run: status $(cat second.status)"
expect_err second "tamrin: templates 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 loaded from 'kept/t.txt'"
grep -a -o 'Recognition Result -> [0-9]*' second.out >second.results
same_bytes first.results second.results "the loaded templates recognise as the trained ones"
same_bytes good.txt kept/t.txt "a run that trains nothing leaves the file as it was"
echo "recognised after loading: $(sed 's/.*-> //' second.results | tr '\n' ' ')"

# (b) Damaged and foreign files, each refused before the menu and left as it was. Slot N's
# line is line 2 + 16 N; its rows follow it.
head -n 60 good.txt >truncated.txt
sed '7s/^[^ ]*/1.2.3/' good.txt >number.txt
sed '9s/ [^ ]*$//' good.txt >short.txt
sed 's/^# slot 5$/# slot 12/' good.txt >range.txt
sed '20s/^[^ ]*/nan/' good.txt >nan.txt
sed '40s/ [^ ]*$/ -inf/' good.txt >inf.txt
cp train.wav foreign.wav
printf '# Created by Octave 7.3.0\n# name: x\n# type: scalar\n1\n' >octave.txt
: >empty.txt
mkfifo fifo.txt
mkdir folder.txt
refusals=(
    "truncated.txt|line 61: the file ends inside slot 3 (10 of 15 rows)"
    "number.txt|line 7: '1.2.3' is not a number"
    "short.txt|line 9: 9 numbers, 10 expected"
    "range.txt|line 82: slot 12 is out of range (0 to 9)"
    "nan.txt|line 20: 'nan' is not a finite number"
    "inf.txt|line 40: '-inf' is not a finite number"
    "foreign.wav|line 1: not a templates file"
    "octave.txt|line 1: not a templates file"
    "empty.txt|line 1: not a templates file"
    "fifo.txt|not a regular file"
    "folder.txt|not a regular file"
)
for case in "${refusals[@]}"; do
    name=${case%%|*} why=${case#*|}
    case $why in line*) place=", $why" ;; *) place=": $why" ;; esac
    if [ -f "$name" ]; then cp "$name" before; fi
    tamrin refused train_and_test.keys both.wav --templates "$name"
    [ "$(cat refused.status)" = 2 ] || fail "$name: status $(cat refused.status), expected 2"
    expect_err refused "tamrin: cannot load templates: '$name'$place"
    [ ! -s refused.out ] || fail "$name: the menu was shown"
    if [ -f "$name" ]; then same_bytes before "$name" "$name is left as it was"; fi
done
[ -p fifo.txt ] && [ -d folder.txt ] && [ -z "$(ls -A folder.txt)" ] ||
    fail "the FIFO and the folder are left as they were"

# (c) A write that fails: the templates file in a folder that the user may not write. Root
# writes anyway, so as root the run is user 65534's.
runner=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "skipped: a failed write needs setpriv as root"; exit 77; }
    runner=(setpriv --reuid 65534 --regid 65534 --clear-groups)
fi
printf '13\n 2 0' >retrain.keys
as_user() {  # name folder mode: slot 3 trained again, kept in FOLDER/t.txt, a copy of good.txt
    mkdir -m 0777 "$2"
    cp good.txt "$2/t.txt"
    chmod 0666 "$2/t.txt"
    chmod "$3" "$2"
    local status=0
    timeout 60 "${runner[@]}" "$TAMRIN" --display none --mic train.wav --templates "$2/t.txt" \
        <retrain.keys 2>"$1.err" | cat >"$1.out" || status=$?
    [ "$status" -eq 0 ] || fail "$1: status $status"
}
mkdir -m 0777 open
as_user saved open/kept 0777
expect_err saved "tamrin: templates 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 loaded from 'open/kept/t.txt'"
# Slot 3's rows (lines 51 to 65) are new; the rest is written back as it was.
! cmp -s <(sed -n 51,65p good.txt) <(sed -n 51,65p open/kept/t.txt) || fail "slot 3 is not new"
cmp -s <(sed 51,65d good.txt) <(sed 51,65d open/kept/t.txt) || fail "slots besides 3 changed"

as_user locked open/locked 0555
expect_err locked "tamrin: templates 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 loaded from 'open/locked/t.txt'" \
    "tamrin: templates not saved to 'open/locked/t.txt': Permission denied; the file keeps what it had"
same_bytes good.txt open/locked/t.txt "a failed write keeps the old file"
[ "$(ls -A open/locked)" = t.txt ] || fail "files left beside the kept file: $(ls -A open/locked)"
same_bytes saved.out locked.out "a failed write leaves the dialogue as it is"
chmod 0755 open/locked

# A file-size limit the file does not fit in (1 KB): the same line with its reason, the old file
# kept and nothing left beside it. (Standard output goes through a pipe, which the limit does
# not bound.)
all_runner=("${runner[@]}")
runner=(bash -c 'ulimit -f 1 && exec "$@"' _ "${all_runner[@]}")
as_user limited open/limited 0777
runner=("${all_runner[@]}")
expect_err limited "tamrin: templates 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 loaded from 'open/limited/t.txt'" \
    "tamrin: templates not saved to 'open/limited/t.txt': File too large; the file keeps what it had"
same_bytes good.txt open/limited/t.txt "a write beyond the limit keeps the old file"
[ "$(ls -A open/limited)" = t.txt ] || fail "files left beside the kept file: $(ls -A open/limited)"
same_bytes saved.out limited.out "a write beyond the limit leaves the dialogue as it is"

# The option's own faults, and the editor, which has no such option.
for args in "--templates" "--templates=" "--templates --display none"; do
    status=0
    # shellcheck disable=SC2086
    "$TAMRIN" $args </dev/null >opt.out 2>opt.err || status=$?
    [ "$status" -eq 2 ] || fail "'$args': status $status, expected 2"
    [ "$(wc -l <opt.err)" -eq 1 ] && [ ! -s opt.out ] || fail "'$args': one line on stderr only"
done
"$TAMRIN" --help | grep -q -- '--templates FILE' || fail "tamrin --help lists --templates"
if [ -x "$BRISEL" ]; then
    status=0
    "$BRISEL" --templates t.txt </dev/null >opt.out 2>opt.err || status=$?
    [ "$status" -eq 2 ] && [ ! -s opt.out ] || fail "brisel --templates: status $status"
    printf "brisel: unknown option '--templates' (try --help)\n" >expected.err
    same_bytes expected.err opt.err "brisel refuses --templates"
    ! "$BRISEL" --help | grep -q -- '--templates' || fail "brisel --help lists no --templates"
fi
echo "templates file: all cases passed"
