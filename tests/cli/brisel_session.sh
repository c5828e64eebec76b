# A whole editor session of all nineteen keys with bad answers at every prompt: letters, empty
# lines, huge numbers, and the end of input in the middle of a prompt. It ends normally and
# leaves no file but those asked for.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox
BRISEL="$BUILD_DIR/brisel"
mkdir "$work/cwd"
cd "$work/cwd"
bash "$SRC_DIR/tools/speak_words.sh" "$work/word.wav" en 160 50 seven

keys=(
    '6'                                      # no sound yet: nothing to save
    'j' 'x\n' 'no\n' '0,0\n' '1\n'           # a cut of the empty sound: no numbers keep 0,0
    '3' ' '  '4'  '9' ' '                    # show, play and count the empty sound
    '5' '\n'  '5' 'no such file\n'           # two failed loads
    '2' ' '                                  # record the word and look at it
    '4'  '6' 'saved.voc\n'  '7'  '8'
    'a' ' '
    'b' 'x,y\n'                              # no numbers: the divisor is still 0, refused
    'b' '99999999999999999999,2\n' ' '       # a huge multiplier, narrowed as a 16-bit number
    'c' ' '  'd' ' '  'e' ' '  'f' ' '
    'g' 'abc\n' '\n'                         # no numbers: refused, the ratio and delay kept
    'h' ' '
    'i' 'fast\n'                             # no number: refused as a rate the card lacks
    'i' '0\n'  'i' '999999\n'                # refused
    'j' 'a,b\n' '5\n' '0,99999\n' '0,10\n' '2\n' '0,10\n' 'x\n' '0,10\n' '1\n'
    '3' ' '                                  # the ten samples that the cut kept
    'Z' '0' '\001' '\377'                    # keys that select nothing
    '5'                                      # the end of input at the file-name prompt
)
run_session "$BRISEL" "$work/word.wav" "saved.voc voc.m" "${keys[@]}"

expect_count 1 'Record a sound first.'
expect_count 2 '.VOC file loading error.'
printf 'brisel: cannot load : No such file or directory\nbrisel: cannot load no such file: No such file or directory\n' >"$work/loads"
grep '^brisel: cannot load ' "$work/err" | same_bytes "$work/loads" - "the reasons of the failed loads"
expect_count 1 'The divisor must not be 0.'
expect_count 1 'The echo needs a number for its ratio and one for its delay.'
expect_count 3 'The sampling rate must be 3892 to 62500 Hz.'
expect_count 0 'Play voice now...'  # key i with no number plays nothing
expect_count 2 'Replay voice '
expect_count 3 'The bounds must be 0 <= low <= high <= '
expect_count 1 'ZCR no.='
expect_count 1 'total sampling no. is 10 '
grep -a -c 'sampling rate is  8000 ' "$work/out" | grep -qvx 0 || fail "the rate stayed 8000"
# Sixteen pictures: two passes of the first cut, key 3 twice, the recording, keys a to h but
# the refused b, and three passes of the second cut.
[ "$(ls "$work/shots" | wc -l)" -eq 15 ] || fail "one screen per picture (a refused echo shows none)"
[ "$(stat -c %s saved.voc)" -gt 1033 ] || fail "the recording was saved"
tail -c 40 "$work/out" | grep -q 'Input a .voc file name to load -> $' || fail "ends at the prompt"
echo "session: all cases passed"
