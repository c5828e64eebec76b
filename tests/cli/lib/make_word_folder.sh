#!/usr/bin/env bash
# Makes a folder of spoken words, one folder per label and one take per voice, speed and pitch,
# each take said as a person says one word into a microphone: normalised (peak at -1 dB), with
# 0.3 s of silence before it and 0.7 s after it, as tools/speak_words.sh says words.
#
#   tests/cli/lib/make_word_folder.sh OUT_DIR [options]
#
#   --words "LABEL=WORD ..."  the words and their labels; a word alone is its own label
#                             (default: 0=zero 1=one ... 9=nine)
#   --voices "V ..."          espeak-ng voices (default: en en-us)
#   --speeds "S ..."          words per minute (default: 130 150)
#   --pitches "P ..."         pitches, 0 to 99 (default: 40 60)
#   --rate HZ                 the takes' rate (default: 16000)
#   --seconds S               every take exactly S seconds long: 0.15 s before the word,
#                             silence after it up to S (a longer word is cut)
#   --jobs N                  takes made at once (default: the number of cores)
#
# Writes OUT_DIR/LABEL/vI-VOICE-sSPEED-pPITCH.wav, 16-bit mono; I is the voice's place in
# --voices, so the first take of each label in name order is the first voice's. Prints nothing
# on success; a bad option is one line on standard error and status 2, a take that cannot be
# made is one line and status 1.
set -euo pipefail

usage_error() {
    printf 'make_word_folder: %s\n' "$*" >&2
    exit 2
}

out_dir=
words="0=zero 1=one 2=two 3=three 4=four 5=five 6=six 7=seven 8=eight 9=nine"
voices="en en-us"
speeds="130 150"
pitches="40 60"
rate=16000
seconds=
jobs=$(nproc 2>/dev/null || echo 2)

while [ $# -gt 0 ]; do
    case "$1" in
        --words | --voices | --speeds | --pitches | --rate | --seconds | --jobs)
            [ $# -ge 2 ] || usage_error "$1 needs a value"
            case "$1" in
                --words) words=$2 ;;
                --voices) voices=$2 ;;
                --speeds) speeds=$2 ;;
                --pitches) pitches=$2 ;;
                --rate) rate=$2 ;;
                --seconds) seconds=$2 ;;
                --jobs) jobs=$2 ;;
            esac
            shift 2
            ;;
        -*) usage_error "unknown option '$1'" ;;
        *)
            [ -z "$out_dir" ] || usage_error "one output folder only ('$1')"
            out_dir=$1
            shift
            ;;
    esac
done

[ -n "$out_dir" ] || usage_error "usage: make_word_folder.sh OUT_DIR [--words \"LABEL=WORD ...\"] [--voices V] [--speeds S] [--pitches P] [--rate HZ] [--seconds S] [--jobs N]"

whole() { [[ $1 =~ ^[0-9]+$ ]]; }
read -r -a word_list <<<"$words"
read -r -a voice_list <<<"$voices"
read -r -a speed_list <<<"$speeds"
read -r -a pitch_list <<<"$pitches"
[ ${#word_list[@]} -gt 0 ] || usage_error "--words names no word"
[ ${#voice_list[@]} -gt 0 ] || usage_error "--voices names no voice"
[ ${#speed_list[@]} -gt 0 ] || usage_error "--speeds names no speed"
[ ${#pitch_list[@]} -gt 0 ] || usage_error "--pitches names no pitch"
for s in "${speed_list[@]}"; do
    whole "$s" && [ "$s" -ge 80 ] && [ "$s" -le 450 ] || usage_error "speed '$s' is not 80 to 450"
done
for p in "${pitch_list[@]}"; do
    whole "$p" && [ "$p" -le 99 ] || usage_error "pitch '$p' is not 0 to 99"
done
whole "$rate" && [ "$rate" -ge 4000 ] && [ "$rate" -le 192000 ] ||
    usage_error "rate '$rate' is not 4000 to 192000 Hz"
whole "$jobs" && [ "$jobs" -ge 1 ] || usage_error "jobs '$jobs' is not a count"
if [ -n "$seconds" ]; then
    [[ $seconds =~ ^[0-9]*\.?[0-9]+$ ]] && awk -v s="$seconds" 'BEGIN { exit !(s >= 0.3 && s <= 60) }' ||
        usage_error "seconds '$seconds' is not 0.3 to 60"
fi

labels=() texts=()
declare -A seen=()
for item in "${word_list[@]}"; do
    if [[ $item == *=* ]]; then label=${item%%=*} text=${item#*=}; else label=$item text=$item; fi
    [ -n "$label" ] && [ -n "$text" ] || usage_error "word '$item' has no label or no word"
    [[ $label != */* && $label != . && $label != .. ]] || usage_error "label '$label' is no folder name"
    [ -z "${seen[$label]:-}" ] || usage_error "label '$label' comes twice"
    seen[$label]=1
    labels+=("$label") texts+=("$text")
done
command -v espeak-ng >/dev/null || usage_error "espeak-ng is not installed"
command -v sox >/dev/null || usage_error "sox is not installed"
for v in "${voice_list[@]}"; do
    espeak-ng -v "$v" -q "a" 2>/dev/null || usage_error "espeak-ng has no voice '$v'"
done

mkdir -p "$out_dir" || exit 1
for label in "${labels[@]}"; do mkdir -p "$out_dir/$label" || exit 1; done

# The end of the effects chain. A take is padded as tools/speak_words.sh pads its words, around
# the silence espeak-ng leaves of its own; in --seconds mode that silence is cut first, and the
# take padded and trimmed to its exact number of samples.
if [ -n "$seconds" ]; then
    samples=$(awk -v s="$seconds" -v r="$rate" 'BEGIN { printf "%d", s * r + 0.5 }')
    shape="silence 1 0.001 0.1% reverse silence 1 0.001 0.1% reverse pad 0.15 $seconds"
    shape="$shape trim 0 ${samples}s"
else
    shape="pad 0.3 0.7"
fi

# One take: VOICE SPEED PITCH TEXT OUT (xargs hands each shell eight takes). The rate effect comes first, so that the padding and
# the trim count samples at the take's own rate.
one_take() {
    local out=$5
    # shellcheck disable=SC2086
    espeak-ng -v "$1" -s "$2" -p "$3" --stdout "$4" |
        sox -V1 -t wav - -b 16 "$out" remix 1 rate "$TAKE_RATE" norm -1 $TAKE_SHAPE ||
        return 255  # xargs stops at the first take that fails
}
export -f one_take
export TAKE_RATE=$rate TAKE_SHAPE=$shape

# Name parts: the voice without characters a file name should not hold, speeds and pitches as
# three digits so that the names sort as the numbers do.
for i in "${!voice_list[@]}"; do
    voice=${voice_list[$i]}
    tag="v$i-${voice//[^A-Za-z0-9.-]/_}"
    for s in "${speed_list[@]}"; do
        for p in "${pitch_list[@]}"; do
            name=$(printf '%s-s%03d-p%02d.wav' "$tag" "$((10#$s))" "$((10#$p))")
            for w in "${!labels[@]}"; do
                printf '%s\0%s\0%s\0%s\0%s\0' "$voice" "$s" "$p" "${texts[$w]}" \
                    "$out_dir/${labels[$w]}/$name"
            done
        done
    done
done | xargs -0 -n 40 -P "$jobs" bash -c 'while [ $# -ge 5 ]; do
        one_take "$1" "$2" "$3" "$4" "$5" || exit 255
        shift 5
    done' one_take 2>/dev/null ||
    { echo "make_word_folder: some takes could not be made in $out_dir" >&2; exit 1; }
