# Shared helpers of the black-box tests. Source it first thing.
set -euo pipefail

: "${TAMRIN:?TAMRIN must name the tamrin binary}"
work=$(mktemp -d)
cleanup_hooks=()
on_exit() {
    local hook
    for hook in "${cleanup_hooks[@]}"; do eval "$hook" || true; done
    rm -rf "$work"
}
trap on_exit EXIT

fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

# The recogniser's menu screen exactly as it prints it.
tamrin_menu() {
    printf '\n<<< Quistral Demostration (Rewritten by Tobrenk)>>>\n\n'
    printf '0. Quit.\n1. Train a template.\n2. Recognition test.\n3. Plot voice wavefronts.\n'
    printf '4. Play voice.\n5. Load VOC file.\n6. Save VOC file.\n'
    printf '7. Output text data ( matlab format )\n8. Calculate cepstrum.\n9. Calculate ZCR no.\n'
    printf 'a. High pass filter.\nb. Volume extension.\nc. Binary operation.\n'
    printf 'd. Contrast enhancement.\ne. Delete small energy.\nf. Reverse.\ng. Echo.\nh. Fade.\n'
    printf 'i. Change speed.\nj. Cut.\nPlease enter your choice: '
}

# The voice editor's menu screen exactly as it prints it.
brisel_menu() {
    printf '\n Velnora Demostration (Written by Tobrenk)\n'
    printf '1. Quit \n2. Input Voice \n3. Show voice wavefronts \n4. Replay voice.\n'
    printf '5. Load .VOC file \n6. Save .VOC file \n7. Output text data ( matlab format )\n'
    printf '8. Output text data \n9. Calculate ZCR no.\n'
    printf 'a. High pass filter.\nb. Volume extension.\nc. Binary operation.\n'
    printf 'd. Contrast enhancement.\ne. Delete small energy.\nf. Reverse.\ng. Echo.\nh. Fade.\n'
    printf 'i. Change speed.\nj. Cut.\nPlease enter your choice: '
}

# Compares two files byte for byte and shows where they differ.
same_bytes() {  # expected actual what
    if ! cmp -s "$1" "$2"; then
        diff <(od -c "$1") <(od -c "$2") | head -20 >&2 || true
        fail "$3"
    fi
}

# Whether a tool that CI must have is here: in CI a missing tool fails, elsewhere it skips.
need() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            [ -n "${CI:-}" ] && fail "$tool is missing"
            echo "skipped: $tool is missing"
            exit 77
        fi
    done
}

# Whether FILE (a program's standard error) holds nothing but the lines that say why a take lost
# its start or came out too short.
only_take_reasons() {  # FILE
    ! grep -v -E '^[a-z]+: (the recording|nothing reached|nothing was heard|a key stopped|the level was|the sound was)' \
        "$1" >/dev/null
}

# Runs a whole session of a program: the keys (texts for printf %b) on standard input, the file
# microphone mic, the speaker and screen folders $work/speaker and $work/shots, the output in
# $work/out. It must end with status 0, write nothing on standard error (but the lines that say
# why a take lost its start or came out too short, or why a file did not load) and leave in the
# current folder only the files named in keep (sorted, blank-separated).
run_session() {  # program mic keep keys...
    local program=$1 mic=$2 keep=$3 status=0
    shift 3
    printf '%b' "$@" >"$work/keys"
    "$program" --display none --mic "$mic" --speaker "$work/speaker" \
        --screen "$work/shots" <"$work/keys" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "exit status $status"; }
    grep -v -E '^[a-z]+: cannot load ' "$work/err" >"$work/err.other" || true
    only_take_reasons "$work/err.other" ||
        { cat "$work/err" >&2; fail "the session wrote to standard error"; }
    [ "$(ls -A | sort | tr '\n' ' ')" = "$keep " ] || fail "files left: $(ls -A)"
}

# Fails unless text is on exactly count lines of $work/out.
expect_count() {  # count text
    local n
    n=$(grep -a -c -F -- "$2" "$work/out" || true)
    [ "$n" -eq "$1" ] || fail "'$2' printed $n times, expected $1"
}
