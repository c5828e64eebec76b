#!/usr/bin/env python3
"""CPU and delay of the real sound devices, through a private sound server.

    tests/bench/real_devices.py TAMRIN [--seconds S] [--idle-seconds S] [--trials N]
                                [--server-pids PID,...] [--label NAME] [--only PART,...]
                                [--clients NAME,...]

Needs a server of tests/cli/lib/pulse.sh or pipewire.sh running (PULSE_SERVER and the rest in
the environment; ./run bench starts them); --server-pids names its processes. Prints, in one
table, each figure the median of the trials:

  * CPU seconds (time on a CPU, all threads) per second of real-time recording (waiting for
    speech, and with a loud sound at the microphone) and of playback, over a window of a
    running client: tamrin on its native client and on SDL2, sox's rec and play (and sox -d,
    which converts the device's rate and channels), parec at 10 ms latency and pacat on the same
    devices, as ratios to sox's rec or play; the client's wake-ups (context
    switches of all its threads) a second; and the server's own CPU meanwhile.
  * Start-up to the menu and out (standard input at its end), native client and SDL2.
  * The CPU of an idle stay at the menu, as a share of one core, right after start-up and
    after a recording.
  * The delay from a word's end at the virtual microphone to the end of the recording that
    holds it, beyond the end-point rule's own wait, for a spoken word and for a tone, each cut
    80 ms after its end. No other client records the microphone's source (a client of lower
    latency would set the source's for tamrin too): the word's end "at the microphone" is the
    player's drain, less the file's quiet tail.

--only picks some of these parts (all by default): recording, playback, startup, idle, delay;
--clients keeps only the clients of those names (comma-separated; sox always stays, the ratios
need it).
"""

import argparse
import array
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import wave

RATE = 8000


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


def process_cpu(pid):
    """CPU seconds of a running process: its threads' time on a CPU to the nanosecond
    (/proc/PID/task/*/schedstat), which the windows below need: the clock ticks of
    /proc/PID/stat come in steps of 10 ms, 0.002 CPU-s/s over a window of 5 s, as large as
    what is measured. Where the kernel keeps no schedstat, those ticks (user + sys)."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    total += int(f.read().split()[0])
            except FileNotFoundError:
                pass  # a thread that ended meanwhile
        return total / 1e9
    except (FileNotFoundError, IndexError, ValueError):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def process_wakeups(pid):
    """Context switches (voluntary and not) of all the threads of a running process."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def measure(pid, server_pids, seconds):
    """(CPU-s/s of pid, its wake-ups a second, CPU-s/s of the server's processes)."""
    pids = [pid] + list(server_pids)
    before = [(process_cpu(p), process_wakeups(p)) for p in pids]
    t0 = time.monotonic()
    time.sleep(seconds)
    after = [(process_cpu(p), process_wakeups(p)) for p in pids]
    dt = time.monotonic() - t0
    cpu = [(a[0] - b[0]) / dt for a, b in zip(after, before)]
    return cpu[0], (after[0][1] - before[0][1]) / dt, sum(cpu[1:])


class Client:
    """One client of the server in a steady state: tamrin driven to a recording or a playback,
    or a plain program."""

    def __init__(self, what, env=None):
        self.program = None
        self.proc = None
        if what[0] == "tamrin-record":
            self.program = Program([what[1], "--display", "none"], env=env)
            self.program.wait_for(MENU)
            self.program.send("2")
            self.program.wait_for("Say something to microphone.")
            self.pid = self.program.proc.pid
        elif what[0] == "tamrin-play":
            self.program = Program([what[1], "--display", "none"], env=env)
            self.program.wait_for(MENU)
            self.program.send("5%s\n" % what[2])
            self.program.wait_for(MENU)
            # Through a pipe "Play voice now..." comes out only at the next wait for a key, after
            # the playback: the window starts from the key.
            self.program.send("4")
            self.pid = self.program.proc.pid
        else:
            self.proc = subprocess.Popen(what, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.pid = self.proc.pid

    def end(self, recording):
        if self.program is not None:
            if recording:
                # A key ends the recording; one that holds sound is then refused (no template
                # yet), and a key more brings the menu.
                self.program.send(" ")
                self.program.wait_for("\n", timeout=30)
                deadline = time.monotonic() + 30
                while MENU.encode() not in self.program.seen:
                    if b"first." in self.program.seen:
                        self.program.seen = b""
                        self.program.send(" ")
                    if time.monotonic() > deadline:
                        raise RuntimeError("no menu after the recording")
                    ready, _, _ = select.select([self.program.proc.stdout], [], [], 1)
                    if ready:
                        self.program.seen += os.read(self.program.proc.stdout.fileno(), 4096)
            else:
                self.program.wait_for(MENU, timeout=60)
            self.program.finish()
        else:
            self.proc.terminate()
            self.proc.wait()


def steady_figures(what, seconds, server_pids, word=None, env=None):
    """The figures of a client over `seconds`, from 0.7 s after it started; with word, that
    sound plays into the microphone meanwhile (it must outlast the window)."""
    client = Client(what, env)
    time.sleep(0.4)
    feeder = None
    if word is not None:
        feeder = subprocess.Popen(["paplay", "-d", "micfeed", word],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    figures = measure(client.pid, server_pids, seconds)
    if feeder is not None:
        feeder.wait()
    client.end(what[0] == "tamrin-record")
    return figures


def median_figures(run, trials):
    results = [run() for _ in range(trials)]
    return tuple(sorted(r[i] for r in results)[len(results) // 2] for i in range(3))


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


def startup(tamrin, env, trials):
    """Seconds from the start to the menu and out (standard input at its end): the median."""
    times = []
    for _ in range(trials):
        t0 = time.monotonic()
        subprocess.run([tamrin, "--display", "none"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        times.append(time.monotonic() - t0)
    times.sort()
    return times[len(times) // 2]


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


def ended_at(proc):
    """A list that receives the time proc ends, from a thread that waits for it."""
    at = []

    def wait():
        proc.wait()
        at.append(time.monotonic())

    threading.Thread(target=wait, daemon=True).start()
    return at


def end_delay(tamrin, sound, tail, work, env=None):
    """Seconds from the word's end at the microphone to the end of its recording, less the
    end-point rule's own wait; and that wait. The player (paplay, into micfeed) is the only
    client of the microphone's sink, tamrin the only one of its source: the player's drain, the
    moment the sink took the file's last sample, less the file's quiet tail after the word, is
    when the word's end reached the microphone. The player asks for a long latency (200 ms),
    so the server's cycle is the one tamrin's stream asks for, and the drain falls within that
    cycle (at most 5.3 ms on PipeWire, 2 ms on PulseAudio, while the word ends)."""
    p = Program([tamrin, "--display", "none"], env=env)
    p.wait_for(MENU)
    p.send("2")
    p.wait_for("Say something to microphone.")
    time.sleep(0.3)
    player = subprocess.Popen(["paplay", "-d", "micfeed", "--latency-msec=200", sound],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    drained = ended_at(player)
    want = b"Get feature now..."
    ended = None
    while ended is None:
        ready, _, _ = select.select([p.proc.stdout], [], [], 10)
        if not ready:
            raise RuntimeError("the recording did not end")
        p.seen += os.read(p.proc.stdout.fileno(), 4096)
        if want in p.seen:
            ended = time.monotonic()
    player.wait()
    time.sleep(0.01)
    p.seen = p.seen[p.seen.index(want):]
    p.wait_for("first.")  # "You must train a template first."
    p.send(" ")
    p.wait_for(MENU)
    saved = os.path.join(work, "rec.voc")
    p.send("6%s\n" % saved)
    p.wait_for(MENU)
    p.finish()
    if not drained or drained[0] > ended:
        raise RuntimeError("the player drained after the recording ended: a longer tail?")
    # The recording, as 16-bit samples at the card's rate.
    wav = os.path.join(work, "rec.wav")
    subprocess.run(["sox", saved, "-b", "16", wav], check=True)
    with wave.open(wav) as w:
        rec = array.array("h", w.readframes(w.getnframes()))
    rec_end = speech_end(rec)
    # The rule's own wait: it ends once the 12th block after the last loud one, L, is complete
    # (eleven quiet blocks, each examined when the next has come in): after block L + 12.
    loud = [b for b in range(len(rec) // 80)
            if sum(abs(x) >> 8 for x in rec[80 * b:80 * b + 80]) > 200]
    rule_end = (loud[-1] + 13) * 80
    rule_wait = (rule_end - rec_end) / RATE
    return ended - (drained[0] - tail) - rule_wait, rule_wait


def word_with_tail(source, out, work, tail_s):
    """source cut tail_s after its speech ends (as speech_end finds it at the card's rate), as
    16-bit 48000 Hz mono; returns the tail's length in seconds."""
    at8k = os.path.join(work, "cut8k.wav")
    subprocess.run(["sox", source, "-b", "16", "-r", str(RATE), "-c", "1", at8k], check=True,
                   stderr=subprocess.DEVNULL)
    with wave.open(at8k) as w:
        end = speech_end(array.array("h", w.readframes(w.getnframes())))
    length = (end + 1) / RATE + tail_s
    subprocess.run(["sox", source, "-b", "16", "-r", "48000", "-c", "1", out, "pad", "0", "1",
                    "trim", "0", "%.6f" % length], check=True, stderr=subprocess.DEVNULL)
    return tail_s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tamrin")
    ap.add_argument("--seconds", type=float, default=5.0)
    ap.add_argument("--idle-seconds", type=float, default=20.0)
    ap.add_argument("--trials", type=int, default=5)
    ap.add_argument("--server-pids", default="")
    ap.add_argument("--label", default="PulseAudio")
    ap.add_argument("--only", default="recording,playback,startup,idle,delay")
    ap.add_argument("--clients", default="")
    args = ap.parse_args()
    parts = set(args.only.split(","))
    unknown = parts - {"recording", "playback", "startup", "idle", "delay"}
    if unknown:
        sys.exit("real_devices: no such part: %s" % ", ".join(sorted(unknown)))
    picked = tuple(x for x in args.clients.split(",") if x)
    if "PULSE_SERVER" not in os.environ:
        sys.exit("real_devices: no sound server (PULSE_SERVER); ./run bench starts one")
    tamrin = os.path.abspath(args.tamrin)
    server = [int(x) for x in args.server_pids.split(",") if x]
    work = tempfile.mkdtemp(prefix="voice-bench-")
    try:
        run(args, parts, picked, tamrin, server, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(args, parts, picked, tamrin, server, work):
    sdl = dict(os.environ, VOICE_AUDIO="sdl")
    window = args.seconds

    # A sound for playback that outlasts the window (the card's samples at 8000 Hz), as a VOC
    # for tamrin and a WAV and raw file for the others; and a loud one for the microphone.
    length = int(RATE * (window + 2.5))
    tone = array.array("b", (int(60 * ((i // 20) % 2 * 2 - 1)) for i in range(length)))
    wav8 = os.path.join(work, "long.wav")
    with wave.open(wav8, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(RATE)
        w.writeframes(bytes((x + 128) & 0xFF for x in tone))
    raw8 = os.path.join(work, "long.raw")
    with open(raw8, "wb") as f:
        f.write(bytes((x + 128) & 0xFF for x in tone))
    voc = os.path.join(work, "long.voc")
    subprocess.run(["sox", wav8, voc], check=True)
    loud = os.path.join(work, "loud.wav")
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", loud, "synth",
                    str(window + 1.0), "sine", "300-900", "vol", "0.5"], check=True)

    rec_clients = [
        ("tamrin", ("tamrin-record", tamrin), None),
        ("tamrin SDL2", ("tamrin-record", tamrin), sdl),
        ("sox rec", ("rec", "-q", "-r", str(RATE), "-c", "1", "-t", "raw", "/dev/null"), None),
        # sox converting the device's own rate and channels to the card's.
        ("sox -d", ("sox", "-q", "-d", "-r", str(RATE), "-c", "1", "-t", "raw", "/dev/null"),
         None),
        ("parec 10 ms", ("parec", "--latency-msec=10", "--rate=%d" % RATE, "--channels=1",
                         "--format=u8", "--raw", "/dev/null"), None),
    ]
    play_clients = [
        ("tamrin", ("tamrin-play", tamrin, voc), None),
        ("tamrin SDL2", ("tamrin-play", tamrin, voc), sdl),
        ("sox play", ("play", "-q", wav8), None),
        ("pacat", ("pacat", "--rate=%d" % RATE, "--channels=1", "--format=u8", raw8), None),
    ]
    print("%s, medians of %d windows of %.0f s (CPU-s/s: time on a CPU, all threads)"
          % (args.label, args.trials, window))
    print("%-22s %-12s %10s %9s %10s %12s" % ("", "client", "CPU-s/s", "/ sox", "wake-ups/s",
                                             "server CPU"))
    for kind, clients, word in (("recording, waiting", rec_clients, None),
                                ("recording, a sound", rec_clients, loud),
                                ("playback", play_clients, None)):
        if kind.split(",")[0] not in parts:
            continue
        figures = []
        for name, what, env in clients:
            if picked and name not in picked and not name.startswith("sox"):
                continue
            figures.append((name, median_figures(
                lambda: steady_figures(what, window, server, word, env), args.trials)))
        sox = next(f for n, f in figures if n.startswith("sox"))[0]  # rec, or play
        for name, (cpu, wakeups, server_cpu) in figures:
            print("%-22s %-12s %10.4f %9.2f %10.0f %12.4f"
                  % (kind, name, cpu, cpu / sox if sox > 0 else float("nan"), wakeups,
                     server_cpu))
            kind = ""
        # Waiting for speech, tamrin's native client against sox -d: the goal is at most its
        # CPU and wake-ups, and no more of the server's CPU than for it.
        mine = dict(figures)
        if clients is rec_clients and word is None and "tamrin" in mine and "sox -d" in mine:
            ratios = [a / b if b > 0 else float("nan")
                      for a, b in zip(mine["tamrin"], mine["sox -d"])]
            print("%-22s tamrin / sox -d: CPU %.2f, wake-ups %.2f, server CPU %.2f "
                  "(goal: at most 1 each)" % ("", *ratios))
    sys.stdout.flush()

    if "startup" in parts:
        print("start-up to the menu and out: %.1f ms (SDL2: %.1f ms), medians of 21"
              % (1000 * startup(tamrin, None, 21), 1000 * startup(tamrin, sdl, 21)))
    if "idle" in parts:
        idle = idle_cpu(tamrin, args.idle_seconds, False)
        print("idle at the menu after start-up: %.4f %% of a core over %.0f s"
              % (100 * idle, args.idle_seconds))
        idle = idle_cpu(tamrin, args.idle_seconds, True)
        print("idle at the menu after a recording: %.4f %% of a core over %.0f s"
              % (100 * idle, args.idle_seconds))
    if "delay" not in parts:
        return

    # A word and a tone, each cut a little after its end: the player drains while the rule
    # waits out its quiet blocks.
    espeak = os.path.join(work, "word.wav")
    subprocess.run(["espeak-ng", "-a", "180", "-w", espeak, "zero"], check=True)
    word16 = os.path.join(work, "word16.wav")
    tone = os.path.join(work, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "0.5",
                    "sine", "440", "vol", "0.5"], check=True)
    tone16 = os.path.join(work, "tone16.wav")
    tail = 0.08
    sounds = (("a word", word16, word_with_tail(espeak, word16, work, tail)),
              ("a tone", tone16, word_with_tail(tone, tone16, work, tail)))
    goal = {"PulseAudio": 5, "PipeWire": 12}.get(args.label)
    for name, sound, tail in sounds:
        for client, env in (("native", None), ("SDL2", sdl)):
            if picked and (client == "native" and "tamrin" not in picked or
                           client == "SDL2" and "tamrin SDL2" not in picked):
                continue
            delays = []
            for _ in range(args.trials):
                extra, rule = end_delay(tamrin, sound, tail, work, env)
                delays.append(extra)
            delays.sort()
            print("end of %s to the end of its recording (%s), beyond the rule's own wait "
                  "(%.0f ms, after block L+12): median %.1f ms, min %.1f ms, max %.1f ms over "
                  "%d trials%s" % (name, client, 1000 * rule, 1000 * delays[len(delays) // 2],
                                   1000 * delays[0], 1000 * delays[-1], len(delays),
                                   "; goal (native) under %d ms" % goal
                                   if goal and client == "native" else ""))


if __name__ == "__main__":
    main()
