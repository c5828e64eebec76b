#!/usr/bin/env bash
# A recognition session without a microphone: the ten digits are spoken by espeak-ng, tamrin
# hears them through --mic, trains one template per digit, then is tested on the digits spoken
# again at another speed and pitch, and the results are printed.
#
#   tools/demo.sh TAMRIN [--voice V] [--test-voice V] [--screen DIR] [--keep DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tamrin=$1
shift
train_voice=en
test_voice=
screen_dir=
keep=
while [ $# -gt 0 ]; do
    case "$1" in
        --voice) train_voice=$2; shift 2 ;;
        --test-voice) test_voice=$2; shift 2 ;;
        --screen) screen_dir=$2; shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        *) echo "demo: unknown option '$1'" >&2; exit 2 ;;
    esac
done
test_voice=${test_voice:-$train_voice}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
digits=(zero one two three four five six seven eight nine)

# Training words at a calm speed; test words a little slower and higher.
bash "$here/speak_words.sh" "$work/train.wav" "$train_voice" 130 50 "${digits[@]}"
bash "$here/speak_words.sh" "$work/test.wav" "$test_voice" 118 62 "${digits[@]}"
sox "$work/train.wav" "$work/test.wav" "$work/mic.wav"

# The keys: train template d with digit d (key 1, the number, a key after the waveform), then
# test each digit (key 2, a key after the result), then quit.
{
    for d in 0 1 2 3 4 5 6 7 8 9; do printf '1%d\n ' "$d"; done
    for d in 0 1 2 3 4 5 6 7 8 9; do printf '2 '; done
    printf 0
} >"$work/keys"

options=(--mic "$work/mic.wav" --display none)
[ -n "$screen_dir" ] && options+=(--screen "$screen_dir")
"$tamrin" "${options[@]}" <"$work/keys" >"$work/transcript"

mapfile -t results < <(grep -a -o -E 'Recognition Result -> [0-9]+|You must train a template first|Your voice is too short' "$work/transcript" |
                       sed -E 's/Recognition Result -> //')
right=0
printf 'said        heard\n'
for d in 0 1 2 3 4 5 6 7 8 9; do
    heard=${results[$d]:-nothing}
    mark=
    if [ "$heard" = "$d" ]; then right=$((right + 1)); else mark='  <- wrong'; fi
    printf '%-10s  %s%s\n' "${digits[$d]}" "$heard" "$mark"
done
printf 'recognised: %d of 10\n' "$right"
[ -n "$keep" ] && { mkdir -p "$keep"; cp "$work"/* "$keep"/; }
exit 0
