# The host libraries that only some runs need are opened when first called, not by the loader:
# no program names them as needed, a program that is started and left opens none of them, and
# the first call of each opens its library and works.
source "$(dirname "$0")/lib/common.sh"
need python3
BRISEL="$BUILD_DIR/brisel"
lazy='libSDL2|libpulse|libsndfile|libsoxr|libchafa|libglib|libcairo|libfftw3'

# What the dynamic loader opens while ARGS run with INPUT on standard input, one name a line.
opened() {  # opened INPUT PROGRAM ARGS...
    local input=$1
    shift
    printf '%b' "$input" | LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$@" >/dev/null 2>&1 || true
    cat "$work"/ld.* | sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u
    rm -f "$work"/ld.*
}

set +e +o pipefail
failed=0
for program in "$TAMRIN" "$BRISEL" "$TAMEVAL" "$TAMVIEW"; do
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -E "$lazy" | tr "\n" " ")
    [ -z "$needed" ] || { echo "FAILED: $(basename "$program") needs $needed at start-up"; failed=1; }
done

# Started and left at once, with a sound server's address and a display in the environment:
# nothing of the devices or the window is loaded.
export PULSE_SERVER="unix:$work/no-server" DISPLAY=:737
for run in "$TAMRIN --display none" "$BRISEL --display none" "$TAMRIN"; do
    # shellcheck disable=SC2086
    loaded=$(opened '' $run | grep -E "$lazy" | tr "\n" " ")
    [ -z "$loaded" ] || { echo "FAILED: '$run' at the menu loaded" $loaded; failed=1; }
done

# The first call of each opens its library: a WAV file load (libsndfile, and libsoxr for its
# rate), the picture in text mode (none), and the devices' list (a client of the server, which
# is absent, then SDL2).
python3 - "$work/word.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(11025)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 5))) for i in range(4000)))
PY
loaded=$(opened "5$work/word.wav\n0" "$TAMRIN" --display none)
for library in libsndfile libsoxr; do
    grep -q "^$library" <<<"$loaded" || { echo "FAILED: a WAV load did not open $library"; failed=1; }
done
if grep -qE 'libSDL2|libpulse' <<<"$loaded"; then
    echo "FAILED: a WAV load opened a sound device's library"
    failed=1
fi
loaded=$(opened '' "$TAMRIN" --list-devices)
for library in libpulse libSDL2; do
    grep -q "^$library" <<<"$loaded" || { echo "FAILED: --list-devices did not open $library"; failed=1; }
done
exit $failed
