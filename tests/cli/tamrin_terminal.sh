# tamrin in a real terminal (tmux): function and cursor keys run nothing, and the terminal is
# restored on every way out.
source "$(dirname "$0")/lib/common.sh"
need tmux

sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")

wait_for() {  # file
    local i
    for i in $(seq 1 100); do [ -s "$1" ] && return 0; sleep 0.05; done
    fail "timed out waiting for $1"
}
session=app
screen_has() { tm capture-pane -p -t "$session" | grep -qF -- "$1"; }
wait_screen() {  # text
    local i
    for i in $(seq 1 100); do screen_has "$1" && return 0; sleep 0.05; done
    tm capture-pane -p -t "$session" >&2
    fail "the screen never showed: $1"
}

# A run ends by key 0, by SIGTERM, by SIGHUP: each time the shell after it finds the terminal
# with its line editing and echo back.
# One session for each way out, all on one server: killing the last session of a server ends it
# while the next new-session may already be talking to it.
for way in key0 TERM HUP INT; do
    rm -f "$work/stty" "$work/pid"
    session=app-$way
    tm new-session -d -s "$session" -x 100 -y 40 \
        "sh -c 'echo \$\$ >$work/pid; exec $TAMRIN --display none' ; stty -a >$work/stty; sleep 30"
    wait_for "$work/pid"
    wait_screen "Please enter your choice:"
    if [ "$way" = key0 ]; then
        # Function and cursor keys first: each is two codes, and neither selects a command.
        for key in F1 F5 F10 F12 Up Down Left Right Home End PageUp PageDown Insert Delete \
                   S-F5 C-Up Escape; do
            tm send-keys -t "$session" "$key"
        done
        sleep 0.3
        screen_has "Please enter your choice:" || fail "the menu is gone after function keys"
        screen_has "Input template" && fail "a function key ran a command"
        tm send-keys -t "$session" 0
    else
        kill -"$way" "$(cat "$work/pid")"
    fi
    wait_for "$work/stty"
    grep -q -- ' icanon' "$work/stty" || fail "$way: line editing not restored"
    grep -qE -- '(^| )echo( |$)' "$work/stty" || fail "$way: echo not restored"
done
echo "terminal: all cases passed"
