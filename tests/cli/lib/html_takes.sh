# The takes of the page's tests, in the current folder: spoken digits (two espeak-ng voices),
# a hum the recording rule never ends, and lists/takes.txt, which names them all from its own
# folder (every path through '..', one absolute), gives the takes of "one" a label with a script
# in it and a take of "two", named with a script too, the label 6: a wrong take for sure.
# Source it after common.sh, in the test's scratch folder.
bash "$SRC_DIR/tests/cli/lib/make_word_folder.sh" words --words "0=zero 1=one 2=two 6=six 8=eight" \
    --voices "en en-us" --speeds "130 160" --pitches 50 --jobs 4
sox -n -r 16000 -b 16 -c 1 words/8/zz-hum.wav synth 6 sine 300 vol 0.5
script_label='<script>window.pwned = 1</script>'
script_take='zz/"><script>window.pwned=2<.wav'
mkdir zz lists
cp words/2/v1-en-us-s160-p50.wav "$script_take"
{
    for take in words/*/*; do
        label=${take#words/}
        label=${label%%/*}
        [ "$label" = 1 ] && label=$script_label
        path="../$take"
        [ "$take" = words/0/v1-en-us-s160-p50.wav ] && path="$PWD/$take"
        printf '%s\t%s\n' "$path" "$label"
    done
    printf '../%s\t6\n' "$script_take"
} >lists/takes.txt
