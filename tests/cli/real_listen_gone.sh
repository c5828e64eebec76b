# tamrin listen when its microphone goes away: the sound server (one of this test's own, never
# the shared one) killed while listen waits for speech ends the listening with the device's one
# line and status 1, at once, rather than hearing silence for ever.
source "$(dirname "$0")/lib/common.sh"
source "$SRC_DIR/tests/cli/lib/pulse.sh"
need_pulse
need espeak-ng sox
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
cd "$work"
bash "$SRC_DIR/tests/cli/lib/make_word_folder.sh" words --words "yes no" --voices en --speeds 130 \
    --pitches 50
"$TAMEVAL" templates words -o t.txt >/dev/null

cleanup_hooks+=(pulse_stop)
pulse_start "$work/own" || fail "no sound server of our own"
"$TAMRIN" listen --templates t.txt --display none </dev/null >out 2>err &
pid=$!
cleanup_hooks+=('kill -KILL "$pid" 2>/dev/null')
for _ in $(seq 1 100); do
    pactl list source-outputs 2>/dev/null | grep -q "application.process.id = \"$pid\"" && break
    sleep 0.05
done
sleep 0.3
kill -KILL "${pulse_pids[0]}"
wait "${pulse_pids[0]}" 2>/dev/null || true
pulse_stop
status=0
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && fail "listen went on without its microphone"
wait "$pid" || status=$?
# The version 1 file's line, then the device's.
grep -v "is a templates file of version 1" err >err.device || true
[ "$status" -eq 1 ] && [ "$(wc -l <err.device)" -eq 1 ] && grep -q "microphone is gone" err.device &&
    [ ! -s out ] || fail "status $status, said: $(cat err)"
echo "gone while listening: '$(cat err.device)'"
