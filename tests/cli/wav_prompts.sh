# A name ending in .wav at tamrin's load and save prompts: key 5 loads a WAV file that sox made
# (16-bit 44100 Hz stereo, at the nearest card rate, 43478 Hz), key 6 saves it to out.WAV, and
# sox reads out.WAV as 8-bit unsigned mono at that rate with the 40000 samples loaded.
source "$(dirname "$0")/lib/common.sh"
need sox
cd "$work"
sox -n -r 44100 -c 2 -b 16 in.wav synth 2 sine 440 sine 660
printf '5in.wav\n6out.WAV\n0' | timeout 20 "$TAMRIN" --display none --speaker "$work/spk" \
    >"$work/out" 2>"$work/err" || fail "exit status $?"
# The 2 s file is more than the 40000 samples: one line says what was kept.
[ "$(cat "$work/err")" = "tamrin: in.wav: kept only the first 0.92 s of 2.00 s (the sound holds at most 40000 samples, 0.92 s at 43478 Hz)" ] ||
    { cat "$work/err" >&2; fail "standard error is not the one line of the cut load"; }
! grep -q 'error' "$work/out" || fail "the load or the save failed"
[ "$(sox --i -r out.WAV) $(sox --i -c out.WAV) $(sox --i -b out.WAV) $(sox --i -e out.WAV)" = \
    "43478 1 8 Unsigned Integer PCM" ] || fail "out.WAV: $(sox --i out.WAV)"
[ "$(sox out.WAV -t raw -e signed -b 8 - | wc -c)" -eq 40000 ] || fail "out.WAV holds no 40000 samples"
