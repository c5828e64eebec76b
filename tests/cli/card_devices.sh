# The file microphone and the speaker directory seen from a program: start-up errors, the same
# inputs giving the same counts and files, and the drain of keys after a recording on a pipe and
# on a terminal.
source "$(dirname "$0")/lib/common.sh"
rec="$TOOLS_DIR/card_rec"
cd "$work"

# A word: 0.4 s of a 440 Hz tone between stretches of silence, 16-bit at 22050 Hz.
python3 - <<'PY' || fail "cannot make the microphone file"
import math, struct, wave
rate = 22050
frames = [0] * int(0.3 * rate)
frames += [int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(int(0.4 * rate))]
frames += [0] * int(0.6 * rate)
with wave.open("word.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", f) for f in frames * 2))
PY

# Start-up errors: one line, exit status 2.
set +e
"$rec" --display none --mic missing.wav </dev/null >out 2>err; status=$?
set -e
[ "$status" -eq 2 ] || fail "missing microphone file: exit status $status"
grep -qx "card_rec: cannot read microphone file 'missing.wav': .*" err || fail "message: $(cat err)"
[ "$(wc -l <err)" -eq 1 ] || fail "more than one line: $(cat err)"
: >plain
set +e
"$rec" --display none --speaker plain/sub </dev/null >out 2>err; status=$?
set -e
[ "$status" -eq 2 ] || fail "speaker directory under a file: exit status $status"
grep -q "^card_rec: cannot use speaker directory 'plain/sub': " err || fail "message: $(cat err)"

# Two words recorded and played, twice over: the same counts and the same files.
for run in 1 2; do
    printf 'rprpq' | "$rec" --display none --mic word.wav --speaker "spk$run" >"run$run.out" \
        || fail "run $run: exit status $?"
done
grep -qx 'recorded [0-9]*' run1.out || fail "no recording: $(cat run1.out)"
[ "$(grep -c '^played ' run1.out)" -eq 2 ] || fail "two playbacks expected: $(cat run1.out)"
same_bytes run1.out run2.out "the runs differ"
for f in play-0001.wav play-0002.wav; do same_bytes "spk1/$f" "spk2/$f" "$f differs"; done
# Each word: 3200 samples of tone at 8000 Hz, so the utterance is the tone and the end run.
while read -r word n; do
    [ "$n" -ge 3200 ] && [ "$n" -le 4400 ] || fail "$word: recorded $n"
done < <(grep '^recorded' run1.out)

# On a pipe the key that stops a recording is the only one taken: the next is the script's.
printf 'rxnyq' | "$rec" --display none >pipe.out || fail "pipe run: exit status $?"
grep -qx 'next key y' pipe.out || fail "pipe: $(cat pipe.out)"

# On a terminal every key typed during the recording is discarded.
python3 - "$rec" <<'PY' || fail "terminal drain"
import os, pty, select, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1], "--display", "none"])
seen = b""
def read_until(text, limit=10.0):
    global seen
    end = time.time() + limit
    while text not in seen and time.time() < end:
        if select.select([fd], [], [], 0.1)[0]:
            try:
                seen += os.read(fd, 1024)
            except OSError:
                break
os.write(fd, b"rxnz")  # typed during the recording: x stops it, n and z must go
read_until(b"recorded")
os.write(fd, b"n")
time.sleep(0.1)
os.write(fd, b"q")
read_until(b"next key q")
os.write(fd, b"q")
os.waitpid(pid, 0)
if b"next key q" not in seen or b"next key z" in seen:
    sys.exit("terminal: %r" % seen)
PY
