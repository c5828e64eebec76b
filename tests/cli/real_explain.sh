# tamrin --explain on the real microphone (the test sound server's virtual one): a word said at
# the prompt, which the end-point rule ends, is traced and drawn as ended by the rule.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
source "$SRC_DIR/tests/cli/lib/drive.sh"
need_pulse
need espeak-ng sox python3
cd "$work"

# The word, with silence after it for the rule's tail; its template from the same file.
espeak-ng -w raw.wav three
mkdir -p words/3
sox raw.wav -r 8000 -c 1 -b 16 words/3/word.wav silence 1 0.005 0.5% norm -1 pad 0 0.5
"$TAMEVAL" templates words -o t.txt >/dev/null 2>&1 || fail "tameval templates"
sox words/3/word.wav -t raw -e signed -b 16 -L word.raw

# A feed into the microphone that stays open, so that the word reaches it at the prompt.
voice_feed_start

app_start "$TAMRIN" --display none --templates t.txt --explain ex
app_menu
app_key 2
app_wait "Say something to microphone." 1 10
cat word.raw >&"$voice"
app_wait "Get feature now..." 1 10
app_key ' '
app_menu
app_key 0
app_finish
[ -s ex/explain-0001.json ] && [ -s ex/explain-0001.png ] || fail "no explain-0001 files"
python3 - <<'PY' || fail "the live take's trace does not say the rule ended it"
import json, struct
t = json.load(open("ex/explain-0001.json"))
assert t["cut"]["ended_by_rule"] is True, t["cut"]
assert t["rule"]["decisions"][-1]["kind"] == "end", t["rule"]["decisions"][-1:]
data, text = open("ex/explain-0001.png", "rb").read()[8:], {}
while data:
    n, = struct.unpack(">I", data[:4])
    if data[4:8] == b"tEXt":
        key, _, value = data[8:8 + n].partition(b"\0")
        text[key.decode()] = value.decode("latin-1")
    data = data[12 + n:]
assert "(ended by the rule)" in text["Title"], text["Title"]
PY

# The same on a terminal (tmux): the level line follows the recording and is erased at its end,
# as without --explain.
sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")
wait_screen() {  # text
    local i
    for i in $(seq 1 200); do
        tm capture-pane -p -t app | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    tm capture-pane -p -t app >&2
    fail "the screen never showed: $1"
}
tm new-session -d -s app -x 100 -y 40 -e "PULSE_SERVER=$PULSE_SERVER" -e "PULSE_COOKIE=$PULSE_COOKIE" \
    -e "PULSE_CLIENTCONFIG=$PULSE_CLIENTCONFIG" -e "PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH" \
    -e "SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-}" -e "PIPEWIRE_RUNTIME_DIR=${PIPEWIRE_RUNTIME_DIR:-}" \
    -e "VOICE_AUDIO=${VOICE_AUDIO:-}" \
    "$TAMRIN --display none --templates t.txt --explain ex2; sleep 30"
wait_screen "Please enter your choice:"
sleep 0.5
tm send-keys -t app 2
wait_screen "Say something to microphone."
wait_screen "waiting for speech"
cat word.raw >&"$voice"
wait_screen "Get feature now..."
sleep 0.3
if tm capture-pane -p -t app | grep -qE 'waiting for speech|recording [0-9]+ samples'; then
    tm capture-pane -p -t app >&2
    fail "with --explain the level line stays after the recording"
fi
tm send-keys -t app ' '
sleep 0.3
tm send-keys -t app 0
echo ok
