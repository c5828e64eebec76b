# The recogniser through the real microphone (the test sound server's virtual one): the ten
# digits, spoken by espeak-ng into it one at a time, train one template each (key 1, the
# template's number, the word); then each digit, spoken again slower and higher as tools/demo.sh
# does, is recognised (key 2). At least 9 of the 10 must be right.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need espeak-ng sox
cd "$work"

# The words (word_file, lib/drive.sh): training at espeak-ng's speed 130 and pitch 50, the tests
# at 118 and 62.
digits=(zero one two three four five six seven eight nine)
for d in 0 1 2 3 4 5 6 7 8 9; do
    word_file "train$d.wav" 130 50 "${digits[$d]}"
    word_file "test$d.wav" 118 62 "${digits[$d]}"
done

app_start "$TAMRIN" --display none
n=0
for d in 0 1 2 3 4 5 6 7 8 9; do
    app_menu
    app_key 1
    app_wait "Input template no." $((d + 1))
    app_key "$d\\n"
    app_wait "Speak to the microphone." $((d + 1))
    [ "$d" -eq 0 ] && app_stream source-outputs
    n=$((n + 1))
    speak_and_wait "train$d.wav" "$n" || app_fail "training $d: the word was too short"
    app_key ' '
done
for d in 0 1 2 3 4 5 6 7 8 9; do
    app_menu
    app_key 2
    app_wait "Say something to microphone." $((d + 1))
    n=$((n + 1))
    # A test word that is cut too short counts as wrong.
    if speak_and_wait "test$d.wav" "$n"; then app_key ' '; fi
done
app_menu
app_key 0
app_finish
# Standard error holds at most the lines that say why a take lost its start or was too short.
only_take_reasons err || app_fail "the session wrote to standard error"

# What each test heard, in order, from the part of the output after the trainings.
mapfile -t heard < <(sed -n '/Say something to microphone\./,$p' out |
    grep -a -o -E 'Recognition Result -> [0-9]+|You must train a template first|Your voice is too short' |
    sed -E 's/Recognition Result -> //')
right=0
for d in 0 1 2 3 4 5 6 7 8 9; do
    said=${heard[$d]:-nothing}
    mark=
    if [ "$said" = "$d" ]; then right=$((right + 1)); else mark='  <- wrong'; fi
    printf '%-6s heard %s%s\n' "${digits[$d]}" "$said" "$mark"
done
echo "digits through the microphone: $right of 10 recognised"
[ "$right" -ge 9 ] || app_fail "only $right of 10 digits recognised"
