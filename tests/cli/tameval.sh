# tameval decides as tamrin does: a folder of spoken digits (two espeak-ng voices) is scored, and
# every take's decision in its table equals the line tamrin --mic prints for the same file, with
# the templates trained by tamrin itself (one run for each label's first take, kept in a
# templates file). The confusion matrix adds up to the takes tested; bad folders are refused or
# passed over as the help says.
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox
cd "$work"
bash "$SRC_DIR/tests/cli/lib/make_word_folder.sh" words --voices "en en-us" --speeds "130 160" \
    --pitches 50 --jobs 4
# Two takes the recording rule never ends: silence, and a hum longer than the buffer.
sox -n -r 16000 -b 16 -c 1 words/7/zz-silence.wav trim 0 1
sox -n -r 16000 -b 16 -c 1 words/8/zz-hum.wav synth 6 sine 300 vol 0.5

# tamrin's decision for one take: the slot, none or too-short.
tamrin_decides() {  # file
    local out
    out=$(printf '2' | "$TAMRIN" --display none --mic "$1" --templates t.txt 2>/dev/null)
    case "$out" in
        *"Recognition Result -> "*) sed -n 's/^Recognition Result -> \([0-9]\)$/\1/p' <<<"$out" ;;
        *"Your voice is too short."*) echo too-short ;;
        *"You must train a template first."*) echo none ;;
        *) fail "no decision from tamrin for $1" ;;
    esac
}

# The templates: each label's first take in name order, trained by tamrin.
for label in words/*; do
    first=$(find "$label" -type f | sort | head -1)
    printf '1%s\n' "${label#words/}" |
        "$TAMRIN" --display none --mic "$first" --templates t.txt >/dev/null 2>&1 ||
        fail "training on $first"
done
grep -c '^# slot' t.txt | grep -qx 10 || fail "tamrin kept $(grep -c '^# slot' t.txt) templates"

"$TAMEVAL" --jobs 3 --tsv first.tsv --png first.png words >first.out 2>first.err ||
    fail "tameval: status $?"
[ ! -s first.err ] || { cat first.err >&2; fail "tameval wrote to standard error"; }
"$TAMEVAL" --templates t.txt --tsv kept.tsv words >kept.out 2>&1 || fail "tameval --templates"

# Every take against tamrin: in the first run the first takes are the templates; with the
# templates file every take is a test, and the first takes are decided as well.
checked=0
while IFS=$'\t' read -r path label decision _; do
    [ "$path" = path ] && continue
    first=$(awk -F'\t' -v p="$path" '$1 == p { print $3 }' first.tsv)
    expected=$(tamrin_decides "$path")
    [ "$decision" = "$expected" ] || fail "$path: tameval --templates says $decision, tamrin $expected"
    if [ "$first" != template ]; then
        [ "$first" = "$expected" ] || fail "$path: tameval says $first, tamrin $expected"
    fi
    checked=$((checked + 1))
done <kept.tsv
[ "$checked" -eq 42 ] || fail "$checked takes checked, 42 expected"

# The matrix: its rows add up to the takes tested that the accuracy line gives.
matrix_total() {  # report
    awk '/^Confusion matrix/ { on = 1; getline; next } on && NF == 0 { on = 0 }
         on { for (i = 2; i <= NF; i++) if ($i != ".") n += $i } END { print n + 0 }' "$1"
}
for report in first.out kept.out; do
    tested=$(sed -n 's/^Accuracy: [0-9]* of \([0-9]*\) correct.*/\1/p' "$report")
    [ "$(matrix_total "$report")" = "$tested" ] || fail "$report: the matrix does not add up to $tested"
done
grep -q '^Accuracy: [0-9]* of 32 correct' first.out || fail "32 tests expected: $(grep Accuracy first.out)"
grep -q '^Accuracy: [0-9]* of 42 correct' kept.out || fail "42 tests expected with the templates file"
sed -n '/^Not ended by the recording rule/,/^$/p' first.out >unended
grep -q '^  words/7/zz-silence.wav$' unended && grep -q '^  words/8/zz-hum.wav$' unended ||
    fail "the takes the rule does not end: $(cat unended)"
file first.png | grep -q 'PNG image data' || fail "no PNG picture"

# --whole: every take analysed whole; the table has a row for each.
"$TAMEVAL" --whole --tsv whole.tsv words >whole.out || fail "tameval --whole"
[ "$(tail -n +2 whole.tsv | wc -l)" -eq 42 ] || fail "--whole: a row for each take"

# Bad folders: refused with one line and status 2, or passed over with one line each.
mkdir empty
refused() {  # what expected-text args...
    local what=$1 text=$2 status=0
    shift 2
    "$TAMEVAL" "$@" >r.out 2>r.err || status=$?
    [ "$status" -eq 2 ] || fail "$what: status $status, 2 expected"
    [ ! -s r.out ] && [ "$(wc -l <r.err)" -eq 1 ] || fail "$what: one line on standard error only"
    grep -q -- "$text" r.err || fail "$what: $(cat r.err)"
}
refused "an empty folder" "no takes" empty
mkdir many
for w in a b c d e f g h i j k; do mkdir many/$w && cp words/0/* many/$w/; done
refused "eleven labels" "11 labels" many
printf '# tamrin templates 1\n# slot 0\n1 2\n' >short.txt
refused "a damaged templates file" "'short.txt', line 3" --templates short.txt words
printf '# tamrin templates 1\n# slot 0\n' >nan.txt
for r in $(seq 15); do printf '1 2 3 4 5 6 7 8 nan 10\n' >>nan.txt; done
refused "a templates file of NaN" "'nan.txt', line 3: 'nan' is not a finite number" --templates nan.txt words
refused "no --jobs value" "needs a value" --jobs
refused "a bad --jobs value" "1 to 4096" --jobs 0 words

# A full disk (files may not grow past 1 KB, and a write beyond fails instead of a signal):
# one line of tameval's own, none of libpng's.
status=0
(trap "" XFSZ && ulimit -f 1 && exec "$TAMEVAL" --png full.png words) >/dev/null 2>full.err ||
    status=$?
[ "$status" -eq 1 ] || fail "a full disk: status $status, 1 expected"
printf "tameval: cannot write the picture 'full.png': File too large\n" >expected.err
cmp -s expected.err full.err || fail "a full disk: $(cat full.err)"
[ ! -e full.png ] || fail "a full disk left a picture"

# Names from outside are printed with their control characters escaped as ls -b does, in the
# report and in messages; the table of takes keeps its own escapes (\t, \n), one row a take.
mkdir -p names/0 names/1 "names/$(printf 'l\ta')"
cp words/0/* names/0/ && cp words/1/* names/1/
cp "$(ls words/2/* | head -n 1)" "names/$(printf 'l\ta')/"
cp "$(ls words/2/* | tail -n 1)" "names/$(printf 'l\ta')/$(printf 'tab\there\nnew.wav')"
printf 'not a sound' >"names/1/$(printf 'bad\e]0;TITLE\a\e[2J\\.wav')"
"$TAMEVAL" --tsv names.tsv names >names.out 2>names.err || fail "names: status $?"
! grep -q "$(printf '[\001-\010\013-\037\177]')" names.out names.err || fail "a control character printed"
grep -q -F '  names/1/bad\033]0;TITLE\a\033[2J\\.wav: ' names.out || fail "names: $(cat names.out)"
grep -q -F 'l\ta ' names.out || fail "the label with a tab is not shown escaped"
takes=$(find names -type f -printf . | wc -c)
[ "$(wc -l <names.tsv)" -eq $((takes + 1)) ] || fail "names: not one line for each of $takes takes"
grep -q -F "$(printf 'names/l\\ta/tab\\there\\nnew.wav\tl\\ta\t')" names.tsv ||
    fail "the table's row of the take with a tab and a newline: $(cat names.tsv)"
# --tsv - writes the table as the file holds it through a pipe, and on a terminal with every
# control character escaped as the report escapes it: one line a take, no escape sequence.
"$TAMEVAL" --tsv - names 2>/dev/null >piped.tsv || fail "--tsv - through a pipe: status $?"
same_bytes names.tsv piped.tsv "the table of takes through a pipe"
python3 - "$TAMEVAL" names >tty.tsv <<'PY' || fail "--tsv - on a terminal: status $?"
import os, pty, subprocess, sys, termios
leader, follower = pty.openpty()
attributes = termios.tcgetattr(follower)
attributes[1] &= ~termios.ONLCR  # the lines as written, without the terminal's returns
termios.tcsetattr(follower, termios.TCSANOW, attributes)
run = subprocess.Popen([sys.argv[1], "--tsv", "-", sys.argv[2]], stdin=subprocess.DEVNULL,
                       stdout=follower, stderr=subprocess.DEVNULL)
os.close(follower)
out = b""
while True:
    try:
        chunk = os.read(leader, 65536)
    except OSError:  # the terminal's other side has gone
        break
    if not chunk:
        break
    out += chunk
sys.stdout.buffer.write(out)
sys.exit(run.wait())
PY
! grep -q "$(printf '[\001-\010\013-\037\177]')" tty.tsv || fail "a control character on the terminal"
grep -q -F 'names/1/bad\033]0;TITLE\a\033[2J\\.wav' tty.tsv || fail "the terminal's row: $(cat tty.tsv)"
[ "$(wc -l <tty.tsv)" -eq "$(wc -l <names.tsv)" ] || fail "the terminal's table: not a line a take"
printf '# tamrin templates 1\n# slot 0\n' >"$(printf 't\e[2J.txt')"
refused "an escape in a file name" "'t\\\\033\\[2J.txt', line 3" --templates "$(printf 't\e[2J.txt')" words

cp -r words odd
printf 'not a sound' >odd/3/bad.wav
find odd/5 -type f | sort | tail -n +2 | xargs rm
"$TAMEVAL" odd >odd.out 2>odd.err || fail "a folder with bad takes: status $?"
grep -q '^  odd/3/bad.wav: ' odd.out || fail "the unreadable take is not listed as skipped"
grep -q '^  label 5: one take only' odd.out || fail "the label of one take is not untestable"
grep -q '^Accuracy: [0-9]* of 29 correct' odd.out || fail "29 tests expected: $(grep Accuracy odd.out)"

# Each worker hears takes one after another on a machine reset in place: one worker hearing them
# all in a row decides as three sharing them, to the last distance and byte of the report.
"$TAMEVAL" --jobs 1 --tsv one.tsv words >one.out 2>&1 || fail "--jobs 1: status $?"
same_bytes first.tsv one.tsv "the table of --jobs 1"
same_bytes first.out one.out "the report of --jobs 1"

# A closed pipe: one line and status 1, the table and the picture still written.
{
    status=0
    "$TAMEVAL" --tsv pipe.tsv --png pipe.png words 2>pipe.err || status=$?
    echo "$status" >pipe.status
} | true
[ "$(cat pipe.status)" = 1 ] || fail "a closed pipe: status $(cat pipe.status), 1 expected"
[ "$(wc -l <pipe.err)" -eq 1 ] && grep -q 'cannot write standard output: Broken pipe' pipe.err ||
    fail "a closed pipe: $(cat pipe.err)"
same_bytes first.tsv pipe.tsv "the table written despite the closed pipe"
[ -s pipe.png ] || fail "a closed pipe: no picture"

# The targets of --tsv and --png are checked before any take is heard.
for option in --tsv --png; do
    status=0
    "$TAMEVAL" "$option" missing/t words >r.out 2>r.err || status=$?
    [ "$status" -eq 1 ] && [ ! -s r.out ] && [ "$(wc -l <r.err)" -eq 1 ] &&
        grep -q "'missing/t': No such file or directory" r.err ||
        fail "$option in a missing folder: status $status, $(cat r.err)"
done
refused "a bad --longest value" "0 to 86400" --longest 1.5 words

# Nothing tested (every take an empty file): the report, one line and status 2.
mkdir -p blank/0 blank/1
: >blank/0/a.wav && : >blank/0/b.wav && : >blank/1/a.wav && : >blank/1/b.wav
status=0
"$TAMEVAL" blank >blank.out 2>blank.err || status=$?
[ "$status" -eq 2 ] && grep -q '^Accuracy: 0 of 0 correct' blank.out &&
    [ "$(wc -l <blank.err)" -eq 1 ] && grep -q 'nothing to score' blank.err ||
    fail "a folder of empty files: status $status, $(cat blank.err)"

# The longest length: a word after three seconds of silence, heard for at most two seconds, is
# not ended by the rule; heard for the default minute, it is a test like any other.
mkdir -p late/0 late/1
cp words/0/v0-en-s130-p50.wav late/0/a.wav
cp words/1/v0-en-s130-p50.wav late/1/a.wav
cp words/1/v1-en-us-s160-p50.wav late/1/c.wav
sox -n -r 16000 -b 16 -c 1 quiet.wav trim 0 3
sox quiet.wav words/0/v1-en-us-s160-p50.wav late/0/b.wav
"$TAMEVAL" --longest 2 late >late2.out || fail "--longest 2: status $?"
sed -n '/^Not ended by the recording rule/,/^$/p' late2.out | grep -qx '  late/0/b.wav' ||
    fail "--longest 2: the late word is not listed as not ended by the rule"
"$TAMEVAL" late >late.out || fail "the late word: status $?"
! grep -q '^Not ended by the recording rule' late.out || fail "the late word is cut by default"

# Takes that could not be heard for want of processes fail the run: status 1, said once. The user
# nobody runs a copy of the program in the scratch folder, as the build folder may be in a home
# folder only its owner can reach.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    chmod 755 "$work"
    mkdir "$work/bin"
    cp "$TAMEVAL" "$work/bin/tameval"
    status=0
    # (A sanitized build's leak check at the exit needs a process of its own.)
    setpriv --reuid=65534 --regid=65534 --clear-groups env ASAN_OPTIONS=detect_leaks=0 \
        bash -c 'ulimit -u 1; exec "$1" --jobs 4 words' _ "$work/bin/tameval" >nproc.out 2>nproc.err ||
        status=$?
    [ "$status" -eq 1 ] && [ "$(wc -l <nproc.err)" -eq 1 ] &&
        grep -q '42 of 42 takes were not heard: cannot start a worker: ' nproc.err ||
        fail "no process to spare: status $status, $(cat nproc.err)"
fi

# A signal to tameval alone (as a supervisor sends it) stops its workers too.
mkdir -p long/0
sox -n -r 1000 -b 8 -c 1 long/0/a.wav trim 0 3600
for take in b c d e f g h i j k l m n o p q r s t u v w x; do ln long/0/a.wav "long/0/$take.wav"; done
for signal in TERM HUP; do
    "$TAMEVAL" --longest 0 --jobs 2 long >/dev/null 2>&1 &
    pid=$!
    cleanup_hooks+=("kill -KILL $pid 2>/dev/null")
    # Each take keeps a worker busy for about half a second: the signal comes while two run.
    workers=
    for ((i = 0; i < 50; i++)); do
        workers=$(ps --ppid "$pid" -o pid= | tr -d ' ' || true)
        [ "$(wc -w <<<"$workers")" -ge 2 ] && break
        sleep 0.1
    done
    [ -n "$workers" ] || fail "no worker running after five seconds"
    kill -"$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    unset 'cleanup_hooks[-1]'  # its pid is no longer ours
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: status $status"
    for worker in $workers; do
        ! kill -0 "$worker" 2>/dev/null || {
            kill -KILL "$worker"
            fail "SIG$signal: worker $worker left running"
        }
    done
done
