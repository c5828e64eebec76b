# Each of keys a to j through the program: load a VOC file, run the key with its answers, save,
# and compare the saved file with what the operation's formula makes of the same file (worked
# out apart from the library by lib/edit_reference.py).
source "$(dirname "$0")/lib/common.sh"
need sox python3
reference="$(cd "$(dirname "$0")" && pwd)/lib/edit_reference.py"
cd "$work"

# A tone that swells and dies away: loud and quiet samples, both signs.
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer in.voc synth 0.5 sine 440 sine 1300 fade t 0.2 0.5 0.2

run_key() {  # name keys-after-load -- expected op args
    local name=$1 keys=$2
    shift 3
    printf '5in.voc\n%b6%s.voc\n0' "$keys" "$name" |
        "$TAMRIN" --display none --speaker "spk-$name" >"$name.out" || fail "$name: exit status $?"
    python3 "$reference" in.voc "want-$name.voc" "$@"
    same_bytes "want-$name.voc" "$name.voc" "key $name saves what its formula makes"
}

run_key a 'a ' -- a
run_key b 'b3,2\n ' -- b 3 2
run_key b-half 'b1,2\n ' -- b 1 2
run_key c 'c ' -- c
run_key d 'd ' -- d
run_key e 'e ' -- e
run_key f 'f ' -- f
run_key g 'g50\n100\n ' -- g 50 100
run_key h 'h ' -- h
run_key j 'j100,3000\n1\n' -- j 100 3000
# The cut dialogue asks again after the answer 2 and after bounds outside the sound.
run_key j-again 'j5,9\n2\n4001,4002\n3000,100\n100,3000\n1\n' -- j 100 3000
grep -c 'total sampling no. is 4000' j-again.out | grep -qx 4 || fail "the cut dialogue asked 4 times"
# A divisor of 0 is refused and changes nothing.
run_key b-zero 'b3,0\n' -- rate 8000
grep -q 'The divisor must not be 0.' b-zero.out || fail "a divisor of 0 is refused in one line"

# Key i plays at the typed rate, then the rate is 8000 again: the save carries rate byte 131.
run_key i 'i11025\n' -- rate 8000
[ "$(ls spk-i | wc -l)" -eq 1 ] || fail "key i plays once"
[ "$(sox --i -r spk-i/play-0001.wav)" = 11111 ] || fail "key i plays at the typed rate's card rate"
[ "$(od -An -tu1 -j30 -N1 i.voc | tr -d ' ')" = 131 ] || fail "after key i the rate byte is 131"
# A rate the card cannot play is refused before it is narrowed: 65536 + 8000 is not 8000.
run_key i-bad 'i73536\n' -- rate 8000
[ ! -e spk-i-bad ] || [ "$(ls spk-i-bad | wc -l)" -eq 0 ] || fail "a refused rate plays nothing"
grep -q 'The speed must be 3892 to 62500 Hz.' i-bad.out || fail "a bad speed is refused in one line"
echo "edits: all cases passed"
