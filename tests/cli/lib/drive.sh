# Driving a program through a FIFO, one key at a time, as a user at the real devices would:
# each key is sent only once the output shows the program is ready for it (keys already waiting
# would end a real recording at once). Source it after common.sh and pulse.sh.
app_pid=
app_name=
menus=0
app_start() {  # program options...  (stdout in $work/out, stderr in $work/err)
    app_name=$(basename "$1")
    rm -f "$work/keys"
    mkfifo "$work/keys"
    "$@" <"$work/keys" >"$work/out" 2>"$work/err" &
    app_pid=$!
    exec {app_keys}>"$work/keys"
    menus=0
}
app_kill() { if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi; }
cleanup_hooks+=(app_kill)
app_fail() {
    { echo "--- stdout:"; cat "$work/out"; echo "--- stderr:"; cat "$work/err"; } >&2 || true
    fail "$@"
}
app_key() { printf '%b' "$1" >&"$app_keys"; }
# Waits (at most seconds) until text has been printed count times.
app_wait() {  # text count [seconds]
    local i
    for ((i = 0; i < ${3:-10} * 50; i++)); do
        [ "$(grep -a -o -F -- "$1" "$work/out" | wc -l)" -ge "$2" ] && return 0
        pulse_alive "$app_pid" || break
        sleep 0.02
    done
    [ "$(grep -a -o -F -- "$1" "$work/out" | wc -l)" -ge "$2" ] && return 0
    app_fail "waited in vain for '$1' (the ${2}th time)"
}
app_menu() { menus=$((menus + 1)); app_wait "Please enter your choice: " "$menus" "${1:-10}"; }  # [seconds]
# Waits until the program has a stream open on the server (source-outputs or sink-inputs).
# Under SDL2's PipeWire driver a stream of any tamrin counts (the real tests run one at a time).
app_stream() {  # kind
    local i
    for ((i = 0; i < 100; i++)); do
        pactl list "$1" 2>/dev/null | grep -q "application.process.id = \"$app_pid\"" && return 0
        # SDL2's PipeWire driver: its streams name the program, not its process.
        if [ "${SDL_AUDIODRIVER:-}" = pipewire ] && [ "${VOICE_AUDIO:-}" = sdl ]; then
            pactl list "$1" 2>/dev/null | grep -q "application.name = \"$app_name\"" && return 0
        fi
        sleep 0.05
    done
    app_fail "the program opened no stream in $1"
}
# Closes the keys and waits (bounded) for the program's end; fails unless its status is 0.
app_finish() {
    local i status=0
    exec {app_keys}>&-
    for ((i = 0; i < 100; i++)); do pulse_alive "$app_pid" || break; sleep 0.1; done
    pulse_alive "$app_pid" && app_fail "the program did not end"
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || app_fail "exit status $status"
}

# The value of name=VALUE in a line such as wavcmp prints.
field() { sed -n "s/.*\\b$1=\\([-0-9.]*\\).*/\\1/p" <<<"$2"; }  # name line

# Spoken words for the recognition tests of the real microphone. How many recordings have ended,
# each in one of the lines that end one:
outcomes() { grep -a -c -E 'Get feature now\.\.\.|Your voice is too short\.' "$work/out" || true; }
# Speaks FILE while the program records, and waits (bounded) for the recording's end; true when
# it was long enough to analyse.
speak_and_wait() {  # FILE n-th-recording
    local i
    speak_into_mic "$1" || app_fail "paplay failed"
    for ((i = 0; i < 250; i++)); do
        [ "$(outcomes)" -ge "$2" ] && break
        sleep 0.02
    done
    [ "$(outcomes)" -ge "$2" ] || app_fail "recording $2 did not end"
    grep -a -E 'Get feature now\.\.\.|Your voice is too short\.' "$work/out" | tail -n 1 |
        grep -q '^Get feature'
}
# A word of espeak-ng's: its own silence around it cut off (0.5 % of full scale), 16-bit at
# 8000 Hz, peak at -1 dB, 0.2 s of silence before it (the device hears a little after it
# resumes) and a little after it.
word_file() {  # out speed pitch word
    espeak-ng -s "$2" -p "$3" -w "$work/raw.wav" "$4"
    sox "$work/raw.wav" -r 8000 -c 1 -b 16 "$1" silence 1 0.005 0.5% reverse silence 1 0.005 0.5% \
        reverse norm -1 pad 0.2 0.05
}

# A feed into the microphone that stays open (pacat on a FIFO), so that a word written to it
# reaches the microphone at once, at the prompt: voice_feed_start, then cat RAW >&"$voice" with
# RAW 16-bit signed little-endian mono at 8000 Hz. It is stopped at the test's end.
voice_feed_start() {
    mkfifo "$work/voice"
    pacat -d micfeed --raw --format=s16le --rate=8000 --channels=1 --latency-msec=100 \
        <"$work/voice" 2>"$work/pacat.err" &
    feed_pid=$!
    exec {voice}>"$work/voice"
    cleanup_hooks+=(feed_stop)
}
feed_stop() { exec {voice}>&- || true; kill "$feed_pid" 2>/dev/null || true; }
