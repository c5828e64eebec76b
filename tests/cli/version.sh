# --version in every program and tameval's commands: one line "NAME VERSION" on standard
# output, the project's version and, built from a git checkout, its revision; status 0, nothing
# on standard error. The row is in --help too; an output that cannot be written is said.
source "$(dirname "$0")/lib/common.sh"
BRISEL="$BUILD_DIR/brisel"
cd "$work"

version=$(sed -n 's/^project([a-z]* VERSION \([0-9.]*\) .*/\1/p' "$SRC_DIR/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
want="$version"
if [ "$(git -C "$SRC_DIR" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$SRC_DIR" && pwd -P)" ]; then
    want="$version (git $(git -C "$SRC_DIR" rev-parse --short=7 HEAD))"
fi

# name | program | arguments before --version
cases=(
    "tamrin|$TAMRIN|"
    "brisel|$BRISEL|--display none"
    "tameval|$TAMEVAL|"
    "tameval|$TAMEVAL|templates"
    "tameval|$TAMEVAL|merge"
    "tamview|$TAMVIEW|"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name bin args <<<"$row"
    status=0
    # shellcheck disable=SC2086
    "$bin" $args --version </dev/null >out 2>err || status=$?
    [ "$status" = 0 ] || fail "$name $args --version: status $status"
    printf '%s %s\n' "$name" "$want" >expected
    same_bytes expected out "$name $args --version"
    [ ! -s err ] || fail "$name $args --version wrote to standard error: $(cat err)"
    # shellcheck disable=SC2086
    "$bin" $args --help | grep -q -- '--version' || fail "$name $args --help lists --version"
done
# Behind a refusal the refusal stands; a full disk is said.
status=0
"$TAMRIN" --bogus --version >out 2>err || status=$?
[ "$status" = 2 ] && [ ! -s out ] || fail "a refusal before --version: status $status"
status=0
"$BRISEL" --version >/dev/full 2>err || status=$?
[ "$status" = 1 ] && grep -qx 'brisel: cannot write standard output: No space left on device' err ||
    fail "--version to a full disk: status $status, $(cat err)"
echo "version: $want"
