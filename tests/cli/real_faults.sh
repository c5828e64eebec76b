# The real sound devices when the sound server goes away: killed during a recording, the
# recording goes on hearing silence until a key; killed during a playback, the playback returns;
# with no server at all, a recording hears silence until a key. Each time one line on standard
# error says so, nothing hangs, and the program ends normally on key 0. The test kills servers
# of its own, never the shared one.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need sox
cd "$work"

# Waits (at most seconds) until text is on standard error.
app_wait_err() {  # text seconds
    local i
    for ((i = 0; i < $2 * 50; i++)); do
        grep -a -q -F -- "$1" "$work/err" && return 0
        sleep 0.02
    done
    app_fail "waited in vain for '$1' on standard error"
}
# Fails unless standard error is exactly one line holding text.
one_err_line() {  # text
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -a -q -F -- "$1" "$work/err" ||
        app_fail "standard error is not one line saying '$1'"
}
# Kills the server of this test (exactly its PID) and forgets it.
kill_server() {
    kill -KILL "${pulse_pids[0]}"
    wait "${pulse_pids[0]}" 2>/dev/null || true  # no word from the shell about the kill
    pulse_stop
}
now_ms() { date +%s%3N; }

cleanup_hooks+=(pulse_stop)

# Killed during a recording: the microphone is gone, the card goes on hearing silence (the
# end-point rule never starts), a key ends the recording as too short.
pulse_start "$work/a" || fail "no sound server of our own"
app_start "$TAMRIN" --display none
app_menu
app_key 2
app_wait "Say something to microphone." 1
app_stream source-outputs
sleep 0.3
kill_server
app_wait_err "microphone is gone" 5
sleep 0.5
[ "$(grep -a -c -F "Your voice is too short." "$work/out")" -eq 0 ] ||
    app_fail "the recording ended without a key"
app_key x
app_wait "Your voice is too short." 1 5
app_menu
app_key 0
app_finish
one_err_line "microphone is gone"
echo "killed while recording: '$(cat "$work/err")'"

# Killed during a playback of 3 s: the loudspeaker is gone and the playback returns, in about
# the time the rest of the sound lasts. The playback is known to run once the loudspeaker's
# stream is open (opened at the first playback); "Play voice now..." is no sign of it, for on a
# file standard output reaches the file only when the program next waits for a key.
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer long.voc synth 3 sine 300-1500 vol 0.8
pulse_start "$work/b" || fail "no sound server of our own"
app_start "$TAMRIN" --display none
app_menu
app_key 5
app_wait "Input voc file name to load -> " 1
app_key 'long.voc\n'
app_menu
app_key 4
app_stream sink-inputs
sleep 0.3
killed_at=$(now_ms)
kill_server
# The rest of the sound lasts under 3 s, and the card gives up 3 s after a sound's time.
app_menu 7
returned_ms=$(($(now_ms) - killed_at))
app_wait "Play voice now..." 1 0
app_key 0
app_finish
echo "killed while playing: '$(cat "$work/err")'; the playback returned ${returned_ms} ms later"
one_err_line "loudspeaker is gone"

# No server at all (SDL2 told to use PulseAudio, whose socket does not exist): a recording hears
# silence until a key.
app_start env PULSE_SERVER="unix:$work/none/pulse.sock" PULSE_COOKIE="$work/none-cookie" \
    PULSE_CLIENTCONFIG="$work/b/client.conf" PULSE_RUNTIME_PATH="$work/none-runtime" \
    SDL_AUDIODRIVER=pulseaudio "$TAMRIN" --display none
app_menu
app_key 2
app_wait "Say something to microphone." 1
app_wait_err "no sound device" 5
sleep 0.3
app_key x
app_wait "Your voice is too short." 1 5
app_menu
app_key 0
app_finish
one_err_line "no sound device"
echo "no server: '$(cat "$work/err")'"

# A server that stalls (stopped for 3 s, then let go on) or a source suspended for 1 s while a
# recording waits for speech loses neither the server nor the device: the word said after it is
# heard. A long stall is said in one line; a short suspension says nothing.
need espeak-ng
espeak-ng -s 130 -w raw.wav "seven"
sox raw.wav -r 8000 -c 1 -b 16 word.wav silence 1 0.005 0.5% reverse silence 1 0.005 0.5% \
    reverse norm -1 pad 0.2 0.05
for fault in stall suspend; do
    pulse_start "$work/$fault" || fail "no sound server of our own"
    app_start "$TAMRIN" --display none
    app_menu
    app_key 2
    app_wait "Say something to microphone." 1
    app_stream source-outputs
    sleep 0.3
    if [ "$fault" = stall ]; then
        kill -STOP "${pulse_pids[0]}"
        sleep 3
        kill -CONT "${pulse_pids[0]}"
    else
        pactl suspend-source mic 1
        sleep 1
        pactl suspend-source mic 0
    fi
    sleep 0.3
    speak_into_mic word.wav || app_fail "paplay failed"
    for ((i = 0; i < 150; i++)); do
        grep -a -q -E 'Get feature now|too short' "$work/out" && break
        sleep 0.02
    done
    grep -a -q 'Get feature now' "$work/out" || { app_key x; app_fail "$fault: the word was lost"; }
    app_key ' '
    app_menu
    app_key 0
    app_finish
    if [ "$fault" = stall ]; then
        one_err_line "the microphone has sent nothing"
    else
        [ -s "$work/err" ] && app_fail "a short suspension was said"
    fi
    echo "$fault while waiting for speech: heard; '$(cat "$work/err")'"
    pulse_stop
done
