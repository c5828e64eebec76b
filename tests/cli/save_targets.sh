# Key 6 replaces only a regular file the user may write: a FIFO, a device node and a file of mode
# 444 are refused with the save's one line and left as they were, for root too; a link is
# followed to its file and stays a link; as user 65534, root's file of mode 644 in a folder
# anyone may write is refused as well. A link in a sticky folder anyone may write is followed
# only when it is the saver's or the folder owner's (tamview's picture too), whatever the
# machine's own rule; a file-size limit the save does not fit in is the save's one line too, in
# tamrin and brisel, with the session going on.
source "$(dirname "$0")/lib/common.sh"
root=false
[ "$(id -u)" -eq 0 ] && root=true
mkdir -m 0777 "$work/d"
chmod 0755 "$work"
cd "$work/d"
cp "$FIXTURES/voc/valid.voc" in.voc
chmod 0644 in.voc

program=$TAMRIN quit=0 input=in.voc  # who saves, its quit key, what it loads first
save() {  # name [runner...]: loads $input, saves to name, quits; the output in out.NAME
    local name=$1
    shift
    printf '5%s\n6%s\n%s' "$input" "$name" "$quit" |
        timeout 20 "$@" "$program" --display none --speaker "$work/spk" |
        cat >"$work/out.${name//\//_}" || fail "$name: exit status $?"
}

# What a refused save prints: a good save's output with the one line after the prompt.
expect_refusal() {  # for $program and $input: out.refused
    save good.voc
    sed 's/^\(.*save -> \)$/\1VOC file saving error.\n/' "$work/out.good.voc" >"$work/out.refused"
    grep -q 'save -> VOC file saving error.$' "$work/out.refused" || fail "no save prompt in the output"
    rm good.voc
}
expect_refusal

refused() {  # name what
    same_bytes "$work/out.refused" "$work/out.${1//\//_}" "$2: the save says it failed in one line"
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

# A link someone else planted in a sticky folder anyone may write (as the system's temporary
# folder is), to a file the saver may write: not followed, the file left as it was.
planted() {  # folder folder_owner link_owner target: shared/link.voc and its target, made fresh
    rm -rf "$1"
    mkdir "$1"
    ln -s "../$4" "$1/link.voc"
    printf 'old' >"$4"
    chmod 0666 "$4"
    chown "$2:$2" "$1"
    chmod 1777 "$1"
    chown -h "$3:$3" "$1/link.voc"
}
untouched() {  # folder link_owner target what
    [ "$(cat "$3")" = old ] && [ "$(stat -c %u:%a "$3")" = 0:666 ] || fail "$4: the file is unchanged"
    [ "$(stat -c %u "$1/link.voc")" = "$2" ] && [ "$(readlink "$1/link.voc")" = "../$3" ] &&
        [ "$(ls -A "$1")" = link.voc ] || fail "$4: the link is unchanged"
}
if $root; then
    planted shared 0 65534 victim.voc
    save shared/link.voc
    refused shared/link.voc "another user's link in a sticky folder"
    untouched shared 65534 victim.voc "another user's link in a sticky folder"
    status=0
    "$TAMVIEW" in.voc --png shared/link.voc >/dev/null 2>"$work/view.err" || status=$?
    [ "$status" = 1 ] || fail "tamview through another user's link: status $status"
    grep -qxF "tamview: cannot write the picture 'shared/link.voc': another user's symbolic link \
in a shared folder is not followed" "$work/view.err" || fail "tamview through another user's link: its line"
    untouched shared 65534 victim.voc "tamview through another user's link"
    # The folder owner's link is followed.
    planted shared 65534 65534 victim.voc
    save shared/link.voc
    same_bytes "$work/out.good.voc" "$work/out.shared_link.voc" "a save through the folder owner's link"
    same_bytes in.voc victim.voc "the folder owner's link leads to the save"
    rm -rf shared
    printf 'old' >victim.voc
    chmod 0666 victim.voc
else
    skipped+=("links in a sticky folder: needs root")
fi
if $root && command -v setpriv >/dev/null; then
    planted shared 1 0 victim.voc  # user 65534 saves: root's link, user 1's folder
    save shared/link.voc setpriv --reuid=65534 --regid=65534 --clear-groups
    refused shared/link.voc "root's link in user 1's sticky folder, for user 65534"
    untouched shared 0 victim.voc "root's link in user 1's sticky folder, for user 65534"
else
    skipped+=("another user's link, for user 65534: needs root and setpriv")
fi

# A file-size limit the save does not fit in (tone.voc's 2 KB, 1 KB allowed): the save's one
# line, the old file kept, and the session goes on to its quit; in both programs. (Standard
# output goes through a pipe, which the limit does not bound.)
cp "$FIXTURES/voc/tone.voc" tone.voc
chmod 0644 tone.voc
limited=(bash -c 'ulimit -f 1 && exec "$@"' _)
for who in "$TAMRIN 0" "${BRISEL:-$BUILD_DIR/brisel} 1"; do
    program=${who% *} quit=${who##* } input=tone.voc
    expect_refusal
    printf 'old' >limited.voc
    save limited.voc "${limited[@]}"
    refused limited.voc "$(basename "$program"): a save beyond the file-size limit"
    [ "$(cat limited.voc)" = old ] || fail "$(basename "$program"): the old file is kept"
done
rm limited.voc

# Nothing but what the cases made: no temporary file stays behind.
made=(fifo in.voc link.voc real ro.voc tone.voc)
[ -e nulldev ] && made+=(nulldev)
[ -e roots.voc ] && made+=(roots.voc)
[ -e victim.voc ] && made+=(victim.voc)
[ -e shared ] && made+=(shared)
[ "$(ls -A | sort)" = "$(printf '%s\n' "${made[@]}" | sort)" ] || fail "files left: $(ls -A)"
[ "$(ls -A real)" = take.voc ] || fail "files left beside the link's file: $(ls -A real)"
if [ ${#skipped[@]} -gt 0 ]; then
    printf 'skipped: %s\n' "${skipped[@]}"
fi
echo "save targets: all cases passed"
