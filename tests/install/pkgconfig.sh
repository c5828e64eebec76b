# cmake --install into a scratch prefix, then outside the tree a program built with
# pkg-config against the installed voicelib prints the feature matrix of a VOC file exactly as
# tamrin's key 8 prints it; the Python module from the prefix computes the same matrix.
set -euo pipefail
: "${BUILD_DIR:?}" "${SRC_DIR:?}" "${TAMRIN:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

cmake --install "$BUILD_DIR" --prefix "$work/prefix" >/dev/null
for f in bin/tamrin bin/tameval include/voicelib/features.h include/voicelib/vocfile.h \
         lib/libvoicelib.a; do
    [ -e "$work/prefix/$f" ] || fail "not installed: $f"
done
if grep -rl '"platform/' "$work/prefix/include/voicelib"; then
    fail "an installed header includes the platform"
fi

cp "$SRC_DIR/tests/install/feature_print.cpp" "$SRC_DIR/tests/fixtures/voc/tone.voc" "$work"
cd "$work"
# In the architecture's folder where the system has one (lib/x86_64-linux-gnu/pkgconfig).
pc=$(find "$work/prefix/lib" -name voicelib.pc)
[ -n "$pc" ] || fail "not installed: voicelib.pc"
export PKG_CONFIG_PATH=$(dirname "$pc")
# shellcheck disable=SC2046 # pkg-config's flags are words
c++ -std=c++20 -o feature_print feature_print.cpp $(pkg-config --cflags --libs voicelib)
./feature_print tone.voc >library.txt
[ "$(wc -l <library.txt)" -eq 15 ] || fail "the program printed $(wc -l <library.txt) lines"

printf '5tone.voc\n8 0' | "$TAMRIN" --display none --mic tone.voc >tamrin.out
grep -ao 'FRAME.*' tamrin.out >tamrin.txt
cmp -s tamrin.txt library.txt || { diff tamrin.txt library.txt >&2; fail "key 8 and the library differ"; }

if [ -d "$work/prefix/lib/python3/dist-packages" ]; then
    PYTHONPATH="$work/prefix/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, voicelib
sound, rate = voicelib.read_voc("tone.voc")
for f, row in enumerate(voicelib.features(sound)):
    print("FRAME %2d FEA=" % f + "".join("%2.2f " % v for v in row))
' >python.txt
    cmp -s tamrin.txt python.txt || { diff tamrin.txt python.txt >&2; fail "key 8 and Python differ"; }
fi
echo "the installed library and key 8 agree"
