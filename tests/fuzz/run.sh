#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time, seeded with its small files: the VOC reader (corpus/) and tameval
# merge's part-file reader (corpus_merge/, with the tokens of fuzz_merge_part.dict).
#   tests/fuzz/run.sh [BUILD_DIR [TARGET...]]  (default build-fuzz, every target; FUZZ_SECONDS,
#                                              default 60, for each)
# Exits non-zero on any crash, leak, hang (5 s per input) or failed build. Inputs that found
# something are kept in BUILD_DIR/fuzz-artifacts; the committed corpora are never changed.
set -uo pipefail

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-build-fuzz}
shift $(($# > 0 ? 1 : 0))
seconds=${FUZZ_SECONDS:-60}
declare -A corpus_of=([fuzz_load_voc]=corpus [fuzz_merge_part]=corpus_merge)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_load_voc fuzz_merge_part)

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOICE_FUZZ=ON >/dev/null || exit 2
ninja -C "$build" "${targets[@]}" || exit 2

work=$(mktemp -d)
# The input file that each run writes lives in memory where possible.
input_dir=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then input_dir=$(mktemp -d /dev/shm/voice_fuzz.XXXXXX); fi
trap 'rm -rf "$work"; [ "$input_dir" = "$work" ] || rm -rf "$input_dir"' EXIT
mkdir -p "$build/fuzz-artifacts"
rm -f "$build/fuzz-artifacts/"*

# One target's run; what it says goes to $work/TARGET.out.
fuzz_one() {  # TARGET
    local target=$1 corpus dict status
    corpus=${corpus_of[$target]:-}
    [ -n "$corpus" ] || { echo "$target: no such fuzz target"; return 2; }
    mkdir -p "$work/$corpus"
    cp "$src/tests/fuzz/$corpus/"* "$work/$corpus/"
    dict=()  # the tokens of its format, where it has a list of them
    [ -f "$src/tests/fuzz/$target.dict" ] && dict=(-dict="$src/tests/fuzz/$target.dict")
    TMPDIR="$input_dir" "$build/tests/fuzz/$target" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=5 -detect_leaks=1 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" "$work/$corpus" \
        >"$work/$target.log" 2>&1 &
    echo $! >"$work/$target.pid"
    status=0
    wait $! || status=$?
    grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|Done |==[0-9]+==ERROR|SUMMARY|stat::number_of_executed_units)' \
        "$work/$target.log"
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$build/fuzz-artifacts" | grep "^$target-")" ]; then
        tail -n 60 "$work/$target.log"
        echo "$target: findings (exit status $status), inputs in $build/fuzz-artifacts"
        return 1
    fi
    echo "$target: no findings in ${seconds} s"
}

# The targets run at the same time, one core each, where the machine has the cores. Stopped, the
# script stops the fuzzers it started, by pid.
stop_fuzzers() {
    local f
    for f in "$work"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
    wait
}
trap 'stop_fuzzers; exit 143' TERM
trap 'stop_fuzzers; exit 130' INT
status_all=0
pids=()
for target in "${targets[@]}"; do
    fuzz_one "$target" >"$work/$target.out" 2>&1 &
    pids+=($!)
    [ ${#pids[@]} -lt "$(nproc 2>/dev/null || echo 1)" ] || { wait "${pids[0]}" || status_all=1; pids=("${pids[@]:1}"); }
done
for pid in "${pids[@]}"; do wait "$pid" || status_all=1; done
for target in "${targets[@]}"; do cat "$work/$target.out"; done
exit $status_all
