# A whole session of all twenty keys with bad answers at every prompt: letters, empty lines,
# huge numbers, and the end of input in the middle of a prompt. It ends normally and leaves no
# file but those asked for.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox
mkdir "$work/cwd"
cd "$work/cwd"
bash "$SRC_DIR/tools/speak_words.sh" "$work/words.wav" en 130 50 seven two

keys=(
    '1' 'x\n' '\n' '99999999999999999999\n' '-0\n'  ' '  # refused three times, then template 0
    '2' ' '                                  # a test: template 0 is the only one
    '3' ' '  '4'                             # show, play
    '5' '\n'  '5' 'no such file\n'           # two failed loads
    '6' 'saved.voc\n'  '7'  '8' ' '  '9' ' '
    'a' ' '
    'b' 'x,y\n'                              # no numbers: the divisor is still 0, refused
    'b' '99999999999999999999,2\n' ' '       # a huge multiplier, narrowed as a 16-bit number
    'c' ' '  'd' ' '  'e' ' '  'f' ' '
    'g' 'abc\n' '\n'                         # no numbers: refused, the ratio and delay kept
    'h' ' '
    'i' 'fast\n'                             # no number: refused as a rate the card lacks
    'i' '0\n'  'i' '999999\n'                # refused
    'j' 'a,b\n' '5\n' '0,99999\n' '0,10\n' '2\n' '0,10\n' 'x\n' '0,10\n' '1\n'
    'Z' '\001' '\377'                        # keys that select nothing
    '5'                                      # the end of input at the file-name prompt
)
run_session "$TAMRIN" "$work/words.wav" "saved.voc voc.m" "${keys[@]}"

expect_count 3 'Invalid template no.'
expect_count 1 'Recognition Result -> 0'
expect_count 2 'VOC file loading error.'
expect_count 1 'The divisor must not be 0.'
expect_count 1 'The echo needs a number for its ratio and one for its delay.'
expect_count 3 'The speed must be 3892 to 62500 Hz.'
expect_count 1 'Play voice now...'  # key 4; key i with no number plays nothing
expect_count 3 'The bounds must be 0 <= low <= high <= '
expect_count 15 'FEA='
[ "$(ls "$work/speaker" | wc -l)" -eq 1 ] || fail "one playback expected (key 4; key i with no number plays nothing)"
# The end of input came at the load prompt, after the last menu.
tail -c 40 "$work/out" | grep -q 'Input voc file name to load -> $' || fail "ends at the prompt"
echo "session: all cases passed"
