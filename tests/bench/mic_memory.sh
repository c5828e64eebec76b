#!/usr/bin/env bash
# Peak memory of the file microphone, and the files it refuses at start-up.
#
#   tests/bench/mic_memory.sh [TAMRIN]     (default: $TAMRIN, else build/tamrin)
#
# Makes sound files with sox, runs `printf 2x | tamrin --mic FILE --display none` (a recognition
# test, the key that ends it, then the end of input) under /usr/bin/time -v, and prints each
# run's exit status, time and peak resident memory. The file microphone reads its file as the
# card samples it, so the peak should stay under 50 MB whatever the file's length and rate.
# Files at rates outside 1000 to 384000 Hz, and names that are not regular files, are refused
# at once with exit status 2. Takes about a minute: the card hears each file at machine speed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tamrin=${1:-${TAMRIN:-$here/../../build/tamrin}}
[ -x "$tamrin" ] || { echo "mic_memory: no program at $tamrin (./run build makes it)" >&2; exit 2; }
tamrin=$(cd "$(dirname "$tamrin")" && pwd)/$(basename "$tamrin")
for tool in sox /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "mic_memory: $tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 2 MB of 16-bit samples (a 300 Hz tone made at 8000 Hz), given other rates by their headers.
sox -n -r 8000 -b 16 -c 1 -e signed tone.raw synth 125 sine 300 vol 0.5
sox -r 1 -b 16 -c 1 -e signed tone.raw 1hz.wav
sox -r 1000 -b 16 -c 1 -e signed tone.raw 1000hz.wav
# Ten minutes at 48 kHz (55 MB).
sox -n -r 48000 -b 16 -c 1 long.wav synth 600 sine 440 vol 0.5
sox -n -r 999 -b 16 -c 1 999hz.wav synth 1 sine 100
sox -n -r 400000 -b 16 -c 1 400khz.wav synth 0.1 sine 440
sox -n -r 10000000 -b 16 -c 1 10mhz.wav synth 0.01 sine 440
mkfifo fifo
mkdir folder

printf '%-12s %-34s %6s %8s %9s  %s\n' file what status seconds "peak MB" "standard error"
run() {  # run FILE WHAT
    local status
    set +e
    printf 2x | timeout 600 /usr/bin/time -v -o time.txt "$tamrin" --mic "$1" --display none \
        >/dev/null 2>err.txt
    status=$?
    set -e
    local kb seconds
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' time.txt)
    printf '%-12s %-34s %6s %8s %9.1f  %s\n' "$1" "$2" "$status" "$seconds" \
        "$(awk -v kb="${kb:-0}" 'BEGIN {print kb / 1024}')" "$(head -n 1 err.txt)"
}
run 1000hz.wav "2 MB at 1000 Hz (16 min 40 s)"
run long.wav "10 min at 48000 Hz (55 MB)"
run 1hz.wav "2 MB at 1 Hz: refused"
run 999hz.wav "999 Hz: refused"
run 400khz.wav "400000 Hz: refused"
run 10mhz.wav "10 MHz: refused"
run fifo "a FIFO without a writer: refused"
run folder "a folder: refused"
