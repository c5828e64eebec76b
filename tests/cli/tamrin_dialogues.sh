# The dialogues of the training, recognition and sound commands, with their edge cases.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox
cd "$work"
menu() { tamrin_menu; }

# Transcript of a run: the keys on standard input, the output exactly.
run() {  # keys [options...]
    local keys=$1
    shift
    printf "$keys" | "$TAMRIN" --display none "$@" >out || fail "exit status $?"
}

# --- Sound commands before any sound ---
run '6' ; { menu; printf 'Record a sound first.\n'; menu; } >want
same_bytes want out "key 6 before any sound asks for no file name"
run '4' ; { menu; printf 'Play voice now...\n'; menu; } >want
same_bytes want out "key 4 returns to the menu at once"
run '8 ' ; { menu; printf 'Your voice is too short.\n'; menu; } >want
same_bytes want out "key 8 without a sound prints one line and waits for the key"
run '9 ' ; { menu; printf 'ZCR no.=\n 0'; menu; } >want
same_bytes want out "key 9 without a sound counts 0"

# --- Loads that fail change nothing and say so ---
run '5missing.voc\n6'
{ menu; printf 'Input voc file name to load -> VOC file loading error.\n'; menu
  printf 'Record a sound first.\n'; menu; } >want
same_bytes want out "a missing file: only the load error, and still no sound"
printf 'Creative Voice File\032\032\000\012\001\000\000' >bad.voc
run '5bad.voc\n'
{ menu; printf 'Input voc file name to load -> Invalid VOC file format.\nVOC file loading error.\n'; menu; } >want
same_bytes want out "a bad header: the reader's line, then the load error"

# --- Training and recognition ---
bash "$SRC_DIR/tools/speak_words.sh" one.wav en 160 50 one
bash "$SRC_DIR/tools/speak_words.sh" words.wav en 160 50 one two three two three
# A test before any training shows the waveform, then says no template is trained.
run '2 ' --mic one.wav --screen shots
{ menu; printf '\nSay something to microphone.\nGet feature now...\nYou must train a template first.\n'; menu; } >want
same_bytes want out "a test before training"
[ "$(ls shots | wc -l)" -eq 1 ] || fail "the test's waveform is one screen"

# 10 and -1 and a word are refused, 4 is taken; retraining 4 replaces only template 4.
run '110\n-1\nfour\n4\n 15\n 14\n 2 2 8 ' --mic words.wav
grep -c 'Invalid template no.' out | grep -qx 3 || fail "three refused template numbers"
grep -a -o 'Recognition Result -> [0-9]*' out >results
printf 'Recognition Result -> 5\nRecognition Result -> 4\n' >want
same_bytes want results "retrained template 4 holds three, template 5 holds two"
# The first line follows the menu's prompt on its line.
grep -a -c -E '(^|: )FRAME [ 1][0-9] FEA=(-?[0-9]+\.[0-9]{2} ){10}$' out | grep -qx 15 ||
    fail "key 8 prints fifteen frames of ten coefficients"
grep -a -q 'choice: FRAME  0 FEA=' out || fail "frame numbers take two characters"
echo "dialogues: all cases passed"
