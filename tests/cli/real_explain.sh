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
mkfifo voice
pacat -d micfeed --raw --format=s16le --rate=8000 --channels=1 --latency-msec=100 <voice \
    2>pacat.err &
feed_pid=$!
exec {voice}>voice
feed_stop() { exec {voice}>&- || true; kill "$feed_pid" 2>/dev/null || true; }
cleanup_hooks+=(feed_stop)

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
echo ok
