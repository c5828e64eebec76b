# On a terminal, what a command printed stays readable under the menu that comes back after it
# (until the next key), and quitting leaves the shell's prompt on a line of its own. Through a
# pipe the transcript is what it always was (the other tests compare it byte for byte).
source "$(dirname "$0")/lib/common.sh"
need tmux

sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")
cd "$work"

screen() { tm capture-pane -p -J -t "$1"; }  # wrapped lines joined
# The lines under the prompt: what the screen shows after "Please enter your choice:".
under_prompt() { screen "$1" | sed -n '/Please enter your choice:/,$p' | sed 1d; }
wait_under() {  # session text
    local i
    for i in $(seq 1 100); do under_prompt "$1" | grep -qF -- "$2" && return 0; sleep 0.05; done
    screen "$1" >&2
    fail "'$2' is not under the menu's prompt"
}
wait_screen() {  # session text
    local i
    for i in $(seq 1 100); do screen "$1" | grep -qF -- "$2" && return 0; sleep 0.05; done
    screen "$1" >&2
    fail "the screen never showed: $2"
}

# A terminal of 40 rows: the lines go under the prompt; of 24, where the menu fills the screen,
# the last line (here the load's reason, on standard error) goes beside it.
for rows in 40 24; do
    s=t$rows
    tm new-session -d -s "$s" -x 100 -y "$rows" "$TAMRIN --display none; echo 'shell prompt'; sleep 30"
    wait_screen "$s" "Please enter your choice:"
    tm send-keys -t "$s" 5
    wait_screen "$s" "Input voc file name to load"
    tm send-keys -t "$s" "no-such-file.voc" Enter
    if [ "$rows" -eq 40 ]; then
        wait_under "$s" "VOC file loading error."
        under_prompt "$s" | grep -qF "Input voc file name to load -> no-such-file.voc" ||
            fail "the load's prompt and answer are not shown with its failure"
    else
        wait_screen "$s" "Please enter your choice:    tamrin: cannot load no-such-file.voc: No such"
    fi
    # The next key wipes them; a refused divisor leaves its own line.
    tm send-keys -t "$s" b
    wait_screen "$s" "(two number:a/b)"
    screen "$s" | grep -qF -e "VOC file loading error." -e "cannot load" &&
        fail "the old lines outlived the next key"
    tm send-keys -t "$s" "2,0" Enter
    if [ "$rows" -eq 40 ]; then
        wait_under "$s" "The divisor must not be 0."
    else
        wait_screen "$s" "Please enter your choice:    The divisor must not be 0."
    fi
    tm send-keys -t "$s" 0
    wait_screen "$s" "shell prompt"
    screen "$s" | grep -q "^shell prompt" || fail "quitting left the next line beside the prompt"
done
# The lines on standard error stay too: start-up's, under the first menu, and a load's reason
# after the command's own line. The menu's clear screen leaves the terminal's scrollback.
s=errs
tm new-session -d -s "$s" -x 100 -y 40 "seq -f 'old line %g' 60; $TAMRIN --display none --templates kept.txt; sleep 30"
wait_under "$s" "templates file 'kept.txt' not found; it is written at the first training"
tm send-keys -t "$s" 5
wait_screen "$s" "Input voc file name to load"
tm send-keys -t "$s" "missing.wav" Enter
wait_under "$s" "tamrin: cannot load missing.wav: No such file or directory"
under_prompt "$s" | grep -A1 -F "VOC file loading error." | grep -qF "cannot load missing.wav" ||
    fail "the reason is not right after the program's own line"
tm capture-pane -p -S - -t "$s" | grep -qx "old line 1" || fail "the clear screen wiped the scrollback"
tm send-keys -t "$s" 7
wait_under "$s" "tamrin: 0 samples written to $work/voc.m as a MATLAB script"
tm send-keys -t "$s" 7
wait_under "$s" "as a MATLAB script, replacing what was there"
# A save says what it wrote where, as the exports do.
tm send-keys -t "$s" 5
wait_screen "$s" "Input voc file name to load"
tm send-keys -t "$s" "$FIXTURES/voc/valid.voc" Enter
for c in "saved.voc:VOC:" "saved.voc:VOC:, replacing what was there" "saved.wav:WAV:"; do
    IFS=: read -r name kind tail <<<"$c"
    tm send-keys -t "$s" 6
    wait_screen "$s" "Input voc file name to save"
    tm send-keys -t "$s" "$name" Enter
    wait_under "$s" "tamrin: 5 samples written to $work/$name as a $kind file at 8000 Hz$tail"
done
tm send-keys -t "$s" 0
# After a picture on the terminal, the text drawn on it (the result line) comes back under the
# menu with the rest of the command's text.
need espeak-ng sox
bash "$SRC_DIR/tools/speak_words.sh" word.wav en 150 50 two
s=pic
tm new-session -d -s "$s" -x 100 -y 40 "$TAMRIN --display terminal --mic word.wav 2>/dev/null; sleep 30"
wait_screen "$s" "Please enter your choice:"
tm send-keys -t "$s" 2
wait_screen "$s" "You must train a template first."
tm send-keys -t "$s" x
wait_under "$s" "You must train a template first."
under_prompt "$s" | grep -qF "Say something to microphone." ||
    fail "the command's text before the picture is not under the menu"
tm send-keys -t "$s" 0
echo "messages: all cases passed"
