#!/usr/bin/env python3
"""CPU and delay of the real sound devices, through a private PulseAudio server.

    tests/bench/real_devices.py TAMRIN [--seconds S] [--idle-seconds S] [--trials N]

Needs the server of tests/cli/lib/pulse.sh running (PULSE_SERVER and the rest in the
environment; ./run bench starts one). Prints, in one table:

  * CPU seconds (user + sys, all threads) per second of real-time recording and of playback,
    for tamrin and for sox's rec and play on the same devices, and their ratio. Each figure is
    the difference of a long and a short run, divided by the difference of their lengths, so
    start-up and exit cancel out.
  * The CPU of an idle stay at the menu, as a share of one core, right after start-up and
    after a recording.
  * The delay from a word's end at the virtual microphone to the end of the recording that
    holds it, beyond the end-point rule's own wait. The word's end "at the microphone" is when
    a lean client (parec, 2 ms latency) sees it arrive.
"""

import argparse
import array
import os
import resource
import select
import subprocess
import sys
import tempfile
import time
import wave

RATE = 8000


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


class Program:
    """A program driven through a pipe, its standard output read as it comes."""

    def __init__(self, argv, env=None):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)
        self.seen = b""

    def send(self, keys):
        self.proc.stdin.write(keys.encode())
        self.proc.stdin.flush()

    def wait_for(self, text, timeout=20.0):
        """Reads until text has appeared (after what was seen so far); returns the time."""
        want = text.encode()
        deadline = time.monotonic() + timeout
        while want not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("timed out waiting for %r; saw %r" % (text, self.seen[-300:]))
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    raise RuntimeError("program ended before %r" % text)
                self.seen += chunk
        at = time.monotonic()
        self.seen = self.seen[self.seen.index(want) + len(want):]
        return at

    def finish(self):
        self.send("0")
        self.proc.stdin.close()
        self.proc.wait(timeout=20)


MENU = "Please enter your choice: "


def cpu_of_tamrin_recording(tamrin, seconds):
    """CPU of a run whose recording lasts `seconds` (silence, ended by a key)."""
    before = child_cpu()
    p = Program([tamrin, "--display", "none"])
    p.wait_for(MENU)
    p.send("2")
    p.wait_for("Say something to microphone.")
    time.sleep(seconds)
    p.send(" ")
    p.wait_for("Your voice is too short.")
    p.wait_for(MENU)
    p.finish()
    return child_cpu() - before


def cpu_of_tamrin_playback(tamrin, voc):
    before = child_cpu()
    p = Program([tamrin, "--display", "none"])
    p.wait_for(MENU)
    p.send("5%s\n" % voc)
    p.wait_for(MENU)
    p.send("4")
    p.wait_for("Play voice now...")
    p.wait_for(MENU, timeout=60)
    p.finish()
    return child_cpu() - before


def cpu_of(argv):
    before = child_cpu()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return child_cpu() - before


def per_second(run, short, long):
    """CPU per second of sound: the difference of a long and a short run."""
    return (run(long) - run(short)) / (long - short)


def idle_cpu(tamrin, seconds, after_recording):
    p = Program([tamrin, "--display", "none"])
    p.wait_for(MENU)
    if after_recording:
        p.send("2")
        p.wait_for("Say something to microphone.")
        time.sleep(0.5)
        p.send(" ")
        p.wait_for(MENU)
    # The stay itself, from the process's own account, not the children's.
    stat_before = process_cpu(p.proc.pid)
    time.sleep(seconds)
    stat_after = process_cpu(p.proc.pid)
    p.finish()
    return (stat_after - stat_before) / seconds


def process_cpu(pid):
    """CPU seconds (user + sys) of a running process, its ended threads included."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def speech_end(samples):
    """The end of the last stretch of 80 samples that the end-point rule calls loud (energy
    above 200 in the card's 8-bit units), from 16-bit samples; -1 for none."""
    window = 80
    energy = 0
    last = -1
    for i, x in enumerate(samples):
        energy += abs(x) >> 8
        if i >= window:
            energy -= abs(samples[i - window]) >> 8
        if i >= window - 1 and energy > 200:
            last = i
    return last


def end_delay(tamrin, word16, work):
    """Seconds from the word's end at the microphone to the end of its recording, less the
    end-point rule's own wait."""
    parec = subprocess.Popen(["parec", "-d", "mic", "--rate=%d" % RATE, "--channels=1",
                              "--format=s16le", "--latency-msec=2", "--raw"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    heard = array.array("h")
    arrival = []  # (index of the first sample of a chunk, time it arrived)

    def drain(until):
        while True:
            left = until - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([parec.stdout], [], [], left)
            if ready:
                chunk = os.read(parec.stdout.fileno(), 64)
                arrival.append((len(heard), time.monotonic()))
                usable = len(chunk) - len(chunk) % 2
                heard.frombytes(chunk[:usable])

    p = Program([tamrin, "--display", "none"])
    p.wait_for(MENU)
    p.send("2")
    p.wait_for("Say something to microphone.")
    drain(time.monotonic() + 0.3)
    subprocess.Popen(["paplay", "-d", "micfeed", word16],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Read the program's output and the microphone's stream together until the recording ends.
    want = b"Get feature now..."
    ended = None
    while ended is None:
        ready, _, _ = select.select([parec.stdout, p.proc.stdout], [], [], 10)
        if not ready:
            raise RuntimeError("the recording did not end")
        if parec.stdout in ready:
            chunk = os.read(parec.stdout.fileno(), 64)
            arrival.append((len(heard), time.monotonic()))
            heard.frombytes(chunk[: len(chunk) - len(chunk) % 2])
        if p.proc.stdout in ready:
            p.seen += os.read(p.proc.stdout.fileno(), 4096)
            if want in p.seen:
                ended = time.monotonic()
    drain(time.monotonic() + 0.2)
    parec.terminate()
    parec.wait()
    p.seen = p.seen[p.seen.index(want):]
    p.wait_for("first.")  # "You must train a template first."
    p.send(" ")
    p.wait_for(MENU)
    saved = os.path.join(work, "rec.voc")
    p.send("6%s\n" % saved)
    p.wait_for(MENU)
    p.finish()
    # The recording, as 16-bit samples at the card's rate.
    wav = os.path.join(work, "rec.wav")
    subprocess.run(["sox", saved, "-b", "16", wav], check=True)
    with wave.open(wav) as w:
        rec = array.array("h", w.readframes(w.getnframes()))
    rec_end = speech_end(rec)
    mic_end = speech_end(heard)
    # When the word's end reached the lean client.
    mic_end_at = next(t for first, t in reversed(arrival) if first <= mic_end)
    # The rule's own wait: it ends once the first sample of the 12th block after the last loud
    # one has come in (eleven quiet blocks, each examined when the next begins).
    loud = [b for b in range(len(rec) // 80)
            if sum(abs(x) >> 8 for x in rec[80 * b:80 * b + 80]) > 200]
    rule_end = (loud[-1] + 12) * 80
    rule_wait = (rule_end - rec_end) / RATE
    return ended - mic_end_at - rule_wait, rule_wait


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tamrin")
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--idle-seconds", type=float, default=60.0)
    ap.add_argument("--trials", type=int, default=5)
    args = ap.parse_args()
    if "PULSE_SERVER" not in os.environ:
        sys.exit("real_devices: no sound server (PULSE_SERVER); ./run bench starts one")
    tamrin = os.path.abspath(args.tamrin)
    long_s = args.seconds
    short_s = 1.0
    work = tempfile.mkdtemp(prefix="voice-bench-")

    # A sound for playback: 5 s (the card's 40000 samples at 8000 Hz), and the same for sox.
    tone = array.array("b", (int(60 * ((i // 20) % 2 * 2 - 1)) for i in range(40000)))
    voc = os.path.join(work, "long.voc")
    raw8 = os.path.join(work, "long.wav")
    with wave.open(raw8, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(RATE)
        w.writeframes(bytes((x + 128) & 0xFF for x in tone))
    subprocess.run(["sox", raw8, voc], check=True)
    short_wav = os.path.join(work, "short.wav")
    subprocess.run(["sox", raw8, short_wav, "trim", "0", "1"], check=True)
    short_voc = os.path.join(work, "short.voc")
    subprocess.run(["sox", short_wav, short_voc], check=True)

    rows = []
    ours = per_second(lambda s: cpu_of_tamrin_recording(tamrin, s), short_s, long_s)
    theirs = per_second(lambda s: cpu_of(["rec", "-q", "-r", str(RATE), "-c", "1",
                                          os.path.join(work, "sox.wav"), "trim", "0", str(s)]),
                        short_s, long_s)
    rows.append(("recording", ours, theirs))
    ours = (cpu_of_tamrin_playback(tamrin, voc) - cpu_of_tamrin_playback(tamrin, short_voc)) / 4.0
    theirs = (cpu_of(["play", "-q", raw8]) - cpu_of(["play", "-q", short_wav])) / 4.0
    rows.append(("playback", ours, theirs))
    print("%-10s %14s %14s %8s" % ("", "tamrin CPU-s/s", "sox CPU-s/s", "ratio"))
    for name, a, b in rows:
        print("%-10s %14.4f %14.4f %8.2f" % (name, a, b, a / b if b > 0 else float("nan")))

    idle = idle_cpu(tamrin, args.idle_seconds, False)
    print("idle at the menu after start-up: %.4f %% of a core over %.0f s"
          % (100 * idle, args.idle_seconds))
    idle = idle_cpu(tamrin, args.idle_seconds, True)
    print("idle at the menu after a recording: %.4f %% of a core over %.0f s"
          % (100 * idle, args.idle_seconds))

    # A sustained word, 16-bit at 48000 Hz, with silence after it.
    espeak = os.path.join(work, "word.wav")
    subprocess.run(["espeak-ng", "-a", "180", "-w", espeak, "zero"], check=True)
    word16 = os.path.join(work, "word16.wav")
    subprocess.run(["sox", espeak, "-b", "16", "-r", "48000", word16, "pad", "0", "1.5"],
                   check=True, stderr=subprocess.DEVNULL)
    delays = []
    for _ in range(args.trials):
        extra, rule = end_delay(tamrin, word16, work)
        delays.append(extra)
    delays.sort()
    print("end of a word to the end of its recording, beyond the rule's own wait (%.0f ms): "
          "median %.1f ms, min %.1f ms, max %.1f ms over %d trials"
          % (1000 * rule, 1000 * delays[len(delays) // 2], 1000 * delays[0], 1000 * delays[-1],
             len(delays)))


if __name__ == "__main__":
    main()
