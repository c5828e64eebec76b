#!/usr/bin/env bash
# A recognition session without a microphone: the ten digits are spoken by espeak-ng, tamrin
# hears them through --mic, trains one template per digit, then is tested on the digits spoken
# again at another speed and pitch, and the results are printed.
#
#   tools/demo.sh TAMRIN [options]      (./run demo [options] builds tamrin first)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

usage() {
    cat <<'EOF'
usage: ./run demo [options]        (or: tools/demo.sh TAMRIN [options])
A recognition session without a microphone: espeak-ng speaks the ten digits, tamrin trains one
template per digit on them through --mic, then hears each digit again, slower and higher, and
what it recognised is printed.
  --voice V        the espeak-ng voice of the training words (default: en)
  --test-voice V   the voice of the test words (default: the training voice)
  --screen DIR     also save every waveform screen as DIR/screen-NNNN.png
  --keep DIR       keep the generated sounds, keys and tamrin's transcript in DIR
  -h, --help       print this and exit
EOF
}

if [ $# -eq 0 ]; then usage >&2; exit 2; fi
case "$1" in -h | --help) usage; exit 0 ;; esac
tamrin=$1
shift
train_voice=en
test_voice=
screen_dir=
keep=
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --voice | --test-voice | --screen | --keep)
            if [ $# -lt 2 ] || [ -z "$2" ]; then
                echo "demo: $1 needs a value" >&2
                exit 2
            fi
            case "$1" in
                --voice) train_voice=$2 ;;
                --test-voice) test_voice=$2 ;;
                --screen) screen_dir=$2 ;;
                --keep) keep=$2 ;;
            esac
            shift 2
            ;;
        *) echo "demo: unknown option '$1' (--help lists them)" >&2; exit 2 ;;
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
