# A playback reaches the real loudspeaker (the test sound server's null sink, recorded from its
# monitor at 8000 Hz): a known sound loaded into tamrin and played with key 4 comes out whole,
# at its rate and with its samples; played with key i at 16000 Hz it lasts half as long.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need sox
cmp_tool="$TOOLS_DIR/wavcmp"
cd "$work"


# The sound: 0.6 s of a sweep from 200 to 1800 Hz, abrupt at both ends (5 ms fades), so that
# its trimmed length is exact, and below 2000 Hz so that at double speed it still lies below
# the capture's 4000 Hz. Saved as the card's own 8-bit VOC file at 8000 Hz. The reference for
# the playback at 16000 Hz is the same samples at the rate the card plays for 16000: its time
# constant holds a whole number of microseconds per sample, 1000000 / 16000 = 62 (cut from
# 62.5), so 1000000 / 62 = 16129 Hz. A reference at 16000 Hz would drift from it by 0.8 %, a
# quarter of a period of the sweep's top after 300 ms, and no longer correlate.
sox -n -r 8000 -c 1 -b 16 sweep.wav synth 0.6 sine 200-1800 vol 0.8 fade 0.005 0.6 0.005
sox sweep.wav -r 8000 -c 1 -b 8 -e unsigned-integer w.voc
card_rate=$((1000000 / (1000000 / 16000)))
sox w.voc -t s16 - | sox -t s16 -r "$card_rate" -c 1 - w16.wav

# The monitor is recorded from before the key that plays until a little after the menu is back
# (the playback has returned), for what the sink still holds.
plays=0
record_play() {  # out.wav
    app_wait "Play voice now..." "$((++plays))"
    app_menu
    sleep 0.2
    record_speaker_stop
}
# The capture against what was played: the same samples (ncc > 0.9 after aligning), at 8000 Hz,
# as long as the reference within 30 ms (the start of a stream on the sound server, and the
# trim level crossed a sample or two apart).
check_capture() {  # capture reference what
    local line
    line=$("$cmp_tool" "$1" "$2") || fail "wavcmp failed"
    echo "$3: $line"
    [ "$(field rate "$line")" = 8000 ] || fail "$3: not recorded at 8000 Hz: $line"
    awk -v c="$(field ncc "$line")" 'BEGIN { exit !(c > 0.9) }' ||
        app_fail "$3: the loudspeaker did not play the sound: $line"
    awk -v r="$(field reference_ms "$line")" -v x="$(field recording_ms "$line")" \
        'BEGIN { d = r - x; if (d < 0) d = -d; exit !(d <= 30) }' ||
        app_fail "$3: the sound played for the wrong time: $line"
}

app_start "$TAMRIN" --display none
app_menu
app_key 5
app_wait "Input voc file name to load -> " 1
app_key 'w.voc\n'
app_menu
record_speaker_start at8000.wav 8000 || app_fail "cannot record the loudspeaker"
app_key 4
record_play
record_speaker_start at16000.wav 8000 || app_fail "cannot record the loudspeaker"
app_key i
app_wait "Please enter new speed" 1
app_key '16000\n'
record_play
app_key 0
app_finish
only_take_reasons err || app_fail "the session wrote to standard error"
check_capture at8000.wav w.voc "key 4 at 8000 Hz"
check_capture at16000.wav w16.wav "key i at 16000 Hz"
