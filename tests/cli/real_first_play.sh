# The first playback after a recording on the real devices is as good as the later ones: a word
# recorded from the virtual microphone, then played twice with key 4 on the real loudspeaker
# (recorded from its monitor at 8000 Hz), comes out as the saved recording both times, in both
# programs.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need espeak-ng sox
cmp_tool="$TOOLS_DIR/wavcmp"
BRISEL=${BRISEL:-$(dirname "$TAMRIN")/brisel}
cd "$work"

# A word the end-point rule keeps whole at any phase of its blocks, from 9 dB quieter to 3 dB
# louder than this ("seven" fell apart at a few phases: the rule started again after its last
# dip, and the recording waited on).
espeak-ng -w raw.wav four
sox raw.wav -r 8000 -c 1 -b 16 word.wav norm -1 pad 0.3 0.2

# One session: record the word (the keys after the recording differ), play it twice, save it.
# $1 the program, $2 the text after which the recording is done and a key shows the menu, $3
# the save prompt, $4 the quit key, $5 the playback's text, $6 the name of the result.
session() {
    local program=$1 recorded=$2 save_prompt=$3 quit=$4 playing=$5 name=$6
    app_start "$program" --display none
    app_menu
    app_key 2
    app_stream source-outputs
    speak_into_mic word.wav || app_fail "paplay failed"
    app_wait "$recorded" 1 5
    app_key ' '
    app_menu
    local n
    for n in 1 2; do
        record_speaker_start "$name-play$n.wav" 8000 || app_fail "cannot record the loudspeaker"
        app_key 4
        app_wait "$playing" "$n"
        app_menu
        sleep 0.2
        record_speaker_stop
    done
    app_key 6
    app_wait "$save_prompt" 1
    app_key "$name.voc\n"
    app_menu
    app_key "$quit"
    app_finish
    [ -s "$name.voc" ] || app_fail "$name: no recording saved"
    local line lines=() bad=
    for n in 1 2; do
        line=$("$cmp_tool" "$name-play$n.wav" "$name.voc") || fail "wavcmp failed"
        lines+=("$name playback $n: $line")
        awk -v c="$(field ncc "$line")" 'BEGIN { exit !(c >= 0.9) }' || bad+=" $n"
    done
    printf '%s\n' "${lines[@]}"
    [ -z "$bad" ] || fail "$name: playback$bad not the recording"
}

session "$TAMRIN" "Get feature now..." "Input voc file name to save -> " 0 "Play voice now..." tamrin
session "$BRISEL" "total sampling no. is" "Input a .voc file name to save -> " 1 "Replay voice" brisel
