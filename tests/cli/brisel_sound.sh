# The editor's sound commands: record, show, play, load, save, the exports and the count of
# zero crossings, with the rate that the captions show.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox python3
BRISEL="$BUILD_DIR/brisel"
reference="$(cd "$(dirname "$0")" && pwd)/lib/edit_reference.py"
cd "$work"

# The menu screen, as the menu test checks it byte for byte.
printf 1 | "$BRISEL" --display none >menu.txt
menu() { cat menu.txt; }

# Transcript of a run: the keys on standard input, the output exactly.
run() {  # keys [options...]
    local keys=$1
    shift
    printf "$keys" | "$BRISEL" --display none "$@" >out || fail "exit status $?"
}
caption() {  # rate count
    printf 'sampling rate is  %s \ntotal sampling no. is %s \n' "$1" "$2"
}
samples() { sox "$1" -t u8 - | od -An -v -tu1; }  # the samples of a sound file, card format
rate_byte() { od -An -tu1 -j30 -N1 "$1" | tr -d ' '; }

# Small fixtures: six samples of known signs (5, -3, 0, 0, -1, 2 signed), 800 silent samples,
# 50000 samples (more than the buffer holds), a tone saved at 11025 Hz.
printf '\205\175\200\200\177\202' >six.raw
sox -t u8 -r 8000 -c 1 six.raw six.voc
head -c 800 /dev/zero | tr '\0' '\200' >quiet.raw
sox -t u8 -r 8000 -c 1 quiet.raw quiet.voc
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer long.voc synth 6.25 sine 300
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer tone.voc synth 0.2 sine 500
python3 "$reference" tone.voc fast.voc rate 11025  # rate byte 166, as the programs write it

# --- Before any sound: an empty sound of 0 samples; nothing to save ---
run '6' ; { menu; printf 'Record a sound first.\n'; menu; } >want
same_bytes want out "key 6 before any sound asks for no file name"
run '3 9 ' ; { menu; printf 'plot voice wavefronts \n'; caption 8000 0; menu; printf 'ZCR no.=\n 0'; menu; } >want
same_bytes want out "keys 3 and 9 before any sound show and count 0 samples, each waiting for a key"

# --- A failed load changes nothing and says so after the reader's own line ---
run '5missing.voc\n6'
{ menu; printf 'Input a .voc file name to load -> .VOC file loading error.\n'; menu
  printf 'Record a sound first.\n'; menu; } >want
same_bytes want out "a missing file: only the load error, and still no sound"
printf 'Creative Voice File\032\032\000\012\001\000\000' >bad.voc
run '5fast.voc\n5bad.voc\n3 '
{ menu; printf 'Input a .voc file name to load -> '; menu
  printf 'Input a .voc file name to load -> Invalid VOC file format.\n.VOC file loading error.\n'; menu
  printf 'plot voice wavefronts \n'; caption 11111 1600; menu; } >want
same_bytes want out "a bad file after a good one keeps the good sound and its rate"

# --- Record a word, save, show and play it ---
bash "$SRC_DIR/tools/speak_words.sh" word.wav en 160 50 seven
run '2 6rec.voc\n3 4' --mic word.wav --speaker spk --screen shots
n=$(grep -a -o -m1 'total sampling no. is [0-9]*' out | grep -o '[0-9]*$')
[ "$n" -ge 1000 ] || fail "the word was recorded as $n samples"
{ menu; printf 'Input voice\nPress any key to stop\n'; caption 8000 "$n"; menu
  printf 'Input a .voc file name to save -> '; menu
  printf 'plot voice wavefronts \n'; caption 8000 "$n"; menu; printf 'Replay voice \n'; menu; } >want
same_bytes want out "record, save, show and play: the texts"
[ "$(stat -c %s rec.voc)" -eq $((33 + n)) ] || fail "the saved file holds $n samples"
[ "$(rate_byte rec.voc)" = 131 ] || fail "a recording is saved at 8000 Hz"
[ "$(sox --i -r spk/play-0001.wav)" = 8000 ] || fail "playback at 8000 Hz"
samples rec.voc >saved.txt
samples spk/play-0001.wav >played.txt
same_bytes saved.txt played.txt "key 4 plays the samples that key 6 saved"
[ "$(ls shots | wc -l)" -eq 2 ] || fail "keys 2 and 3 each show one screen"

# --- A recording too short to show stays the current sound ---
sox -n -r 8000 -c 1 -b 16 blip.wav synth 0.05 sine 440
run '2 3 6short.voc\n' --mic blip.wav --screen short-shots
# The blank stops the recording; the menu follows the message at once, so "3" is a menu key.
{ menu; printf 'Input voice\nPress any key to stop\nThe voice is too short.\n'; menu
  printf 'plot voice wavefronts \n'; caption 8000 0; menu
  printf 'Input a .voc file name to save -> '; menu; } >want
same_bytes want out "a short recording: no picture, no wait, and it can be shown and saved"
[ -e short.voc ] || fail "the short recording is a sound: key 6 saves it"
[ "$(ls short-shots | wc -l)" -eq 1 ] || fail "only key 3 showed a screen"

# --- The caption shows the rate the sound plays at ---
# A file written at 11025 Hz plays at the card's 11111 Hz and the caption says so.
run '5fast.voc\n3 4' --speaker spk-fast
{ menu; printf 'Input a .voc file name to load -> '; menu
  printf 'plot voice wavefronts \n'; caption 11111 1600; menu; printf 'Replay voice \n'; menu; } >want
same_bytes want out "a load of an 11025 Hz file shows 11111"
[ "$(sox --i -r spk-fast/play-0001.wav)" = 11111 ] || fail "the loaded file plays at 11111 Hz"
# Key i with 11025: played at once, then shown and saved at that rate (rate byte 166).
run '5six.voc\ni11025\n3 6at11025.voc\n' --speaker spk-i
{ menu; printf 'Input a .voc file name to load -> '; menu
  printf '\nPlease enter new sampling rate (Hz) )Play voice now...\n'; menu
  printf 'plot voice wavefronts \n'; caption 11025 6; menu
  printf 'Input a .voc file name to save -> '; menu; } >want
same_bytes want out "key i sets the rate the captions show"
[ "$(rate_byte at11025.voc)" = 166 ] || fail "after key i 11025 the rate byte is 166"
[ "$(ls spk-i | wc -l)" -eq 1 ] || fail "key i plays once"
[ "$(sox --i -r spk-i/play-0001.wav)" = 11111 ] || fail "key i plays at 11025's card rate"
# A load after key i brings the file's rate back into the caption.
run 'i16000\n5six.voc\n3 '
grep -a -q 'sampling rate is  8000 ' out || fail "a load of an 8000 Hz file after key i shows 8000"

# --- A full buffer: the count stops at 40000 ---
run '5long.voc\n3 '
grep -a -q 'total sampling no. is 40000 ' out || fail "a long file fills the buffer to 40000"

# --- Exports and the zero-crossing count: each export replaces the other ---
printf ' 5\n -3\n 0\n 0\n -1\n 2\n' >numbers
{ printf ' voc= [ \n'; cat numbers
  printf '];\nplot(voc) \nsound(voc,8000) \ny=fft(voc);\ny=y.*conj(y);\nfigure \nplot(y);\n'; } >script
run '5six.voc\n78'
same_bytes numbers voc.m "keys 7 then 8 leave only the number list"
run '5six.voc\n87'
same_bytes script voc.m "keys 8 then 7 leave the script"
run '5six.voc\n9 '
{ menu; printf 'Input a .voc file name to load -> '; menu; printf 'ZCR no.=\n 4'; menu; } >want
same_bytes want out "key 9 counts four crossings in 5, -3, 0, 0, -1, 2"

# --- The picture: drawn 10 rows lower, red for key 3, the default colour after a recording ---
need convert
pixel() { convert "$1" -format "%[pixel:p{$2}]" info:; }  # png x,y
run '5quiet.voc\n3 ' --screen quiet-shots
[ "$(pixel quiet-shots/screen-0001.png 300,249)" = 'srgb(170,0,0)' ] ||
    fail "key 3 draws silence in red on row 249"
[ "$(pixel quiet-shots/screen-0001.png 300,239)" = 'srgb(0,0,0)' ] ||
    fail "nothing on the centre row 239: the editor draws 10 rows lower"
last=$(ls shots | tail -1)
first=$(ls shots | head -1)
convert "shots/$first" -format '%c' histogram:info: | grep -q 'srgb(170,0,0)' &&
    fail "the screen after a recording has no red"
convert "shots/$last" -format '%c' histogram:info: | grep -q 'srgb(170,0,0)' ||
    fail "key 3 draws in red"
echo "sound: all cases passed"
