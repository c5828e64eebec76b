# tameval --html DIR: the page's folder, written beside the other outputs without changing them.
# It holds the page and, for each take shown, its sound and picture under numbered names only,
# whatever the takes are called ('..' and absolute paths in the list); the names with a script in
# them are written as text; a merge of shards writes the page of the whole run. A target that
# cannot take the page (a file, another folder, a folder not to be written, a full disk) gets one
# line and status 1, and leaves nothing, an earlier page as it was. (cli_tameval_html_browser
# opens the page in a browser.)
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox
cd "$work"
source "$SRC_DIR/tests/cli/lib/html_takes.sh"

"$TAMEVAL" --json plain.json lists/takes.txt >plain.out 2>plain.err || fail "the run: status $?"
before=$(ls -A)
"$TAMEVAL" --json page.json --html page lists/takes.txt >page.out 2>page.err ||
    fail "--html: status $?"
same_bytes plain.out page.out "the text report with --html"
same_bytes plain.json page.json "the JSON report with --html"
printf 'tameval: the page is at file://%s/page/index.html\n' "$work" >expected.err
same_bytes expected.err page.err "what --html says on standard error"
[ "$(ls -A | grep -v -x -e page -e page.json -e page.out -e page.err -e expected.err)" = "$before" ] ||
    fail "files beside the page: $(ls -A)"

# Only the page's own files: a sound and a picture for each take shown, numbered from 1.
cards=$(grep -c '<article class="take"' page/index.html)
[ "$cards" -eq 3 ] || fail "$cards takes shown, 3 expected (two wrong, one too short)"
{
    printf '.\n./index.html\n./page.css\n./page.js\n./takes\n'
    for n in $(seq "$cards"); do printf './takes/%s.png\n./takes/%s.wav\n' "$n" "$n"; done
} | sort >expected.files
(cd page && find . | sort) >page.files
same_bytes expected.files page.files "the page's files"
for n in $(seq "$cards"); do
    [ "$(soxi -r "page/takes/$n.wav")-$(soxi -b "page/takes/$n.wav")-$(soxi -c "page/takes/$n.wav")" \
        = 8000-8-1 ] || fail "takes/$n.wav is not 8-bit mono at 8000 Hz"
    file "page/takes/$n.png" | grep -q 'PNG image data' || fail "takes/$n.png is no PNG"
done
# The names are text: the page holds one script, its own, and the names' brackets as entities.
[ "$(grep -c '<script' page/index.html)" -eq 1 ] || fail "a name's script is in the page as a tag"
grep -q -F '&lt;script&gt;window.pwned = 1&lt;/script&gt;' page/index.html ||
    fail "the label with a script is not shown"
grep -q -F 'zz/&quot;&gt;&lt;script&gt;window.pwned=2&lt;.wav' page/index.html ||
    fail "the take with a script in its name is not shown"

# Written again over the earlier page: replaced whole, nothing left beside it.
touch page/takes/stray.png
"$TAMEVAL" --html page/ lists/takes.txt >/dev/null 2>again.err || fail "--html again: status $?"
(cd page && find . | sort) >again.files
same_bytes expected.files again.files "the page written again"
! ls -A | grep -q '^\.page' || fail "a temporary folder is left: $(ls -A)"

# A merge of two shards writes the page of the whole run, pictures and all.
"$TAMEVAL" --shard 1/2 --tsv part1.tsv lists/takes.txt >/dev/null || fail "shard 1: status $?"
"$TAMEVAL" --shard 2/2 --tsv part2.tsv lists/takes.txt >/dev/null || fail "shard 2: status $?"
"$TAMEVAL" merge part1.tsv part2.tsv --html merged >merged.out 2>/dev/null ||
    fail "merge --html: status $?"
same_bytes plain.out merged.out "the merge's report with --html"
for file in index.html takes/1.png takes/1.wav takes/3.png; do
    same_bytes "page/$file" "merged/$file" "the merge's $file"
done

# Targets that cannot take the page: one line, status 1, before any take is heard, nothing left.
refused() {  # what target reason
    local status=0
    "$TAMEVAL" --html "$2" lists/takes.txt >r.out 2>r.err || status=$?
    [ "$status" -eq 1 ] && [ ! -s r.out ] && [ "$(wc -l <r.err)" -eq 1 ] &&
        grep -q -F "tameval: cannot write the page '$2': $3" r.err ||
        fail "$1: status $status, $(cat r.err)"
}
printf 'kept' >a-file
mkdir other && printf 'kept' >other/notes
mkdir locked && chmod 555 locked
refused "an existing file" a-file "not a folder"
refused "another folder" other "a folder that is not a page of tameval's"
refused "a folder not to be written" locked/page "Permission denied"
refused "a missing folder" missing/page "No such file or directory"
[ "$(cat a-file)" = kept ] && [ "$(ls -A other)" = notes ] && [ -z "$(ls -A locked)" ] ||
    fail "a refused target was changed"
"$TAMEVAL" --shard 1/2 --tsv p.tsv --html shard-page lists/takes.txt >/dev/null 2>r.err &&
    fail "--shard with --html was taken"
grep -q -- "--html is for tameval merge" r.err || fail "--shard with --html: $(cat r.err)"

# A full disk (files may not grow past 1 KB): the one line, and nothing of the new page, an
# earlier page left as it was.
cp -r page page.before
for target in full page; do
    status=0
    (trap "" XFSZ && ulimit -f 1 && exec "$TAMEVAL" --html "$target" lists/takes.txt) \
        >/dev/null 2>full.err || status=$?
    [ "$status" -eq 1 ] || fail "a full disk ($target): status $status, 1 expected"
    printf "tameval: cannot write the page '%s': File too large\n" "$target" >expected.err
    same_bytes expected.err full.err "a full disk ($target): $(cat full.err)"
done
[ ! -e full ] || fail "a full disk left a page"
diff -r page.before page >/dev/null || fail "a full disk changed the earlier page"
! ls -A | grep -q -e '^\.full' -e '^\.page' || fail "a full disk left a temporary folder: $(ls -A)"
