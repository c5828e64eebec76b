# The Debian package: built by CPack from this build folder, unpacked into a scratch root (no
# dpkg database is touched), its programs, manual pages and Python module run from there, its
# dependencies declared; the scratch root is removed at the end.
set -euo pipefail
: "${BUILD_DIR:?}"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl2 libpulse0 libsndfile1 libsoxr0 libchafa0 libcairo2 libfftw3-single3 python3-numpy 'python3 (>='; do
    case "$depends" in *"$d"*) ;; *) fail "Depends lacks $d: $depends" ;; esac
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tamrin usr/bin/brisel usr/bin/tameval usr/bin/tamview usr/lib/libvoicelib.a \
         usr/include/voicelib/features.h usr/lib/x86_64-linux-gnu/pkgconfig/voicelib.pc \
         usr/share/man/man1/tamrin.1.gz usr/share/man/man1/tameval.1.gz \
         usr/share/man/man1/tamview.1.gz usr/share/doc/voicebench/changelog.gz \
         usr/share/doc/voicebench/copyright; do
    [ -e "$root/$f" ] || fail "the package lacks /$f"
done
version=$("$root/usr/bin/tamrin" --version) || fail "tamrin --version failed"
case "$version" in "tamrin "[0-9]*) ;; *) fail "tamrin --version said: $version" ;; esac
"$root/usr/bin/tameval" --help >"$work/help.txt" || fail "tameval --help failed"
grep -q tameval "$work/help.txt" || fail "tameval --help printed no usage"
man -l "$root/usr/share/man/man1/tameval.1.gz" >/dev/null || fail "man -l of the packaged page"
PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import numpy, voicelib
assert voicelib.__file__.startswith("'"$root"'"), voicelib.__file__
print(voicelib.time_constant(8000), voicelib.features(numpy.zeros(400, numpy.int8)).shape)
' >"$work/python.txt" || fail "the packaged Python module does not import"
[ "$(cat "$work/python.txt")" = "131 (15, 10)" ] || fail "the packaged module: $(cat "$work/python.txt")"
# Debian's checks of a package: no error, no warning (its informational notes are allowed).
if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >"$work/lintian.txt" 2>&1 || true
    if grep -E '^[EW]: ' "$work/lintian.txt" >&2; then fail "lintian found the faults above"; fi
elif [ -n "${CI:-}" ]; then
    fail "lintian is missing"
else
    echo "lintian is missing: the package's checks skipped"
fi
echo "package $(basename "$deb") holds what it should"
