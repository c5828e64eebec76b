# Takes in a row at a person's pace on the real microphone (the test sound server's virtual one):
# two words trained, then ten recognitions, each begun after a pause at the menu of 0.3 to 1.9 s
# from the end of the last one, the word spoken as soon as the prompt shows. Every take must be
# heard whole and named right, with nothing said on standard error. Then the microphone must be
# closed after 2.5 s at the menu, and must not be open while a sound plays.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need espeak-ng sox
cd "$work"

# Whether the program has a stream of the given kind open on the server.
has_stream() {  # kind
    pactl list "$1" 2>/dev/null | grep -q "application.process.id = \"$app_pid\"" && return 0
    [ "${SDL_AUDIODRIVER:-}" = pipewire ] && [ "${VOICE_AUDIO:-}" = sdl ] &&
        pactl list "$1" 2>/dev/null | grep -q "application.name = \"$app_name\""
}

word_file train1.wav 130 50 one
word_file train7.wav 130 50 seven
word_file test1.wav 118 62 one
word_file test7.wav 118 62 seven

app_start "$TAMRIN" --display none
n=0
for d in 1 7; do
    app_menu
    app_key 1
    app_wait "Input template no." $((n + 1))
    app_key "$d\\n"
    app_wait "Speak to the microphone." $((n + 1))
    n=$((n + 1))
    speak_and_wait "train$d.wav" "$n" || app_fail "training $d: the word was too short"
    app_key ' '
done
pauses=(0.3 0.5 0.7 0.9 1.1 1.3 1.5 1.7 1.9 1.0)
expected=()
for t in 0 1 2 3 4 5 6 7 8 9; do
    d=$((t % 2 == 0 ? 1 : 7))
    expected+=("$d")
    app_menu
    sleep "${pauses[$t]}"
    app_key 2
    app_wait "Say something to microphone." $((t + 1))
    n=$((n + 1))
    # A take cut too short counts as not heard (and shows no picture to leave).
    if speak_and_wait "test$d.wav" "$n"; then app_key ' '; fi
done
app_menu
# At the menu the microphone sleeps after 2 s.
sleep 2.5
has_stream source-outputs && app_fail "the microphone is still open after 2.5 s at the menu"
# Right after a recording, a playback runs without it.
app_key 2
app_wait "Say something to microphone." 11
n=$((n + 1))
speak_and_wait test1.wav "$n" || app_fail "the take before the playback was too short"
app_key ' '
app_menu
app_key 4
for ((i = 0; i < 100; i++)); do
    has_stream sink-inputs && break
    sleep 0.02
done
has_stream sink-inputs || app_fail "the playback opened no stream"
has_stream source-outputs && app_fail "the microphone is open during a playback"
app_menu
app_key 0
app_finish

mapfile -t heard < <(sed -n '/Say something to microphone\./,$p' out |
    grep -a -o -E 'Recognition Result -> [0-9]+|Your voice is too short' |
    sed -E 's/Recognition Result -> //')
right=0
for t in 0 1 2 3 4 5 6 7 8 9; do
    said=${heard[$t]:-nothing}
    mark=
    if [ "$said" = "${expected[$t]}" ]; then right=$((right + 1)); else mark='  <- wrong'; fi
    printf 'take %d after %s s: heard %s%s\n' "$((t + 1))" "${pauses[$t]}" "$said" "$mark"
done
echo "quick takes: $right of 10 heard and named"
[ -s err ] && app_fail "the session wrote to standard error"
[ "$right" -eq 10 ] || app_fail "only $right of 10 quick takes heard and named"
