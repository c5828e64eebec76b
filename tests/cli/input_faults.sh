# Input that must fail at once and say so once: loads of names that are not regular files or
# hold a zero byte, rate bytes that no 16-bit rate holds, option values that are missing, a
# damaged Ogg Vorbis microphone file (on which libvorbis, inside libsndfile, leaks a block: the
# sanitized build must still end with status 2), and standard output that cannot be written.
source "$(dirname "$0")/lib/common.sh"
BRISEL="$BUILD_DIR/brisel"
cd "$work"

# What each program prints for one load and then its quit key: the load's lines come between
# the prompt and the second menu.
t_load() { tamrin_menu; printf 'Input voc file name to load -> %b' "${1-}"; tamrin_menu; }
b_load() { brisel_menu; printf 'Input a .voc file name to load -> %b' "${1-}"; brisel_menu; }
t_loads() { t_load; }
t_fails() { t_load 'VOC file loading error.\n'; }
t_invalid() { t_load 'Invalid VOC file format.\nVOC file loading error.\n'; }
b_loads() { b_load; }
b_fails() { b_load '.VOC file loading error.\n'; }
b_invalid() { b_load 'Invalid VOC file format.\n.VOC file loading error.\n'; }
# A rate above the highest a load keeps: the second line says the file's rate and the range.
too_fast() { printf '%s' "Invalid VOC file format.\\nThe file's rate is $1 Hz; a VOC file loads at 3906 to 62500 Hz.\\n"; }
t_too_fast() { t_load "$(too_fast "$1")VOC file loading error.\n"; }
b_too_fast() { b_load "$(too_fast "$1").VOC file loading error.\n"; }
nothing() { :; }

# A copy of valid.voc with another rate byte (offset 30, in its one sound-data block).
with_rate() {  # byte name
    cp "$FIXTURES/voc/valid.voc" "$2"
    printf '%b' "\\$(printf '%03o' "$1")" | dd of="$2" bs=1 seek=30 conv=notrunc status=none
}

cp "$FIXTURES/voc/valid.voc" valid.voc
cp "$FIXTURES/voc/valid.voc" val  # what a name cut at its zero byte would load
ln -s valid.voc valid_link
mkfifo fifo
ln -s fifo fifo_link
mkdir dir.voc
with_rate 240 rate240.voc
with_rate 241 rate241.voc
with_rate 255 rate255.voc
# A type-9 block at 96000 Hz (as sox and ffmpeg write one), two silent samples.
printf '%b' 'Creative Voice File\x1a\x1a\x00\x0a\x01\x29\x11\x09\x0e\x00\x00\x00\x77\x01\x00' \
    '\x08\x01\x00\x00\x00\x00\x00\x00\x80\x80\x00' >rate96k.voc

# program | options | keys (printf %b) | where standard output goes (file, full: /dev/full,
# closed: a pipe whose reader has gone) | expected output (a function above) | lines on standard
# error | text they hold | exit status
cases=(
    "tamrin|--display none|5valid.voc\n0|file|t_loads|0||0"
    "brisel|--display none|5valid_link\n1|file|b_loads|0||0"
    "tamrin|--display none|5fifo\n0|file|t_fails|1|tamrin: cannot load fifo: not a regular file|0"
    "brisel|--display none|5fifo_link\n1|file|b_fails|1|brisel: cannot load fifo_link: not a regular file|0"
    "tamrin|--display none|5dir.voc\n0|file|t_fails|1|tamrin: cannot load dir.voc: not a regular file|0"
    "brisel|--display none|5dir.voc\n1|file|b_fails|1|brisel: cannot load dir.voc: not a regular file|0"
    "tamrin|--display none|5/dev/null\n0|file|t_fails|1|tamrin: cannot load /dev/null: not a regular file|0"
    "tamrin|--display none|5val\0id.voc\n0|file|t_fails|1|: the name holds a zero byte|0"
    "brisel|--display none|5val\0id.voc\n1|file|b_fails|1|: the name holds a zero byte|0"
    "tamrin|--display none|5rate240.voc\n0|file|t_loads|0||0"
    "tamrin|--display none|5rate241.voc\n0|file|t_too_fast 66666|1|its rate is 66666 Hz|0"
    "brisel|--display none|5rate255.voc\n1|file|b_too_fast 1000000|1|its rate is 1000000 Hz|0"
    "brisel|--display none|5rate96k.voc\n1|file|b_too_fast 96000|1|its rate is 96000 Hz|0"
    "tamrin|--mic --display none|0|file|nothing|1|tamrin: --mic needs a value|2"
    "brisel|--display none --speaker --screen shots|1|file|nothing|1|brisel: --speaker needs a value|2"
    "tamrin|--display none --mic=--x|0|file|nothing|1|microphone file '--x'|2"
    "tamrin|--display none --mic $FIXTURES/ogg/malformed_vorbis.ogg|0|file|nothing|1|malformed_vorbis.ogg': Supported file format but file is malformed|2"
    "tamrin|--display none|0|full|nothing|1|tamrin: cannot write standard output: No space left on device|1"
    "brisel|--display none|5valid.voc\n1|full|nothing|1|brisel: cannot write standard output: No space left on device|1"
    "tamrin|--display none|0|closed|nothing|1|tamrin: cannot write standard output: Broken pipe|1"
    "brisel|--help||full|nothing|1|brisel: cannot write standard output: No space left on device|1"
)

for row in "${cases[@]}"; do
    IFS='|' read -r program options keys sink expect err_lines err_text want <<<"$row"
    case $program in tamrin) bin=$TAMRIN ;; brisel) bin=$BRISEL ;; esac
    what="$program $options <<< '$keys' > $sink"
    printf '%b' "$keys" >keys
    : >out
    set +e
    # shellcheck disable=SC2086
    case $sink in
        file) timeout 10 "$bin" $options <keys >out 2>err; status=$? ;;
        full) timeout 10 "$bin" $options <keys >/dev/full 2>err; status=$? ;;
        closed)  # the reader has gone before the program starts
            { sleep 0.3; exec timeout 10 "$bin" $options <keys 2>err; } | true
            status=${PIPESTATUS[0]} ;;
    esac
    set -e
    [ "$status" -eq "$want" ] || { cat err >&2; fail "$what: exit status $status, expected $want"; }
    eval "$expect" >expect
    same_bytes expect out "$what: standard output"
    n=$(wc -l <err)
    [ "$n" -eq "$err_lines" ] || { cat err >&2; fail "$what: $n lines on standard error"; }
    [ -z "$err_text" ] || grep -q -F -- "$err_text" err || { cat err >&2; fail "$what: $err_text"; }
done

# A save to a name with a zero byte says the save's failure line and writes nothing (not "val").
printf '5valid.voc\n6val\0x.voc\n0' | "$TAMRIN" --display none >out 2>err
grep -q -F 'VOC file saving error.' out || fail "a save to a name with a zero byte: $(cat out)"
same_bytes "$FIXTURES/voc/valid.voc" val "the file the cut name would name"

# The loads left every name as it was; no file appeared.
[ "$(ls | tr '\n' ' ')" = "dir.voc err expect fifo fifo_link keys out rate240.voc rate241.voc rate255.voc rate96k.voc val valid.voc valid_link " ] ||
    fail "files now: $(ls | tr '\n' ' ')"
