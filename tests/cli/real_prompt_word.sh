# A word said the moment a recording's prompt shows is recorded whole on the real microphone (the
# test sound server's virtual one): at least 85 % of what the file microphone records of the same
# word. In one session: right after start-up (the devices never opened), at the next recording
# (the microphone open), after a wait at the menu long enough for the devices to close, and at
# the training prompt after a template's number; and in the editor.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need espeak-ng sox
BRISEL=${BRISEL:-$(dirname "$TAMRIN")/brisel}
cd "$work"

# The word starts at its first sample (espeak-ng's silence before it cut off), and has a little
# silence after it for the end-point rule's tail.
espeak-ng -w raw.wav zero
sox raw.wav -r 8000 -c 1 -b 16 word.wav silence 1 0.005 0.5% norm -1 pad 0 0.3

# What the file microphone records of it: key 2, a key after the waveform, key 6 saves.
printf '2 6ref.voc\n0' | "$TAMRIN" --display none --mic word.wav >ref.out 2>ref.err ||
    fail "--mic: exit status $?"
grep -q "Get feature now..." ref.out || fail "--mic: the word did not record"
samples() { sox "$1" -t raw -e signed -b 8 - | wc -c; }  # file
ref=$(samples ref.voc)

# The voice: a feed into the microphone that stays open, so that the word reaches the microphone
# within a period of the prompt (paplay, started at the prompt, would first connect and fill its
# buffer: a delay that would hide the program's own). The word is written whole at once, so the
# feed's buffer fills at once and its size does not delay the word; 100 ms of it: with 20 ms, on
# a busy machine PipeWire's server now and then ran dry in the middle of the word, and the
# program heard a pause there.
sox word.wav -t raw -e signed -b 16 -L word.raw
voice_feed_start

# Speaks the word the moment PROMPT has shown for the n-th time.
take() {  # prompt n
    app_wait "$1" "$2" 10
    cat word.raw >&"$voice"
}
check() {  # file what
    [ -s "$1" ] || app_fail "$2: no take saved"
    local got
    got=$(samples "$1")
    echo "$2: $got samples, the file microphone $ref"
    [ "$((got * 100))" -ge "$((ref * 85))" ] ||
        app_fail "$2: the take holds $got samples, less than 85 % of the file microphone's $ref"
}
save() {  # file
    app_menu
    app_key 6
    app_wait "Input voc file name to save -> " "$saves"
    saves=$((saves + 1))
    app_key "$1\\n"
}

saves=1
app_start "$TAMRIN" --display none
app_menu
app_key 2
take "Say something to microphone." 1
app_wait "Get feature now..." 1 5
app_key ' '
save start.voc

app_menu
app_key 2
take "Say something to microphone." 2
app_wait "Get feature now..." 2 5
app_key ' '
save open.voc

app_menu
sleep 2.5  # the devices close after two seconds at a wait
app_key 2
take "Say something to microphone." 3
app_wait "Get feature now..." 3 5
app_key ' '
save slept.voc

app_menu
sleep 2.5
app_key 1
app_wait "Input template no." 1
app_key '3\n'
take "Speak to the microphone." 1
app_wait "Get feature now..." 4 5
app_key ' '
save train.voc
app_menu
app_key 0
app_finish
check start.voc "right after start-up"
check open.voc "the microphone open"
check slept.voc "after the devices closed"
check train.voc "at the training prompt"

# The editor, right after start-up: key 2 records, a key after the waveform, key 6 saves.
app_start "$BRISEL" --display none
app_menu
app_key 2
take "Press any key to stop" 1
app_wait "total sampling no. is" 1 5
app_key ' '
app_menu
app_key 6
app_wait "Input a .voc file name to save -> " 1
app_key 'editor.voc\n'
app_menu
app_key 1
app_finish
check editor.voc "the editor, right after start-up"
