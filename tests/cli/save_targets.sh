# Key 6 replaces only a regular file the user may write: a FIFO, a device node and a file of mode
# 444 are refused with the save's one line and left as they were, for root too; a link is
# followed to its file and stays a link; as user 65534, root's file of mode 644 in a folder
# anyone may write is refused as well.
source "$(dirname "$0")/lib/common.sh"
root=false
[ "$(id -u)" -eq 0 ] && root=true
mkdir -m 0777 "$work/d"
chmod 0755 "$work"
cd "$work/d"
cp "$FIXTURES/voc/valid.voc" in.voc
chmod 0644 in.voc

save() {  # name [runner...]: loads in.voc, saves to name, quits; the output in out.NAME
    local name=$1
    shift
    printf '5in.voc\n6%s\n0' "$name" |
        timeout 20 "$@" "$TAMRIN" --display none --speaker "$work/spk" >"$work/out.$name" ||
        fail "$name: exit status $?"
}

# What a refused save prints: a good save's output with the one line after the prompt.
save good.voc
sed 's/^\(.*save -> \)$/\1VOC file saving error.\n/' "$work/out.good.voc" >"$work/out.refused"
grep -q 'save -> VOC file saving error.$' "$work/out.refused" || fail "no save prompt in the output"
rm good.voc

refused() {  # name what
    same_bytes "$work/out.refused" "$work/out.$1" "$2: the save says it failed in one line"
}

mkfifo fifo
save fifo
refused fifo "a FIFO"
[ -p fifo ] || fail "the FIFO is still a FIFO"

printf 'old' >ro.voc
chmod 0444 ro.voc
save ro.voc
refused ro.voc "a file of mode 444"
[ "$(cat ro.voc)" = old ] && [ "$(stat -c %a ro.voc)" = 444 ] || fail "the 444 file is unchanged"

mkdir real
printf 'old' >real/take.voc
chmod 0640 real/take.voc
ln -s real/take.voc link.voc
save link.voc
same_bytes "$work/out.good.voc" "$work/out.link.voc" "a save through a link succeeds"
[ -L link.voc ] && [ "$(readlink link.voc)" = real/take.voc ] || fail "the link is still a link"
same_bytes in.voc real/take.voc "the file the link names holds the save"
[ "$(stat -c %a real/take.voc)" = 640 ] || fail "the file the link names keeps its mode"

skipped=()
if $root && mknod nulldev c 1 3 2>/dev/null; then
    save nulldev
    refused nulldev "a device node"
    [ -c nulldev ] && [ "$(stat -c %t,%T nulldev)" = 1,3 ] || fail "the device node is unchanged"
else
    skipped+=("device node: needs root")
fi

if $root && command -v setpriv >/dev/null; then
    printf 'old' >roots.voc
    chmod 0644 roots.voc
    save roots.voc setpriv --reuid=65534 --regid=65534 --clear-groups
    refused roots.voc "root's file that user 65534 may only read"
    [ "$(cat roots.voc)" = old ] && [ "$(stat -c %u:%g:%a roots.voc)" = 0:0:644 ] ||
        fail "root's file is unchanged"
else
    skipped+=("another user's file: needs root and setpriv")
fi

# Nothing but what the cases made: no temporary file stays behind.
made=(fifo in.voc link.voc real ro.voc)
[ -e nulldev ] && made+=(nulldev)
[ -e roots.voc ] && made+=(roots.voc)
[ "$(ls -A | sort)" = "$(printf '%s\n' "${made[@]}" | sort)" ] || fail "files left: $(ls -A)"
[ "$(ls -A real)" = take.voc ] || fail "files left beside the link's file: $(ls -A real)"
if [ ${#skipped[@]} -gt 0 ]; then
    printf 'skipped: %s\n' "${skipped[@]}"
fi
echo "save targets: all cases passed"
