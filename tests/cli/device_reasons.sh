# The real devices when SDL's audio starts but a device does not open: the line that says so
# carries SDL's reason. SDL's "disk" driver is the device here: it records from the file
# SDL_DISKAUDIOFILEIN and plays into SDL_DISKAUDIOFILE, and a path it cannot open is the fault.
source "$(dirname "$0")/lib/common.sh"
cd "$work"

cases=(
    "2 x0|SDL_DISKAUDIOFILEIN=$work/none/in.raw|no microphone (|): the card hears silence"
    "4 0|SDL_DISKAUDIOFILE=$work/none/out.raw|no loudspeaker (|): playback goes nowhere"
)
for c in "${cases[@]}"; do
    IFS='|' read -r keys setting before after <<<"$c"
    status=0
    printf '%s' "$keys" | env SDL_AUDIODRIVER=disk "$setting" timeout 20 "$TAMRIN" --display none \
        >out 2>err || status=$?
    [ "$status" -eq 0 ] || fail "keys '$keys': status $status"
    # The device's line; after a recording the take's reason may follow (it heard silence).
    grep -v '^tamrin: nothing reached' err >err1 || true
    [ "$(wc -l <err1)" -eq 1 ] || fail "keys '$keys': $(cat err)"
    line=$(cat err1)
    reason=${line#"tamrin: $before"}
    reason=${reason%"$after"}
    [ "$line" = "tamrin: $before$reason$after" ] || fail "keys '$keys': '$line'"
    [ -n "$reason" ] || fail "keys '$keys': the reason is empty: '$line'"
    echo "said: $line"
done
