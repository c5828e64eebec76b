#!/usr/bin/env bash
# Speaks words into one sound file, as a person would say them into a microphone one after
# another: each word normalised, with a short pause before it and a longer one after it.
#
#   tools/speak_words.sh OUT.wav VOICE SPEED PITCH WORD...
#
# VOICE, SPEED (words per minute) and PITCH (0-99) are espeak-ng's -v, -s and -p.
set -euo pipefail
out=$1 voice=$2 speed=$3 pitch=$4
shift 4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
parts=()
n=0
for word in "$@"; do
    espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$tmp/raw$n.wav" "$word"
    # 16-bit mono at 8000 Hz, peak at -1 dB, 0.3 s of silence before and 0.7 s after.
    sox "$tmp/raw$n.wav" -r 8000 -c 1 -b 16 "$tmp/word$n.wav" norm -1 pad 0.3 0.7
    parts+=("$tmp/word$n.wav")
    n=$((n + 1))
done
sox "${parts[@]}" "$out"
