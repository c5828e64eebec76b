# The speaker and screen folders: made with their parents, and a second run goes on numbering
# after the first one's files instead of replacing them.
source "$(dirname "$0")/lib/common.sh"
cd "$work"
cp "$FIXTURES/voc/valid.voc" in.voc

for run in 1 2; do
    printf '5in.voc\n4 3 0' |
        "$TAMRIN" --display none --speaker out/sound --screen out/shots/deep >/dev/null 2>err ||
        fail "run $run: exit status $?"
done
[ "$(ls out/sound)" = "$(printf 'play-0001.wav\nplay-0002.wav')" ] ||
    fail "speaker files: $(ls out/sound | tr '\n' ' ')"
[ "$(ls out/shots/deep)" = "$(printf 'screen-0001.png\nscreen-0002.png')" ] ||
    fail "screen files: $(ls out/shots/deep | tr '\n' ' ')"
same_bytes out/sound/play-0001.wav out/sound/play-0002.wav "the two runs' playbacks"
echo "folders: all cases passed"
