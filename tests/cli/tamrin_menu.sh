# The menu, the dispatch of keys that select nothing, the end of input and the start-up failures.
source "$(dirname "$0")/lib/common.sh"

# Key 0 right after start-up: one menu, exit status 0.
tamrin_menu >"$work/one"
printf 0 | "$TAMRIN" >"$work/out"
same_bytes "$work/one" "$work/out" "key 0 shows the menu once and quits"

# Keys that select no command redraw the menu and run nothing; the end of input then ends the
# program as key 0 does. The zero code followed by ";" is a function key's two codes.
for keys in ':' 'A' '`' 'J' '/' 'k' '\310' '\377' '\0;' '\n' ' '; do
    printf "$keys" | "$TAMRIN" >"$work/out" || fail "exit status $? for key $keys"
    n=$(printf "$keys" | wc -c)
    : >"$work/expect"
    for _ in $(seq 0 "$n"); do tamrin_menu >>"$work/expect"; done
    same_bytes "$work/expect" "$work/out" "key $keys redraws the menu $n time(s) and runs nothing"
done

# No standard input at all ends the program at once, normally.
"$TAMRIN" <&- >"$work/out" || fail "closed input: exit status $?"
same_bytes "$work/one" "$work/out" "closed input shows the menu once"

# The far heap: too small for the sample buffer, then room for it but not the template store.
for bytes in 0 39999 40000 45999; do
    set +e
    printf 0 | "$TAMRIN" --far-heap "$bytes" >"$work/out"
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "--far-heap $bytes: exit status $status, expected 1"
    printf 'Memory error.\n' >"$work/expect"
    same_bytes "$work/expect" "$work/out" "--far-heap $bytes prints Memory error once"
done
printf 0 | "$TAMRIN" --far-heap 46000 >"$work/out" || fail "--far-heap 46000 should hold both"
same_bytes "$work/one" "$work/out" "--far-heap 46000 starts normally"

# Bad options: one line on standard error, exit status 2, nothing on standard output.
for args in "--bogus" "--far-heap" "--far-heap x" "--far-heap 9999999" "--display tv"; do
    set +e
    # shellcheck disable=SC2086
    "$TAMRIN" $args </dev/null >"$work/out" 2>"$work/err"
    status=$?
    set -e
    [ "$status" -eq 2 ] || fail "'$args': exit status $status, expected 2"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "'$args': expected one line on stderr"
    [ ! -s "$work/out" ] || fail "'$args': wrote to stdout"
done
"$TAMRIN" --help | grep -q -- '--far-heap' || fail "--help lists the options"
# The sound path as it is tried: the sound server's own client first, SDL2 after it.
"$TAMRIN" --help | tr '\n' ' ' | grep -q "as a client of the desktop's PulseAudio .* where one answers, else through SDL2" ||
    fail "--help does not say the native client comes before SDL2"
echo "menu: all cases passed"
