# tamview on a terminal of 100 x 40 (tmux) shows its picture one panel at a time: the caption
# under tamview's two lines names the panel and the keys, n or space steps on, p back, q or Esc
# ends, and so does a step past the last panel or the end of input; each way ends with status 0
# and gives the terminal back (the alternate screen left, the cursor shown).
source "$(dirname "$0")/lib/common.sh"
: "${TAMVIEW:?TAMVIEW must name the tamview binary}"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need tmux espeak-ng
cd "$work"
mkdir -p words/3 words/8
espeak-ng -w words/3/word.wav three
espeak-ng -w words/8/word.wav eight
espeak-ng -v en-us -s 130 -w take.wav three
"$TAMEVAL" templates words -o t.txt >/dev/null 2>&1 || fail "tameval templates"

sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")
wait_screen() {  # session text
    local i
    for i in $(seq 1 100); do
        tm capture-pane -p -t "$1" | grep -qF -- "$2" && return 0
        sleep 0.05
    done
    tm capture-pane -p -t "$1" >&2
    fail "$1: the screen never showed: $2"
}
names=("the sound heard and the cut" "spectrogram 0-4 kHz, the frames" "features"
    "distances to the templates" "frame shares")
panel_line() { echo "panel $1 of 5: ${names[$1 - 1]} - n/space next, p back, q done"; }
given_back() {  # session
    wait_screen "$1" "status 0"
    [ "$(tm display-message -p -t "$1" '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
        fail "$1: the terminal is not given back (alternate screen, hidden cursor)"
    ! tm capture-pane -p -t "$1" | grep -qF "of 5:" || fail "$1: a panel's caption is left"
}

# The keys, as tmux names them, and the panel each shows ("-" where it ends the view).
cases=(
    "n Space n n p p q|2 3 4 5 4 3 -"
    "n Escape|2 -"
    "n n n n n|2 3 4 5 -"
    "p x q|1 1 -"
)
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r keys panels <<<"$row"
    read -r -a keys <<<"$keys"
    read -r -a panels <<<"$panels"
    n=$((n + 1))
    s=v$n
    tm new-session -d -s "$s" -x 100 -y 40 \
        "TERM=xterm-256color '$TAMVIEW' take.wav --templates t.txt --display terminal; echo status \$?; sleep 30"
    wait_screen "$s" "$(panel_line 1)"
    wait_screen "$s" "tamview take.wav: cut"
    wait_screen "$s" "Recognition Result -> 3; nearest 3 at"
    for i in "${!keys[@]}"; do
        sleep 0.3  # a person's pace
        tm send-keys -t "$s" "${keys[$i]}"
        if [ "${panels[$i]}" = - ]; then
            given_back "$s"
        else
            wait_screen "$s" "$(panel_line "${panels[$i]}")"
        fi
    done
    echo "ok: ${keys[*]}"
done

# The end of input ends the view as q does.
tm new-session -d -s eof -x 100 -y 40 \
    "printf n | TERM=xterm-256color '$TAMVIEW' take.wav --templates t.txt --display terminal; echo status \$?; sleep 30"
given_back eof
echo "ok: the end of input"
