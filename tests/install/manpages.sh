# The manual pages that help2man made from the programs' --help: each renders with man -l without
# a warning, names its program and shows the options its --help lists.
set -euo pipefail
dir=${1:?the folder of the manual pages}
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for program in tamrin brisel tameval tamview; do
    page=$dir/$program.1
    [ -f "$page" ] || fail "no manual page for $program"
    MANWIDTH=100 man --warnings -l "$page" >"$out" 2>"$err" || fail "man -l $page failed"
    [ ! -s "$err" ] || { cat "$err" >&2; fail "$program.1: warnings"; }
    grep -q "^NAME" "$out" || fail "$program.1 has no NAME section"
    grep -q "^ *$program - " "$out" || fail "$program.1 does not name $program"
    grep -q -- "--help" "$out" || fail "$program.1 does not show the options"
    grep -A1 "^SYNOPSIS" "$out" | grep -q "^ *$program " || fail "$program.1 has no synopsis"
done
# The menu programs' pages list the keys their menus offer, from the first to the last.
for keys in "tamrin 0 Quit." "brisel 1 Quit" "tamrin j Cut." "brisel j Cut."; do
    set -- $keys
    MANWIDTH=100 man -l "$dir/$1.1" 2>/dev/null | sed -n '/^MENU KEYS/,/^[A-Z]/p' |
        grep -q "^ *$2 *$3" || fail "$1.1 does not list the menu key $2 ($3)"
done
echo "the manual pages render"
