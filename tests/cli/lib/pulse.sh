# A private PulseAudio server with a virtual microphone and loudspeaker, for the tests of the
# real sound devices. Source it (bash); it sets no shell options of its own.
#
# The convention: `./run test` starts one server before CTest runs and exports to every test
# only VOICE_TEST_PULSE=DIR, the server's folder. A test that wants the server says so with
# need_pulse, which exports, for the test and the programs it starts:
#   PULSE_SERVER=unix:DIR/pulse.sock      where it listens (anonymous access)
#   PULSE_COOKIE=DIR/cookie               so that no client writes ~/.config/pulse/cookie
#   PULSE_CLIENTCONFIG=DIR/client.conf    clients never start a sound server of their own
#   PULSE_RUNTIME_PATH=DIR/runtime        nor make a runtime folder under the home folder
#   SDL_AUDIODRIVER=pulseaudio            SDL2 talks to it, not to ALSA (on pipewire.sh's server,
#                                         VOICE_TEST_SDL_AUDIODRIVER=pipewire picks SDL2's own driver)
# The other tests see no sound server, as on a machine without one.
# Its devices: the default sink `speaker` (48000 Hz, stereo; what is played there can be recorded
# from `speaker.monitor`) and the default source `mic` (48000 Hz, mono), which hears in real time
# whatever is played into the sink `micfeed`.
#
# A test that needs it, after common.sh:
#   source "$SRC_DIR/tests/cli/lib/pulse.sh"
#   need_pulse                             # no server: exit 77 (skipped); in CI a failure
#   record_speaker_start "$work/out.wav" 8000
#   "$TAMRIN" ... &                        # or speak_into_mic "$work/word.wav" while it listens
#   record_speaker_stop
# That one server is shared by the tests that CTest runs in parallel. A test that must hear only
# its own sound starts a server of its own instead (a fraction of a second); the variables and
# the helpers then point at it:
#   cleanup_hooks+=(pulse_stop)
#   pulse_start "$work/pulse" || fail "no sound server"
#
# Functions: pulse_start DIR, pulse_stop, need_pulse, pulse_use DIR, pulse_forget,
# speak_into_mic FILE, record_speaker_start OUT.wav RATE, record_speaker_stop. Each returns
# non-zero on failure and says why on standard error.

pulse_dir=
pulse_pids=()      # every process pulse_start started: the server first, then its helpers
pulse_record_pid=  # the running record_speaker_start, if any

pulse_say() { printf 'pulse: %s\n' "$*" >&2; }

# Whether PID is still running (a process that has exited but is not yet reaped counts as gone).
pulse_alive() {
    local state
    state=$(sed -E 's/^.*\) ([A-Z]).*$/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# Ends the given PIDs: TERM (or the signal in PULSE_STOP_SIGNAL), up to 5 s for them to go, then KILL.
pulse_end_pids() {
    local signal=${PULSE_STOP_SIGNAL:-TERM}
    local pid i left
    for pid in "$@"; do kill -"$signal" "$pid" 2>/dev/null || true; done
    for i in $(seq 1 50); do
        left=0
        for pid in "$@"; do
            if pulse_alive "$pid"; then left=1; fi
        done
        [ "$left" -eq 0 ] && break
        sleep 0.1
    done
    for pid in "$@"; do
        if pulse_alive "$pid"; then
            pulse_say "process $pid did not end on $signal; killing it"
            kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
}

# Points the clients (pactl, paplay, parec, SDL2) at the server whose folder is DIR.
pulse_use() {  # DIR
    local dir=${1:?pulse_use needs the server folder}
    export PULSE_SERVER=unix:$dir/pulse.sock PULSE_COOKIE=$dir/cookie
    export PULSE_CLIENTCONFIG=$dir/client.conf PULSE_RUNTIME_PATH=$dir/runtime
    # A PipeWire server laid out as ours (pipewire.sh): its native socket, for SDL2's own
    # driver when VOICE_TEST_SDL_AUDIODRIVER asks for it.
    if [ -S "$dir/run/pipewire-0" ]; then
        export PIPEWIRE_RUNTIME_DIR=$dir/run SDL_AUDIODRIVER=${VOICE_TEST_SDL_AUDIODRIVER:-pulseaudio}
    else
        unset PIPEWIRE_RUNTIME_DIR
        export SDL_AUDIODRIVER=pulseaudio
    fi
}

# Points them at no server again.
pulse_forget() {
    unset PULSE_SERVER PULSE_COOKIE PULSE_CLIENTCONFIG PULSE_RUNTIME_PATH SDL_AUDIODRIVER
    unset PIPEWIRE_RUNTIME_DIR
}

# Starts a server whose files (socket, cookie, log, runtime and state folders) all live in DIR.
pulse_start() {  # DIR
    local dir=${1:?pulse_start needs a folder}
    if [ -n "$pulse_dir" ]; then
        pulse_say "a server is already running in $pulse_dir"
        return 1
    fi
    mkdir -p "$dir" || return 1
    dir=$(cd "$dir" && pwd) || return 1
    local socket=$dir/pulse.sock
    if [ ${#socket} -ge 108 ]; then
        pulse_say "socket path too long for a unix socket: $socket"
        return 1
    fi
    local tool
    for tool in pulseaudio pactl parec paplay; do
        command -v "$tool" >/dev/null || { pulse_say "$tool is missing"; return 1; }
    done
    mkdir -p -m 700 "$dir/runtime" "$dir/state" "$dir/config" || return 1
    cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=$socket
load-module module-null-sink sink_name=speaker rate=48000 channels=2 norewinds=1
load-module module-null-sink sink_name=micfeed rate=48000 channels=1 norewinds=1
load-module module-remap-source source_name=mic master=micfeed.monitor channels=1
set-default-sink speaker
set-default-source mic
EOF
    printf 'autospawn = no\n' >"$dir/client.conf"

    PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/state XDG_CONFIG_HOME=$dir/config \
        pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \
        --log-target="file:$dir/log" </dev/null >/dev/null 2>&1 &
    pulse_pids=($!)
    pulse_dir=$dir
    pulse_use "$dir"

    local i up=0
    for i in $(seq 1 100); do
        if pactl info >/dev/null 2>&1; then up=1; break; fi
        pulse_alive "${pulse_pids[0]}" || break
        sleep 0.1
    done
    if [ "$up" -ne 1 ]; then
        pulse_say "the server in $dir did not answer; its log:"
        tail -n 20 "$dir/log" >&2 2>/dev/null || true
        pulse_stop
        return 1
    fi

    # An idle null sink sleeps in 2 s blocks, and the first new stream would lose up to that much:
    # a tiny recording of each monitor keeps the sinks ticking.
    local sink
    for sink in speaker micfeed; do
        parec -d "$sink.monitor" --latency-msec=50 --format=u8 --rate=1000 --channels=1 \
            </dev/null >/dev/null 2>>"$dir/helpers.log" &
        pulse_pids+=($!)
        pactl suspend-sink "$sink" 1 && pactl suspend-sink "$sink" 0 || {
            pulse_say "could not wake sink $sink"
            pulse_stop
            return 1
        }
    done
    printf '%s\n' "${pulse_pids[@]}" >"$dir/pids"
    export VOICE_TEST_PULSE=$dir
}

# Stops exactly what pulse_start and record_speaker_start started, and unsets the variables
# (in a test that uses the shared server, it only unsets them).
pulse_stop() {
    [ -n "$pulse_record_pid" ] && record_speaker_stop
    if [ ${#pulse_pids[@]} -gt 0 ]; then
        # The helpers first, so that the server sees its clients leave; then the server.
        local helpers=("${pulse_pids[@]:1}")
        [ ${#helpers[@]} -gt 0 ] && pulse_end_pids "${helpers[@]}"
        pulse_end_pids "${pulse_pids[0]}"
    fi
    pulse_pids=()
    pulse_dir=
    unset VOICE_TEST_PULSE
    pulse_forget
    return 0
}

# Points the test at the server in VOICE_TEST_PULSE; skips the test (exit 77) unless it answers.
# In CI (CI set) that is a failure.
need_pulse() {
    local why=
    if [ -z "${VOICE_TEST_PULSE:-}" ]; then
        why="no test sound server (VOICE_TEST_PULSE is not set)"
    elif [ ! -S "$VOICE_TEST_PULSE/pulse.sock" ]; then
        why="no test sound server in $VOICE_TEST_PULSE"
    else
        pulse_use "$VOICE_TEST_PULSE"
        local tool
        for tool in pactl parec paplay; do
            command -v "$tool" >/dev/null || { why="$tool is missing"; break; }
        done
        if [ -z "$why" ] && ! pactl info >/dev/null 2>&1; then
            why="the test sound server at $PULSE_SERVER does not answer"
        fi
    fi
    [ -z "$why" ] && return 0
    if [ -n "${CI:-}" ]; then
        printf 'FAIL: %s\n' "$why" >&2
        exit 1
    fi
    echo "skipped: $why"
    exit 77
}

# Plays FILE into the microphone and returns when it has been heard. Use 8- or 16-bit files:
# paplay plays 32-bit ones at half amplitude.
speak_into_mic() {  # FILE
    paplay -d micfeed "${1:?speak_into_mic needs a sound file}"
}

# Records what the loudspeaker plays, as a mono WAV file at RATE, until record_speaker_stop.
# Returns once the recording hears (bounded: 5 s): its first sound (the monitor's silence) is in
# the file. A stream that is merely listed by the server may not hear yet: PipeWire's session
# manager links it to the monitor, and the graph starts it, tens of milliseconds later, and a
# playback started at once would lose that much of its start in the recording.
record_speaker_start() {  # OUT.wav RATE
    local out=${1:?record_speaker_start needs a file} rate=${2:?record_speaker_start needs a rate}
    if [ -n "$pulse_record_pid" ]; then
        pulse_say "a recording of the speaker is already running"
        return 1
    fi
    # As a background job it would ignore SIGINT, which parec takes as "finish the file";
    # parec installs its own handler, so it does hear it.
    # A short latency: with its default of 2 s PipeWire holds the sound back, and a recording
    # stopped early loses it.
    rm -f "$out"
    parec -d speaker.monitor --latency-msec=50 --rate="$rate" --channels=1 --file-format=wav \
        "$out" </dev/null &
    pulse_record_pid=$!
    # parec writes each fragment to the file as it comes; a 16-bit WAV header is 44 bytes.
    local i
    for i in $(seq 1 250); do
        [ "$(stat -c %s "$out" 2>/dev/null || echo 0)" -gt 44 ] && return 0
        pulse_alive "$pulse_record_pid" || break
        sleep 0.02
    done
    pulse_say "the recording of the speaker did not start"
    record_speaker_stop
    return 1
}

# Ends the recording (SIGINT, so that parec completes the WAV header) and waits for it.
record_speaker_stop() {
    [ -n "$pulse_record_pid" ] || return 0
    local pid=$pulse_record_pid
    pulse_record_pid=
    PULSE_STOP_SIGNAL=INT pulse_end_pids "$pid"
}
