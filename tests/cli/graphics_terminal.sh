# The terminal backend in tmux: the picture appears on the alternate screen, and the text screen
# comes back after the key, and also when the program is stopped by a signal while the picture
# is up.
source "$(dirname "$0")/lib/common.sh"
need tmux
SHOW="$TOOLS_DIR/showwave"
sessions=0
sock="$work/tmux-0.sock"
cleanup_hooks+=('tmux -S "$sock" kill-server 2>/dev/null')
# Every check below says how it went and the script goes on, so that one run shows all that fail;
# the exit status is that of all of them.
set +e +o pipefail

failed=0
check() {  # check DESCRIPTION COMMAND...
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
pane() { tmux -S "$sock" capture-pane -p -t app 2>/dev/null; }
alternate() { tmux -S "$sock" display -p -t app '#{alternate_on}' 2>/dev/null; }
wait_for() {  # wait_for COMMAND...: up to 10 s
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}
alternate_is() { [ "$(alternate)" = "$1" ]; }
pane_has() { pane | grep -q "$1"; }

start() {  # start SHOWWAVE-ARGS...: in a fresh tmux session, after one line of text
    tmux -S "$sock" kill-server 2>/dev/null
    sessions=$((sessions + 1))
    sock="$work/tmux-$sessions.sock"  # a server of its own for each run
    tmux -S "$sock" -f /dev/null new-session -d -s app -x 100 -y 30 \
        "bash -c 'echo text screen line; echo \$\$ >$work/pid; exec $SHOW $* 2>$work/err; '; echo exit \$?; sleep 60"
}

start --display terminal
check "the picture is on the alternate screen" wait_for alternate_is 1
# The waveform is drawn with block and line characters.
check "the picture shows the waveform" wait_for pane_has '[▏▕╵╷│┃▎▍▌▋▊]'
tmux -S "$sock" send-keys -t app x
check "the key returns to the text screen" wait_for alternate_is 0
check "the text screen is as it was" wait_for pane_has 'before the picture'
check "the text screen keeps its earlier line" pane_has 'text screen line'
check "the program goes on" wait_for pane_has 'after the picture'
check "and ends well" wait_for pane_has 'exit 0'
sed -n 's/^first frame/terminal: first frame/p' "$work/err"

start --display terminal
check "the picture is up again" wait_for alternate_is 1
kill -TERM "$(cat "$work/pid")"
check "a signal also returns to the text screen" wait_for alternate_is 0
check "with the text screen as it was" wait_for pane_has 'before the picture'

exit $failed
