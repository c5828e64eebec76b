# Runs that share one templates file: each save locks the file, reads it again and keeps what
# the others saved there since, so that no run's training is lost. Two and then six tamrin runs
# at once, each training its own slot several times (each training a save), begin with no file;
# at the end the file holds every run's slot, and each run's standard error holds only its
# start-up line (no file yet, or what it loaded) and lines saying what it merged. A run that retrains a slot another run saved
# keeps its own.
source "$(dirname "$0")/lib/common.sh"
need espeak-ng sox
cd "$work"

trainings=4
words=()
for _ in $(seq "$trainings"); do words+=(five); done
bash "$SRC_DIR/tools/speak_words.sh" word.wav en 130 50 "${words[@]}"

# Runs slots... at once on shared/t.txt, each training its slot $trainings times, and waits for
# each by its pid.
train_at_once() {
    local slot pids=()
    rm -rf shared && mkdir shared
    for slot in "$@"; do
        { for _ in $(seq "$trainings"); do printf '1%d\n ' "$slot"; done; printf 0; } >"keys$slot"
        timeout 120 "$TAMRIN" --display none --mic word.wav --templates shared/t.txt \
            <"keys$slot" >"out$slot" 2>"err$slot" &
        pids+=($!)
    done
    for slot in "$@"; do
        wait "${pids[0]}" || fail "run $slot: status $?"
        pids=("${pids[@]:1}")
    done
}

# The slots the file holds, as slot_list says them.
slots_in_file() { sed -n 's/^# slot //p' shared/t.txt | sort -n | paste -sd' '; }

for writers in "1 2" "1 2 3 4 5 6"; do
    train_at_once $writers
    [ "$(slots_in_file)" = "$writers" ] || fail "runs $writers at once: the file holds slots $(slots_in_file)"
    [ "$(ls -A shared)" = t.txt ] || fail "files left beside the templates file: $(ls -A shared)"
    merged=0
    for slot in $writers; do
        others=$(grep -v -e "^tamrin: templates file 'shared/t.txt' not found; it is written at the first training\$" \
            -e "^tamrin: templates\? [0-9, ]* loaded from 'shared/t.txt'\$" \
            -e "^tamrin: templates\? [0-9, ]* that another run saved in 'shared/t.txt' merged\$" "err$slot" || true)
        [ -z "$others" ] || fail "run $slot said: $others"
        merged=$((merged + $(grep -c 'merged$' "err$slot" || true)))
    done
    echo "$(wc -w <<<"$writers") runs at once, $trainings trainings each: slots $(slots_in_file) kept, $merged merge lines"
done

# A slot that another run saved and this run then trains again is this run's: the file gets
# its matrix. One run trains slots 1 and 2 on the word; a second, loading that file, trains slot
# 2 on a louder one: slot 1 stays the first run's, slot 2 is the second's.
rm -rf shared && mkdir shared
printf '11\n 12\n 0' | "$TAMRIN" --display none --mic word.wav --templates shared/t.txt >/dev/null 2>&1
cp shared/t.txt first.txt
sox word.wav loud.wav vol 0.5
printf '12\n 0' | "$TAMRIN" --display none --mic loud.wav --templates shared/t.txt >/dev/null 2>second.err
[ "$(slots_in_file)" = "1 2" ] || fail "after retraining slot 2 the file holds slots $(slots_in_file)"
slot_rows() { sed -n "/^# slot $2\$/,+15p" "$1"; }
[ "$(slot_rows first.txt 1)" = "$(slot_rows shared/t.txt 1)" ] || fail "slot 1 stays the first run's"
[ "$(slot_rows first.txt 2)" != "$(slot_rows shared/t.txt 2)" ] || fail "slot 2 is the second run's"
! grep -q merged second.err || fail "a run that merged nothing says so: $(cat second.err)"
echo "templates shared: all cases passed"
