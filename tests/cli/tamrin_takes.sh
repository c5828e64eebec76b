# tamrin --keep-takes: training a slot again adds a take, and a word is decided by the nearest
# take of each slot; the templates file is then version 2 and a later run decides the same from
# it. Without new takes the file stays version 1, and without the option a training replaces the
# slot as it always has. --reject: a word farther than the threshold is "no template" through a
# pipe, the dialogue's own text; on a terminal one line on standard error says why. brisel
# --endpoint floor records a word too quiet for the fixed mark.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox python3 tmux
BRISEL=${BRISEL:-$BUILD_DIR/brisel}
cd "$work"

# Trained: slot 3 on "nine", slot 7 on "seven", slot 3 again on "three"; tested on "nine",
# "three", "seven" in another voice. "nine" is nearer "seven" than "three": only its own take in
# slot 3 brings it there.
bash "$SRC_DIR/tools/speak_words.sh" train.wav en 130 50 nine seven three
bash "$SRC_DIR/tools/speak_words.sh" test.wav en 118 62 nine three seven
sox train.wav test.wav both.wav
printf '13\n 17\n 13\n 2 2 2 0' >train_and_test.keys
printf '2 2 2 0' >test.keys

tamrin() {  # name keys mic [options...]: NAME.out, NAME.err and NAME.results
    local name=$1 keys=$2 mic=$3
    shift 3
    timeout 60 "$TAMRIN" --display none --mic "$mic" "$@" <"$keys" >"$name.out" 2>"$name.err" ||
        fail "$name: status $?"
    { grep -a -o 'Recognition Result -> [0-9]*\|You must train a template first\.' "$name.out" ||
        true; } | sed 's/Recognition Result -> //' | tr '\n' ' ' >"$name.results"
}
results() {  # name expected
    [ "$(cat "$1.results")" = "$2" ] || fail "$1: decided $(cat "$1.results"), expected $2"
}

mkdir kept ex
tamrin kept train_and_test.keys both.wav --keep-takes --templates kept/t.txt --explain ex
results kept "3 3 7 "
tamrin replaced train_and_test.keys both.wav --templates replaced.txt
results replaced "7 3 7 "

# The traces name the take that decided: "nine" the first of slot 3, "three" the second.
python3 - <<'PY' || fail "the nearest takes in the traces"
import json
takes = [json.load(open(f"ex/explain-000{n}.json"))["templates"] for n in (1, 2, 3)]
assert [t["decision"] for t in takes] == [3, 3, 7]
assert [t["method"] for t in takes] == ["seed"] * 3
assert [t["takes"][3] for t in takes[:2]] == [0, 1], [t["takes"] for t in takes]
PY

# Version 2 with two takes in slot 3, the second the one a training without the option keeps.
python3 - <<'PY' || fail "the version 2 file"
def slots(path):
    out, slot = {}, None
    lines = open(path).read().splitlines()
    for line in lines[1:]:
        if line.startswith("# slot"):  # version 1: the slot's one take follows
            slot = int(line.split()[2])
            out[slot] = [] if lines[0].endswith("2") else [[]]
        elif line.startswith("# take"):
            out[slot].append([])
        elif not line.startswith("#"):
            out[slot][-1].append(line)
    return lines[0], out
head, kept = slots("kept/t.txt")
assert head == "# tamrin templates 2", head
assert "# method seed" in open("kept/t.txt").read().splitlines()
assert sorted(kept) == [3, 7] and [len(kept[3]), len(kept[7])] == [2, 1], kept.keys()
assert all(len(take) == 15 for s in kept.values() for take in s)
head, replaced = slots("replaced.txt")
assert head == "# tamrin templates 1", head
assert replaced[3] == [kept[3][1]] and replaced[7] == kept[7]
PY

# The file decides the same in a later run, without the option.
tamrin later test.keys test.wav --templates kept/t.txt
results later "3 3 7 "
printf "tamrin: templates 3, 7 loaded from 'kept/t.txt'\n" >expected.err
same_bytes expected.err later.err "the later run's standard error"

# One take a slot is version 1, the same bytes with the option as without.
printf '13\n 17\n 0' >two.keys
tamrin one_take two.keys train.wav --keep-takes --templates one_take.txt
tamrin no_option two.keys train.wav --templates no_option.txt
same_bytes no_option.txt one_take.txt "--keep-takes with one take a slot"
same_bytes no_option.out one_take.out "the dialogue with --keep-takes"

# --reject through a pipe: the dialogue of no template, and nothing more said.
printf '2 0' >one_test.keys
tamrin untrained one_test.keys test.wav
tamrin rejected one_test.keys test.wav --templates replaced.txt --reject 1
same_bytes untrained.out rejected.out "a rejected word through a pipe"
printf "tamrin: templates 3, 7 loaded from 'replaced.txt'\n" >expected.err
same_bytes expected.err rejected.err "a rejected word's standard error through a pipe"
tamrin accepted test.keys test.wav --templates replaced.txt --reject 100000
results accepted "7 3 7 "

# A threshold trained with is kept in the file, and used by a later run unless --reject is given.
cp replaced.txt threshold.txt
printf '13\n 0' >retrain.keys
tamrin with_threshold retrain.keys train.wav --templates threshold.txt --reject 1
grep -qx '# reject 1' threshold.txt || fail "the threshold is not in the file"
tamrin from_file one_test.keys test.wav --templates threshold.txt
same_bytes untrained.out from_file.out "the file's threshold"
tamrin overridden one_test.keys test.wav --templates threshold.txt --reject 100000
results overridden "3 "

# A run of dtw-frames that began before another run (of the seed) wrote the file replaces what
# that run saved there, which it cannot match, and says so.
mkdir other
mkfifo keys.fifo
timeout 60 "$TAMRIN" --display none --mic train.wav --templates other/t.txt --method dtw-frames \
    <keys.fifo >other.out 2>other.err &
other=$!
exec 3>keys.fifo
for _ in $(seq 1 100); do [ -s other.err ] && break; sleep 0.05; done
tamrin seed_run retrain.keys train.wav --templates other/t.txt
printf '17\n 0' >&3
exec 3>&-
wait "$other" || fail "the dtw-frames run: status $?"
grep -qx "tamrin: 'other/t.txt' held templates made another way (seed), which this run's replace" \
    other.err || fail "the dtw-frames run said: $(cat other.err)"
[ "$(sed -n 2p other/t.txt)" = "# method dtw-frames" ] && ! grep -q '^# slot 3' other/t.txt ||
    fail "the file holds: $(grep '^#' other/t.txt)"

# On a terminal: one line on standard error, the nearest template and its distance.
sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")
tm new-session -d -s app -x 160 -y 40 "$TAMRIN --display none --mic test.wav \
    --templates replaced.txt --reject 1; sleep 30"
screen_has() { tm capture-pane -p -t app | grep -qE -- "$1"; }
wait_screen() {  # pattern
    local i
    for i in $(seq 1 200); do screen_has "$1" && return 0; sleep 0.05; done
    tm capture-pane -p -t app >&2
    fail "the screen never showed: $1"
}
wait_screen "Please enter your choice:"
tm send-keys -t app 2
wait_screen "You must train a template first"
tm send-keys -t app ' '
wait_screen '^tamrin: word rejected: the nearest template, 7, is at [0-9]+\.[0-9], farther than 1\.0$'
tm send-keys -t app 0

# brisel --endpoint floor: a word at 45 % of its level is too short for the fixed mark.
bash "$SRC_DIR/tests/cli/lib/make_word_folder.sh" words --words "7=seven" --voices en \
    --speeds 130 --pitches 40
sox words/7/v0-en-s130-p40.wav quiet.wav vol 0.45
printf '2 1' >record.keys
timeout 60 "$BRISEL" --display none --mic quiet.wav <record.keys >fixed.out 2>/dev/null
timeout 60 "$BRISEL" --display none --mic quiet.wav --endpoint floor <record.keys >floor.out \
    2>/dev/null
grep -q 'The voice is too short' fixed.out || fail "brisel's fixed mark cut the quiet word"
grep -q 'The voice is too short' floor.out && fail "brisel --endpoint floor did not cut it"
grep -aq 'total sampling no. is' floor.out || fail "brisel --endpoint floor showed no recording"

# Bad values: one line, status 2, nothing on standard output.
for program in "$TAMRIN" "$BRISEL"; do
    for args in "--endpoint loud" "--endpoint" "--method fast" "--reject -1" "--reject x"; do
        [ "$program" = "$BRISEL" ] && [ "${args#--endpoint}" = "$args" ] && continue
        status=0
        # shellcheck disable=SC2086
        "$program" $args </dev/null >bad.out 2>bad.err || status=$?
        [ "$status" -eq 2 ] || fail "$program '$args': status $status, 2 expected"
        [ "$(wc -l <bad.err)" -eq 1 ] || fail "$program '$args': $(cat bad.err)"
        [ ! -s bad.out ] || fail "$program '$args': wrote to standard output"
    done
done
# Templates the method given cannot match: refused before the menu.
status=0
"$TAMRIN" --templates kept/t.txt --method dtw-frames </dev/null >bad.out 2>bad.err || status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <bad.err)" -eq 1 ] && [ ! -s bad.out ] ||
    fail "templates dtw-frames cannot match: status $status, $(cat bad.err)"
echo "tamrin takes: all cases passed"
