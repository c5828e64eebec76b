#!/usr/bin/env bash
# The module as a Python user installs it: pip install . into a venv and the module's tests
# there (the tutorial notebook among them), then pip wheel . and that wheel in a second venv.
# The build folder pip uses (build-pip) is kept, so a second run builds nothing new.
#
#   tests/python/pip_check.sh BUILD_DIR     BUILD_DIR: where tamrin, tamview and tameval are
#
# The venvs see the system's packages (--system-site-packages): numpy, pytest, matplotlib and
# nbconvert are Debian's, so nothing is fetched from a package index.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?the build folder of the programs}" && pwd)
python=${VOICE_PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
step() {  # NAME COMMAND...: runs it, and says how long it took
    local name=$1 start=$SECONDS
    shift
    "$@" || fail "$name"
    printf '%s: %d s\n' "$name" $((SECONDS - start)) >&2
}

step "venv" "$python" -m venv --system-site-packages "$work/v"
step "pip install ." "$work/v/bin/pip" install -q "$src"
# The tests import the installed module, not the build folder's.
(cd "$work" && "$work/v/bin/python" -c 'import voicelib; print(voicelib.__file__)') |
    grep -q "^$work/v/" || fail "the venv imports voicelib from elsewhere"
step "the module's tests in the venv" env -u PYTHONPATH TAMRIN="$build/tamrin" \
    TAMVIEW="$build/tamview" TAMEVAL="$build/tameval" FIXTURES="$src/tests/fixtures" \
    TOOLS_DIR="$build/tests/tools" \
    "$work/v/bin/python" -m pytest -q -p no:cacheprovider "$src/tests/python"
step "pip wheel ." "$work/v/bin/pip" wheel -q --no-deps -w "$work/wheels" "$src"
step "venv" "$python" -m venv --system-site-packages "$work/w"
step "the wheel installed" "$work/w/bin/pip" install -q "$work"/wheels/voicelib-*.whl
version=$(cd "$work" && "$work/w/bin/python" -m voicelib --version)
tamrin=$("$build/tamrin" --version)
[ "${version#voicelib }" = "${tamrin#tamrin }" ] ||
    fail "python -m voicelib --version said '$version', tamrin '$tamrin'"
echo "pip install, the tests in the venv and the wheel: all passed"
