# tamrin enrol and listen on the real microphone (the test sound server's virtual one): four
# words of three takes each, spoken by espeak-ng's voices into it at each prompt, enrolled; the
# file and the takes as enrol writes them, the near pair named. Then the stream of 40 words of
# the vocabulary (two voices), 20 outside it and noise bursts, played into the microphone while
# listen runs: each word printed once with the right name (at least 95 %), at most 3 outside words
# and no noise accepted; SIGTERM ends it with status 0. Ctrl-C in the middle of an enrolment
# leaves the templates file as it was and keeps the takes recorded so far.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
need_pulse
need espeak-ng sox soxi python3 paplay
source "$SRC_DIR/tests/cli/lib/voice_commands.sh"
cd "$work"
voice_commands_corpus c

pid=
stop_app() { if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi; }
cleanup_hooks+=(stop_app)
# Waits (at most seconds) until text has been said count times on standard error.
said() {  # text count [seconds]
    local i
    for ((i = 0; i < ${3:-20} * 50; i++)); do
        [ "$(grep -a -c -F -- "$1" err || true)" -ge "$2" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    [ "$(grep -a -c -F -- "$1" err || true)" -ge "$2" ] && return 0
    cat err >&2
    fail "waited in vain for '$1' (the ${2}th time)"
}
# Ends the program with the signal and checks its status.
end_with() {  # signal status
    local i status=0
    kill -"$1" "$pid"
    for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq "$2" ] || { cat err >&2; fail "SIG$1: status $status, not $2"; }
}

# Enrolment: a take at each prompt, the first three of each word's four.
mkfifo keys
"$TAMRIN" enrol --templates t.txt --words "yes no stop go" --takes 3 --method dtw --cmn --display none \
    <keys >out 2>err &
pid=$!
exec {hold}>keys
n=0
for w in yes no stop go; do
    for take in 1 2 3; do
        said "say '$w' ($take of 3)" 1
        n=$((n + 1))
        speak_into_mic "$(find "c/train/$w" -name '*.wav' | sort | sed -n "${take}p")"
        said "kept as " "$n"
    done
done
said "words enrolled in 't.txt'" 1 30
wait "$pid" || { cat err >&2; fail "enrol: status $?"; }
pid=
grep '^# slot' t.txt | tr '\n' ' ' | grep -qx '# slot 0 yes # slot 1 no # slot 2 stop # slot 3 go ' ||
    fail "slots: $(grep '^# slot' t.txt)"
[ "$(grep -c '^# take' t.txt)" -eq 12 ] && grep -q '^# reject ' t.txt || fail "takes or threshold"
[ "$(find t.txt.takes -name '*.wav' | wc -l)" -eq 12 ] || fail "takes: $(find t.txt.takes -type f)"
grep -q "^'no' and 'go': margin " err || fail "no near pair named: $(cat err)"
exec {hold}>&-

# Listening to the stream through the microphone.
"$TAMRIN" listen --templates t.txt --display none </dev/null >heard.tsv 2>err &
pid=$!
sleep 1
speak_into_mic c/stream.wav
sleep 1
end_with TERM 0
python3 "$SRC_DIR/tests/cli/lib/score_listen.py" c/truth.tsv heard.tsv --align >score.txt
echo "real microphone: $(head -1 score.txt)"
read -r _ right _ _ _ outside _ _ _ noise _ _ _ twice _ stray < <(tr -d ';' <score.txt | head -1)
[ "$right" -ge 38 ] && [ "$outside" -le 3 ] && [ "$noise" -eq 0 ] && [ "$twice" -eq 0 ] &&
    [ "$stray" -eq 0 ] || fail "$(cat score.txt)"

# Ctrl-C in the middle of an enrolment: two takes kept, the file as it was.
cp t.txt before.txt
mkfifo keys2
"$TAMRIN" enrol --templates t.txt --words "yes no" --takes 3 --display none <keys2 >out 2>err &
pid=$!
exec {hold}>keys2
for take in 1 2; do
    said "say 'yes' ($take of 3)" 1
    speak_into_mic "$(find c/train/yes -name '*.wav' | sort | sed -n "${take}p")"
    said "kept as " "$take"
done
said "say 'yes' (3 of 3)" 1
end_with INT 1
exec {hold}>&-
same_bytes before.txt t.txt "Ctrl-C changed the templates file"
grep -q "^tamrin: enrolment stopped: 't.txt' is left as it was; 2 takes of this run are kept" err ||
    fail "Ctrl-C: $(cat err)"
[ "$(ls t.txt.takes/yes | tr "\n" " ")" = "01.wav 02.wav 03.wav 04.wav 05.wav " ] || fail "takes: $(ls t.txt.takes/yes)"
