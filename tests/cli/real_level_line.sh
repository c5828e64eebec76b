# The level line of a recording on the real microphone, on a terminal (tmux): it names at most
# the buffer's 40000 samples however long a noisy take runs on, and once the recording is over
# it is erased without a trace: brisel's own lines after it begin at the line's start.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
need_pulse
need tmux sox
BRISEL="$BUILD_DIR/brisel"
cd "$work"

sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")
pane_has() {  # text seconds
    local i
    for ((i = 0; i < $2 * 20; i++)); do
        tm capture-pane -p -t app | grep -q -F -- "$1" && return 0
        sleep 0.05
    done
    tm capture-pane -p -t app >&2
    fail "waited in vain for '$1' on the terminal"
}

# Noise for 6 s: the rule never ends the take, and the buffer fills (5 s at 8000 Hz).
sox -n -r 8000 -c 1 -b 16 noise.wav synth 6 pinknoise vol 0.5

tm new-session -d -s app -x 100 -y 40 \
    "env PULSE_SERVER='$PULSE_SERVER' PULSE_COOKIE='$PULSE_COOKIE' PULSE_CLIENTCONFIG='$PULSE_CLIENTCONFIG' PULSE_RUNTIME_PATH='$PULSE_RUNTIME_PATH' SDL_AUDIODRIVER=pulseaudio '$BRISEL' --display none; sleep 30"
tm pipe-pane -o -t app "cat >>'$work/log'"
pane_has "Please enter your choice:" 10
tm send-keys -t app 2
pane_has "waiting for speech" 10
paplay -d micfeed noise.wav
pane_has "of at most 40000 samples" 5
tm send-keys -t app x  # the key ends the full take
pane_has "total sampling no. is" 10
tm capture-pane -p -t app >screen

# Every count the line named, over the whole take.
grep -a -o 'recording [0-9]*' log | awk '{ print $2 }' | sort -n |
    tail -1 >most
[ -s most ] || fail "the level line never showed the recording"
[ "$(cat most)" -le 40000 ] || fail "the level line named $(cat most) samples"
grep -q -E 'recording|waiting for speech' screen && { cat screen >&2; fail "the level line left a trace"; }
grep -q '^sampling rate is  8000' screen || { cat screen >&2; fail "brisel's line after the take does not begin the line"; }
echo "the level line named at most $(cat most) samples"
tm send-keys -t app ' '
pane_has "Please enter your choice:" 10
tm send-keys -t app 1
