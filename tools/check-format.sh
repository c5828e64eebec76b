#!/usr/bin/env bash
# Checks that every tracked C and C++ source and header is formatted as .clang-format says.
# Prints the files that differ and exits 1 if there are any (2 if clang-format is missing).
#   tools/check-format.sh            (CLANG_FORMAT names the binary; default clang-format)
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 2

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
    echo "check-format: $clang_format is not installed" >&2
    exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
differ=()
for f in "${files[@]}"; do
    [ -f "$f" ] || continue  # deleted in the work tree but not yet in the index
    "$clang_format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done

if [ ${#differ[@]} -gt 0 ]; then
    echo "check-format: ${#differ[@]} of ${#files[@]} files are not formatted (clang-format -i FILE):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
