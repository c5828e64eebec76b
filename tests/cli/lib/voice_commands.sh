# The sounds of the voice-command tests (tamrin enrol and listen), made from espeak-ng's voices
# at 8000 Hz. Source it after common.sh; voice_commands_corpus DIR [vocabulary takes] writes:
#   DIR/train/WORD/*.wav   four takes of each of yes, no, stop and go: voices en and en-us at
#                          speeds 120 and 140
#   DIR/enrol.wav          the takes one after another, word by word, as enrol asks for them
#   DIR/stream.wav         a stream of N vocabulary words (default 40; voices en and en-us at other
#                          speeds and pitches), 20 words outside the vocabulary and 4 noise bursts,
#                          in a shuffled order that is always the same
#   DIR/truth.tsv          START<TAB>END<TAB>LABEL<TAB>FILE of each item of the stream, in seconds;
#                          LABEL is the word, "-out" or "-noise"
# Score what tamrin listen printed with lib/score_listen.py.
voice_commands_words="yes no stop go"

voice_commands_corpus() {  # DIR [vocabulary-words-in-stream]
    local dir=$1 count=${2:-40} i
    local make=$SRC_DIR/tests/cli/lib/make_word_folder.sh
    mkdir -p "$dir"
    bash "$make" "$dir/train" --words "$voice_commands_words" --voices "en en-us" \
        --speeds "120 140" --pitches 50 --rate 8000 --jobs 4
    bash "$make" "$dir/test" --words "$voice_commands_words" --voices "en en-us" \
        --speeds "110 125 130 135 150" --pitches "40 60" --rate 8000 --jobs 4
    bash "$make" "$dir/out" --words "left right up down one two three four five six" \
        --voices "en en-us" --speeds 130 --pitches 50 --rate 8000 --jobs 4
    for i in 1 2 3 4; do
        sox -V1 -n -r 8000 -b 16 -c 1 "$dir/noise$i.wav" \
            synth 0.35 "$([ $((i % 2)) = 0 ] && echo pinknoise || echo brownnoise)" \
            fade q 0.02 0.35 0.1 gain -$((i * 3)) pad 0.3 0.7
    done
    local files=() w f
    for w in $voice_commands_words; do
        for f in "$dir/train/$w"/*.wav; do files+=("$f"); done
    done
    sox -V1 "${files[@]}" "$dir/enrol.wav"
    python3 - "$dir" "$count" <<'PY'
import os, random, subprocess, sys
d, count = sys.argv[1], int(sys.argv[2])
random.seed(5)
words = ["yes", "no", "stop", "go"]
items = []
for w in words:
    takes = sorted(os.listdir(f"{d}/test/{w}"))
    random.shuffle(takes)
    items += [(f"{d}/test/{w}/{t}", w) for t in takes[: count // len(words)]]
for w in sorted(os.listdir(f"{d}/out")):
    items += [(f"{d}/out/{w}/{t}", "-out") for t in sorted(os.listdir(f"{d}/out/{w}"))]
items += [(f"{d}/noise{i}.wav", "-noise") for i in range(1, 5)]
random.shuffle(items)
at, rows = 0.0, []
for path, label in items:
    seconds = int(subprocess.check_output(["soxi", "-s", path])) / 8000
    rows.append(f"{at:.4f}\t{at + seconds:.4f}\t{label}\t{path}\n")
    at += seconds
with open(f"{d}/truth.tsv", "w") as f:
    f.writelines(rows)
subprocess.check_call(["sox", "-V1"] + [p for p, _ in items] + [f"{d}/stream.wav"])
PY
}
