#!/usr/bin/env python3
"""Builds a corpus of the ten digits spoken by the synthetic voices of this machine.

    tools/make_corpus.py OUT [--voices NAME,NAME,...] [--conditions NAME,NAME,...]

OUT/VOICE/LABEL/CONDITION.wav: one tameval folder for each voice (a speaker-dependent corpus),
the labels 0 to 9, each word in every condition below. The voices are espeak-ng's English
voice with some of its variants, and flite's and festival's voices when they are installed.
The "a-train", "b-train" and "c-train" takes come first in name order: tameval's first take
of each label (or first three, --takes-per-word 3) trains, the rest are tested.

The same machine and engines give the same files, byte for byte: the engines are run with
fixed settings, sox with its repeatable mode and no dither, and the noise comes from Python's
random generator seeded with the take's own name.

Each take is the word as the engine speaks it, trimmed of the engine's own silence, then
changed by its condition (tempo and pitch through sox), scaled to a peak level (clipped at full
scale), with 0.4 s of
silence before it and 0.8 s after it, white noise added over the word or over the whole take
at a ratio to the word's RMS level, and written as 16-bit mono at the engine's rate.
"""

import argparse
import array
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave
import zlib

WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]

# (engine, voice): the voices used when installed.
ESPEAK = ["en+m1", "en+m3", "en+m7", "en+f2", "en+f4", "en-us", "en+klatt2", "en-gb-x-rp"]
FLITE = ["kal16", "awb", "rms", "slt"]
FESTIVAL = ["kal_diphone"]

# name: (sox effects, peak level in dB against full scale (above it: clipped), noise where ("word",
# "all" or None), noise level in dB below the word's RMS level). The usual level is a peak at
# -1 dB, as tools/speak_words.sh makes words.
CONDITIONS = {
    "a-train": ([], -1, None, 0),
    "b-train": (["tempo", "0.95"], -1, None, 0),
    "c-train": (["pitch", "40"], -1, None, 0),
    "slow": (["tempo", "0.8"], -1, None, 0),
    "fast": (["tempo", "1.25"], -1, None, 0),
    "high": (["pitch", "300"], -1, None, 0),
    "low": (["pitch", "-300"], -1, None, 0),
    "loud": ([], 6, None, 0),  # clipped
    "quiet": ([], -13, None, 0),
    "faint": ([], -19, None, 0),
    "slow-quiet": (["tempo", "0.85"], -13, None, 0),
    "noise20": ([], -1, "word", 20),
    "noise10": ([], -1, "word", 10),
    "fast-noise15": (["tempo", "1.15"], -1, "word", 15),
    "background20": ([], -1, "all", 20),
    "background30": ([], -1, "all", 30),
    "quiet-background20": ([], -13, "all", 20),
    "high-background25": (["pitch", "200"], -1, "all", 25),
}

LEAD_S, TRAIL_S = 0.4, 0.8


def voices():
    found = []
    if shutil.which("espeak-ng"):
        found += [("espeak", v) for v in ESPEAK]
    if shutil.which("flite"):
        listed = subprocess.run(["flite", "-lv"], capture_output=True, text=True).stdout.split()
        found += [("flite", v) for v in FLITE if v in listed]
    if shutil.which("text2wave"):
        for v in FESTIVAL:
            if any(os.path.isdir(os.path.join(root, v))
                   for root in ("/usr/share/festival/voices/english",)):
                found.append(("festival", v))
    return found


def speak(engine, voice, word, out):
    if engine == "espeak":
        subprocess.run(["espeak-ng", "-v", voice, "-s", "160", "-w", out, word], check=True)
    elif engine == "flite":
        subprocess.run(["flite", "-voice", voice, "-t", word, "-o", out], check=True)
    else:
        subprocess.run(["text2wave", "-o", out, "-eval", "(voice_%s)" % voice],
                       input=word, text=True, check=True, capture_output=True)


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2, path
        channels, rate = w.getnchannels(), w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    samples = [data[i] / 32768.0 for i in range(0, len(data), channels)]
    return samples, rate


def write_wav(path, samples, rate):
    data = array.array("h", (max(-32768, min(32767, int(round(s * 32768)))) for s in samples))
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def trimmed(samples):
    peak = max(abs(s) for s in samples) or 1.0
    loud = [i for i, s in enumerate(samples) if abs(s) > 0.02 * peak]
    return samples[loud[0]:loud[-1] + 1] if loud else samples


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / max(1, len(samples)))


def make_take(clean_path, condition, name, rate, tmp, out):
    effects, level_db, where, below_db = CONDITIONS[condition]
    if effects:
        changed = os.path.join(tmp, "changed.wav")
        subprocess.run(["sox", "-R", "-D", clean_path, "-b", "16", changed] + effects, check=True)
        word, _ = read_wav(changed)
    else:
        word, _ = read_wav(clean_path)
    peak = max(abs(s) for s in word) or 1.0
    gain = 10 ** (level_db / 20) / peak
    word = [s * gain for s in word]
    lead, trail = int(LEAD_S * rate), int(TRAIL_S * rate)
    take = [0.0] * lead + word + [0.0] * trail
    if where is not None:
        sigma = rms(word) * 10 ** (-below_db / 20)
        noise = random.Random(zlib.crc32(name.encode()))
        span = range(lead, lead + len(word)) if where == "word" else range(len(take))
        for i in span:
            take[i] += noise.gauss(0.0, sigma)
    write_wav(out, take, rate)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--voices", help="only these voices (comma-separated)")
    parser.add_argument("--conditions", help="only these conditions (comma-separated)")
    args = parser.parse_args()
    chosen = voices()
    if args.voices:
        wanted = args.voices.split(",")
        chosen = [v for v in chosen if v[1] in wanted]
    conditions = list(CONDITIONS)
    if args.conditions:
        conditions = [c for c in conditions if c in args.conditions.split(",")]
    if not chosen or not conditions:
        sys.exit("make_corpus: no voice or no condition to make")
    with tempfile.TemporaryDirectory() as tmp:
        for engine, voice in chosen:
            folder = os.path.join(args.out, voice.replace("+", "-"))
            for label, word in enumerate(WORDS):
                spoken = os.path.join(tmp, "spoken.wav")
                speak(engine, voice, word, spoken)
                samples, rate = read_wav(spoken)
                clean = os.path.join(tmp, "clean.wav")
                write_wav(clean, trimmed(samples), rate)
                os.makedirs(os.path.join(folder, str(label)), exist_ok=True)
                for condition in conditions:
                    name = "%s/%d/%s" % (voice, label, condition)
                    make_take(clean, condition, name, rate, tmp,
                              os.path.join(folder, str(label), condition + ".wav"))
            print("make_corpus: %s (%s)" % (folder, engine), file=sys.stderr)


if __name__ == "__main__":
    main()
