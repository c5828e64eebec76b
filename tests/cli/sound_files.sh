# Sound files as users have them, at the load prompt of both programs: a stereo WAV with the
# voice on one channel loads that voice (the channels are mixed, as sox -c 1 mixes them); a file
# longer than the sound buffer says on standard error how much of it was kept; a file that does
# not load says why. Standard output stays the transcript it always was.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox
BRISEL="$BUILD_DIR/brisel"
cmp_tool="$TOOLS_DIR/wavcmp"
cd "$work"

bash "$SRC_DIR/tools/speak_words.sh" word.wav en 150 50 seven
# 0.9 s of 44.1 kHz stereo (what the buffer holds at the card's 43478 Hz): the word on the right
# channel only, silence on the left.
sox word.wav -r 44100 right.wav remix 0 1 trim 0 0.9
# 9.4 s of 44.1 kHz stereo with the word at its start.
sox right.wav long.wav pad 0 8.5
sox right.wav -r 43478 -c 1 mono.wav remix 1,2

# Loaded and played in each program (its load key, play key and quit key), to the speaker
# folder: the word, as the mono file holds it.
for p in "tamrin 5 4 0" "brisel 5 4 1"; do
    read -r name load play quit <<<"$p"
    program="$BUILD_DIR/$name"
    rm -rf speaker
    printf '%s%s\n%s%s' "$load" right.wav "$play" "$quit" |
        "$program" --display none --speaker speaker >out 2>err ||
        fail "$name: status $?"
    [ ! -s err ] || fail "$name: a whole file wrote to standard error: $(cat err)"
    grep -qF 'loading error' out && fail "$name: the stereo file did not load"
    line=$("$cmp_tool" speaker/play-0001.wav mono.wav) || fail "wavcmp failed"
    ncc=${line#ncc=}
    ncc=${ncc%% *}
    awk -v n="$ncc" 'BEGIN { exit !(n >= 0.95) }' ||
        fail "$name: the right channel's word was not what played: $line"
    echo "$name: the right channel plays ($line)"
done

# The long file: the first 0.92 s are kept, and standard error says so; standard output is the
# transcript of a load that worked, and of one that failed, with one reason line each.
printf '5long.wav\n5missing.wav\n5%s\n0' word.wav | "$TAMRIN" --display none >out 2>err ||
    fail "status $?"
expected="tamrin: long.wav: kept only the first 0.92 s of 9.40 s (the sound holds at most 40000 samples, 0.92 s at 43478 Hz)
tamrin: cannot load missing.wav: No such file or directory"
[ "$(cat err)" = "$expected" ] || fail "standard error: $(cat err)"
{
    tamrin_menu
    printf 'Input voc file name to load -> '
    tamrin_menu
    printf 'Input voc file name to load -> VOC file loading error.\n'
    tamrin_menu
    printf 'Input voc file name to load -> '
    tamrin_menu
} >expected_out
same_bytes expected_out out "the transcript of the loads changed"

# libsndfile's reason for a file it cannot read.
printf 'not a sound' >junk.wav
printf '5junk.wav\n1' | "$BRISEL" --display none >out 2>err || fail "status $?"
grep -q '^brisel: cannot load junk.wav: .' err || fail "no reason for junk.wav: $(cat err)"
[ "$(wc -l <err)" -eq 1 ] || fail "more than the reason: $(cat err)"

# A VOC file that does not load: each program's own line on standard output, as it always was,
# and the reason in one line on standard error.
printf 'not a sound' >junk.voc
mkdir folder.voc
cp "$FIXTURES/voc/no_samples.voc" empty.voc
for p in "tamrin 0 VOC" "brisel 1 .VOC"; do
    read -r name quit line <<<"$p"
    for c in "missing.voc:No such file or directory" "folder.voc:not a regular file" \
        "empty.voc:it holds no sound" \
        "junk.voc:it is shorter than a VOC file's header (26 bytes)"; do
        file=${c%%:*}
        printf '5%s\n%s' "$file" "$quit" | "$BUILD_DIR/$name" --display none >out 2>err ||
            fail "$name $file: status $?"
        [ "$(cat err)" = "$name: cannot load $file: ${c#*:}" ] ||
            fail "$name $file: standard error: $(cat err)"
        said=$(awk '/load -> / { on = 1; sub(/.*load -> /, "") } on { print } /loading error/ { exit }' out)
        own="$line file loading error."
        [ "$file" = junk.voc ] && own="Invalid VOC file format.
$own"
        [ "$said" = "$own" ] || fail "$name $file: the program's own lines changed: $said"
    done
done
echo "sound files: all cases passed"
