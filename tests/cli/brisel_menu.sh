# The editor's menu, the dispatch of keys that select nothing, the end of input and the
# start-up failure.
source "$(dirname "$0")/lib/common.sh"
BRISEL="$BUILD_DIR/brisel"
cd "$work"

# Key 1 right after start-up: one menu, exit status 0, no sound played and no screen shown.
brisel_menu >one
printf 1 | "$BRISEL" --display none --speaker spk --screen shots >out || fail "key 1: exit status $?"
same_bytes one out "key 1 shows the menu once and quits"
[ -z "$(find spk shots -type f 2>/dev/null)" ] || fail "key 1 touched the sound card or the screen"

# Keys that select no command redraw the menu and run nothing; the end of input then ends the
# program as key 1 does. "0" lies below "1"; ":" to "`" lie between "9" and "a" (the upper-case
# letters among them); "k" lies past "j"; codes of 128 and more are negative as signed codes;
# the zero code followed by ";" is a function key's two codes.
for keys in '0' ':' '@' 'A' 'J' '`' 'k' '\310' '\377' '\0;' '\n' ' '; do
    printf "$keys" | "$BRISEL" --display none >out || fail "exit status $? for key $keys"
    n=$(printf "$keys" | wc -c)
    : >expect
    for _ in $(seq 0 "$n"); do brisel_menu >>expect; done
    same_bytes expect out "key $keys redraws the menu $n time(s) and runs nothing"
done

# No standard input at all ends the program at once, normally.
"$BRISEL" --display none <&- >out || fail "closed input: exit status $?"
same_bytes one out "closed input shows the menu once"

# The far heap one byte short of the sample buffer, then just large enough.
for bytes in 0 39999; do
    set +e
    printf 1 | "$BRISEL" --display none --far-heap "$bytes" >out
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "--far-heap $bytes: exit status $status, expected 1"
    printf 'Memory error.\n' >expect
    same_bytes expect out "--far-heap $bytes prints Memory error once"
done
printf 1 | "$BRISEL" --display none --far-heap 40000 >out || fail "--far-heap 40000 holds the buffer"
same_bytes one out "--far-heap 40000 starts normally"
echo "menu: all cases passed"
