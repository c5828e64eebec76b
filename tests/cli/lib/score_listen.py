#!/usr/bin/env python3
"""Scores what tamrin listen printed against the stream's truth (lib/voice_commands.sh).

    score_listen.py TRUTH.tsv HEARD [--json] [--align]

Each printed word belongs to the item of the stream during which, or within 0.3 s after which,
its time falls (the rule ends a word about 0.12 s after its sound). With --align, the times are
first shifted by the offset, within 3 s either way, that puts the most words inside an item:
for a stream played into a live microphone some time after listen started. Prints one line,
"right R of N; outside A of M; noise B of K; twice T; stray S", the words it got wrong below it,
and exits 0.
"""
import json
import sys


def main():
    truth = [line.split("\t") for line in open(sys.argv[1]).read().splitlines()]
    lines = open(sys.argv[2]).read().splitlines()
    heard = []
    for line in lines:
        if "--json" in sys.argv:
            o = json.loads(line)
            heard.append((float(o["time"]), o["word"]))
        else:
            t, word, _, _ = line.split("\t")
            heard.append((float(t), word))
    def item_of(t):
        for i, (a, b, _, _) in enumerate(truth):
            if float(a) <= t < float(b) + 0.3:
                return i
        return None

    if "--align" in sys.argv:
        offset = max((k / 100 for k in range(-300, 301)),
                     key=lambda o: (sum(item_of(t - o) is not None for t, _ in heard), -abs(o)))
        heard = [(t - offset, word) for t, word in heard]
    got, stray = {}, 0
    for t, word in heard:
        for i, (a, b, _, _) in enumerate(truth):
            if float(a) <= t < float(b) + 0.3:
                got.setdefault(i, []).append(word)
                break
        else:
            stray += 1
    count = {"word": 0, "-out": 0, "-noise": 0}
    right = outside = noise = twice = 0
    for i, (_, _, label, path) in enumerate(truth):
        said = got.get(i, [])
        twice += 1 if len(said) > 1 else 0
        if label == "-out":
            count["-out"] += 1
            outside += 1 if said else 0
        elif label == "-noise":
            count["-noise"] += 1
            noise += 1 if said else 0
        else:
            count["word"] += 1
            right += 1 if said == [label] else 0
    print(f"right {right} of {count['word']}; outside {outside} of {count['-out']}; "
          f"noise {noise} of {count['-noise']}; twice {twice}; stray {stray}")
    for i, (_, _, label, path) in enumerate(truth):
        said = got.get(i, [])
        if (label.startswith("-") and said) or (not label.startswith("-") and said != [label]):
            print(f"  {label} {path}: {' '.join(said) or 'nothing'}")


if __name__ == "__main__":
    main()
