# The terminal after the hard ways out and back: a program that dies of a fault (SIGABRT, as an
# uncaught exception ends; SIGSEGV) leaves the terminal as it found it, and after Ctrl-Z and fg
# with a picture up, the picture is drawn again; Ctrl-S is a key, not a stop of the output.
source "$(dirname "$0")/lib/common.sh"
need tmux
SHOW="$TOOLS_DIR/showwave"
sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=('tm kill-server 2>/dev/null')
# Every check below says how it went and the script goes on, so that one run shows all that fail;
# the exit status is that of all of them.
set +e +o pipefail

failed=0
check() {  # check DESCRIPTION COMMAND...
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
wait_for() {  # wait_for COMMAND...: up to 10 s
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}
alternate_is() { [ "$(tm display -p -t "$1" '#{alternate_on}' 2>/dev/null)" = "$2" ]; }
pane_has() { tm capture-pane -p -t "$1" 2>/dev/null | grep -q -- "$2"; }
# The settings that matter, without the window size.
settings() { sed 's/rows [0-9]*; columns [0-9]*;//' "$1"; }

# Faults: the terminal's settings after the program died are those from before it started.
for sig in ABRT SEGV; do
    s=fault-$sig
    rm -f "$work/pid" "$work/after"
    tm new-session -d -s "$s" -x 100 -y 30 \
        "bash -c 'stty -a >$work/before-$sig; echo \$\$ >$work/pid; exec $SHOW --display terminal 2>/dev/null'; stty -a >$work/after; sleep 60"
    check "$sig: the picture is up" wait_for alternate_is "$s" 1
    kill -"$sig" "$(cat "$work/pid")"
    check "$sig: the program is gone" wait_for test -s "$work/after"
    check "$sig: the terminal is as it was" diff <(settings "$work/before-$sig") <(settings "$work/after")
    check "$sig: back on the text screen" alternate_is "$s" 0
done

# Ctrl-Z with the picture up, then fg: the shell gets a sane terminal, and the program its
# picture back.
tm new-session -d -s job -x 100 -y 30 "bash --norc --noprofile -i"
check "a shell" wait_for pane_has job 'bash'
tm send-keys -t job "stty -a >$work/shell-before; $SHOW --display terminal" Enter
check "the picture is up" wait_for alternate_is job 1
tm send-keys -t job C-z
check "Ctrl-Z gives the shell its screen" wait_for alternate_is job 0
check "and the shell says the job stopped" wait_for pane_has job 'Stopped'
tm send-keys -t job "stty -a >$work/shell-stopped" Enter
check "the stopped program left the terminal as it was" \
    wait_for diff <(settings "$work/shell-before") <(settings "$work/shell-stopped")
tm send-keys -t job "fg" Enter
check "fg brings the picture back" wait_for alternate_is job 1
check "with the waveform on it" wait_for pane_has job '[▏▕╵╷│┃▎▍▌▋▊]'
tm send-keys -t job x
check "the key still ends the picture" wait_for pane_has job 'after the picture'

# A FIFO as the microphone file, and named at the load prompt, on a terminal: both answer at
# once, and the load's failure line stays on the screen under the menu that comes back.
mkfifo "$work/fifo"
tm new-session -d -s mic -x 100 -y 30 \
    "$TAMRIN --display none --mic $work/fifo; echo mic status \$?; sleep 60"
check "--mic on a FIFO is refused at once" wait_for pane_has mic 'mic status 2'
check "with one line saying why" pane_has mic 'not a regular file'
tm new-session -d -s load -x 100 -y 30 "$TAMRIN --display none; sleep 60"
check "the menu" wait_for pane_has load 'Please enter your choice:'
tm send-keys -t load 5
check "the load prompt" wait_for pane_has load 'Input voc file name to load'
tm send-keys -t load "$work/fifo" Enter
menu_again() {
    tm capture-pane -p -t load | grep -A3 -F 'Please enter your choice:' |
        grep -q -F 'VOC file loading error.'
}
check "a FIFO at the load prompt fails at once, its line under the menu" wait_for menu_again

# Ctrl-S on a terminal is a key like any other, not the terminal's stop of output: the raw mode
# clears IXON and IXOFF while the program runs, and gives the terminal back with them as they were.
tm new-session -d -s xon -x 100 -y 30 \
    "stty -a >$work/xon-before; $TAMRIN --display none; echo tamrin status \$?; stty -a >$work/xon-after; sleep 60"
check "the menu, for Ctrl-S" wait_for pane_has xon 'Please enter your choice:'
check "in raw mode, IXON and IXOFF off" \
    bash -c "stty -a -F '$(tm display -p -t xon '#{pane_tty}')' | grep -qw -- '-ixon' &&
        stty -a -F '$(tm display -p -t xon '#{pane_tty}')' | grep -qw -- '-ixoff'"
tm send-keys -t xon C-s
tm send-keys -t xon 0
check "after Ctrl-S the output goes on, and the quit key ends it" wait_for pane_has xon 'tamrin status 0'
check "the terminal given back as it was" \
    wait_for diff <(settings "$work/xon-before") <(settings "$work/xon-after")
tm send-keys -t xon C-q

exit $failed
