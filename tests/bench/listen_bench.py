#!/usr/bin/env python3
"""tamrin listen on the real microphone: the delay from a word's end to its line, and the CPU
while it waits for speech, through a private sound server.

    tests/bench/listen_bench.py TAMRIN TAMEVAL SRC_DIR [--words N] [--seconds S] [--trials N]

Needs a server of tests/cli/lib/pulse.sh or pipewire.sh running (PULSE_SERVER and the rest in
the environment; ./run bench starts them). The templates are the ten digits of espeak-ng
(tameval templates over tests/cli/lib/make_word_folder.sh's folder); words are played into the
virtual microphone one at a time, a second apart.

  * The delay: from the word's end "at the microphone" (when a lean client, parec at 2 ms
    latency, sees it arrive, as tests/bench/real_devices.py measures it) to the moment the
    word's line can be read on listen's standard output; and that less the end-point rule's
    own wait (its twelve blocks after the last loud one, from the same stream).
  * The CPU while waiting: CPU seconds a second of listen over a window of silence, beside sox's
    rec on the same microphone (real_devices.py's count, all threads, to the nanosecond).
Prints the medians.
"""

import argparse
import array
import os
import select
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from real_devices import RATE, process_cpu, speech_end  # noqa: E402


def word_delay(listen, word):
    """(seconds from the word's end at the microphone to its line, the rule's own wait)."""
    parec = subprocess.Popen(["parec", "-d", "mic", "--rate=%d" % RATE, "--channels=1",
                              "--format=s16le", "--latency-msec=2", "--raw"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    heard = array.array("h")
    arrival = []
    line_at = None
    seen = b""
    start = time.monotonic()
    feeder = None
    while line_at is None or time.monotonic() < line_at + 0.2:
        if feeder is None and time.monotonic() > start + 0.3:
            feeder = subprocess.Popen(["paplay", "-d", "micfeed", word],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if time.monotonic() > start + 10:
            raise RuntimeError("no line for the word")
        ready, _, _ = select.select([parec.stdout, listen.stdout], [], [], 0.05)
        if parec.stdout in ready:
            chunk = os.read(parec.stdout.fileno(), 64)
            arrival.append((len(heard), time.monotonic()))
            heard.frombytes(chunk[: len(chunk) - len(chunk) % 2])
        if listen.stdout in ready:
            seen += os.read(listen.stdout.fileno(), 4096)
            if line_at is None and seen.count(b"\n") > 0:
                line_at = time.monotonic()
    parec.terminate()
    parec.wait()
    feeder.wait()
    mic_end = speech_end(heard)
    mic_end_at = next(t for first, t in reversed(arrival) if first <= mic_end)
    loud = [b for b in range(len(heard) // 80)
            if sum(abs(x) >> 8 for x in heard[80 * b:80 * b + 80]) > 200]
    rule_wait = ((loud[-1] + 13) * 80 - mic_end) / RATE
    return line_at - mic_end_at, rule_wait


def cpu_while_waiting(argv, seconds):
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    time.sleep(0.7)
    before = process_cpu(proc.pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    cpu = (process_cpu(proc.pid) - before) / (time.monotonic() - t0)
    proc.terminate()
    proc.wait()
    return cpu


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tamrin")
    ap.add_argument("tameval")
    ap.add_argument("src_dir")
    ap.add_argument("--words", type=int, default=10)
    ap.add_argument("--seconds", type=float, default=5.0)
    ap.add_argument("--trials", type=int, default=5)
    args = ap.parse_args()
    if "PULSE_SERVER" not in os.environ:
        sys.exit("listen_bench: no sound server (PULSE_SERVER); ./run bench starts one")
    work = tempfile.mkdtemp(prefix="voice-listen-bench-")
    words = os.path.join(work, "words")
    subprocess.run(["bash", os.path.join(args.src_dir, "tests/cli/lib/make_word_folder.sh"),
                    words, "--voices", "en", "--speeds", "140", "--pitches", "50"], check=True)
    templates = os.path.join(work, "t.txt")
    subprocess.run([args.tameval, "templates", words, "-o", templates], check=True,
                   stdout=subprocess.DEVNULL)
    word = os.path.join(work, "word.wav")
    subprocess.run(["sox", os.path.join(words, "3", "v0-en-s140-p50.wav"), "-r", "48000", word],
                   check=True)

    listen = subprocess.Popen([args.tamrin, "listen", "--templates", templates, "--display",
                               "none"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    time.sleep(0.7)
    delays, waits = [], []
    for _ in range(args.words):
        delay, wait = word_delay(listen, word)
        delays.append(delay)
        waits.append(wait)
        time.sleep(0.5)
    listen.terminate()
    listen.wait()
    d, w = median(delays), median(waits)
    beyond = [a - b for a, b in zip(delays, waits)]
    # The rule's wait is reckoned in blocks of the lean client's stream, which lie up to a block
    # (10 ms) off the card's: a word's figure beyond it may come out below 0.
    print("listen: a word's end at the microphone to its line: %.1f ms (median of %d), the "
          "rule's own wait %.1f ms, beyond it %.1f ms (least %.1f, most %.1f)"
          % (1000 * d, len(delays), 1000 * w, 1000 * median(beyond), 1000 * min(beyond),
             1000 * max(beyond)))

    mine = median([cpu_while_waiting([args.tamrin, "listen", "--templates", templates,
                                      "--display", "none"], args.seconds)
                   for _ in range(args.trials)])
    sox = median([cpu_while_waiting(["rec", "-q", "-r", str(RATE), "-c", "1", "-t", "raw",
                                     "/dev/null"], args.seconds)
                  for _ in range(args.trials)])
    print("listen: CPU while waiting for speech %.4f CPU-s/s, sox's rec %.4f (x %.2f), medians "
          "of %d windows of %.0f s" % (mine, sox, mine / sox if sox else float("nan"),
                                       args.trials, args.seconds))


if __name__ == "__main__":
    main()
