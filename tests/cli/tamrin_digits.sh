# The recogniser end to end: the ten digits spoken by espeak-ng train ten templates through the
# file microphone, then each digit, spoken again at another speed and pitch, is recognised.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox convert

bash "$SRC_DIR/tools/demo.sh" "$TAMRIN" --screen "$work/shots" >"$work/result"
cat "$work/result"
right=$(sed -n 's/^recognised: \([0-9]*\) of 10$/\1/p' "$work/result")
[ "${right:-0}" -ge 9 ] || fail "only ${right:-0} of 10 digits recognised"

# Every training and every test showed its waveform: twenty screens, each with the caption at
# the top left and the waveform across the middle of the screen.
shots=("$work"/shots/screen-*.png)
[ "${#shots[@]}" -eq 20 ] || fail "expected 20 screens, found ${#shots[@]}"
for shot in "${shots[@]}"; do
    [ "$(identify -format '%wx%h' "$shot")" = 640x480 ] || fail "$shot is not 640x480"
    caption=$(convert "$shot" -crop 160x8+0+0 +repage -format '%[fx:mean>0?1:0]' info:)
    [ "$caption" = 1 ] || fail "$shot has no caption at the top left"
    # The waveform fills the middle band (rows 111 to 367) and spans most of the width.
    columns=$(convert "$shot" -crop 640x257+0+111 +repage -threshold 1% -scale 640x1! \
              -threshold 1% -format '%[fx:mean]' info:)
    awk -v c="$columns" 'BEGIN { exit !(c > 0.5) }' || fail "$shot: the waveform covers only $columns of the width"
done

# A second voice against the first voice's templates (reported, not judged).
bash "$SRC_DIR/tools/demo.sh" "$TAMRIN" --test-voice en-us | tail -n 1 | sed 's/^/second voice (en-us): /'
echo "digits: $right of 10 recognised"
