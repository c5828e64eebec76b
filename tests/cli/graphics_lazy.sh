# A program that shows no picture never reaches for the display: with DISPLAY naming an X
# display whose socket we listen on, start-up and a key in text mode make no connection to it,
# while a plot display does (and, finding no real X server there, shows nothing).
source "$(dirname "$0")/lib/common.sh"
need python3
SHOW="$TOOLS_DIR/showwave"

# Prints the number of connections to a fresh X display socket made while ARGS run with the
# key "x" on standard input, and the run's time in ms.
connections() {  # connections SHOWWAVE-ARGS...
    python3 - "$SHOW" "$@" <<'PY'
import os, socket, subprocess, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
for n in range(737, 800):  # the abstract socket that X clients on Linux try first
    try:
        s.bind("\0/tmp/.X11-unix/X%d" % n)
        break
    except OSError:
        continue
s.listen(8)
s.setblocking(False)
env = dict(os.environ, DISPLAY=":%d" % n)
for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
    env.pop(name, None)
start = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, env=env)
p.stdin.write(b"x")
p.stdin.close()
count = 0
while time.monotonic() - start < 20:
    try:
        c, _ = s.accept()
        count += 1
        c.close()  # no X server here: the client gives up
    except BlockingIOError:
        if p.poll() is not None:
            break
        time.sleep(0.005)
if p.poll() is None:
    p.kill()
print(count, "%.0f" % ((time.monotonic() - start) * 1000))
PY
}

# Every check below says how it went and the script goes on, so that one run shows all that fail;
# the exit status is that of all of them.
set +e +o pipefail
failed=0
read -r text_mode text_ms < <(connections --no-plot)
echo "text mode: $text_mode connections, $text_ms ms"
[ "$text_mode" = "0" ] || { echo "FAILED: text mode reached for the display"; failed=1; }
read -r shown shown_ms < <(connections)
echo "plot display: $shown connections, $shown_ms ms"
[ "$shown" != "0" ] || { echo "FAILED: the plot display did not look for a display"; failed=1; }
exit $failed
