# tamrin --explain on a terminal (tmux): the line of the decision (nearest, distance, runner-up,
# margin) is said once the picture is down, and stays readable under the menu that comes back.
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need tmux espeak-ng
cd "$work"
mkdir -p words/3
espeak-ng -w words/3/word.wav three
"$TAMEVAL" templates words -o t.txt >/dev/null 2>&1 || fail "tameval templates"

sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")
screen_has() { tm capture-pane -p -t app | grep -qF -- "$1"; }
wait_screen() {  # text [times]
    local i
    for i in $(seq 1 100); do
        [ "$(tm capture-pane -p -t app | grep -cF -- "$1")" -ge "${2:-1}" ] && return 0
        sleep 0.05
    done
    tm capture-pane -p -t app >&2
    fail "the screen never showed: $1"
}
tm new-session -d -s app -x 100 -y 40 \
    "$TAMRIN --display none --mic words/3/word.wav --templates t.txt --explain ex; sleep 30"
wait_screen "Please enter your choice:"
tm send-keys -t app 2
wait_screen "Recognition Result -> 3"
tm send-keys -t app ' '  # the key after the picture: the menu comes back
sleep 0.5
wait_screen "Please enter your choice:"
screen_has "tamrin: nearest 3 at" || {
    tm capture-pane -p -t app >&2
    fail "the line of the decision is not on the screen under the menu"
}
tm send-keys -t app 0
[ -s ex/explain-0001.json ] || fail "no explain-0001.json"
echo ok
