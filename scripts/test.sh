#!/usr/bin/env bash
# Sets up a fresh machine, then builds and runs every test in four stages:
# the normal build (build/), every level of the free game opened with that
# build's viewer (scripts/game-levels.sh; scripts/install-game-data.sh
# installs the game's data first), the AddressSanitizer +
# UndefinedBehaviorSanitizer build (build-asan/), and the fuzz targets for a
# bounded time (build-fuzz/, TRV_FUZZ_SECONDS each, 40 by default). GL and
# end-to-end tests and the game levels run under Xvfb with Mesa's software
# rasteriser.
#
# Every stage runs, whatever the earlier ones gave, and prints one line of its
# own counts, read from the runner's own results: ctest's JUnit file for the
# two ctest stages, the results files of scripts/game-levels.sh and
# scripts/fuzz.sh for the other two. A test that skipped by its exit status
# (GTEST_SKIP, e.g. when no GL context could be made) counts as skipped; one
# ctest could not run at all, or called skipped only for its output, counts
# as failed; under CI=true a skipped GL test counts as failed too, CI always
# having a display (testresults.sh). A stage that cannot build counts one
# failure ("STAGE: build"); so do the game levels without a viewer in build/
# (when the normal build failed) or without the game's data.
#
# The last line counts each test once over the stages, a test that runs in
# both ctest stages being one behaviour checked twice: failed when it failed
# in any stage, skipped when it was skipped in any and failed in none, passed
# otherwise. It names the stages that failed; the exit status is non-zero
# then.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/testresults.sh
bash scripts/install-deps.sh || { echo "summary: 0 passed, 1 failed; failed stages: install-deps"; exit 1; }
# The game's data and the tools that check its levels, before any stage: the
# normal build's tests run the check's script too, with a stand-in viewer.
game_data=installed
bash scripts/install-game-data.sh || game_data=missing

export LIBGL_ALWAYS_SOFTWARE=1
# -noreset: a client connecting while Xvfb resets after the last one left
# would be refused, and SDL would quietly fall back to an offscreen driver.
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset")
FUZZ_SECONDS=${TRV_FUZZ_SECONDS:-40}

# One line per test and stage: STAGE<tab>TEST<tab>passed|failed|skipped.
results=$(mktemp)
trap 'rm -f "$results"' EXIT
failed_stages=()

record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$results"; }

# stage_line STAGE: the stage's counts, with the tests that did not pass.
stage_line() {
    awk -F '\t' -v stage="$1" '
        $1 == stage { n[$3]++; if ($3 != "passed") names[$3] = names[$3] "  " $3 ": " $2 "\n" }
        END {
            printf "%s", names["failed"] names["skipped"]
            printf "== %s: %d passed, %d failed, %d skipped\n", stage, n["passed"], n["failed"], n["skipped"]
        }' "$results"
}

stage_failed() {
    awk -F '\t' -v stage="$1" '$1 == stage && $3 == "failed" { found = 1 } END { exit !found }' "$results"
}

# ctest_stage STAGE DIR TIMEOUT [ENV=VALUE...] -- [build.sh arguments...]
ctest_stage() {
    local stage=$1 dir=$2 timeout=$3
    shift 3
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    echo "== $stage"
    if ! bash scripts/build.sh "$dir" "$@"; then
        record "$stage" "$stage: build" failed
    else
        local junit=$PWD/$dir/ctest-junit.xml status
        rm -f "$junit"
        env "${envs[@]}" "${XVFB[@]}" ctest --test-dir "$dir" --output-on-failure --timeout "$timeout" \
            --no-tests=error --output-junit "$junit" 2>&1 | tee "$dir/ctest.log"
        status=${PIPESTATUS[0]}
        if [ -f "$junit" ]; then
            gl_test_names "$dir" >"$dir/gl-tests"
            junit_cases "$junit" "$dir/gl-tests" | while IFS=$'\t' read -r result name; do record "$stage" "$name" "$result"; done
        fi
        # ctest failing without a failed case in its results (no tests, no
        # results file, a crash of its own) is a failure of the stage.
        if [ "$status" -ne 0 ] && ! stage_failed "$stage"; then
            record "$stage" "$stage: ctest (exit status $status)" failed
        fi
    fi
    stage_line "$stage"
    stage_failed "$stage" && failed_stages+=("$stage")
}

ctest_stage "normal build" build 600 -- -DTRV_SANITIZE=OFF -DTRV_TESTS=ON

# Every map of the free game with the viewer just built: exit status, GL
# errors, clear colour, and a soak of the largest maps (scripts/game-levels.sh).
stage="game levels"
echo "== $stage"
if [ "$game_data" != installed ]; then
    record "$stage" "$stage: install-game-data" failed
else
    rm -f build/game-levels/results
    status=0
    "${XVFB[@]}" bash scripts/game-levels.sh build 2>&1 | tee build/game-levels.log
    status=${PIPESTATUS[0]}
    if [ -f build/game-levels/results ]; then
        while IFS=$'\t' read -r name result; do record "$stage" "$name" "$result"; done <build/game-levels/results
    fi
    if [ "$status" -ne 0 ] && ! stage_failed "$stage"; then
        record "$stage" "$stage: game-levels.sh (exit status $status)" failed
    fi
fi
stage_line "$stage"
stage_failed "$stage" && failed_stages+=("$stage")

# Mesa, X11 and SDL keep allocations alive until exit on purpose; only the
# project's own leaks matter.
ctest_stage "sanitizer build" build-asan 900 \
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1" \
    "LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" \
    -- -DTRV_SANITIZE=ON -DTRV_TESTS=ON

stage="fuzz targets"
echo "== $stage (${FUZZ_SECONDS}s each)"
if ! bash scripts/build.sh build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTRV_FUZZ=ON -DTRV_TESTS=OFF; then
    record "$stage" "$stage: build" failed
else
    rm -f build-fuzz/fuzz-results
    status=0
    bash scripts/fuzz.sh build-fuzz "$FUZZ_SECONDS" || status=$?
    if [ -f build-fuzz/fuzz-results ]; then
        while read -r name result; do record "$stage" "fuzz.$name" "$result"; done <build-fuzz/fuzz-results
    fi
    if [ "$status" -ne 0 ] && ! stage_failed "$stage"; then
        record "$stage" "$stage: fuzz.sh (exit status $status)" failed
    fi
fi
stage_line "$stage"
stage_failed "$stage" && failed_stages+=("$stage")

# The tests that failed once more at the end, where a reader of only the last
# lines of a long run sees them, with the game levels' own lines saying why.
awk -F '\t' '$3 == "failed" { printf "failed: %s: %s\n", $1, $2 }' "$results"
if stage_failed "game levels" && [ -f build/game-levels.log ]; then
    grep -E ': failed( \(|$)' build/game-levels.log
fi

summary=$(awk -F '\t' '
    { rank = $3 == "failed" ? 3 : $3 == "skipped" ? 2 : 1; if (rank > worst[$2]) worst[$2] = rank }
    END {
        for (t in worst) n[worst[t]]++
        printf "%d passed, %d failed, %d skipped", n[1], n[3], n[2]
    }' "$results")
if [ ${#failed_stages[@]} -eq 0 ]; then
    echo "summary: $summary"
    exit 0
fi
list=$(printf '%s, ' "${failed_stages[@]}")
echo "summary: $summary; failed stages: ${list%, }"
exit 1
