# tameval's page in a real browser: headless Chromium opens it from file:// and
# lib/check_html_page.py checks it as a person would meet it (no console error, every picture and
# sound loaded, no sideways scroll at 1280 x 800 or 390 x 844, the names with a script shown as
# text, each count of the confusion matrix listing exactly its takes, by mouse and by keyboard)
# and that its numbers are the JSON report's. The screenshots are kept in
# BUILD_DIR/tests/tameval_html_browser/ for a person to look at.
source "$(dirname "$0")/lib/common.sh"
: "${TAMEVAL:?TAMEVAL must name the tameval binary}"
need espeak-ng sox chromium chromedriver
python=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import selenium' 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ]; then
    [ -n "${CI:-}" ] && fail "python3-selenium is missing"
    echo "skipped: python3-selenium is missing"
    exit 77
fi
cd "$work"
source "$SRC_DIR/tests/cli/lib/html_takes.sh"
"$TAMEVAL" --json report.json --tsv takes.tsv --html page lists/takes.txt >/dev/null 2>&1 ||
    fail "tameval --html: status $?"
shots="${BUILD_DIR:-$work}/tests/tameval_html_browser"
rm -rf "$shots"
# The browser's home is the scratch folder too, so that nothing of it is left outside.
mkdir -p home/.config home/.cache
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
    "$python" "$SRC_DIR/tests/cli/lib/check_html_page.py" page report.json takes.tsv "$work" "$shots" ||
    fail "the page in the browser (screenshots in $shots)"
