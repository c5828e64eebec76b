# tamrin enrol's keys on a terminal (tmux), the words coming from a file microphone one after
# another: after a take Enter keeps it, r says it again, b goes back a take as well, s skips the
# rest of the word; the takes dropped lose their files, and the file holds what was kept.
source "$(dirname "$0")/lib/common.sh"
need tmux espeak-ng sox
cd "$work"

sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")
session=enrol
asked() { tm capture-pane -p -S -200 -t "$session" | grep -c -F -- "Enter: next," || true; }
# Waits until the question after a take has been asked count times, then types key.
after_take() {  # count key
    local i
    for i in $(seq 1 200); do [ "$(asked)" -ge "$1" ] && break; sleep 0.05; done
    [ "$(asked)" -ge "$1" ] || { tm capture-pane -p -S -200 -t "$session" >&2; fail "take $1 never came"; }
    tm send-keys -t "$session" "$2"
}

# Seven words, as the keys below take them: yes, yes, yes; no; no (kept as yes's second take),
# no, no.
parts=()
for w in yes yes yes no no no no; do
    n=${#parts[@]}
    espeak-ng -s $((120 + 10 * n)) -w "raw$n.wav" "$w"
    sox -V1 "raw$n.wav" -r 8000 -c 1 -b 16 "w$n.wav" norm -1 pad 0.3 0.7
    parts+=("w$n.wav")
done
sox -V1 "${parts[@]}" seven.wav

tm new-session -d -s "$session" -x 120 -y 50 \
    "$TAMRIN enrol --templates t.txt --words 'yes no' --takes 2 --mic seven.wav --display none 2>&1 | tee log; echo \${PIPESTATUS[0]} >status; sleep 30"
after_take 1 Enter  # yes/01: the first yes
after_take 2 r      # yes/02 dropped: said again
after_take 3 Enter  # yes/02: the third yes
after_take 4 b      # no/01 dropped, and yes/02 with it: yes's second take again
after_take 5 s      # yes/02: the first no is kept as it; the rest of yes skipped
after_take 6 Enter  # no/01
after_take 7 Enter  # no/02
for i in $(seq 1 100); do [ -s status ] && break; sleep 0.05; done
[ "$(cat status 2>/dev/null)" = 0 ] || { cat log >&2; fail "enrol: status $(cat status 2>/dev/null)"; }
[ "$(grep -c "kept as" log)" -eq 7 ] || fail "$(cat log)"
[ "$(find t.txt.takes -type f | sort | tr '\n' ' ')" = \
    "t.txt.takes/no/01.wav t.txt.takes/no/02.wav t.txt.takes/yes/01.wav t.txt.takes/yes/02.wav " ] ||
    fail "takes: $(find t.txt.takes -type f)"
[ "$(grep -c '^# take' t.txt)" -eq 4 ] || fail "$(grep '^#' t.txt)"
echo "enrol's keys: all cases passed"
