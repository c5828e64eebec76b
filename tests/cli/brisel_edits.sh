# Each of keys a to j through the editor: load a VOC file, run the key with its answers, save,
# and compare the saved file with what the operation's formula makes of the same file (worked
# out apart from the library by lib/edit_reference.py); the texts each key prints around its
# picture, exactly.
source "$(dirname "$0")/lib/common.sh"
need sox python3
BRISEL="$BUILD_DIR/brisel"
reference="$(cd "$(dirname "$0")" && pwd)/lib/edit_reference.py"
cd "$work"

printf 1 | "$BRISEL" --display none >menu.txt
menu() { cat menu.txt; }

# A tone that swells and dies away: loud and quiet samples, both signs; 4000 samples.
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer in.voc synth 0.5 sine 440 sine 1300 fade t 0.2 0.5 0.2
# The texts of the keys, each printed by a command that run_key evaluates.
shown() {  # [caption]: the caption and the four lines under a picture of this sound
    printf '%s' "${1:-}"
    printf 'sampling rate is  8000 \ntotal sampling no. is 4000 \n'
}
wave() { shown 'plot voice wavefronts
'; }
volume() { printf '\nPlease enter  Extension  value (two number:a/b)%s' "${1:-}"; }
echo_texts() {
    printf '\nPlease enter  echo volume ratio (0-100 percent)'
    printf '\nPlease enter  echo delay time (total sampling no. is 4000 )'
    shown 'plot voice feature now...
'
}
echo_texts_refused() {
    printf '\nPlease enter  echo volume ratio (0-100 percent)'
    printf '\nPlease enter  echo delay time (total sampling no. is 4000 )'
    printf 'The echo needs a number for its ratio and one for its delay.\n'
}

run_key() {  # name keys-after-load command-printing-the-key's-texts -- expected op args
    local name=$1 keys=$2 texts=$3
    shift 4
    printf '5in.voc\n%b6%s.voc\n1' "$keys" "$name" |
        "$BRISEL" --display none --speaker "spk-$name" --screen "shots-$name" >"$name.out" ||
        fail "$name: exit status $?"
    python3 "$reference" in.voc "want-$name.voc" "$@"
    same_bytes "want-$name.voc" "$name.voc" "key $name saves what its formula makes"
    { menu; printf 'Input a .voc file name to load -> '; menu; eval "$texts"; menu
      printf 'Input a .voc file name to save -> '; menu; } >"want-$name.out"
    same_bytes "want-$name.out" "$name.out" "key $name prints its texts"
}

run_key a 'a ' wave -- a
run_key b 'b3,2\n ' 'volume; shown' -- b 3 2
run_key b-half 'b1,2\n ' 'volume; shown' -- b 1 2
run_key b-slash 'b3/2\n ' 'volume; shown' -- b 3 2  # a/b, as the prompt writes it
run_key c 'c ' wave -- c
run_key d 'd ' wave -- d
run_key e 'e ' wave -- e
run_key f 'f ' wave -- f
run_key g 'g50\n100\n ' echo_texts -- g 50 100
# A negative delay lies past every count: nothing changes.
run_key g-negative 'g50\n-1\n ' echo_texts -- rate 8000
run_key h 'h ' wave -- h

# The cut dialogue: the picture with its markers and the question; no key wait.
ask_cut() {  # shown|refused: one pass of the dialogue
    printf '\n total sampling no. is 4000\nPlease enter low and high  cutting  value (two number)'
    if [ "$1" = refused ]; then printf 'The bounds must be 0 <= low <= high <= 4000.\n'; return; fi
    shown ''
    printf '\nDo you want to save these values? (1:Yes or 2:No)\nPlease enter your choice:(1 or 2) '
}
run_key j 'j100,3000\n1\n' 'ask_cut shown' -- j 100 3000
# It asks again after the answer 2 and after bounds outside the sound; an accepted 0,count
# leaves the sound as it was.
run_key j-again 'j5,9\n2\n4001,4002\n3000,100\n-1,5\n100,3000\n1\n' \
    'ask_cut shown; ask_cut refused; ask_cut refused; ask_cut refused; ask_cut shown' -- j 100 3000
run_key j-whole 'j0,4000\n1\n' 'ask_cut shown' -- rate 8000
run_key j-empty 'j7,7\n1\n' 'ask_cut shown' -- j 7 7
# With no sound (nothing loaded) there is nothing to cut: bounds other than 0,0 are refused in
# one line and the menu comes back, where the next key is a menu key.
printf 'j5,9\n1' | "$BRISEL" --display none >j-none.out || fail "j with no sound: exit status $?"
{ menu; printf '\n total sampling no. is 0\nPlease enter low and high  cutting  value (two number)'
  printf 'The bounds must be 0 <= low <= high <= 0.\n'; menu; } >want-j-none.out
same_bytes want-j-none.out j-none.out "j with no sound: refused once, then the menu"
# The markers: colour 3 from row 0 down to row 400, the bar on row 100, over the columns where
# the plot drew samples 100 and 3000 (100 x 640 / 4000 = 16, 3000 x 640 / 4000 = 480).
if command -v convert >/dev/null; then
    shot=shots-j/screen-0001.png
    pixel() { convert "$shot" -format "%[pixel:p{$1}]" info:; }
    for p in 16,0 16,400 480,0 480,400 200,100; do
        [ "$(pixel $p)" = 'srgb(0,170,170)' ] || fail "a cut marker at $p in colour 3"
    done
    [ "$(pixel 16,401)" = 'srgb(0,0,0)' ] || fail "the markers end on row 400"
    [ "$(pixel 200,99)" = 'srgb(0,0,0)' ] || fail "the bar is one row"
fi

# A divisor of 0 is refused and changes nothing, typed either way.
run_key b-zero 'b3,0\n' "volume 'The divisor must not be 0.
'" -- rate 8000
run_key b-zero-slash 'b2/0\n' "volume 'The divisor must not be 0.
'" -- rate 8000
# An echo answer that is no number is refused and changes nothing.
run_key g-word 'gmuch\n100\n' "echo_texts_refused" -- rate 8000

# Key i plays at once and the typed rate stays: the save carries it.
speed() { printf '\nPlease enter new sampling rate (Hz) )%s' "$1"; }
played() { speed 'Play voice now...
'; }
refused() { speed 'The sampling rate must be 3892 to 62500 Hz.
'; }
run_key i 'i11025\n' played -- rate 11025
[ "$(od -An -tu1 -j30 -N1 i.voc | tr -d ' ')" = 166 ] || fail "after key i 11025 the rate byte is 166"
[ "$(sox --i -r spk-i/play-0001.wav)" = 11111 ] || fail "key i plays at 11025's card rate"
# The lowest rate whose time constant fits a byte.
run_key i-low 'i3892\n' played -- rate 3892
# The highest rate a VOC file's rate byte holds (240); the saved file loads and plays at it.
run_key i-high 'i62500\n' played -- rate 62500
printf '5i-high.voc\n41' | "$BRISEL" --display none --speaker spk-back >/dev/null
[ "$(sox --i -r spk-back/play-0001.wav)" = 62500 ] || fail "a file saved at 62500 Hz loads at it"
# Rates the card cannot play are refused before they are narrowed (65536 + 8000 is not
# 8000), and nothing is played; so are those whose rate byte would be 241 or more, which no
# VOC file can carry (a save at them could never be loaded back).
for rate in 0 3891 62501 64000 65535 65536 73536 -8000; do
    run_key "i$rate" "i$rate\\n" refused -- rate 8000
    [ -z "$(find "spk-i$rate" -type f 2>/dev/null)" ] || fail "a refused rate $rate plays nothing"
done
# An answer that is no number is refused as such a rate is.
run_key i-word 'ifast\n' refused -- rate 8000
echo "edits: all cases passed"
