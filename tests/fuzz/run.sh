#!/usr/bin/env bash
# Builds the VOC reader's libFuzzer target with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs it for a bounded time, seeded with the small files of corpus/.
#   tests/fuzz/run.sh [BUILD_DIR]     (default build-fuzz; FUZZ_SECONDS, default 60)
# Exits non-zero on any crash, leak, hang (5 s per input) or failed build. Inputs that found
# something are kept in BUILD_DIR/fuzz-artifacts; the committed corpus is never changed.
set -uo pipefail

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOICE_FUZZ=ON >/dev/null || exit 2
ninja -C "$build" fuzz_load_voc || exit 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/fuzz-artifacts"
rm -f "$build/fuzz-artifacts/"*
cp "$src/tests/fuzz/corpus/"* "$work/corpus/"

# The input file that each run writes lives in memory where possible.
input_dir=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then input_dir=$(mktemp -d /dev/shm/fuzz_load_voc.XXXXXX); fi
trap 'rm -rf "$work"; [ "$input_dir" = "$work" ] || rm -rf "$input_dir"' EXIT

TMPDIR="$input_dir" "$build/tests/fuzz/fuzz_load_voc" \
    -max_total_time="$seconds" -timeout=5 -detect_leaks=1 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/" "$work/corpus" 2>&1 |
    tee "$work/log" | grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|Done |==[0-9]+==ERROR|SUMMARY|stat::number_of_executed_units)'
status=${PIPESTATUS[0]}

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$build/fuzz-artifacts")" ]; then
    tail -n 60 "$work/log"
    echo "fuzz_load_voc: findings (exit status $status), inputs in $build/fuzz-artifacts" >&2
    exit 1
fi
echo "fuzz_load_voc: no findings in ${seconds} s"
