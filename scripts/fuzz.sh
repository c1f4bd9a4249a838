#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, starting
# from its seed corpus (fuzz/corpus/NAME, made by the target's seed program
# when it has one) and the inputs earlier runs found (fuzz/regressions/NAME,
# kept there so that each run tries them first). Every target runs, whatever
# the others found; each gets one line: the inputs it ran, the seconds it
# took, and whether it found anything (with the input that shows it).
# BUILD_DIR/fuzz-results gets one line per target, "NAME passed" or "NAME
# failed". A target that cannot say how many inputs it ran has not shown that
# it ran: it fails too. Exits non-zero when a target failed.
#   scripts/fuzz.sh BUILD_DIR SECONDS
# SECONDS is per target; scripts/test.sh passes TRV_FUZZ_SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
seconds=$2
shopt -s nullglob
results="$dir/fuzz-results"
: >"$results"
targets=()
for f in "$dir"/fuzz/*_fuzz; do
    [ -f "$f" ] && [ -x "$f" ] && targets+=("$f")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets built"
    exit 1
fi
failed=0
for target in "${targets[@]}"; do
    name=$(basename "$target")
    work="$dir/fuzz-work/$name"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/corpus/"
    seeded=ok
    if [ -x "$dir/fuzz/${name}_seed" ]; then
        "$dir/fuzz/${name}_seed" "$work/corpus" >"$work/seed.log" 2>&1 || seeded=failed
    fi
    # Read, never written: new finds go to the work corpus only.
    regressions=()
    [ -d "fuzz/regressions/$name" ] && regressions+=("fuzz/regressions/$name")
    start=$SECONDS
    status=0
    ASAN_OPTIONS=detect_leaks=0 "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" "${regressions[@]}" \
        >"$work/log" 2>&1 || status=$?
    took=$((SECONDS - start))
    inputs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$work/log" | tail -n 1)
    ran="${inputs:-an unknown number of} inputs in ${took}s"
    artifact=$(find "$work/artifacts" -type f | head -n 1)
    if [ "$seeded" != ok ]; then
        echo "$name: FAILED: its seed program failed"
        cat "$work/seed.log"
        echo "$name failed" >>"$results"
        failed=1
    elif [ "$status" -ne 0 ] || [ -n "$artifact" ]; then
        echo "$name: $ran, FOUND a failure (exit status $status${artifact:+, input $artifact})"
        tail -n 60 "$work/log"
        echo "$name failed" >>"$results"
        failed=1
    elif [ -z "$inputs" ]; then
        echo "$name: FAILED: $ran, no count of inputs in its log"
        tail -n 20 "$work/log"
        echo "$name failed" >>"$results"
        failed=1
    else
        echo "$name: $ran, nothing found"
        echo "$name passed" >>"$results"
    fi
done
exit $failed
