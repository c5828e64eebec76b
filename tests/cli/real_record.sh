# A word spoken into the real microphone (the test sound server's virtual one) is recorded by
# tamrin through SDL2, cut by the end-point rule, and saved: the saved sound is the word, at
# 8000 Hz, with the rule's tail after it. Also the device options: --list-devices shows the
# microphone, --input with a name no device has is refused.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need espeak-ng sox od
cmp_tool="$TOOLS_DIR/wavcmp"
cd "$work"


# The device options. The microphone appears under the description the server gives it.
mic_name=$(pactl list sources | awk '/^\tName: /{n=$2} /^\tDescription: /{if (n=="mic") {sub(/^\tDescription: /,""); print}}')
[ -n "$mic_name" ] || fail "the test server has no source 'mic'"
status=0
"$TAMRIN" --list-devices >devices 2>err || status=$?
[ "$status" -eq 0 ] || { cat err >&2; fail "--list-devices: exit status $status"; }
[ ! -s err ] || { cat err >&2; fail "--list-devices wrote to standard error"; }
if [ "${VOICE_AUDIO:-}" = sdl ]; then
    grep -qxF "capture: $mic_name" devices || { cat devices >&2; fail "--list-devices does not show '$mic_name'"; }
else
    # The native client names each device as the server does too, so that every line is one
    # device, and --input and --output take either name.
    grep -qxF "capture: $mic_name [mic]" devices || { cat devices >&2; fail "--list-devices does not show '$mic_name [mic]'"; }
    [ "$(sort devices | uniq -d)" = "" ] || { cat devices >&2; fail "--list-devices shows a line twice"; }
    status=0
    "$TAMRIN" --display none --input mic --output micfeed <<<0 >out 2>err || status=$?
    [ "$status" -eq 0 ] && [ ! -s err ] || { cat err >&2; fail "--input mic --output micfeed: status $status"; }
fi
grep -q '^playback: ' devices || { cat devices >&2; fail "--list-devices shows no playback device"; }
status=0
"$TAMRIN" --display none --input nosuchdevice </dev/null >out 2>err || status=$?
[ "$status" -eq 2 ] || fail "--input nosuchdevice: exit status $status"
[ "$(wc -l <err)" -eq 1 ] || { cat err >&2; fail "--input nosuchdevice: not one line on stderr"; }
grep -q "nosuchdevice" err || fail "--input nosuchdevice: the message does not name it: $(cat err)"
[ ! -s out ] || fail "--input nosuchdevice printed on stdout: $(cat out)"

# The word: 16-bit at 8000 Hz (so that the reference needs no conversion), peak at -1 dB, with
# 0.3 s of silence before it (the device starts hearing a little after it is opened) and 0.2 s
# after it.
espeak-ng -w raw.wav zero
sox raw.wav -r 8000 -c 1 -b 16 word.wav norm -1 pad 0.3 0.2

# Key 2 records; the word is spoken once the microphone's stream is open; then a key after the
# waveform, key 6 saves the recording, key 0 quits.
app_start "$TAMRIN" --display none
app_menu
app_key 2
app_wait "Say something to microphone." 1
app_stream source-outputs
speak_into_mic word.wav || app_fail "paplay failed"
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
[ -s rec.voc ] || app_fail "no rec.voc saved"

line=$("$cmp_tool" rec.voc word.wav) || fail "wavcmp failed"
# The recording's blocks of 80 samples as the rule sees them: their energies (the sum of
# |sample|, signed), and how many quiet ones (energy 200 or less) end it.
sox rec.voc -t s8 rec.raw
read -r samples tail_blocks < <(od -An -v -td1 -w80 rec.raw | awk '
    { e = 0; for (i = 1; i <= NF; i++) e += ($i < 0 ? -$i : $i); n += NF
      if (e > 200) quiet = 0; else quiet++ }
    END { print n, quiet }')
echo "$line recorded_ms=$((samples / 8)) quiet_blocks_at_end=$tail_blocks"
ncc=$(field ncc "$line")
ref_ms=$(field reference_ms "$line")
rec_ms=$(field recording_ms "$line")
[ "$(field rate "$line")" = 8000 ] || fail "the recording is not at 8000 Hz: $line"
awk -v c="$ncc" 'BEGIN { exit !(c > 0.9) }' || fail "the recording is not the word: $line"

# The end: the rule stops at the 11th quiet block in a row, once the block after it has begun
# to arrive, and the card delivers whole blocks; so the recording ends with 12 quiet blocks
# after the word. A real device hands its sound over in deliveries, and every block a delivery
# completes is in before the program can look at the first: the microphone's callback brings
# about 11 ms (1.1 blocks), and the converter to the card's rate lets its output out in bursts
# of up to 200 samples (2.5 blocks): up to 5 more blocks. 12 to 17, then; a recording that runs
# on longer was not cut by the rule.
[ "$((samples % 80))" -eq 0 ] || fail "the recording ($samples samples) is not whole blocks"
[ "$tail_blocks" -ge 12 ] && [ "$tail_blocks" -le 17 ] ||
    fail "the recording ends with $tail_blocks quiet blocks, not the end-point rule's 12 (to 17)"
# The start: the rule starts a recording with a loud block (energy above 200) and restarts it
# on every quiet block before the 15th, dropping the blocks already in behind that quiet one. So
# the recording starts at most one block before the word's first sample above the trim level (a
# loud block holds one), and after it by at most the quiet block the word begins in and the
# blocks in behind it: one, or up to 5 that one delivery brought. Trimmed, the recording is the
# word less up to 60 ms at its start; 5 ms more each way for the trim level, which a sample of
# the 8-bit recording crosses a little earlier or later than the 16-bit word does.
awk -v r="$ref_ms" -v x="$rec_ms" 'BEGIN { d = r - x; exit !(d >= -5 && d <= 65) }' ||
    fail "the trimmed recording is $rec_ms ms, the word $ref_ms ms"
