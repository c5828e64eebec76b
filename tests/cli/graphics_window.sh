# The window backend under a virtual X display: the window opens at initgraph, a screenshot of
# it holds exactly the screen saved by --screen, its title says when a key is awaited, keys
# typed into the window answer both a key wait and a typed number, and at the menu the window
# stays with the text screen and its keys run the menu's commands.
source "$(dirname "$0")/lib/common.sh"
need xdotool import compare
SHOW="$TOOLS_DIR/showwave"

pids=()  # the programs this script starts, ended when it exits
stop_started() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
    done
    return 0
}
cleanup_hooks+=(stop_started)

if [ -n "${VOICE_TEST_DISPLAY:-}" ]; then
    export DISPLAY="$VOICE_TEST_DISPLAY"
elif [ -n "${CI:-}" ]; then
    need Xvfb
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    export DISPLAY=":$(cat "$work/display")"
else
    echo "no VOICE_TEST_DISPLAY"
    exit 77
fi
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# The X, GL and D-Bus libraries that SDL loads keep some memory to the end of the process; the
# other tests check our own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Every check below says how it went and the script goes on, so that one run shows all that fail;
# the exit status is that of all of them.
set +e +o pipefail
failed=0
check() {  # check DESCRIPTION COMMAND...
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}

# Runs showwave in the background with standard input held open, waits until it shows its
# first screen (saved as SCREEN), and sets wid to its window. The window is looked up only
# then: while SDL starts it may map and destroy a window of the same name.
start_showwave() {  # start_showwave NAME SCREEN ARGS...
    start_program showwave "$1" "$2" "" "${@:3}" -- "$SHOW"
}
# The same for PROGRAM, whose window's title starts with TITLE, with KEYS on its standard input.
start_program() {  # start_program TITLE NAME SCREEN KEYS ARGS... -- PROGRAM
    local title=$1 name=$2 screen=$3 keys=$4 args=()
    shift 4
    while [ "$1" != -- ]; do args+=("$1"); shift; done
    mkfifo "$work/$name.in"
    "$2" "${args[@]}" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    showpid=$!
    exec {keep}>"$work/$name.in"  # the console sees no end of input while the test runs
    (printf "%s" "$keys" >&"$keep") 2>/dev/null  # a program that died already is seen below
    for _ in $(seq 200); do [ -s "$screen" ] && break; sleep 0.1; done
    wid=""
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --name "^$title( - |\$)" 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
}

title_is() {  # title_is TEXT: the window's title becomes TEXT within 5 s
    local title=""
    for _ in $(seq 50); do
        title=$(xdotool getwindowname "$wid" 2>/dev/null)
        [ "$title" = "$1" ] && return 0
        sleep 0.1
    done
    echo "the title is '$title'"
    return 1
}

wait_exit() {  # wait_exit: showpid ended by itself within 20 s, exit status 0
    for _ in $(seq 200); do kill -0 "$showpid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$showpid" 2>/dev/null; then
        kill "$showpid"
        wait "$showpid"
        return 1
    fi
    wait "$showpid"
}

# 1. A key wait: the picture, its screenshot, a key typed into the window.
start_showwave keywait "$work/shots/screen-0001.png" --display window --screen "$work/shots" --color 4
check "the window opens at initgraph" test -n "$wid"
match=""
for _ in $(seq 50); do
    import -window "$wid" "$work/window.png" 2>/dev/null &&
        match=$(compare -metric AE "$work/window.png" "$work/shots/screen-0001.png" null: 2>&1)
    [ "$match" = "0" ] && break
    sleep 0.1
done
check "the window shows the screen pixel for pixel (differing: ${match:-none})" test "$match" = "0"
check "the title says that a key is awaited" title_is "showwave - press a key to go on"
xdotool key --window "$wid" a
wait_exit
check "a key typed into the window ends the picture" test $? -eq 0
check "text goes to standard output as well" \
    grep -qx "plot voice feature now..." "$work/keywait.out"
check "after the picture" grep -qx "after the picture" "$work/keywait.out"
sed -n 's/^first frame/window: first frame/p' "$work/keywait.err"

# 2. A number typed into the window, echoed on the screen.
start_showwave ask "$work/ask/screen-0001.png" --display window --ask --screen "$work/ask"
check "the window opens again" test -n "$wid"
xdotool type --window "$wid" 1
xdotool key --window "$wid" Return
wait_exit
check "the typed number reaches the program" grep -qx "answer 1" "$work/ask.out"

# 3. The menu after a picture: the window stays, showing the text screen, and a key typed into
# it runs a command (key 3, a second picture), then quits.
mkdir "$work/menu"
cd "$work/menu"
start_program tamrin tamrin "$work/menu/shots/screen-0001.png" 3 --display window \
    --speaker "$work/menu/speaker" --screen "$work/menu/shots" -- "$TAMRIN"
check "tamrin's window opens at its picture" test -n "$wid"
check "tamrin's title says that a key is awaited" title_is "tamrin - press a key to go on"
xdotool key --window "$wid" space
check "at the menu the title is the program's name" title_is "tamrin"
lit=""
for _ in $(seq 50); do
    [ "$(grep -o 'Please enter your choice: ' "$work/tamrin.out" | wc -l)" -ge 2 ] &&
        import -window "$wid" "$work/menu.png" 2>/dev/null &&
        lit=$(convert "$work/menu.png" -threshold 50% -format '%[fx:mean>0]' info: 2>/dev/null)
    [ "$lit" = "1" ] && break
    sleep 0.1
done
check "at the menu the window shows the text screen" test "$lit" = "1"
xdotool key --window "$wid" 3
for _ in $(seq 100); do [ -s "$work/menu/shots/screen-0002.png" ] && break; sleep 0.1; done
check "a key typed into the window at the menu runs its command" \
    test -s "$work/menu/shots/screen-0002.png"
xdotool key --window "$wid" space
sleep 0.5
xdotool key --window "$wid" 0
wait_exit
check "the quit key typed into the window ends tamrin" test $? -eq 0
cd /

exit $failed
