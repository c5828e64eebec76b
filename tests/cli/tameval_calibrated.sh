# The templates tameval calibrate saves are the ones tamrin and tamview then use: every take of a
# small corpus (tools/make_corpus.py) is decided by tamrin --templates and traced by tamview
# --templates as tameval --templates decides it, its threshold rejecting the same takes, and the
# file stays as calibrate wrote it.
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
: "${TAMVIEW:?TAMVIEW must name the tamview binary}"
need espeak-ng sox python3
cd "$work"
python3 "$SRC_DIR/tools/make_corpus.py" c --voices en+f2 \
    --conditions a-train,slow,high,noise10,quiet 2>/dev/null
"$TAMEVAL" calibrate c/en-f2 --method dtw --false-accept 10 -o cal.txt >/dev/null ||
    fail "calibrate: status $?"
cp cal.txt saved.txt
"$TAMEVAL" --templates cal.txt --tsv kept.tsv c/en-f2 >/dev/null || fail "tameval --templates"
grep -q $'\tnone\t' kept.tsv || fail "no take rejected at the calibrated threshold"

status=0
printf '2' | "$TAMRIN" --display none --mic c/en-f2/3/slow.wav --templates cal.txt \
    >probe.out 2>&1 || status=$?
if grep -q "version '2' of the templates file is not known" probe.out; then
    echo "skipped: this tamrin reads version 1 templates files only"
    exit 77
fi

tamrin_decides() {  # file
    local out
    out=$(printf '2' | "$TAMRIN" --display none --mic "$1" --templates cal.txt 2>/dev/null)
    case "$out" in
        *"Recognition Result -> "*) sed -n 's/^Recognition Result -> \([0-9]\)$/\1/p' <<<"$out" ;;
        *"Your voice is too short."*) echo too-short ;;
        *"You must train a template first."*) echo none ;;
        *) fail "no decision from tamrin for $1" ;;
    esac
}
while IFS=$'\t' read -r path _ decision _; do
    [ "$path" = path ] && continue
    [ "$(tamrin_decides "$path")" = "$decision" ] ||
        fail "$path: tamrin says $(tamrin_decides "$path"), tameval $decision"
    [ "$decision" = too-short ] && continue
    "$TAMVIEW" "$path" --templates cal.txt --json trace.json >/dev/null || fail "tamview $path"
    python3 -c '
import json, sys
m = json.load(open("trace.json"))["templates"]
d = sys.argv[1]
assert str(m["decision"]) == d or (d == "none" and m["decision"] == 10), (m["decision"], d)
' "$decision" || fail "$path: tamview decides otherwise than $decision"
done <kept.tsv
same_bytes saved.txt cal.txt "the calibrated templates after tamrin and tamview"
