# A quiet voice on the real microphone (and the file one): a word peaking at -18 dBFS never starts a recording
# (its loud blocks never make the end-point rule's 15 in a row), and with --mic-gain 12 it
# records whole, ended by the rule. Also the option's refusals.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need espeak-ng sox
cmp_tool="$TOOLS_DIR/wavcmp"
cd "$work"

for bad in x 12dB 61 -61 nan 1e3 ''; do
    status=0
    "$TAMRIN" --display none --mic-gain="$bad" </dev/null >out 2>err || status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <err)" -eq 1 ] && grep -q -- "--mic-gain" err ||
        fail "--mic-gain='$bad': status $status, stderr: $(cat err)"
done

espeak-ng -w raw.wav one
# Compressed, as a voice at a distance from the microphone is heard, and then lowered to a peak
# of -18 dBFS: its loudest blocks of 80 samples pass the rule's mark, never 15 in a row, and 12 dB
# more lifts every block of its first 15 above the mark. A real microphone cuts its blocks at
# any of their 80 phases: the word is one with no dip in its first 15 blocks (the one in "zero"
# fell under the mark at a few phases, and the rule then rightly started again after it), and
# both outcomes hold at every phase from 6 dB quieter to 5 dB louder than this.
sox -V1 raw.wav -r 8000 -c 1 -b 16 word.wav compand 0.002,0.05 6:-70,-70,-40,-10,0,-6 \
    norm -18 pad 0.3 0.2

# The file microphone hears the same gain.
for gain in 0 12; do
    printf '2 0' | "$TAMRIN" --display none --mic word.wav --mic-gain "$gain" >out 2>err ||
        fail "--mic with --mic-gain $gain: exit status $?"
    want="Your voice is too short."
    [ "$gain" = 12 ] && want="Get feature now..."
    grep -q -F "$want" out || fail "--mic with --mic-gain $gain: no '$want'"
done

# Key 2, the word once the microphone's stream is open, then: "Get feature now..." when the
# rule ended the recording, else a key ends it as too short.
take() {  # options...
    app_start "$TAMRIN" --display none "$@"
    app_menu
    app_key 2
    app_wait "Say something to microphone." 1
    app_stream source-outputs
    speak_into_mic word.wav || app_fail "paplay failed"
    sleep 1
}

take
grep -q -F "Get feature now..." out && app_fail "the word at -18 dBFS started a recording without gain"
app_key x
app_wait "Your voice is too short." 1 5
app_menu
app_key 0
app_finish

take --mic-gain 12
app_wait "Get feature now..." 1 5
app_key ' '
app_menu
app_key 6
app_wait "Input voc file name to save -> " 1
app_key 'rec.voc\n'
app_menu
app_key 0
app_finish
only_take_reasons err || app_fail "the session wrote to standard error"
line=$("$cmp_tool" rec.voc word.wav) || fail "wavcmp failed"
echo "with --mic-gain 12: $line"
awk -v c="$(field ncc "$line")" 'BEGIN { exit !(c > 0.9) }' ||
    fail "the recording with --mic-gain 12 is not the word: $line"
